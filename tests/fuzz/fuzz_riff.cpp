// The RIFF header readers of WAV and AVI files: any bytes, never a crash, a channel count a
// 16-bit field can hold, and a length from the file's own data that is never negative.
#include "platform/media/RiffHeader.h"
#include "platform/media/RiffLength.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int channels = zypo::riffChannelsOf(head);
    if (channels < 0 || channels > 65535)
        std::abort();
    QBuffer file;
    file.setData(head);
    file.open(QIODevice::ReadOnly);
    if (zypo::riffOwnLengthMs(head, file, head.size()) < 0)
        std::abort();
    return 0;
}
