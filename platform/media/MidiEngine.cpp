// The MIDI engine: the synthesiser (or the external port) kept for the run, and the sequencer
// that sends a song's events into it as its sound is rendered. The SoundFont's loading is in
// MidiSoundFont.cpp, the outputs in MidiOutputs.cpp, the limiter in MidiLimiter.cpp, and the
// media device that items open in MidiDevice.cpp.
#include "platform/media/MidiDevice.h"

#include "platform/MediaErrors.h"
#include "platform/media/AlsaPort.h"
#include "platform/media/MidiSinks.h"
#include "platform/media/SoundFontFile.h"

#include <QMetaObject>
#include <chrono>
#include <cmath>
#include <fluidsynth.h>
#include <memory>

namespace zypo {

MidiEngine::MidiEngine(MidiOutputConfig output) : output_(std::move(output)) {
    outputs_ = std::make_unique<MidiOutputs>(static_cast<MidiSource&>(*this),
                                             MidiOutputSetup{.rate = rate_,
                                                             .untimed = output_.untimed,
                                                             .audioDriver = output_.audioDriver,
                                                             .serverWaitMs = output_.serverWaitMs});
    unloadTimer_.setSingleShot(true);
    unloadTimer_.setInterval(output_.soundFontIdleMs);
    QObject::connect(&unloadTimer_, &QTimer::timeout, [this] { unloadUnused(); });
}

MidiEngine::~MidiEngine() {
    if (loading_.valid())
        loading_.wait();
    outputs_.reset(); // nothing renders from here on
    if (unloading_.valid())
        unloading_.wait();
    if (synth_)
        delete_fluid_synth(synth_);
    if (settings_)
        delete_fluid_settings(settings_);
}

int MidiEngine::ensureOutput() {
    if (output_.callerRenders)
        return 0;
    return outputs_->ensure(output_.nullAudio || alsa_, settings_);
}

int MidiEngine::ensureSynth() {
    if (!output_.alsaPort.isEmpty()) {
        // An external port: opened once; whether it is still there is asked at every open.
        if (!alsa_) {
            alsa_ = output_.makePort ? output_.makePort() : std::make_unique<AlsaPort>();
            if (const int err = alsa_->open(output_.alsaPort)) {
                alsa_.reset();
                return err;
            }
            const std::lock_guard lock(mutex_);
            sink_ = std::make_unique<PortSink>(*alsa_);
            return 0;
        }
        // At every open: a module switched off and on again, or unplugged and plugged in again,
        // has lost our connection (and maybe its number); without it the events would go
        // nowhere, with no error. The output thread sends under mutex_.
        const std::lock_guard lock(mutex_);
        if (const int err = alsa_->reconnect(output_.alsaPort))
            return err;
        portLost_ = false;
        return 0;
    }
    const std::lock_guard lock(loadMutex_);
    if (loading_.valid())
        loading_.get(); // the synthesiser made by preload() (an output that failed is tried at start)
    if (!synth_) {
        if (const int err = makeSynth())
            return err;
    }
    return ensureSoundFont();
}

void MidiEngine::preload() {
    if (!output_.alsaPort.isEmpty() || synth_ || loading_.valid())
        return;
    // The first song should not wait for the synthesiser to be made, nor for the sound output:
    // a fresh stream's first writes are slow to be taken. Both are begun at start, off the UI
    // thread.
    loading_ = std::async(std::launch::async, [this] {
        if (const int err = makeSynth())
            return err;
        ensureOutput(); // an output that cannot start is tried again, and reported, at a start
        return 0;
    });
}

int MidiEngine::makeSynth() {
    fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", rate_);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings_, "synth.gain", SynthGain);
    // Two ports of 16 channels, as a 32-part module has; a file on one port uses the first 16.
    fluid_settings_setint(settings_, "synth.midi-channels", MidiModules::Channels);
    // A General MIDI SoundFont is 6 to 150 MB of samples, of which a song uses a few presets:
    // only the preset table is read at load, and a preset's samples when a song will use it.
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_)
        return mcierr::SeqNoMidiPresent;
    if (fluid_sfloader_t* loader = soundfont::makeHeldFileLoader(settings_))
        fluid_synth_add_sfloader(synth_, loader);
    auto sink = std::make_unique<SynthSink>(synth_, modules_);
    const std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    return 0;
}

int MidiEngine::start(MidiDevice* device, const SmfSong* song, bool carriesOn) {
    if (const int err = ensureSynth())
        return err;
    // A sound server that has gone (or is not up yet) is waited for by the output, with the
    // song's clock standing; the song fails only when it does not come back in time.
    outputs_->checkIdle();
    {
        std::lock_guard lock(mutex_);
        if (device_ != device) {
            device_ = device;
            ++ticket_;
            song_ = song;
            next_ = 0;
            songSamples_ = 0;
            // Every item starts from the module's power-on state, so that a song sounds the
            // same on every lap whatever the song before it set; an item after the initial MIDI
            // file starts from the state that file left.
            powerOnRequested_ = !carriesOn;
        }
        playing_ = true;
    }
    outputs_->wake();
    if (const int err = ensureOutput()) {
        std::lock_guard lock(mutex_);
        playing_ = false;
        return err;
    }
    return 0;
}

void MidiEngine::pause(MidiDevice* device) {
    {
        std::lock_guard lock(mutex_);
        if (device_ != device)
            return;
        playing_ = false;
        silenceRequested_ = true;
    }
    outputs_->wake();
}

void MidiEngine::stop(MidiDevice* device) {
    std::unique_lock lock(mutex_);
    if (device_ != device)
        return;
    // Stopped while it sounds: silent at once. Closed after its end: its last notes ring out,
    // also into the next item, as they would on a module.
    (playing_ ? silenceRequested_ : releaseRequested_) = true;
    playing_ = false;
    device_ = nullptr;
    ++ticket_;
    song_ = nullptr;
    lock.unlock();
    outputs_->wake();
}

std::int64_t MidiEngine::positionUs(const MidiDevice* device) const {
    std::lock_guard lock(mutex_);
    if (device_ != device)
        return 0;
    return static_cast<std::int64_t>(songSamples_ * 1e6 / rate_);
}

bool MidiEngine::isPlaying(const MidiDevice* device) const {
    std::lock_guard lock(mutex_);
    return device_ == device && playing_;
}

void MidiEngine::silence() {
    if (sink_)
        sink_->silence();
}

void MidiEngine::release() {
    if (sink_)
        sink_->release();
}

void MidiEngine::send(const MidiEvent& e) {
    if (!sink_->send(e, e.status >= 0xF0 && song_ ? song_->sysexOf(e) : QByteArray()))
        portLost_ = true;
}

void MidiEngine::render(int frames, float* left, float* right) {
    int done = 0;
    while (done < frames) {
        const int n = std::min(Block, frames - done);
        std::uint64_t ended = 0;
        std::uint64_t lost = 0;
        {
            std::lock_guard lock(mutex_);
            if (silenceRequested_) {
                silence();
                silenceRequested_ = false;
                releaseRequested_ = false;
            }
            if (releaseRequested_) {
                release();
                releaseRequested_ = false;
            }
            if (powerOnRequested_) {
                if (sink_)
                    sink_->powerOn();
                powerOnRequested_ = false;
            }
            if (playing_ && song_) {
                const std::int64_t untilUs = static_cast<std::int64_t>((songSamples_ + n) * 1e6 / rate_);
                const auto& ev = song_->events;
                while (next_ < ev.size() && ev[next_].timeUs <= untilUs)
                    send(ev[next_++]);
                songSamples_ += n;
                if (portLost_) {
                    // The external port went away while playing: the item fails.
                    playing_ = false;
                    lost = ticket_;
                } else if (next_ >= ev.size() && songSamples_ * 1e6 / rate_ >= song_->lengthUs) {
                    playing_ = false;
                    ended = ticket_;
                }
            }
        }
        if (synth_) {
            const std::lock_guard rendering(renderMutex_);
            fluid_synth_write_float(synth_, n, left + done, 0, 1, right + done, 0, 1);
            if (output_.limiter)
                limit(n, left + done, right + done);
        } else {
            std::fill(left + done, left + done + n, 0.0f);
            std::fill(right + done, right + done + n, 0.0f);
        }
        if (ended)
            post(ended, 0);
        if (lost)
            post(lost, mcierr::SeqPortNonexistent);
        done += n;
    }
}

bool MidiEngine::hasWork() const {
    std::lock_guard lock(mutex_);
    return playing_ || silenceRequested_ || releaseRequested_ || powerOnRequested_;
}

std::uint64_t MidiEngine::playingSong() const {
    std::lock_guard lock(mutex_);
    return playing_ && device_ ? ticket_ : 0;
}

void MidiEngine::serverGaveOut(std::uint64_t ticket) {
    {
        std::lock_guard lock(mutex_);
        if (ticket_ == ticket)
            playing_ = false;
    }
    post(ticket, mcierr::WaveOutputsUnsuitable);
}

void MidiEngine::post(std::uint64_t ticket, int error) {
    QMetaObject::invokeMethod(
        mailbox_.get(), [this, ticket, error] { deliver(ticket, error); }, Qt::QueuedConnection);
}

void MidiEngine::deliver(std::uint64_t ticket, int error) {
    MidiDevice* device = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (ticket == ticket_)
            device = device_;
    }
    if (!device)
        return;
    if (error)
        Q_EMIT device->failed(error);
    else
        device->songEnded();
}

} // namespace zypo
