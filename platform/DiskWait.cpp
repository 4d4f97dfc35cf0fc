#include "platform/DiskWait.h"

#include "platform/InputGate.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace zypo {

namespace {
struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    bool overdue = false; // counted in silentDevices until it comes back
};

// Devices with a question out past its limit, and how many such questions each has out.
std::mutex silentMutex;
std::map<QString, int> silentDevices;
// Long enough for any disk that is there; short enough not to be seen.
constexpr auto QuickAnswer = std::chrono::milliseconds(30);
// How long the user's input waits behind a disk that answers slowly (see loop).
constexpr qint64 InputHeldMs = 1500;

std::mutex slowDiskMutex;
std::function<void()> slowDisk;

// Waits under way on the window's thread (they nest).
int waitsUnderWay = 0;
// Of those, the ones that hold back every click and key.
int holdingAll = 0;
} // namespace

bool DiskWait::holdingAllInput() {
    return holdingAll > 0;
}

void DiskWait::setSlowDisk(std::function<void()> stall) {
    const std::lock_guard lock(slowDiskMutex);
    slowDisk = std::move(stall);
}

DiskWait::Result DiskWait::ask(std::function<void()> question, int limitMs) {
    return wait(std::move(question), limitMs, Input::Taken);
}

DiskWait::Result DiskWait::askWithoutInput(std::function<void()> question, int limitMs) {
    return wait(std::move(question), limitMs, Input::Held);
}

DiskWait::Result DiskWait::askForList(std::function<void()> question, int limitMs, const QString& device) {
    return wait(std::move(question), limitMs, Input::AtOnceOnly, device);
}

DiskWait::Result DiskWait::askDevice(std::function<void()> question, int limitMs, const QString& device) {
    return wait(std::move(question), limitMs, Input::Taken, device);
}

bool DiskWait::anyWaiting() {
    return waitsUnderWay > 0;
}

bool DiskWait::deviceSilent(const QString& device) {
    const std::lock_guard lock(silentMutex);
    return silentDevices.count(device) != 0;
}

DiskWait::Result DiskWait::wait(std::function<void()> question, int limitMs, Input input,
                                const QString& device) {
    if (!device.isEmpty() && deviceSilent(device))
        return TimedOut; // its device has not answered the last question yet
    auto answer = std::make_shared<Answer>();
    std::function<void()> stall;
    {
        const std::lock_guard lock(slowDiskMutex);
        stall = slowDisk;
    }
    try {
        std::thread([answer, stall, device, question = std::move(question)] {
            // A question that throws (memory refused for what a file holds) has answered:
            // what it was to find out is left as not found, and the caller fails the item.
            try {
                if (stall)
                    stall();
                question();
            } catch (...) {
            }
            bool overdue = false;
            {
                const std::lock_guard lock(answer->mutex);
                answer->answered = true;
                overdue = answer->overdue;
                answer->done.notify_all();
            }
            if (overdue) {
                // Come back at last: its device answers again.
                const std::lock_guard lock(silentMutex);
                if (--silentDevices[device] <= 0)
                    silentDevices.erase(device);
            }
        }).detach();
    } catch (const std::system_error&) {
        return TimedOut; // no thread to be had: the disk is taken as one that does not answer
    }
    {
        std::unique_lock lock(answer->mutex);
        if (answer->done.wait_for(lock, QuickAnswer, [&] { return answer->answered; }))
            return Answered;
    }
    // A slow disk: the window goes on while the answer is awaited.
    const Result result = loop(
        [answer] {
            const std::lock_guard lock(answer->mutex);
            return answer->answered;
        },
        limitMs, input);
    if (result == TimedOut && !device.isEmpty()) {
        const std::lock_guard lock(answer->mutex);
        if (!answer->answered) {
            answer->overdue = true;
            const std::lock_guard silent(silentMutex);
            ++silentDevices[device];
        }
    }
    return result;
}

DiskWait::Result DiskWait::until(const std::function<bool()>& settled, int limitMs) {
    return loop(settled, limitMs, Input::Taken);
}

DiskWait::Result DiskWait::loop(const std::function<bool()>& settled, int limitMs, Input input) {
    bool abandoned = false;
    waits_.push_back(&abandoned);
    ++waitsUnderWay;
    QElapsedTimer clock;
    clock.start();
    Result result = TimedOut;
    // The user's clicks and keys wait, as they would behind a window that is busy, for as long
    // as a disk that is merely slow takes: an entry clicked and Play pressed at once then play
    // that entry, where Play met a transport with nothing open yet and went unheard, and keys
    // that follow a click do not run inside the click's own open. A disk silent for longer
    // lets them through, so that the user can give the wait up. A list being filled lets only
    // the controls that act at once have theirs (InputGate).
    bool holding = true;
    const bool letThrough = input != Input::Held;
    std::optional<InputGate> gate;
    for (;;) {
        QEventLoop loop;
        QTimer tick;
        bool letInput = false;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            // Given up is given up, whatever has come meanwhile: a wait given up for a newer
            // choice may only end after that choice's own wait, when its answer is long in.
            if (abandoned)
                result = Abandoned;
            else if (settled())
                result = Answered;
            else if (clock.elapsed() >= limitMs)
                result = TimedOut;
            else if (holding && letThrough && clock.elapsed() >= InputHeldMs)
                letInput = true;
            else
                return;
            loop.quit();
        });
        tick.start(20);
        if (holding)
            ++holdingAll;
        loop.exec(holding ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
        if (holding)
            --holdingAll;
        if (!letInput)
            break;
        holding = false;
        if (input == Input::AtOnceOnly)
            gate.emplace();
    }
    gate.reset();
    waits_.erase(std::find(waits_.begin(), waits_.end(), &abandoned));
    --waitsUnderWay;
    // Ended from outside (the application quits every event loop as it ends): given up.
    if (result == TimedOut && clock.elapsed() < limitMs)
        result = Abandoned;
    return result;
}

void DiskWait::abandon() {
    for (bool* w : waits_)
        *w = true;
}

} // namespace zypo
