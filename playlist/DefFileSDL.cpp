/*
 * A dialog for building a playlist file. Drive, folder and file lists browse the disk, and the
 * type combo sets both the file pattern and M.DefFileType. Double-clicking a file, or choosing
 * all, adds paths to the save list, except that with type 4 a double-click reads that playlist's
 * entries in instead. Save writes the list to the hidden folder field joined with the name field.
 * Only a successful save, Cancel, the close box or Escape clears the list and hides the dialog.
 * The constructor builds and connects every control before Form_Load sets the starting state.
 */
#include "playlist/DefFileSDL.h"

#include "core/MAIN.h"
#include "core/TypeFilters.h"
#include "dialogs/AppIcon.h"
#include "platform/DiskQuestion.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "platform/ListControls.h"
#include "platform/Prompter.h"
#include "platform/ReaderName.h"
#include "platform/desktop/WindowManager.h"
#include "playlist/Rz0File.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <unistd.h>

namespace zypo {

namespace {

// Sets the object name and geometry and returns the same pointer with its own type, so each call
// can be assigned straight to a typed member.
template <class W> W* place(W* w, const char* name, QRect rect) {
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(rect);
    return w;
}

} // namespace

DefFileSDL::DefFileSDL(MAIN& m, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), M(m) {
    setObjectName(QStringLiteral("DefFileSDL"));
    setWindowTitle(QStringLiteral("連続再生ﾌｧｲﾙの作成"));
    setWindowIcon(appIcon());
    setFixedSize(twipsToPixelsX(8985), twipsToPixelsY(5700));
    DriveMap* drives = M.svc.drives;

    DefFlieDL = place(new QLabel(QStringLiteral("Drive"), this), "DefFlieDL", twipsRect(120, 120, 1935, 255));
    DefFileDrive1 = place(new DriveListBox(drives, this), "DefFileDrive1", twipsRect(120, 480, 2535, 315));
    DefShrSDL =
        place(new QLabel(QStringLiteral("SubDir"), this), "DefShrSDL", twipsRect(120, 1080, 1935, 255));
    DefFileDir1 = place(new DirListBox(drives, this), "DefFileDir1", twipsRect(120, 1440, 2535, 3240));
    DefCombo = place(new QComboBox(this), "DefCombo", twipsRect(120, 4800, 2535, 315));
    DefFileFL =
        place(new QLabel(QStringLiteral("File Name "), this), "DefFileFL", twipsRect(2760, 240, 2055, 255));
    DefFileSaveName = place(new QLabel(this), "DefFileSaveName", twipsRect(2760, 600, 6120, 225));
    DefFileSaveName->setTextFormat(Qt::PlainText);
    DefFileFLL =
        place(new QLabel(QStringLiteral("File List"), this), "DefFileFLL", twipsRect(2760, 1080, 1935, 255));
    DefFileList1 = place(new FileListBox(drives, this), "DefFileList1", twipsRect(2760, 1440, 2055, 4185));
    DefFileDirName = place(new QLineEdit(this), "DefFileDirName", twipsRect(5040, 120, 2175, 405));
    // Holds the folder the playlist is saved in; the label below shows it joined with the file
    // name.
    DefFileDirName->hide();
    // The default name already ends in .RZ0, so nameRule leaves it as it is.
    DefFileName = place(new QLineEdit(QStringLiteral("ZYPO.RZ0"), this), "DefFileName",
                        twipsRect(5040, 960, 1815, 315));
    auto button = [this](const char* name, const QString& caption, QRect rect) {
        auto* b = place(new QPushButton(caption, this), name, rect);
        // Keeps a button from becoming the default, so Enter in a field presses none of them.
        b->setAutoDefault(false);
        return b;
    };
    DefFileOk = button("DefFileOk", QStringLiteral("保存"), twipsRect(7560, 120, 1215, 375));
    DefFileDel = button("DefFileDel", QStringLiteral("削除"), twipsRect(6960, 960, 735, 375));
    DefFileSub = button("DefFileSub", QStringLiteral("全検索"), twipsRect(4920, 1440, 735, 375));
    DefFileMove = button("DefFileMove", QStringLiteral("全選択"), twipsRect(5760, 1440, 735, 375));
    DefFileClr = button("DefFileClr", QStringLiteral("ｸﾘﾔｰ"), twipsRect(6600, 1440, 735, 375));
    DefFileEnd = button("DefFileEnd", QStringLiteral("ｷｬﾝｾﾙ"), twipsRect(8040, 1440, 855, 375));
    DefFileList2L = place(new QLabel(QStringLiteral("保存対象のファイル"), this), "DefFileList2L",
                          twipsRect(4920, 1920, 2415, 255));
    DefFileList2 = place(new ListBox(this), "DefFileList2", twipsRect(4920, 2280, 3975, 3180));

    // What a screen reader says of each control (the labels above them are for the eye).
    for (auto [w, name] : {std::pair<QWidget*, const char*>{DefFileDrive1, "ドライブ"},
                           {DefFileDir1, "フォルダ"},
                           {DefCombo, "ファイルの種類"},
                           {DefFileList1, "ファイル"},
                           {DefFileName, "ファイル名"},
                           {DefFileList2, "保存対象のファイル"}})
        setReaderName(w, QString::fromUtf8(name));

    connect(DefFileDrive1, &DriveListBox::Change, this, &DefFileSDL::DefFileDrive1_Change);
    connect(DefFileDir1, &DirListBox::Change, this, &DefFileSDL::DefFileDir1_Change);
    connect(DefFileDir1, &DirListBox::PathFailed, this, [this] {
        M.svc.prompter->MsgBox(QStringLiteral("ドライブの準備ができていません (") + DefFileDrive1->Drive() +
                                   QLatin1Char(')'),
                               MsgIcon::Exclamation, M.AppTitle);
    });
    // activated comes only from the user's choice, so the one made in Form_Load runs
    // DefCombo_Click by hand.
    connect(DefCombo, &QComboBox::activated, this, [this] { DefCombo_Click(); });
    connect(DefFileList1, &ListBox::DblClick, this, &DefFileSDL::DefFileList1_DblClick);
    connect(DefFileList2, &ListBox::DblClick, this, &DefFileSDL::DefFileList2_DblClick);
    connect(DefFileClr, &QPushButton::clicked, this, &DefFileSDL::DefFileClr_Click);
    connect(DefFileMove, &QPushButton::clicked, this, &DefFileSDL::DefFileMove_Click);
    connect(DefFileDel, &QPushButton::clicked, this, &DefFileSDL::DefFileDel_Click);
    connect(DefFileOk, &QPushButton::clicked, this, &DefFileSDL::DefFileOk_Click);
    connect(DefFileEnd, &QPushButton::clicked, this, &DefFileSDL::DefFileEnd_Click);
    connect(DefFileSub, &QPushButton::clicked, this, &DefFileSDL::DefFileSub_Click);
    connect(DefFileName, &QLineEdit::textChanged, this, &DefFileSDL::DefFileName_Change);
    connect(DefFileDirName, &QLineEdit::textChanged, this, &DefFileSDL::DefFileDirName_Change);
    Form_Load();
}

void DefFileSDL::Form_Load() {
    // The drive and folder lists start on the current drive and folder.
    const QString cwd = M.svc.drives->currentDirectory();
    {
        // Blocked so that no handler runs while the other lists still hold no path; the file list
        // is filled once, by DefCombo_Click below.
        const QSignalBlocker block(DefFileDrive1);
        DefFileDrive1->setDrive(driveLetterOf(cwd));
    }
    {
        const QSignalBlocker block(DefFileDir1);
        // A folder the list cannot take falls back to its drive.
        if (!DefFileDir1->setPath(cwd))
            DefFileDir1->setDrive(driveLetterOf(cwd));
    }
    {
        const QSignalBlocker block(DefCombo);
        for (int i = 0; i < TypeFilterCount; ++i)
            DefCombo->addItem(typeFilterText(i));
        DefCombo->setCurrentIndex(0);
    }
    DefCombo_Click();
    DefLastDrive = DefFileDrive1->Drive();
    DefFileDirName->setText(cwd); // runs DefFileDirName_Change
    // Run again by hand because textChanged does not come when the text does not change (an empty
    // current folder); running it twice does no harm.
    DefFileDirName_Change();
    centreOnScreen(this);
}

// A drive the folder list cannot open is reported once, and the drive list goes back to the last
// drive that worked, or to what readyOrC gives for it. recoveringDrive_ makes the Change raised by
// that setDrive skip the box, and move on to C: if it fails as well.
void DefFileSDL::DefFileDrive1_Change() {
    if (!DefFileDir1->setDrive(DefFileDrive1->DriveLetter())) {
        if (recoveringDrive_) {
            // The drive to go back to has gone as well: C: is always there.
            if (DefFileDrive1->DriveLetter() != QLatin1Char('C'))
                DefFileDrive1->setDrive(QLatin1Char('C'));
            return;
        }
        M.svc.prompter->MsgBox(QStringLiteral("ドライブの準備ができていません (") + DefFileDrive1->Drive() +
                                   QLatin1Char(')'),
                               MsgIcon::Exclamation, M.AppTitle);
        const QChar back = M.svc.drives->readyOrC(driveLetterOf(DefLastDrive));
        recoveringDrive_ = true;
        // A drive already showing the way back raises no Change, so the handler is run here
        // directly.
        if (DefFileDrive1->DriveLetter() != back)
            DefFileDrive1->setDrive(back);
        else
            DefFileDrive1_Change();
        // If going back did not hold, C: is the last resort.
        if (DefFileDrive1->DriveLetter() != back && back != QLatin1Char('C'))
            DefFileDrive1->setDrive(QLatin1Char('C'));
        recoveringDrive_ = false;
        return;
    }
    DefFileDir1_Change(); // the folder list may not have changed its path, the file list follows anyway
    // Updated only after a success, so it always names a drive whose folders could be read.
    DefLastDrive = DefFileDrive1->Drive();
}

void DefFileSDL::DefFileDir1_Change() {
    DefFileList1->setPath(DefFileDir1->Path());
    DefFileList1->Refresh();
}

void DefFileSDL::DefCombo_Click() {
    // The type is kept between 0 and 4 whatever the combo holds; 4 makes a double-click load a
    // playlist.
    const int index = std::clamp(DefCombo->currentIndex(), 0, 4);
    M.DefFileType = static_cast<std::int16_t>(index);
    // Path and pattern are both set before the single Refresh.
    DefFileList1->setPath(DefFileDir1->Path());
    DefFileList1->setPattern(typeFilterPattern(index, FilterOwner::Editor));
    DefFileList1->Refresh();
}

void DefFileSDL::DefFileList1_DblClick() {
    const QString name = DefFileList1->FileName();
    if (name.isEmpty())
        return;
    const QString full = joinPath(DefFileList1->Path(), name);
    // Any other type adds the file's path itself to the save list.
    if (M.DefFileType != 4) {
        DefFileList2->AddItem(full);
        return;
    }
    // The loaded playlist's name becomes the save name, so saving writes it back under the same
    // name in the save folder.
    DefFileName->setText(name);
    QStringList entries;
    // No more entries are read than the save list has room for.
    if (ReadRz0FilePatiently(M.svc.drives->lookup(full), entries,
                             ListBox::MaxCount - DefFileList2->ListCount()) != Rz0Result::Opened) {
        M.svc.prompter->MsgBox(QStringLiteral("読み込みできません"), MsgIcon::Exclamation, M.AppTitle);
        return;
    }
    DefFileList2->AddItems(entries);
}

void DefFileSDL::DefFileList2_DblClick() {
    const int i = DefFileList2->ListIndex();
    if (i >= 0)
        DefFileList2->RemoveItem(i);
}

void DefFileSDL::DefFileClr_Click() {
    DefFileList2->Clear();
}

void DefFileSDL::DefFileMove_Click() {
    if (DefFileSub->isEnabled())
        DefFileMove->setEnabled(false);
    const int count = DefFileList1->ListCount();
    // The first file is made current, as a sign that all were taken.
    if (count > 0)
        DefFileList1->setCurrentRow(0);
    QStringList names;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << DefFileList1->List(i);
    const bool failed = !takeIntoSaveList(DefFileList1->Path(), names);
    // While DefSearching is set, no box appears: the search counts what was left out.
    if (failed && !DefSearching)
        M.svc.prompter->MsgBox(QStringLiteral("選択できません"), MsgIcon::Exclamation,
                               M.AppTitle + QStringLiteral("(全選択)"));
    if (DefFileSub->isEnabled())
        DefFileMove->setEnabled(true);
}

// True only when every path fitted; a partial add keeps what went in. For example, with room for 7
// and 10 names, 7 are added, 3 are counted in searchLeftOut_ while searching, and the result is
// false.
bool DefFileSDL::takeIntoSaveList(const QString& folder, const QStringList& names) {
    // An empty folder counts as a failure.
    if (names.isEmpty())
        return false; // nothing to select
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << joinPath(folder, name);
    // The save list holds at most 32,767 entries; what does not fit is a failure (and the
    // search counts it, to tell at its end).
    const int added = DefFileList2->AddItems(paths);
    if (DefSearching)
        searchLeftOut_ += paths.size() - added;
    if (added < paths.size())
        return false;
    // Set only when every path went in.
    M.SearchHit = True;
    return true;
}

void DefFileSDL::DefFileDel_Click() {
    const QString full = joinPath(DefFileDir1->Path(), DefFileList1->FileName());
    // Only a name ending in .rz0 (any case) is deleted; with no file chosen, the path is the
    // folder's own and fails this test.
    if (full.right(4).toLower() != QLatin1String(".rz0")) {
        M.svc.prompter->MsgBox(QStringLiteral("RZ0ファイル選択中でないと削除できません"),
                               MsgIcon::Exclamation, M.AppTitle);
        return;
    }
    const bool removed = askAbout(
        M.svc.drives->lookup(full),
        [](const QString& host) { return ::unlink(hostBytes(host).constData()) == 0; }, false);
    if (!removed) {
        // Read-only, in use or gone: say so instead of pretending it was deleted.
        M.svc.prompter->MsgBox(QStringLiteral("削除できませんでした(") + full + QLatin1Char(')'),
                               MsgIcon::Exclamation, M.AppTitle);
        // The file list is refreshed on failure too, since the file may already be gone.
        DefCombo_Click();
        return;
    }
    DefCombo_Click();
    // After a delete, the entries taken from that playlist go with it.
    DefFileList2->Clear();
}

// Forces the .RZ0 extension: "list" gives "list.RZ0", "a.txt" gives "a.RZ0", "a.b.c" gives "a.RZ0"
// (cut at the first dot), and "x.rz0" is kept as typed.
QString DefFileSDL::nameRule(const QString& text) {
    if (text.right(4).toUpper() == QLatin1String(".RZ0"))
        return text;
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return text + QStringLiteral(".RZ0");
    return text.left(dot + 1) + QStringLiteral("RZ0");
}

void DefFileSDL::DefFileName_Change() {
    const QString text = DefFileName->text();
    const QString ruled = nameRule(text);
    if (ruled != text) {
        // Keep the cursor where the user types, in front of the extension.
        const int cursor = DefFileName->cursorPosition();
        DefFileName->setText(ruled); // runs this operation again, which finds the extension in place
        // For example, "ZYPO" with the cursor at 4 becomes "ZYPO.RZ0" with the cursor still at 4,
        // before the dot.
        DefFileName->setCursorPosition(
            std::min<int>(cursor, static_cast<int>(ruled.indexOf(QLatin1Char('.')))));
        return;
    }
    DefFileSaveName->setText(joinPath(DefFileDirName->text(), DefFileName->text()));
}

void DefFileSDL::DefFileDirName_Change() {
    DefFileSaveName->setText(joinPath(DefFileDirName->text(), DefFileName->text()));
}

void DefFileSDL::DefFileOk_Click() {
    if (DefFileList2->ListCount() == 0) {
        M.svc.prompter->MsgBox(QStringLiteral("書き込むデータがありません"), MsgIcon::Exclamation,
                               M.AppTitle);
        return;
    }
    // The folder comes from the hidden field, not from the folder list being browsed.
    const QString target = joinPath(DefFileDirName->text(), DefFileName->text());
    QStringList entries;
    entries.reserve(DefFileList2->ListCount());
    for (int i = 0; i < DefFileList2->ListCount(); ++i)
        entries << DefFileList2->List(i);
    // Written to a temporary file first: a failure leaves any existing playlist whole.
    qsizetype unwritable = -1;
    // On Unwritable, unwritable holds the index of the first entry that cannot be written.
    const Rz0Result written = WriteRz0FilePatiently(M.svc.drives->lookup(target), entries, &unwritable);
    if (written == Rz0Result::Unwritable) {
        // Written as it stands, the entry would name a file that is not there. The entry is
        // shown chosen, and every entry stays for the user to mend or take out.
        DefFileList2->setListIndex(static_cast<int>(unwritable));
        M.svc.prompter->MsgBox(QStringLiteral("連続再生ﾌｧｲﾙに書けない文字があるため保存できません (") +
                                   entries.at(unwritable) + QLatin1Char(')'),
                               MsgIcon::Exclamation, M.AppTitle);
        return;
    }
    if (written != Rz0Result::Opened) {
        M.svc.prompter->MsgBox(QStringLiteral("書き込みでエラーが発生したか、もしくは書き込みができません "),
                               MsgIcon::Exclamation, M.AppTitle);
        return;
    }
    // Cleared and hidden only after a write that worked; on any failure, the dialog and its list
    // stay as they were.
    DefFileList2->Clear();
    hideDialog();
}

void DefFileSDL::DefFileEnd_Click() {
    DefFileList2->Clear();
    hideDialog();
}

// Hidden rather than closed, so the dialog object and its browsing state remain for the next time
// it is shown.
void DefFileSDL::hideDialog() {
    // A search still running stops at its next folder.
    if (DefSearching)
        searchCancelled_ = true;
    hide();
}

// Ignored, so Qt does not close the window; it is cleared and hidden like Cancel.
void DefFileSDL::closeEvent(QCloseEvent* event) {
    // The frame's close box acts as "ｷｬﾝｾﾙ".
    event->ignore();
    DefFileEnd_Click();
}

// Escape also goes through Cancel, so the list is cleared and the dialog hidden the same way.
void DefFileSDL::reject() {
    DefFileEnd_Click();
}

} // namespace zypo
