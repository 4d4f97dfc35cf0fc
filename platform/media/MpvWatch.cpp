// The watches over a playing mpv item: the sound server it plays to (an item waits for one that
// has gone away, and fails after a while), its output (a player whose output hangs is given up
// and the item goes on in a new one), and its data (an item whose disk has gone silent fails).
#include "platform/media/MpvDevice.h"

#include "platform/MediaErrors.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <mpv/client.h>

namespace zypo {

namespace {
// How long a playing item's position may stand before its output is taken for hung.
constexpr int StallLimitS = 3;
// The most sound queued ahead of an item's own that its standing is waited out for.
constexpr int MaxSoundAheadS = 30;
// How often an item standing still is started afresh before it is given up.
constexpr int FruitlessRestartLimit = 2;
} // namespace

void MpvDevice::followOutput(const char* output) {
    // mpv fell back to its null output: the sound server is away (or not up yet).
    const bool away = qstrcmp(output, "null") == 0;
    if (away == player_.serverAway)
        return;
    player_.serverAway = away;
    if (away) {
        if (playing_)
            holdForServer();
        return;
    }
    serverTimer_.stop();
    if (playing_ && player_.handle) {
        // Back: the item goes on where it stood.
        player_.setPaused(false);
        stalledSeconds_ = 0;
        starvedSeconds_ = 0;
        stallTimer_.start();
    }
}

void MpvDevice::watchOutput() {
    // Once a second, a playing item's position is looked at.
    //
    // It stands while mpv waits for the file's data: a disk or share that has gone silent under
    // a playing item. A short wait is a slow disk; one as long as an open may wait fails the
    // item, which is passed over like any item whose file cannot be read.
    //
    // It stands with the data there when the output hangs: a sound server that goes away while
    // mpv hands it the last of an item, or while mpv sets its stream up, can leave mpv waiting
    // on that stream for ever: the item stands, and mpv neither takes a new output nor lets go
    // of the old one. Such a player is given up and the item goes on in a new one from where it
    // stood (an item whose sound was all handed over has ended).
    if (!player_.handle || !playing_ || player_.serverAway || restarting_)
        return;
    double pos = -1;
    mpv_get_property(player_.handle, "time-pos", MPV_FORMAT_DOUBLE, &pos);
    const bool stands = pos == lastPosition_;
    lastPosition_ = pos;
    if (stands && waitsForData()) {
        stalledSeconds_ = 0;
        if (++starvedSeconds_ * 1000 < DiskAnswerLimitMs)
            return;
        // Its reader may never come back: the player ends on a thread of its own.
        giveUp(mcierr::FileRead);
        return;
    }
    starvedSeconds_ = 0;
    stalledSeconds_ = stands ? stalledSeconds_ + 1 : 0;
    if (!stands)
        fruitlessRestarts_ = 0;
    // A position before the item's start: its sound waits in the stream behind sound handed
    // over before it and not yet heard, and mpv's clock stands until it can hand over more. It
    // is not hung before that sound has had its time. (After the process was frozen, mpv hands
    // the server many seconds at once: the rest of the item that played, and the one queued
    // behind it whole.) Bounded: a position mpv reports far before any start does not keep a
    // player that has really hung from being started afresh.
    const int ahead = pos < 0 ? static_cast<int>(std::ceil(std::min(-pos, double(MaxSoundAheadS)))) : 0;
    const int limit = StallLimitS + ahead;
    if (stalledSeconds_ < limit)
        return;
    stalledSeconds_ = 0;
    const double at = std::max(pos, 0.0);
    if (at > 0 && length_ - static_cast<qint64>(at * 1000.0) < 250) {
        giveUp(0);
        return;
    }
    if (++fruitlessRestarts_ > FruitlessRestartLimit) {
        // Started afresh and still standing where it stood: the file does not play (a clip cut
        // short inside its first frame stands at 0 for good). It fails, and is not taken for
        // one played to its end.
        giveUp(mcierr::InvalidFile);
        return;
    }
    // The new player's load lets the window go on (its disk may be the one that went silent):
    // the item may be paused, closed or deleted before it is back.
    const QPointer<MpvDevice> alive(this);
    const unsigned closes = closes_;
    const int err = restartPlayer(at);
    if (!alive || closes_ != closes)
        return;
    if (err != 0) {
        playing_ = false;
        Q_EMIT failed(err);
        return;
    }
    if (!playing_)
        return; // paused meanwhile: the next play goes on from here
    if (player_.serverAway) {
        holdForServer();
    } else {
        player_.setPaused(false);
        stallTimer_.start();
    }
}

bool MpvDevice::waitsForData() const {
    int pausedForCache = 0;
    mpv_get_property(player_.handle, "paused-for-cache", MPV_FORMAT_FLAG, &pausedForCache);
    if (pausedForCache)
        return true;
    // A local file has no cache to pause for: the demuxer tells that it has run dry while its
    // reader is still out for more.
    mpv_node state;
    if (mpv_get_property(player_.handle, "demuxer-cache-state", MPV_FORMAT_NODE, &state) < 0)
        return false;
    bool underrun = false;
    if (state.format == MPV_FORMAT_NODE_MAP) {
        const mpv_node_list* map = state.u.list;
        for (int i = 0; i < map->num; ++i) {
            if (qstrcmp(map->keys[i], "underrun") == 0 && map->values[i].format == MPV_FORMAT_FLAG)
                underrun = map->values[i].u.flag != 0;
        }
    }
    mpv_free_node_contents(&state);
    return underrun;
}

void MpvDevice::giveUp(int error) {
    playing_ = false;
    stallTimer_.stop();
    abandonPlayer();
    if (error)
        Q_EMIT failed(error);
    else
        Q_EMIT finished();
}

int MpvDevice::restartPlayer(double seconds) {
    stallTimer_.stop(); // not watched again until the new player plays
    abandonPlayer();
    player_.serverAway = false; // the new player tells
    reloadingFile_ = false;
    const Pictures way = video_ ? pictures() : Pictures::None;
    const QPointer<MpvDevice> alive(this);
    restarting_ = true;
    const int err = load(way);
    if (!alive)
        return err;
    restarting_ = false;
    if (err != 0) {
        abandonPlayer();
        return err;
    }
    const QByteArray at = QByteArray::number(seconds, 'f', 3);
    const char* seek[] = {"seek", at.constData(), "absolute+exact", nullptr};
    mpv_command(player_.handle, seek);
    showAgain();
    return 0;
}

void MpvDevice::holdForServer() {
    // Nothing is heard on the null output: the item stands still rather than play on unheard.
    unqueueFollower(); // the follower opens its stream anew, in its own player
    stallTimer_.stop();
    player_.setPaused(true);
    if (!serverTimer_.isActive()) {
        awaySince_.start();
        serverTimer_.start();
    }
}

void MpvDevice::askForServer() {
    if (!player_.handle || !playing_ || !player_.serverAway) {
        serverTimer_.stop();
        return;
    }
    if (awaySince_.elapsed() > output_.serverWaitMs) {
        // Waited long enough: the item fails, and is reported and passed over like any item.
        serverTimer_.stop();
        playing_ = false;
        Q_EMIT failed(mcierr::WaveOutputsUnsuitable);
        return;
    }
    // Once the server answers, mpv opens its output again; "current-ao" tells when the stream
    // is the server's. (Not before: each reload drops what mpv had queued for its output.)
    if (serverProbe_.answered()) {
        char* output = mpv_get_property_string(player_.handle, "current-ao");
        const bool noOutput = !output || !*output;
        mpv_free(output);
        const qint64 at = position();
        if (at == 0 || noOutput) {
            // Loaded while the server was away and not heard yet: mpv does not set up the
            // output of a file that has not started again, so the file is loaded afresh. So
            // too where mpv has let go of its output altogether (seen on PipeWire when the
            // server went while one item went straight on to the next): nothing to reload.
            reloadingFile_ = true;
            player_.loadFile(path_, upmixed_, "replace", static_cast<double>(at) / 1000.0);
        } else {
            const char* reload[] = {"ao-reload", nullptr};
            mpv_command_async(player_.handle, 0, reload);
        }
    }
    serverProbe_.ask();
}

} // namespace zypo
