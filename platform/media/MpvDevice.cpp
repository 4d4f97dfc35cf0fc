// The media device of WAV and AVI items (and any other file mpv plays): an mpv player of its
// own for each item, set up to open one local file, with the window its picture shows in. The
// watches over a playing item are in MpvWatch.cpp, the queue of items that go on in one player
// in MpvChain.cpp, the ending of players in PlayerEnds.cpp.
#include "platform/media/MpvDevice.h"

#include "platform/HostPath.h"
#include "platform/MediaErrors.h"
#include "platform/media/MpvChain.h"
#include "platform/media/MpvPicture.h"
#include "platform/media/PlayerEnds.h"
#include "platform/media/RiffHeader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mpv/client.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zypo {

namespace {
// How long "Open" waits for mpv to read a file's header and decode its first data.
constexpr int OpenTimeoutMs = DiskAnswerLimitMs;
// Loads are awaited with nothing else running for this long (most take a few tens of
// milliseconds); a longer one (a disk that is slow or has stopped answering) lets the window
// go on until it is done.
constexpr int QuickLoadMs = 250;

} // namespace

MpvDevice::MpvDevice(MpvOutputConfig output) : output_(std::move(output)) {
    serverTimer_.setInterval(250);
    connect(&serverTimer_, &QTimer::timeout, this, &MpvDevice::askForServer);
    stallTimer_.setInterval(1000);
    connect(&stallTimer_, &QTimer::timeout, this, &MpvDevice::watchOutput);
}

MpvDevice::~MpvDevice() {
    close();
}

int MpvDevice::errorNumber(int mpvError) const {
    switch (mpvError) {
    case MPV_ERROR_AO_INIT_FAILED:
        return mcierr::WaveOutputsUnsuitable;
    case MPV_ERROR_VO_INIT_FAILED:
        return mcierr::CreateWindow;
    case MPV_ERROR_NOMEM:
        return mcierr::OutOfMemory;
    case MPV_ERROR_LOADING_FAILED: {
        // Told from what the transport's question found as the item opened: the window's thread
        // does not ask a disk that may have stopped answering (a player started afresh for a
        // silent share fails here).
        const ItemFile* known = itemFile();
        const HostFacts facts = known ? known->facts : hostFacts(path_);
        if (!facts.file)
            return mcierr::FileNotFound;
        if (!facts.readable)
            return mcierr::FileRead;
        return mcierr::InvalidFile;
    }
    case MPV_ERROR_UNKNOWN_FORMAT:
    case MPV_ERROR_NOTHING_TO_PLAY:
        return mcierr::InvalidFile;
    default:
        return mcierr::Driver;
    }
}

int MpvDevice::open(const QString& hostPath) {
    path_ = hostPath;
    fruitlessRestarts_ = 0;
    // A FIFO or a device node is no media file (and its open would wait for ever). What the
    // transport's question to the disk found is taken as it stands: the window's thread does not
    // ask the disk again.
    const ItemFile* known = itemFile();
    const HostFacts facts = known ? known->facts : hostFacts(hostPath);
    if (!facts.exists)
        return mcierr::FileNotFound;
    if (!facts.file)
        return mcierr::InvalidFile;
    if (!facts.readable)
        return mcierr::FileRead;
    // A mono WAV or clip is spread to stereo (see load). Its header is read here, once (a
    // player started afresh for a disk gone silent must not read it again on that thread).
    const RiffFacts riff =
        known ? RiffFacts{riffChannelsOf(known->head), riffIsClip(known->head), known->ownLengthMs}
              : riffFacts(hostPath);
    upmixed_ = riff.channels == 1;
    clip_ = riff.clip;
    ownLength_ = riff.lengthMs;
    // A file without pictures never sets mpv's output up in its carrier.
    const Pictures way = pictures();
    int err = load(way);
    if (way != Pictures::None &&
        (err == mcierr::CannotLoadDriver || err == mcierr::CreateWindow || err == mcierr::Driver)) {
        // The picture cannot be shown here: the item opens without it, and a clip's start
        // reports why.
        abandonPlayer();
        displayError_ = err;
        err = load(Pictures::None);
    }
    if (err != 0)
        return err;

    double duration = 0;
    if (ownLength_ > 0)
        length_ = ownLength_; // the header lies, and the decoder believes it until the end
    else if (mpv_get_property(player_.handle, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 && duration > 0)
        length_ = static_cast<qint64>(duration * 1000.0);
    int64_t w = 0, h = 0;
    char* vid = mpv_get_property_string(player_.handle, "vid");
    const bool hasVideoTrack = vid && qstrcmp(vid, "no") != 0;
    mpv_free(vid);
    if (hasVideoTrack && mpv_get_property(player_.handle, "width", MPV_FORMAT_INT64, &w) >= 0 &&
        mpv_get_property(player_.handle, "height", MPV_FORMAT_INT64, &h) >= 0 && w > 0 && h > 0) {
        video_ = true;
        size_ = QSize(static_cast<int>(w), static_cast<int>(h));
    }
    if (!video_ && player_.carrier)
        delete player_.carrier;
    if (player_.picture) {
        if (video_)
            player_.picture->setTarget(size_);
        else
            player_.picture.reset(); // no picture to render: the renderer goes now
    }
    return 0;
}

int MpvDevice::load(Pictures way) {
    loaded_ = false;
    ready_ = false;
    loadError_ = 0;
    bool followsServer = false;
    const std::int64_t wid = way == Pictures::Carrier ? makeCarrier() : -1;
    const bool renders = way == Pictures::Rendered;
    player_.handle = makeMpvPlayer(output_, {clip_, upmixed_, wid, renders}, followsServer);
    if (!player_.handle)
        return mcierr::CannotLoadDriver;
    if (renders) {
        // The renderer is there before the file is loaded: mpv's output is set up with the load.
        player_.picture = MpvPicture::create(player_.handle);
        if (!player_.picture)
            return mcierr::CreateWindow;
    }
    if (followsServer)
        mpv_observe_property(player_.handle, 0, "current-ao", MPV_FORMAT_STRING);
    const QByteArray file = hostBytes(path_); // a name in Shift-JIS bytes is opened by its bytes
    const char* cmd[] = {"loadfile", file.constData(), nullptr};
    if (mpv_command(player_.handle, cmd) < 0)
        return mcierr::InvalidFile;

    // Wait until the file is loaded and its first sound or picture is decoded (still paused):
    // a file whose header reads but whose data does not decode fails here, at "Open", and is
    // skipped like any file that cannot be opened.
    const auto settled = [this] { return ready_ || loadError_ != 0; };
    QElapsedTimer clock;
    clock.start();
    while (!settled() && clock.elapsed() < QuickLoadMs) {
        mpv_event* ev =
            mpv_wait_event(player_.handle, static_cast<double>(QuickLoadMs - clock.elapsed()) / 1000.0);
        if (ev->event_id != MPV_EVENT_NONE)
            handle(ev);
    }
    if (!settled()) {
        // The device may be closed, even deleted, by what the window does meanwhile.
        const QPointer<MpvDevice> alive(this);
        const std::shared_ptr<DiskWait> wait = openWait_;
        const int left = OpenTimeoutMs - static_cast<int>(clock.elapsed());
        wait->until(
            [this, alive, settled] {
                if (!alive)
                    return false; // given up by its destructor
                drain();
                return settled();
            },
            left);
        // Closed meanwhile: its player is gone, even if the file had loaded just before (the
        // window's events that load it and those that close it can come in one turn).
        if (!alive || !player_.handle)
            return mcierr::DeviceNotReady;
    }
    if (!settled()) {
        // Timed out or given up. mpv's reader may be stuck in the disk for good, and ending the
        // player waits for it: it ends on a thread of its own.
        abandonPlayer();
        return mcierr::DeviceNotReady;
    }
    if (loadError_ != 0)
        return loadError_;
    leaves_.clear();
    settleSound();
    // The length is read once here, and followed as the decoder learns better.
    mpv_observe_property(player_.handle, 0, "duration", MPV_FORMAT_DOUBLE);
    listen();
    return 0;
}

void MpvDevice::listen() {
    mpv_set_wakeup_callback(
        player_.handle,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<MpvDevice*>(self), &MpvDevice::drain, Qt::QueuedConnection);
        },
        this);
}

int MpvDevice::play() {
    if (video_ && displayError_ != 0)
        return displayError_;
    if (!player_.handle)
        return mcierr::InvalidDeviceName;
    if (player_.serverAway) {
        playing_ = true;
        holdForServer();
        return 0;
    }
    if (!player_.setPaused(false))
        return mcierr::Driver;
    playing_ = true;
    stalledSeconds_ = 0;
    starvedSeconds_ = 0;
    stallTimer_.start();
    return 0;
}

int MpvDevice::pause() {
    serverTimer_.stop(); // the wait for the server starts again with the next play
    stallTimer_.stop();
    if (!player_.handle)
        return mcierr::InvalidDeviceName;
    if (!player_.setPaused(true))
        return mcierr::Driver;
    playing_ = false;
    return 0;
}

void MpvDevice::close() {
    unqueueFollower();
    if (leader_)
        leader_->unqueueFollower();
    const bool wasPlaying = playing_;
    playing_ = false;
    ++closes_;
    openWait_->abandon(); // a load under way (a player started afresh) is given up
    serverTimer_.stop();
    stallTimer_.stop();
    player_.serverAway = false;
    leaveDisplay();
    if (!player_.handle) {
        delete player_.carrier;
        return;
    }
    if (wasPlaying) {
        // Closed while it sounds: silent at once, not when it is destroyed.
        const char* stop[] = {"stop", nullptr};
        mpv_command_async(player_.handle, 0, stop);
    }
    abandonPlayer();
}

qint64 MpvDevice::position() const {
    if (!player_.handle)
        return 0;
    double pos = 0;
    if (mpv_get_property(player_.handle, "time-pos", MPV_FORMAT_DOUBLE, &pos) < 0 || pos < 0)
        return 0;
    // Played past the length: the header was wrong, and the length is at least this.
    const auto ms = static_cast<qint64>(pos * 1000.0);
    length_ = std::max(length_, ms);
    return ms;
}

void MpvDevice::drain() {
    // Handling an event may run the whole advance to the next item, which closes this device
    // and may delete it while the nested event loops run: check after every event.
    const QPointer<MpvDevice> alive(this);
    while (alive && player_.handle) {
        mpv_event* ev = mpv_wait_event(player_.handle, 0);
        if (ev->event_id == MPV_EVENT_NONE)
            break;
        handle(ev);
    }
}

void MpvDevice::handle(mpv_event* ev) {
    switch (ev->event_id) {
    case MPV_EVENT_START_FILE:
        entry_ = static_cast<mpv_event_start_file*>(ev->data)->playlist_entry_id;
        if (leaderEntry_ != 0) {
            player_.removeEntry(leaderEntry_); // played: the playlist keeps no trail of items
            leaderEntry_ = 0;
        }
        break;
    case MPV_EVENT_FILE_LOADED:
        loaded_ = true;
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        ready_ = loaded_;
        if (endOnceHeard_) {
            // Taken over and playing in the stream: from here its end is reported once heard.
            endOnceHeard_ = false;
            mpv_set_property_string(player_.handle, "gapless-audio", "no");
        }
        break;
    case MPV_EVENT_PROPERTY_CHANGE: {
        const auto* property = static_cast<mpv_event_property*>(ev->data);
        if (property->format == MPV_FORMAT_DOUBLE && qstrcmp(property->name, "duration") == 0) {
            const double seconds = *static_cast<double*>(property->data);
            if (seconds > 0 && ownLength_ == 0)
                length_ = static_cast<qint64>(seconds * 1000.0);
        } else if (property->format == MPV_FORMAT_STRING && qstrcmp(property->name, "current-ao") == 0) {
            followOutput(*static_cast<char**>(property->data));
        }
        break;
    }
    case MPV_EVENT_END_FILE: {
        const auto* end = static_cast<mpv_event_end_file*>(ev->data);
        if (reloadingFile_ && end->reason == MPV_END_FILE_REASON_STOP) {
            reloadingFile_ = false; // the file replaced by itself (askForServer)
            break;
        }
        if (!ready_) {
            loadError_ =
                errorNumber(end->reason == MPV_END_FILE_REASON_ERROR ? end->error : MPV_ERROR_LOADING_FAILED);
            break;
        }
        const bool wasPlaying = playing_;
        playing_ = false;
        stallTimer_.stop();
        if (follower_ && end->reason == MPV_END_FILE_REASON_EOF && end->playlist_entry_id == entry_)
            handOver(); // the player goes on with the follower's file
        if (end->reason == MPV_END_FILE_REASON_ERROR)
            Q_EMIT failed(errorNumber(end->error));
        else if (end->reason == MPV_END_FILE_REASON_EOF && wasPlaying)
            Q_EMIT finished();
        break;
    }
    default:
        break;
    }
}

void MpvDevice::abandonPlayer() {
    unqueueFollower();
    if (!player_.handle) {
        delete player_.carrier;
        return;
    }
    if (player_.picture)
        player_.picture->setViewer(nullptr); // its window is let go here, on the window's own thread
    const bool serverAway = player_.serverAway;
    endPlayer(std::move(player_));
    player_ = MpvPlayer{};
    player_.serverAway = serverAway;
}

} // namespace zypo
