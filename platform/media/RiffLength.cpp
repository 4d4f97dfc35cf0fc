// The length a WAV or AVI file holds by its own data (see RiffLength.h).
#include "platform/media/RiffLength.h"

#include <QIODevice>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace zypo {

namespace {

// An AVI's stream headers sit two lists deep ("hdrl", then "strl"); lists nested deeper than
// this are nobody's headers.
constexpr int MaxDepth = 4;
// An idx1 of this size lists about four million chunks: a day and more of video. What a file
// claims beyond it is not read.
constexpr quint64 MaxIndexBytes = 64ull << 20;
// The OpenDML indexes of one stream that are looked at (each covers up to a gigabyte).
constexpr quint32 MaxSuperEntries = 4096;
// No length of a file is believed beyond this (about eleven years).
constexpr double MaxLengthMs = 1e12;

quint32 u32(const char* p) {
    return qFromLittleEndian<quint32>(p);
}
quint16 u16(const char* p) {
    return qFromLittleEndian<quint16>(p);
}

struct Stream {
    bool video = false;
    bool audio = false;
    quint32 scale = 0;
    quint32 rate = 0;
    quint32 length = 0;   // in the stream's ticks, as the header gives it
    quint32 avgBytes = 0; // a sound stream's bytes per second
    // The OpenDML index of the stream: where its parts are, and how many ticks each holds.
    struct Part {
        quint64 offset = 0;
        quint32 ticks = 0;
    };
    std::vector<Part> parts;
};

struct ClipHeader {
    quint32 usPerFrame = 0;
    quint32 totalFrames = 0; // the main header's
    quint32 odmlFrames = 0;  // the OpenDML header's, for the whole file
    std::vector<Stream> streams;
    qint64 movi = -1; // where the "movi" list starts
    quint32 moviSize = 0;
};

void readIndexOfIndexes(const QByteArray& head, qsizetype body, qsizetype end, Stream& stream) {
    if (body + 24 > end)
        return;
    const char* p = head.constData() + body;
    const quint16 longsPerEntry = u16(p);
    const auto indexType = static_cast<quint8>(p[3]);
    if (indexType != 0 || longsPerEntry != 4) // not an index of indexes
        return;
    const quint32 entries = std::min(u32(p + 4), MaxSuperEntries);
    for (quint32 i = 0; i < entries; ++i) {
        const qsizetype at = body + 24 + static_cast<qsizetype>(i) * 16;
        if (at + 16 > end)
            break;
        const char* e = head.constData() + at;
        stream.parts.push_back({qFromLittleEndian<quint64>(e), u32(e + 12)});
    }
}

// The header chunks of `head` from `at` to `end`, into `h`; stops at the "movi" list.
void readHeaders(const QByteArray& head, qsizetype at, qsizetype end, ClipHeader& h, int depth) {
    end = std::min(end, head.size());
    while (at + 8 <= end) {
        const char* p = head.constData() + at;
        const QByteArray id(p, 4);
        const quint32 size = u32(p + 4);
        const qsizetype body = at + 8;
        const qsizetype chunkEnd = body + static_cast<qsizetype>(size);
        if (id == "LIST" && body + 4 <= head.size()) {
            const QByteArray kind = head.mid(body, 4);
            if (kind == "movi") {
                h.movi = at;
                h.moviSize = size;
                return; // the headers are over
            }
            if ((kind == "hdrl" || kind == "strl" || kind == "odml") && depth < MaxDepth) {
                if (kind == "strl")
                    h.streams.emplace_back();
                readHeaders(head, body + 4, std::min(chunkEnd, end), h, depth + 1);
            }
        } else if (id == "avih" && body + 20 <= end) {
            h.usPerFrame = u32(p + 8);
            h.totalFrames = u32(p + 8 + 16);
        } else if (id == "strh" && !h.streams.empty() && body + 36 <= end) {
            Stream& s = h.streams.back();
            s.video = head.mid(body, 4) == "vids";
            s.audio = head.mid(body, 4) == "auds";
            s.scale = u32(p + 8 + 20);
            s.rate = u32(p + 8 + 24);
            s.length = u32(p + 8 + 32);
        } else if (id == "strf" && !h.streams.empty() && h.streams.back().audio && body + 12 <= end) {
            h.streams.back().avgBytes = u32(p + 8 + 8);
        } else if (id == "indx" && !h.streams.empty()) {
            readIndexOfIndexes(head, body, std::min(chunkEnd, end), h.streams.back());
        } else if (id == "dmlh" && body + 4 <= end) {
            h.odmlFrames = u32(p + 8);
        }
        if (chunkEnd > end)
            return;
        at = chunkEnd + (size & 1);
    }
}

bool readAt(QIODevice& file, quint64 offset, char* into, qint64 n) {
    return offset <= static_cast<quint64>(INT64_MAX) && file.seek(static_cast<qint64>(offset)) &&
           file.read(into, n) == n;
}

double ticksToMs(double ticks, const Stream& s, quint32 usPerFrame) {
    if (s.scale > 0 && s.rate > 0)
        return ticks * s.scale * 1000.0 / s.rate;
    if (s.video && usPerFrame > 0)
        return ticks * usPerFrame / 1000.0;
    return 0;
}

// What one stream's chunks in an index add up to.
struct Counted {
    quint64 chunks = 0;
    quint64 bytes = 0;
};

double streamMs(const Stream& s, const Counted& c, quint32 usPerFrame) {
    if (s.video)
        return ticksToMs(static_cast<double>(c.chunks), s, usPerFrame);
    if (s.audio && s.avgBytes > 0)
        return static_cast<double>(c.bytes) * 1000.0 / s.avgBytes;
    return 0;
}

// The old index after the "movi" list: one entry of 16 bytes per chunk, read in pieces.
double fromIdx1(const ClipHeader& h, QIODevice& file, qint64 fileSize) {
    if (h.movi < 0)
        return 0;
    quint64 at = static_cast<quint64>(h.movi) + 8 + h.moviSize;
    at += at & 1;
    char chunk[8];
    if (at + 8 > static_cast<quint64>(fileSize) || !readAt(file, at, chunk, 8) ||
        QByteArray(chunk, 4) != "idx1")
        return 0;
    quint64 left =
        std::min<quint64>({u32(chunk + 4), static_cast<quint64>(fileSize) - at - 8, MaxIndexBytes});
    left -= left % 16;
    std::vector<Counted> counted(h.streams.size());
    QByteArray piece;
    while (left > 0) {
        piece = file.read(static_cast<qint64>(std::min<quint64>(left, 4096 * 16)));
        if (piece.isEmpty() || piece.size() % 16 != 0)
            break;
        left -= static_cast<quint64>(piece.size());
        for (qsizetype e = 0; e < piece.size(); e += 16) {
            const char* entry = piece.constData() + e;
            // "00dc", "01wb": the stream's number in two digits, then what the chunk holds.
            if (entry[0] < '0' || entry[0] > '9' || entry[1] < '0' || entry[1] > '9')
                continue;
            const auto n = static_cast<std::size_t>((entry[0] - '0') * 10 + (entry[1] - '0'));
            if (n >= counted.size())
                continue;
            ++counted[n].chunks;
            counted[n].bytes += u32(entry + 12);
        }
    }
    double ms = 0;
    for (std::size_t i = 0; i < h.streams.size(); ++i)
        ms = std::max(ms, streamMs(h.streams[i], counted[i], h.usPerFrame));
    return ms;
}

// The OpenDML index: its parts' tick counts, or, where a writer left them 0, the entries each
// part's own index chunk ("ix00") says it holds (a video part's entries are its frames).
double fromOpenDml(const ClipHeader& h, QIODevice& file, qint64 fileSize) {
    double ms = 0;
    for (const Stream& s : h.streams) {
        quint64 ticks = 0;
        for (const Stream::Part& part : s.parts) {
            if (part.ticks > 0) {
                ticks += part.ticks;
                continue;
            }
            char ix[16];
            if (!s.video || part.offset + 16 > static_cast<quint64>(fileSize) ||
                !readAt(file, part.offset, ix, 16))
                continue;
            ticks += u32(ix + 12); // nEntriesInUse
        }
        ms = std::max(ms, ticksToMs(static_cast<double>(ticks), s, h.usPerFrame));
    }
    return ms;
}

qint64 clampMs(double ms) {
    return ms >= 1 ? static_cast<qint64>(std::min(ms, MaxLengthMs)) : 0;
}

bool isRiff(const QByteArray& head, const char* form) {
    return head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == form;
}

} // namespace

qint64 wavLengthCutShort(const QByteArray& head, qint64 fileSize) {
    if (!isRiff(head, "WAVE") || fileSize <= 0)
        return 0;
    quint32 avgBytes = 0;
    quint16 blockAlign = 0;
    qsizetype at = 12;
    while (at + 8 <= head.size()) {
        const char* p = head.constData() + at;
        const QByteArray id(p, 4);
        const quint32 size = u32(p + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && body + 14 <= head.size()) {
            avgBytes = u32(p + 8 + 8);
            blockAlign = u16(p + 8 + 12);
        } else if (id == "data") {
            if (avgBytes == 0)
                return 0;
            qint64 present = std::max<qint64>(fileSize - body, 0);
            if (present >= static_cast<qint64>(size))
                return 0; // all there: the header's length stands
            if (blockAlign > 0)
                present -= present % blockAlign;
            return clampMs(static_cast<double>(present) * 1000.0 / avgBytes);
        }
        at = body + static_cast<qsizetype>(size) + (size & 1);
    }
    return 0;
}

qint64 clipLengthFromIndex(const QByteArray& head, QIODevice& file, qint64 fileSize) {
    if (!isRiff(head, "AVI ") || fileSize <= 0)
        return 0;
    ClipHeader h;
    readHeaders(head, 12, head.size(), h, 0);
    const bool counted =
        h.totalFrames > 0 || h.odmlFrames > 0 ||
        std::any_of(h.streams.begin(), h.streams.end(), [](const Stream& s) { return s.length > 0; });
    if (counted || h.streams.empty())
        return 0;
    const double odml = fromOpenDml(h, file, fileSize);
    return clampMs(odml > 0 ? odml : fromIdx1(h, file, fileSize));
}

qint64 riffOwnLengthMs(const QByteArray& head, QIODevice& file, qint64 fileSize) {
    if (isRiff(head, "WAVE"))
        return wavLengthCutShort(head, fileSize);
    return clipLengthFromIndex(head, file, fileSize);
}

} // namespace zypo
