// "全検索": every matching file of the browsed folder and of all folders below it, depth first,
// each folder before its subfolders. The tree is walked off the window's thread (SearchWalk);
// each folder found is shown in the file list and its files taken into the playlist.
#include "core/MAIN.h"
#include "platform/DiskQuestion.h"
#include "platform/DriveMap.h"
#include "platform/FileId.h"
#include "platform/HostPath.h"
#include "platform/ListControls.h"
#include "platform/Prompter.h"
#include "playlist/DefFileSDL.h"
#include "playlist/SearchWalk.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

namespace zypo {

namespace {
/// What the search learns of the folder it starts from, in one question.
struct StartAnswer {
    QString host;
    std::optional<FileId> id;
    std::vector<HostEntry> entries;
};
} // namespace

void DefFileSDL::DefFileSub_Click() {
    DefFileSub->setEnabled(false);
    DefFileMove->setEnabled(false);
    DefSearching = true;
    M.SearchHit = False;
    searchCancelled_ = false;
    searchFilter_ = DefCombo->currentIndex();
    searchLeftOut_ = 0;
    setCursor(Qt::WaitCursor);
    const QString start = DefFileDir1->Path();
    const StartAnswer answer = askAbout(
        M.svc.drives->lookup(start),
        [](const QString& host) {
            StartAnswer a{host, fileId(host), {}};
            listFolder(host, a.entries);
            return a;
        },
        StartAnswer());
    QStringList subfolders;
    DefFileList1->showListing(answer.entries, subfolders);
    DefFileMove_Click();
    std::unordered_set<FileId> visited;
    if (answer.id)
        visited.insert(*answer.id);
    SearchWalk walk(start, answer.host, answer.entries, std::move(visited), pseudoFileSystemDevices());
    DefSubDirSearch(walk);
    DefSearching = false;
    unsetCursor();
    if (quitting_)
        return; // the player is ending: no box holds its end up
    if (searchLeftOut_ > 0)
        M.svc.prompter->MsgBox(
            QStringLiteral("保存対象のファイルに入りきらないため、%1 個のファイルを省きました (%2)")
                .arg(searchLeftOut_)
                .arg(start),
            MsgIcon::Exclamation, M.AppTitle + QStringLiteral("(全検索､全選択 )"));
    if (M.SearchHit)
        M.svc.prompter->MsgBox(QStringLiteral("終了しました"), MsgIcon::None,
                               M.AppTitle + QStringLiteral("(全検索､全選択 )"));
    else
        M.svc.prompter->MsgBox(QStringLiteral("見つかりませんでした"), MsgIcon::Exclamation,
                               M.AppTitle + QStringLiteral("(全検索、全選択)"));
    DefFileSub->setEnabled(true);
    DefFileMove->setEnabled(true);
    DefCombo_Click();
}

void DefFileSDL::endSearchForQuit() {
    quitting_ = true;
    if (DefSearching)
        searchCancelled_ = true;
}

void DefFileSDL::DefSubDirSearch(SearchWalk& walk) {
    // Folders that cannot be read list nothing; hidden (dot) folders are not searched.
    const auto cancelled = [this] {
        if (searchCancelled_ || DefCombo->currentIndex() != searchFilter_)
            searchCancelled_ = true;
        return searchCancelled_;
    };
    while (!cancelled() && walk.next()) {
        std::vector<SearchWalk::Folder> batch = walk.take();
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (cancelled())
                break;
            const SearchWalk::Folder& folder = batch[i];
            QStringList inner;
            if (i + 1 < batch.size()) {
                // Taken as "全選択" would take it from the file list, without filling the list:
                // the window draws only between batches, and shows the batch's last folder.
                takeIntoSaveList(folder.drivePath, DefFileList1->matching(folder.entries, inner));
                continue;
            }
            DefFileList1->setPath(folder.drivePath);
            DefFileList1->showListing(folder.entries, inner);
            // Files past what the file list can hold are not selected: they are counted as
            // left out too.
            searchLeftOut_ += DefFileList1->LeftOut();
            DefFileMove_Click();
        }
        QCoreApplication::processEvents();
    }
    walk.stop();
}

} // namespace zypo
