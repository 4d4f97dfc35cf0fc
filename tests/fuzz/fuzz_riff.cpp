// The RIFF header reader of WAV and AVI files: any bytes, never a crash, and a channel count a
// 16-bit field can hold.
#include "platform/media/RiffHeader.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray head(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int channels = zypo::riffChannelsOf(head);
    if (channels < 0 || channels > 65535)
        std::abort();
    return 0;
}
