#pragma once
// The MIDI engine's outputs: our own PulseAudio stream (kept for the run, idle between songs,
// waiting for a sound server that has gone away), the paced clock of an output without sound of
// its own (an external port, or none), and FluidSynth's own audio drivers as the last resort.
// Each asks its source for samples and sends them on. The outputs own their thread, their stream
// and the lock that guards them; of the engine they know only the face below.
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

typedef struct _fluid_hashtable_t fluid_settings_t;
typedef struct _fluid_audio_driver_t fluid_audio_driver_t;
struct pa_simple;

namespace zypo {

/// What an output asks of the engine whose sound it carries (on the output's own thread).
class MidiSource {
public:
    virtual ~MidiSource() = default;
    /// Renders `frames` stereo frames, sending the events that fall due.
    virtual void render(int frames, float* left, float* right) = 0;
    /// Something is still to be sounded or sent: a song plays, or a silence, a release or a
    /// reset waits for the next block.
    virtual bool hasWork() const = 0;
    /// The ticket of the song that plays now; 0 when none does.
    virtual std::uint64_t playingSong() const = 0;
    /// The song of `ticket` waited for the sound server as long as it may: it fails.
    virtual void serverGaveOut(std::uint64_t ticket) = 0;
};

struct MidiOutputSetup {
    double rate = 44100.0;
    bool untimed = false; // the paced clock runs as fast as it goes (tests, soak runs)
    QString audioDriver;  // FluidSynth's audio driver; empty: our own stream
    int serverWaitMs = 0; // how long a song waits for a sound server that has gone away
};

class MidiOutputs {
public:
    MidiOutputs(MidiSource& source, MidiOutputSetup setup);
    ~MidiOutputs(); // the thread ends, the stream or driver closes
    MidiOutputs(const MidiOutputs&) = delete;
    MidiOutputs& operator=(const MidiOutputs&) = delete;

    /// Starts the output unless one runs: a paced clock when nothing is heard from us (`paced`:
    /// a null output or an external port), else our stream or, failing that, one of
    /// FluidSynth's drivers made from `settings`. 0, or an error number.
    int ensure(bool paced, fluid_settings_t* settings);
    /// Something for the output to do: a song starts, a stop or a pause is to be sent.
    void wake();
    /// Before a start: a sound server that went away while the output was idle is noticed, so
    /// that the start connects again or waits for it, rather than playing unheard.
    void checkIdle();
    /// The output sleeps: nothing plays and nothing is left to send.
    bool idle() const;

private:
    int startThread(std::function<void()> loop); // 0, or an error when no thread can be had
    bool openPulse();
    int queuedFrames() const; // what our stream holds at the server before it plays
    void pulseLoop();
    void nullLoop();
    bool waitForWork(int queued); // true when it waited
    bool reconnect();             // true when the sound server is back

    static constexpr int Block = 64; // frames asked of the source at a time

    MidiSource& source_;
    const MidiOutputSetup setup_;
    fluid_audio_driver_t* driver_ = nullptr;

    mutable std::mutex mutex_;     // guards pulse_ and idle_ between the thread and the UI side
    std::condition_variable wake_; // work to do, or the outputs go: the idle output goes on
    bool idle_ = false;            // the output waits for work and leaves pulse_ alone
    pa_simple* pulse_ = nullptr;
    std::atomic<bool> woken_{false}; // set by wake(): an idle output goes on
    std::atomic<bool> quit_{false};
    std::atomic<bool> lost_{false}; // the stream is gone: connect again before writing
    std::thread thread_;

    // The output thread's own.
    std::int64_t quietFrames_ = 0;  // how long it has been (all but) silent
    bool waitingForServer_ = false; // a song waits since serverLostAt_
    std::chrono::steady_clock::time_point serverLostAt_;
};

} // namespace zypo
