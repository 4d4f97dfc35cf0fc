/*
 * Reads the kernel's mount table at /proc/self/mounts, splitting each line on blanks and taking
 * the second field as the mount point. mountedVolumes keeps the points under the removable-media
 * prefixes, mountPointOf picks the longest point that holds a path, and MountWatch keeps the table
 * open and signals each change to it.
 */
#include "platform/desktop/Volumes.h"

#include <QFile>
#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace zypo {

QStringList mountedVolumes() {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    QStringList volumes;
    if (!mounts.open(QIODevice::ReadOnly))
        return volumes;
    // With USER unset, the /run/media prefix falls back to root's directory.
    const QString user = qEnvironmentVariable("USER", QStringLiteral("root"));
    const QStringList prefixes{QStringLiteral("/media/"),
                               QStringLiteral("/run/media/") + user + QLatin1Char('/'),
                               QStringLiteral("/mnt/")};
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // Mount points escape blanks as \040.
        QString point = QString::fromUtf8(fields.at(1)).replace(QStringLiteral("\\040"), QStringLiteral(" "));
        for (const QString& p : prefixes)
            if (point.startsWith(p) && !volumes.contains(point))
                volumes.append(point);
    }
    return volumes;
}

QString mountPointOf(const QString& hostPath) {
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    QString best = QStringLiteral("/");
    if (!mounts.open(QIODevice::ReadOnly))
        return best;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        const QString point =
            QString::fromUtf8(fields.at(1)).replace(QStringLiteral("\\040"), QStringLiteral(" "));
        // A point holds the path when it is the root, equals the path, or is a prefix ending at a
        // component boundary: /mnt/a holds /mnt/a/x but not /mnt/ab.
        const bool holds =
            point == QLatin1String("/") || hostPath == point ||
            hostPath.startsWith(point.endsWith(QLatin1Char('/')) ? point : point + QLatin1Char('/'));
        // On equal lengths the earlier point is kept, and / stays the result when nothing longer
        // matches.
        if (holds && point.size() > best.size())
            best = point;
    }
    return best;
}

MountWatch::MountWatch(QObject* parent) : QObject(parent) {
    // The kernel marks the mount table with an exceptional condition whenever something is
    // mounted or unmounted; reading it through the same descriptor clears the mark.
    fd_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
        connect(notifier_, &QSocketNotifier::activated, this, &MountWatch::readTable);
    }
}

MountWatch::~MountWatch() {
    delete notifier_;
    if (fd_ >= 0)
        ::close(fd_);
}

void MountWatch::readTable() {
    char buf[4096];
    ::lseek(fd_, 0, SEEK_SET);
    // Only the read matters here; what is read is thrown away, and changed carries no data.
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
    Q_EMIT changed();
}

} // namespace zypo
