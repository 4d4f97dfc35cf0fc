#pragma once
// Standard MIDI File reader: formats 0, 1 and 2, running status, SysEx (also in packets),
// meta events, tempo map, SMPTE division and MIDI ports. The file becomes one list of events
// in play order with their times in microseconds.
//
// What it tolerates, since old collections are full of it:
//  - a RIFF RMID wrapper, and chunks of other kinds (XF's) between or after the tracks;
//  - a track whose declared length is wrong (short or long), or stray bytes between chunks:
//    the next track is looked for by its "MTrk", so the damage costs that track at most;
//  - a track cut short, a length past the end of the file: read up to the damage;
//  - running status used after a SysEx or meta event;
//  - a header that counts fewer (or more) tracks than the file holds: the tracks there play;
//  - format 2: its sequences play one after another, each with its own tempo map.
//
// What a file may make of it is bounded, whatever it holds: a file larger than MaxSmfBytes, or
// one with more than MaxSmfEvents events, is refused whole; each event takes 16 bytes; a
// silence longer than MaxSmfSilenceUs (a delta that damage made hours or years long) ends the
// song at its last sound, and so does MaxSmfLengthUs.
#include <QByteArray>
#include <cstdint>
#include <vector>

namespace zypo {

/// Larger than any song of the collections the player is for (a long orchestral file is 1 MB).
constexpr qsizetype MaxSmfBytes = 16 * 1024 * 1024;
/// Events that one song may hold (such a file has about 200,000).
constexpr std::size_t MaxSmfEvents = 2'000'000;
/// A song whose next event lies further off than this has ended at its last sound.
constexpr std::int64_t MaxSmfSilenceUs = 10LL * 60 * 1'000'000;
/// No song plays longer than this.
constexpr std::int64_t MaxSmfLengthUs = 12LL * 3600 * 1'000'000;

struct MidiEvent {
    std::int64_t timeUs = 0;
    std::uint8_t status = 0; // 0x80..0xEF channel messages, 0xF0 SysEx, 0xF7 bytes to send as they are
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    /// 0: the first 16 channels; 1: the second 16 (the file's second MIDI port).
    std::uint8_t port = 0;
    /// 0xF0 and 0xF7: which of the song's messages holds its bytes (SmfSong::sysexOf).
    std::uint32_t sysex = 0;
};
static_assert(sizeof(MidiEvent) == 16, "a song holds up to MaxSmfEvents of them");

/// The synthesiser's channel of a channel message: the second port's go to the second 16.
inline int channelOf(const MidiEvent& e) {
    return (e.port ? 16 : 0) | (e.status & 0x0f);
}

struct SmfSong {
    std::vector<MidiEvent> events;
    std::int64_t lengthUs = 0; // time of the last event, End of Track included
    /// MIDI ports the song's events use: 1, or 2 for a file written for a 32-part module.
    int ports = 1;
    /// The bytes of every SysEx message and escape, one after another: message i runs from
    /// sysexStarts[i] to sysexStarts[i + 1].
    QByteArray sysexBytes;
    std::vector<std::uint32_t> sysexStarts{0};

    /// 0xF0: the bytes after F0 (F7 included when present), joined from its packets;
    /// 0xF7: an escape's bytes as they stand.
    QByteArray sysexOf(const MidiEvent& e) const;
    /// A SysEx event's bytes after F0, without the F7 that ends it.
    QByteArray sysexBody(const MidiEvent& e) const;
};

/// Damaged: nothing of it can be played; TooLarge: over MaxSmfBytes or MaxSmfEvents.
enum class SmfError { None, NotMidi, Damaged, Unsupported, TooLarge };

/// Parses a whole file's bytes. A file whose header is not "MThd" (or RIFF RMID) is NotMidi.
SmfError parseSmf(const QByteArray& bytes, SmfSong& song);

} // namespace zypo
