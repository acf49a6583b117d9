#pragma once
// Where a project's linked sound is on disk.

#include <QString>

namespace ov {

// The linked sound's path as playback and the exports open it: blanks
// trimmed, a leading "~" made the home folder, then absolute and cleaned.
// Empty stays empty.
QString resolved_audio_path(const QString& audio_path);

}  // namespace ov
