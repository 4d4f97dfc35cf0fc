#pragma once
// Questions to the disk that may never be answered (a network share that stops answering, a
// drive that spins up, a volume going away) are asked on a thread of their own. The caller
// waits for the answer up to a limit, and while it waits the window goes on drawing. Clicks and
// keys wait behind a disk that is only slow (a second or so) and are taken after it; past that
// Stop, another entry or the end of the player give the wait up at once. A disk that answers
// within a few milliseconds costs no event loop, so nothing else runs meanwhile.
#include <QString>
#include <functional>
#include <vector>

namespace zypo {

/// How long a disk may stay silent before what waits for it fails (an open, a listing).
constexpr int DiskAnswerLimitMs = 10000;

class DiskWait {
public:
    enum Result { Answered, Abandoned, TimedOut };
    /// Runs `question` on a thread of its own. It must hold on to everything it uses (by value
    /// or shared): a question that never returns outlives the wait, and maybe its caller.
    Result ask(std::function<void()> question, int limitMs);
    /// As ask, about a file on `device` (a mount point): once a question to a device has gone
    /// unanswered past its limit, every further one to it times out at once, without a thread,
    /// until that question has come back. A share silent for weeks then costs one question.
    Result askDevice(std::function<void()> question, int limitMs, const QString& device);
    /// Whether a question to the device is still out past its limit.
    static bool deviceSilent(const QString& device);
    /// As ask, but the user's clicks and keys wait until the answer (or the limit) has come, so
    /// that what is being read is not changed under its own hands; the window still draws.
    Result askWithoutInput(std::function<void()> question, int limitMs);
    /// As askWithoutInput, for a list being filled: the user's clicks and keys wait behind a
    /// slow disk and are taken after it; past that, those for the controls that act at once
    /// (InputGate::actAtOnce) are taken meanwhile, and the rest, for the windows that were there as
    /// the wait began, are dropped. With a device, as askDevice: a device that has left a
    /// question unanswered is not asked again until that question has come back.
    Result askForList(std::function<void()> question, int limitMs, const QString& device = {});
    /// Whether a wait now holds back every click and key (a disk that may only be slow).
    static bool holdingAllInput();
    /// Waits in the same way until `settled` (asked on the UI thread, every few milliseconds)
    /// says yes: for an engine that reads a file on threads of its own and tells when it is done.
    Result until(const std::function<bool()>& settled, int limitMs);
    /// Every wait under way ends now, as Abandoned.
    void abandon();
    bool waiting() const { return !waits_.empty(); }
    /// Whether any wait is under way on the window's thread (a disk answering slowly).
    static bool anyWaiting();
    /// Stands a slow disk in for the real one: runs before every question, on its thread
    /// (tests; empty: none).
    static void setSlowDisk(std::function<void()> stall);

private:
    /// What the user's clicks and keys do past the time a slow disk is given.
    enum class Input { Taken, Held, AtOnceOnly };
    Result wait(std::function<void()> question, int limitMs, Input input, const QString& device = {});
    Result loop(const std::function<bool()>& settled, int limitMs, Input input);
    std::vector<bool*> waits_;
};

} // namespace zypo
