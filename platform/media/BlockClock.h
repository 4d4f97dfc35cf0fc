#pragma once
// The clock that paces an output of our own (the null output, and with it an external MIDI
// port): each block falls due one block's time after the one before. A clock that finds itself
// far behind (the process was frozen: a swap storm, a debugger, a suspended machine) starts
// again from now instead of catching up: catching up would render every block it missed at
// once, and an external module would get a minute of the song within milliseconds.
#include <chrono>

namespace zypo {

class BlockClock {
public:
    using Clock = std::chrono::steady_clock;
    /// Later than this, the clock starts again; a lesser lateness (the scheduler's) is caught up.
    static constexpr auto LateLimit = std::chrono::milliseconds(100);

    explicit BlockClock(Clock::duration block) : block_(block) {}
    void restart(Clock::time_point now) { next_ = now; }
    /// After a block was rendered at `now`: when the next one falls due.
    Clock::time_point advance(Clock::time_point now) {
        next_ += block_;
        if (now - next_ > LateLimit)
            next_ = now;
        return next_;
    }

private:
    Clock::duration block_;
    Clock::time_point next_{};
};

} // namespace zypo
