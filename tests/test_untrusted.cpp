// Files that others made, played by the real engines: whatever a file holds, it is data. It never
// makes the player reach the network, and damage in it never holds the run or takes the
// machine's memory.
#include "TestSupport.h"
#include "platform/MediaErrors.h"
#include "platform/media/BlockClock.h"
#include "platform/media/MpvDevice.h"
#include "platform/media/RiffHeader.h"
#include "platform/media/Smf.h"
#include "platform/media/SystemMedia.h"
#include "tools/DemoMedia.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zypo;
using namespace zypo::test;

namespace {

/// Opens `path` on the real engines and, when it opens, plays it until it ends or fails.
void openAndPlay(MediaBackend& backend, const QString& path) {
    int err = -1;
    std::unique_ptr<MediaDevice> d = backend.create(path, QString(), err);
    if (!d || d->open(path) != 0)
        return;
    QSignalSpy done(d.get(), &MediaDevice::finished);
    QSignalSpy failed(d.get(), &MediaDevice::failed);
    if (d->play() != 0)
        return;
    QDeadlineTimer limit(20000);
    while (done.isEmpty() && failed.isEmpty() && !limit.hasExpired())
        QTest::qWait(20);
}

/// A listener on loopback that counts who connects to it.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~Listener() { ::close(fd_); }
    int port() const { return port_; }
    /// How many connections came since the last call.
    int connections() {
        int n = 0;
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n)
            ::close(c);
        return n;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST(UntrustedFile, NothingInsideAnItemReachesTheNetwork) {
    Listener listener;
    ASSERT_GT(listener.port(), 0);
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(listener.port());
    QTemporaryDir dir;
    // Lists, references and stream indexes of every kind mpv or its demuxers know, each under a
    // name the player plays.
    const QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("m3u.wav"), "#EXTM3U\n#EXTINF:1,x\n" + url + "/m3u.wav\n"},
        {QStringLiteral("plain.avi"), url + "/plain.avi\n"},
        {QStringLiteral("pls.wav"), "[playlist]\nFile1=" + url + "/pls.wav\nNumberOfEntries=1\n"},
        {QStringLiteral("edl.avi"), "# mpv EDL v0\n" + url + "/edl.avi,0,1\n"},
        {QStringLiteral("hls.wav"),
         "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n"
         "#EXTINF:1.0,\n" +
             url + "/seg0.ts\n#EXT-X-ENDLIST\n"},
        {QStringLiteral("concat.avi"), "ffconcat version 1.0\nfile '" + url + "/concat.avi'\n"},
        {QStringLiteral("asx.wav"),
         "<asx version=\"3.0\"><entry><ref href=\"" + url + "/asx.wav\"/></entry></asx>\n"},
        // A song whose text events name a server: words to the synthesiser, nothing more.
        {QStringLiteral("song.mid"),
         smf(0, 96,
             {bytes({0x00, 0xFF, 0x01, 0x1F}) + url.left(31).leftJustified(31, ' ') +
              bytes({0x00, 0x90, 60, 100, 0x30, 0x80, 60, 0}) + End})},
    };
    auto backend = createSystemMediaBackend(nullptr);
    for (const auto& [name, content] : files) {
        const QString path = dir.filePath(name);
        ASSERT_TRUE(writeAll(path, content));
        openAndPlay(*backend, path);
        pump();
        EXPECT_EQ(listener.connections(), 0) << name.toStdString() << " reached the network";
    }
    // And a real item, so that the test knows the engines played at all.
    const QString wav = dir.filePath(QStringLiteral("tones.wav"));
    ASSERT_TRUE(writeAll(wav, demo::wavTones(1)));
    int err = -1;
    auto d = backend->create(wav, QString(), err);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->open(wav), 0);
}

TEST(DamagedSong, ASongTooLargeIsRefusedWholeAndTheDeviceSaysSo) {
    SmfSong song;
    // The most events the player takes, and one more.
    EXPECT_EQ(parseSmf(demo::manyEventsMidi(int(MaxSmfEvents) - 1), song), SmfError::None);
    EXPECT_EQ(song.events.size(), MaxSmfEvents - 1);
    EXPECT_EQ(parseSmf(demo::manyEventsMidi(int(MaxSmfEvents)), song), SmfError::TooLarge);
    EXPECT_TRUE(song.events.empty());
    // A file larger than any song, even of few events (a chunk of something else inside).
    QByteArray padded = demo::midiTune() + "XFIH" + QByteArray(4, '\0');
    padded += QByteArray(MaxSmfBytes - padded.size(), '\0');
    EXPECT_EQ(parseSmf(padded, song), SmfError::None);
    EXPECT_EQ(parseSmf(padded + '\0', song), SmfError::TooLarge);

    // Opened as an item: the usual error, with its text, and nothing kept.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("damaged.mid"));
    ASSERT_TRUE(writeAll(path, demo::manyEventsMidi(20'000'000)));
    auto backend = createSystemMediaBackend(nullptr);
    int err = -1;
    auto d = backend->create(path, QString(), err);
    ASSERT_TRUE(d);
    err = d->open(path);
    EXPECT_EQ(err, mcierr::InvalidFile);
    QString text;
    EXPECT_EQ(mciGetErrorString(err, text), 1);
}

TEST(DamagedSong, ASilenceOfYearsEndsTheSongAtItsLastSound) {
    // A note, then the slowest tempo and a delta of 2^28 - 1 ticks (142 years) before the next.
    const QByteArray track = bytes({0x00, 0x90, 60,   100,  0x60, 0x80, 60,   0,    0x00, 0xFF, 0x51,
                                    0x03, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 64,   100}) +
                             End;
    SmfSong song;
    ASSERT_EQ(parseSmf(smf(0, 96, {track}), song), SmfError::None);
    ASSERT_EQ(song.events.size(), 2u); // the note and its end; nothing after the silence
    EXPECT_EQ(song.events.back().timeUs, 500000);
    EXPECT_EQ(song.lengthUs, 500000);

    // As an item: the length shown is what is heard, and the run goes on after it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("years.mid"));
    ASSERT_TRUE(writeAll(path, smf(0, 96, {track})));
    auto backend = createSystemMediaBackend(nullptr);
    int err = -1;
    auto d = backend->create(path, QString(), err);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->open(path), 0);
    EXPECT_EQ(d->length(), 500);
    QSignalSpy done(d.get(), &MediaDevice::finished);
    ASSERT_EQ(d->play(), 0);
    ASSERT_TRUE(done.wait(20000));
}

TEST(DamagedSong, LengthsStayWithinTheirLimitsAndInOrder) {
    const auto check = [](const SmfSong& song) {
        EXPECT_GE(song.lengthUs, 0);
        EXPECT_LE(song.lengthUs, MaxSmfLengthUs);
        std::int64_t last = 0;
        for (const MidiEvent& e : song.events) {
            ASSERT_GE(e.timeUs, last);
            ASSERT_LE(e.timeUs, song.lengthUs);
            last = e.timeUs;
        }
    };
    // Format 2 sequences of 9 minutes each, at the slowest tempo and a tick a quarter note:
    // 300 of them would last 45 hours; the song ends at the limit.
    QList<QByteArray> nine;
    for (int i = 0; i < 300; ++i)
        nine << bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x20, 0x90, 60, 100, 0x00, 0x80, 60, 0}) +
                    End;
    QByteArray file = smf(1, 1, nine);
    file[9] = 2; // format 2
    SmfSong song;
    ASSERT_EQ(parseSmf(file, song), SmfError::None);
    check(song);
    EXPECT_GT(song.lengthUs, MaxSmfLengthUs - 600'000'000);
    EXPECT_LT(song.events.size(), 600u);

    // Format 2 sequences each of a note and then 142 years: the first one's silence ends the
    // song, where their sum once ran past what 64 bits hold and every event sounded at once.
    QList<QByteArray> years;
    for (int i = 0; i < 2100; ++i)
        years << bytes({0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x00, 0x90, 60, 100, 0xFF, 0xFF, 0xFF, 0x7F,
                        0x80, 60, 0}) +
                     End;
    file = smf(1, 1, years);
    file[9] = 2;
    ASSERT_EQ(parseSmf(file, song), SmfError::None);
    check(song);
    EXPECT_EQ(song.lengthUs, 0);
    EXPECT_EQ(song.events.size(), 1u);

    // A rest of nine minutes is the song's own, and plays: a second a tick, then 540 ticks.
    const QByteArray rest = bytes({0x00, 0x90, 60,   100,  0x00, 0x80, 60, 0,   0x00, 0xFF, 0x51, 0x03,
                                   0x0F, 0x42, 0x40, 0x84, 0x1C, 0x90, 62, 100, 0x01, 0x80, 62,   0}) +
                            End;
    ASSERT_EQ(parseSmf(smf(0, 1, {rest}), song), SmfError::None);
    check(song);
    EXPECT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.lengthUs, 541'000'000);
}

TEST(ExternalPortClock, AfterAFreezeStartsAgainFromNowInsteadOfCatchingUp) {
    using namespace std::chrono;
    const auto block = microseconds(1451); // 64 frames at 44.1 kHz
    BlockClock clock(block);
    const BlockClock::Clock::time_point t0{hours(1)};
    clock.restart(t0);
    // On time, and a little late as a busy machine is: every block keeps its place.
    EXPECT_EQ(clock.advance(t0), t0 + block);
    EXPECT_EQ(clock.advance(t0 + block + milliseconds(20)), t0 + 2 * block);
    // Frozen for a minute: one block now, then the clock runs from there, with no burst of the
    // 41,000 blocks it missed.
    const auto thawed = t0 + 2 * block + minutes(1);
    int burst = 0;
    for (auto due = clock.advance(thawed); due <= thawed && burst < 100000; due = clock.advance(thawed))
        ++burst;
    EXPECT_LE(burst, 1);
}

TEST(DamagedHeader, ListsNestedWithoutEndAreNobodysHeaders) {
    // Thousands of header lists, each inside the one before, with a sound format at the bottom.
    QByteArray inner("strh\x04\0\0\0auds", 12);
    inner += QByteArray("strf\x04\0\0\0\x01\0\x02\0", 12);
    for (int i = 0; i < 5000; ++i) {
        QByteArray list("LIST");
        const quint32 size = static_cast<quint32>(inner.size() + 4);
        list += QByteArray(reinterpret_cast<const char*>(&size), 4) + "hdrl" + inner;
        inner = list;
    }
    EXPECT_EQ(riffChannelsOf(QByteArray("RIFF\0\0\0\0AVI ", 12) + inner), 0);
    // Two lists deep, as an AVI has them: the stream's two channels.
    QByteArray avi("LIST\x24\0\0\0hdrlLIST\x1c\0\0\0strl", 24);
    avi += QByteArray("strh\x04\0\0\0auds", 12) + QByteArray("strf\x04\0\0\0\x01\0\x02\0", 12);
    EXPECT_EQ(riffChannelsOf(QByteArray("RIFF\0\0\0\0AVI ", 12) + avi), 2);
}
