// What tests and measurements read of the MIDI engine's inside (see MidiProbe.h). Every read of
// the synthesiser takes the lock the sequencer sends under.
#include "platform/media/MidiProbe.h"

#include "platform/media/MidiDevice.h"

#include <fluidsynth.h>

namespace zypo {

// Returns -1 when there is no synthesiser or fluid_synth_get_program fails; otherwise `bank` picks
// which of its two results comes back. The read is taken under the lock the sequencer sends under,
// so it never falls between a bank select and its program change.
int MidiProbe::program(int channel, bool bank) const {
    if (!engine_.synth_)
        return -1;
    const std::lock_guard lock(engine_.mutex_);
    int font = 0, bankNumber = -1, programNumber = -1;
    if (fluid_synth_get_program(engine_.synth_, channel, &font, &bankNumber, &programNumber) != FLUID_OK)
        return -1;
    return bank ? bankNumber : programNumber;
}

int MidiProbe::channelProgram(int channel) const {
    return program(channel, false);
}

int MidiProbe::channelBank(int channel) const {
    return program(channel, true);
}

MidiStandard MidiProbe::standard() const {
    const std::lock_guard lock(engine_.mutex_);
    return engine_.modules_.standard();
}

// Holds both the send lock and the render lock, so neither a song's events nor the output's blocks
// mix into the note. Without a synthesiser it returns `frames` zeros; only the left channel is
// returned.
std::vector<float> MidiProbe::renderNote(int channel, int note, int velocity, int frames) {
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    fluid_synth_t* synth = engine_.synth_;
    if (!synth)
        return left;
    const std::lock_guard lock(engine_.mutex_);
    const std::lock_guard rendering(engine_.renderMutex_);
    // Dry: the effects keep tails of whatever sounded before.
    fluid_synth_reverb_on(synth, -1, 0);
    fluid_synth_chorus_on(synth, -1, 0);
    // Every channel is silenced and one throwaway block is rendered, so voices still releasing are
    // gone before the note starts.
    fluid_synth_all_sounds_off(synth, -1);
    std::vector<float> settle(MidiEngine::Block);
    fluid_synth_write_float(synth, MidiEngine::Block, settle.data(), 0, 1, settle.data(), 0, 1);
    fluid_synth_noteon(synth, channel, note, velocity);
    fluid_synth_write_float(synth, frames, left.data(), 0, 1, right.data(), 0, 1);
    fluid_synth_noteoff(synth, channel, note);
    // Effects are switched back on for every group even if they were off before the call.
    fluid_synth_all_sounds_off(synth, -1);
    fluid_synth_reverb_on(synth, -1, 1);
    fluid_synth_chorus_on(synth, -1, 1);
    return left;
}

// fontId_ is read under loadMutex_, the lock the load and the background unload hold while they
// change it.
bool MidiProbe::soundFontLoaded() const {
    const std::lock_guard lock(engine_.loadMutex_);
    return engine_.fontId_ >= 0;
}

bool MidiProbe::outputIdle() const {
    return engine_.outputs_->idle();
}

} // namespace zypo
