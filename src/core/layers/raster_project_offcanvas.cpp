// RasterProject: off-canvas tiles, the sparse 128-pixel tiles that hold each
// key's drawing outside the canvas, with their region reads and writes.

#include <QFileInfo>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <climits>
#include <cmath>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Keeps a right or bottom edge lying exactly on a tile border out of the next tile.
constexpr double EDGE_EPSILON = 0.000001;

// Above this many candidate positions a region is matched against the key's
// tile list instead of looking each position up.
constexpr std::int64_t REGION_LOOKUP_LIMIT = 256;

// Callers test this before any tile arithmetic, because casting a NaN or infinite quotient to int
// in tile_index is undefined. They answer a rect that fails with an empty result.
bool finite_rect(const QRectF& rect) {
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width()) &&
           std::isfinite(rect.height());
}

// Floor, not truncation, so that positions left of or above the origin get negative indices. With
// 128-pixel tiles, -1 gives floor(-0.0078) = -1, while a plain cast would give 0 and put both
// sides of the origin in one tile.
int tile_index(double coordinate) { return static_cast<int>(std::floor(coordinate / TILE_SIZE)); }

// Every OffCanvasKey of one (frame, layer id) in an ordered map, which sorts
// by frame and layer id first.
template <class Map, class Visit>
void for_each_key_tile(const Map& map, int frame, const QString& layer_id, Visit visit) {
    // INT_MIN for both tile indices sorts before every real tile of the key, so lower_bound lands
    // on its first tile. The key's tiles are contiguous, which lets the walk stop at the first
    // entry with another frame or layer. The visitor must not erase from the map, since the
    // iterator is advanced after the visit.
    for (auto it = map.lower_bound(OffCanvasKey{frame, layer_id, INT_MIN, INT_MIN});
         it != map.end() && it->first.frame == frame && it->first.layer_id == layer_id; ++it) {
        visit(it->first);
    }
}

template <class Map>
bool map_has_key_tiles(const Map& map, const FrameKey& key) {
    // The first tile at or after the key's lowest position settles the answer, so no tile list is
    // built.
    auto it = map.lower_bound(OffCanvasKey{key.frame, key.layer_id, INT_MIN, INT_MIN});
    return it != map.end() && it->first.frame == key.frame && it->first.layer_id == key.layer_id;
}

// Normalizes an image of another size: QImage::copy crops what lies beyond the tile and fills what
// the image does not cover with transparent pixels. An image that already fits is returned with
// its pixels still shared.
QImage tile_sized(QImage image) {
    if (image.size() != QSize(TILE_SIZE, TILE_SIZE)) image = image.copy(0, 0, TILE_SIZE, TILE_SIZE);
    return image;
}

}  // namespace

// ---- Geometry ----------------------------------------------------------------

QRectF RasterProject::_tile_scene_rect(int tile_x, int tile_y) {
    // The index is widened to double before the multiplication, so a large index cannot overflow
    // int.
    return QRectF(double(tile_x) * TILE_SIZE, double(tile_y) * TILE_SIZE, TILE_SIZE, TILE_SIZE);
}

// Lists, row by row, the tile positions that the rect touches inside the workspace, whether or not
// they hold any data. A rect that is not finite or lies outside the workspace gives an empty list.
std::vector<QPoint> RasterProject::offcanvas_tile_coordinates(const QRectF& rect) const {
    std::vector<QPoint> tiles;
    if (!finite_rect(rect)) return tiles;
    const QRectF area = rect.intersected(workspace_rect());
    if (area.isEmpty()) return tiles;
    const int first_column = tile_index(area.left());
    // An area from 128 to 256 ends in column 1: 256 minus the epsilon still divides to just under
    // 2. Without the subtraction column 2 would be listed, although the area does not overlap it.
    const int last_column = tile_index(area.left() + area.width() - EDGE_EPSILON);
    const int first_row = tile_index(area.top());
    const int last_row = tile_index(area.top() + area.height() - EDGE_EPSILON);
    const QRectF canvas = canvas_rect();
    for (int tile_y = first_row; tile_y <= last_row; ++tile_y) {
        for (int tile_x = first_column; tile_x <= last_column; ++tile_x) {
            // Only tiles wholly inside the canvas are left out; one that straddles its edge is
            // needed for the part outside. For a canvas spanning 0 to 1000, tile (7, 0) covers 896
            // to 1024 and is listed, while tile (6, 0) ends at 896 and is not.
            if (!canvas.contains(_tile_scene_rect(tile_x, tile_y))) tiles.emplace_back(tile_x, tile_y);
        }
    }
    return tiles;
}

QRect RasterProject::_workspace_region(const QRectF& rect) const {
    if (!finite_rect(rect)) return {};
    const QRectF area = rect.intersected(workspace_rect());
    if (area.isEmpty()) return {};
    return area.toAlignedRect();
}

// ---- Lookups -----------------------------------------------------------------

std::vector<OffCanvasKey> RasterProject::_offcanvas_keys_for_frame_layer(int frame, const QString& layer_id) const {
    // A tile can sit in several stores at once, for instance encoded and decoded, so positions are
    // gathered first and then reduced to one each. Holding y before x makes the sort give row
    // order.
    std::vector<std::pair<int, int>> positions;  // (tile y, tile x)
    auto collect = [&](const OffCanvasKey& key) { positions.emplace_back(key.tile_y, key.tile_x); };
    for_each_key_tile(offcanvas_encoded, frame, layer_id, collect);
    for_each_key_tile(offcanvas_archive_entries, frame, layer_id, collect);
    // A newly painted tile may be found only in this cache until it is committed. The cache is
    // walked in full, since for_each_key_tile needs an ordered map.
    for (const auto& node : offcanvas_decoded) {
        if (node.key.frame == frame && node.key.layer_id == layer_id) collect(node.key);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::vector<OffCanvasKey> ordered;
    ordered.reserve(positions.size());
    for (const auto& [tile_y, tile_x] : positions) ordered.push_back({frame, layer_id, tile_x, tile_y});
    return ordered;
}

// Asks the three stores without decoding anything. A true answer does not promise visible pixels:
// decoding a position without data caches a transparent tile, which counts here while it stays
// cached.
bool RasterProject::has_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y) const {
    const OffCanvasKey key{frame, layer_id, tile_x, tile_y};
    return offcanvas_decoded.contains(key) || offcanvas_encoded.count(key) != 0 ||
           offcanvas_archive_entries.count(key) != 0;
}

// Without a frame this answers for the whole project. With one, each raster layer is first
// resolved to the key whose drawing is held at that frame, because tiles are stored under that key
// and not under the frames that show it.
bool RasterProject::has_offcanvas(std::optional<int> frame) {
    if (offcanvas_encoded.empty() && offcanvas_archive_entries.empty() && offcanvas_decoded.empty()) return false;
    if (!frame) return true;
    std::set<FrameKey> held_keys;
    for (const auto& item : layers) {
        if (item->layer_type != QLatin1String("raster")) continue;
        const std::optional<int> held = source_frame(item->id, *frame);
        if (!held) continue;
        const FrameKey key{*held, item->id};
        if (map_has_key_tiles(offcanvas_encoded, key) || map_has_key_tiles(offcanvas_archive_entries, key)) {
            return true;
        }
        // Keys not settled by the ordered maps are collected, so that the decoded cache is scanned
        // once for all layers instead of once per layer.
        held_keys.insert(key);
    }
    if (held_keys.empty()) return false;
    for (const auto& node : offcanvas_decoded) {
        if (held_keys.count(node.key.frame_key()) != 0) return true;
    }
    return false;
}

// ---- Reading -----------------------------------------------------------------

QByteArray RasterProject::_offcanvas_payload(const OffCanvasKey& key) const {
    // Bytes in memory win over an archive entry for the same tile. An empty result means that the
    // tile has no stored data, while an archive that cannot be used throws FileError.
    if (auto bytes = offcanvas_encoded.find(key); bytes != offcanvas_encoded.end()) return bytes->second;
    auto member = offcanvas_archive_entries.find(key);
    if (member == offcanvas_archive_entries.end()) return {};
    if (offcanvas_archive_path.isEmpty()) {
        throw FileError("Archive-backed off-canvas data has no source project path");
    }
    const QString unavailable = QStringLiteral("Archive-backed off-canvas source is unavailable: %1");
    if (!QFileInfo(offcanvas_archive_path).isFile()) throw FileError(unavailable.arg(offcanvas_archive_path));
    // The reader is kept between calls and opened again only when the archive path differs, as it
    // can after a timeline restore. Reading many tiles thus does not open the archive for each
    // one.
    if (!_offcanvas_reader || _offcanvas_reader->path() != offcanvas_archive_path) {
        _offcanvas_reader = std::make_shared<ArchiveReader>(offcanvas_archive_path);
    }
    try {
        return _offcanvas_reader->read(member->second);
    } catch (const ArchiveUnavailableError&) {
        throw FileError(unavailable.arg(offcanvas_archive_path));
    } catch (const MissingEntryError&) {
        // No member: the tile has no data and decodes transparent.
        return {};
    }
}

// Returns the handle that the cache itself holds, so painting on the image changes the cached
// tile. edit_offcanvas_tile relies on this.
ImageHandle RasterProject::_cached_offcanvas_tile(const OffCanvasKey& key) {
    if (ImageHandle* hit = offcanvas_decoded.get(key)) return *hit;
    // A tile that cannot be read shows transparent; its stored bytes stay.
    QByteArray bytes;
    try {
        bytes = _offcanvas_payload(key);
    } catch (const FileError&) {
        _note_unreadable_frame(key.frame_key());
    }
    bool undecodable = false;
    auto image = std::make_shared<QImage>(tile_sized(image_from_png(bytes, TILE_SIZE, TILE_SIZE, undecodable)));
    // Damaged bytes are noted against the whole drawing, just like an unreadable archive. The
    // transparent tile is cached in both cases, so the read is not tried again while it stays
    // there.
    if (undecodable) _note_unreadable_frame(key.frame_key());
    offcanvas_decoded.put(key, image, image->sizeInBytes());
    return image;
}

// The frame must be the key that owns the tile: no held drawing is looked up here, which is why
// display_offcanvas_tiles resolves it first.
ImageHandle RasterProject::decode_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y) {
    return _cached_offcanvas_tile({frame, layer_id, tile_x, tile_y});
}

// Resolves the frame to its held drawing and returns that key's tiles in row order, decoding them
// as needed. With a region, only tiles that overlap it are decoded and returned.
std::vector<OffcanvasTileImage> RasterProject::display_offcanvas_tiles(int frame, const QString& layer_id,
                                                                       const std::optional<QRectF>& region) {
    std::vector<OffcanvasTileImage> tiles;
    const std::optional<int> held = source_frame(layer_id, frame);
    if (!held) return tiles;
    std::optional<QRectF> area;
    if (region) {
        // A missing region means no limit, but a region that is not finite becomes an empty area
        // and returns nothing, so bad input never decodes the whole key.
        area = finite_rect(*region) ? region->intersected(workspace_rect()) : QRectF();
        if (area->isEmpty()) return tiles;
    }
    auto add = [&](int tile_x, int tile_y) {
        tiles.push_back({tile_x, tile_y, *decode_offcanvas_tile(*held, layer_id, tile_x, tile_y)});
    };
    if (area) {
        const int first_column = tile_index(area->left());
        // No epsilon is needed here. An area from 0 to 128 also yields column 1 as a candidate,
        // but that tile only touches the area at 128, and the intersects test rejects it.
        const int last_column = tile_index(area->left() + area->width());
        const int first_row = tile_index(area->top());
        const int last_row = tile_index(area->top() + area->height());
        // Counted in 64 bits so that the product cannot overflow. A block of 16 by 16 gives 256
        // and is still looked up position by position; 17 by 16 gives 272 and goes through the
        // key's tile list below.
        const std::int64_t candidates =
            (std::int64_t(last_column) - first_column + 1) * (std::int64_t(last_row) - first_row + 1);
        if (candidates <= REGION_LOOKUP_LIMIT) {
            // A small region (one brush segment's repaint) looks up only the
            // positions under it.
            for (int tile_y = first_row; tile_y <= last_row; ++tile_y) {
                for (int tile_x = first_column; tile_x <= last_column; ++tile_x) {
                    if (_tile_scene_rect(tile_x, tile_y).intersects(*area) &&
                        has_offcanvas_tile(*held, layer_id, tile_x, tile_y)) {
                        add(tile_x, tile_y);
                    }
                }
            }
            return tiles;
        }
    }
    // Serves both a call without a region and one with too many candidates, so the cost follows
    // the tiles the key has and not the area asked for.
    for (const OffCanvasKey& key : _offcanvas_keys_for_frame_layer(*held, layer_id)) {
        if (area && !_tile_scene_rect(key.tile_x, key.tile_y).intersects(*area)) continue;
        add(key.tile_x, key.tile_y);
    }
    return tiles;
}

// ---- Editing -----------------------------------------------------------------

ImageHandle RasterProject::edit_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y) {
    // Hands out the cached tile for painting, or a new transparent one where nothing is stored.
    // The painter's caller has to follow up with mark_offcanvas_dirty, because the commits skip
    // any tile that is not in offcanvas_dirty.
    return _cached_offcanvas_tile({frame, layer_id, tile_x, tile_y});
}

// Call this after painting. The key joins nonempty without a look at the pixels, so
// write_layer_workspace_region checks for visible alpha first.
void RasterProject::mark_offcanvas_dirty(int frame, const QString& layer_id, int tile_x, int tile_y) {
    offcanvas_dirty.insert({frame, layer_id, tile_x, tile_y});
    const FrameKey key{frame, layer_id};
    nonempty.insert(key);
    // While this same key is in a live edit only a flag is raised, so repeated painting does not
    // bump the revision and touch the frame each time. An edit to another key is announced at
    // once.
    if (_live_edit_depth > 0 && _live_edit_key == key) {
        _live_offcanvas_changed = true;
    } else {
        ++offcanvas_revision;
        touch_frame(frame, layer_id);
    }
    modified = true;
}

// All the stores have to go together. An archive entry or encoded bytes left behind would bring
// the old drawing back at the next decode. Revisions and the modified flag are left to the caller.
void RasterProject::_erase_offcanvas_tile(const OffCanvasKey& key) {
    offcanvas_encoded.erase(key);
    offcanvas_archive_entries.erase(key);
    offcanvas_decoded.erase(key);
    offcanvas_dirty.erase(key);
}

// ---- Whole keys --------------------------------------------------------------

void RasterProject::clear_offcanvas_frame(int frame, const QString& layer_id) {
    // The keys are a separate list, so erasing from the stores inside the loop does not disturb
    // the iteration.
    const std::vector<OffCanvasKey> tiles = _offcanvas_keys_for_frame_layer(frame, layer_id);
    if (tiles.empty()) return;
    for (const OffCanvasKey& tile : tiles) _erase_offcanvas_tile(tile);
    ++offcanvas_revision;
    touch_frame(frame, layer_id);
}

// Replaces the target's tiles with the source's. The target is cleared first so that positions the
// source lacks do not survive, which also means that source and target must be different frames.
// With no source the call only clears.
void RasterProject::duplicate_offcanvas_frame(std::optional<int> source_frame_value, int target_frame,
                                              const QString& layer_id) {
    clear_offcanvas_frame(target_frame, layer_id);
    if (!source_frame_value) return;
    for (const OffCanvasKey& tile : _offcanvas_keys_for_frame_layer(*source_frame_value, layer_id)) {
        const OffCanvasKey target{target_frame, layer_id, tile.tile_x, tile.tile_y};
        // Decoded pixels are tried first because a dirty tile is newer than its encoded bytes. The
        // copy is marked dirty in turn: the target has no bytes of its own yet, and a commit would
        // otherwise skip it.
        if (const ImageHandle* image = offcanvas_decoded.peek(tile)) {
            auto copy = std::make_shared<QImage>(**image);
            offcanvas_decoded.put(target, copy, copy->sizeInBytes());
            offcanvas_dirty.insert(target);
        } else if (auto bytes = offcanvas_encoded.find(tile); bytes != offcanvas_encoded.end()) {
            // Tiles that are not decoded are copied in stored form, so nothing is decoded or
            // encoded again. In the archive case both keys name the same member.
            offcanvas_encoded[target] = bytes->second;
        } else if (auto member = offcanvas_archive_entries.find(tile); member != offcanvas_archive_entries.end()) {
            offcanvas_archive_entries[target] = member->second;
        }
    }
    // Done here as well as in the clearing step, which returns early for a target that had no
    // tiles and runs before the new ones are in place.
    ++offcanvas_revision;
    scene_cache.clear();
}

// ---- Commits -----------------------------------------------------------------

void RasterProject::commit_offcanvas(const OffCanvasKey& key) {
    // Turns a painted tile into stored bytes. A tile that is not dirty already matches its stored
    // form, and one without a decoded image stays dirty, as there is nothing to encode.
    if (offcanvas_dirty.count(key) == 0) return;
    const ImageHandle* image = offcanvas_decoded.peek(key);
    if (!image || !*image) return;
    // Dropped for both outcomes: new bytes replace the member, and for a tile painted fully
    // transparent the entry would otherwise bring the erased drawing back.
    offcanvas_archive_entries.erase(key);
    if (image_has_visible_alpha(**image)) {
        offcanvas_encoded[key] = png_bytes(**image);
    } else {
        offcanvas_encoded.erase(key);
        offcanvas_decoded.erase(key);
    }
    offcanvas_dirty.erase(key);
}

// Has the same effect as commit_offcanvas on each key, but encodes the visible tiles in a single
// png_bytes_many call.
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
        // A QImage copy shares its pixels, so the batch costs no pixel copies. The two vectors
        // grow in step, which is what lets bytes[i] be matched to pending[i] below.
        images.push_back(**image);
    }
    if (pending.size() == 1) {
        images.clear();
        commit_offcanvas(pending.front());
        return;
    }
    if (pending.empty()) return;
    const std::vector<QByteArray> bytes = png_bytes_many(images);
    images.clear();
    for (std::size_t i = 0; i < pending.size(); ++i) {
        offcanvas_archive_entries.erase(pending[i]);
        offcanvas_encoded[pending[i]] = bytes[i];
        offcanvas_dirty.erase(pending[i]);
    }
}

// ---- Undo captures -----------------------------------------------------------

OffcanvasTileCapture RasterProject::capture_offcanvas_tiles(int frame, const QString& layer_id, const QRectF& rect) {
    // Records one entry for each position under the rect, with no image where no tile exists.
    // Those empty entries matter: if a stroke then creates tile (-1, 0), the restore finds its
    // entry and erases the tile again.
    OffcanvasTileCapture capture;
    for (const QPoint& tile : offcanvas_tile_coordinates(rect)) {
        std::optional<QImage> image;
        // Asked first because decoding an absent position would cache a transparent tile and make
        // it count as existing.
        if (has_offcanvas_tile(frame, layer_id, tile.x(), tile.y())) {
            // A deep copy: a painter already open on the cached tile would
            // otherwise keep writing into shared pixels.
            image = decode_offcanvas_tile(frame, layer_id, tile.x(), tile.y())->copy();
        }
        capture.emplace_back(tile, std::move(image));
    }
    return capture;
}

// Puts captured positions back exactly and leaves tiles outside the capture alone. Each position
// is erased before its image returns, so no newer bytes or archive entry remain for it.
void RasterProject::restore_offcanvas_tiles(int frame, const QString& layer_id, const OffcanvasTileCapture& capture) {
    if (capture.empty()) return;
    for (const auto& [tile, image] : capture) {
        const OffCanvasKey key{frame, layer_id, tile.x(), tile.y()};
        _erase_offcanvas_tile(key);
        if (image && image_has_visible_alpha(*image)) {
            // convertToFormat returns the same shared pixels when the format already matches, so
            // the extra copy gives the cached tile a buffer separate from the capture.
            auto restored = std::make_shared<QImage>(tile_sized(image->convertToFormat(argb32()).copy()));
            offcanvas_decoded.put(key, restored, restored->sizeInBytes());
            // The erase above removed the encoded bytes, so the tile now exists only in the cache
            // and must be committed again.
            offcanvas_dirty.insert(key);
        }
    }
    ++offcanvas_revision;
    touch_frame(frame, layer_id);
    modified = true;
}

// ---- Workspace regions -------------------------------------------------------

QImage RasterProject::render_layer_workspace_region(int frame, const QString& layer_id, const QRectF& rect) {
    // Composes the canvas image and the off-canvas tiles into one image whose top left pixel is
    // the region's corner. An empty region gives a null image.
    const QRect region = _workspace_region(rect);
    if (region.isEmpty()) return {};
    QImage out = empty_image(region.width(), region.height());
    const ImageHandle canvas_image = display_image(frame, layer_id);
    const std::vector<OffcanvasTileImage> tiles = display_offcanvas_tiles(frame, layer_id, QRectF(region));
    QPainter painter(&out);
    // Scene positions are shifted by the region's corner. For a region starting at x = -50 the
    // canvas image is drawn at 50, and tile column -1, which starts at -128, is drawn at -78.
    if (canvas_image) painter.drawImage(-region.x(), -region.y(), *canvas_image);
    if (!tiles.empty()) {
        // A tile across the canvas edge also has pixels inside the canvas. Clipping to the
        // workspace minus the canvas keeps those from covering the canvas image.
        QRegion outside = QRegion(workspace_rect().toAlignedRect()).subtracted(QRegion(canvas_rect().toAlignedRect()));
        outside.translate(-region.x(), -region.y());
        painter.setClipRegion(outside);
        for (const OffcanvasTileImage& tile : tiles) {
            painter.drawImage(tile.tile_x * TILE_SIZE - region.x(), tile.tile_y * TILE_SIZE - region.y(), tile.image);
        }
    }
    painter.end();
    return out;
}

// Replaces the region's pixels with the patch, split between the canvas image and the tiles. The
// patch's first pixel belongs at the corner of the rounded region, so a rect starting at 10.4 is
// written from 10.
void RasterProject::write_layer_workspace_region(int frame, const QString& layer_id, const QRectF& rect,
                                                 const QImage& patch) {
    const QRect region = _workspace_region(rect);
    if (region.isEmpty() || patch.isNull()) return;
    const FrameKey frame_key{frame, layer_id};
    // Must be asked before edit_image, which may create the key.
    const bool key_existed = exact(layer_id, frame);
    const ImageHandle canvas_image = edit_image(frame, layer_id, true);
    const QImage source = patch.convertToFormat(argb32());
    // Only the region's pixels that the patch covers are written.
    const QRect written = QRect(region.topLeft(), source.size()) & region;
    const QRect canvas = canvas_rect().toAlignedRect();

    const QRect canvas_part = written & canvas;
    if (!canvas_part.isEmpty()) {
        QPainter painter(canvas_image.get());
        // Source mode copies alpha too, so transparent patch pixels erase what was there. The
        // default mode would blend and leave the old paint visible.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(canvas_part.topLeft(), source, canvas_part.translated(-region.topLeft()));
        painter.end();
        mark_dirty(frame, layer_id);
    } else if (!key_existed) {
        // A key just made from the held drawing must reach the frame store
        // even when only tiles change, or an eviction would lose it.
        mark_dirty(frame, layer_id, nonempty.count(frame_key) != 0);
    }

    const QRegion canvas_area(canvas);
    for (const QPoint& tile : offcanvas_tile_coordinates(QRectF(region))) {
        const QRect tile_rect = _tile_scene_rect(tile.x(), tile.y()).toRect();
        // Leaves only the tile's pixels that the patch covers and that lie outside the canvas,
        // matching the clip used for rendering. A tile that a short patch does not reach is
        // skipped before it is decoded.
        QRegion clip = QRegion(tile_rect & written).subtracted(canvas_area);
        if (clip.isEmpty()) continue;
        const OffCanvasKey key{frame, layer_id, tile.x(), tile.y()};
        // Has to come before edit_offcanvas_tile, which caches a blank tile that would then count
        // as existing.
        const bool existed = has_offcanvas_tile(frame, layer_id, tile.x(), tile.y());
        const ImageHandle image = edit_offcanvas_tile(frame, layer_id, tile.x(), tile.y());
        clip.translate(-tile_rect.topLeft());
        QPainter painter(image.get());
        painter.setClipRegion(clip);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The whole patch is drawn at its offset from the tile and the clip picks the part. With
        // the region at x = -50 and the tile at -128, the patch starts at 78 within the tile.
        painter.drawImage(region.x() - tile_rect.x(), region.y() - tile_rect.y(), source);
        painter.end();
        // The write may have erased the tile's last visible pixel. Such a tile is deleted instead
        // of marked dirty, which keeps the storage sparse.
        if (image_has_visible_alpha(*image)) {
            mark_offcanvas_dirty(frame, layer_id, tile.x(), tile.y());
            continue;
        }
        _erase_offcanvas_tile(key);
        // A tile that was absent before and is still blank has changed nothing, so neither the
        // revision nor the modified flag moves.
        if (existed) {
            ++offcanvas_revision;
            if (!(_live_edit_depth > 0 && _live_edit_key == frame_key)) touch_frame(frame, layer_id);
            modified = true;
        }
    }
}

}  // namespace ov
