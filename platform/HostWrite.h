#pragma once
// Writing a whole file so that it is either all there or not changed at all: a playlist the user
// saves over an old one must never be left half written, also on a network share, where a write
// that failed is often told only when the data is flushed (fsync) or the file closed.
#include <QByteArray>
#include <QString>
#include <functional>

namespace zypo {

enum class WholeWrite {
    Written,
    NotOpened, // no file could be made beside it (no such folder, no right to write there)
    Failed,    // made, but a write, the flush or the close failed
};
/// Writes `bytes` as the file at `hostPath` (a host path, also one with a name in Shift-JIS
/// bytes): into a new file beside it, flushed to the disk, then put in its place. Any file that
/// was there stays untouched unless the whole was Written. A new file gets the permissions the
/// user's umask gives; a file written over keeps its own.
WholeWrite writeHostFileWhole(const QString& hostPath, const QByteArray& bytes);

/// For tests: what flushing a written file returns (0, or -1 with errno set), in place of the
/// disk's own answer; an empty function gives the disk its say again.
void setFlushFault(std::function<int(int fd)> fault);

} // namespace zypo
