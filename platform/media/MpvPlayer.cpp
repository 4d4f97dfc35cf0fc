#include "platform/media/MpvPlayer.h"

#include "platform/media/MpvChain.h"

#include <QCoreApplication>
#include <atomic>
#include <mpv/client.h>

namespace zypo {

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

} // namespace zypo
