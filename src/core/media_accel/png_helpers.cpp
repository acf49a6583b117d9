/*
 * Turns images, raw frames and image files into PNG bytes, with qimage_to_png as the one path to
 * the encoder. Failure travels as empty bytes, which save_png turns into false.
 */
#include "core/media_accel/png_helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <algorithm>

#include "core/layers/helpers.h"

namespace ov {

namespace {

constexpr char PNG_SIGNATURE[] = "\x89PNG\r\n\x1a\n";

}  // namespace

QByteArray qimage_to_png(const QImage& image) { return png_bytes(image); }

QByteArray rgba_frame_to_png(const QByteArray& data, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    // Counted in 64 bits so that large sizes cannot overflow an int. A 1920 x 1080 frame has rows
    // of 7680 bytes and must hold 8294400.
    const qint64 row = static_cast<qint64>(width) * 4;
    if (data.size() != row * height) return {};
    // This image borrows the caller's bytes without copying them, so it must not outlive data; it
    // is encoded before returning.
    const QImage frame(reinterpret_cast<const uchar*>(data.constData()), width, height, row, QImage::Format_RGBA8888);
    return qimage_to_png(frame);
}

QByteArray prepare_image_png(const QString& path, int width, int height) {
    const QSize target(std::max(1, width), std::max(1, height));
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0 && reader.size() == target) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) return {};
        // A file with the suffix but not the signature goes on to be decoded and encoded again.
        if (bytes.startsWith(QByteArray::fromRawData(PNG_SIGNATURE, 8))) return bytes;
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    image = image.convertToFormat(argb32());
    if (image.size() != target) {
        // A sliver of an image keeps at least one pixel across.
        const QSize fitted = image.size().scaled(target, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        if (fitted != image.size()) image = image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.size() == target) return qimage_to_png(image);
    QImage canvas(target, argb32());
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // An 800 x 400 image for a 400 x 400 target is by now 400 x 200 and lands at (0, 100).
        painter.drawImage((target.width() - image.width()) / 2, (target.height() - image.height()) / 2, image);
    }
    return qimage_to_png(canvas);
}

bool save_png(const QString& path, const QImage& image) {
    // Encoding comes before opening, because WriteOnly truncates: an image that cannot be encoded
    // leaves an existing file as it was.
    const QByteArray bytes = qimage_to_png(image);
    if (bytes.isEmpty()) return false;
    QFile file(path);
    // The flush brings out write errors that buffering would otherwise hide until the file closes.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace ov
