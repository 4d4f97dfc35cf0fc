#include "playlist/Rz0File.h"

#include "platform/Cp932.h"
#include "platform/DiskQuestion.h"
#include "platform/HostPath.h"
#include "platform/HostWrite.h"

#include <QFile>
#include <cstring>

namespace zypo {

namespace {

/// Splits bytes into entries as they arrive: CR LF or a lone CR ends a line.
class Rz0Lines {
public:
    Rz0Lines(QStringList& out, int maxEntries) : out_(out), max_(maxEntries) {}
    bool full() const { return out_.size() >= max_; }
    bool broken() const { return tooLong_; }
    /// Entries that came after the list was full (counted, not kept).
    qint64 leftOut() const { return leftOut_; }

    void feed(const char* p, qsizetype n) {
        qsizetype i = 0;
        if (full()) {
            countLeftOut(p, n);
            return;
        }
        while (i < n && !full() && !tooLong_) {
            if (afterCr_) {
                afterCr_ = false;
                if (p[i] == '\n') {
                    ++i;
                    continue;
                }
            }
            // The rest of the line in this piece, at once.
            const void* cr = std::memchr(p + i, '\r', static_cast<size_t>(n - i));
            const qsizetype end = cr ? static_cast<const char*>(cr) - p : n;
            if (line_.size() + (end - i) > Rz0MaxLineBytes) {
                tooLong_ = true;
                return;
            }
            line_.append(p + i, end - i);
            pending_ = pending_ || end > i;
            i = end;
            if (cr) {
                out_.append(Cp932::decode(line_));
                line_.clear();
                afterCr_ = true;
                pending_ = false;
                ++i;
            }
        }
        if (full() && !tooLong_ && i < n)
            countLeftOut(p + i, n - i);
    }
    /// The last line, when it has no terminator.
    void finish() {
        if (pending_ && !tooLong_) {
            if (full())
                ++leftOut_;
            else
                out_.append(Cp932::decode(line_));
        }
        pending_ = false;
    }

private:
    void countLeftOut(const char* p, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) {
            if (afterCr_) {
                afterCr_ = false;
                if (p[i] == '\n')
                    continue;
            }
            if (p[i] == '\r') {
                ++leftOut_;
                afterCr_ = true;
                pending_ = false;
            } else {
                pending_ = true;
            }
        }
    }

    QStringList& out_;
    int max_;
    qint64 leftOut_ = 0;
    QByteArray line_;
    bool afterCr_ = false;
    bool pending_ = false;
    bool tooLong_ = false;
};

} // namespace

std::optional<QStringList> parseRz0(const QByteArray& bytes, int maxEntries) {
    QStringList entries;
    Rz0Lines lines(entries, maxEntries);
    lines.feed(bytes.constData(), bytes.size());
    lines.finish();
    if (lines.broken())
        return std::nullopt;
    return entries;
}

QByteArray formatRz0(const QStringList& entries) {
    QByteArray out;
    for (const QString& e : entries) {
        out += Cp932::encode(e);
        out += "\r\n";
    }
    return out;
}

Rz0Result ReadRz0File(const QString& hostPath, QStringList& entries, int maxEntries, qint64* leftOut) {
    QFile file;
    if (hostPath.isEmpty() || !openHostFile(hostPath, file))
        return Rz0Result::OpenFailed;
    // Far more than a full list of the longest lines: not a playlist, whatever its start says.
    if (file.size() > static_cast<qint64>(Rz0MaxEntries) * Rz0MaxLineBytes)
        return Rz0Result::NotAPlaylist;
    const int room = std::max<int>(0, maxEntries - static_cast<int>(entries.size()));
    QStringList read;
    Rz0Lines lines(read, room);
    char buf[65536];
    // A read failure part way ends the reading like the end of the file. Past a full list the
    // rest is only counted, where the caller wants to tell how much was left out.
    while ((leftOut || !lines.full()) && !lines.broken()) {
        const qint64 got = file.read(buf, sizeof buf);
        if (got <= 0)
            break;
        lines.feed(buf, got);
    }
    lines.finish();
    if (lines.broken())
        return Rz0Result::NotAPlaylist;
    entries += read;
    if (leftOut)
        *leftOut = lines.leftOut();
    return Rz0Result::Opened;
}

Rz0Result WriteRz0File(const QString& hostPath, const QStringList& entries, qsizetype* unwritable) {
    if (hostPath.isEmpty())
        return Rz0Result::OpenFailed;
    const QStringList kept = entries.mid(0, Rz0MaxEntries);
    // An entry the code page cannot hold would be written with "?" in its place, and then name
    // a file that is not there: nothing is written, and the caller names the entry.
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (!Cp932::canEncode(kept.at(i))) {
            if (unwritable)
                *unwritable = i;
            return Rz0Result::Unwritable;
        }
    }
    switch (writeHostFileWhole(hostPath, formatRz0(kept))) {
    case WholeWrite::Written:
        return Rz0Result::Opened;
    case WholeWrite::NotOpened:
        return Rz0Result::OpenFailed;
    default:
        return Rz0Result::WriteFailed;
    }
}

Rz0Result ReadRz0FilePatiently(const HostLookup& where, QStringList& entries, int maxEntries,
                               qint64* leftOut) {
    struct Answer {
        Rz0Result result;
        QStringList entries;
        qint64 leftOut;
    };
    const int room = maxEntries - static_cast<int>(entries.size()); // "in all", as ReadRz0File counts
    const bool counting = leftOut != nullptr;
    const Answer read = askAbout(
        where,
        [room, counting](const QString& host) {
            Answer a{Rz0Result::OpenFailed, {}, 0};
            a.result = ReadRz0File(host, a.entries, room, counting ? &a.leftOut : nullptr);
            return a;
        },
        Answer{Rz0Result::OpenFailed, {}, 0});
    entries += read.entries;
    if (leftOut)
        *leftOut = read.leftOut;
    return read.result;
}

Rz0Result WriteRz0FilePatiently(const HostLookup& where, const QStringList& entries, qsizetype* unwritable) {
    using Answer = std::pair<Rz0Result, qsizetype>;
    const Answer written = askAbout(
        where,
        [entries](const QString& host) {
            Answer a{Rz0Result::OpenFailed, -1};
            a.first = WriteRz0File(host, entries, &a.second);
            return a;
        },
        Answer{Rz0Result::OpenFailed, -1});
    if (unwritable)
        *unwritable = written.second;
    return written.first;
}

} // namespace zypo
