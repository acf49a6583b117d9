#pragma once
// The reference window's rules that need no window: file kinds, the movie
// time of a frame, the seek tolerance, the direction of a playback step and
// the clock text of the info line.

#include <QString>
#include <QtGlobal>

namespace ov {

enum class ReferenceKind { image, movie, unsupported };

// By the lower-case extension of the file name.
ReferenceKind reference_kind(const QString& path);

// round((frame - start) / fps seconds) in ms, never below 0, ties to even;
// clamped to the movie's length when it is known (> 0). fps below 1 counts as 1.
qint64 reference_position_ms(int frame, int start, double fps, qint64 duration_ms);

// How far a playing movie may drift before it is corrected: at least 45 ms
// and at least one and a half frames.
int reference_seek_tolerance_ms(double fps);

// A loop from the last frames back to the first counts as a step forward.
bool is_forward_wrap(int previous, int frame, int start, int end);

// Whole seconds as "mm:ss"; minutes do not wrap at 60.
QString reference_clock_text(qint64 ms);

}  // namespace ov
