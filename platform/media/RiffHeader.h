#pragma once
// The RIFF headers of WAV and AVI files, read from the first bytes of the file: what the player
// needs before mpv has opened the file. Any bytes may come in; nothing is trusted.
#include <QByteArray>

namespace zypo {

/// The channel count a RIFF WAV's header gives, or an AVI's for its first sound stream (0: not
/// such a file, no sound, or not within `head`).
int riffChannelsOf(const QByteArray& head);
/// Whether `head` is the start of an AVI file (a RIFF form of type "AVI "), whatever its name.
bool riffIsClip(const QByteArray& head);

} // namespace zypo
