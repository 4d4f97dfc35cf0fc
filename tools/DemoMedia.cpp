// Small media files of our own making: the demo folder's and the backend tests'.
#include "tools/DemoMedia.h"

#include <QList>
#include <cmath>

namespace zypo::demo {

namespace {

// Writes the low byte first and keeps only the low 16 bits of v, so signed samples are passed
// already masked to 0xffff.
void put16le(QByteArray& b, unsigned v) {
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
// Little-endian 32 bits, the byte order of every RIFF size and field used below.
void put32le(QByteArray& b, unsigned v) {
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xff));
}
// Big-endian 32 bits, the byte order of the MIDI chunk lengths.
void put32be(QByteArray& b, unsigned v) {
    for (int i = 3; i >= 0; --i)
        b.append(char((v >> (8 * i)) & 0xff));
}
// MIDI variable-length quantity: seven bits a byte, most significant group first, each byte but
// the last with the high bit set. The low group goes into buf first and the loop below emits buf
// backwards; e.g. 3840 gives groups 0x00 then 0x1E, written as 0x9E 0x00. buf holds four bytes, so
// v must stay below 2^28.
void putVar(QByteArray& b, unsigned v) {
    char buf[4];
    int n = 0;
    buf[n++] = char(v & 0x7f);
    while (v >>= 7)
        buf[n++] = char((v & 0x7f) | 0x80);
    while (n--)
        b.append(buf[n]);
}

} // namespace

QByteArray midiTune() {
    // Format 1: a tempo track and two instrument tracks, 480 ticks per quarter note.
    QByteArray tempo;
    // Each event is preceded by its delta time; 0 puts the first tempo at the very start.
    putVar(tempo, 0);
    tempo.append("\xFF\x51\x03\x07\xA1\x20", 6); // 120 bpm
    // 3840 ticks are eight quarter notes at 480 a quarter, so the change falls halfway through the
    // sixteen melody notes.
    putVar(tempo, 480 * 8);
    tempo.append("\xFF\x51\x03\x05\x16\x15", 6); // faster for the second half (180 bpm)
    putVar(tempo, 0);
    // End-of-track meta event, which closes every MTrk.
    tempo.append("\xFF\x2F\x00", 3);

    // Builds one track: a program change and a channel volume (controller 7) at time 0, then each
    // note as a note-on at velocity 90 and its note-off len ticks later, so the notes follow one
    // another with no rests.
    auto melodyTrack = [](int channel, int program, const int* notes, int count, int len) {
        QByteArray t;
        putVar(t, 0);
        t.append(char(0xC0 | channel)).append(char(program));
        putVar(t, 0);
        t.append(char(0xB0 | channel)).append(char(7)).append(char(100));
        for (int i = 0; i < count; ++i) {
            putVar(t, 0);
            t.append(char(0x90 | channel)).append(char(notes[i])).append(char(90));
            putVar(t, unsigned(len));
            t.append(char(0x80 | channel)).append(char(notes[i])).append(char(0));
        }
        putVar(t, 0);
        t.append("\xFF\x2F\x00", 3);
        return t;
    };
    const int melody[] = {60, 62, 64, 65, 67, 69, 71, 72, 72, 71, 69, 67, 65, 64, 62, 60};
    // Eight bass notes of 960 ticks fill the same 7680 ticks as sixteen melody notes of 480.
    const int bass[] = {48, 43, 45, 41, 48, 43, 45, 48};
    QByteArray file("MThd");
    put32be(file, 6);
    file.append("\x00\x01\x00\x03\x01\xE0", 6);
    // Each track gets an MTrk tag and its big-endian byte length ahead of its events.
    for (const QByteArray& t :
         {tempo, melodyTrack(0, 0, melody, 16, 480), melodyTrack(1, 32, bass, 8, 960)}) {
        file.append("MTrk");
        put32be(file, unsigned(t.size()));
        file.append(t);
    }
    return file;
}

namespace {
/// 16-bit mono PCM in a RIFF WAVE file.
QByteArray pcmWav(const QByteArray& pcm, unsigned rate, unsigned channels = 1) {
    QByteArray b("RIFF");
    // The RIFF size counts everything after this field: the WAVE tag, the 24-byte fmt chunk and
    // the 8-byte data header make 36, plus the samples.
    put32le(b, 36 + unsigned(pcm.size()));
    b.append("WAVEfmt ");
    put32le(b, 16);
    put16le(b, 1);
    put16le(b, channels);
    put32le(b, rate);
    // Byte rate, and block align on the next line, follow from two bytes a sample per channel;
    // e.g. 44100 Hz stereo gives 176400 and 4.
    put32le(b, rate * 2 * channels);
    put16le(b, 2 * channels);
    put16le(b, 16);
    b.append("data");
    put32le(b, unsigned(pcm.size()));
    return b + pcm;
}
} // namespace

QByteArray wavTones(int seconds) {
    const int rate = 22050;
    QByteArray pcm;
    const double freqs[] = {440.0, 554.37, 659.25};
    for (int i = 0; i < rate * seconds; ++i) {
        // The frequency changes at each whole second, cycling through the three.
        const double f = freqs[(i / rate) % 3];
        // Full level until the last 2000 samples of each second, then a linear fade, so each tone
        // dies away before the next; e.g. i % rate = 21050 gives env = 1000 / 2000 = 0.5.
        const double env = std::min(1.0, (rate - i % rate) / 2000.0);
        const auto s = static_cast<int>(12000 * env * std::sin(2 * M_PI * f * i / rate));
        put16le(pcm, unsigned(s) & 0xffff);
    }
    return pcmWav(pcm, rate);
}

// RIFF chunk: four-byte id, little-endian body size, body, then a pad byte when the body is odd;
// the size field leaves out the pad. id must point to at least four bytes.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray b(id, 4);
    put32le(b, unsigned(body.size()));
    b.append(body);
    if (body.size() & 1)
        b.append('\0');
    return b;
}
QByteArray list(const char* type, const QByteArray& body) {
    return chunk("LIST", QByteArray(type, 4) + body);
}

QByteArray aviPattern(int w, int h, int frames, double toneHz) {
    const int fps = 10;
    // Three bytes a pixel, rows written with no padding.
    const int frameBytes = w * h * 3;
    const bool sound = toneHz > 0;
    const int rate = 22050;
    // 22050 / 10 = 2205 audio samples a video frame.
    const int samplesPerFrame = rate / fps;
    QByteArray avih;
    put32le(avih, 1000000 / fps);
    put32le(avih, frameBytes * fps);
    put32le(avih, 0);
    put32le(avih, 0x10); // has index
    put32le(avih, frames);
    put32le(avih, 0);
    // Stream count: the video stream, plus the audio stream when there is a tone.
    put32le(avih, sound ? 2 : 1);
    put32le(avih, frameBytes);
    put32le(avih, w);
    put32le(avih, h);
    for (int i = 0; i < 4; ++i)
        put32le(avih, 0);
    QByteArray strh("vidsDIB ", 8);
    put32le(strh, 0);
    put16le(strh, 0);
    put16le(strh, 0);
    put32le(strh, 0);
    // Scale 1 and rate fps make fps frames a second.
    put32le(strh, 1);
    put32le(strh, fps);
    put32le(strh, 0);
    put32le(strh, frames);
    put32le(strh, frameBytes);
    put32le(strh, 0xffffffff);
    put32le(strh, 0);
    put16le(strh, 0);
    put16le(strh, 0);
    put16le(strh, w);
    put16le(strh, h);
    QByteArray strf;
    // Bitmap header: positive height, so rows run bottom-up; one plane, 24 bits, compression 0.
    put32le(strf, 40);
    put32le(strf, w);
    put32le(strf, h);
    put16le(strf, 1);
    put16le(strf, 24);
    put32le(strf, 0);
    put32le(strf, frameBytes);
    for (int i = 0; i < 4; ++i)
        put32le(strf, 0);
    QByteArray audioList;
    if (sound) {
        QByteArray ash("auds", 4);
        put32le(ash, 0); // handler
        put32le(ash, 0); // flags
        put16le(ash, 0);
        put16le(ash, 0);
        put32le(ash, 0);
        put32le(ash, 1);    // scale
        put32le(ash, rate); // rate: samples a second
        put32le(ash, 0);
        // Stream length in samples; e.g. 20 frames give 44100.
        put32le(ash, unsigned(frames * samplesPerFrame));
        put32le(ash, unsigned(samplesPerFrame * 2));
        put32le(ash, 0xffffffff);
        put32le(ash, 2); // sample size
        for (int i = 0; i < 4; ++i)
            put16le(ash, 0);
        QByteArray wfx;
        put16le(wfx, 1); // PCM
        put16le(wfx, 1);
        put32le(wfx, rate);
        put32le(wfx, rate * 2);
        put16le(wfx, 2);
        put16le(wfx, 16);
        put16le(wfx, 0);
        audioList = list("strl", chunk("strh", ash) + chunk("strf", wfx));
    }
    // Video's stream list comes before audio's, making video stream 0 and audio stream 1, which
    // the 00db and 01wb chunk ids depend on.
    const QByteArray hdrl = list(
        "hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)) + audioList);
    QByteArray movi, idx;
    static const unsigned char bars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                             {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int f = 0; f < frames; ++f) {
        QByteArray px;
        px.reserve(frameBytes);
        for (int y = 0; y < h; ++y) // bottom-up BGR rows
            for (int x = 0; x < w; ++x) {
                // Eight vertical bars that shift by one bar every four frames; e.g. w = 160, x =
                // 45 at frame 5 gives (2 + 1) % 8 = bar 3.
                const int bar = ((x * 8 / w) + f / 4) % 8;
                // A black block 12 rows tall steps along by w / frames pixels each frame, at the
                // bottom of the picture since rows are bottom-up; e.g. 160 / 20 = 8 pixels. When
                // frames exceeds w the step is 0 and no block shows.
                const bool marker = y < 12 && x >= f * (w / frames) && x < (f + 1) * (w / frames);
                const unsigned char* c = bars[bar];
                // Pixels are stored blue, green, red, so each table entry is read from its end.
                px.append(char(marker ? 0 : c[2]))
                    .append(char(marker ? 0 : c[1]))
                    .append(char(marker ? 0 : c[0]));
            }
        idx.append("00db", 4);
        // Index entry with the key-frame flag; the offset counts from the movi list type, hence 4
        // plus the bytes already in movi, and is taken before the chunk is appended.
        put32le(idx, 0x10);
        put32le(idx, unsigned(4 + movi.size()));
        put32le(idx, unsigned(px.size()));
        movi.append(chunk("00db", px));
        if (sound) {
            QByteArray pcm;
            for (int i = 0; i < samplesPerFrame; ++i) {
                // n counts from the first frame, so the sine carries on across frames with no jump
                // in phase.
                const int n = f * samplesPerFrame + i;
                put16le(pcm,
                        unsigned(static_cast<int>(10000 * std::sin(2 * M_PI * toneHz * n / rate))) & 0xffff);
            }
            idx.append("01wb", 4);
            put32le(idx, 0x10);
            put32le(idx, unsigned(4 + movi.size()));
            put32le(idx, unsigned(pcm.size()));
            movi.append(chunk("01wb", pcm));
        }
    }
    // The RIFF size covers the AVI tag and every list after it.
    const QByteArray body = QByteArray("AVI ") + hdrl + list("movi", movi) + chunk("idx1", idx);
    QByteArray file("RIFF");
    put32le(file, unsigned(body.size()));
    return file + body;
}

namespace {
QByteArray smfFile(const QList<QByteArray>& tracks, int division) {
    QByteArray file("MThd");
    put32be(file, 6);
    // Format 0 for a single track, 1 for more; the track count is written as one byte after a
    // zero, so it must stay below 256.
    file.append(char(0)).append(char(tracks.size() > 1 ? 1 : 0));
    file.append(char(0)).append(char(tracks.size()));
    file.append(char(division >> 8)).append(char(division & 0xff));
    for (const QByteArray& t : tracks) {
        file.append("MTrk");
        put32be(file, unsigned(t.size()));
        file.append(t);
    }
    return file;
}
} // namespace

QByteArray denseMidi(int seconds, int programOffset) {
    // 500 ticks a second at the default tempo with 250 ticks a quarter note.
    QByteArray t;
    for (int ch = 0; ch < 16; ++ch) {
        putVar(t, 0);
        // Programs are ch * 8 plus the offset, wrapped into 0–127; e.g. offset 5 on channel 15
        // gives 125.
        t.append(char(0xC0 | ch)).append(char((ch * 8 + programOffset) % 128));
    }
    // Each step lasts 62 ticks, so eight steps take 496 ticks, just under a second at 500 ticks a
    // second.
    const int steps = seconds * 8; // eighth notes
    for (int s = 0; s < steps; ++s) {
        for (int ch = 0; ch < 16; ++ch)
            for (int k = 0; k < 3; ++k) {
                putVar(t, 0);
                // Channel 9 plays drum notes from 35 upward through twelve; other channels pick
                // from 48 to 83, three notes each, so 48 notes sound at once.
                const int note = ch == 9 ? 35 + (s + k) % 12 : 48 + (s * 5 + ch * 3 + k * 4) % 36;
                t.append(char(0x90 | ch)).append(char(note)).append(char(70 + k * 10));
            }
        putVar(t, 62);
        for (int ch = 0; ch < 16; ++ch)
            for (int k = 0; k < 3; ++k) {
                // The first note-off carries the 62-tick delta written above, so it gets no delta
                // of its own.
                if (ch || k)
                    putVar(t, 0);
                const int note = ch == 9 ? 35 + (s + k) % 12 : 48 + (s * 5 + ch * 3 + k * 4) % 36;
                t.append(char(0x80 | ch)).append(char(note)).append(char(0));
            }
    }
    putVar(t, 0);
    t.append("\xFF\x2F\x00", 3);
    return smfFile({t}, 250);
}

QByteArray orchestralMidi(int bytes) {
    // 480 ticks a quarter note; each track plays a phrase of quarters and eighths, with a
    // controller between its phrases.
    QList<QByteArray> tracks;
    for (int ch = 0; ch < 16; ++ch) {
        QByteArray t;
        putVar(t, 0);
        t.append(char(0xC0 | ch)).append(char(ch * 8));
        putVar(t, 0);
        t.append(char(0x90 | ch)); // running status from here on, note-offs as velocity 0
        // A track grows until it passes bytes / 16, checked only after each whole note, so the
        // sixteen tracks together slightly exceed bytes.
        for (int n = 0; t.size() < bytes / 16; ++n) {
            // e.g. n = 3 on channel 2: 40 + (21 + 10) % 48 = 71.
            const int note = 40 + (n * 7 + ch * 5) % 48;
            putVar(t, 0);
            t.append(char(note)).append(char(64 + n % 32));
            // Two notes in three last 240 ticks, every third 480.
            putVar(t, n % 3 ? 240 : 480);
            t.append(char(note)).append(char(0));
            // Every 64th note a volume controller changes the status, so a velocity-0 note event
            // follows to restate 0x90 and let later events omit it again.
            if (n % 64 == 63) {
                putVar(t, 0);
                t.append(char(0xB0 | ch)).append(char(7)).append(char(90 + n % 30));
                putVar(t, 0);
                t.append(char(0x90 | ch)).append(char(note)).append(char(0));
            }
        }
        putVar(t, 0);
        t.append("\xFF\x2F\x00", 3);
        tracks << t;
    }
    return smfFile(tracks, 480);
}

QByteArray manyEventsMidi(int events) {
    QByteArray t;
    t.reserve(events * 2 + 8);
    // Only the first event carries a status byte; each later one is a zero delta and one data
    // byte.
    t.append('\0').append(char(0xD0)).append(char(1));
    for (int i = 1; i < events; ++i)
        t.append('\0').append(char(i % 128));
    t.append("\x00\xFF\x2F\x00", 4);
    return smfFile({t}, 96);
}

QByteArray heldNoteMidi(int note, int ms) {
    // 1000 ticks a second: 500 ticks a quarter note at 120 bpm.
    QByteArray t;
    putVar(t, 0);
    t.append("\xC0\x10", 2); // drawbar organ: sounds at once, stops at once
    putVar(t, 0);
    t.append(char(0x90)).append(char(note)).append(char(100));
    // At 1000 ticks a second the delta of ms ticks is ms milliseconds.
    putVar(t, unsigned(ms));
    t.append(char(0x80)).append(char(note)).append(char(0));
    putVar(t, 0);
    t.append("\xFF\x2F\x00", 3);
    return smfFile({t}, 500);
}

QByteArray toneWav(double frequency, int ms, int channels, int rate) {
    // Sample frames; e.g. 44100 Hz and 250 ms give 11025.
    const int n = rate * ms / 1000;
    QByteArray pcm;
    pcm.reserve(n * 2 * channels);
    for (int i = 0; i < n; ++i) {
        const auto s = static_cast<int>(10000 * std::sin(2 * M_PI * frequency * i / rate));
        // The same sample is written once per channel, interleaving the channels.
        for (int c = 0; c < channels; ++c)
            put16le(pcm, unsigned(s) & 0xffff);
    }
    return pcmWav(pcm, unsigned(rate), unsigned(channels));
}

} // namespace zypo::demo
