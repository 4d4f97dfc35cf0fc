// Playlist expansion into the play queue, and the sequencer walking the queue.
#include "TestSupport.h"
#include "platform/ListControls.h"
#include "platform/MediaErrors.h"
#include "playlist/Rz0File.h"

#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace zypo;
using namespace zypo::test;

namespace {

struct Queue : ::testing::Test {
    void SetUp() override {
        for (const char* n : {"1.wav", "2.wav", "3.wav", "4.wav"})
            files << p.addMedia(QStringLiteral("media/") + QString::fromLatin1(n), {1000});
        writePlaylist(QStringLiteral("lists/FOUR.RZ0"),
                      "C:\\media\\1.wav\r\nC:\\media\\2.wav\r\nC:\\media\\3.wav\r\n"
                      "C:\\media\\4.wav\r\n");
        p.start(QStringLiteral("lists"));
        p.w->main0Combo->setCurrentIndex(4);
        p.w->main0Combo_Click();
    }
    // Creates the parent folder and writes the bytes raw, with no line-end or encoding conversion.
    // A failed ASSERT_TRUE here returns only from this helper, so the calling test carries on.
    void writePlaylist(const QString& rel, const QByteArray& bytes) {
        p.mkdir(QFileInfo(rel).path());
        QFile f(p.host(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Refreshes first so that playlists written after SetUp are listed. It then selects the row
    // whose text equals the name; if several rows match, the last one stays selected. The assert
    // checks that the name was found before C1 is clicked.
    void expand(const QString& name) {
        p.w->main0Flist->Refresh();
        for (int i = 0; i < p.w->main0Flist->ListCount(); ++i)
            if (p.w->main0Flist->List(i) == name)
                p.w->main0Flist->setListIndex(i);
        ASSERT_EQ(p.w->main0Flist->FileName(), name);
        p.w->C1->click();
    }
    // Copies main0List2's rows in row order, so tests can compare the whole queue in one
    // expression.
    QStringList queue() const {
        QStringList out;
        for (int i = 0; i < p.w->main0List2->ListCount(); ++i)
            out << p.w->main0List2->List(i);
        return out;
    }
    Player p;
    QStringList files;
};

} // namespace

// After expansion, no queue row is chosen (ListIndex -1) and nothing is opened. The queue list
// replaces the file list and C1 on screen.
TEST_F(Queue, ExpansionFillsTheQueueInFileOrderAndStartsNothing) {
    expand(QStringLiteral("FOUR.RZ0"));
    EXPECT_EQ(queue().size(), 4);
    EXPECT_EQ(queue().first(), QStringLiteral("C:\\media\\1.wav"));
    EXPECT_EQ(p.w->main0List2->ListIndex(), -1);
    EXPECT_FALSE(p.w->main0List2->isHidden());
    EXPECT_TRUE(p.w->main0Flist->isHidden());
    EXPECT_TRUE(p.w->C1->isHidden());
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
}

// The second expansion replaces the queue: four entries become one, not five.
TEST_F(Queue, ASecondExpansionReplacesTheQueue) {
    writePlaylist(QStringLiteral("lists/ONE.rz0"), "C:\\media\\3.wav\r\n");
    expand(QStringLiteral("FOUR.RZ0"));
    expand(QStringLiteral("ONE.rz0"));
    EXPECT_EQ(queue(), QStringList({"C:\\media\\3.wav"}));
}

// An empty file still shows the queue list, with no rows. A blank line between CRLF pairs stays an
// empty entry. A last line without a terminator still counts, so GAP gives three entries.
TEST_F(Queue, EmptyPlaylistAndBlankLines) {
    writePlaylist(QStringLiteral("lists/EMPTY.RZ0"), "");
    writePlaylist(QStringLiteral("lists/GAP.RZ0"), "C:\\media\\1.wav\r\n\r\nC:\\media\\2.wav");
    expand(QStringLiteral("EMPTY.RZ0"));
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_FALSE(p.w->main0List2->isHidden());
    expand(QStringLiteral("GAP.RZ0"));
    EXPECT_EQ(queue(), QStringList({"C:\\media\\1.wav", "", "C:\\media\\2.wav"}));
}

// Row 0 is FOUR.RZ0, the only playlist in lists at this point. A double-click expands it just as
// C1 does.
TEST_F(Queue, DoubleClickOnAPlaylistExpandsIt) {
    p.w->main0Flist->setListIndex(0);
    p.w->main0Flist_DblClick();
    EXPECT_EQ(queue().size(), 4);
}

TEST_F(Queue, ClickOpensStoppedArrowKeyOpensTheNext) {
    expand(QStringLiteral("FOUR.RZ0"));
    p.w->show();
    // Choosing row 2 opens 3.wav stopped. Panel 1 shows the entry's text as written in the
    // playlist, not the host path.
    p.w->main0List2->setListIndex(2);
    EXPECT_EQ(p.playing(), files[2]);
    EXPECT_FALSE(p.device()->isPlaying());
    EXPECT_EQ(p.panel(1), QStringLiteral("C:\\media\\3.wav"));
    QTest::keyClick(p.w->main0List2, Qt::Key_Down);
    pump(); // the choice opens once the key has been handled
    EXPECT_EQ(p.playing(), files[3]);
    EXPECT_FALSE(p.device()->isPlaying());
}

// The queue has four entries, so eight ends trace two full rounds, wrapping from 4.wav back to
// 1.wav.
TEST_F(Queue, TheQueuePlaysThroughTwiceEvenWhileHidden) {
    expand(QStringLiteral("FOUR.RZ0"));
    p.w->main0List2->setListIndex(0);
    // A folder change hides the queue, but the sequencer still walks it.
    p.w->main0Dir->setPath(QStringLiteral("C:\\media"));
    EXPECT_TRUE(p.w->main0List2->isHidden());
    // The row is chosen again after the folder change, while the queue is hidden.
    p.w->main0List2->setListIndex(0);
    p.w->MMC->clickPlay();
    QStringList order;
    for (int i = 0; i < 8; ++i) {
        order << QFileInfo(p.playing()).fileName();
        p.finishItem();
    }
    EXPECT_EQ(order, QStringList({"1.wav", "2.wav", "3.wav", "4.wav", "1.wav", "2.wav", "3.wav", "4.wav"}));
}

// The entries are 1.wav, an empty line, a missing nope.wav, and 4.wav. After 1.wav ends, each of
// the two bad entries gives one message and is skipped, and 4.wav plays.
TEST_F(Queue, AnEmptyEntryOrAMissingFileIsReportedAndSkipped) {
    writePlaylist(QStringLiteral("lists/BAD.RZ0"),
                  "C:\\media\\1.wav\r\n\r\nC:\\media\\nope.wav\r\nC:\\media\\4.wav\r\n");
    expand(QStringLiteral("BAD.RZ0"));
    p.w->main0List2->setListIndex(0);
    p.w->MMC->clickPlay();
    p.finishItem();
    EXPECT_EQ(p.prompter.messages.size(), 2);
    EXPECT_EQ(p.playing(), files[3]);
    EXPECT_TRUE(p.device()->isPlaying());
}

// The playlist holds the Shift-JIS bytes for the folder and file names, with upper-case names. The
// queue shows the decoded text as written (".WAV"). Playing it reaches the lower-case host file,
// and C:\MEDIA\2.WAV reaches files[1].
TEST_F(Queue, WindowsPlaylistsWithOtherLetterCaseAndKanjiPlay) {
    p.addMedia(QStringLiteral("音楽/曲 1.wav"), {1000});
    QByteArray bytes("C:\\");
    bytes += QByteArray("\x89\xb9\x8a\x79", 4); // 音楽
    bytes += "\\";
    bytes += QByteArray("\x8b\xc8", 2); // 曲
    bytes += " 1.WAV\r\nC:\\MEDIA\\2.WAV\r\n";
    writePlaylist(QStringLiteral("lists/JP.RZ0"), bytes);
    expand(QStringLiteral("JP.RZ0"));
    EXPECT_EQ(queue()[0], QStringLiteral("C:\\音楽\\曲 1.WAV"));
    p.w->main0List2->setListIndex(0);
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    EXPECT_EQ(p.playing(), p.host(QStringLiteral("音楽/曲 1.wav")));
    p.w->main0List2->setListIndex(1);
    EXPECT_EQ(p.playing(), files[1]);
}

TEST_F(Queue, AnEntryWithBrokenShiftJisFailsClearlyInsteadOfPlayingAnotherFile) {
    // The explicit length of 17 covers the whole literal: 9 path bytes, the 2 broken bytes, ".wav"
    // and CRLF.
    writePlaylist(QStringLiteral("lists/BROKEN.RZ0"), QByteArray("C:\\media\\\x81\x20.wav\r\n", 17));
    p.addMedia(QStringLiteral("media/ .wav"), {1000}); // what a careless decoder might turn it into
    expand(QStringLiteral("BROKEN.RZ0"));
    // Switches to single play, as in the sequencer tests. The " ( 275)" ending is the same one a
    // missing initial MIDI file gives there, so the entry fails as not found instead of matching
    // "media/ .wav".
    p.w->MenuSetti21_Click(2);
    p.w->main0List2->setListIndex(0);
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_TRUE(p.prompter.messages[0].text.endsWith(QStringLiteral(" ( 275)")));
    EXPECT_EQ(p.w->MMC->Mode(), ModeNotOpen);
}

TEST_F(Queue, APlaylistThatCannotBeOpenedLeavesTheQueueEmptyWithAMessage) {
    expand(QStringLiteral("FOUR.RZ0"));
    // The file list is hidden after the expansion, but its row can still be chosen in code. The
    // playlist is deleted between choosing it and clicking C1.
    p.w->main0Flist->setListIndex(0);
    QFile::remove(p.host(QStringLiteral("lists/FOUR.RZ0")));
    p.w->C1->click();
    // The four entries from the earlier expansion are gone too: a failed read leaves an empty
    // queue, not the old one.
    EXPECT_TRUE(queue().isEmpty());
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("読み込みできません"));
}

TEST_F(Queue, AFileWithALineLongerThanAnyPathIsNoPlaylist) {
    expand(QStringLiteral("FOUR.RZ0"));
    ASSERT_EQ(queue().size(), 4);
    // A line of exactly the limit is still an entry; one byte more and the file is no playlist.
    writePlaylist(QStringLiteral("lists/EDGE.RZ0"), QByteArray(Rz0MaxLineBytes, 'x') + "\r\nC:\\a\r\n");
    expand(QStringLiteral("EDGE.RZ0"));
    EXPECT_EQ(queue().size(), 2);
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    // 3 MB without a line break, named like a playlist: a message and the queue left empty.
    writePlaylist(QStringLiteral("lists/movie.rz0"),
                  QByteArray("C:\\media\\1.wav\r\n") + QByteArray(3 * 1024 * 1024, 'Z'));
    // The lower-case .rz0 name is still listed. Its first good line does not rescue the file: the
    // queue is emptied and stays visible.
    expand(QStringLiteral("movie.rz0"));
    EXPECT_TRUE(queue().isEmpty());
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages[0].text, QStringLiteral("読み込みできません"));
    EXPECT_FALSE(p.w->main0List2->isHidden());
}

TEST_F(Queue, ExpandWithNoFileSelectedDoesNothingMore) {
    // Row -1 clears the selection, and the handler is then called directly.
    p.w->main0Flist->setCurrentRow(-1);
    p.w->C1_Click();
    EXPECT_TRUE(queue().isEmpty());
    EXPECT_TRUE(p.prompter.messages.isEmpty());
}

// The playlist is written at the host root, which start() with no folder shows as C:\.
TEST(QueueRoot, APlaylistInADriveRootIsFound) {
    Player p;
    p.addMedia(QStringLiteral("x.wav"));
    QFile f(p.host(QStringLiteral("ROOT.RZ0")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("C:\\x.wav\r\n");
    f.close();
    p.start();
    EXPECT_EQ(p.w->main0Dir->Path(), QStringLiteral("C:\\"));
    p.w->main0Combo->setCurrentIndex(4);
    p.w->main0Combo_Click();
    p.w->main0Flist->setListIndex(0);
    p.w->C1_Click();
    EXPECT_EQ(p.w->main0List2->ListCount(), 1);
    EXPECT_TRUE(p.prompter.messages.isEmpty());
}

TEST(QueueBig, ThirtyTwoThousandEntriesFillTheQueueAndStop) {
    Player p;
    QByteArray many;
    for (int i = 0; i < 33000; ++i)
        many += "C:\\songs\\" + QByteArray::number(i) + ".mid\r\n";
    QFile f(p.host(QStringLiteral("BIG.RZ0")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(many);
    f.close();
    p.start();
    p.w->main0Combo->setCurrentIndex(4);
    p.w->main0Combo_Click();
    p.w->main0Flist->setListIndex(0);
    p.w->C1_Click();
    EXPECT_EQ(p.w->main0List2->ListCount(), 32767);
    EXPECT_EQ(p.w->main0List2->List(32766), QStringLiteral("C:\\songs\\32766.mid"));
}

// With standby devices on, playing row 1 (2.wav) opens 3.wav ahead. QPointer notices if that
// device is deleted rather than closed.
TEST_F(Queue, AnotherQueueExpandedWhileAnItemPlaysLeavesTheOldQueuesNextBehind) {
    p.media.standby = true;
    expand(QStringLiteral("FOUR.RZ0"));
    p.w->main0List2->setListIndex(1);
    p.w->MMC->clickPlay();
    pump();
    ASSERT_EQ(p.w->MMC->standbyFile(), QStringLiteral("C:\\media\\3.wav"));
    QPointer<ScriptedDevice> oldNext = p.media.deviceFor(files[2]);
    ASSERT_FALSE(oldNext.isNull());
    writePlaylist(QStringLiteral("lists/TWO.RZ0"), "C:\\media\\4.wav\r\nC:\\media\\1.wav\r\n");
    expand(QStringLiteral("TWO.RZ0"));
    // 2.wav plays on; 3.wav, which was to follow it from the old queue, is let go.
    EXPECT_TRUE(p.device()->isPlaying());
    EXPECT_TRUE(p.w->MMC->standbyFile().isEmpty());
    EXPECT_TRUE(oldNext.isNull() || oldNext->isClosed());
    EXPECT_EQ(p.w->main0List2->ListIndex(), -1);
    // When 2.wav ends, the log must show 4.wav, TWO's first entry, played and 3.wav never played.
    // On failure the log is printed.
    p.finishItem();
    // The new queue's first entry plays next.
    EXPECT_TRUE(p.media.log.contains(QStringLiteral("play ") + files[3]))
        << p.media.log.join(u'|').toStdString();
    EXPECT_FALSE(p.media.log.contains(QStringLiteral("play ") + files[2]));
}

TEST(FullLists, WhatDoesNotFitInAListIsToldWithHowManyAndWhere) {
    Player p;
    // A folder of 32,770 files: the list shows 32,767, and says so once.
    p.mkdir(QStringLiteral("big"));
    // MaxCount + 3 files, with names zero-padded to five digits. The playlist cycles through f0 to
    // f99 over MaxCount + 5 lines, so its entries repeat.
    for (int i = 0; i < ListBox::MaxCount + 3; ++i)
        ASSERT_TRUE(QFile(p.host(QStringLiteral("big/f%1.wav").arg(i, 5, 10, QLatin1Char('0'))))
                        .open(QIODevice::WriteOnly));
    QByteArray lines;
    for (int i = 0; i < ListBox::MaxCount + 5; ++i)
        lines += "C:\\big\\f" + QByteArray::number(i % 100) + ".wav\r\n";
    ASSERT_TRUE(writeAll(p.host(QStringLiteral("lists/LONG.RZ0")), lines));
    p.start(QStringLiteral("big"));
    EXPECT_EQ(p.w->main0Flist->ListCount(), ListBox::MaxCount);
    // Found while the window is made: told over it once it is shown, not before.
    EXPECT_TRUE(p.prompter.messages.isEmpty());
    p.w->show();
    // The folder's message waits until the window is shown, so it appears only after show() and
    // pump().
    pump();
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages.at(0).text,
              QStringLiteral("一覧に入りきらないため、3 個のファイルを省きました (C:\\big)"));
    // A playlist of 32,772 entries: the queue keeps the first 32,767, in order.
    p.w->main0Dir->setPath(QStringLiteral("C:\\lists"));
    p.w->main0Combo->setCurrentIndex(4);
    p.w->main0Combo_Click();
    // The folder message is cleared so that only the playlist's own message is counted. That
    // message names the dropped count, 5, and the playlist's path.
    p.prompter.messages.clear();
    p.w->main0Flist->setListIndex(0);
    p.w->C1->click();
    EXPECT_EQ(p.w->main0List2->ListCount(), ListBox::MaxCount);
    EXPECT_EQ(p.w->main0List2->List(1), QStringLiteral("C:\\big\\f1.wav"));
    ASSERT_EQ(p.prompter.messages.size(), 1);
    EXPECT_EQ(p.prompter.messages.at(0).text,
              QStringLiteral("一覧に入りきらないため、5 個のファイルを省きました (C:\\lists\\LONG.RZ0)"));
}
