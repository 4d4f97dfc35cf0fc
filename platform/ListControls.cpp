// The browser's lists: the drives, the folders of a drive and the files of a folder, each read
// from its disk off the window's thread, with a limit for a disk that does not answer.
#include "platform/ListControls.h"

#include "platform/DiskWait.h"
#include "platform/DriveMap.h"
#include "platform/HostPath.h"
#include "platform/desktop/Volumes.h"

#include <QRegularExpression>
#include <QStyle>
#include <memory>

namespace zypo {

// A folder on a disk that does not answer within this (a network share gone silent) is shown
// as one that cannot be read; the window draws meanwhile. Until that question comes back, its
// share is not asked again: each further folder on it is shown so at once.
static constexpr int FolderLimitMs = 10000;

static bool listFolderPatiently(const HostLookup& where, std::vector<HostEntry>& entries) {
    if (where.exact.isEmpty())
        return false;
    auto listing = std::make_shared<std::pair<bool, std::vector<HostEntry>>>(false, std::vector<HostEntry>{});
    DiskWait wait;
    if (wait.askForList([listing, where] { listing->first = listFolder(where.find(), listing->second); },
                        FolderLimitMs, mountPointOf(where.exact)) != DiskWait::Answered)
        return false;
    entries = std::move(listing->second);
    return listing->first;
}

FileListBox::FileListBox(const DriveMap* drives, QWidget* parent) : ListBox(parent), drives_(drives) {
    setPattern(pattern_);
}

void FileListBox::setPath(const QString& drivePath) {
    path_ = drivePath;
}

QList<FileListBox::Mask> FileListBox::compileMasks(const QString& pattern) {
    QList<Mask> out;
    for (QString mask : pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        mask = mask.trimmed();
        // "*.mid": a name that ends so. The search tries every file of a tree against the
        // masks, and a pattern costs ten times what a comparison of endings does.
        const QString rest = mask.mid(1);
        if (mask.startsWith(QLatin1String("*.")) && !rest.contains(QLatin1Char('*')) &&
            !rest.contains(QLatin1Char('?')) && !rest.contains(QLatin1Char('[')))
            out.append({rest, {}});
        else
            out.append({{},
                        QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                           QRegularExpression::CaseInsensitiveOption)});
    }
    return out;
}

bool FileListBox::anyMatch(const QList<Mask>& masks, const QString& name) {
    for (const Mask& m : masks)
        if (m.ending.isEmpty() ? m.pattern.match(name).hasMatch()
                               : name.endsWith(m.ending, Qt::CaseInsensitive))
            return true;
    return false;
}

void FileListBox::setPattern(const QString& pattern) {
    pattern_ = pattern;
    masks_ = compileMasks(pattern);
}

bool FileListBox::Refresh() {
    QStringList none;
    return Refresh(none);
}

bool nameOrder(const QString& a, const QString& b) {
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

static void sortByName(QStringList& names) {
    std::sort(names.begin(), names.end(), nameOrder);
}

bool FileListBox::Refresh(QStringList& subfolders) {
    Clear();
    subfolders.clear();
    const HostLookup where = drives_->lookup(path_);
    if (where.exact.isEmpty())
        return false;
    // Files and folders in one pass; names starting with a dot are hidden and left out. The
    // kind of each entry comes with the listing (no look at each file). Names are shown as they
    // stand in drive paths (a name in Shift-JIS bytes read as such).
    std::vector<HostEntry> entries;
    const bool readable = listFolderPatiently(where, entries);
    showListing(entries, subfolders);
    return readable;
}

void FileListBox::showListing(const std::vector<HostEntry>& entries, QStringList& subfolders) {
    Clear();
    const QStringList shown = matching(entries, subfolders);
    leftOut_ = static_cast<int>(shown.size()) - AddItems(shown);
}

QStringList FileListBox::matching(const std::vector<HostEntry>& entries, QStringList& subfolders) const {
    subfolders.clear();
    QStringList shown;
    for (const HostEntry& e : entries) {
        // A backslash cannot stand in a drive path.
        if (e.text.startsWith(QLatin1Char('.')) || e.text.contains(QLatin1Char('\\')))
            continue;
        if (e.folder)
            subfolders.append(e.text);
        else if (e.file && anyMatch(masks_, e.text))
            shown.append(e.text);
    }
    sortByName(shown);
    sortByName(subfolders);
    return shown;
}

QString FileListBox::FileName() const {
    return List(currentRow());
}

// ---------------------------------------------------------------------------------------------

DirListBox::DirListBox(const DriveMap* drives, QWidget* parent) : QListWidget(parent), drives_(drives) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemActivated, this, &DirListBox::activate);
}

void DirListBox::activate(QListWidgetItem* item) {
    if (!item)
        return;
    const QString target = item->data(Qt::UserRole).toString();
    if (!setPath(target))
        Q_EMIT PathFailed(target);
}

/// Whether the folder is there and can be read; its host path as found on the disk in `host`.
static bool readableFolder(const HostLookup& where, QString& host) {
    if (where.exact.isEmpty())
        return false;
    auto answer = std::make_shared<std::pair<QString, HostFacts>>();
    DiskWait wait;
    if (wait.askForList(
            [answer, where] {
                answer->first = where.find();
                answer->second = hostFacts(answer->first);
            },
            FolderLimitMs, mountPointOf(where.exact)) != DiskWait::Answered)
        return false;
    host = answer->first;
    return answer->second.folder && answer->second.readable;
}

bool DirListBox::setPath(const QString& drivePath) {
    QString p = drivePath;
    const QChar letter = driveLetterOf(p);
    if (letter.isNull())
        return false;
    // C: alone means the drive's root.
    if (p.size() == 2)
        p += QLatin1Char('\\');
    p[0] = letter;
    if (p.size() > 3 && p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    QString host;
    if (!readableFolder(drives_->lookup(p), host))
        return false;
    // Use the folder names as the file system spells them.
    const QString spelled = drives_->toDrivePath(host);
    if (!spelled.isEmpty() && driveLetterOf(spelled) == letter)
        p = spelled;
    lastOnDrive_[letter] = p;
    const bool changed = p != path_;
    path_ = p;
    fill();
    if (changed)
        Q_EMIT Change();
    return true;
}

bool DirListBox::setDrive(QChar letter) {
    letter = letter.toUpper();
    if (!drives_->isReady(letter))
        return false;
    const QString last = lastOnDrive_.value(letter, QString(letter) + QStringLiteral(":\\"));
    if (setPath(last))
        return true;
    return setPath(QString(letter) + QStringLiteral(":\\"));
}

void DirListBox::fill() {
    // Asked before the list is touched: the transport and the menus work while a silent disk
    // is waited for, and nothing of the list may be half made meanwhile.
    std::vector<HostEntry> entries;
    listFolderPatiently(drives_->lookup(path_), entries);
    setUpdatesEnabled(false);
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QStringList parts = path_.mid(3).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString acc = path_.left(3);
    auto add = [this](const QIcon& icon, const QString& text, const QString& target, int depth) {
        auto* it = new QListWidgetItem(icon, QString(depth * 2, QLatin1Char(' ')) + text, this);
        it->setData(Qt::UserRole, target);
        return it;
    };
    QListWidgetItem* current = add(open, acc, acc, 0);
    int depth = 1;
    for (const QString& part : parts) {
        acc = joinPath(acc, part);
        current = add(open, part, acc, depth++);
    }
    QStringList subs;
    for (const HostEntry& e : entries)
        if (e.folder && !e.text.startsWith(QLatin1Char('.')) && !e.text.contains(QLatin1Char('\\')))
            subs.append(e.text);
    sortByName(subs);
    for (const QString& s : subs)
        add(closed, s, joinPath(path_, s), depth);
    setCurrentItem(current);
    setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------------------------

DriveListBox::DriveListBox(DriveMap* drives, QWidget* parent) : QComboBox(parent), drives_(drives) {
    reload();
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            Q_EMIT Change();
    });
    connect(new MountWatch(this), &MountWatch::changed, this, &DriveListBox::mountsChanged);
}

void DriveListBox::mountsChanged() {
    drives_->refresh();
    if (!showsMap())
        reload();
}

void DriveListBox::showPopup() {
    // The map is shared with the other drive lists: one of them may have read it anew already.
    drives_->refresh();
    if (!showsMap())
        reload();
    QComboBox::showPopup();
}

bool DriveListBox::showsMap() const {
    const QList<zypo::Drive>& now = drives_->drives();
    if (now.size() != count())
        return false;
    for (int i = 0; i < count(); ++i)
        if (itemData(i).toString() != QString(now.at(i).letter) ||
            itemText(i) != drives_->displayName(now.at(i).letter))
            return false;
    return true;
}

void DriveListBox::reload() {
    const QChar shown = DriveLetter();
    int i = -1;
    {
        const QSignalBlocker block(this);
        clear();
        for (const zypo::Drive& d : drives_->drives())
            addItem(drives_->displayName(d.letter), QVariant(QString(d.letter)));
        i = findData(QVariant(QString(shown)));
        const int c = findData(QVariant(QStringLiteral("C")));
        setCurrentIndex(i >= 0 ? i : (c >= 0 ? c : 0));
    }
    if (i < 0 && !shown.isNull()) {
        lost_ = shown;
        Q_EMIT Change();
        lost_ = QChar();
    }
}

QChar DriveListBox::DriveLetter() const {
    const QString s = currentData().toString();
    return s.isEmpty() ? QChar() : s.at(0);
}

void DriveListBox::setDrive(QChar letter) {
    const int i = findData(QVariant(QString(letter.toUpper())));
    if (i >= 0)
        setCurrentIndex(i);
}

} // namespace zypo
