#pragma once
// How a closed mpv player is ended: on a thread of its own, its carrier window taken down after.
#include "platform/media/MpvPlayer.h"

namespace zypo {

/// Ends a player without waiting for it. A closed player goes silent at once (the close
/// stopped it); its end takes mpv a few milliseconds (outputs shut down, threads joined), or
/// for ever when its reader is stuck in a silent disk.
/// The player moves here whole: its carrier (taken out of its display window) or its picture's
/// renderer goes with it.
void endPlayer(MpvPlayer player);

} // namespace zypo
