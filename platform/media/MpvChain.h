#pragma once
// What the WAV queue of MpvDevice (queueFollower) shares with the rest of the device.
#include <QString>

namespace zypo {

/// What an item's RIFF header tells before mpv opens it, read in one go.
struct RiffFacts {
    int channels = 0;    // a WAV's, or an AVI's first sound stream's (0: none, or not read)
    bool clip = false;   // an AVI file by its content, whatever its name
    qint64 lengthMs = 0; // what its own data or index gives, where the header says otherwise
};
RiffFacts riffFacts(const QString& hostPath);

} // namespace zypo
