// A disk that does not answer (a network share gone silent, a drive spinning up): the window
// goes on while an open waits for it, the user's Stop, another entry or the end of the player
// give the open up at once, and after the limit the item fails and play moves on.
#include "TestSupport.h"
#include "platform/DiskQuestion.h"
#include "platform/DiskWait.h"
#include "platform/HostPath.h"
#include "platform/MediaCommands.h"
#include "platform/MediaErrors.h"
#include "platform/desktop/Mpris.h"
#include "playlist/SearchWalk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

using namespace zypo;
using namespace zypo::test;

namespace {

/// Holds the questions about one file until it is let go (or for at most 20 s, so that no
/// thread outlives the test program for long).
struct SilentDisk {
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool released = false;
        int asked = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    MMControl::DiskProbe probe(const QString& silentHost) const {
        return [gate = gate, silentHost](const QString& host) {
            if (host == silentHost) {
                std::unique_lock lock(gate->mutex);
                ++gate->asked;
                gate->open.wait_for(lock, std::chrono::seconds(20), [&] { return gate->released; });
            }
            return MMControl::readFileHead(host);
        };
    }
    int asked() const {
        const std::lock_guard lock(gate->mutex);
        return gate->asked;
    }
    void release() const {
        const std::lock_guard lock(gate->mutex);
        gate->released = true;
        gate->open.notify_all();
    }
    ~SilentDisk() { release(); }
};

struct SlowDisk : ::testing::Test {
    void SetUp() override {
        a = p.addMedia(QStringLiteral("m/a.wav"), {60000});
        b = p.addMedia(QStringLiteral("m/b.wav"), {60000});
        p.start(QStringLiteral("m"));
        // Each file stands on a device of its own here: one file's silence is not its folder's.
        p.w->MMC->setDeviceOf([](const QString& host) { return host; });
    }
    /// Runs `whileSilent` from the event loop once the open of a.wav waits for its disk.
    void openSilentA(int limitMs, std::function<void()> whileSilent) {
        p.w->MMC->setDiskProbe(disk.probe(a), limitMs);
        bool ran = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || disk.asked() == 0)
                return;
            ran = true;
            whileSilent();
        });
        poll.start(10);
        p.w->main0Flist->setListIndex(0);
        EXPECT_TRUE(ran) << "the window stood still while the disk was silent";
    }
    Player p;
    QString a, b;
    SilentDisk disk;
};

} // namespace

TEST_F(SlowDisk, StopGivesTheOpenUpAtOnceWithoutABox) {
    openSilentA(60000, [&] {
        EXPECT_TRUE(p.w->MMC->isEnabled()); // the buttons work meanwhile
        p.w->MMC->clickStop();
    });
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
    EXPECT_FALSE(p.media.log.contains(QStringLiteral("open ") + a))
        << p.media.log.join(QLatin1Char('|')).toStdString();
    // The disk answers later: nothing opens behind the user's back.
    disk.release();
    pump();
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
    EXPECT_TRUE(p.playing().isEmpty());
}

TEST_F(SlowDisk, AnotherEntryChosenMeanwhileIsTheOneOpen) {
    openSilentA(60000, [&] { p.w->main0Flist->setListIndex(1); });
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_EQ(p.playing(), b);
    EXPECT_EQ(p.selected(), 1);
    EXPECT_EQ(p.panel(1), QStringLiteral("C:\\m\\b.wav"));
    p.w->MMC->clickPlay();
    ASSERT_NE(p.device(), nullptr);
    EXPECT_TRUE(p.device()->isPlaying());
}

TEST_F(SlowDisk, PastTheLimitTheItemFailsAndContinuousPlayMovesOn) {
    p.w->MenuSetti21_Click(1); // continuous play
    p.w->MMC->setDiskProbe(disk.probe(a), 300);
    p.w->main0Flist->setListIndex(1);
    p.w->MMC->clickPlay();
    ASSERT_EQ(p.playing(), b);
    // b.wav ends; a.wav (after it, from the top) does not answer; then b.wav again.
    p.finishItem();
    ASSERT_EQ(p.prompter.messages.size(), 1);
    QString text;
    mciGetErrorString(mcierr::FileRead, text);
    EXPECT_TRUE(p.prompter.messages.at(0).text.startsWith(text))
        << p.prompter.messages.at(0).text.toStdString();
    EXPECT_EQ(p.playing(), b);
    ASSERT_NE(p.device(), nullptr);
    EXPECT_TRUE(p.device()->isPlaying());
}

TEST_F(SlowDisk, QuittingMeanwhileKeepsTheSettings) {
    ASSERT_NE(p.w->M.PlayWindow, 1);
    p.w->MenuSetti31_Click(1); // a change since start, to be kept
    openSilentA(60000, [&] { p.w->main0_Form_Unload(); });
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_EQ(p.settings->read(QStringLiteral("Data"), QStringLiteral("Play_Window"), QString()),
              QStringLiteral(" 1"));
    EXPECT_FALSE(p.media.log.contains(QStringLiteral("open ") + a));
}

TEST(DiskWait, AnAnswerWithinMillisecondsRunsNoEventsAndASilentOneTimesOut) {
    DiskWait wait;
    bool eventRan = false;
    QTimer::singleShot(0, [&] { eventRan = true; });
    int answer = 0;
    EXPECT_EQ(wait.ask([&answer] { answer = 42; }, 1000), DiskWait::Answered);
    EXPECT_EQ(answer, 42);
    EXPECT_FALSE(eventRan); // no re-entry for a disk that answers
    SilentDisk disk;
    const auto probe = disk.probe(QStringLiteral("/silent"));
    EXPECT_EQ(wait.ask([probe] { probe(QStringLiteral("/silent")); }, 200), DiskWait::TimedOut);
    EXPECT_TRUE(eventRan);
    EXPECT_FALSE(wait.waiting());
}

namespace {
/// A disk on which every question waits until the window has run its events once more: a
/// question asked on the window's thread would never be answered (up to SilentDisk's 20 s).
struct AnswersOnceTheWindowDraws {
    AnswersOnceTheWindowDraws() {
        const auto probe = disk.probe(QStringLiteral("any"));
        DiskWait::setSlowDisk([probe] { probe(QStringLiteral("any")); });
        QObject::connect(&drawing, &QTimer::timeout, [this] {
            if (disk.asked() > 0 && !drew) {
                drew = true;
                disk.release();
            }
        });
        drawing.start(10);
    }
    ~AnswersOnceTheWindowDraws() { DiskWait::setSlowDisk({}); }
    SilentDisk disk;
    QTimer drawing;
    bool drew = false;
};
} // namespace

TEST_F(SlowDisk, BrowsingAFolderOnASilentDiskKeepsTheWindowDrawing) {
    p.addMedia(QStringLiteral("m/sub/c.wav"));
    {
        AnswersOnceTheWindowDraws slow;
        p.w->main0Dir->setPath(QStringLiteral("C:\\m\\sub"));
        EXPECT_TRUE(slow.drew) << "the window stood still while the folder was listed";
    }
    ASSERT_EQ(p.w->main0Flist->ListCount(), 1);
    EXPECT_EQ(p.w->main0Flist->List(0), QStringLiteral("c.wav"));
}

namespace {
/// A disk on which each named file's questions wait until that file is let go.
struct Gates {
    std::map<QString, SilentDisk> files;
    MMControl::DiskProbe probe() {
        std::map<QString, MMControl::DiskProbe> held;
        for (auto& [host, disk] : files)
            held[host] = disk.probe(host);
        return [held](const QString& host) {
            const auto it = held.find(host);
            return it != held.end() ? it->second(host) : MMControl::readFileHead(host);
        };
    }
};
} // namespace

TEST_F(SlowDisk, TheUsersLastChoiceWinsWhateverOrderTheDiskAnswersIn) {
    // a.wav's open waits for its disk; the user presses Down to b.wav, whose open waits too;
    // then a.wav's answer comes, and b.wav's after it (or the other way round). b.wav is the
    // one open, chosen and shown, whichever answer came first.
    for (const bool aAnswersFirst : {true, false}) {
        SCOPED_TRACE(aAnswersFirst ? "a answers first" : "b answers first");
        p.w->MMC->clickStop();
        p.w->main0Flist->setCurrentRow(-1);
        Gates gates;
        gates.files[a];
        gates.files[b];
        p.w->MMC->setDiskProbe(gates.probe(), 60000);
        int step = 0;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (step == 0 && gates.files[a].asked() > 0) {
                step = 1;
                QTest::keyClick(p.w->main0Flist, Qt::Key_Down);
            } else if (step == 1 && gates.files[b].asked() > 0) {
                step = 2;
                gates.files[aAnswersFirst ? a : b].release();
                QTimer::singleShot(100, [&] {
                    gates.files[aAnswersFirst ? b : a].release();
                    step = 3;
                });
            }
        });
        poll.start(10);
        QTest::mouseClick(p.w->main0Flist->viewport(), Qt::LeftButton, {},
                          p.w->main0Flist->visualItemRect(p.w->main0Flist->item(0)).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return step == 3 && p.playing() == b; }, 10000)) << step;
        QTest::qWait(100); // the open of a.wav, given up, has ended by now
        EXPECT_EQ(p.playing(), b);
        EXPECT_EQ(p.selected(), 1);
        EXPECT_EQ(p.panel(1), QStringLiteral("C:\\m\\b.wav"));
        EXPECT_TRUE(p.prompter.messages.isEmpty());
        p.w->MMC->clickPlay();
        ASSERT_NE(p.device(), nullptr);
        EXPECT_TRUE(p.device()->isPlaying());
    }
}

TEST(SearchWalk, AQuestionTheDiskDoesNotAnswerHoldsTheWalkOnlyUntilItsLimit) {
    QTemporaryDir dir;
    for (const char* name : {"a", "b/inner", "c"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(name)));
    std::vector<HostEntry> entries;
    ASSERT_TRUE(listFolder(dir.path(), entries));
    // The walk's first question does not answer: after the limit it goes on in a new one.
    SilentDisk disk;
    const auto probe = disk.probe(QStringLiteral("/silent"));
    auto questions = std::make_shared<std::atomic<int>>(0);
    DiskWait::setSlowDisk([probe, questions] {
        if (++*questions == 1)
            probe(QStringLiteral("/silent"));
    });
    SearchWalk walk(QStringLiteral("C:\\"), dir.path(), entries, {}, {}, 300);
    QStringList found;
    while (walk.next())
        for (const SearchWalk::Folder& f : walk.take())
            found << f.drivePath;
    DiskWait::setSlowDisk({});
    disk.release();
    EXPECT_GE(questions->load(), 2);
    EXPECT_EQ(found, (QStringList{QStringLiteral("C:\\a"), QStringLiteral("C:\\b"),
                                  QStringLiteral("C:\\b\\inner"), QStringLiteral("C:\\c")}));
}

namespace {
int threadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
} // namespace

TEST_F(SlowDisk, AShareSilentForWeeksCostsOneQuestionAndTheOtherItemsPlayOn) {
    // a.wav lies on a share that never answers, b.wav on the local disk; continuous play with
    // the messages off goes round the list, lap after lap, as it would for weeks.
    p.w->MenuSetti21_Click(1);
    p.M->PlayErr = 2;
    p.w->MMC->setDiskProbe(disk.probe(a), 200);
    p.w->MMC->setDeviceOf([this](const QString& host) {
        return host == a ? QStringLiteral("share") : QStringLiteral("local");
    });
    p.w->main0Flist->setListIndex(1);
    p.w->MMC->clickPlay();
    ASSERT_EQ(p.playing(), b);
    int threadsAfterFirstLaps = 0;
    for (int lap = 0; lap < 300; ++lap) {
        p.finishItem(); // b.wav ends; a.wav is passed over; b.wav plays again
        ASSERT_EQ(p.playing(), b) << "lap " << lap;
        ASSERT_TRUE(p.device()->isPlaying()) << "lap " << lap;
        if (lap == 2)
            threadsAfterFirstLaps = threadCount();
    }
    EXPECT_EQ(disk.asked(), 1); // the share was asked once
    // Flat: a question thread or two may still be ending with the others' questions; one left
    // on the share for each lap would be 300.
    EXPECT_LE(threadCount(), threadsAfterFirstLaps + 2);
    EXPECT_TRUE(DiskWait::deviceSilent(QStringLiteral("share")));
    // The share answers at last: its items open again.
    disk.release();
    EXPECT_TRUE(QTest::qWaitFor([] { return !DiskWait::deviceSilent(QStringLiteral("share")); }, 5000));
    p.w->main0Flist->setListIndex(0);
    EXPECT_EQ(p.playing(), a);
}

TEST_F(SlowDisk, AMediaKeyDuringAWaitIsHeldAndTakenOnceTheWaitIsOver) {
    const MprisHooks keys = p.w->mprisHooks();
    openSilentA(60000, [&] {
        // Next, twice, while a.wav's open waits: neither runs inside that open.
        keys.next();
        keys.next();
        EXPECT_FALSE(p.media.log.contains(QStringLiteral("open ") + b));
        QTimer::singleShot(50, [&] { disk.release(); });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.playing() == b; }, 5000));
    pump();
    // a.wav opened, then the one Next held took the list on to b.wav.
    EXPECT_EQ(p.selected(), 1);
    EXPECT_EQ(p.media.log.count(QStringLiteral("open ") + a), 1);
    EXPECT_EQ(p.media.log.count(QStringLiteral("open ") + b), 1);
    EXPECT_TRUE(p.prompter.messages.isEmpty());
}

TEST_F(SlowDisk, PlayPressedWhileTheChosenEntryStillOpensPlaysItOnceOpen) {
    openSilentA(60000, [&] {
        p.w->MMC->clickPlay(); // the entry is chosen, its open waits: Play is kept, not lost
        EXPECT_FALSE(p.media.log.contains(QStringLiteral("play ") + a));
        QTimer::singleShot(50, [&] { disk.release(); });
    });
    pump();
    EXPECT_EQ(p.playing(), a);
    ASSERT_NE(p.device(), nullptr);
    EXPECT_TRUE(p.device()->isPlaying());
    EXPECT_EQ(p.media.log.count(QStringLiteral("open ") + a), 1); // opened once
}

TEST_F(SlowDisk, BrowsingIntoASilentFolderLeavesStopAndTheMenusWorking) {
    // a.wav plays; the user goes into a folder whose disk answers only after a long while.
    // Past the time a slow disk is given, Stop is taken at once and a menu opened meanwhile
    // takes its keys, while the lists being filled take nothing.
    p.addMedia(QStringLiteral("m/sub/c.wav"));
    p.w->show();
    p.w->main0Flist->setListIndex(0);
    p.w->MMC->clickPlay();
    ASSERT_TRUE(p.device() && p.device()->isPlaying());
    const QString folderShown = p.w->main0Dir->currentItem()->text();

    const auto probe = disk.probe(QStringLiteral("any"));
    DiskWait::setSlowDisk([probe] { probe(QStringLiteral("any")); });
    bool tried = false;
    bool playingBefore = false;
    bool stoppedMeanwhile = false;
    bool menuTookItsKey = false;
    bool listTookAKey = true;
    bool busyShown = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (tried || disk.asked() == 0 || !DiskWait::anyWaiting() || DiskWait::holdingAllInput())
            return;
        tried = true;
        playingBefore = p.device() && p.device()->isPlaying();
        busyShown =
            QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        const int row = p.w->main0Dir->currentRow();
        QTest::keyClick(p.w->main0Dir, Qt::Key_Up); // a list being filled: not taken
        listTookAKey = p.w->main0Dir->currentRow() != row;
        QTest::mouseClick(p.w->MMC->findChild<QToolButton*>(QStringLiteral("MMCStop")), Qt::LeftButton);
        stoppedMeanwhile = p.w->MMC->Mode() == ModeNotOpen;
        if (QMenu* file = p.w->menuBar()->findChild<QMenu*>()) {
            file->popup(QPoint(0, 0));
            QTest::keyClick(file, Qt::Key_Escape); // a window shown during the wait takes its keys
            menuTookItsKey = !file->isVisible();
        }
        disk.release();
    });
    user.start(20);
    p.w->main0Dir->setPath(QStringLiteral("C:\\m\\sub"));
    DiskWait::setSlowDisk({});
    ASSERT_TRUE(tried) << "the window stood still while the folder was read";
    EXPECT_TRUE(playingBefore);
    EXPECT_TRUE(stoppedMeanwhile) << "Stop waited for the disk";
    EXPECT_TRUE(menuTookItsKey);
    EXPECT_FALSE(listTookAKey);
    EXPECT_TRUE(busyShown) << "nothing told the user that the window waits";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(p.w->main0Dir->currentItem()->text().trimmed(), QStringLiteral("sub"));
    EXPECT_NE(folderShown.trimmed(), QStringLiteral("sub"));
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    ASSERT_EQ(p.w->main0Flist->ListCount(), 1);
    EXPECT_EQ(p.w->main0Flist->List(0), QStringLiteral("c.wav"));
}

TEST_F(SlowDisk, AShareThatLeftAQuestionUnansweredIsNotAskedAgainUntilItAnswers) {
    // A playlist read from a share that went silent gives up after its limit; the next
    // question to that share (the listing that follows, a save) fails at once, without a
    // thread of its own, until the first comes back.
    const auto probe = disk.probe(QStringLiteral("any"));
    DiskWait::setSlowDisk([probe] { probe(QStringLiteral("any")); });
    const HostLookup where = p.drives.lookup(QStringLiteral("C:\\m\\a.wav"));
    const auto exists = [](const QString& host) { return hostFacts(host).exists; };
    EXPECT_FALSE(askAbout(where, exists, false, 200));
    EXPECT_EQ(disk.asked(), 1);
    EXPECT_FALSE(askAbout(where, exists, false, 60000)); // at once, not after its limit
    EXPECT_EQ(disk.asked(), 1);
    EXPECT_FALSE(p.w->main0Flist->Refresh());
    EXPECT_EQ(disk.asked(), 1);
    DiskWait::setSlowDisk({});
    disk.release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return askAbout(where, exists, false); }, 5000));
    EXPECT_TRUE(p.w->main0Flist->Refresh());
}

TEST_F(SlowDisk, TheCommandInterfaceAndTheStartUpArgumentAskTheDiskWithTheWindowGoing) {
    // Each asks its disk off the window's thread: the window draws while the question waits.
    const QString clip = p.addMedia(QStringLiteral("v/c.avi"), {1000, 0, 0, true, QSize(64, 48)});
    MediaCommands cmd(&p.media, &p.drives, p.w->MMC);
    QString reply;
    {
        AnswersOnceTheWindowDraws slow;
        EXPECT_EQ(cmd.mciSendString(QStringLiteral("open \"C:\\v\\c.avi\" alias x"), reply), 0);
        EXPECT_TRUE(slow.drew) << "the command's open stood the window still";
    }
    EXPECT_EQ(cmd.mciSendString(QStringLiteral("where x source"), reply), 0);
    EXPECT_EQ(reply, QStringLiteral("0 0 64 48"));
    {
        AnswersOnceTheWindowDraws slow;
        EXPECT_TRUE(p.w->openArgument(clip));
        EXPECT_TRUE(slow.drew) << "the start-up argument stood the window still";
    }
    EXPECT_EQ(p.w->main0Dir->Path(), QStringLiteral("C:\\v"));
    EXPECT_EQ(p.playing(), clip);
}
