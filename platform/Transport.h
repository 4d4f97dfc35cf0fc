#pragma once
// The transport's state machine, behind the button strip (MMControl) that drives it and shows
// it: the device of the open item, the item before it that still plays (the initial MIDI file),
// and the item opened ahead (the standby). Opens ask the disk off the window's thread with a
// limit and can be given up; a start waits for the item before it; ends and failures come back
// as Done. The rules the playback logic relies on are listed in MMControl.h.
#include "platform/DiskWait.h"
#include "platform/HostPath.h"
#include "platform/MediaDevice.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zypo {

class DriveMap;

inline constexpr std::int32_t ModeNotOpen = 524;
inline constexpr std::int32_t ModeStopped = 525;
inline constexpr std::int32_t ModePlaying = 526;
inline constexpr std::int32_t ModePaused = 529;

class Transport : public QObject {
    Q_OBJECT
public:
    Transport(MediaBackend* backend, const DriveMap* drives);
    ~Transport() override;

    void setFileName(const QString& name) { fileName_ = name; }
    QString FileName() const { return fileName_; }
    void setDeviceType(const QString& type);
    void setUpdateInterval(std::int16_t ms);
    std::int16_t UpdateInterval() const { return updateInterval_; }
    void setDisplay(QWidget* window);
    /// Carries out "Open", "Play", "Pause", "Stop", "Close" at once; the result is in Error.
    void command(const QString& command);

    std::int16_t Error() const { return error_; }
    std::int32_t Mode() const;
    std::int32_t Length() const;
    std::int32_t Position() const;
    bool UsesWindows() const;
    bool StartFailed() const { return startFailed_; }
    bool isOpen() const { return current_ != nullptr; }

    void prepare(const QString& fileName);
    QString standbyFile() const { return standby_ ? standbyName_ : QString(); }
    void dropStandby();

    using DiskProbe = std::function<ItemFile(const QString& hostPath)>;
    static ItemFile readFileHead(const QString& hostPath);
    void setDiskProbe(DiskProbe probe, int limitMs);
    using DeviceOf = std::function<QString(const QString& hostPath)>;
    void setDeviceOf(DeviceOf deviceOf) { deviceOf_ = std::move(deviceOf); }

    bool isOpening() const {
        return std::find(openGenerations_.begin(), openGenerations_.end(), abandons_) !=
               openGenerations_.end();
    }
    void abandonOpen();
    bool OpenAbandoned() const { return openAbandoned_; }

    QString OpenHostPath() const { return current_ ? currentHost_ : QString(); }
    MediaDevice* openDevice(const QString& fileName) const;

    const QStringList& commandLog() const { return log_; }
    static constexpr qsizetype CommandLogKept = 256;
    void clearCommandLog() { log_.clear(); }

    /// Raises StatusUpdate as the interval timer does (while the interval is not 0 and an item
    /// is open).
    void fireStatusUpdate();

Q_SIGNALS:
    void Done(std::int16_t NotifyCode);
    void StatusUpdate();
    /// Something the buttons show may have changed (an item opened, closed or ended).
    void changed();

private:
    void logCommand(const QString& command);
    void doOpen();
    void doPlay();
    void doPause();
    void doClose();
    void onCurrentFinished();
    void onCurrentFailed(int error);
    void onPrecedingEnded();
    bool standbyFits(const HostFacts& file) const;
    /// Finds a drive path's host path and the file's facts, in one question to the disk.
    DiskWait::Result askDisk(const QString& fileName, QString& host, ItemFile& file);
    int openAbandonable(MediaDevice& device, const QString& host); // 0, an error, or -1: given up

    MediaBackend* backend_;
    const DriveMap* drives_;
    QString fileName_;
    QString deviceType_;
    std::int16_t updateInterval_ = 0;
    std::int16_t error_ = 0;
    QPointer<QWidget> display_;
    std::unique_ptr<MediaDevice> current_;
    QString currentFile_;
    QString currentHost_;
    std::unique_ptr<MediaDevice> preceding_;
    // The item opened ahead (prepare), to follow the playing one in continuous play. It is
    // dropped wherever the item it follows is left behind, so that it is never heard after a
    // choice that left it out:
    //  - the item closed outside an advance: Stop, another entry chosen, browsing, the type
    //    filter, a drive that went (main0::CloseItem);
    //  - another queue expanded while an item plays (main0::C1_Click);
    //  - the video window closed by the user (MVIDEO::Form_Unload);
    //  - single play chosen (main0::MenuSetti21_Click);
    //  - every entry of the list failed in a row, and play stops (main0::ReportMediaError);
    //  - the player ends.
    // An advance (the item's end, Next, Previous) takes it if it is the entry that comes next,
    // and drops it otherwise (doOpen).
    std::unique_ptr<MediaDevice> standby_;
    QString standbyName_;
    QString standbyHost_;
    qint64 standbySize_ = -1;
    qint64 standbyModified_ = -1;
    bool standbySpent_ = false; // it failed or ended while it waited
    bool paused_ = false;
    bool started_ = false; // "Play" was given to the current item
    bool waiting_ = false; // its start waits for the preceding item to end
    bool startFailed_ = false;
    QTimer statusTimer_;
    DiskWait diskWait_;
    std::vector<MediaDevice*> opening_;     // devices whose open is under way
    unsigned abandons_ = 0;                 // counts abandonOpen()
    std::vector<unsigned> openGenerations_; // the opens under way, by the abandons_ they began at
    DiskProbe diskProbe_ = readFileHead;
    int diskLimitMs_ = DiskAnswerLimitMs;
    DeviceOf deviceOf_;
    bool openAbandoned_ = false;
    QStringList log_;
};

} // namespace zypo
