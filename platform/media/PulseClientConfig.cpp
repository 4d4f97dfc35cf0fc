#include "platform/media/PulseClientConfig.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zypo {

namespace {
const char* const ConfigVariable = "PULSE_CLIENTCONFIG";
const char* const OwnPrefix = "zypo-sound-client-";

bool readable(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isReadable();
}

/// A folder that is really a folder (not a link to one), ours, and closed to everybody else.
bool privateFolder(const QString& folder) {
    struct stat st {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

/// Whether `path` is our own regular file, writable by nobody else, holding exactly `bytes`.
/// A link is not followed.
bool holdsOwn(const QString& path, const QByteArray& bytes) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                (st.st_mode & 022) == 0 && st.st_size == bytes.size();
    if (same) {
        QByteArray held(bytes.size(), Qt::Uninitialized);
        same = ::read(fd, held.data(), static_cast<size_t>(held.size())) == held.size() && held == bytes;
    }
    ::close(fd);
    return same;
}

/// Writes `bytes` to `path` through a file made afresh beside it (never one that was there, nor
/// through a link), readable by us alone, then put in its place whole.
bool writeOwn(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray fresh = target + ".new-" + QByteArray::number(::getpid());
    ::unlink(fresh.constData());
    const int fd = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    if (::close(fd) != 0 || !written || ::rename(fresh.constData(), target.constData()) != 0) {
        ::unlink(fresh.constData());
        return false;
    }
    return true;
}
} // namespace

QString soundClientConfigInUse() {
    // The order the sound library looks in: the file the environment names, the user's own
    // (where PULSE_CONFIG_PATH says, else ~/.pulse, else the XDG configuration folder), and the
    // system's.
    if (qEnvironmentVariableIsSet(ConfigVariable))
        return QFileInfo(qEnvironmentVariable(ConfigVariable)).absoluteFilePath();
    QStringList candidates;
    if (qEnvironmentVariableIsSet("PULSE_CONFIG_PATH")) {
        candidates << qEnvironmentVariable("PULSE_CONFIG_PATH") + QStringLiteral("/client.conf");
    } else {
        const QString home = QDir::homePath();
        candidates << home + QStringLiteral("/.pulse/client.conf");
        const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
        candidates << (xdg.isEmpty() ? home + QStringLiteral("/.config") : xdg) +
                          QStringLiteral("/pulse/client.conf");
    }
    candidates << QStringLiteral("/etc/pulse/client.conf");
    for (const QString& c : candidates)
        if (readable(c))
            return QFileInfo(c).absoluteFilePath();
    return {};
}

QString soundClientConfigWithoutSharedMemory(const QString& inUse) {
    QStringList includes;
    if (!inUse.isEmpty()) {
        includes << inUse;
        // The library reads a configuration's ".d" folder after it, in name order, but not for
        // a file it is told to include: those are named one by one.
        const QDir extra(inUse + QStringLiteral(".d"));
        for (const QString& name : extra.entryList({QStringLiteral("*.conf")}, QDir::Files, QDir::Name))
            includes << extra.filePath(name);
    }
    QString text =
        QStringLiteral("# Written by zypo for its own sound clients: what the user's configuration says,\n"
                       "# with sound sent through the socket rather than shared memory.\n");
    for (const QString& path : includes) {
        // A comment sign or a line break in a name would cut the include short: rather than
        // drop part of the user's configuration, nothing is changed.
        if (path.contains(QLatin1Char('#')) || path.contains(QLatin1Char(';')) ||
            path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
            return {};
        text += QStringLiteral(".include ") + path + QLatin1Char('\n');
    }
    text += QStringLiteral("enable-shm = no\nenable-memfd = no\n");
    return text;
}

bool sendSoundThroughTheSocket() {
    const QString inUse = soundClientConfigInUse();
    // A player started from one (the environment passed on) already has such a file, and a
    // file that included itself would never end being read.
    if (QFileInfo(inUse).fileName().startsWith(QLatin1String(OwnPrefix)))
        return true;
    const QString text = soundClientConfigWithoutSharedMemory(inUse);
    if (text.isEmpty())
        return false;
    // The file lives only in a folder that is ours alone: in a shared one (/tmp) another user
    // could write it first, or rewrite it while the player runs, and every new sound connection
    // reads it again (a server to send the sound to, a program to start). Without such a folder
    // the player does without the file.
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!privateFolder(folder))
        return false;
    // Named by its content: players started with different configurations keep theirs, and
    // one started again finds its file as it left it.
    const QByteArray bytes = text.toUtf8();
    const QString name = QLatin1String(OwnPrefix) +
                         QStringLiteral("%1.conf").arg(QString::fromLatin1(
                             QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)));
    const QString path = QDir(folder).filePath(name);
    if (!holdsOwn(path, bytes) && !writeOwn(path, bytes))
        return false;
    return qputenv(ConfigVariable, QFile::encodeName(path));
}

} // namespace zypo
