#pragma once
// What the WAV queue of MpvDevice (queueFollower) shares with the rest of the device.
#include <QString>
#include <cstdint>

struct mpv_handle;

namespace zypo {

/// mpv's audio filter that spreads a mono sound to both sides at its full level.
extern const char* const MonoToStereo;
/// What an item's RIFF header tells before mpv opens it, read in one go.
struct RiffFacts {
    int channels = 0;  // a WAV's, or an AVI's first sound stream's (0: none, or not read)
    bool clip = false; // an AVI file by its content, whatever its name
};
RiffFacts riffFacts(const QString& hostPath);
/// Takes the entry with that id out of the player's playlist, if it is there.
void removePlaylistEntry(mpv_handle* player, std::int64_t id);

} // namespace zypo
