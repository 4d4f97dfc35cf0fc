#pragma once
// The browser's lists: drives, folders and the files of a folder. Setting the folder raises
// Change before the call returns, as the playback logic expects.
#include "platform/ListBox.h"

#include <QComboBox>
#include <QHash>
#include <QRegularExpression>
#include <vector>

namespace zypo {

class DriveMap;
struct HostEntry;

/// The order the lists show names in: without regard to letter case, then by code.
bool nameOrder(const QString& a, const QString& b);

/// The files of one folder whose names match a ";"-separated list of masks, without regard to
/// letter case, sorted by name; names starting with a dot are left out.
class FileListBox : public ListBox {
    Q_OBJECT
public:
    FileListBox(const DriveMap* drives, QWidget* parent = nullptr);
    QString Path() const { return path_; }
    void setPath(const QString& drivePath);
    QString Pattern() const { return pattern_; }
    void setPattern(const QString& pattern);
    /// Reads the folder again. False when it cannot be listed (the list is then empty).
    bool Refresh();
    /// Refresh, handing back the folder's subfolders (dot-names left out, sorted by name) from
    /// the same listing: a search of a tree lists each folder once.
    bool Refresh(QStringList& subfolders);
    /// Shows a listing of its folder asked for elsewhere (a search asks for each folder's
    /// listing with what else it needs to know of it, in one question), as Refresh would.
    void showListing(const std::vector<HostEntry>& entries, QStringList& subfolders);
    /// What showListing would show of a listing, in its order (all of it, past the list's
    /// limit too), and its subfolders; the list stays as it is.
    QStringList matching(const std::vector<HostEntry>& entries, QStringList& subfolders) const;
    /// How many matching files the last listing held beyond what the list can take.
    int LeftOut() const { return leftOut_; }
    /// The selected name, or empty.
    QString FileName() const;

private:
    int leftOut_ = 0;
    const DriveMap* drives_;
    QString path_;
    QString pattern_ = QStringLiteral("*.*");
    /// One ";"-separated mask: "*.ext" (the usual kind) is told by its ending, any other by
    /// its pattern.
    struct Mask {
        QString ending; // ".ext" for "*.ext", else empty
        QRegularExpression pattern;
    };
    QList<Mask> masks_;
    static QList<Mask> compileMasks(const QString& pattern);
    static bool anyMatch(const QList<Mask>& masks, const QString& name);
};

/// The folder tree of one drive: the folders from the root down to the current one, then the
/// current folder's subfolders. A double-click (or Enter) on an entry makes it the current folder.
class DirListBox : public QListWidget {
    Q_OBJECT
public:
    DirListBox(const DriveMap* drives, QWidget* parent = nullptr);
    QString Path() const { return path_; }
    /// Makes a folder current and raises Change. False, with nothing changed, when the folder
    /// cannot be read (drive not ready, folder gone, no permission).
    bool setPath(const QString& drivePath);
    /// Shows the folder last current on that drive (its root at first). False when not ready.
    bool setDrive(QChar letter);

Q_SIGNALS:
    void Change();
    /// A folder chosen in the list could not be read.
    void PathFailed(const QString& drivePath);

private:
    void fill();
    void activate(QListWidgetItem* item);
    const DriveMap* drives_;
    QString path_;
    QHash<QChar, QString> lastOnDrive_;
};

/// The drives, as "c: [/]". Choosing one (by the user or the program) raises Change. The list
/// shows the system's drives as they are: the volumes are read again when the list drops down
/// and when the system's mount table changes.
class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    DriveListBox(DriveMap* drives, QWidget* parent = nullptr);
    /// The shown drive's text, "c: [/]".
    QString Drive() const { return currentText(); }
    QChar DriveLetter() const;
    /// Shows a drive; raises Change when it differs from the one shown.
    void setDrive(QChar letter);
    /// Fills the list from the drive map. When the drive shown has gone, C: is shown and Change
    /// raised, so the browser follows.
    void reload();
    /// While the Change for a drive that has gone is raised: that drive's letter; else null.
    QChar LostDrive() const { return lost_; }
    void showPopup() override;

Q_SIGNALS:
    void Change();

private:
    void mountsChanged();
    /// The list shows the drive map's drives as they are now.
    bool showsMap() const;
    DriveMap* drives_;
    QChar lost_;
};

} // namespace zypo
