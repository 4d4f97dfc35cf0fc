#pragma once
// The editor's search walks a folder tree off the window's thread, a batch of folders at a time:
// each question to the disk lists folders for a moment and hands back what it found, in the
// order the search shows them (depth first, each folder before its subfolders). A folder whose
// disk does not answer holds only its own question: after the limit the walk goes on without
// it, on a new thread.
#include "platform/DiskWait.h"
#include "platform/FileId.h"
#include "platform/HostPath.h"

#include <QString>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

namespace zypo {

class SearchWalk {
public:
    struct Folder {
        QString drivePath;
        std::vector<HostEntry> entries;
    };
    /// Starts below a folder already searched, from its subfolders (drive and host paths of the
    /// folder; its subfolders' names as its listing gave them).
    SearchWalk(const QString& drivePath, const QString& hostPath, const std::vector<HostEntry>& entries,
               std::unordered_set<FileId> visited, std::unordered_set<std::uint64_t> pseudoDevices,
               int limitMs = DiskAnswerLimitMs);
    /// Asks the disk for the next batch; false once nothing is left to walk. The folders found
    /// come in order from take().
    bool next();
    std::vector<Folder> take();
    /// Stops the walk (a question under way ends at its next folder).
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
    int limitMs_;
};

} // namespace zypo
