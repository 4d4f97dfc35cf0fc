#include "platform/media/MpvPlayer.h"

#include "platform/HostPath.h"

#include <QCoreApplication>
#include <atomic>
#include <mpv/client.h>

namespace zypo {

// Spreads a mono sound to both sides at its full level (mpv's own conversion would spread it
// at -3 dB). A pan, not a channel map: mapping the one channel to both sides left 12 ms of
// silence and damaged samples near the end of mono MS ADPCM files.
const char* const MonoToStereo = "lavfi=[pan=stereo|c0=c0|c1=c0]";

namespace {
void setOption(mpv_handle* h, const char* name, const QString& value) {
    mpv_set_option_string(h, name, value.toUtf8().constData());
}
} // namespace

mpv_handle* makeMpvPlayer(const MpvOutputConfig& output, const MpvPlayerSetup& setup, bool& followsServer) {
    mpv_handle* mpv = mpv_create();
    if (!mpv)
        return nullptr;
    setOption(mpv, "config", QStringLiteral("no"));
    setOption(mpv, "terminal", QStringLiteral("no"));
    setOption(mpv, "idle", QStringLiteral("yes"));
    setOption(mpv, "pause", QStringLiteral("yes"));
    setOption(mpv, "keep-open", QStringLiteral("no"));
    setOption(mpv, "input-default-bindings", QStringLiteral("no"));
    setOption(mpv, "input-vo-keyboard", QStringLiteral("no"));
    setOption(mpv, "osc", QStringLiteral("no"));
    setOption(mpv, "ytdl", QStringLiteral("no"));
    setOption(mpv, "load-scripts", QStringLiteral("no"));
    // mpv's own built-in scripts each run a Lua interpreter on a thread of its own, for an
    // on-screen console, statistics and profiles that nobody here can reach.
    setOption(mpv, "load-stats-overlay", QStringLiteral("no"));
    setOption(mpv, "load-osd-console", QStringLiteral("no"));
    setOption(mpv, "load-auto-profiles", QStringLiteral("no"));
    // An item is one local file, and what it holds is data: a playlist, an EDL or a stream
    // index inside it is not followed (a file could name a server and so tell it when and where
    // it is played), nothing is read through a network protocol, and no file beside it is
    // loaded (subtitles, sound tracks, cover art) nor any remembered position.
    setOption(mpv, "access-references", QStringLiteral("no"));
    setOption(mpv, "load-unsafe-playlists", QStringLiteral("no"));
    setOption(mpv, "demuxer-lavf-o", QStringLiteral("protocol_whitelist=file"));
    setOption(mpv, "sub-auto", QStringLiteral("no"));
    setOption(mpv, "audio-file-auto", QStringLiteral("no"));
    setOption(mpv, "cover-art-auto", QStringLiteral("no"));
    setOption(mpv, "resume-playback", QStringLiteral("no"));
    // The end of an item is reported at its true end, and closing does not wait for a drain.
    setOption(mpv, "gapless-audio", QStringLiteral("no"));
    // A clip's sound starts as it stands, not held back to meet its picture's first timestamp:
    // mpv held it up to 150 ms when the clip before had another sound format (DivX with MP3
    // after MS ADPCM). The picture follows the sound's clock from there on.
    setOption(mpv, "initial-audio-sync", QStringLiteral("no"));
    // A short queue at the sound server: the sound of an item that follows another starts about
    // when the other's ends (at mpv's default of 100 ms, a gap of about 20 ms opens between
    // two items). A clip's sound starts with its picture, and there 50 ms measured steadier:
    // a clip after a clip 9-10 ms every time, where 25 ms gave 3 or 18 ms by chance.
    setOption(mpv, "pulse-buffer", setup.clip ? QStringLiteral("50") : QStringLiteral("25"));
    // A stream at another rate than the server's is converted at the server, and the start of
    // such a stream (an 8 or 11 kHz WAV, a 96 kHz one) sounded about 12 ms late: mpv converts
    // it here instead, ahead, while the item waits to play.
    if (output.rate > 0)
        setOption(mpv, "audio-samplerate", QString::number(output.rate));
    // Sounds leave as float (lossless for their 8 to 24 bits), so that items of differing
    // sample formats leave alike and one can follow another in the same stream (queueFollower):
    // WAVs behind WAVs, clips behind clips, whatever their codecs.
    setOption(mpv, "audio-format", QStringLiteral("float"));
    // A mono sound leaves as stereo, both sides at its full level: mono and stereo items then
    // leave alike and can share a stream. Set before the load: mpv sets its output up for the
    // sound as it stands then, and a filter given later does not change that output.
    if (setup.upmixed)
        setOption(mpv, "af", QString::fromLatin1(MonoToStereo));
    if (setup.wid >= 0) {
        // The picture goes into the carrier, scaled to its size. The window is set before the
        // file is loaded: switching outputs later can stall.
        setOption(mpv, "wid", QString::number(setup.wid));
        setOption(mpv, "vo", output.video.isEmpty() ? QStringLiteral("x11,gpu") : output.video);
        setOption(mpv, "keepaspect", QStringLiteral("no"));
    } else if (setup.renders) {
        setOption(mpv, "vo", QStringLiteral("libmpv"));
        setOption(mpv, "keepaspect", QStringLiteral("no"));
    } else {
        setOption(mpv, "vo", QStringLiteral("null"));
    }
    setOption(mpv, "force-window", QStringLiteral("no"));
    // Without its sound server mpv would end the item with an error: it plays to its null
    // output instead, and the item waits for the server (followOutput). The server is asked
    // for by name (PipeWire serves it too), then ALSA, so that an outage is not taken for a
    // working output further down mpv's own list.
    followsServer =
        (output.audio.isEmpty() || output.audio == QLatin1String("pulse")) && expectsSoundServer();
    if (followsServer) {
        setOption(mpv, "ao", QStringLiteral("pulse,alsa"));
        setOption(mpv, "audio-fallback-to-null", QStringLiteral("yes"));
    } else if (!output.audio.isEmpty()) {
        setOption(mpv, "ao", output.audio);
    }
    if (!output.logFolder.isEmpty()) {
        static std::atomic<int> players{0};
        setOption(mpv, "log-file",
                  QStringLiteral("%1/mpv-%2-%3.log")
                      .arg(output.logFolder)
                      .arg(QCoreApplication::applicationPid())
                      .arg(++players));
    }
    if (output.untimed) {
        setOption(mpv, "untimed", QStringLiteral("yes"));
        setOption(mpv, "ao-null-untimed", QStringLiteral("yes"));
    }
    if (mpv_initialize(mpv) < 0) {
        mpv_terminate_destroy(mpv);
        return nullptr;
    }
    return mpv;
}

bool MpvPlayer::setPaused(bool paused) const {
    int flag = paused ? 1 : 0;
    return mpv_set_property(handle, "pause", MPV_FORMAT_FLAG, &flag) >= 0;
}

bool MpvPlayer::loadFile(const QString& hostPath, bool upmixed, const char* how, double seconds) const {
    // The file's own spreading to stereo (or none) holds while it plays, whatever the file
    // before it in the player had.
    QByteArray file = hostBytes(hostPath);
    QByteArray filter = upmixed ? QByteArray(MonoToStereo) : QByteArray();
    QByteArray start = QByteArray::number(seconds, 'f', 3);
    mpv_node optionValues[2];
    optionValues[0].format = MPV_FORMAT_STRING;
    optionValues[0].u.string = filter.data();
    optionValues[1].format = MPV_FORMAT_STRING;
    optionValues[1].u.string = start.data();
    char* optionKeys[] = {const_cast<char*>("af"), const_cast<char*>("start")};
    // A start of its own only where it goes on from a point: one at 0 still seeks as the file
    // starts, which drops the sound queued ahead of it and opens the output afresh.
    mpv_node_list optionList{seconds > 0 ? 2 : 1, optionValues, optionKeys};
    mpv_node args[4];
    char* argKeys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                       const_cast<char*>("options")};
    args[0].format = MPV_FORMAT_STRING;
    args[0].u.string = const_cast<char*>("loadfile");
    args[1].format = MPV_FORMAT_STRING;
    args[1].u.string = file.data();
    args[2].format = MPV_FORMAT_STRING;
    args[2].u.string = const_cast<char*>(how);
    args[3].format = MPV_FORMAT_NODE_MAP;
    args[3].u.list = &optionList;
    mpv_node_list argList{4, args, argKeys};
    mpv_node command;
    command.format = MPV_FORMAT_NODE_MAP;
    command.u.list = &argList;
    return mpv_command_node(handle, &command, nullptr) >= 0;
}

std::int64_t MpvPlayer::queuedEntry() const {
    std::int64_t count = 0;
    if (mpv_get_property(handle, "playlist-count", MPV_FORMAT_INT64, &count) < 0 || count < 2)
        return 0;
    const QByteArray name = "playlist/" + QByteArray::number(count - 1) + "/id";
    std::int64_t id = 0;
    return mpv_get_property(handle, name.constData(), MPV_FORMAT_INT64, &id) >= 0 ? id : 0;
}

void MpvPlayer::removeEntry(std::int64_t id) const {
    std::int64_t count = 0;
    if (id == 0 || mpv_get_property(handle, "playlist-count", MPV_FORMAT_INT64, &count) < 0)
        return;
    for (std::int64_t i = 0; i < count; ++i) {
        const QByteArray name = "playlist/" + QByteArray::number(i) + "/id";
        std::int64_t entry = 0;
        if (mpv_get_property(handle, name.constData(), MPV_FORMAT_INT64, &entry) >= 0 && entry == id) {
            const QByteArray index = QByteArray::number(i);
            const char* remove[] = {"playlist-remove", index.constData(), nullptr};
            mpv_command(handle, remove);
            return;
        }
    }
}

} // namespace zypo
