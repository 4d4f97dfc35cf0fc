#pragma once
// The media transport as the playback logic has it: a strip of Prev, Next, Play, Pause and Stop
// buttons with the properties, commands and events of the transport behind it (Transport, which
// opens and drives the media devices). Properties and events carry the names the logic uses.
//
// Rules the logic relies on:
//  - "Open" while another item is open keeps that item: if it is playing (the initial MIDI
//    file) it plays on to its end and is then closed quietly; the new item's "Play" waits for it,
//    so two items never sound at once and the initial file's state is in force first.
//  - DeviceType applies to the next "Open" only; every other item gets the device that suits
//    its content.
//  - After "Play" the transport raises Done(1) when the item has played to its end, Done(8)
//    when it failed while playing or when its held start failed (StartFailed), with the
//    failure's number in Error.
//  - StatusUpdate is raised every UpdateInterval ms while the interval is not 0 and an item is
//    open.
//  - A button click raises its event with Cancel; the transport's own action runs only when
//    the handler leaves Cancel False (only Pause has one that the logic uses).
#include "platform/Transport.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class QToolButton;

namespace zypo {

class DriveMap;

class MMControl : public QWidget {
    Q_OBJECT
public:
    MMControl(MediaBackend* backend, const DriveMap* drives, QWidget* parent = nullptr);

    // Written properties.
    void setFileName(const QString& name) { transport_.setFileName(name); }
    QString FileName() const { return transport_.FileName(); }
    // Notify, Wait, Shareable and TimeFormat are set by the playback procedures as the control
    // they were written for had them; here every command completes before it returns (Wait),
    // an item's end always comes as Done (Notify), no device is shared, and times are always
    // milliseconds: the values change nothing.
    void setNotify(bool) {}
    void setWait(bool) {}
    void setShareable(bool) {}
    void setDeviceType(const QString& type) { transport_.setDeviceType(type); }
    void setTimeFormat(std::int32_t) {}
    void setUpdateInterval(std::int16_t ms) { transport_.setUpdateInterval(ms); }
    std::int16_t UpdateInterval() const { return transport_.UpdateInterval(); }
    void sethWndDisplay(QWidget* window) { transport_.setDisplay(window); }
    /// Carries out "Open", "Play", "Pause", "Stop", "Close" at once; the result is in Error.
    void setCommand(const QString& command) { transport_.command(command); }

    // Read properties.
    std::int16_t Error() const { return transport_.Error(); }
    std::int32_t Mode() const { return transport_.Mode(); }
    std::int32_t Length() const { return transport_.Length(); }
    std::int32_t Position() const { return transport_.Position(); }
    bool UsesWindows() const { return transport_.UsesWindows(); }
    /// The last Done(8) came from an item whose start failed (after the item ahead of it, the
    /// initial MIDI file, had ended), not from an item that failed while playing.
    bool StartFailed() const { return transport_.StartFailed(); }

    /// Opens the item that is likely to come next on a standby device, so that the "Open" of that
    /// file finds it loaded and ready (continuous play hands over with no open in between). One
    /// standby at most: another prepare replaces it; the Open of that file takes it, unless the
    /// file has changed since. (A video item still sets up its picture when its window is
    /// given, but its load and first frame are done.)
    void prepare(const QString& fileName) { transport_.prepare(fileName); }
    /// The file name of the standby device, or empty.
    QString standbyFile() const { return transport_.standbyFile(); }
    /// Closes the standby: it holds its file (and threads, and a window for a clip) for nothing
    /// once what it was opened for will not come.
    void dropStandby() { transport_.dropStandby(); }

    /// Before a file is opened (ahead of time too), the disk is asked about it off the UI
    /// thread: what the file system says of it, once its first bytes have been read. A disk
    /// that does not answer within the limit fails the item (FileRead); meanwhile the window
    /// goes on, and Stop, another entry or the end of the player give the open up.
    using DiskProbe = Transport::DiskProbe;
    static ItemFile readFileHead(const QString& hostPath) { return Transport::readFileHead(hostPath); }
    void setDiskProbe(DiskProbe probe, int limitMs) { transport_.setDiskProbe(std::move(probe), limitMs); }
    /// The device a file's questions go to (the mount point that holds it, by default): while a
    /// question to a device is out past its limit, the items on it fail at once (tests name
    /// devices of their own).
    using DeviceOf = Transport::DeviceOf;
    void setDeviceOf(DeviceOf deviceOf) { transport_.setDeviceOf(std::move(deviceOf)); }
    /// Whether Play has something to open while nothing is open (the entry chosen in a list):
    /// Play is then offered, and PlayClick is raised for its owner to open it.
    void setOpenable(std::function<bool()> openable);
    /// Shows the buttons as the transport and the owner's lists stand now (an entry chosen, or
    /// none, while nothing is open).
    void refreshButtons() { updateButtons(); }
    /// An "Open" is under way (its disk answers slowly) and has not been given up.
    bool isOpening() const { return transport_.isOpening(); }
    /// The open that waits for its disk (if any) is given up, the device's own read of the file
    /// too; it leaves the transport as it is.
    void abandonOpen() { transport_.abandonOpen(); }
    /// The last "Open" was given up while it waited for its disk: not an error to report.
    bool OpenAbandoned() const { return transport_.OpenAbandoned(); }

    /// The host path the open item was opened from (empty when nothing is open).
    QString OpenHostPath() const { return transport_.OpenHostPath(); }
    /// The device of the open item when its file name is `fileName` (for "put … destination").
    MediaDevice* openDevice(const QString& fileName) const { return transport_.openDevice(fileName); }

    /// What was asked of the transport lately, in order: "DeviceType=…", "Open …", "Play",
    /// "Close", …: the last CommandLogKept commands at least, never more than twice that.
    const QStringList& commandLog() const { return transport_.commandLog(); }
    static constexpr qsizetype CommandLogKept = Transport::CommandLogKept;
    void clearCommandLog() { transport_.clearCommandLog(); }

    /// Raises StatusUpdate as the interval timer does (while the interval is not 0 and an item
    /// is open).
    void fireStatusUpdate() { transport_.fireStatusUpdate(); }

    // Button presses, as a click on the strip makes them.
    void clickPrev();
    void clickNext();
    void clickPlay();
    void clickPause();
    void clickStop();

Q_SIGNALS:
    void Done(std::int16_t NotifyCode);
    void PrevClick(bool& Cancel);
    void NextClick(bool& Cancel);
    void PlayClick(bool& Cancel);
    void PauseClick(bool& Cancel);
    void StopClick(bool& Cancel);
    void StatusUpdate();

private:
    void updateButtons();

    Transport transport_;
    std::function<bool()> openable_;
    QToolButton* buttons_[5] = {};
};

} // namespace zypo
