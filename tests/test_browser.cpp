// The main window's browser: type filter, drives, folders, file list clicks and keys, help.
#include "TestSupport.h"
#include "platform/HostPath.h"
#include "platform/ListControls.h"
#include "playlist/DefFileSDL.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QUrl>

using namespace zypo;
using namespace zypo::test;

namespace {

// Each test starts with seven files under m (an upper-case extension, a dot-prefixed name, two rz0
// files and one file in the sub folder) and starts the player with m as the shown folder.
struct Browser : ::testing::Test {
    void SetUp() override {
        p.addMedia(QStringLiteral("m/a.mid"));
        p.addMedia(QStringLiteral("m/b.wav"));
        p.addMedia(QStringLiteral("m/c.AVI"));
        p.addMedia(QStringLiteral("m/one.rz0"));
        p.addMedia(QStringLiteral("m/TWO.RZ0"));
        p.addMedia(QStringLiteral("m/.hidden.wav"));
        p.addMedia(QStringLiteral("m/sub/d.wav"));
        p.start(QStringLiteral("m"));
    }
    // Sets the combo's index and then calls the click handler by hand, so the list is refiltered
    // whether or not the index change alone reaches the handler.
    void chooseFilter(int index) {
        p.w->main0Combo->setCurrentIndex(index);
        p.w->main0Combo_Click();
    }
    // Reads the file list's entries in display order through ListCount and List, so a test can
    // compare the whole listing in one expectation.
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < p.w->main0Flist->ListCount(); ++i)
            out << p.w->main0Flist->List(i);
        return out;
    }
    Player p;
};

} // namespace

// The first filter matches a.mid, b.wav and c.AVI whatever the case of the extension. It leaves
// out .hidden.wav although it ends in .wav, and it leaves out the rz0 files and the sub folder's
// d.wav. Filter index 2 narrows the list to the one wav.
TEST_F(Browser, MediaFilterListsMatchingFilesInAnyCaseButNotHiddenOnes) {
    EXPECT_EQ(listed(), QStringList({"a.mid", "b.wav", "c.AVI"}));
    chooseFilter(2);
    EXPECT_EQ(listed(), QStringList({"b.wav"}));
}

// Plays row 1 (b.wav) first, so the switch to filter 4 has something playing to stop. After the
// switch, QueueMode is set and C1 stays hidden until a row is chosen.
TEST_F(Browser, PlaylistFilterShowsExpandButtonOnlyAfterAClick) {
    p.w->main0Flist->setListIndex(1);
    p.w->MMC->clickPlay();
    ASSERT_TRUE(p.device()->isPlaying());
    chooseFilter(4);
    EXPECT_EQ(listed(), QStringList({"one.rz0", "TWO.RZ0"}));
    EXPECT_EQ(p.M->QueueMode, True);
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen); // the playing item was stopped
    EXPECT_TRUE(p.w->C1->isHidden());
    p.w->main0Flist->setListIndex(0);
    EXPECT_FALSE(p.w->C1->isHidden());
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen); // a click on a playlist opens nothing
    // A folder change leaves the button; the next filter change hides it.
    p.w->main0Dir->setPath(QStringLiteral("C:\\m\\sub"));
    EXPECT_FALSE(p.w->C1->isHidden());
    chooseFilter(0);
    EXPECT_TRUE(p.w->C1->isHidden());
}

// Each Down press moves the choice one row (a.mid, then b.wav, then c.AVI) and opens that file
// without starting playback.
TEST_F(Browser, ArrowKeysOpenEachFileWithoutPlaying) {
    p.w->show();
    p.w->main0Flist->setListIndex(0);
    QTest::keyClick(p.w->main0Flist, Qt::Key_Down);
    pump(); // the choice opens once the key has been handled
    EXPECT_EQ(p.playing(), p.host(QStringLiteral("m/b.wav")));
    EXPECT_FALSE(p.device()->isPlaying());
    QTest::keyClick(p.w->main0Flist, Qt::Key_Down);
    pump(); // the choice opens once the key has been handled
    EXPECT_EQ(p.playing(), p.host(QStringLiteral("m/c.AVI")));
    EXPECT_FALSE(p.device()->isPlaying());
    // Counts every device still open. setListIndex(0) and the two key presses opened three files
    // in turn, and only the last one may remain open.
    int open = 0;
    for (const auto& d : p.media.devices)
        open += d && !d->isClosed();
    EXPECT_EQ(open, 1); // each one closed before the next opened
}

// Pins down ListBox's Click timing on a bare list. A user press is raised only once events are
// pumped, and pressing the same row again still raises Click. A double-click gives Click, then
// DblClick. A burst of input collapses to one Click for the final row, and setListIndex raises at
// once and drops the user's pending choice.
TEST(ListEvents, EveryPressOnAnEntryIsAClickRaisedAfterThePressAndOnlyTheLastChoiceCounts) {
    ListBox list;
    list.AddItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    list.resize(200, 200);
    list.show();
    QStringList events;
    // True only while QTest delivers a mouse click, so a Click raised synchronously inside the
    // press would be recorded with the word inside.
    bool insidePress = false;
    // Records each Click as its row, plus " inside" when raised during the press and " program"
    // when ClickFromUser is false. This lets one string check row, timing and origin together.
    QObject::connect(&list, &ListBox::Click, [&] {
        events << QStringLiteral("Click %1%2%3")
                      .arg(list.ListIndex())
                      .arg(insidePress ? " inside" : "")
                      .arg(list.ClickFromUser() ? "" : " program");
    });
    QObject::connect(&list, &ListBox::DblClick,
                     [&] { events << QStringLiteral("DblClick %1").arg(list.ListIndex()); });
    // Centre of the row's visual rectangle, so presses land on the item and not on empty viewport
    // space.
    const auto at = [&](int row) { return list.visualItemRect(list.item(row)).center(); };
    // Wraps a single left click on the viewport with insidePress set around it, which lets the
    // Click handler tell a synchronous raise from a deferred one.
    const auto press = [&](int row) {
        insidePress = true;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at(row));
        insidePress = false;
    };

    press(1);
    EXPECT_TRUE(events.isEmpty()); // not inside the view's own handling of the press
    // The deferred Click runs only here, and it is recorded as row 1, from the user, outside the
    // press.
    pump();
    EXPECT_EQ(events, QStringList{QStringLiteral("Click 1")});
    // The highlighted entry pressed again is chosen again.
    events.clear();
    press(1);
    pump();
    EXPECT_EQ(events, QStringList{QStringLiteral("Click 1")});
    // A double-click (a press, then the second press as a double-click): its entry's Click,
    // then DblClick.
    events.clear();
    // press(2) and the double-click's own press together still yield a single Click 2, and that
    // Click comes before DblClick 2.
    press(2);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at(2));
    pump();
    EXPECT_EQ(events, (QStringList{QStringLiteral("Click 2"), QStringLiteral("DblClick 2")}));
    // Presses and keys faster than the events are taken: only the last choice is raised.
    events.clear();
    // Trace: press row 0, Down to row 1, press row 2, Up to row 1. Nothing is raised in between,
    // so after pumping only the final row 1 appears, once.
    press(0);
    QTest::keyClick(&list, Qt::Key_Down);
    press(2);
    QTest::keyClick(&list, Qt::Key_Up);
    pump();
    EXPECT_EQ(events, QStringList{QStringLiteral("Click 1")});
    // The program's own choice is raised at once, and overtakes the user's not yet raised.
    events.clear();
    // The user's press on row 0 is still pending when setListIndex(2) raises its own Click
    // synchronously. After pumping, the pending row 0 Click never appears.
    press(0);
    list.setListIndex(2);
    pump();
    EXPECT_EQ(events, QStringList{QStringLiteral("Click 2 program")});
}

TEST_F(Browser, AKeyThenPlayInOneBatchPlaysTheEntryTheKeyChose) {
    // Input that comes together (a key, then a click on Play) is handled before the key's
    // Click would be raised: Play takes the key's choice first.
    p.w->show();
    p.w->main0Flist->setListIndex(0);
    p.media.log.clear();
    QTest::keyClick(p.w->main0Flist, Qt::Key_Down);
    // clickPlay runs before any pump, while the key's Click is still queued, so Play itself has to
    // apply the pending choice of row 1.
    p.w->MMC->clickPlay();
    const QString b = p.host(QStringLiteral("m/b.wav"));
    EXPECT_EQ(p.playing(), b);
    ASSERT_NE(p.device(), nullptr);
    EXPECT_TRUE(p.device()->isPlaying());
    pump();
    EXPECT_TRUE(p.device()->isPlaying()); // the key's Click is not raised again behind Play
    // Exactly one open of b.wav: the one Play made, with no second open from the deferred Click.
    EXPECT_EQ(p.media.log.count(QStringLiteral("open ") + b), 1);
}

// A click followed by a double-click on row 1 opens b.wav twice. The file is left open but not
// playing.
TEST_F(Browser, DoubleClickOpensTwiceAndEndsStopped) {
    p.w->show();
    QListWidget* list = p.w->main0Flist;
    // Row 1 is b.wav, the second entry of the default listing checked in the first test.
    const QRect rect = list->visualItemRect(list->item(1));
    // Cleared so the count below covers only the opens caused by these two mouse actions.
    p.media.log.clear();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    pump();
    const QString b = p.host(QStringLiteral("m/b.wav"));
    EXPECT_EQ(p.media.log.count(QStringLiteral("open ") + b), 2);
    EXPECT_EQ(p.playing(), b);
    EXPECT_FALSE(p.device()->isPlaying());
}

// b.wav is playing when the folder changes to C:\m\sub. The change closes it and relists to d.wav,
// and the file list's own Path follows the folder control.
TEST_F(Browser, FolderClickWhilePlayingStopsTheItem) {
    p.w->main0Flist->setListIndex(1);
    p.w->MMC->clickPlay();
    p.w->main0Dir->setPath(QStringLiteral("C:\\m\\sub"));
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
    EXPECT_EQ(listed(), QStringList({"d.wav"}));
    EXPECT_EQ(p.w->main0Flist->Path(), QStringLiteral("C:\\m\\sub"));
}

// C maps to the test root and D to a path that is never created, so choosing D fails. Exactly one
// exclamation message names the lower-case letter and the host path. The drive, the folder and its
// one-file listing all go back to C.
TEST(BrowserDrives, ADriveThatIsNotReadyShowsTheMessageOnceAndGoesBack) {
    Player p;
    p.addMedia(QStringLiteral("m/a.wav"));
    p.drives = DriveMap(
        {{QLatin1Char('C'), p.host(QString())}, {QLatin1Char('D'), p.tmp.filePath(QStringLiteral("gone"))}});
    p.start(QStringLiteral("m"));
    main0& w = *p.w;
    ASSERT_EQ(w.main0Drive->count(), 2);
    const QString dirBefore = w.main0Dir->Path();
    w.main0Drive->setDrive(QLatin1Char('D'));
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("ドライブの準備ができていません(d: [") +
                                               p.tmp.filePath(QStringLiteral("gone")) + QStringLiteral("])"));
    EXPECT_EQ(p.prompter.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(w.main0Drive->DriveLetter(), QLatin1Char('C'));
    EXPECT_EQ(w.main0Dir->Path(), dirBefore);
    EXPECT_EQ(w.main0Flist->ListCount(), 1);
    // LastDrive holds a lower-case letter, so this checks 'c' while the combo reports 'C'.
    EXPECT_EQ(w.LastDrive.at(0), QLatin1Char('c'));
}

// E maps to a real folder tree, so switching needs no message and lands at the root E:\. Switching
// back to C restores C:\m, the folder last shown there, not C's root.
TEST(BrowserDrives, ASecondDriveShowsItsOwnFolders) {
    Player p;
    p.addMedia(QStringLiteral("m/a.wav"));
    QDir().mkpath(p.tmp.filePath(QStringLiteral("stick/songs")));
    p.drives = DriveMap(
        {{QLatin1Char('C'), p.host(QString())}, {QLatin1Char('E'), p.tmp.filePath(QStringLiteral("stick"))}});
    p.start(QStringLiteral("m"));
    p.w->main0Drive->setDrive(QLatin1Char('E'));
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_EQ(p.w->main0Dir->Path(), QStringLiteral("E:\\"));
    // setPath returns true when the folder is shown, and the file list follows it to E:\songs.
    EXPECT_TRUE(p.w->main0Dir->setPath(QStringLiteral("E:\\songs")));
    EXPECT_EQ(p.w->main0Flist->Path(), QStringLiteral("E:\\songs"));
    // Back on C: the folder last shown there.
    p.w->main0Drive->setDrive(QLatin1Char('C'));
    EXPECT_EQ(p.w->main0Dir->Path(), QStringLiteral("C:\\m"));
}

TEST(BrowserDrives, AFolderThatCannotBeListedGetsTheDriveMessage) {
    // Skipped for root because permission bits do not keep root from listing the folder.
    if (geteuid() == 0)
        GTEST_SKIP() << "root lists every folder";
    Player p;
    p.addMedia(QStringLiteral("m/a.wav"));
    p.mkdir(QStringLiteral("m/locked"));
    // Owner write only, with no read or execute bit, so listing this folder fails for the test's
    // user.
    QFile::setPermissions(p.host(QStringLiteral("m/locked")), QFile::WriteOwner);
    p.start(QStringLiteral("m"));
    auto* dir = p.w->main0Dir;
    QListWidgetItem* locked = nullptr;
    // The entry text is trimmed before comparing, so padding around the folder name does not
    // prevent the match.
    for (int i = 0; i < dir->count(); ++i)
        if (dir->item(i)->text().trimmed() == QLatin1String("locked"))
            locked = dir->item(i);
    ASSERT_NE(locked, nullptr);
    // Emits the activation signal directly instead of synthesising input, so the window need not
    // be shown.
    Q_EMIT dir->itemActivated(locked);
    EXPECT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(dir->Path(), QStringLiteral("C:\\m"));
    // Gives the owner full rights back so the temporary folder can be removed afterwards.
    QFile::setPermissions(p.host(QStringLiteral("m/locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

namespace {
// Receives the file URLs that QDesktopServices would otherwise pass to the desktop, so help
// requests can be checked without opening anything.
struct UrlCatcher : QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Invoked by the name "open" given to setUrlHandler, so it must remain a slot under that name.
    void open(const QUrl& url) { urls << url; }
};
} // namespace

// The window starts in first, and the working directory then changes to second before the help
// menu entry is chosen. The URL must be built from second, the current directory at the time of
// the click.
TEST(Menus, HelpLooksInTheWorkingDirectoryOfTheMoment) {
    Player p;
    p.mkdir(QStringLiteral("first"));
    p.mkdir(QStringLiteral("second"));
    p.start(QStringLiteral("first"));
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QDir::setCurrent(p.host(QStringLiteral("second")));
    p.w->MenuEtc1_Click(1);
    // Unset straight after the call so no later test's file URLs reach a catcher that is about to
    // go out of scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), p.host(QStringLiteral("second/ZYPOHLP.HLP")));
}

// Choosing one entry of an option group unchecks the others. Triggering an already checked action
// must keep it checked despite QAction's own toggle.
TEST(Menus, OptionGroupsKeepOneCheckMark) {
    Player p;
    main0& w = p.start();
    w.MenuBairitu1_Click(8);
    w.MenuBairitu1_Click(1);
    int checked = 0;
    // Counting starts at index 1, the lowest index the click handlers are given here.
    for (qsizetype i = 1; i < w.MenuBairitu1.size(); ++i)
        checked += w.MenuBairitu1[i]->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(w.MenuBairitu1[1]->isChecked());
    // MenuBairitu1_Click(1) set AviSize to 0.5.
    EXPECT_EQ(p.M->AviSize, 0.5);
    // The index passed (9) and the result differ: PlayWindow becomes 3 and entry 3 of the group is
    // checked.
    w.MenuSetti31_Click(9);
    EXPECT_EQ(p.M->PlayWindow, 3);
    EXPECT_TRUE(w.MenuSetti31[3]->isChecked());
    // The item already checked, chosen from the menu: the action's own toggle must not take
    // the mark away.
    w.MenuSetti31[3]->trigger();
    EXPECT_TRUE(w.MenuSetti31[3]->isChecked());
    EXPECT_EQ(p.M->PlayWindow, 3);
    w.MenuBairitu1[1]->trigger();
    EXPECT_TRUE(w.MenuBairitu1[1]->isChecked());
    EXPECT_EQ(p.M->AviSize, 0.5);
    // Entry 1 of MenuSetti31 stays unchecked, because only entry 3 of that group was ever chosen.
    EXPECT_FALSE(w.MenuSetti31[1]->isChecked());
    // Clicking the menu item itself runs the same operation.
    w.MenuSetti21[2]->trigger();
    EXPECT_EQ(p.M->PlayMode, 2);
    EXPECT_TRUE(w.MenuSetti21[2]->isChecked());
    EXPECT_FALSE(w.MenuSetti21[1]->isChecked());
    // Captions are compared exactly, half-width kana included, so any change of text or character
    // width breaks this.
    EXPECT_EQ(w.MenuFile1[1]->text(), QStringLiteral("連続再生ﾌｧｲﾙの作成(&R)"));
    EXPECT_EQ(w.MenuBairitu1[5]->text(), QStringLiteral("2.5倍"));
}

// A Tab focus-in must select no row in either list, so nothing opens and the media log stays
// empty. Only the first arrow key selects row 0 and opens a.mid.
TEST_F(Browser, KeyboardFocusEnteringTheListsSelectsNothing) {
    p.w->show();
    p.w->main0List2->AddItems({QStringLiteral("C:\\m\\b.wav")});
    // Both lists are viewed as ListBox so one loop checks their shared focus behaviour.
    for (ListBox* list : {static_cast<ListBox*>(p.w->main0Flist), p.w->main0List2}) {
        // Sent straight to the widget, so the focus reason is exactly TabFocusReason without the
        // list needing real keyboard focus.
        QFocusEvent tabIn(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(list, &tabIn);
        EXPECT_EQ(list->ListIndex(), -1) << list->objectName().toStdString();
    }
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
    EXPECT_TRUE(p.media.log.isEmpty());
    // An arrow key after that chooses the first entry, as a click would.
    QTest::keyClick(p.w->main0Flist, Qt::Key_Down);
    pump(); // the choice opens once the key has been handled
    EXPECT_EQ(p.w->main0Flist->ListIndex(), 0);
    EXPECT_EQ(p.playing(), p.host(QStringLiteral("m/a.mid")));
}

// D's folder is removed while it is browsed and E's path never exists. Choosing E fails, going
// back to D fails too, and the browser ends on C after a single message.
TEST(BrowserDrives, WhenTheDriveToGoBackToHasGoneTooTheBrowserGoesToC) {
    Player p;
    p.addMedia(QStringLiteral("m/a.wav"));
    const QString stick = p.tmp.filePath(QStringLiteral("stick"));
    QDir().mkpath(stick);
    p.drives = DriveMap({{QLatin1Char('C'), p.host(QString())},
                         {QLatin1Char('D'), stick},
                         {QLatin1Char('E'), p.tmp.filePath(QStringLiteral("nodisc"))}});
    p.start(QStringLiteral("m"));
    p.w->main0Drive->setDrive(QLatin1Char('D'));
    ASSERT_EQ(p.w->LastDrive.at(0), QLatin1Char('d'));
    QDir(stick).removeRecursively(); // the stick is pulled while it is browsed
    // Guard against the endless message: give the drive back after a few boxes.
    p.prompter.whileShown = [&](const Message&) {
        if (p.prompter.messages.size() == 5)
            QDir().mkpath(stick);
    };
    p.w->main0Drive->setDrive(QLatin1Char('E'));
    EXPECT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.w->main0Drive->DriveLetter(), QLatin1Char('C'));
    EXPECT_EQ(p.w->main0Dir->Path().left(3), QStringLiteral("C:\\"));
    EXPECT_EQ(p.w->LastDrive.at(0), QLatin1Char('c'));
}

// Volumes come from the lambda over mounted and are read again each time the drive list drops
// down. A volume keeps the letter it first received for the whole run, so letters do not shift
// when others vanish or change order.
TEST(BrowserDrives, TheDriveListFollowsVolumesMountedAfterStartAndKeepsTheirLetters) {
    Player p;
    p.addMedia(QStringLiteral("m/a.wav"));
    const QString one = p.tmp.filePath(QStringLiteral("vol/one"));
    const QString two = p.tmp.filePath(QStringLiteral("vol/two"));
    QDir().mkpath(one);
    QDir().mkpath(two);
    QStringList mounted;
    p.drives.setVolumeSource([&] { return mounted; });
    p.start(QStringLiteral("m"));
    auto letters = [&] {
        QString out;
        for (int i = 0; i < p.w->main0Drive->count(); ++i)
            out += p.w->main0Drive->itemData(i).toString();
        return out;
    };
    EXPECT_EQ(letters(), QStringLiteral("C"));
    mounted = {one};
    p.w->main0Drive->showPopup(); // the list is read again when it drops down
    p.w->main0Drive->hidePopup();
    EXPECT_EQ(letters(), QStringLiteral("CD"));
    EXPECT_EQ(p.drives.hostRoot(QLatin1Char('D')), one);
    mounted = {two};
    p.w->main0Drive->showPopup();
    p.w->main0Drive->hidePopup();
    EXPECT_EQ(letters(), QStringLiteral("CE")); // D: stays one's letter for the run
    mounted = {two, one};
    p.w->main0Drive->showPopup();
    p.w->main0Drive->hidePopup();
    // With both volumes mounted in reverse order, one still maps to D and two to E.
    EXPECT_EQ(letters(), QStringLiteral("CDE"));
    EXPECT_EQ(p.drives.hostRoot(QLatin1Char('D')), one);
    // The editor's drive list, on the same drives, shows them too when it drops down, though
    // the main window's list has read the mount table already.
    DefFileSDL editor(*p.M);
    // vol/one/.. names the vol folder, a path different from one and two, so it gets a fourth
    // letter. Both combos must agree on a count of 4.
    mounted = {two, one, QDir(one).filePath(QStringLiteral(".."))};
    p.w->main0Drive->showPopup();
    p.w->main0Drive->hidePopup();
    editor.DefFileDrive1->showPopup();
    editor.DefFileDrive1->hidePopup();
    EXPECT_EQ(editor.DefFileDrive1->count(), p.w->main0Drive->count());
    EXPECT_EQ(editor.DefFileDrive1->count(), 4);
    // Mount list set back to two and one before E is browsed.
    mounted = {two, one};
    p.w->main0Drive->showPopup();
    p.w->main0Drive->hidePopup();
    // The drive shown goes away: the browser follows to C:.
    p.w->main0Drive->setDrive(QLatin1Char('E'));
    ASSERT_EQ(p.w->main0Dir->Path(), QStringLiteral("E:\\"));
    // Two is unmounted while E is shown. Re-reading the list moves the browser to C without any
    // message, unlike a failed drive choice.
    mounted = {one};
    p.w->main0Drive->showPopup();
    p.w->main0Drive->hidePopup();
    EXPECT_EQ(p.w->main0Drive->DriveLetter(), QLatin1Char('C'));
    EXPECT_EQ(p.w->main0Dir->Path().left(2), QStringLiteral("C:"));
    EXPECT_TRUE(p.prompter.messages.isEmpty());
}

// F1 opens help from first, the directory current at start-up, even though the working directory
// has since changed to second. The help menu entry tested above uses second instead.
TEST(Menus, F1OpensTheHelpFileNamedAtStartUp) {
    Player p;
    p.mkdir(QStringLiteral("first"));
    p.mkdir(QStringLiteral("second"));
    p.start(QStringLiteral("first"));
    p.w->show();
    // The key is sent to the window, which is shown and made active first so F1 reaches it.
    QApplication::setActiveWindow(p.w.get());
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QDir::setCurrent(p.host(QStringLiteral("second")));
    QTest::keyClick(p.w.get(), Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls[0].toLocalFile(), p.host(QStringLiteral("first/ZYPOHLP.HLP")));
}

// useInterfaceFont must switch the application font to IPAGothic. The previous font is saved and
// restored at the end so later tests are unaffected.
TEST(Menus, TheInterfaceFontIsTheJapaneseOneWhateverTheLocale) {
    const QFont before = QApplication::font();
    ASSERT_TRUE(useInterfaceFont()) << "IPAGothic is installed by the set-up";
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("IPAGothic"));
    Player p;
    p.start();
    // The longest filter text fits the type filter's box.
    const QFontMetrics fm(p.w->main0Combo->font());
    QStyleOptionComboBox opt;
    opt.initFrom(p.w->main0Combo);
    // Measures against the edit-field rectangle the style gives the combo, not the whole widget
    // width, since the frame and arrow take part of the box.
    const QRect text = p.w->main0Combo->style()->subControlRect(
        QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, p.w->main0Combo);
    EXPECT_LE(fm.horizontalAdvance(QStringLiteral("(*.mid&*.wav&*.avi)")), text.width());
    QApplication::setFont(before);
}

#include "test_browser.moc"

// FileListBox filtering on a built listing. Masks joined by ';' combine, matching ignores case,
// and '?' stands for one character. A dot-prefixed name and a folder never appear, even where
// their names fit the mask.
TEST(FileMasks, NamesMatchTheMasksWhateverTheirCase) {
    FileListBox list(nullptr);
    std::vector<HostEntry> entries;
    for (const char* name :
         {"a.mid", "B.MID", "c.Wav", "d.avi", "e.mid.txt", "f.midi", ".g.mid", "abc.rz0", "a1c.rz0"})
        entries.push_back({QString::fromLatin1(name), QString::fromLatin1(name), false, true});
    entries.push_back({QStringLiteral("h.mid"), QStringLiteral("h.mid"), true, false}); // a folder
    const auto shown = [&](const QString& pattern) {
        list.setPattern(pattern);
        QStringList subfolders;
        list.showListing(entries, subfolders);
        QStringList names;
        for (int i = 0; i < list.ListCount(); ++i)
            names << list.List(i);
        return names.join(u' ');
    };
    EXPECT_EQ(shown(QStringLiteral("*.mid;*.wav;*.avi")), QStringLiteral("a.mid B.MID c.Wav d.avi"));
    EXPECT_EQ(shown(QStringLiteral("*.MID")), QStringLiteral("a.mid B.MID"));
    // The output is ordered ignoring case, so a1c.rz0 and abc.rz0 come before B.MID even though
    // they were added last.
    EXPECT_EQ(shown(QStringLiteral("*.*")),
              QStringLiteral("a.mid a1c.rz0 abc.rz0 B.MID c.Wav d.avi e.mid.txt f.midi"));
    EXPECT_EQ(shown(QStringLiteral("a?c.rz0")), QStringLiteral("a1c.rz0 abc.rz0"));
    // '?' stands for exactly one character, so f.midi fails on length and e.mid.txt on its final
    // extension.
    EXPECT_EQ(shown(QStringLiteral("*.m?d")), QStringLiteral("a.mid B.MID"));
}
