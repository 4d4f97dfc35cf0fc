#pragma once
// One opened media item on one engine. The transport (MMControl) owns the devices; the engines
// behind them (the MIDI sequencer, mpv, the scripted test device) report the end of an item or a
// failure while playing through the two signals, always on the UI thread from the event loop.
#include "platform/HostPath.h"

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <memory>

class QWidget;

namespace zypo {

/// What the transport's one question to the disk learned of an item's file before it opens it:
/// what the file system says of it, and its first bytes (FileHeadBytes at most). The backend and
/// the device take them from here instead of asking the disk again on the window's thread.
struct ItemFile {
    HostFacts facts;
    QByteArray head;
    /// The length its own data or index gives where its header says otherwise (a WAV cut
    /// short, a clip whose header counts no frames); 0: the decoder's length stands.
    qint64 ownLengthMs = 0;
};

class MediaDevice : public QObject {
    Q_OBJECT
public:
    ~MediaDevice() override = default;
    /// What the transport learned of the file this device is about to open (see ItemFile).
    void setItemFile(ItemFile file) {
        itemFile_ = std::move(file);
        itemFileKnown_ = true;
    }
    /// 0, or a media error number. Reads only what the status bar needs; plays nothing. An
    /// engine whose disk is slow to answer lets the window go on meanwhile (see DiskWait).
    virtual int open(const QString& hostPath) = 0;
    /// The open under way (waiting for its disk) returns at once, with an error.
    virtual void abandonOpen() {}
    /// Starts, or resumes after pause(). 0 or an error number.
    virtual int play() = 0;
    virtual int pause() = 0;
    virtual void close() = 0;
    virtual bool isPlaying() const = 0;
    /// Milliseconds.
    virtual qint64 length() const = 0;
    virtual qint64 position() const = 0;
    /// The item shows a picture (a video item).
    virtual bool usesWindows() const { return false; }
    /// The clip's own picture size, for "where … source".
    virtual QSize sourceSize() const { return {}; }
    virtual void setDisplay(QWidget* window) { (void)window; }
    virtual int setDestination(const QRect& rect) {
        (void)rect;
        return 0;
    }
    /// Whether a query on the same file ("open … alias", "where … source") may read this open
    /// device's facts instead of opening the file a second time. False for engines that must
    /// open the file again (a second instance may even be refused).
    virtual bool sharesFacts() const { return false; }
    /// The item carries on from the item that played just before it (the initial MIDI file):
    /// it starts in the state that one left, not in the engine's power-on state.
    virtual void setCarriesOn(bool carriesOn) { (void)carriesOn; }
    /// `next` (opened ahead of time) is to follow this item directly in continuous play. An
    /// engine that can go on from one item to the next in the same output stream queues it:
    /// once this item ends, `next` is already playing (its play() then only confirms it), with
    /// nothing between the two. Closing either undoes it. Others ignore it.
    virtual void queueFollower(MediaDevice* next) { (void)next; }

Q_SIGNALS:
    void finished();
    void failed(int error);

protected:
    /// The file's facts and first bytes as the transport learned them; nullptr when the device
    /// was opened without them (it then asks for itself).
    const ItemFile* itemFile() const { return itemFileKnown_ ? &itemFile_ : nullptr; }

private:
    ItemFile itemFile_;
    bool itemFileKnown_ = false;
};

/// Makes the device that suits a file. deviceType "Sequencer" asks for the MIDI device.
class MediaBackend {
public:
    virtual ~MediaBackend() = default;
    virtual std::unique_ptr<MediaDevice> create(const QString& hostPath, const QString& deviceType,
                                                int& error) = 0;
    /// As create, for a file whose first bytes are known (the engine is chosen by them).
    virtual std::unique_ptr<MediaDevice> createFor(const QString& hostPath, const ItemFile& file,
                                                   const QString& deviceType, int& error) {
        (void)file;
        return create(hostPath, deviceType, error);
    }
    /// Whether opening an item ahead of time (a standby device, see MMControl::prepare) pays:
    /// true for engines whose open takes a while.
    virtual bool wantsStandby() const { return false; }
};

} // namespace zypo
