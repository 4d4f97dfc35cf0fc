#pragma once
// Where the MIDI engine's sequencer sends a song: the built-in synthesiser with its GM/GS/XG
// module state, or an external module on a sequencer port. The engine sends, silences, releases
// and resets through this one face and knows nothing else of either.
#include "platform/media/MidiModules.h"
#include "platform/media/Smf.h"

#include <QByteArray>
#include <memory>

typedef struct _fluid_synth_t fluid_synth_t;

namespace zypo {

class SequencerPort;

/// The synthesiser's own gain; a master volume message scales it. Loud enough to stand beside a
/// WAV item at normal level; the limiter keeps dense passages from reaching full scale.
constexpr double SynthGain = 0.5;

class MidiSink {
public:
    virtual ~MidiSink() = default;
    /// A song's event; `sysex` holds a SysEx message's bytes after F0, or an escape's. False
    /// when the sink has gone (a module unplugged).
    virtual bool send(const MidiEvent& e, const QByteArray& sysex) = 0;
    /// Sustain off and all sound off on every channel: silent at once (a pause, a stop).
    virtual void silence() = 0;
    /// Pedals up and every note off: what sounds goes into its release (a song's end).
    virtual void release() = 0;
    /// Back to the module's power-on state, before an item.
    virtual void powerOn() = 0;
};

class FluidModuleControl;

/// The built-in synthesiser: 32 channels, two ports of 16, and the set-up messages of the GM, GS
/// and XG modules read as those modules read them.
class SynthSink : public MidiSink {
public:
    SynthSink(fluid_synth_t* synth, MidiModules& modules);
    ~SynthSink() override;
    bool send(const MidiEvent& e, const QByteArray& sysex) override;
    void silence() override;
    void release() override;
    void powerOn() override;

private:
    fluid_synth_t* synth_;
    MidiModules& modules_;
    std::unique_ptr<FluidModuleControl> control_;
};

/// An external module: one port of 16 channels (a second port's channels fold onto it), every
/// message sent as it stands.
class PortSink : public MidiSink {
public:
    explicit PortSink(SequencerPort& port) : port_(port) {}
    bool send(const MidiEvent& e, const QByteArray& sysex) override;
    void silence() override;
    void release() override;
    void powerOn() override {} // the module keeps its own state; the song's messages set it

private:
    void controlOnEveryChannel(std::initializer_list<std::uint8_t> controllers);
    SequencerPort& port_;
};

} // namespace zypo
