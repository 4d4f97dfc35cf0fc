/*
 * Supplies the test harness: a prompter that records boxes and file dialogs instead of showing
 * them, helpers that read, write and build Standard MIDI Files byte by byte, an event pump, a
 * bounded signal wait, and a Player that builds the program on a temporary C: drive. A Player's
 * start() must run before window(), panel() or selected(), which dereference the window it
 * creates. Its destructor drops the window, lets deferred deletes run and restores the working
 * directory that start() changed.
 */
#include "TestSupport.h"

#include <QDeadlineTimer>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace zypo::test {

void RecordingPrompter::MsgBox(const QString& text, MsgIcon icon, const QString& title) {
    messages.append({text, icon, title});
    // The message is appended first, so the callback finds it as the last entry of messages.
    if (whileShown)
        whileShown(messages.constLast());
}

std::optional<QString> RecordingPrompter::OpenFileDialog(QWidget*, const QString& title,
                                                         const QString& filter, const QString& defaultExt) {
    // The parent is ignored, and nextFile is returned on every call without being cleared.
    fileDialogs << title + QLatin1Char('|') + filter + QLatin1Char('|') + defaultExt;
    return nextFile;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray smf(int format, std::uint16_t division, const QList<QByteArray>& tracks) {
    // The explicit size of 8 keeps the embedded zero bytes of the big-endian header length 6.
    QByteArray b("MThd\0\0\0\6", 8);
    b.append(char(0)).append(char(format));
    b.append(char(0)).append(char(tracks.size()));
    // Division goes high byte first: 96 is written as 0x00 0x60.
    b.append(char(division >> 8)).append(char(division & 0xff));
    for (const QByteArray& t : tracks) {
        b.append("MTrk");
        const auto n = static_cast<unsigned>(t.size());
        // Big-endian 32-bit chunk length: a 12-byte track gives 00 00 00 0C.
        b.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        b.append(t);
    }
    return b;
}

QByteArray bytes(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

void pump(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents();
        // processEvents leaves DeferredDelete events queued, so each round sends them explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

Player::Player() : oldCwd_(QDir::currentPath()) {
    settings = std::make_unique<IniSettingsStore>(tmp.filePath(QStringLiteral("config/ZYPO3.ini")));
    // Only C: is mapped; its folder is made here so later relative paths resolve under it.
    drives = DriveMap({{QLatin1Char('C'), tmp.filePath(QStringLiteral("c"))}});
    QDir().mkpath(tmp.filePath(QStringLiteral("c")));
    // MAIN keeps pointers to these members, which are declared before M and outlive it.
    M = std::make_unique<MAIN>(Services{settings.get(), &prompter, &windows, &media, &drives});
}

Player::~Player() {
    // The window goes first so the pump can run its deferred deletes while M and the media still
    // exist.
    w.reset();
    pump();
    QDir::setCurrent(oldCwd_);
}

QString Player::host(const QString& rel) const {
    return tmp.filePath(QStringLiteral("c/") + rel);
}

void Player::mkdir(const QString& rel) {
    QDir().mkpath(host(rel));
}

QString Player::addMedia(const QString& rel, ScriptedMedia m) {
    const QString path = host(rel);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("media");
    // Scripted properties are found by the same host path the file was written to.
    media.media.insert(path, m);
    return path;
}

main0& Player::start(const QString& cwdRel) {
    const QString cwd = host(cwdRel);
    QDir().mkpath(cwd);
    // The process-wide working directory changes here and is put back only by the destructor.
    QDir::setCurrent(cwd);
    w = std::make_unique<main0>(*M);
    w->main0_Form_Load();
    return *w;
}

void Player::finishItem() {
    ScriptedDevice* d = device();
    ASSERT_NE(d, nullptr);
    d->finish();
    pump();
}

QString Player::playing() const {
    ScriptedDevice* d = device();
    return d ? d->hostPath() : QString();
}

bool waitFor(QSignalSpy& spy, int count) {
    QDeadlineTimer limit(60000);
    // Short waits in a loop keep polling the count until it is reached or the 60 s limit passes.
    while (spy.count() < count && !limit.hasExpired())
        spy.wait(50);
    return spy.count() >= count;
}

QString writeIn(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    EXPECT_TRUE(writeAll(path, bytes)) << path.toStdString();
    return path;
}

/// An AVI made by ffmpeg: colour bars of `size` at 10 frames a second, `seconds` long, with a
/// tone in the given sound codec, rate and channels (no sound for an empty codec).
QString ffmpegClip(const QTemporaryDir& dir, const QString& name, const QString& video, const QString& size,
                   const QString& audio, int rate, int channels, double seconds) {
    const QString path = dir.filePath(name);
    const QString length = QString::number(seconds);
    QStringList args{
        QStringLiteral("-v"), QStringLiteral("error"),
        QStringLiteral("-f"), QStringLiteral("lavfi"),
        QStringLiteral("-i"), QStringLiteral("testsrc=size=%1:rate=10:duration=%2").arg(size, length)};
    if (!audio.isEmpty())
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(length)
             << QStringLiteral("-ac") << QString::number(channels) << QStringLiteral("-c:a") << audio;
    // -shortest ends the clip at the shorter of the picture and tone inputs.
    args << QStringLiteral("-c:v") << video << QStringLiteral("-shortest") << path;
    EXPECT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), args), 0) << "ffmpeg makes " << name.toStdString();
    return path;
}

} // namespace zypo::test
