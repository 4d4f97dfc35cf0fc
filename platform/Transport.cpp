// The transport's state machine (see Transport.h): opens, starts, ends and the standby.
#include "platform/Transport.h"

#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "platform/MediaErrors.h"
#include "platform/desktop/Volumes.h"
#include "platform/media/RiffLength.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>

namespace zypo {

Transport::Transport(MediaBackend* backend, const DriveMap* drives) : backend_(backend), drives_(drives) {
    connect(&statusTimer_, &QTimer::timeout, this, &Transport::fireStatusUpdate);
}

Transport::~Transport() {
    statusTimer_.stop();
    if (standby_)
        standby_->close();
    if (current_)
        current_->close();
    if (preceding_)
        preceding_->close();
}

// A device may be closed from inside its own signal (the end of an item runs the advance, which
// closes it): it is stopped now and deleted from the event loop.
static void retire(std::unique_ptr<MediaDevice>& device) {
    if (!device)
        return;
    device->disconnect();
    device->close();
    device.release()->deleteLater();
}

void Transport::setDeviceType(const QString& type) {
    deviceType_ = type;
    logCommand(QStringLiteral("DeviceType=") + type);
}

void Transport::logCommand(const QString& command) {
    // A player left running for weeks gives millions of commands: the older half goes, now and then.
    if (log_.size() >= 2 * CommandLogKept)
        log_.remove(0, log_.size() - CommandLogKept);
    log_ << command;
}

void Transport::setUpdateInterval(std::int16_t ms) {
    updateInterval_ = ms;
    if (ms > 0)
        statusTimer_.start(ms);
    else
        statusTimer_.stop();
}

void Transport::setDisplay(QWidget* window) {
    display_ = window;
    if (current_)
        current_->setDisplay(window);
}

void Transport::command(const QString& command) {
    logCommand(command == QLatin1String("Open") ? command + QLatin1Char(' ') + fileName_ : command);
    error_ = 0;
    if (command == QLatin1String("Open"))
        doOpen();
    else if (command == QLatin1String("Play"))
        doPlay();
    else if (command == QLatin1String("Pause"))
        doPause();
    else if (command == QLatin1String("Close") || command == QLatin1String("Stop"))
        doClose();
    else
        error_ = mcierr::UnrecognizedCommand;
    Q_EMIT changed();
}

ItemFile Transport::readFileHead(const QString& hostPath) {
    ItemFile item{hostFacts(hostPath), {}};
    QFile file;
    if (item.facts.file && openHostFile(hostPath, file)) {
        item.head = file.read(FileHeadBytes); // the disk answers for the data too
        item.ownLengthMs = riffOwnLengthMs(item.head, file, item.facts.size);
    }
    return item;
}

void Transport::setDiskProbe(DiskProbe probe, int limitMs) {
    diskProbe_ = std::move(probe);
    diskLimitMs_ = limitMs;
}

DiskWait::Result Transport::askDisk(const QString& fileName, QString& host, ItemFile& file) {
    // The name is looked for (its case matched) with the file's facts, in the one question.
    const HostLookup where = drives_ ? drives_->lookup(fileName) : HostLookup::plain(fileName);
    if (where.exact.isEmpty()) {
        host.clear();
        return DiskWait::Answered;
    }
    auto answer = std::make_shared<std::pair<QString, ItemFile>>();
    const QString device = deviceOf_ ? deviceOf_(where.exact) : mountPointOf(where.exact);
    const DiskWait::Result result = diskWait_.askDevice(
        [answer, probe = diskProbe_, where] {
            answer->first = where.find();
            answer->second = probe(answer->first);
        },
        diskLimitMs_, device);
    if (result == DiskWait::Answered) {
        host = answer->first;
        file = std::move(answer->second);
    }
    return result;
}

void Transport::abandonOpen() {
    diskWait_.abandon();
    for (MediaDevice* device : opening_)
        device->abandonOpen();
    ++abandons_;
}

int Transport::openAbandonable(MediaDevice& device, const QString& host) {
    // The device may wait for its disk, and the window goes on meanwhile: the user may give the
    // open up then, whatever the device answers in the end.
    const unsigned abandonsBefore = abandons_;
    opening_.push_back(&device);
    const int err = device.open(host);
    opening_.erase(std::find(opening_.begin(), opening_.end(), &device));
    return abandons_ != abandonsBefore ? -1 : err;
}

void Transport::doOpen() {
    // Under way until it returns, unless given up meanwhile (see isOpening).
    openGenerations_.push_back(abandons_);
    const auto done = qScopeGuard([this] { openGenerations_.pop_back(); });
    const QString type = deviceType_;
    deviceType_.clear();
    openAbandoned_ = false;
    const QString fileName = fileName_;
    QString host;
    ItemFile file;
    const unsigned abandonsBefore = abandons_;
    DiskWait::Result asked = askDisk(fileName, host, file);
    if (abandons_ != abandonsBefore)
        asked = DiskWait::Abandoned; // given up while its disk was asked, whatever it answered
    switch (asked) {
    case DiskWait::Answered:
        if (host.isEmpty()) {
            error_ = mcierr::FileNotFound;
            return;
        }
        break;
    case DiskWait::Abandoned:
        // The user stopped, chose another entry or quit while the disk was silent: whatever
        // that did stands, and this open leaves no trace.
        openAbandoned_ = true;
        error_ = mcierr::FileRead;
        return;
    case DiskWait::TimedOut:
        error_ = mcierr::FileRead;
        return;
    }
    int err = 0;
    std::unique_ptr<MediaDevice> device;
    if (standby_ && type.isEmpty() && host == standbyHost_) {
        if (!standbySpent_ && standbyFits(file.facts))
            device = std::move(standby_); // opened ahead of time: nothing left to do
        else
            dropStandby();
    }
    // A standby that is not taken may already sound, queued behind the item that has ended.
    if (standby_ && standby_->isPlaying())
        dropStandby();
    if (device) {
        device->disconnect(this);
    } else {
        device = backend_ ? backend_->createFor(host, file, type, err) : nullptr;
        if (!device) {
            error_ = static_cast<std::int16_t>(err ? err : mcierr::CannotLoadDriver);
            return;
        }
        device->setItemFile(std::move(file));
        err = openAbandonable(*device, host);
        if (err != 0) {
            device->close();
            openAbandoned_ = err < 0;
            error_ = static_cast<std::int16_t>(err < 0 ? mcierr::FileRead : err);
            return;
        }
    }
    // The item open so far plays on to its end if it is playing (the initial MIDI file);
    // otherwise it has nothing more to do. An item opened behind one that was started starts
    // in the state that one leaves.
    device->setCarriesOn(current_ && started_);
    if (current_) {
        retire(preceding_);
        if (current_->isPlaying()) {
            preceding_ = std::move(current_);
            preceding_->disconnect(this);
            connect(preceding_.get(), &MediaDevice::finished, this, &Transport::onPrecedingEnded);
            connect(preceding_.get(), &MediaDevice::failed, this, &Transport::onPrecedingEnded);
        } else {
            retire(current_);
        }
    }
    current_ = std::move(device);
    currentFile_ = fileName;
    currentHost_ = host;
    paused_ = false;
    started_ = false;
    waiting_ = false;
    connect(current_.get(), &MediaDevice::finished, this, &Transport::onCurrentFinished);
    connect(current_.get(), &MediaDevice::failed, this, &Transport::onCurrentFailed);
    if (display_)
        current_->setDisplay(display_);
}

void Transport::prepare(const QString& fileName) {
    if (!backend_ || !backend_->wantsStandby())
        return;
    QString host;
    ItemFile file;
    const unsigned abandonsBefore = abandons_;
    if (askDisk(fileName, host, file) != DiskWait::Answered || abandons_ != abandonsBefore ||
        host.isEmpty() || !file.facts.file)
        return;
    if (standby_ && host == standbyHost_ && standbyFits(file.facts))
        return; // ready already
    dropStandby();
    int err = 0;
    std::unique_ptr<MediaDevice> device = backend_->createFor(host, file, QString(), err);
    if (!device)
        return;
    device->setItemFile(file);
    if (openAbandonable(*device, host) != 0) {
        // A file that does not open is left to its own Open, which reports it; one given up
        // will not come next.
        device->close();
        return;
    }
    standby_ = std::move(device);
    standbySpent_ = false;
    // What happens to it while it waits (its file gone or damaged under it) is kept: such a
    // standby is not taken, and its Open opens the file afresh and meets the error there.
    connect(standby_.get(), &MediaDevice::failed, this, [this] { standbySpent_ = true; });
    connect(standby_.get(), &MediaDevice::finished, this, [this] { standbySpent_ = true; });
    standbyName_ = fileName;
    standbyHost_ = host;
    standbySize_ = file.facts.size;
    standbyModified_ = file.facts.modifiedNs;
    // Continuous play: the item that plays now is followed by this one.
    if (current_ && current_->isPlaying() && !paused_)
        current_->queueFollower(standby_.get());
}

bool Transport::standbyFits(const HostFacts& file) const {
    // The file the standby was opened from, unchanged since.
    return file.size == standbySize_ && file.modifiedNs == standbyModified_;
}

void Transport::dropStandby() {
    retire(standby_);
    standbyName_.clear();
    standbyHost_.clear();
}

void Transport::doPlay() {
    if (!current_) {
        error_ = mcierr::InvalidDeviceName;
        return;
    }
    if (paused_ && waiting_) {
        paused_ = false;
        return;
    }
    if (waiting_)
        return;
    if (current_->isPlaying() && !paused_) {
        // Playing already: also an item queued behind the one before it, which went straight on.
        started_ = true;
        return;
    }
    started_ = true;
    if (preceding_ && preceding_->isPlaying()) {
        waiting_ = true;
        paused_ = false;
        return;
    }
    const int err = current_->play();
    if (err != 0) {
        error_ = static_cast<std::int16_t>(err);
        started_ = false;
        return;
    }
    paused_ = false;
}

void Transport::doPause() {
    if (!current_) {
        error_ = mcierr::InvalidDeviceName;
        return;
    }
    if (waiting_) {
        paused_ = true;
        return;
    }
    if (!current_->isPlaying())
        return;
    const int err = current_->pause();
    if (err != 0)
        error_ = static_cast<std::int16_t>(err);
    else
        paused_ = true;
}

void Transport::doClose() {
    retire(preceding_);
    retire(current_);
    currentFile_.clear();
    paused_ = started_ = waiting_ = false;
}

void Transport::onPrecedingEnded() {
    retire(preceding_);
    if (waiting_ && !paused_) {
        waiting_ = false;
        const int err = current_ ? current_->play() : 0;
        if (err != 0) {
            started_ = false;
            error_ = static_cast<std::int16_t>(err);
            startFailed_ = true;
            Q_EMIT Done(8);
        }
    }
    Q_EMIT changed();
}

void Transport::onCurrentFinished() {
    if (!started_)
        return;
    started_ = false;
    Q_EMIT Done(1);
}

void Transport::onCurrentFailed(int error) {
    error_ = static_cast<std::int16_t>(error);
    startFailed_ = false;
    started_ = false;
    Q_EMIT Done(8);
}

std::int32_t Transport::Mode() const {
    if (!current_)
        return ModeNotOpen;
    if (paused_)
        return ModePaused;
    if (waiting_ || current_->isPlaying())
        return ModePlaying;
    return ModeStopped;
}

std::int32_t Transport::Length() const {
    if (!current_)
        return 0;
    const qint64 ms = current_->length();
    return static_cast<std::int32_t>(std::clamp<qint64>(ms, 0, INT32_MAX));
}

std::int32_t Transport::Position() const {
    if (!current_ || waiting_)
        return 0;
    return static_cast<std::int32_t>(std::clamp<qint64>(current_->position(), 0, INT32_MAX));
}

bool Transport::UsesWindows() const {
    return current_ && current_->usesWindows();
}

MediaDevice* Transport::openDevice(const QString& fileName) const {
    if (current_ && currentFile_.compare(fileName, Qt::CaseInsensitive) == 0)
        return current_.get();
    return nullptr;
}

void Transport::fireStatusUpdate() {
    if (updateInterval_ != 0 && current_)
        Q_EMIT StatusUpdate();
}

} // namespace zypo
