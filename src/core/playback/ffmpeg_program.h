#pragma once
// The FFmpeg program the waveform extraction runs: the shared discovery,
// replaceable so tests can make it find nothing or a stub.

#include <QString>
#include <functional>

namespace ov {

using FfmpegFinder = std::function<QString(const QString& explicit_path)>;

// The program for `explicit_path` (or the standard places when empty), as an
// absolute path; empty when none.
QString locate_ffmpeg(const QString& explicit_path);

// Replaces locate_ffmpeg's search; an empty function restores the default.
void set_ffmpeg_finder(FfmpegFinder finder);

}  // namespace ov
