#pragma once
// The small media files the demo folder and the tests are made of, made by our own code.
#include <QByteArray>

namespace zypo::demo {

/// A format 1 Standard MIDI File: tempo track (120 bpm, then 180 bpm) and two instrument tracks.
QByteArray midiTune();
/// 16-bit mono 22.05 kHz tones, one a second.
QByteArray wavTones(int seconds = 3);
/// An uncompressed AVI of moving colour bars, 10 frames a second; with a tone (Hz), also a
/// steady PCM sound track.
QByteArray aviPattern(int width = 160, int height = 120, int frames = 20, double toneHz = 0);

/// A dense 16-channel piece (chords on every channel, drums on 10), for load measurements; its
/// programs are 0, 8, 16 ... on channels 1 to 16, each moved up by `programOffset`.
QByteArray denseMidi(int seconds, int programOffset = 0);
/// One organ note held for `ms` milliseconds: a MIDI item that sounds from its first to its last
/// moment, so a gap between two items shows as silence.
QByteArray heldNoteMidi(int note, int ms);
/// A format 1 piece of 16 tracks, one instrument each, as long orchestral files of the 1990s
/// are written (notes with running status, a controller now and then), about `bytes` long.
QByteArray orchestralMidi(int bytes);
/// One track of `events` channel pressures in running status (two bytes each, every delta 0): the
/// most events a file of its size can hold, as damage or a crafted file makes.
QByteArray manyEventsMidi(int events);
/// A steady sine tone of `ms` milliseconds, 16-bit PCM, the same on every channel.
QByteArray toneWav(double frequency, int ms, int channels = 1, int rate = 44100);

} // namespace zypo::demo
