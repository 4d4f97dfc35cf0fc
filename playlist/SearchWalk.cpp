#include "playlist/SearchWalk.h"

#include "platform/DiskWait.h"
#include "platform/ListControls.h"

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <deque>

namespace zypo {

namespace {
// A question lists folders for this long, then hands them over to be shown.
constexpr qint64 BatchMs = 50;

struct Pending {
    QString drivePath;
    QString hostPath;
};
} // namespace

struct SearchWalk::State {
    std::mutex mutex;
    std::deque<Pending> todo; // next first
    std::vector<Folder> found;
    std::unordered_set<FileId> visited;
    std::unordered_set<std::uint64_t> pseudoDevices;
    std::atomic<bool> stopped{false};
    // Set when the window gave the question up (its disk did not answer): the thread that asks
    // it leaves the walk alone from then on.
    bool givenUp = false;

    /// The subfolders of a listing, in the order they are searched, put in front of the rest.
    void pushSubfolders(const Pending& folder, const std::vector<HostEntry>& entries) {
        std::vector<const HostEntry*> subs;
        for (const HostEntry& e : entries)
            if (e.folder && !e.text.startsWith(QLatin1Char('.')) && !e.text.contains(QLatin1Char('\\')) &&
                e.text.toLower() != QLatin1String("pagefile.sys")) // never examined
                subs.push_back(&e);
        std::sort(subs.begin(), subs.end(),
                  [](const HostEntry* a, const HostEntry* b) { return nameOrder(a->text, b->text); });
        const QString drive = folder.drivePath.endsWith(QLatin1Char('\\'))
                                  ? folder.drivePath
                                  : folder.drivePath + QLatin1Char('\\');
        const QString host =
            folder.hostPath.endsWith(QLatin1Char('/')) ? folder.hostPath : folder.hostPath + QLatin1Char('/');
        for (auto it = subs.rbegin(); it != subs.rend(); ++it)
            todo.push_front({drive + (*it)->text, host + (*it)->name});
    }
};

SearchWalk::SearchWalk(const QString& drivePath, const QString& hostPath,
                       const std::vector<HostEntry>& entries, std::unordered_set<FileId> visited,
                       std::unordered_set<std::uint64_t> pseudoDevices, int limitMs)
    : state_(std::make_shared<State>()), limitMs_(limitMs) {
    state_->visited = std::move(visited);
    state_->pseudoDevices = std::move(pseudoDevices);
    state_->pushSubfolders({drivePath, hostPath}, entries);
}

bool SearchWalk::next() {
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->todo.empty() || state_->stopped)
            return false;
    }
    const std::shared_ptr<State> walk = state_;
    DiskWait wait;
    const DiskWait::Result result = wait.askWithoutInput(
        [walk] {
            QElapsedTimer batch;
            batch.start();
            while (!walk->stopped && batch.elapsed() < BatchMs) {
                Pending folder;
                {
                    const std::lock_guard lock(walk->mutex);
                    if (walk->givenUp || walk->todo.empty())
                        return;
                    folder = walk->todo.front();
                    walk->todo.pop_front();
                }
                // A link back up the tree (or to a folder searched already) is not entered
                // again, nor anything that is no folder, nor the kernel's pseudo file systems
                // (/proc, /sys, /dev).
                const auto id = folderId(folder.hostPath);
                Folder listed{folder.drivePath, {}};
                if (id)
                    listFolder(folder.hostPath, listed.entries);
                const std::lock_guard lock(walk->mutex);
                if (walk->givenUp)
                    return;
                if (!id || walk->visited.contains(*id) || walk->pseudoDevices.contains(id->device))
                    continue;
                walk->visited.insert(*id);
                walk->pushSubfolders(folder, listed.entries);
                walk->found.push_back(std::move(listed));
            }
        },
        limitMs_);
    if (result == DiskWait::Abandoned) {
        stop();
        return false;
    }
    if (result == DiskWait::TimedOut) {
        // The folder under way does not answer: the walk goes on without it, from what is left.
        auto fresh = std::make_shared<State>();
        const std::lock_guard lock(state_->mutex);
        state_->givenUp = true;
        fresh->todo = std::move(state_->todo);
        fresh->found = std::move(state_->found);
        fresh->visited = std::move(state_->visited);
        fresh->pseudoDevices = std::move(state_->pseudoDevices);
        state_ = fresh;
    }
    return true;
}

std::vector<SearchWalk::Folder> SearchWalk::take() {
    const std::lock_guard lock(state_->mutex);
    return std::exchange(state_->found, {});
}

void SearchWalk::stop() {
    state_->stopped = true;
}

} // namespace zypo
