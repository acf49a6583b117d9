#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

namespace ov {

// A fast reader for the PNG form the program writes: 8-bit RGBA or RGB, not
// interlaced, with no chunks but IHDR, pHYs, IDAT and IEND, every CRC and the
// zlib checksum intact and nothing after IEND. Any other PNG, and any damage,
// gives nothing: the caller reads those with Qt, so no result ever differs
// from Qt's.

// The image as QImage::fromData(bytes, "PNG").convertToFormat(
// QImage::Format_ARGB32_Premultiplied) gives it: the same pixels, format and
// dots per meter.
std::optional<QImage> decode_plain_png(const QByteArray& bytes);

}  // namespace ov
