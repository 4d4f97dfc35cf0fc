// Files that others made, played by the real engines: whatever a file holds, it is data. It never
// makes the player reach the network, and damage in it never holds the run or takes the
// machine's memory.
#include "TestSupport.h"
#include "platform/media/MpvDevice.h"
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
