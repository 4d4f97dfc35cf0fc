#pragma once
// The length a WAV or AVI file holds by its own data, for the files whose header says otherwise:
// a WAV cut short (its data chunk claims more than the file holds: a download broken off, a copy
// from a damaged disk), and a clip whose header counts no frames (as some old tools wrote them),
// whose index counts them. A file whose header can be believed gets 0, and the decoder's length
// stands. Any bytes may come in; what is read is bounded whatever the file claims.
#include <QByteArray>
#include <QtGlobal>

class QIODevice;

namespace zypo {

/// The length in milliseconds of the data a WAV really holds when its file ends before its
/// data chunk says; 0 when the header's length stands, or `head` is no WAV's.
qint64 wavLengthCutShort(const QByteArray& head, qint64 fileSize);

/// The length in milliseconds a clip's index gives (idx1, or the OpenDML index) when its header
/// counts no frames; 0 when the header counts them, or no index can be read. Reads `file` past
/// `head` for the index only then.
qint64 clipLengthFromIndex(const QByteArray& head, QIODevice& file, qint64 fileSize);

/// Either of the above, for whichever the file is.
qint64 riffOwnLengthMs(const QByteArray& head, QIODevice& file, qint64 fileSize);

} // namespace zypo
