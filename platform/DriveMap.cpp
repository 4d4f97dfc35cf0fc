/*
 * Maps drive letters to host folders and converts drive paths such as C:\x to host paths and back.
 * The constructor fixes a base list, fixed_. refresh rebuilds drives_ from that base plus the
 * volumes a source function reports, giving new volumes letters from D upward. It remembers those
 * letters in given_, so a volume keeps its letter across refreshes and unmounts. lookup splits a
 * drive path into its host form, and HostLookup::find resolves names that differ in case or
 * encoding. toDrivePath picks the deepest drive root that holds a host path, and isReady checks a
 * root on a DiskWait thread.
 */
#include "platform/DriveMap.h"

#include "platform/desktop/Volumes.h"

#include "platform/DiskWait.h"
#include "platform/HostPath.h"

#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <memory>

namespace zypo {

// Letters are uppercased so that every later comparison with uppercased letters matches. The
// sorted list becomes fixed_, the base that every refresh starts from.
DriveMap::DriveMap(QList<Drive> drives) : drives_(std::move(drives)) {
    for (Drive& d : drives_)
        d.letter = d.letter.toUpper();
    sortDrives();
    fixed_ = drives_;
}

void DriveMap::sortDrives() {
    std::sort(drives_.begin(), drives_.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
}

// The map is refreshed at once, so drives_ includes the mounted volumes from the start.
void DriveMap::setVolumeSource(std::function<QStringList()> source) {
    volumes_ = std::move(source);
    refresh();
}

// Returns true only when the sorted letter/root list differs from the previous one. Without a
// source it returns false and leaves drives_ as it is.
bool DriveMap::refresh() {
    if (!volumes_)
        return false;
    QList<Drive> list = fixed_;
    // Letters in given_ count as taken even when their volume is not mounted now, so they stay
    // reserved. For example, with C fixed and D given to an unplugged stick, a new volume gets E.
    const auto taken = [&](QChar l) {
        for (const Drive& d : fixed_)
            if (d.letter == l)
                return true;
        for (const Drive& d : given_)
            if (d.letter == l)
                return true;
        return false;
    };
    const QStringList mounted = volumes_();
    for (const QString& v : mounted) {
        bool already = false;
        for (const Drive& d : list)
            already = already || d.hostRoot == v;
        if (already)
            continue;
        QChar letter;
        // A volume seen before gets back the letter it had.
        for (const Drive& d : given_)
            if (d.hostRoot == v)
                letter = d.letter;
        if (letter.isNull()) {
            char next = 'D';
            while (next <= 'Z' && taken(QChar(QLatin1Char(next))))
                ++next;
            if (next <= 'Z') {
                letter = QLatin1Char(next);
            } else {
                // Every letter has been had: the letter of a volume that is not mounted now is
                // given back (the one given longest ago, first in the list) and goes to this one.
                const auto gone = std::find_if(given_.cbegin(), given_.cend(),
                                               [&](const Drive& d) { return !mounted.contains(d.hostRoot); });
                if (gone == given_.cend())
                    continue; // every letter is in use
                letter = gone->letter;
                given_.erase(gone);
            }
            given_.append({letter, v});
        }
        list.append({letter, v});
    }
    const QList<Drive> before = drives_;
    drives_ = list;
    sortDrives();
    // Both lists are sorted, so comparing them entry by entry at the same positions is enough.
    bool same = before.size() == drives_.size();
    for (qsizetype i = 0; same && i < before.size(); ++i)
        same = before.at(i).letter == drives_.at(i).letter && before.at(i).hostRoot == drives_.at(i).hostRoot;
    return !same;
}

DriveMap DriveMap::fromSystem(SettingsStore* pins) {
    // C always starts as the host root "/". A letter pinned in the "Drives" settings replaces any
    // earlier entry with that letter, C included.
    QList<Drive> list{{QLatin1Char('C'), QStringLiteral("/")}};
    if (pins) {
        for (char l = 'A'; l <= 'Z'; ++l) {
            const QString folder = pins->read(QStringLiteral("Drives"), QString(QLatin1Char(l)), QString());
            if (folder.isEmpty())
                continue;
            const QChar letter = QLatin1Char(l);
            list.removeIf([&](const Drive& d) { return d.letter == letter; });
            // cleanPath removes a trailing slash or doubled separators, for example "/mnt/x/"
            // becomes "/mnt/x".
            list.append({letter, QDir::cleanPath(folder)});
        }
    }
    DriveMap map(list);
    // Removable volumes in mount order, read again whenever the drive lists look.
    map.setVolumeSource(&mountedVolumes);
    return map;
}

// The lookup ignores case, and an unknown letter gives an empty string.
QString DriveMap::hostRoot(QChar letter) const {
    letter = letter.toUpper();
    for (const Drive& d : drives_)
        if (d.letter == letter)
            return d.hostRoot;
    return {};
}

// The result is true only if the root is a directory that is readable and executable and the
// answer comes within the limit. No device is passed, so a silent drive is asked again on every
// call.
bool DriveMap::isReady(QChar letter) const {
    const QString root = hostRoot(letter);
    if (root.isEmpty())
        return false;
    // Asked on a thread of its own: a drive that does not answer is not ready.
    auto ready = std::make_shared<bool>(false);
    DiskWait wait;
    if (wait.askForList(
            [ready, root] {
                const QFileInfo info(root);
                *ready = info.isDir() && info.isReadable() && info.isExecutable();
            },
            DiskAnswerLimitMs) != DiskWait::Answered)
        return false;
    return *ready;
}

QChar DriveMap::readyOrC(QChar letter) const {
    // A null letter or a drive that is not ready gives 'C'.
    return !letter.isNull() && isReady(letter) ? letter.toUpper() : QChar(QLatin1Char('C'));
}

QString DriveMap::displayName(QChar letter) const {
    // For example, D with root /media/usb gives "d: [/media/usb]", and an unknown letter gives "x:
    // []".
    return QString(letter.toLower()) + QStringLiteral(": [") + hostRoot(letter) + QLatin1Char(']');
}

// Only an ASCII letter followed by ':' counts. It is returned uppercased, and "1:" gives a null
// QChar.
QChar driveLetterOf(const QString& drivePath) {
    if (drivePath.size() >= 2 && drivePath.at(1) == QLatin1Char(':') && drivePath.at(0).isLetter() &&
        drivePath.at(0).unicode() < 128)
        return drivePath.at(0).toUpper();
    return {};
}

// For example, "C:\" and "a" give "C:\a", while "C:\x" and "a" give "C:\x\a".
QString joinPath(const QString& folder, const QString& name) {
    if (folder.endsWith(QLatin1Char('\\')))
        return folder + name;
    return folder + QLatin1Char('\\') + name;
}

// Returns empty as soon as one part has no match, and later parts are not tried. The entries
// buffer is reused for each folder.
static QString resolveNames(const QString& root, const QStringList& parts) {
    // Folder by folder: the name as it is, else the entry that stands for it in a drive path (a
    // name in Shift-JIS bytes), else the same without regard to letter case.
    QString current = root;
    std::vector<HostEntry> entries;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        const QString exact =
            current.endsWith(QLatin1Char('/')) ? current + part : current + QLatin1Char('/') + part;
        // A name that exists as written costs no folder listing.
        if (hostFacts(exact).exists) {
            current = exact;
            continue;
        }
        listFolder(current, entries);
        QString found;
        for (const HostEntry& e : entries)
            if (e.text == part) {
                found = e.name;
                break;
            }
        for (const HostEntry& e : entries)
            if (found.isEmpty() && e.text.compare(part, Qt::CaseInsensitive) == 0)
                found = e.name;
        if (found.isEmpty())
            return {};
        current = current.endsWith(QLatin1Char('/')) ? current + found : current + QLatin1Char('/') + found;
    }
    return current;
}

// For example, "d:\Music\a.mid" with D on /media/usb gives exact "/media/usb/Music/a.mid", with
// parts Music and a.mid. mid(2) drops the "X:", so "C:foo" is read as "C:\foo", and doubled
// backslashes are skipped.
HostLookup DriveMap::lookup(const QString& drivePath) const {
    const QChar letter = driveLetterOf(drivePath);
    if (letter.isNull())
        return {};
    const QString root = hostRoot(letter);
    if (root.isEmpty())
        return {};
    QString rest = drivePath.mid(2);
    // A host name cannot hold a NUL; such a path names nothing.
    if (rest.contains(QChar(0)))
        return {};
    const QStringList parts = rest.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString& p : parts)
        if (p == QLatin1String("..") || p.contains(QLatin1Char('/')))
            return {}; // never let a drive path climb out of its drive or smuggle a host separator
    QString exact = root;
    for (const QString& p : parts)
        exact = exact.endsWith(QLatin1Char('/')) ? exact + p : exact + QLatin1Char('/') + p;
    return {exact, root, parts};
}

QString HostLookup::find() const {
    if (exact.isEmpty() || root.isEmpty() || hostFacts(exact).exists)
        return exact;
    const QString resolved = resolveNames(root, parts);
    return resolved.isEmpty() ? exact : resolved;
}

QString DriveMap::toDrivePath(const QString& hostPath) const {
    // A relative host path is first made absolute against the current directory.
    const QString clean = QDir::cleanPath(QFileInfo(hostPath).absoluteFilePath());
    const Drive* best = nullptr;
    for (const Drive& d : drives_) {
        const QString root = QDir::cleanPath(d.hostRoot);
        const bool holds =
            root == QLatin1String("/") || clean == root || clean.startsWith(root + QLatin1Char('/'));
        // The longest holding root wins, and "/" holds every path. For example, /media/usb/x with
        // C on / and D on /media/usb gives D:\x.
        if (holds && (!best || root.size() > QDir::cleanPath(best->hostRoot).size()))
            best = &d;
    }
    if (!best)
        return {};
    const QString root = QDir::cleanPath(best->hostRoot);
    // For the root itself the remainder is empty and splits into one empty name, so the result is
    // "D:\".
    QStringList names = clean.mid(root == QLatin1String("/") ? 1 : root.size() + 1).split(QLatin1Char('/'));
    for (QString& name : names)
        name = driveName(name);
    return QString(best->letter) + QStringLiteral(":\\") + names.join(QLatin1Char('\\'));
}

QString DriveMap::currentDirectory() const {
    const QString path = toDrivePath(QDir::currentPath());
    return path.isEmpty() ? QStringLiteral("C:\\") : path;
}

} // namespace zypo
