// Start-up and shut-down: first start, stored options normalised, positions, the nine keys.
#include "TestSupport.h"
#include "platform/desktop/ScreenPlace.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <cmath>

using namespace zypo;
using namespace zypo::test;

namespace {
// Finds which item of a menu group is checked. It returns the index of the one checked item, -1
// when none is, and -2 as soon as a second is found, so a test that expects one index also fails
// when two items are checked at once.
int checkedIndex(const QList<QAction*>& group) {
    int found = -1;
    // The scan starts at index 1, so an item at index 0 is never looked at and a check there reads
    // as none; with items 0 to 3 and only item 2 checked, the result is 2.
    for (qsizetype i = 1; i < group.size(); ++i)
        if (group.at(i)->isChecked()) {
            if (found != -1)
                return -2; // more than one
            found = static_cast<int>(i);
        }
    return found;
}
} // namespace

TEST(StartUp, FirstStartShowsTheDefaults) {
    Player p;
    p.addMedia(QStringLiteral("here/a.mid"));
    p.addMedia(QStringLiteral("here/b.WAV"));
    // The text file matches none of the pattern's extensions, so the list holds only the two media
    // files. b.WAV is listed though the pattern says *.wav, so the match ignores case.
    p.addMedia(QStringLiteral("here/notes.txt"));
    main0& w = p.start(QStringLiteral("here"));
    EXPECT_EQ(p.M->AppTitle, QStringLiteral("ジポプレーヤー"));
    EXPECT_EQ(p.M->VersionText, QStringLiteral("Version 3.00.0001 (32Bit Application)"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("ジポプレーヤー"));
    EXPECT_EQ(w.main0Combo->count(), 5);
    EXPECT_EQ(w.main0Combo->currentText(), QStringLiteral("(*.mid&*.wav&*.avi)"));
    EXPECT_EQ(w.main0Flist->Pattern(), QStringLiteral("*.mid;*.wav;*.avi"));
    // The folder passed to start as a relative name is shown as a path with a drive letter and
    // backslashes.
    EXPECT_EQ(w.main0Flist->Path(), QStringLiteral("C:\\here"));
    ASSERT_EQ(w.main0Flist->ListCount(), 2);
    EXPECT_EQ(w.main0Flist->List(0), QStringLiteral("a.mid"));
    EXPECT_EQ(w.main0Flist->List(1), QStringLiteral("b.WAV"));
    EXPECT_TRUE(w.main0List2->isHidden());
    EXPECT_TRUE(w.C1->isHidden());
    EXPECT_EQ(p.M->QueueMode, False);
    EXPECT_EQ(p.M->AutoNext, False);
    // The defaults on first start are index 1 in the first and third groups, and index 2 in the
    // second and in the magnification group. Index 2 is the item that a magnification of 1.0
    // checks in a later test.
    EXPECT_EQ(checkedIndex(w.MenuSetti21), 1);
    EXPECT_EQ(checkedIndex(w.MenuSetti31), 2);
    EXPECT_EQ(checkedIndex(w.MenuSetti41), 1);
    EXPECT_EQ(checkedIndex(w.MenuBairitu1), 2);
    EXPECT_EQ(w.MMC->Mode(), ModeNotOpen);
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_TRUE(p.media.log.isEmpty()); // nothing opened
}

TEST(StartUp, NoStoredPositionCentresTheWindow) {
    Player p;
    main0& w = p.start();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The window is centred on the whole screen geometry, not the available area; the one-pixel
    // tolerance allows for halving an odd difference.
    EXPECT_NEAR(w.pos().x(), (screen.width() - w.frameGeometry().width()) / 2, 1);
    EXPECT_NEAR(w.pos().y(), (screen.height() - w.frameGeometry().height()) / 2, 1);
}

TEST(StartUp, StoredModesOutOfRangeAreNormalisedAndSavedBack) {
    Player p;
    p.settings->write(QStringLiteral("Data"), QStringLiteral("Play_Mode"), QStringLiteral("7"));
    p.settings->write(QStringLiteral("Data"), QStringLiteral("Play_Window"), QStringLiteral("0"));
    // Numbers are stored in a text form with a leading space where a sign would go, and the reader
    // takes this form as well as a plain one.
    p.settings->write(QStringLiteral("Data"), QStringLiteral("Play_Err"), QStringLiteral(" 9"));
    p.settings->write(QStringLiteral("Data"), QStringLiteral("Avi_Size"), QStringLiteral(" 1.5"));
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral("-1"));
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral(" 120"));
    // Positions are stored in twips, 15 to the pixel at 96 DPI. Top 120 gives 8 pixels, and left
    // -1 gives 0 after rounding, so a small negative left is read as an ordinary place.
    main0& w = p.start();
    // Each out-of-range mode is replaced by one in range: 7 becomes 2, 0 becomes 3 and 9 becomes
    // 2, and the magnification 1.5 checks index 3.
    EXPECT_EQ(p.M->PlayMode, 2);
    EXPECT_EQ(p.M->PlayWindow, 3);
    EXPECT_EQ(p.M->PlayErr, 2);
    EXPECT_EQ(checkedIndex(w.MenuSetti21), 2);
    EXPECT_EQ(checkedIndex(w.MenuSetti31), 3);
    EXPECT_EQ(checkedIndex(w.MenuBairitu1), 3);
    // Left -1 with top 120 is an ordinary position.
    EXPECT_EQ(w.pos(), QPoint(0, 8));
    // Closing writes the normalised modes back, so the next start reads values already in range.
    w.close();
    QSettings raw(p.settings->filePath(), QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Data/Play_Mode")).toString(), QStringLiteral(" 2"));
    EXPECT_EQ(raw.value(QStringLiteral("Data/Play_Window")).toString(), QStringLiteral(" 3"));
}

TEST(StartUp, AMagnificationWithoutAMenuItemFallsBackToOne) {
    Player p;
    p.settings->write(QStringLiteral("Data"), QStringLiteral("Avi_Size"), QStringLiteral("1.3"));
    main0& w = p.start();
    // 1.3 has no menu item, so the magnification falls back to 1.0, whose item is index 2.
    EXPECT_EQ(p.M->AviSize, 1.0);
    EXPECT_EQ(checkedIndex(w.MenuBairitu1), 2);
}

TEST(ShutDown, ClosingWritesTheNineKeysInTheirTextForm) {
    Player p;
    p.addMedia(QStringLiteral("d/a.wav"));
    main0& w = p.start(QStringLiteral("d"));
    bool ended = false;
    w.onShutdown = [&] { ended = true; };
    w.move(80, 40); // 1200, 600 twips at 96 DPI
    w.MenuSetti21_Click(2);
    w.MenuSetti31_Click(3);
    w.MenuSetti41_Click(2);
    // Index 5 of the magnification group is saved as 2.5, alongside index 2 for 1.0 and index 3
    // for 1.5 in the tests above.
    w.MenuBairitu1_Click(5);
    w.main0Flist->setListIndex(0);
    // Playing is started before exit, so the Mode check below shows that exit closes the open
    // media.
    w.MMC->clickPlay();
    w.MenuFile1_Click(2); // 終了(&E)
    EXPECT_TRUE(ended);
    EXPECT_EQ(w.MMC->Mode(), ModeNotOpen);
    QSettings raw(p.settings->filePath(), QSettings::IniFormat);
    // 80 and 40 pixels times 15 twips per pixel give 1200 and 600, written with the leading space.
    EXPECT_EQ(raw.value(QStringLiteral("Main/Left")).toString(), QStringLiteral(" 1200"));
    EXPECT_EQ(raw.value(QStringLiteral("Main/Top")).toString(), QStringLiteral(" 600"));
    // The video keys are written although this test never moves a video window; they hold zero.
    EXPECT_EQ(raw.value(QStringLiteral("Video/Left")).toString(), QStringLiteral(" 0"));
    EXPECT_EQ(raw.value(QStringLiteral("Video/Top")).toString(), QStringLiteral(" 0"));
    EXPECT_EQ(raw.value(QStringLiteral("Data/Play_Mode")).toString(), QStringLiteral(" 2"));
    EXPECT_EQ(raw.value(QStringLiteral("Data/Play_Window")).toString(), QStringLiteral(" 3"));
    EXPECT_EQ(raw.value(QStringLiteral("Data/Play_Err")).toString(), QStringLiteral(" 2"));
    EXPECT_EQ(raw.value(QStringLiteral("Data/Avi_Size")).toString(), QStringLiteral(" 2.5"));
    // The ninth key is compared as stored text.
    EXPECT_EQ(raw.value(QStringLiteral("Data/Ini_Mid_File")).toString(), QStringLiteral("xxxxxxxxXxxx"));
}

TEST(ShutDown, APositionBeyondSixteenBitsIsClampedAndStillSaved) {
    Player p;
    main0& w = p.start();
    w.move(-3000, 2500); // -45000 and 37500 twips
    w.close();
    // -3000 and 2500 pixels are -45000 and 37500 twips, past the signed sixteen-bit range, so each
    // is clamped to the nearest end of that range.
    EXPECT_EQ(p.M->MainLeft, -32768);
    EXPECT_EQ(p.M->MainTop, 32767);
    QSettings raw(p.settings->filePath(), QSettings::IniFormat);
    // A negative number carries its minus sign where the space would go, so it has no leading
    // space.
    EXPECT_EQ(raw.value(QStringLiteral("Main/Left")).toString(), QStringLiteral("-32768"));
}

TEST(MainWindow, ControlsStandWhereTheLayoutPutsThem) {
    Player p;
    main0& w = p.start();
    // The central area and each control are checked against exact rectangles, so any change to the
    // layout must change these numbers too.
    EXPECT_EQ(w.centralWidget()->size(), QSize(549, 362));
    EXPECT_EQ(w.main0Flist->geometry(), QRect(200, 32, 345, 306));
    EXPECT_EQ(w.main0List2->geometry(), QRect(200, 32, 345, 303));
    EXPECT_EQ(w.main0Dir->geometry(), QRect(48, 32, 145, 246));
    EXPECT_EQ(w.MMC->geometry(), QRect(168, 0, 132, 24));
    EXPECT_EQ(w.C1->geometry(), QRect(480, 0, 57, 25));
    EXPECT_EQ(w.C1->text(), QStringLiteral(".RZ0展開"));
    EXPECT_EQ(w.StatusBar1->geometry(), QRect(0, 345, 549, 17));
    EXPECT_EQ(w.main0Combo->x(), 48);
    EXPECT_EQ(w.main0Combo->y(), 296);
    EXPECT_EQ(w.main0Drive->x(), 8);
    for (const char* name : {"main0Drive", "MMC", "C1", "main0Dir", "main0Flist", "main0List2", "main0Combo",
                             "StatusBar1", "MainPic1"})
        EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST(ScreenPlace, AWindowOffEveryScreenComesOntoTheNearestWholeAndOneOnAScreenStays) {
    const QRect laptop(0, 0, 1280, 1024);
    const QRect second(1280, 0, 1920, 1080);
    const QSize main(549, 400);
    // Undocked: the places were on a big monitor that has gone.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(2000, 1500), main), {laptop}), QPoint(1280 - 549, 1024 - 400));
    // A window wholly past the bottom right of the only screen is pushed back to that corner, at
    // 1280 − 549 and 1024 − 400, which is (731, 624). One wholly past the top left goes to (0, 0).
    EXPECT_EQ(placeOnScreens(QRect(QPoint(-2000, -1500), main), {laptop}), QPoint(0, 0));
    // Its title bar above the screen's top cannot be taken hold of: it comes down.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(100, -10), main), {laptop}), QPoint(100, 0));
    // On the second monitor, while it is there, it stays; so does a window partly off its
    // screen whose title bar can still be taken hold of.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(2000, 500), main), {laptop, second}), QPoint(2000, 500));
    // This window runs 269 pixels past the right edge and 276 past the bottom, but its top edge is
    // on the screen, so its place is kept.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(1000, 900), main), {laptop}), QPoint(1000, 900));
    // Nearest: off to the right of the second monitor, it comes onto that one.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(3500, 100), main), {laptop, second}),
              QPoint(1280 + 1920 - 549, 100));
    // Larger than the screen: its top left corner, with the title bar, in view.
    EXPECT_EQ(placeOnScreens(QRect(QPoint(-50, -300), QSize(1400, 1200)), {laptop}), QPoint(0, 0));
}

TEST(StartUp, AStoredPlaceOffEveryScreenComesOntoTheScreenAndIsKeptAsItIs) {
    Player p;
    // 2000 × 1500 px in twips: on a monitor that is no longer there.
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral(" 30000"));
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral(" 22500"));
    main0& w = p.start();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The stored 30000 and 22500 twips are 2000 by 1500 pixels, off the primary screen, so the
    // window is moved to lie wholly inside its available area.
    EXPECT_TRUE(screen.contains(QRect(w.pos(), w.size()))) << w.pos().x() << "," << w.pos().y();
    // After closing, the saved left is the moved window's x in twips, not the 30000 first read, so
    // the next start opens where this one was.
    w.close();
    // The settings hold where the window really was.
    EXPECT_EQ(p.M->MainLeft, static_cast<int>(std::lround(w.pos().x() * twipsPerPixelX())));
}
