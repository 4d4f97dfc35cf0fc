/*
 * Carries the MIDI engine's events to FluidSynth or to an external sequencer port. SynthSink
 * splits each event into status nibble and channel. It offers control changes, program changes and
 * SysEx first to MidiModules, which keeps the GM/GS/XG state and acts on the synthesiser through
 * FluidModuleControl; what MidiModules does not take goes to the synthesiser directly. PortSink
 * passes events on unchanged and makes its silence and release out of controller messages on
 * channels 0 to 15. SynthSink owns its FluidModuleControl, while the synthesiser and MidiModules
 * are only borrowed.
 */
#include "platform/media/MidiSinks.h"

#include "platform/media/AlsaPort.h"

#include <algorithm>
#include <fluidsynth.h>

namespace zypo {

/// The module messages act on the synthesiser through its own calls.
class FluidModuleControl : public ModuleControl {
public:
    explicit FluidModuleControl(fluid_synth_t* synth) : synth_(synth) {}
    void resetAll() override {
        fluid_synth_system_reset(synth_);
        secondPortDrums();
    }
    void restoreChannels() override {
        for (int ch = 0; ch < MidiModules::Channels; ++ch) {
            // Pedals up first: held notes go into their release and ring out, not on for ever.
            fluid_synth_cc(synth_, ch, 64, 0);
            fluid_synth_cc(synth_, ch, 66, 0);
            fluid_synth_cc(synth_, ch, 121, 0); // pitch bend, pressure, modulation, expression, RPN
            // What "reset all controllers" leaves as it was, back to the synthesiser's defaults.
            for (const auto& [cc, value] :
                 {std::pair{7, 100}, {10, 64}, {8, 64}, {91, 40}, {93, 0}, {0, 0}, {32, 0}})
                fluid_synth_cc(synth_, ch, cc, value);
            // Controllers 70 to 79 go to 64, their centre value.
            for (int cc = 70; cc <= 79; ++cc)
                fluid_synth_cc(synth_, ch, cc, 64);
            fluid_synth_pitch_wheel_sens(synth_, ch, 2);
            fluid_synth_deactivate_tuning(synth_, ch, 0);
            // ch % 16 == 9 picks the tenth channel of each port of 16, for example 9 and 25.
            const bool drum = ch % 16 == 9;
            fluid_synth_set_channel_type(synth_, ch, drum ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
            fluid_synth_bank_select(synth_, ch, drum ? MidiModules::DrumBank : 0);
            fluid_synth_program_change(synth_, ch, 0);
        }
    }
    /// The second port's channel 10 is a drum channel too, as on a 32-part module.
    void secondPortDrums() {
        fluid_synth_set_channel_type(synth_, 25, CHANNEL_TYPE_DRUM);
        fluid_synth_bank_select(synth_, 25, MidiModules::DrumBank);
        fluid_synth_program_change(synth_, 25, 0);
    }
    // The current program is read first, so the same program number is selected again from the new
    // bank. If the read fails, program 0 is used.
    void setDrum(int channel, bool drum) override {
        int font = 0, bank = 0, program = 0;
        fluid_synth_get_program(synth_, channel, &font, &bank, &program);
        fluid_synth_set_channel_type(synth_, channel, drum ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
        fluid_synth_bank_select(synth_, channel, drum ? MidiModules::DrumBank : 0);
        fluid_synth_program_change(synth_, channel, program);
    }
    void selectBank(int channel, int bank) override { fluid_synth_bank_select(synth_, channel, bank); }
    // The level is clamped to 0..1 and scales SynthGain, so 0.5 gives a gain of 0.25.
    void setMasterVolume(double level) override {
        fluid_synth_set_gain(synth_, static_cast<float>(SynthGain * std::clamp(level, 0.0, 1.0)));
    }

private:
    fluid_synth_t* synth_;
};

SynthSink::SynthSink(fluid_synth_t* synth, MidiModules& modules)
    : synth_(synth), modules_(modules), control_(std::make_unique<FluidModuleControl>(synth)) {
    // Channel 25 starts as a drum channel, as it is after resetAll.
    control_->secondPortDrums();
}

SynthSink::~SynthSink() = default;

bool SynthSink::send(const MidiEvent& e, const QByteArray& sysex) {
    const int ch = channelOf(e);
    FluidModuleControl& control = *control_;
    switch (e.status & 0xf0) {
    case 0x80:
        fluid_synth_noteoff(synth_, ch, e.data1);
        break;
    case 0x90:
        fluid_synth_noteon(synth_, ch, e.data1, e.data2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth_, ch, e.data1, e.data2);
        break;
    case 0xB0:
        if (!modules_.controlChange(ch, e.data1, e.data2, control))
            fluid_synth_cc(synth_, ch, e.data1, e.data2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth_, ch, modules_.programChange(ch, e.data1, control));
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth_, ch, e.data1);
        break;
    case 0xE0:
        // The 14-bit bend is data1 as the low 7 bits and data2 as the high 7: data1 0 with data2
        // 64 gives 8192, the centre.
        fluid_synth_pitch_bend(synth_, ch, e.data1 | (e.data2 << 7));
        break;
    case 0xF0: {
        QByteArray body = sysex;
        // fluid_synth_sysex takes the message without its F0 and F7, so a closing F7 is cut. Empty
        // bodies and bodies of 64 KiB or more are not passed on.
        if (body.endsWith('\xF7'))
            body.chop(1);
        // GM, GS and XG set-up messages are the module's; others (tuning) go to the synthesiser.
        if (!body.isEmpty() && body.size() < 65536 && !modules_.sysex(body, control))
            fluid_synth_sysex(synth_, body.constData(), static_cast<int>(body.size()), nullptr, nullptr,
                              nullptr, 0);
        break;
    }
    default:
        break;
    }
    // This sink always reports success.
    return true;
}

void SynthSink::silence() {
    for (int ch = 0; ch < MidiModules::Channels; ++ch) {
        // Sustain goes off before all sounds off on each channel.
        fluid_synth_cc(synth_, ch, 64, 0);
        fluid_synth_all_sounds_off(synth_, ch);
    }
}

// Sustain and sostenuto come up before all notes off (123), so held notes enter their release
// instead of staying on.
void SynthSink::release() {
    for (int ch = 0; ch < MidiModules::Channels; ++ch)
        for (const int cc : {64, 66, 123})
            fluid_synth_cc(synth_, ch, cc, 0);
}

void SynthSink::powerOn() {
    modules_.powerOn(*control_);
}

bool PortSink::send(const MidiEvent& e, const QByteArray& sysex) {
    return port_.send(e, sysex);
}

// Sends one control change with value 0 per controller on each of the 16 channels of the single
// port. Each send's result is not checked.
void PortSink::controlOnEveryChannel(std::initializer_list<std::uint8_t> controllers) {
    for (int ch = 0; ch < 16; ++ch)
        for (const std::uint8_t cc : controllers)
            port_.send({0, static_cast<std::uint8_t>(0xB0 | ch), cc, 0, 0, 0}, {});
}

void PortSink::silence() {
    // Sustain off, all sound off (120) and all notes off (123) are sent, in that order on each
    // channel.
    controlOnEveryChannel({64, 120, 123});
}

void PortSink::release() {
    controlOnEveryChannel({64, 66, 123});
}

} // namespace zypo
