#pragma once
// What tests and measurements read of the MIDI engine's inside: the synthesiser's channels, the
// module standard, one note as a channel plays it, whether the SoundFont is loaded, whether the
// output sleeps. The player itself never asks; this is the one door through which they look.
#include "platform/media/MidiModules.h"

#include <vector>

namespace zypo {

class MidiEngine;

class MidiProbe {
public:
    explicit MidiProbe(MidiEngine& engine) : engine_(engine) {}
    /// The program (instrument) a channel of the built-in synthesiser has now; -1 when unknown.
    int channelProgram(int channel) const;
    /// The SoundFont bank a channel's program comes from now (128: the drum kits); -1 unknown.
    int channelBank(int channel) const;
    /// The module standard set by the last GM, GS or XG reset message.
    MidiStandard standard() const;
    /// Renders one note on a channel of the built-in synthesiser, as it is set up now, and
    /// returns the sound (left channel); for comparing what two channels play.
    std::vector<float> renderNote(int channel, int note, int velocity, int frames);
    /// The SoundFont's preset table is loaded (a song is open, or one closed a moment ago).
    bool soundFontLoaded() const;
    /// The output sleeps: nothing plays and nothing is left to send.
    bool outputIdle() const;

private:
    int program(int channel, bool bank) const;
    MidiEngine& engine_;
};

} // namespace zypo
