#pragma once
// Keys of the scene's render caches. Each key is a fixed sequence of values
// compared as a whole; revisions inside a key retire entries without a scan.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <variant>
#include <vector>

namespace ov {

// (frame, layer id, scale x 1000, frame revision, layer revision).
struct RasterProxyKey {
    int frame = 0;
    QString layer_id;
    int scale_key = 0;
    int frame_revision = 0;
    int layer_revision = 0;

    bool operator==(const RasterProxyKey&) const = default;
};

// One filtered image of one key of a layer. `cache_suffix` tells several images
// of one key apart ("" for the canvas image).
struct FilterCacheKey {
    int source_frame = 0;
    QString layer_id;
    int layer_revision = 0;
    int frame_revision = 0;
    int image_width = 0;
    int image_height = 0;
    QString filter_name;
    double filter_strength = 0.0;
    QString filter_color;
    QString adjustments_key;
    double preview_scale = 1.0;
    QString cache_suffix;

    bool operator==(const FilterCacheKey&) const = default;
};

// (layer id, layer revision, scale, canvas width, canvas height).
struct TextCacheKey {
    QString layer_id;
    int revision = 0;
    double scale = 1.0;
    int canvas_width = 0;
    int canvas_height = 0;

    bool operator==(const TextCacheKey&) const = default;
};

// The scene cache holds composites and output frames side by side, whose keys
// differ in length, so its key is an open sequence of plain values.
using CacheKeyPart = std::variant<bool, qint64, double, QString>;

struct SceneCacheKey {
    std::vector<CacheKeyPart> parts;

    bool operator==(const SceneCacheKey&) const = default;
};

inline size_t qHash(const RasterProxyKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.frame, key.layer_id, key.scale_key, key.frame_revision, key.layer_revision);
}

inline size_t qHash(const FilterCacheKey& key, size_t seed = 0) {
    seed = qHashMulti(seed, key.source_frame, key.layer_id, key.layer_revision, key.frame_revision, key.image_width,
                      key.image_height);
    return qHashMulti(seed, key.filter_name, key.filter_strength, key.filter_color, key.adjustments_key,
                      key.preview_scale, key.cache_suffix);
}

inline size_t qHash(const TextCacheKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.layer_id, key.revision, key.scale, key.canvas_width, key.canvas_height);
}

inline size_t qHash(const SceneCacheKey& key, size_t seed = 0) {
    for (const CacheKeyPart& part : key.parts) {
        seed = qHashMulti(seed, part.index());
        seed = std::visit([seed](const auto& value) { return qHashMulti(seed, value); }, part);
    }
    return seed;
}

}  // namespace ov

template <>
struct std::hash<ov::RasterProxyKey> {
    size_t operator()(const ov::RasterProxyKey& key) const noexcept { return ov::qHash(key); }
};
template <>
struct std::hash<ov::FilterCacheKey> {
    size_t operator()(const ov::FilterCacheKey& key) const noexcept { return ov::qHash(key); }
};
template <>
struct std::hash<ov::TextCacheKey> {
    size_t operator()(const ov::TextCacheKey& key) const noexcept { return ov::qHash(key); }
};
template <>
struct std::hash<ov::SceneCacheKey> {
    size_t operator()(const ov::SceneCacheKey& key) const noexcept { return ov::qHash(key); }
};
