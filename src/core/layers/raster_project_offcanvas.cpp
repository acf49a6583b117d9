// RasterProject: off-canvas tiles, the sparse 128-pixel tiles that hold each
// key's drawing outside the canvas, with their region reads and writes.

#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>

#include "core/layers/raster_project.h"

namespace ov {

// ---- Whole keys --------------------------------------------------------------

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

// ---- Commits -----------------------------------------------------------------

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

void RasterProject::_commit_offcanvas_tiles(const std::vector<OffCanvasKey>& tile_keys) {
    std::vector<OffCanvasKey> pending;
    std::vector<QImage> images;
    for (const OffCanvasKey& key : tile_keys) {
        if (offcanvas_dirty.count(key) == 0) continue;
        const ImageHandle* image = offcanvas_decoded.peek(key);
        if (!image || !*image) continue;
        if (!image_has_visible_alpha(**image)) {
            commit_offcanvas(key);  // deletes the tile without encoding
            continue;
        }
        pending.push_back(key);
        images.push_back(**image);
    }
    if (pending.size() == 1) {
        images.clear();
        commit_offcanvas(pending.front());
        return;
    }
    if (pending.empty()) return;
    const QList<QByteArray> bytes = QtConcurrent::blockingMapped<QList<QByteArray>>(
        images, [](const QImage& image) { return png_bytes(image); });
    images.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        offcanvas_archive_entries.erase(pending[i]);
        offcanvas_encoded[pending[i]] = bytes[static_cast<qsizetype>(i)];
        offcanvas_dirty.erase(pending[i]);
    }
}

}  // namespace ov
