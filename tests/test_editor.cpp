// The playlist editor and its recursive search.
#include "TestSupport.h"
#include "platform/FileId.h"
#include "playlist/DefFileSDL.h"
#include "playlist/Rz0File.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

using namespace zypo;
using namespace zypo::test;

namespace {

// Each test gets a Player started in its "save" folder and a fresh editor built after that start,
// because the editor takes its save folder from the folder in use when it is constructed. The
// helpers call the same slots a user's clicks would reach.
struct Editor : ::testing::Test {
    void SetUp() override {
        p.mkdir(QStringLiteral("save"));
        p.start(QStringLiteral("save"));
        ed = std::make_unique<DefFileSDL>(*p.M);
    }
    // The editor is dropped before the fixture's members go, so it never outlives the Player it
    // was built on.
    void TearDown() override { ed.reset(); }
    // An ASSERT inside a helper returns only from the helper, so a failed path still lets the
    // calling test run on against the old folder.
    void browse(const QString& drivePath) { ASSERT_TRUE(ed->DefFileDir1->setPath(drivePath)); }
    // Setting the index alone is not relied on to change the listing, so the click handler is
    // called by hand. Index 4 is the choice that lists .RZ0 playlists, as the delete and search
    // tests show.
    void filter(int index) {
        ed->DefCombo->setCurrentIndex(index);
        ed->DefCombo_Click();
    }
    // Rows are matched by their shown name, and the first match is double-clicked. FAIL ends only
    // this helper, so a missing name is reported and the test goes on.
    void dblClickFile(const QString& name) {
        for (int i = 0; i < ed->DefFileList1->ListCount(); ++i)
            if (ed->DefFileList1->List(i) == name) {
                ed->DefFileList1->setCurrentRow(i);
                ed->DefFileList1_DblClick();
                return;
            }
        FAIL() << "no file " << name.toStdString();
    }
    // The save list in row order, which is the order its entries are written to the playlist.
    QStringList saveList() const {
        QStringList out;
        for (int i = 0; i < ed->DefFileList2->ListCount(); ++i)
            out << ed->DefFileList2->List(i);
        return out;
    }
    // Every message text the prompter was given, oldest first.
    QStringList texts() const {
        QStringList out;
        for (const auto& m : p.prompter.messages)
            out << m.text;
        return out;
    }
    // p is declared before ed, so it is built first and destroyed last.
    Player p;
    std::unique_ptr<DefFileSDL> ed;
};

} // namespace

// The window's defaults: the name is ZYPO.RZ0, DefFileSaveName is the save folder and name joined
// with a backslash, the folder label exists but stays hidden, and the media filter with
// DefFileType 0 is active.
TEST_F(Editor, OpensOnTheCurrentFolderWithTheDefaultName) {
    EXPECT_EQ(ed->windowTitle(), QStringLiteral("連続再生ﾌｧｲﾙの作成"));
    EXPECT_EQ(ed->size(), QSize(599, 380));
    EXPECT_EQ(ed->DefFileName->text(), QStringLiteral("ZYPO.RZ0"));
    EXPECT_EQ(ed->DefFileDirName->text(), QStringLiteral("C:\\save"));
    EXPECT_TRUE(ed->DefFileDirName->isHidden());
    EXPECT_EQ(ed->DefFileSaveName->text(), QStringLiteral("C:\\save\\ZYPO.RZ0"));
    EXPECT_EQ(ed->DefCombo->count(), 5);
    EXPECT_EQ(ed->DefFileList1->Pattern(), QStringLiteral("*.mid;*.wav;*.avi"));
    EXPECT_EQ(p.M->DefFileType, 0);
    // Children are looked up by objectName. The names stand as the editor gives them, DefFlieDL
    // included.
    for (const char* name : {"DefFlieDL", "DefFileDrive1", "DefShrSDL", "DefFileDir1", "DefCombo",
                             "DefFileFL", "DefFileSaveName", "DefFileFLL", "DefFileList1", "DefFileDirName",
                             "DefFileName", "DefFileOk", "DefFileDel", "DefFileSub", "DefFileMove",
                             "DefFileClr", "DefFileEnd", "DefFileList2L", "DefFileList2"})
        EXPECT_NE(ed->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(ed->DefFileOk->text(), QStringLiteral("保存"));
    EXPECT_EQ(ed->DefFileClr->text(), QStringLiteral("ｸﾘﾔｰ"));
    EXPECT_EQ(ed->DefFileList2L->text(), QStringLiteral("保存対象のファイル"));
}

// The name keeps what comes before its first dot and gets .RZ0 unless it already ends in that, in
// any case. For example, "A.B.C" is cut at the first dot to "A" and becomes "A.RZ0", "list.rz0"
// stays as it is, and an empty name becomes ".RZ0".
TEST(EditorNameRule, KeepsTheNameEndingInRz0) {
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("LIST")), QStringLiteral("LIST.RZ0"));
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("LIST.TXT")), QStringLiteral("LIST.RZ0"));
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("A.B.C")), QStringLiteral("A.RZ0"));
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("LIST.")), QStringLiteral("LIST.RZ0"));
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("list.rz0")), QStringLiteral("list.rz0"));
    EXPECT_EQ(DefFileSDL::nameRule(QString()), QStringLiteral(".RZ0"));
    EXPECT_EQ(DefFileSDL::nameRule(QStringLiteral("ZYPO.RZ")), QStringLiteral("ZYPO.RZ0"));
}

// Setting the text runs the rule at once, and the full save name follows: "LIST" becomes
// "LIST.RZ0", and the label shows "C:\save\LIST.RZ0".
TEST_F(Editor, TypingInTheNameFieldFollowsTheRuleAndTheLabel) {
    ed->DefFileName->setText(QStringLiteral("LIST"));
    EXPECT_EQ(ed->DefFileName->text(), QStringLiteral("LIST.RZ0"));
    EXPECT_EQ(ed->DefFileSaveName->text(), QStringLiteral("C:\\save\\LIST.RZ0"));
    ed->DefFileName->setText(QString());
    EXPECT_EQ(ed->DefFileName->text(), QStringLiteral(".RZ0"));
}

// A double-click in the file list appends the full path, duplicates included. A double-click in
// the save list removes its current row, and with no current row (-1) nothing is removed.
TEST_F(Editor, DoubleClicksAddAndRemoveEntries) {
    p.addMedia(QStringLiteral("music/a.mid"));
    p.addMedia(QStringLiteral("music/b.wav"));
    browse(QStringLiteral("C:\\music"));
    dblClickFile(QStringLiteral("a.mid"));
    dblClickFile(QStringLiteral("a.mid"));
    dblClickFile(QStringLiteral("b.wav"));
    EXPECT_EQ(saveList(), QStringList({"C:\\music\\a.mid", "C:\\music\\a.mid", "C:\\music\\b.wav"}));
    ed->DefFileList2->setCurrentRow(1);
    ed->DefFileList2_DblClick();
    EXPECT_EQ(saveList(), QStringList({"C:\\music\\a.mid", "C:\\music\\b.wav"}));
    ed->DefFileList2->setCurrentRow(-1);
    ed->DefFileList2_DblClick();
    EXPECT_EQ(saveList().size(), 2);
    ed->DefFileClr->click();
    EXPECT_TRUE(saveList().isEmpty());
}

// With the playlist filter on, double-clicking a playlist takes its name and appends its lines.
// Loading it twice therefore gives 2 + 2 = 4 entries. Saving writes to the save folder rather than
// the browsed one, ends every entry with CRLF, hides the editor and empties the list, and the
// source file is left as it was.
TEST_F(Editor, SaveWritesIntoTheSaveFolderWhateverIsBrowsed) {
    p.addMedia(QStringLiteral("music/a.mid"));
    p.addMedia(QStringLiteral("other/OLD.RZ0"));
    QFile f(p.host(QStringLiteral("other/OLD.RZ0")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("C:\\music\\a.mid\r\nC:\\x.wav\r\n");
    f.close();
    browse(QStringLiteral("C:\\other"));
    filter(4);
    dblClickFile(QStringLiteral("OLD.RZ0")); // loads it: name taken, entries appended
    dblClickFile(QStringLiteral("OLD.RZ0"));
    EXPECT_EQ(ed->DefFileName->text(), QStringLiteral("OLD.RZ0"));
    EXPECT_EQ(saveList().size(), 4);
    ed->show();
    ed->DefFileOk->click();
    EXPECT_TRUE(ed->isHidden());
    EXPECT_TRUE(saveList().isEmpty());
    EXPECT_EQ(readAll(p.host(QStringLiteral("save/OLD.RZ0"))),
              QByteArray("C:\\music\\a.mid\r\nC:\\x.wav\r\nC:\\music\\a.mid\r\nC:\\x.wav\r\n"));
    EXPECT_EQ(readAll(p.host(QStringLiteral("other/OLD.RZ0"))),
              QByteArray("C:\\music\\a.mid\r\nC:\\x.wav\r\n"));
}

// An empty save list gives a message and creates no file. A playlist that vanished after it was
// listed gives a read message, yet its name is still taken into DefFileName.
TEST_F(Editor, SaveWithNothingToWriteAndAnUnreadablePlaylist) {
    ed->DefFileOk->click();
    EXPECT_EQ(texts(), QStringList({"書き込むデータがありません"}));
    EXPECT_FALSE(QFile::exists(p.host(QStringLiteral("save/ZYPO.RZ0"))));
    p.addMedia(QStringLiteral("lists/GONE.RZ0"));
    browse(QStringLiteral("C:\\lists"));
    filter(4);
    QFile::remove(p.host(QStringLiteral("lists/GONE.RZ0")));
    dblClickFile(QStringLiteral("GONE.RZ0"));
    EXPECT_EQ(texts().last(), QStringLiteral("読み込みできません"));
    EXPECT_EQ(ed->DefFileName->text(), QStringLiteral("GONE.RZ0"));
}

// When the write fails, the entries and the visible window both stay, so the user can try again.
TEST_F(Editor, ASaveThatCannotBeWrittenKeepsTheListAndTheOldFile) {
    p.addMedia(QStringLiteral("music/a.mid"));
    browse(QStringLiteral("C:\\music"));
    dblClickFile(QStringLiteral("a.mid"));
    QDir(p.host(QStringLiteral("save"))).removeRecursively(); // the save folder vanished
    ed->show();
    ed->DefFileOk->click();
    EXPECT_EQ(texts(), QStringList({"書き込みでエラーが発生したか、もしくは書き込みができません "}));
    EXPECT_EQ(saveList().size(), 1);
    EXPECT_TRUE(ed->isVisible());
}

// A save folder at the drive root gives one backslash and not two: "C:\ZYPO.RZ0".
TEST_F(Editor, SaveFolderAtADriveRoot) {
    ed.reset();
    QDir::setCurrent(p.host(QString()));
    ed = std::make_unique<DefFileSDL>(*p.M);
    EXPECT_EQ(ed->DefFileSaveName->text(), QStringLiteral("C:\\ZYPO.RZ0"));
}

// Delete acts only while the playlist filter is on. Otherwise it shows a message and leaves the
// file in place. A successful delete refreshes the file list and also clears the save list, even
// of an unrelated entry.
TEST_F(Editor, DeleteOnlyPlaylistFiles) {
    p.addMedia(QStringLiteral("lists/a.mid"));
    p.addMedia(QStringLiteral("lists/X.RZ0"));
    browse(QStringLiteral("C:\\lists"));
    ed->DefFileList1->setCurrentRow(0); // a.mid
    ed->DefFileList2->AddItem(QStringLiteral("C:\\keep.mid"));
    ed->DefFileDel->click();
    EXPECT_EQ(texts(), QStringList({"RZ0ファイル選択中でないと削除できません"}));
    EXPECT_TRUE(QFile::exists(p.host(QStringLiteral("lists/a.mid"))));
    filter(4);
    ed->DefFileList1->setCurrentRow(0);
    ed->DefFileDel->click();
    EXPECT_FALSE(QFile::exists(p.host(QStringLiteral("lists/X.RZ0"))));
    EXPECT_EQ(ed->DefFileList1->ListCount(), 0);
    EXPECT_TRUE(saveList().isEmpty());
}

// Select-all on an empty folder shows exactly one message, and the button is enabled again
// afterwards.
TEST_F(Editor, SelectAllOnAnEmptyFolder) {
    p.mkdir(QStringLiteral("empty"));
    browse(QStringLiteral("C:\\empty"));
    ed->DefFileMove->click();
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("選択できません"));
    EXPECT_EQ(p.prompter.messages[0].title, QStringLiteral("ジポプレーヤー(全選択)"));
    EXPECT_TRUE(ed->DefFileMove->isEnabled());
}

// The walk lists a folder's matching files before entering its subfolders, and takes subfolders in
// name order (S1 before S2, then T inside S1). Non-media files, the dot-folder and the folder
// named PageFile.Sys are not searched. Running the search a second time appends again, giving 5 +
// 5 = 10 entries.
TEST_F(Editor, SearchOrderIsDepthFirstEachFolderBeforeItsSubfolders) {
    for (const char* f : {"top/a.mid", "top/b.wav", "top/S1/c.avi", "top/S1/T/d.mid", "top/S2/e.wav",
                          "top/S2/note.txt", "top/.hid/h.mid", "top/pagefile.sys", "top/PageFile.Sys/p.mid"})
        p.addMedia(QString::fromLatin1(f));
    browse(QStringLiteral("C:\\top"));
    ed->DefFileSub->click();
    EXPECT_EQ(saveList(), QStringList({"C:\\top\\a.mid", "C:\\top\\b.wav", "C:\\top\\S1\\c.avi",
                                       "C:\\top\\S1\\T\\d.mid", "C:\\top\\S2\\e.wav"}));
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("終了しました"));
    EXPECT_EQ(p.prompter.messages[0].title, QStringLiteral("ジポプレーヤー(全検索､全選択 )"));
    EXPECT_EQ(p.prompter.messages[0].icon, MsgIcon::None);
    EXPECT_EQ(ed->DefFileList1->Path(), QStringLiteral("C:\\top"));
    EXPECT_TRUE(ed->DefFileSub->isEnabled());
    EXPECT_TRUE(ed->DefFileMove->isEnabled());
    EXPECT_FALSE(ed->DefSearching);
    // Twice appends twice.
    ed->DefFileSub->click();
    EXPECT_EQ(saveList().size(), 10);
}

// A search that finds nothing warns with an exclamation icon and adds nothing. A file five folders
// below the start is still reached.
TEST_F(Editor, SearchWithNothingFoundAndFiveLevelsDeep) {
    p.mkdir(QStringLiteral("none/x"));
    browse(QStringLiteral("C:\\none"));
    ed->DefFileSub->click();
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("見つかりませんでした"));
    EXPECT_EQ(p.prompter.messages[0].title, QStringLiteral("ジポプレーヤー(全検索、全選択)"));
    EXPECT_EQ(p.prompter.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(saveList().isEmpty());

    p.addMedia(QStringLiteral("deep/1/2/3/4/5/x.mid"));
    browse(QStringLiteral("C:\\deep"));
    ed->DefFileSub->click();
    EXPECT_EQ(saveList(), QStringList({"C:\\deep\\1\\2\\3\\4\\5\\x.mid"}));
    EXPECT_EQ(p.prompter.messages.last().text, QStringLiteral("終了しました"));
}

// From a drive root the paths join with a single backslash, and the playlist filter matches ".rz0"
// in lower case too.
TEST_F(Editor, SearchFromADriveRootAndForPlaylists) {
    p.addMedia(QStringLiteral("SUB/X.MID"));
    p.addMedia(QStringLiteral("SUB/L.rz0"));
    browse(QStringLiteral("C:\\"));
    ed->DefFileSub->click();
    EXPECT_TRUE(saveList().contains(QStringLiteral("C:\\SUB\\X.MID")));
    ed->DefFileClr->click();
    filter(4);
    ed->DefFileSub->click();
    EXPECT_EQ(saveList(), QStringList({"C:\\SUB\\L.rz0"}));
}

// The link leads back to the start folder. It is not entered, so each file is listed once and the
// walk ends.
TEST_F(Editor, ALinkBackUpTheTreeIsNotFollowed) {
    p.addMedia(QStringLiteral("loop/a.mid"));
    p.addMedia(QStringLiteral("loop/in/b.mid"));
    ASSERT_TRUE(QFile::link(p.host(QStringLiteral("loop")), p.host(QStringLiteral("loop/in/back"))));
    browse(QStringLiteral("C:\\loop"));
    ed->DefFileSub->click();
    EXPECT_EQ(saveList(), QStringList({"C:\\loop\\a.mid", "C:\\loop\\in\\b.mid"}));
}

// The walk enters real folders only. The FIFO has no folderId, and links into /proc and /sys are
// passed over because their device is among those the mount table marks as pseudo file systems,
// which the test folder's device is not.
TEST_F(Editor, OnlyFoldersAreEnteredAndNeverThePseudoFileSystems) {
    p.addMedia(QStringLiteral("t/a.mid"));
    p.addMedia(QStringLiteral("t/real/b.mid"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(p.host(QStringLiteral("t/pipe"))).constData(), 0600), 0);
    // Links into the kernel's file systems, as C:\ (the root folder) holds them.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc"), p.host(QStringLiteral("t/proc"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/sys"), p.host(QStringLiteral("t/sys"))));
    browse(QStringLiteral("C:\\t"));
    ed->DefFileSub->click();
    EXPECT_EQ(saveList(), QStringList({"C:\\t\\a.mid", "C:\\t\\real\\b.mid"}));
    EXPECT_FALSE(folderId(p.host(QStringLiteral("t/pipe"))).has_value());
    EXPECT_TRUE(folderId(p.host(QStringLiteral("t/real"))).has_value());
    // /proc, /sys and /dev are the kernel's, and known as such from the mount table.
    const auto pseudo = pseudoFileSystemDevices();
    for (const char* path : {"/proc", "/sys", "/dev"}) {
        const auto id = folderId(QString::fromLatin1(path));
        ASSERT_TRUE(id.has_value()) << path;
        EXPECT_TRUE(pseudo.contains(id->device)) << path;
    }
    EXPECT_FALSE(pseudo.contains(folderId(p.host(QStringLiteral("t")))->device));
}

// C maps to the test root, D to a folder that is removed later, and E to a path that never exists.
TEST(EditorDrives, WhenTheDriveToGoBackToHasGoneTooTheEditorGoesToC) {
    Player p;
    const QString stick = p.tmp.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    p.drives = DriveMap({{QLatin1Char('C'), p.host(QString())},
                         {QLatin1Char('D'), stick},
                         {QLatin1Char('E'), p.tmp.filePath(QStringLiteral("nodisc"))}});
    p.mkdir(QStringLiteral("save"));
    p.start(QStringLiteral("save"));
    DefFileSDL ed(*p.M);
    ed.DefFileDrive1->setDrive(QLatin1Char('D'));
    // The last drive is recorded in lower case.
    ASSERT_EQ(ed.DefLastDrive.at(0), QLatin1Char('d'));
    QDir(stick).removeRecursively();
    // If the drive message ever repeated without end, recreating the folder at the fifth message
    // would end the loop. The expected count is 1.
    p.prompter.whileShown = [&](const Message&) {
        if (p.prompter.messages.size() == 5)
            QDir().mkpath(stick); // ends the endless message if it comes back
    };
    // E cannot be read and going back to D fails too, so after one message the editor lands on C.
    ed.DefFileDrive1->setDrive(QLatin1Char('E'));
    EXPECT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(ed.DefFileDrive1->DriveLetter(), QLatin1Char('C'));
    EXPECT_EQ(ed.DefFileDir1->Path().left(2), QStringLiteral("C:"));
}

// Root can read a folder with no read permission, so the test would prove nothing there.
TEST_F(Editor, AnUnreadableFolderIsPassedOver) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    p.addMedia(QStringLiteral("t/a.mid"));
    p.addMedia(QStringLiteral("t/locked/b.mid"));
    p.addMedia(QStringLiteral("t/z/c.mid"));
    QFile::setPermissions(p.host(QStringLiteral("t/locked")), QFile::WriteOwner);
    browse(QStringLiteral("C:\\t"));
    ed->DefFileSub->click();
    // Permissions are restored before any check, so the folder can be removed afterwards whatever
    // the checks find.
    QFile::setPermissions(p.host(QStringLiteral("t/locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(saveList(), QStringList({"C:\\t\\a.mid", "C:\\t\\z\\c.mid"}));
}

// A zero-interval timer fires only when the event loop runs. Its first tick happens inside the
// search's click, which shows that the search hands control back to the loop as it walks. That
// tick clicks End, which hides the editor and stops the walk before all 30 folders are done, and
// the searching state is reset.
TEST_F(Editor, CancelDuringASearchEndsIt) {
    for (int i = 0; i < 30; ++i)
        p.addMedia(QStringLiteral("many/d%1/x.mid").arg(i, 2, 10, QLatin1Char('0')));
    browse(QStringLiteral("C:\\many"));
    ed->show();
    int yields = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++yields == 1)
            ed->DefFileEnd->click();
    });
    tick.start(0);
    ed->DefFileSub->click();
    tick.stop();
    EXPECT_TRUE(ed->isHidden());
    EXPECT_LT(saveList().size(), 30);
    EXPECT_FALSE(ed->DefSearching);
    EXPECT_TRUE(ed->DefFileSub->isEnabled());
}

// The menu call blocks while the modal editor is shown, so the zero-delay lambda runs inside it.
// Clicking End keeps the name, normalised to MINE.RZ0, but empties the save list, and the same
// editor object is reused on the next opening.
TEST(EditorFromMenu, ModalAndKeepsItsStateBetweenOpenings) {
    Player p;
    p.addMedia(QStringLiteral("m/a.mid"));
    p.start(QStringLiteral("m"));
    QTimer::singleShot(0, [&] {
        DefFileSDL* ed = p.w->existingEditor();
        ASSERT_NE(ed, nullptr);
        EXPECT_TRUE(ed->isModal());
        ed->DefFileName->setText(QStringLiteral("MINE"));
        ed->DefFileList2->AddItem(QStringLiteral("C:\\m\\a.mid"));
        ed->DefFileEnd->click();
    });
    p.w->MenuFile1_Click(1);
    DefFileSDL* ed = p.w->existingEditor();
    EXPECT_TRUE(ed->isHidden());
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(ed->DefFileName->text(), QStringLiteral("MINE.RZ0"));
        EXPECT_EQ(ed->DefFileList2->ListCount(), 0);
        ed->close(); // the close box acts as "ｷｬﾝｾﾙ"
    });
    p.w->MenuFile1_Click(1);
    EXPECT_EQ(p.w->existingEditor(), ed);
    EXPECT_TRUE(ed->isHidden());
}

// A message names the first entry the playlist cannot hold. The list is kept with that entry's row
// (1) selected, the window stays open, and the old playlist is not touched.
TEST_F(Editor, AnEntryThePlaylistCannotHoldIsNamedAndNothingIsLost) {
    p.addMedia(QStringLiteral("music/a.mid"));
    p.addMedia(QStringLiteral("music/Café.wav"));
    const QByteArray old("C:\\OLD.MID\r\n");
    ASSERT_TRUE(writeAll(p.host(QStringLiteral("save/ZYPO.RZ0")), old));
    browse(QStringLiteral("C:\\music"));
    dblClickFile(QStringLiteral("a.mid"));
    dblClickFile(QStringLiteral("Café.wav"));
    ed->show();
    ed->DefFileOk->click();
    EXPECT_EQ(texts(), QStringList({QStringLiteral(
                           "連続再生ﾌｧｲﾙに書けない文字があるため保存できません (C:\\music\\Café.wav)")}));
    EXPECT_EQ(saveList(),
              QStringList({QStringLiteral("C:\\music\\a.mid"), QStringLiteral("C:\\music\\Café.wav")}));
    EXPECT_EQ(ed->DefFileList2->ListIndex(), 1);
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(readAll(p.host(QStringLiteral("save/ZYPO.RZ0"))), old);
}

TEST_F(Editor, ASearchPastTheSaveListsLimitTellsHowManyWereLeftOut) {
    // One folder of more files than a list holds (its file list shows 32,767 of them), then
    // another: every file that did not go into the save list is counted.
    const auto fill = [this](const QString& folder, int n) {
        // Each file is empty and named with a five-digit, zero-padded index, so name order matches
        // creation order (f00000, f00001, …).
        p.mkdir(folder);
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(QFile(p.host(folder + QStringLiteral("/f%1.wav").arg(i, 5, 10, QLatin1Char('0'))))
                            .open(QIODevice::WriteOnly));
    };
    // The list holds MaxCount rows. Three files of "a" do not fit, and none of the ten in "b" do,
    // so the message reports 3 + 10 = 13.
    fill(QStringLiteral("big/a"), ListBox::MaxCount + 3);
    fill(QStringLiteral("big/b"), 10);
    browse(QStringLiteral("C:\\big"));
    ed->DefFileSub->click();
    EXPECT_EQ(ed->DefFileList2->ListCount(), ListBox::MaxCount);
    EXPECT_EQ(ed->DefFileList2->List(0), QStringLiteral("C:\\big\\a\\f00000.wav"));
    // The last row holds index MaxCount - 1, so with MaxCount at 32,767 the final file kept is
    // f32766.
    EXPECT_EQ(ed->DefFileList2->List(ListBox::MaxCount - 1), QStringLiteral("C:\\big\\a\\f32766.wav"));
    // Two messages appear: the count of files left out, naming the start folder, comes first.
    ASSERT_EQ(p.prompter.messages.size(), 2);
    EXPECT_EQ(p.prompter.messages[0].text,
              QStringLiteral("保存対象のファイルに入りきらないため、13 個のファイルを省きました (C:\\big)"));
}
