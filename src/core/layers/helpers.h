#pragma once
// Key shapes of the frame and tile stores and the small image, id and colour
// helpers shared by every image-handling module.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <compare>
#include <functional>
#include <type_traits>
#include <vector>

#include "core/json_util.h"

namespace ov {

// (frame, layer id): keys the frame store and the decoded-image cache.
struct FrameKey {
    int frame = 0;
    QString layer_id;

    bool operator==(const FrameKey&) const = default;
    std::strong_ordering operator<=>(const FrameKey& other) const {
        if (auto c = frame <=> other.frame; c != 0) return c;
        const int s = QString::compare(layer_id, other.layer_id);
        return s < 0 ? std::strong_ordering::less : s > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
};

// (frame, layer id, tile x, tile y): one TILE_SIZE tile outside the canvas.
struct OffCanvasKey {
    int frame = 0;
    QString layer_id;
    int tile_x = 0;
    int tile_y = 0;

    bool operator==(const OffCanvasKey&) const = default;
    std::strong_ordering operator<=>(const OffCanvasKey& other) const {
        if (auto c = FrameKey{frame, layer_id} <=> FrameKey{other.frame, other.layer_id}; c != 0) return c;
        if (auto c = tile_x <=> other.tile_x; c != 0) return c;
        return tile_y <=> other.tile_y;
    }
    FrameKey frame_key() const { return {frame, layer_id}; }
};

inline size_t qHash(const FrameKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.frame, key.layer_id);
}
inline size_t qHash(const OffCanvasKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.frame, key.layer_id, key.tile_x, key.tile_y);
}

inline constexpr std::array<const char*, 12> LAYER_TIMELINE_COLORS{
    "#4FC3F7", "#FFB74D", "#81C784", "#BA68C8", "#F06292", "#64B5F6",
    "#AED581", "#FF8A65", "#4DB6AC", "#FFD54F", "#7986CB", "#E57373"};

// max(low, min(high, value)) in that order: low > high gives low, NaN gives high.
template <class V, class L, class H>
constexpr auto clamp(V value, L low, H high) {
    using T = std::common_type_t<V, L, H>;
    return std::max<T>(static_cast<T>(low), std::min<T>(static_cast<T>(high), static_cast<T>(value)));
}

// The format of every working raster image.
constexpr QImage::Format argb32() { return QImage::Format_ARGB32_Premultiplied; }

// A transparent image; each side truncated toward zero, then at least 1.
QImage empty_image(double width, double height);

// PNG bytes from Qt's PNG writer at quality 3; empty for a null image.
QByteArray png_bytes(const QImage& image);
// png_bytes of each image, encoded side by side on the global pool; the same
// bytes as one by one, in the same order.
std::vector<QByteArray> png_bytes_many(const std::vector<QImage>& images);
// PNG bytes at the writer's default level (for comparison in benchmarks).
QByteArray png_bytes_with_quality(const QImage& image, int quality);

// Decodes PNG bytes into argb32(), or gives empty_image(width, height) when the
// bytes are empty or do not decode as PNG.
QImage image_from_png(const QByteArray& data, double width, double height);
// As above; `undecodable` tells whether non-empty bytes failed to decode.
QImage image_from_png(const QByteArray& data, double width, double height, bool& undecodable);

// True when at least one pixel has non-zero alpha; false for a null or empty image.
bool image_has_visible_alpha(const QImage& image);

// prefix + the first 12 lower-case hex digits of a new random UUID.
QString new_id(const QString& prefix);

// "#RRGGBB" (upper case, alpha dropped) for a valid colour name, else fallback.
QString _valid_color(const QString& value, const QString& fallback);
QString _valid_color(const Json& value, const QString& fallback);

// A stable "#RRGGBB" colour for any seed; an empty seed counts as "layer".
QString timeline_color_for_seed(const QString& seed);
// Missing (nullptr), null, empty, zero or false count as "layer".
QString timeline_color_for_seed(const Json* seed);

}  // namespace ov

template <>
struct std::hash<ov::FrameKey> {
    size_t operator()(const ov::FrameKey& key) const noexcept { return ov::qHash(key); }
};
template <>
struct std::hash<ov::OffCanvasKey> {
    size_t operator()(const ov::OffCanvasKey& key) const noexcept { return ov::qHash(key); }
};
