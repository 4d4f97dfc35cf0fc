// WAV items that follow WAVs or clips, and clips that follow clips, go on in one mpv player and
// one output stream: the item opened ahead (the standby) is queued in the playing item's player
// and takes that player over at the end, with the window a clip's picture is drawn into. The
// rest of the device is in MpvDevice.cpp.
#include "platform/media/MpvChain.h"

#include "platform/HostPath.h"
#include "platform/media/MpvDevice.h"
#include "platform/media/MpvPicture.h"
#include "platform/media/RiffHeader.h"
#include "platform/media/RiffLength.h"

#include <QFile>
#include <QMetaObject>
#include <QWindow>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mpv/client.h>

namespace zypo {

RiffFacts riffFacts(const QString& hostPath) {
    QFile file;
    if (!openHostFile(hostPath, file))
        return {};
    const QByteArray head = file.read(FileHeadBytes);
    return {riffChannelsOf(head), riffIsClip(head), riffOwnLengthMs(head, file, file.size())};
}

void MpvDevice::settleSound() {
    // What the decoder gives, as it will leave: the output of an item loaded paused may not be
    // set up yet.
    std::int64_t channels = 0, rate = 0;
    mpv_get_property(player_.handle, "audio-params/channel-count", MPV_FORMAT_INT64, &channels);
    mpv_get_property(player_.handle, "audio-params/samplerate", MPV_FORMAT_INT64, &rate);
    if (channels > 0 && rate > 0)
        leaves_ = QStringLiteral("%1 Hz, %2 ch")
                      .arg(output_.rate > 0 ? output_.rate : rate)
                      .arg(upmixed_ ? 2 : channels);
}

void MpvDevice::queueFollower(MediaDevice* next) {
    auto* follower = qobject_cast<MpvDevice*>(next);
    if (!follower || follower == this || !player_.handle || !follower->player_.handle || player_.serverAway ||
        follower->player_.serverAway || restarting_ || follower->leader_)
        return;
    // A clip goes on in a clip's player only, whose video output draws into a carrier window
    // (or renders into memory for a window to paint) that the follower takes over with the
    // player; a sound's player has no video output. A WAV goes on in either. A clip that
    // cannot show its picture fails at its start: it keeps its own player, and nothing goes on
    // in it.
    const auto keepsItsPlayer = [](const MpvDevice& d) { return d.video_ && d.displayError_ != 0; };
    if ((follower->video_ && !video_) || keepsItsPlayer(*this) || keepsItsPlayer(*follower))
        return;
    // Only a sound that leaves as this one's does: the stream stays as it was opened for this
    // item, and a sound of another rate or channel count would be converted to it.
    if (leaves_.isEmpty() || leaves_ != follower->leaves_)
        return;
    unqueueFollower();
    endOnceHeard_ = false; // the queued file's end goes straight on in turn
    // If mpv has finished this item's file already (a short item; its end not yet handled
    // here), the queued file starts at once, as it would have had it been queued in time.
    if (!player_.loadFile(follower->path_, follower->upmixed_, "append-play", 0))
        return;
    const std::int64_t id = player_.queuedEntry();
    if (id == 0)
        return; // nothing stands behind this item's file (it had ended, and the file plays)

    // At this item's end mpv goes straight on with the queued file, its sound in the same
    // stream right behind this one's (and the end is reported as the last sound is handed to
    // the stream, not once it has been heard).
    mpv_set_property_string(player_.handle, "gapless-audio", "yes");
    follower_ = follower;
    followerEntry_ = id;
    follower->leader_ = this;
}

void MpvDevice::unqueueFollower() {
    if (!follower_)
        return;
    follower_->leader_ = nullptr;
    follower_ = nullptr;
    if (player_.handle) {
        // Its entry goes (if mpv has just gone on to it, that stops it: this item has ended and
        // the follower plays from its own player if it comes), and this item's end is reported
        // once it has been heard again.
        player_.removeEntry(followerEntry_);
        mpv_set_property_string(player_.handle, "gapless-audio", "no");
    }
    followerEntry_ = 0;
}

void MpvDevice::handOver() {
    MpvDevice* follower = follower_;
    follower_ = nullptr;
    follower->leader_ = nullptr;
    // This device's drain ends here; the follower's takes the rest. A clip's carrier, or the
    // renderer of its picture, goes with the player: its video output draws into it.
    MpvPlayer player = std::move(player_);
    player_.handle = nullptr;
    player_.carrier = nullptr;
    player_.serverAway = player.serverAway;
    serverTimer_.stop();
    if (player.picture)
        player.picture->setViewer(nullptr);
    leaveDisplay();
    follower->adopt(std::move(player));
    follower->leaderEntry_ = entry_;
    followerEntry_ = 0;
}

void MpvDevice::adopt(MpvPlayer player) {
    abandonPlayer(); // its own, loaded for the open, is done with
    player_.handle = player.handle;
    if (QWindow* carrier = player.carrier) {
        // Out of the ending item's window, which goes with that item: unmapped until this
        // item's window takes it in (setDisplay), where it shows what mpv has drawn since.
        carrier->hide();
        carrier->setParent(nullptr);
        player_.carrier = carrier;
    }
    player_.picture = std::move(player.picture);
    showAgain();
    listen();
    QMetaObject::invokeMethod(this, &MpvDevice::drain, Qt::QueuedConnection);
    // Its end is to be reported once heard, unless another item is queued behind it in turn;
    // but only once its sound goes on in the player's stream: where mpv sets the sound of the
    // file it goes on with up and meets "no" there (the taking over comes first on a busy
    // machine), it keeps the stream only if the sound before is still queued, and sets up a
    // new one otherwise, with a gap.
    endOnceHeard_ = true;
    player_.serverAway = player.serverAway;
    playing_ = true;
    lastPosition_ = -1;
    stalledSeconds_ = 0;
    starvedSeconds_ = 0;
    if (player_.serverAway)
        holdForServer();
    else
        stallTimer_.start();
}

} // namespace zypo
