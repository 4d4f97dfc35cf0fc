/*
 * Makes a hidden temporary file beside the target, gives it the old file's permission bits (or
 * 0666 masked by the umask), then writes, flushes and closes it and renames it over the target. On
 * any failure the temporary is unlinked instead. The flush goes through a test hook, swapped under
 * a mutex.
 */
#include "platform/HostWrite.h"

#include "platform/HostPath.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zypo {

namespace {

std::mutex faultMutex;
std::function<int(int)> flushFault;

int flush(int fd) {
    std::function<int(int)> fault;
    {
        const std::lock_guard lock(faultMutex);
        // The hook is copied under the lock and called after it is released, so a hook that blocks
        // never holds the mutex.
        fault = flushFault;
    }
    return fault ? fault(fd) : ::fsync(fd);
}

/// The process's umask, read without changing it (umask() sets as it reads).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("Umask:"))
                return static_cast<mode_t>(std::strtoul(line.mid(6).trimmed().constData(), nullptr, 8));
    // No readable Umask line: assume 022, so a new file gets 0666 & ~022 = 0644.
    return 022;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

void setFlushFault(std::function<int(int fd)> fault) {
    const std::lock_guard lock(faultMutex);
    flushFault = std::move(fault);
}

WholeWrite writeHostFileWhole(const QString& hostPath, const QByteArray& bytes) {
    const QByteArray target = hostBytes(hostPath);
    if (target.isEmpty() || target.endsWith('/'))
        return WholeWrite::NotOpened;
    const qsizetype slash = target.lastIndexOf('/');
    // "/m/a.lst" becomes "/m/.a.lst.XXXXXX": it stays in the same folder, so the rename stays on
    // one file system.
    QByteArray fresh = target.left(slash + 1) + '.' + target.mid(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
    if (fd < 0)
        return WholeWrite::NotOpened;
    struct stat old {};
    const mode_t mode =
        ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && flush(fd) == 0;
    // The close runs even after a failed write, and its own failure counts too.
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(fresh.constData(), target.constData()) != 0) {
        ::unlink(fresh.constData());
        return WholeWrite::Failed;
    }
    return WholeWrite::Written;
}

} // namespace zypo
