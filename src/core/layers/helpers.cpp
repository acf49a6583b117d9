/*
 * Converts images to PNG bytes and back, tests them for visible pixels, and turns text into ids
 * and colours. Failure shows in the returned value: encoding gives empty bytes, decoding a
 * transparent image of the requested size, and colour parsing the caller's fallback. The functions
 * keep no state between calls, so png_bytes can run on several threads at once.
 */
#include "core/layers/helpers.h"

#include <QBuffer>
#include <QColor>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

#include "core/layers/png_decode.h"
#include "core/parallel_bands.h"

namespace ov {

QImage empty_image(double width, double height) {
    // The cast comes first, so 0.9 becomes 0 and is then raised to 1, as is -3; a QImage with a
    // zero side would be null.
    const int w = std::max(1, static_cast<int>(width));
    const int h = std::max(1, static_cast<int>(height));
    QImage image(w, h, argb32());
    image.fill(Qt::transparent);
    return image;
}

QByteArray png_bytes_with_quality(const QImage& image, int quality) {
    if (image.isNull()) return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    if (!writer.write(image)) return {};
    return out;
}

QByteArray png_bytes(const QImage& image) { return png_bytes_with_quality(image, 3); }

std::vector<QByteArray> png_bytes_many(const std::vector<QImage>& images) {
    if (images.size() == 1) return {png_bytes(images.front())};
    // Sized up front so that each band writes only its own elements and the vector never
    // reallocates under another thread.
    std::vector<QByteArray> bytes(images.size());
    for_each_band(0, static_cast<int>(images.size()), 1, [&](int first, int end) {
        for (int i = first; i < end; ++i) bytes[static_cast<std::size_t>(i)] = png_bytes(images[static_cast<std::size_t>(i)]);
    });
    return bytes;
}

QImage image_from_png(const QByteArray& data, double width, double height) {
    bool undecodable = false;
    return image_from_png(data, width, height, undecodable);
}

QImage image_from_png(const QByteArray& data, double width, double height, bool& undecodable) {
    undecodable = false;
    if (!data.isEmpty()) {
        // Without a value here the bytes go on to Qt's reader, so only a failure of both counts as
        // undecodable.
        if (std::optional<QImage> plain = decode_plain_png(data)) return std::move(*plain);
        QImage decoded = QImage::fromData(data, "PNG");
        if (!decoded.isNull()) return decoded.convertToFormat(argb32());
        undecodable = true;
    }
    return empty_image(width, height);
}

bool image_has_visible_alpha(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return false;
    if (!image.hasAlphaChannel()) return true;
    const QImage* src = &image;
    QImage converted;
    // Both formats keep alpha in the top byte of a 32-bit pixel, so qAlpha reads either directly;
    // others are converted first.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32) {
        converted = image.convertToFormat(QImage::Format_ARGB32);
        src = &converted;
    }
    const int w = src->width();
    for (int y = 0; y < src->height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(src->constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) != 0) return true;
        }
    }
    return false;
}

QString new_id(const QString& prefix) {
    // Id128 has no braces or dashes, and the fixed version digit comes 13th, so all 12 kept digits
    // are random.
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

QString _valid_color(const QString& value, const QString& fallback) {
    if (value.isEmpty()) return fallback;
    const QColor color = QColor::fromString(value);
    if (!color.isValid()) return fallback;
    return color.name(QColor::HexRgb).toUpper();
}

QString _valid_color(const Json& value, const QString& fallback) {
    if (value.is_null()) return fallback;
    return _valid_color(json_text(value), fallback);
}

QString timeline_color_for_seed(const QString& seed) {
    const QByteArray bytes = (seed.isEmpty() ? QStringLiteral("layer") : seed).toUtf8();
    quint32 hash = 2166136261u;
    for (char c : bytes) {
        // Without the unsigned cast, a signed char from non-ASCII UTF-8 would sign-extend and
        // alter the upper hash bits.
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    const int hue = static_cast<int>(hash % 360u);
    // The remainders keep saturation within 150 to 225 and value within 210 to 255, so every seed
    // gives a bright colour.
    const int saturation = 150 + static_cast<int>((hash >> 9) % 76u);
    const int value = 210 + static_cast<int>((hash >> 17) % 46u);
    return QColor::fromHsv(hue, saturation, value).name(QColor::HexRgb).toUpper();
}

QString timeline_color_for_seed(const Json* seed) {
    if (!seed || json_is_falsy(*seed)) return timeline_color_for_seed(QStringLiteral("layer"));
    return timeline_color_for_seed(json_text(*seed));
}

}  // namespace ov
