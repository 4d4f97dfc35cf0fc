// The initial MIDI file dialog and the version dialog.
#include "TestSupport.h"
#include "dialogs/About.h"
#include "dialogs/Settei.h"
#include "platform/ListControls.h"
#include "platform/Prompter.h"
#include "platform/StatusBar.h"
#include "playback/MVIDEO.h"
#include "playlist/DefFileSDL.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

using namespace zypo;
using namespace zypo::test;

namespace {
// Opens the settings file with a fresh QSettings, so expectations see only what reached the file
// and not values the player holds in memory.
QString stored(Player& p, const char* key) {
    QSettings raw(p.settings->filePath(), QSettings::IniFormat);
    return raw.value(QString::fromLatin1(key)).toString();
}
} // namespace

// Menu item 1 shows the dialog at a fixed size, caption and field geometry. A second request while
// it is open returns the same instance.
TEST(SetteiDialog, LaidOutWithItsCaptions) {
    Player p;
    p.start();
    p.w->MenuSetti1_Click(1);
    Settei* s = p.w->existingSetteiWindow();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->windowTitle(), QStringLiteral("ジポプレーヤー(設定)"));
    EXPECT_EQ(s->size(), QSize(436, 134));
    EXPECT_EQ(s->SetteiL1->text(), QStringLiteral("ｲﾆｼｬﾙMIDﾌｧｲﾙ"));
    EXPECT_EQ(s->SetteiC1->text(), QStringLiteral("設定する"));
    EXPECT_EQ(s->SetteiC2->text(), QStringLiteral("設定しない"));
    EXPECT_EQ(s->SetteiC3->text(), QStringLiteral("参照"));
    EXPECT_EQ(s->SetteiC4->text(), QStringLiteral("削除する"));
    EXPECT_EQ(s->SetteiT1->geometry(), QRect(8, 48, 361, 27));
    // None of the four buttons may be default or auto-default.
    for (QPushButton* b : {s->SetteiC1, s->SetteiC2, s->SetteiC3, s->SetteiC4})
        EXPECT_FALSE(b->isDefault() || b->autoDefault());
    // Asking again while it is open shows the same dialog; the main window stays usable.
    p.w->MenuSetti1_Click(1);
    EXPECT_EQ(p.w->existingSetteiWindow(), s);
}

// With no file set, the box shows its placeholder text. Confirming stores the marker both in
// IniMidFile and in the settings file.
TEST(SetteiDialog, NoFileShowsNoneAndSettingStoresTheMarker) {
    Player p;
    p.start();
    p.w->MenuSetti1_Click(1);
    Settei* s = p.w->existingSetteiWindow();
    EXPECT_EQ(s->SetteiT1->text(), QStringLiteral("(なし)"));
    s->SetteiC1->click();
    EXPECT_EQ(p.M->IniMidFile, QStringLiteral("xxxxxxxxXxxx"));
    EXPECT_EQ(stored(p, "Data/Ini_Mid_File"), QStringLiteral("xxxxxxxxXxxx"));
    pump();
    EXPECT_EQ(p.w->existingSetteiWindow(), nullptr); // unloaded; the next opening loads afresh
}

// Browsing fills the box from the prompter's next file, shown as a drive path, yet leaving with
// SetteiC2 keeps the marker. The file dialog request is recorded as one string with '|' between
// its fields.
TEST(SetteiDialog, BrowseThenCloseWithoutSettingChangesNothing) {
    Player p;
    const QString init = p.addMedia(QStringLiteral("sf/INIT.MID"));
    p.start();
    // Queued before the click so the next file dialog returns init. The reset further down makes
    // the following dialog behave as cancelled.
    p.prompter.nextFile = init;
    p.w->MenuSetti1_Click(1);
    Settei* s = p.w->existingSetteiWindow();
    s->SetteiC3->click();
    ASSERT_EQ(p.prompter.fileDialogs.size(), 1);
    EXPECT_EQ(p.prompter.fileDialogs[0],
              QStringLiteral("イニシャルＭＩＤファイルの参照|Midi File(*.mid)|*.mid|mid"));
    EXPECT_EQ(s->SetteiT1->text(), QStringLiteral("C:\\sf\\INIT.MID")); // shown as a drive path
    s->SetteiC2->click();
    EXPECT_EQ(p.M->IniMidFile, QStringLiteral("xxxxxxxxXxxx"));
    // A cancelled file dialog keeps what the box showed.
    pump();
    p.w->MenuSetti1_Click(1);
    s = p.w->existingSetteiWindow();
    s->SetteiT1->setText(QStringLiteral("typed"));
    p.prompter.nextFile.reset();
    s->SetteiC3->click();
    EXPECT_EQ(s->SetteiT1->text(), QStringLiteral("typed"));
    // Closing by the frame acts as "設定しない".
    s->close();
    EXPECT_EQ(p.M->IniMidFile, QStringLiteral("xxxxxxxxXxxx"));
}

// SetteiC4 empties the box at once and leaves the dialog open. After SetteiC2 the model holds the
// marker while the file still holds C:\OLD.MID.
TEST(SetteiDialog, ClearTakesEffectAtOnceButReachesTheStoreLater) {
    Player p;
    p.start();
    p.M->IniMidFile = QStringLiteral("C:\\OLD.MID");
    // Writes the old value to the file, so the final check can see that it was not overwritten.
    p.M->SetteiSave();
    p.w->MenuSetti1_Click(1);
    Settei* s = p.w->existingSetteiWindow();
    EXPECT_EQ(s->SetteiT1->text(), QStringLiteral("C:\\OLD.MID"));
    s->SetteiC4->click();
    EXPECT_EQ(s->SetteiT1->text(), QStringLiteral("(なし)"));
    EXPECT_TRUE(s->isVisible());
    s->SetteiC2->click();
    EXPECT_EQ(p.M->IniMidFile, QStringLiteral("xxxxxxxxXxxx"));
    EXPECT_EQ(stored(p, "Data/Ini_Mid_File"), QStringLiteral("C:\\OLD.MID"));
}

// The placeholder text maps to the marker. Any other text, surrounding spaces or emptiness
// included, is stored unchanged in both the model and the file.
TEST(SetteiDialog, TypedTextIsStoredAsItStands) {
    Player p;
    p.start();
    for (const QString& typed : {QStringLiteral("(なし)"), QStringLiteral(" C:\\x.txt "), QString()}) {
        p.w->MenuSetti1_Click(1);
        Settei* s = p.w->existingSetteiWindow();
        s->SetteiT1->setText(typed);
        s->SetteiC1->click();
        // Lets the dialog unload before the next round opens a fresh one.
        pump();
        const QString expected = typed == QStringLiteral("(なし)") ? QStringLiteral("xxxxxxxxXxxx") : typed;
        EXPECT_EQ(p.M->IniMidFile, expected);
        EXPECT_EQ(stored(p, "Data/Ini_Mid_File"), expected);
    }
}

// Choosing song.mid before the change plays no init file. After browsing to GS.MID and confirming
// with SetteiC1, the next choice of the same row logs a play of it.
TEST(SetteiDialog, TheNextMidiItemUsesTheNewInitialFile) {
    Player p;
    const QString init = p.addMedia(QStringLiteral("sf/GS.MID"));
    p.addMedia(QStringLiteral("m/song.mid"));
    p.start(QStringLiteral("m"));
    p.w->main0Flist->setListIndex(0);
    EXPECT_FALSE(p.media.log.contains(QStringLiteral("play ") + init));
    p.w->MenuSetti1_Click(1);
    p.prompter.nextFile = init;
    p.w->existingSetteiWindow()->SetteiC3->click();
    p.w->existingSetteiWindow()->SetteiC1->click();
    p.w->main0Flist->setListIndex(0);
    EXPECT_TRUE(p.media.log.contains(QStringLiteral("play ") + init));
}

// About shows the version and title on a fixed window colour, and OK saves every setting. Main
// Left and Top keep the values read at start-up rather than the moved position, and every value is
// written with a leading space.
TEST(AboutDialog, ShowsTheVersionAndOkSavesEverySetting) {
    Player p;
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Left"), QStringLiteral(" 300"));
    p.settings->write(QStringLiteral("Main"), QStringLiteral("Top"), QStringLiteral(" 150"));
    p.start();
    p.w->move(200, 100); // moved since start-up: not what OK stores
    p.w->MenuSetti21_Click(2);
    p.w->MenuBairitu1_Click(6);
    QString shownVersion, shownTitle;
    QColor background;
    // The dialog is reached from a zero-delay timer because MenuEtc1_Click(2) does not return
    // while About is open; the timer fires inside that wait.
    QTimer::singleShot(0, [&] {
        auto* about = p.w->findChild<About*>();
        ASSERT_NE(about, nullptr);
        shownVersion = about->AboutL3->text();
        shownTitle = about->AboutL1->text();
        background = about->palette().color(QPalette::Window);
        about->AboutC1->click();
    });
    p.w->MenuEtc1_Click(2);
    EXPECT_EQ(shownVersion, QStringLiteral("Version 3.00.0001 (32Bit Application)"));
    EXPECT_EQ(shownTitle, QStringLiteral("ジポプレーヤー"));
    EXPECT_EQ(background, QColor(128, 128, 255));
    EXPECT_EQ(stored(p, "Main/Left"), QStringLiteral(" 300"));
    EXPECT_EQ(stored(p, "Main/Top"), QStringLiteral(" 150"));
    // Play_Mode and Avi_Size come from the two menu choices made before About was opened.
    EXPECT_EQ(stored(p, "Data/Play_Mode"), QStringLiteral(" 2"));
    EXPECT_EQ(stored(p, "Data/Avi_Size"), QStringLiteral(" 3"));
    EXPECT_EQ(stored(p, "Video/Left"), QStringLiteral(" 0"));
}

TEST(AboutDialog, ClosingByTheFrameSavesNothing) {
    Player p;
    p.start();
    p.w->MenuSetti21_Click(2);
    // reject stands for closing by the frame. Nothing is written afterwards, not even the play
    // mode chosen just before.
    QTimer::singleShot(0, [&] { p.w->findChild<About*>()->reject(); });
    p.w->MenuEtc1_Click(2);
    EXPECT_TRUE(stored(p, "Data/Play_Mode").isEmpty());
}

// Escape in the text box closes the dialog as its close box does. The guarded pointer accepts
// either deletion or hiding.
TEST(SetteiDialog, EscapeClosesItAsItsCloseBoxDoesWithoutSetting) {
    Player p;
    p.start();
    p.w->MenuSetti1_Click(1);
    QPointer<Settei> s = p.w->existingSetteiWindow();
    ASSERT_FALSE(s.isNull());
    s->SetteiT1->setText(QStringLiteral("typed"));
    QTest::keyClick(s->SetteiT1, Qt::Key_Escape);
    pump();
    EXPECT_TRUE(s.isNull() || !s->isVisible());
    EXPECT_EQ(p.M->IniMidFile, QStringLiteral("xxxxxxxxXxxx"));
}

// Fails unless useJapaneseDialogs loads Qt's Japanese translations. One string is checked exactly,
// and another only has to differ from the English text.
TEST(QtDialogs, SpeakJapanese) {
    ASSERT_TRUE(useJapaneseDialogs()) << "Qt's Japanese translations are not installed";
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("アドレス:"));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
}

// Only the first flush fails. The result is one exclamation message, the dialog still unloads, and
// the second confirmation saves without a word.
TEST(SetteiDialog, ASaveThatFailsIsToldOnceAndTheDialogClosesAsUsual) {
    // A store whose disk refuses the first save and takes the next.
    struct RefusingStore : SettingsStore {
        // Reads always return the default and writes are dropped, so only the number of flushes
        // affects the outcome.
        QString read(const QString&, const QString&, const QString& defaultValue) override {
            return defaultValue;
        }
        void write(const QString&, const QString&, const QString&) override {}
        bool flush() override { return ++flushes > 1; }
        int flushes = 0;
    } store;
    Player p;
    p.start();
    // Swapped into the model's services after start-up and put back at the end, before store goes
    // out of scope.
    p.M->svc.settings = &store;
    p.w->MenuSetti1_Click(1);
    p.w->existingSetteiWindow()->SetteiC1->click();
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages.at(0).text, QStringLiteral("設定を保存できませんでした"));
    EXPECT_EQ(p.prompter.messages.at(0).icon, MsgIcon::Exclamation);
    pump();
    EXPECT_EQ(p.w->existingSetteiWindow(), nullptr);
    // The next confirmation saves, and says nothing.
    p.w->MenuSetti1_Click(1);
    p.w->existingSetteiWindow()->SetteiC1->click();
    EXPECT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(store.flushes, 2);
    p.M->svc.settings = p.settings.get();
}

namespace {
/// The controls of a window that a screen reader names: everything the user acts on or reads.
QStringList unnamedControls(QWidget* window) {
    // Lists objectName and class of each visible control whose accessible Name is empty or
    // missing, so an empty result means every control has one.
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A control is any button, item view, combo box or line edit, or any widget that takes
        // focus.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                             w->focusPolicy() != Qt::NoFocus;
        // The inner parts of a control (a list's viewport, a combo box's own view) speak for it.
        if (!control || !w->isVisibleTo(window) || qobject_cast<QAbstractItemView*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        if (!a || a->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << w->objectName() + QLatin1Char('(') +
                           QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(')');
    }
    return unnamed;
}
} // namespace

// Checks the main window, the spoken names of the transport buttons, a status panel's name and
// description, the video window, the Settei dialog and the playlist editor.
TEST(ScreenReader, EveryControlOfEveryWindowHasANameToSpeak) {
    Player p;
    // An AVI item, so choosing row 0 below gives a video window to check.
    p.addMedia(QStringLiteral("m/clip.avi"), {5000, 0, 0, true, QSize(320, 240)});
    p.start(QStringLiteral("m"));
    p.w->show();
    EXPECT_EQ(unnamedControls(p.w.get()), QStringList());
    // The transport's buttons by what they do, not by their pictures.
    for (auto [name, said] : {std::pair{"MMCPrev", "前へ"}, {"MMCPlay", "再生"}, {"MMCStop", "停止"}}) {
        QWidget* b = p.w->MMC->findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name), QString::fromUtf8(said));
    }
    // A status panel reads what it shows, and says what that is.
    p.w->main0Flist->setListIndex(0);
    QWidget* elapsed = p.w->StatusBar1->findChild<QWidget*>(QStringLiteral("Panel3"));
    ASSERT_NE(elapsed, nullptr);
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(elapsed);
    // The panel's Name is the time it shows, and its Description says what that value is.
    EXPECT_EQ(panel->text(QAccessible::Name), QStringLiteral("00:00:00"));
    EXPECT_EQ(panel->text(QAccessible::Description), QStringLiteral("経過時間"));
    ASSERT_NE(p.w->existingVideoWindow(), nullptr);
    EXPECT_EQ(unnamedControls(p.w->existingVideoWindow()), QStringList());
    p.w->MenuSetti1_Click(1);
    EXPECT_EQ(unnamedControls(p.w->existingSetteiWindow()), QStringList());
    p.w->existingSetteiWindow()->hide();
    DefFileSDL editor(*p.M);
    editor.show();
    EXPECT_EQ(unnamedControls(&editor), QStringList());
}
