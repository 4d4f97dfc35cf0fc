#include "platform/media/Smf.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace zypo {

namespace {

// While the file is read, an event's timeUs holds its tick, and the list also holds what times
// the song: tempo changes (status FF, data1 51, the tempo in `sysex`) and track ends (FF 2F).
// A SysEx begun in packets keeps its place with status F0 until it is finished; one finished
// later moves to where it was finished and leaves status 0 behind. Timing takes them all out.
constexpr std::uint8_t Mark = 0xFF;
constexpr std::uint8_t TempoMark = 0x51;
constexpr std::uint8_t EndMark = 0x2F;
constexpr std::uint8_t Dropped = 0x00;

struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;
    bool ok() const { return p < end; }
    bool varLen(std::uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            if (p >= end)
                return false;
            const std::uint8_t b = *p++;
            v = (v << 7) | (b & 0x7f);
            if (!(b & 0x80))
                return true;
        }
        return false;
    }
};

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint16_t be16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

/// The song as it is read: its events in file order, within MaxSmfEvents.
struct Collector {
    SmfSong& song;
    bool full = false;
    bool add(const MidiEvent& e) {
        if (song.events.size() >= MaxSmfEvents) {
            full = true;
            return false;
        }
        song.events.push_back(e);
        return true;
    }
    std::uint32_t keep(const QByteArray& bytes) {
        song.sysexBytes += bytes;
        song.sysexStarts.push_back(static_cast<std::uint32_t>(song.sysexBytes.size()));
        return static_cast<std::uint32_t>(song.sysexStarts.size() - 2);
    }
};

/// Reads one track's events; returns where the reading stopped (after End of Track, or at the
/// damage, or at the end, or where the song became too large).
const std::uint8_t* readTrack(Reader r, Collector& out) {
    // A track's ticks add up to at most 2^28 per event, far inside 64 bits.
    std::int64_t tick = 0;
    std::uint8_t running = 0;
    std::uint8_t port = 0; // set by the port prefix (FF 21) for the events after it
    // A SysEx message begun in an F0 packet without its F7, waiting for its F7 continuations
    // (channel messages may come between the packets).
    bool packets = false;
    std::size_t pendingAt = 0;
    QByteArray pending;
    const auto flushPending = [&] {
        // A begun message that no continuation finishes is taken as it stands (old files leave
        // the F7 off): sent at the time it began.
        if (packets)
            out.song.events[pendingAt].sysex = out.keep(pending);
        packets = false;
    };
    while (r.ok() && !out.full) {
        std::uint32_t delta = 0;
        if (!r.varLen(delta))
            break;
        tick += delta;
        if (!r.ok())
            break;
        std::uint8_t status = *r.p;
        if (status & 0x80) {
            ++r.p;
        } else {
            if (!running)
                break; // data without a status: the rest is damaged
            status = running;
        }
        MidiEvent ev;
        ev.timeUs = tick;
        ev.port = port;
        if (status == 0xFF) {
            if (!r.ok())
                break;
            const std::uint8_t type = *r.p++;
            std::uint32_t len = 0;
            if (!r.varLen(len) || len > std::uint32_t(r.end - r.p))
                break;
            if (type == 0x51 && len == 3) {
                ev.status = Mark;
                ev.data1 = TempoMark;
                ev.sysex = (std::uint32_t(r.p[0]) << 16) | (std::uint32_t(r.p[1]) << 8) | r.p[2];
                out.add(ev);
            } else if (type == 0x21 && len == 1) {
                port = r.p[0] & 0x7f;
            } else if (type == 0x2F) {
                flushPending();
                ev.status = Mark;
                ev.data1 = EndMark;
                out.add(ev);
                r.p += len;
                return r.p;
            }
            r.p += len;
            continue; // running status goes on after a meta event, as players let it
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len = 0;
            if (!r.varLen(len) || len > std::uint32_t(r.end - r.p))
                break;
            const QByteArray data(reinterpret_cast<const char*>(r.p), static_cast<qsizetype>(len));
            r.p += len;
            // Running status is kept: files use it after a SysEx, and players have let them.
            if (status == 0xF7 && packets) {
                // A continuation: the message is sent whole once its last packet (the one
                // ending in F7) has come.
                pending += data;
                if (data.endsWith('\xF7')) {
                    out.song.events[pendingAt].status = Dropped;
                    packets = false;
                    ev.status = 0xF0;
                    ev.sysex = out.keep(pending);
                    out.add(ev);
                }
                continue;
            }
            flushPending();
            if (status == 0xF0) {
                ev.status = 0xF0;
                if (data.endsWith('\xF7')) {
                    ev.sysex = out.keep(data);
                    out.add(ev);
                } else if (out.add(ev)) {
                    packets = true;
                    pendingAt = out.song.events.size() - 1;
                    pending = data;
                }
            } else if (data.startsWith('\xF0')) {
                // An escape that carries a whole message: a SysEx like any other.
                ev.status = 0xF0;
                ev.sysex = out.keep(data.mid(1));
                out.add(ev);
            } else if (!data.isEmpty()) {
                ev.status = 0xF7;
                ev.sysex = out.keep(data);
                out.add(ev);
            }
            continue;
        }
        if (status >= 0xF1)
            break; // system common/real-time bytes do not belong in a file
        running = status;
        const int dataBytes = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        if (r.end - r.p < dataBytes)
            break;
        ev.status = status;
        ev.data1 = r.p[0] & 0x7f;
        ev.data2 = dataBytes == 2 ? (r.p[1] & 0x7f) : 0;
        r.p += dataBytes;
        out.add(ev);
    }
    flushPending();
    return r.p;
}

/// Four printable characters: the name of a chunk ("MTrk", or another kind's).
bool looksLikeChunk(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 8)
        return false;
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

const std::uint8_t* findTrack(const std::uint8_t* from, const std::uint8_t* end) {
    static const char id[] = "MTrk";
    const std::uint8_t* found = std::search(from, end, id, id + 4);
    return found;
}

/// Ticks to microseconds through the tempo map (or the fixed SMPTE rate) for events [from, to),
/// which are in play order and start at tick 0, from `us` on. Each event that is sent moves
/// down to `kept`; the marks go. `us` ends at the time of the last event. False when the song
/// ends among them: at a silence longer than MaxSmfSilenceUs, or at MaxSmfLengthUs.
bool timeEvents(std::vector<MidiEvent>& ev, std::size_t from, std::size_t to, std::uint16_t division,
                double& us, std::size_t& kept) {
    const bool smpte = division & 0x8000;
    double usPerTick = 500000.0 / division;
    if (smpte) {
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const double frameRate = fps == 29 ? 29.97 : fps;
        usPerTick = 1e6 / (frameRate * (division & 0xff));
    }
    std::int64_t lastTick = 0;
    for (std::size_t i = from; i < to; ++i) {
        MidiEvent e = ev[i];
        const double next = us + static_cast<double>(e.timeUs - lastTick) * usPerTick;
        if (next - us > static_cast<double>(MaxSmfSilenceUs) || next > static_cast<double>(MaxSmfLengthUs))
            return false;
        us = next;
        lastTick = e.timeUs;
        if (e.status == Mark) {
            if (e.data1 == TempoMark && !smpte && e.sysex > 0)
                usPerTick = static_cast<double>(e.sysex) / division;
            continue;
        }
        if (e.status == Dropped)
            continue;
        e.timeUs = static_cast<std::int64_t>(us);
        ev[kept++] = e;
    }
    return true;
}

} // namespace

QByteArray SmfSong::sysexOf(const MidiEvent& e) const {
    if ((e.status != 0xF0 && e.status != 0xF7) || std::size_t(e.sysex) + 1 >= sysexStarts.size())
        return {};
    const std::uint32_t from = sysexStarts[e.sysex];
    return sysexBytes.mid(from, sysexStarts[e.sysex + 1] - from);
}

QByteArray SmfSong::sysexBody(const MidiEvent& e) const {
    QByteArray body = sysexOf(e);
    if (body.endsWith('\xF7'))
        body.chop(1);
    return body;
}

SmfError parseSmf(const QByteArray& bytes, SmfSong& song) {
    song = {};
    if (bytes.size() > MaxSmfBytes)
        return SmfError::TooLarge;
    const auto* base = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::uint8_t* p = base;
    const std::uint8_t* end = base + bytes.size();
    // RIFF RMID wraps a standard file in its "data" chunk.
    if (bytes.size() >= 20 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "RMID") {
        const std::uint8_t* q = base + 12;
        while (end - q >= 8) {
            const std::uint32_t len = q[4] | (q[5] << 8) | (q[6] << 16) | (std::uint32_t(q[7]) << 24);
            if (std::memcmp(q, "data", 4) == 0) {
                p = q + 8;
                end = p + std::min<std::size_t>(len, static_cast<std::size_t>(end - p));
                break;
            }
            if (len > std::size_t(end - q - 8))
                return SmfError::Damaged;
            q += 8 + len + (len & 1);
        }
    }
    if (end - p < 14 || std::memcmp(p, "MThd", 4) != 0)
        return SmfError::NotMidi;
    const std::uint32_t hlen = be32(p + 4);
    if (hlen < 6)
        return SmfError::Damaged;
    const std::uint16_t format = be16(p + 8);
    const std::uint16_t division = be16(p + 12);
    if (division == 0)
        return SmfError::Unsupported;
    if ((division & 0x8000) && (-static_cast<std::int8_t>(division >> 8) <= 0 || (division & 0xff) == 0))
        return SmfError::Unsupported;
    p += 8 + std::min<std::size_t>(hlen, static_cast<std::size_t>(end - p - 8));

    // Every track the file holds, whatever the header counts; a chunk whose length is wrong
    // costs that chunk at most: where its declared end is not the start of a chunk, the next
    // track is looked for by its name. An event takes at least two bytes of the file.
    song.events.reserve(std::min<std::size_t>(static_cast<std::size_t>(end - p) / 2 + 16, MaxSmfEvents));
    Collector out{song};
    std::vector<std::size_t> trackStarts;
    while (end - p >= 8 && !out.full) {
        const std::uint8_t* body = p + 8;
        const std::uint8_t* declaredEnd = body + std::min<std::size_t>(be32(p + 4), std::size_t(end - body));
        const std::uint8_t* stop = declaredEnd;
        if (std::memcmp(p, "MTrk", 4) == 0) {
            trackStarts.push_back(song.events.size());
            stop = std::min(readTrack({body, declaredEnd}, out), declaredEnd);
        } else if (!looksLikeChunk(p, end)) {
            // Stray bytes where a chunk should start.
            p = findTrack(p + 1, end);
            continue;
        } else {
            stop = body; // another kind of chunk (XF's): nothing in it is ours
        }
        if (stop < declaredEnd) {
            // The track ended before its declared end: a length that runs on into the next
            // track (or to the end of the file) is found by that track's name.
            const std::uint8_t* next = findTrack(stop, declaredEnd);
            if (next != declaredEnd) {
                p = next;
                continue;
            }
        }
        if (declaredEnd == end || looksLikeChunk(declaredEnd, end)) {
            p = declaredEnd;
            continue;
        }
        // The declared length is wrong: the next track starts near where this one stopped (a
        // few bytes back, for a track without its End of Track that ran into it).
        p = findTrack(std::max(body, stop - 3), end);
    }
    if (out.full) {
        song = {};
        return SmfError::TooLarge;
    }
    std::vector<MidiEvent>& ev = song.events;

    // A file written for a 32-part module puts its tracks on two ports (the port prefix): the
    // first port it uses drives the first 16 channels, any other the second 16. A file on one
    // port (whichever its number) stays on the first 16.
    std::set<std::uint8_t> used;
    for (const MidiEvent& e : ev)
        if (e.status >= 0x80 && e.status != Mark)
            used.insert(e.port);
    song.ports = used.size() > 1 ? 2 : 1;
    const std::uint8_t first = used.empty() ? 0 : *used.begin();
    for (MidiEvent& e : ev)
        e.port = song.ports > 1 && e.port != first ? 1 : 0;

    double at = 0;
    std::size_t kept = 0;
    if (format == 2) {
        // Independent sequences, one after another, each with its own tempo map; each track's
        // events are in tick order as they stand.
        trackStarts.push_back(ev.size());
        for (std::size_t t = 0; t + 1 < trackStarts.size(); ++t)
            if (!timeEvents(ev, trackStarts[t], trackStarts[t + 1], division, at, kept))
                break;
    } else {
        // The tracks merged by tick; at equal ticks the file's order holds (track by track).
        const auto byTick = [](const MidiEvent& a, const MidiEvent& b) { return a.timeUs < b.timeUs; };
        if (!std::is_sorted(ev.begin(), ev.end(), byTick))
            std::stable_sort(ev.begin(), ev.end(), byTick);
        timeEvents(ev, 0, ev.size(), division, at, kept);
    }
    ev.resize(kept);
    if (ev.capacity() > kept + kept / 4 + 1024)
        ev.shrink_to_fit();
    song.lengthUs = static_cast<std::int64_t>(at);
    return SmfError::None;
}

} // namespace zypo
