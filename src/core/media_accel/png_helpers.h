#pragma once
// PNG helpers of the exports and imports. Pure functions of their arguments,
// safe on worker threads; PNG is written by the model's encoder (quality 3).

#include <QByteArray>
#include <QImage>
#include <QString>

namespace ov {

// PNG bytes of the image; empty for a null image or on failure.
QByteArray qimage_to_png(const QImage& image);

// PNG bytes of a raw frame: width x height x 4 bytes of RGBA, straight alpha,
// rows without padding. Empty when the byte count is not exactly that.
QByteArray rgba_frame_to_png(const QByteArray& data, int width, int height);

// One image file fitted to width x height (each at least 1): read with its
// orientation applied, scaled with its aspect kept to the largest size that
// fits (small pictures are enlarged) and centred on a transparent canvas. A
// ".png" file of exactly that size comes back as its own bytes. Empty when
// the file cannot be read or decoded.
QByteArray prepare_image_png(const QString& path, int width, int height);

// Writes the image as a PNG file; whether that succeeded.
bool save_png(const QString& path, const QImage& image);

}  // namespace ov
