#pragma once
// An mpv player as the media device makes one for an item: set up to open one local file and
// nothing beside it, its sound leaving alike for every item (float, the server's rate, stereo)
// so that one item can go on in another's player, its picture going where the item shows it.
#include "platform/media/SoundServer.h"

#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>

struct mpv_handle;
class QWindow;

namespace zypo {

class MpvPicture;

/// One mpv player with what goes where it goes: when an item goes on in the player of the item
/// before, and when the player is ended, all of it moves together.
struct MpvPlayer {
    mpv_handle* handle = nullptr;
    QPointer<QWindow> carrier;           // the window mpv's X11 output draws into
    std::shared_ptr<MpvPicture> picture; // or the picture it renders into memory (Wayland)
    // The sound server is away: mpv plays to its null output meanwhile, and a playing item
    // stands paused while mpv is asked four times a second to reconnect.
    bool serverAway = false;

    /// Pauses or resumes the player; false when mpv refuses.
    bool setPaused(bool paused) const;
    /// Loads a file into the player (`how`: mpv's "replace" or "append-play"), its sound spread
    /// to stereo when `upmixed`, from `seconds` in (0: from its top).
    bool loadFile(const QString& hostPath, bool upmixed, const char* how, double seconds) const;
    /// The id of the last entry of the player's playlist when it stands behind another (0: none).
    std::int64_t queuedEntry() const;
    /// Takes the entry with that id out of the player's playlist, if it is there.
    void removeEntry(std::int64_t id) const;
};

/// mpv's audio filter that spreads a mono sound to both sides at its full level.
extern const char* const MonoToStereo;

struct MpvOutputConfig {
    QString audio = {};   // "" = mpv's default, "null" for headless runs
    QString video = {};   // "" = a scaling output that works on X11, "null" for headless runs
    bool untimed = false; // play faster than real time (tests, soak runs)
    /// The rate a WAV item's sound is converted to before it leaves: the sound server's own
    /// (0: it leaves at its own rate). A clip's sound always keeps its own.
    int rate = 0;
    /// How long an item waits for a sound server that has gone away (or is not up yet) before
    /// it fails; meanwhile it stands paused, and goes on where it was once the server is back.
    int serverWaitMs = SoundServerWaitMs;
    /// A folder where each player writes mpv's own log ("" for none): how an item that was never
    /// heard went, read after the fact.
    QString logFolder = {};
};

/// What an item asks of its player.
struct MpvPlayerSetup {
    bool clip = false;     // a clip: its sound starts with its picture, deeper in the server's queue
    bool upmixed = false;  // a mono sound, spread to both sides
    std::int64_t wid = -1; // the carrier window mpv's X11 output draws into, or -1
    bool renders = false;  // no carrier: mpv renders the picture into memory
};

/// A new player, initialised and paused, with nothing loaded; nullptr when mpv cannot start.
/// `followsServer`: the player plays to its null output while its sound server is away, and
/// reports the output it has (the item then waits for the server).
mpv_handle* makeMpvPlayer(const MpvOutputConfig& output, const MpvPlayerSetup& setup, bool& followsServer);

} // namespace zypo
