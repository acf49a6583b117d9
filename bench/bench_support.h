#pragma once
// Fixtures shared by the benchmarks.

#include <QImage>

namespace ov::bench {

// Seeded anti-aliased ink strokes on a transparent image: the same pixels for
// the same arguments. About 120 strokes make a sketch at 1920 x 1080; 360 a
// dense drawing.
QImage make_line_art(int width, int height, unsigned seed, int strokes);

}  // namespace ov::bench
