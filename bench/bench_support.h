#pragma once
// Fixtures shared by the benchmarks.

#include <QImage>
#include <QString>

namespace ov::bench {

// Seeded anti-aliased ink strokes on a transparent image: the same pixels for
// the same arguments. About 120 strokes make a sketch at 1920 x 1080; 360 a
// dense drawing.
QImage make_line_art(int width, int height, unsigned seed, int strokes);

// Points the settings store and the per-user folders into `folder` (test
// mode on), so that a benchmarked window reads and writes nothing of the
// user's.
void use_user_folders_in(const QString& folder);

}  // namespace ov::bench
