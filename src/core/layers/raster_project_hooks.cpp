// RasterProject: the smallest working forms of the cache, off-canvas, mask and
// text operations that the frame and structure code calls. Each group below is
// replaced by the full implementation in its own file.

#include "core/layers/raster_project.h"

#include <cmath>

#include "core/numeric.h"

namespace ov {

// ---- Memory and caches: invalidations ----------------------------------------

void RasterProject::touch_frame(int frame, const QString& layer_id) {
    ++frame_revisions[FrameKey{frame, layer_id}];
    filter_cache.remove_if([&](const FilterCacheKey& key, const QImage&) { return key.layer_id == layer_id; });
    _invalidate_raster_proxy_cache(frame, layer_id);
}

void RasterProject::touch_layer(const QString& layer_id) {
    if (Layer* target = layer(layer_id)) target->touch();
    invalidate_layer_filter_cache(layer_id);
    _invalidate_raster_proxy_cache(std::nullopt, layer_id);
    text_cache.remove_if([&](const TextCacheKey& key, const QImage&) { return key.layer_id == layer_id; });
}

void RasterProject::invalidate_layer_filter_cache(const QString& layer_id) {
    filter_cache.remove_if([&](const FilterCacheKey& key, const QImage&) { return key.layer_id == layer_id; });
}

void RasterProject::_invalidate_raster_proxy_cache(std::optional<int> frame, const std::optional<QString>& layer_id) {
    raster_proxy_cache.remove_if([&](const RasterProxyKey& key, const QImage&) {
        return (!frame || key.frame == *frame) && (!layer_id || key.layer_id == *layer_id);
    });
}

// ---- Memory and caches: trims (no budgets yet, so nothing is evicted) --------

int RasterProject::_decode_batch_trim_interval() const { return 8; }

void RasterProject::_trim_decoded_cache(std::optional<int>, const std::set<FrameKey>&) {}

void RasterProject::_trim_offcanvas_cache(std::optional<int>) {}

// ---- Off-canvas tiles: whole keys --------------------------------------------

std::vector<OffCanvasKey> RasterProject::_offcanvas_keys_for_frame_layer(int frame, const QString& layer_id) const {
    std::set<OffCanvasKey> found;
    auto collect = [&](const OffCanvasKey& key) {
        if (key.frame == frame && key.layer_id == layer_id) found.insert(key);
    };
    for (const auto& entry : offcanvas_encoded) collect(entry.first);
    for (const auto& entry : offcanvas_archive_entries) collect(entry.first);
    for (const auto& node : offcanvas_decoded) collect(node.key);
    std::vector<OffCanvasKey> ordered(found.begin(), found.end());
    std::sort(ordered.begin(), ordered.end(), [](const OffCanvasKey& a, const OffCanvasKey& b) {
        return a.tile_y != b.tile_y ? a.tile_y < b.tile_y : a.tile_x < b.tile_x;
    });
    return ordered;
}

void RasterProject::clear_offcanvas_frame(int frame, const QString& layer_id) {
    const std::vector<OffCanvasKey> tiles = _offcanvas_keys_for_frame_layer(frame, layer_id);
    if (tiles.empty()) return;
    for (const OffCanvasKey& tile : tiles) {
        offcanvas_encoded.erase(tile);
        offcanvas_archive_entries.erase(tile);
        offcanvas_decoded.erase(tile);
        offcanvas_dirty.erase(tile);
    }
    ++offcanvas_revision;
    touch_frame(frame, layer_id);
}

void RasterProject::duplicate_offcanvas_frame(std::optional<int> source_frame_value, int target_frame,
                                              const QString& layer_id) {
    clear_offcanvas_frame(target_frame, layer_id);
    if (!source_frame_value) return;
    for (const OffCanvasKey& tile : _offcanvas_keys_for_frame_layer(*source_frame_value, layer_id)) {
        const OffCanvasKey target{target_frame, layer_id, tile.tile_x, tile.tile_y};
        if (const ImageHandle* image = offcanvas_decoded.peek(tile)) {
            auto copy = std::make_shared<QImage>(**image);
            offcanvas_decoded.put(target, copy, copy->sizeInBytes());
            offcanvas_dirty.insert(target);
        } else if (auto bytes = offcanvas_encoded.find(tile); bytes != offcanvas_encoded.end()) {
            offcanvas_encoded[target] = bytes->second;
        } else if (auto member = offcanvas_archive_entries.find(tile); member != offcanvas_archive_entries.end()) {
            offcanvas_archive_entries[target] = member->second;
        }
    }
    ++offcanvas_revision;
    scene_cache.clear();
}

void RasterProject::commit_offcanvas(const OffCanvasKey& key) {
    if (offcanvas_dirty.count(key) == 0) return;
    const ImageHandle* image = offcanvas_decoded.peek(key);
    if (!image || !*image) return;
    offcanvas_archive_entries.erase(key);
    if (image_has_visible_alpha(**image)) {
        offcanvas_encoded[key] = png_bytes(**image);
    } else {
        offcanvas_encoded.erase(key);
        offcanvas_decoded.erase(key);
    }
    offcanvas_dirty.erase(key);
}

// ---- Layer masks: in-memory masks only (archived masks are not read yet) -----

bool RasterProject::has_layer_mask(const QString& layer_id) const {
    auto mask = layer_masks.find(layer_id);
    if (mask != layer_masks.end() && !mask->second.isNull()) return true;
    return layer_mask_archive_entries.count(layer_id) != 0;
}

QImage RasterProject::layer_mask(const QString& layer_id) {
    auto mask = layer_masks.find(layer_id);
    return mask == layer_masks.end() ? QImage() : mask->second;
}

// ---- Text layers: a transparent render until text drawing exists -------------

QImage RasterProject::render_text_layer(const Layer&, double scale) {
    scale = clamp(scale, 0.02, 4.0);
    return empty_image(std::max(1, round_half_even(width * scale)), std::max(1, round_half_even(height * scale)));
}

}  // namespace ov
