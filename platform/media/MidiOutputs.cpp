// The MIDI engine's outputs: the thread that takes the rendered sound away, and the stream or
// driver it goes to (see MidiOutputs.h).
#include "platform/media/MidiOutputs.h"

#include "platform/MediaErrors.h"
#include "platform/media/BlockClock.h"
#include "platform/media/SoundServer.h"

#include <algorithm>
#include <cmath>
#include <fluidsynth.h>
#include <pulse/simple.h>
#include <system_error>
#include <vector>

namespace zypo {

namespace {
int audioCallback(void* data, int len, int nfx, float* fx[], int nout, float* out[]) {
    (void)nfx;
    (void)fx;
    auto* source = static_cast<MidiSource*>(data);
    if (nout < 2)
        return FLUID_FAILED;
    source->render(len, out[0], out[1]);
    return FLUID_OK;
}
} // namespace

MidiOutputs::MidiOutputs(MidiSource& source, MidiOutputSetup setup)
    : source_(source), setup_(std::move(setup)) {}

MidiOutputs::~MidiOutputs() {
    {
        const std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    if (pulse_)
        pa_simple_free(pulse_);
    if (driver_)
        delete_fluid_audio_driver(driver_);
}

int MidiOutputs::ensure(bool paced, fluid_settings_t* settings) {
    if (driver_ || thread_.joinable())
        return 0;
    if (paced) {
        // No audio of our own: the engine's clock is a thread paced in real time (or, for a
        // null output in tests, as fast as it goes).
        return startThread([this] { nullLoop(); });
    }
    if (setup_.audioDriver.isEmpty()) {
        // Our own stream; also when the sound server is not up yet (the player started first, at
        // login): a song then waits for it.
        const bool connected = openPulse();
        if (connected || expectsSoundServer()) {
            lost_ = !connected;
            return startThread([this] { pulseLoop(); });
        }
    }
    if (!setup_.audioDriver.isEmpty())
        fluid_settings_setstr(settings, "audio.driver", setup_.audioDriver.toUtf8().constData());
    driver_ = new_fluid_audio_driver2(settings, audioCallback, static_cast<MidiSource*>(&source_));
    return driver_ ? 0 : mcierr::WaveOutputsUnsuitable;
}

int MidiOutputs::startThread(std::function<void()> loop) {
    try {
        thread_ = std::thread(std::move(loop));
        return 0;
    } catch (const std::system_error&) {
        // No thread to be had (the process is at its limit): the song fails with a message,
        // and the next one tries again.
        return mcierr::WaveOutputsUnsuitable;
    }
}

int MidiOutputs::queuedFrames() const {
    // 30 ms at the server rides out a busy moment. It costs no wait at a song's start: an idle
    // output has run dry, and the server plays a dry stream's first sound at once (a WAV-to-MIDI
    // gap of 6 to 9 ms with 30 ms queued; with silence kept queued it was about 5 ms + half the
    // queue). A song's end is reported when its last sound is handed over, so the next item's
    // sound joins on.
    return static_cast<int>(setup_.rate * 0.030);
}

bool MidiOutputs::openPulse() {
    const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, static_cast<std::uint32_t>(setup_.rate), 2};
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(queuedFrames() * 2 * sizeof(float));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    pa_simple* stream =
        pa_simple_new(nullptr, "zypo", PA_STREAM_PLAYBACK, nullptr, "MIDI", &format, nullptr, &attr, nullptr);
    if (!stream)
        return false;
    const std::lock_guard lock(mutex_);
    pulse_ = stream;
    return true;
}

void MidiOutputs::pulseLoop() {
    // Paced by the server: a write waits while the stream holds its queue.
    std::vector<float> l(Block), r(Block), frames(2 * Block);
    const int queued = queuedFrames();
    quietFrames_ = queued;
    while (!quit_) {
        waitForWork(queued);
        if (lost_ && !reconnect())
            continue;
        pa_simple* out = nullptr;
        {
            const std::lock_guard lock(mutex_);
            out = pulse_;
        }
        source_.render(Block, l.data(), r.data());
        float peak = 0.0f;
        for (int i = 0; i < Block; ++i) {
            frames[2 * i] = l[i];
            frames[2 * i + 1] = r[i];
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
        }
        // -60 dB: what is left of the effects' tails once everything has stopped.
        quietFrames_ = peak < 1e-3f ? quietFrames_ + Block : 0;
        if (out && pa_simple_write(out, frames.data(), frames.size() * sizeof(float), nullptr) >= 0)
            continue;
        // The sound server went away (a restart, a crash): the song's clock stands while the
        // output waits for it, and the rest of the song is heard once it is back.
        {
            const std::lock_guard lock(mutex_);
            pulse_ = nullptr;
        }
        if (out)
            pa_simple_free(out);
        lost_ = true;
        quietFrames_ = queued; // nothing more is heard of what was rendered
    }
}

bool MidiOutputs::reconnect() {
    const std::uint64_t waiting = source_.playingSong();
    if (waiting && openPulse()) {
        lost_ = false;
        waitingForServer_ = false;
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!waiting) {
        waitingForServer_ = false; // nothing waits; the next song tries again at once
    } else if (!waitingForServer_) {
        waitingForServer_ = true;
        serverLostAt_ = now;
    } else if (now - serverLostAt_ > std::chrono::milliseconds(setup_.serverWaitMs)) {
        // Waited long enough: the song fails, and is reported and passed over like any item.
        waitingForServer_ = false;
        source_.serverGaveOut(waiting);
    }
    // Asked again four times a second (at once when a song starts).
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return woken_ || quit_; });
    woken_ = false;
    return false;
}

bool MidiOutputs::waitForWork(int queued) {
    // Nothing plays and the last sound has been handed over with a queue's worth of silence
    // after it (or nothing has been written yet): the stream is left to run dry until the next
    // song. Its first sound then goes out as a fresh stream's would, at once, instead of behind
    // queued silence (and nothing is rendered while a WAV or AVI item plays). Work that comes
    // from here on wakes the wait below (the engine records it before it calls wake()).
    woken_.exchange(false);
    if (quietFrames_ < queued || source_.hasWork())
        return false;
    std::unique_lock lock(mutex_);
    idle_ = true;
    wake_.wait(lock, [this] { return woken_ || quit_; });
    idle_ = false;
    return true;
}

void MidiOutputs::checkIdle() {
    // Nothing is written while idle, so a sound server that went away meanwhile is asked about
    // here.
    const std::lock_guard lock(mutex_);
    if (idle_ && pulse_ && pa_simple_get_latency(pulse_, nullptr) == static_cast<pa_usec_t>(-1)) {
        pa_simple_free(pulse_);
        pulse_ = nullptr;
        lost_ = true;
    }
}

void MidiOutputs::nullLoop() {
    std::vector<float> l(Block), r(Block);
    BlockClock clock(std::chrono::duration_cast<BlockClock::Clock::duration>(
        std::chrono::duration<double>(Block / setup_.rate)));
    clock.restart(BlockClock::Clock::now());
    while (!quit_) {
        // Nothing to send and nobody to hear the synthesiser: the clock sleeps until a song
        // starts (for weeks, between the songs of an external port, or while WAV items play).
        if (waitForWork(0))
            clock.restart(BlockClock::Clock::now());
        source_.render(Block, l.data(), r.data());
        if (setup_.untimed)
            continue;
        std::this_thread::sleep_until(clock.advance(BlockClock::Clock::now()));
    }
}

void MidiOutputs::wake() {
    {
        const std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

bool MidiOutputs::idle() const {
    const std::lock_guard lock(mutex_);
    return idle_;
}

} // namespace zypo
