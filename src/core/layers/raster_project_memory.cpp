// RasterProject: cache budgets, trims, eviction around the playhead, the
// memory pressure switch and the invalidations that retire cached images.

#include <algorithm>
#include <cstdlib>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"

namespace ov {

namespace {

// Decides how much each image cache may hold and removes what goes over. Limits are derived on
// demand from the pressure level, the low-memory flag and the canvas size. evict_around first
// drops decoded images outside a window of frames around a centre, then trims every cache to its
// limits; maybe_evict_around decides whether such a pass is due, and set_memory_pressure forces
// one when the level changes. The active layer's drawing at the centre and the key under a live
// edit are kept throughout. Edited pixels must be encoded before their decoded image goes, and the
// touch functions drop cached results that an edit has made stale.
constexpr std::int64_t MIB = 1024 * 1024;
// The size of one tile at four bytes per pixel, widened before multiplying so the product is
// computed in 64 bits.
constexpr std::int64_t TILE_BYTES = std::int64_t(TILE_SIZE) * TILE_SIZE * 4;

const QString NORMAL = QStringLiteral("normal");
const QString CONSTRAINED = QStringLiteral("constrained");
const QString CRITICAL = QStringLiteral("critical");

// The oldest entries that must go, skipping protected ones, for the cache to
// hold at most `max_entries` entries and `max_bytes` bytes.
template <class K, class V, class Protected>
std::vector<K> eviction_victims(const LruMap<K, V>& cache, std::int64_t max_entries, std::int64_t max_bytes,
                                Protected is_protected) {
    // Only picks keys; the caller does the removal. With entries of 10, 20 and 30 bytes, oldest
    // first, and limits of 2 entries and 40 bytes, dropping the first leaves 2 entries but 50
    // bytes, so the second goes too and 30 bytes remain. Protected entries still count towards the
    // totals, so the cache can stay over its limits when too much is protected.
    std::vector<K> victims;
    std::int64_t count = static_cast<std::int64_t>(cache.size());
    std::int64_t bytes = cache.bytes();
    for (const auto& node : cache) {
        if (count <= max_entries && bytes <= max_bytes) break;
        if (is_protected(node.key)) continue;
        victims.push_back(node.key);
        --count;
        bytes -= node.bytes;
    }
    return victims;
}

}  // namespace

// ---- Budgets -----------------------------------------------------------------

RasterProject::CacheBudgets RasterProject::cache_budgets_for(const QString& level, bool low_memory, int canvas_width,
                                                             int canvas_height) {
    enum class Row { critical, constrained, low_memory, normal };
    // The first match wins: critical outranks constrained, and both outrank the low-memory flag. A
    // level that is neither of the two falls through to the low-memory or normal row.
    const Row row = level == CRITICAL      ? Row::critical
                    : level == CONSTRAINED ? Row::constrained
                    : low_memory           ? Row::low_memory
                                           : Row::normal;
    CacheBudgets b;
    switch (row) {
        case Row::critical:
            b.decoded_bytes = CRITICAL_DECODED_CACHE_BYTES;
            // A radius of 0 shrinks the window in evict_around to the centre frame alone.
            b.radius = 0;
            b.decode_trim_interval = 1;
            b.filter_entries = 2, b.filter_bytes = 24 * MIB;
            b.scene_entries = 2, b.scene_bytes = 24 * MIB;
            b.text_entries = 3, b.text_bytes = 16 * MIB;
            break;
        case Row::constrained:
            b.decoded_bytes = CONSTRAINED_DECODED_CACHE_BYTES;
            // The low-memory flag loses to the constrained row for the sizes but still chooses the
            // radius.
            b.radius = low_memory ? LOW_MEMORY_FRAME_WINDOW_RADIUS : FRAME_WINDOW_RADIUS;
            b.decode_trim_interval = 2;
            b.filter_entries = 4, b.filter_bytes = 64 * MIB;
            b.scene_entries = 4, b.scene_bytes = 64 * MIB;
            b.text_entries = 6, b.text_bytes = 32 * MIB;
            break;
        case Row::low_memory:
            b.decoded_bytes = LOW_MEMORY_DECODED_CACHE_BYTES;
            b.radius = LOW_MEMORY_FRAME_WINDOW_RADIUS;
            b.decode_trim_interval = 2;
            b.filter_entries = 8, b.filter_bytes = 96 * MIB;
            b.scene_entries = 4, b.scene_bytes = 48 * MIB;
            b.text_entries = 6, b.text_bytes = 32 * MIB;
            break;
        case Row::normal: {
            b.decoded_bytes = DECODED_CACHE_BYTES;
            b.radius = FRAME_WINDOW_RADIUS;
            const double megapixels = double(canvas_width) * double(canvas_height) / 1'000'000.0;
            // Larger canvases trim more often during batch decoding, since each image costs more:
            // 1920x1080 is about 2.1 megapixels and gives 8, 2560x1600 is about 4.1 and gives 4,
            // 3840x2160 is about 8.3 and gives 2.
            b.decode_trim_interval = megapixels >= 8.0 ? 2 : megapixels >= 4.0 ? 4 : 8;
            b.filter_entries = 24, b.filter_bytes = 320 * MIB;
            b.scene_entries = 16, b.scene_bytes = 256 * MIB;
            b.text_entries = 24, b.text_bytes = 128 * MIB;
            break;
        }
    }
    // The floor of 1 keeps the division below valid for an empty canvas. A 1920x1080 frame comes
    // to 8,294,400 bytes.
    const std::int64_t frame_bytes = std::max<std::int64_t>(1, std::int64_t(canvas_width) * canvas_height * 4);
    // Two spare entries above what the byte budget holds, so for canvas-sized images the byte
    // limit is reached first. With a budget of 100 MiB and 1920x1080 frames that is 12 + 2 = 14
    // entries, while 13 such frames already exceed the bytes.
    b.decoded_entries = std::max<std::int64_t>(2, b.decoded_bytes / frame_bytes + 2);
    // Off-canvas tiles get half the decoded budget but at least 32 MiB, and room for 64 tiles more
    // than those bytes would hold at full tile size.
    b.offcanvas_bytes = std::max<std::int64_t>(32 * MIB, b.decoded_bytes / 2);
    b.offcanvas_entries = std::max<std::int64_t>(64, b.offcanvas_bytes / TILE_BYTES + 64);
    return b;
}

// Nothing is stored, so a change of level, flag or canvas size counts from the next call.
RasterProject::CacheBudgets RasterProject::cache_budgets() const {
    return cache_budgets_for(memory_pressure_level, low_memory_mode, width, height);
}

int RasterProject::cache_radius() const { return cache_budgets().radius; }

std::int64_t RasterProject::decoded_cache_budget() const { return cache_budgets().decoded_bytes; }

std::int64_t RasterProject::offcanvas_cache_budget() const { return cache_budgets().offcanvas_bytes; }

int RasterProject::_decode_batch_trim_interval() const { return cache_budgets().decode_trim_interval; }

// ---- Trims -------------------------------------------------------------------

std::set<FrameKey> RasterProject::_protected_frame_keys(int center_frame, const std::set<FrameKey>& given) {
    std::set<FrameKey> keep = given;
    const QString active_id = active_layer().id;
    // Keys name the frame a drawing is stored under, not the frame on screen. If source_frame
    // gives 3 for frame 6, the key to keep is {3, active_id}; using 6 would leave the visible
    // drawing unprotected.
    if (const std::optional<int> held = source_frame(active_id, center_frame)) keep.insert({*held, active_id});
    if (_live_edit_depth > 0 && _live_edit_key) keep.insert(*_live_edit_key);
    return keep;
}

// Encodes the given frames in one batch and keeps the PNG bytes in encoded. Keys for which
// _image_to_commit returns nothing are skipped, and pending and images stay parallel so that
// bytes[i] belongs to pending[i].
void RasterProject::_commit_frames(const std::vector<FrameKey>& frame_keys) {
    std::vector<FrameKey> pending;
    std::vector<QImage> images;
    for (const FrameKey& key : frame_keys) {
        const ImageHandle image = _image_to_commit(key);
        if (!image) continue;
        pending.push_back(key);
        images.push_back(*image);
    }
    if (pending.empty()) return;
    const std::vector<QByteArray> bytes = png_bytes_many(images);
    // Releases this function's hold on the pixel data as soon as the PNG bytes exist.
    images.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        encoded.set(pending[i], bytes[i]);
        // The dirty mark goes only after the bytes are stored. If encoding throws, the frames are
        // still marked as having unsaved pixels.
        dirty.erase(pending[i]);
    }
}

void RasterProject::_trim_decoded_cache(std::optional<int> center_frame, const std::set<FrameKey>& protected_keys) {
    _queue_left_keys();
    if (decoded.empty()) return;
    const CacheBudgets budgets = cache_budgets();
    // Both limits must hold to stop here. This check also spares the common case from building the
    // protected set.
    if (static_cast<std::int64_t>(decoded.size()) <= budgets.decoded_entries &&
        decoded.bytes() <= budgets.decoded_bytes) {
        return;
    }
    // Keys passed in by the caller are added to the standard protected ones and do not replace
    // them.
    const std::set<FrameKey> keep = _protected_frame_keys(center_frame.value_or(current_frame), protected_keys);
    const std::vector<FrameKey> victims = eviction_victims(decoded, budgets.decoded_entries, budgets.decoded_bytes,
                                                           [&](const FrameKey& key) { return keep.count(key) != 0; });
    // Unsaved pixels are encoded before their image is gone.
    _evict_frames(victims);
}

void RasterProject::_trim_offcanvas_cache(std::optional<int> center_frame) {
    if (offcanvas_decoded.empty()) return;
    const CacheBudgets budgets = cache_budgets();
    if (static_cast<std::int64_t>(offcanvas_decoded.size()) <= budgets.offcanvas_entries &&
        offcanvas_decoded.bytes() <= budgets.offcanvas_bytes) {
        return;
    }
    std::set<FrameKey> keep;
    const QString active_id = active_layer().id;
    if (const std::optional<int> held = source_frame(active_id, center_frame.value_or(current_frame))) {
        keep.insert({*held, active_id});
    }
    if (_live_edit_depth > 0 && _live_edit_key) keep.insert(*_live_edit_key);
    // Protection works per frame and layer: key.frame_key() maps each tile to its drawing, so all
    // tiles of a protected drawing stay.
    const std::vector<OffCanvasKey> victims =
        eviction_victims(offcanvas_decoded, budgets.offcanvas_entries, budgets.offcanvas_bytes,
                         [&](const OffCanvasKey& key) { return keep.count(key.frame_key()) != 0; });
    // Must run before the erase loop, which takes the decoded tiles away.
    _commit_offcanvas_tiles(victims);
    for (const OffCanvasKey& key : victims) offcanvas_decoded.erase(key);
}

void RasterProject::_trim_filter_cache() {
    const CacheBudgets budgets = cache_budgets();
    _trim_image_cache(filter_cache, budgets.filter_entries, budgets.filter_bytes);
}

void RasterProject::_trim_scene_cache() {
    const CacheBudgets budgets = cache_budgets();
    _trim_image_cache(scene_cache, budgets.scene_entries, budgets.scene_bytes);
}

void RasterProject::_trim_text_cache() {
    const CacheBudgets budgets = cache_budgets();
    _trim_image_cache(text_cache, budgets.text_entries, budgets.text_bytes);
}

// ---- Eviction ----------------------------------------------------------------

void RasterProject::evict_around(int center_frame) {
    const int radius = cache_radius();
    // The window is clipped to the project's range and computed in 64 bits, so adding the radius
    // cannot overflow. With centre 2, radius 5 and a range of 1 to 100 it covers frames 1 to 7.
    const std::int64_t first = std::max<std::int64_t>(frame_start, std::int64_t(center_frame) - radius);
    const std::int64_t last = std::min<std::int64_t>(frame_end, std::int64_t(center_frame) + radius);
    std::set<FrameKey> allowed;
    for (std::int64_t frame = first; frame <= last; ++frame) {
        for (const auto& item : layers) {
            // Each visible frame is resolved to the drawing it shows. A drawing stored at frame 3
            // and still held at 40 therefore survives a window of 35 to 45.
            if (const std::optional<int> held = source_frame(item->id, static_cast<int>(frame))) {
                allowed.insert({*held, item->id});
            }
        }
    }
    // Needed beside allowed: a centre outside the project's range can leave the window empty, and
    // a live edit may be on a frame far from the centre.
    std::set<FrameKey> protected_keys;
    const QString active_id = active_layer().id;
    if (const std::optional<int> held = source_frame(active_id, center_frame))
        protected_keys.insert({*held, active_id});
    // The key under a live edit stays decoded: the painter holds its image.
    if (_live_edit_depth > 0 && _live_edit_key) protected_keys.insert(*_live_edit_key);

    // The keys are collected first because evicting changes the map this loop walks through.
    std::vector<FrameKey> outside;
    for (const auto& node : decoded) {
        if (allowed.count(node.key) == 0 && protected_keys.count(node.key) == 0) outside.push_back(node.key);
    }
    _queue_left_keys();
    _evict_frames(outside);

    // Distance alone does not bound memory: the frames inside the window can exceed the budget, so
    // the size limits are applied afterwards.
    _trim_decoded_cache(center_frame, protected_keys);
    _trim_offcanvas_cache(center_frame);
    _trim_scene_cache();
    _trim_text_cache();
    _trim_filter_cache();
    // maybe_evict_around measures its distance and waiting time from these two values.
    _last_evict_center = center_frame;
    _last_evict_time = monotonic_seconds();
}

bool RasterProject::maybe_evict_around(int center_frame, EvictOptions options) {
    // The lower bounds keep the throttle working: a stride of 0 would make every call due, and the
    // interval never drops below 0.02 seconds.
    const std::int64_t stride = std::max(1, options.frame_stride);
    const double interval = std::max(0.02, options.minimum_interval);
    // Any one reason is enough. With stride 4 and a last centre of 10, frame 13 is not due by
    // distance but 14 is. Under pressure or in low-memory mode the throttle is off and each call
    // evicts.
    const bool due = options.force || memory_pressure_level != NORMAL || low_memory_mode ||
                     std::llabs(std::int64_t(center_frame) - _last_evict_center) >= stride ||
                     monotonic_seconds() - _last_evict_time >= interval;
    if (!due) return false;
    evict_around(center_frame);
    return true;
}

void RasterProject::cleanup_memory(std::optional<int> center_frame, bool aggressive) {
    const int center = center_frame.value_or(current_frame);
    evict_around(center);
    if (aggressive || low_memory_mode || memory_pressure_level != NORMAL) {
        // These caches are emptied outright instead of trimmed, so their images have to be built
        // again when next needed.
        filter_cache.clear();
        scene_cache.clear();
        text_cache.clear();
        _spare_composites.clear();
    }
    _trim_decoded_cache(center);
}

bool RasterProject::set_memory_pressure(const QString& level) {
    const QString lowered = level.toLower();
    // Case is ignored and an unknown level means normal: "Critical" becomes critical, "high"
    // becomes normal.
    const QString next = lowered == CRITICAL || lowered == CONSTRAINED ? lowered : NORMAL;
    const bool changed = next != memory_pressure_level;
    // Set before the cleanup, because the budgets read this field; in the other order the pass
    // would trim to the old limits.
    memory_pressure_level = next;
    if (changed) cleanup_memory(current_frame, next != NORMAL);
    return changed;
}

// ---- Invalidations -----------------------------------------------------------

void RasterProject::touch_frame(int frame, const QString& layer_id) {
    // Filter results go for the whole layer, but proxies only for this one frame.
    frame_revisions.raise(FrameKey{frame, layer_id});
    invalidate_layer_filter_cache(layer_id);
    _invalidate_raster_proxy_cache(frame, layer_id);
}

void RasterProject::touch_layer(const QString& layer_id) {
    // An unknown id has no layer to touch, yet its cached images are still removed.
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
        // A missing argument matches everything: frame 5 without a layer drops that frame's
        // proxies on all layers, and with neither given the cache is emptied.
        return (!frame || key.frame == *frame) && (!layer_id || key.layer_id == *layer_id);
    });
}

}  // namespace ov
