#pragma once
// One question to the disk about a drive path, asked on a thread of its own with a limit: the
// path's host name is found there (its case matched) and the question answered with it, so that
// the window's thread never waits on a disk that does not answer. The window draws meanwhile;
// the user's clicks and keys wait behind a slow disk, and past that only the controls that act
// at once (Stop, the menus) take theirs (see DiskWait::askForList). A share that has left a
// question unanswered is not asked again until it answers: the next question fails at once.
#include "platform/DiskWait.h"
#include "platform/DriveMap.h"
#include "platform/desktop/Volumes.h"

#include <memory>

namespace zypo {

/// `question(hostPath)`'s answer, or `silent` when the path is no drive path, or the disk did
/// not answer within the limit (or the wait was given up). The question holds what it uses by
/// value: it may outlive the wait.
template <typename T, typename Question>
T askAbout(const HostLookup& where, Question question, T silent, int limitMs = DiskAnswerLimitMs) {
    if (where.exact.isEmpty())
        return silent;
    auto answer = std::make_shared<T>(silent);
    DiskWait wait;
    if (wait.askForList([answer, where, question] { *answer = question(where.find()); }, limitMs,
                        mountPointOf(where.exact)) != DiskWait::Answered)
        return silent;
    return *answer;
}

} // namespace zypo
