#include "platform/media/RiffHeader.h"

#include <QtEndian>
#include <algorithm>
#include <cstdint>

namespace zypo {

namespace {

// An AVI's stream headers sit two lists deep ("hdrl", then "strl"); lists nested deeper than
// this are nobody's headers.
constexpr int MaxDepth = 4;

// The channel count in the chunks of `head` from `at` to `end`: a WAV's "fmt ", or the format
// ("strf") of an AVI's first sound stream ("strh" of type "auds"), inside its header lists.
int channelsIn(const QByteArray& head, qsizetype at, qsizetype end, bool& sound, int depth) {
    end = std::min(end, head.size());
    while (at + 8 <= end) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        const qsizetype body = at + 8;
        if (id == "LIST" && body + 4 <= end) {
            const QByteArray kind = head.mid(body, 4);
            if (kind == "movi")
                return 0; // the headers are over
            if ((kind == "hdrl" || kind == "strl") && depth < MaxDepth) {
                const qsizetype listEnd = body + static_cast<qsizetype>(std::min<quint32>(size, INT32_MAX));
                if (const int channels = channelsIn(head, body + 4, listEnd, sound, depth + 1))
                    return channels;
            }
        } else if (id == "strh") {
            sound = body + 4 <= end && head.mid(body, 4) == "auds";
        } else if ((id == "fmt " || (id == "strf" && sound)) && body + 4 <= end) {
            return qFromLittleEndian<quint16>(head.constData() + body + 2);
        }
        if (size > static_cast<quint32>(end - body))
            return 0;
        at = body + size + (size & 1);
    }
    return 0;
}

} // namespace

bool riffIsClip(const QByteArray& head) {
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "AVI ";
}

int riffChannelsOf(const QByteArray& head) {
    if (head.size() < 12 || !head.startsWith("RIFF") ||
        (head.mid(8, 4) != "WAVE" && head.mid(8, 4) != "AVI "))
        return 0;
    bool sound = false;
    return channelsIn(head, 12, head.size(), sound, 0);
}

} // namespace zypo
