/*
 * Keeps the pixels of canvas tiles as they were before painting and turns them into an undo step.
 * Tiles enter `before` in one of two ways: capture copies them at once, while claim only allocates
 * them and leaves the pixels to copy_rows, which must run on a row range before that range is
 * painted. settle copies the rows nobody asked for, and finish calls it before pairing each old
 * tile with the image's present pixels. restore_tiles writes one side of such a step back.
 */
#include "core/brushes/tile_undo.h"

#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// Keeps the integer conversion of far-off rectangles defined; such rectangles
// miss every canvas anyway.
constexpr double COORD_LIMIT = 1 << 30;
// Below this many tiles in a band they are copied on the calling thread.
constexpr int TILES_PER_BAND = 8;

}  // namespace

// The image is held by shared pointer, not duplicated, so finish sees whatever was painted into it
// after the captures. A null pointer is accepted: nothing is then captured.
TileUndo::TileUndo(const RasterProject& project_, int frame_, const QString& layer_id_, std::shared_ptr<QImage> image_)
    : project(project_), frame(frame_), layer_id(layer_id_), image(std::move(image_)) {}

QRect TileUndo::_tile_rect(int tile_x, int tile_y) {
    return QRect(tile_x * TILE_SIZE, tile_y * TILE_SIZE, TILE_SIZE, TILE_SIZE);
}

// A null image has size 0x0, so it never equals a captured tile with pixels.
bool TileUndo::_images_equal(const QImage& left, const QImage& right) {
    if (left.size() != right.size() || left.format() != right.format()) return false;
    return left == right;
}

namespace {

// The aligned integer rectangle of a finite rectangle, or an empty one.
QRect aligned(const QRectF& rect) {
    // NaN would pass through the clamp and make the integer conversion undefined, so it is
    // rejected first.
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        return {};
    }
    const double left = clamp(rect.left(), -COORD_LIMIT, COORD_LIMIT);
    const double top = clamp(rect.top(), -COORD_LIMIT, COORD_LIMIT);
    const double right = clamp(rect.right(), -COORD_LIMIT, COORD_LIMIT);
    const double bottom = clamp(rect.bottom(), -COORD_LIMIT, COORD_LIMIT);
    // Rounds outward so that partly covered pixels are included: x from 1.2 to 3.5 becomes columns
    // 1 to 3, a width of 3.
    return QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect();
}

// What QImage::copy carries over besides the pixels.
void copy_metadata(QImage& tile, const QImage& source) {
    tile.setDotsPerMeterX(source.dotsPerMeterX());
    tile.setDotsPerMeterY(source.dotsPerMeterY());
    tile.setDevicePixelRatio(source.devicePixelRatio());
    tile.setOffset(source.offset());
    tile.setColorSpace(source.colorSpace());
    for (const QString& key : source.textKeys()) tile.setText(key, source.text(key));
}

}  // namespace

void TileUndo::capture(const QRectF& rect) { capture(aligned(rect)); }

void TileUndo::claim(const QRectF& rect) { claim(aligned(rect)); }

QRect TileUndo::_canvas_area(const QRect& rect) const {
    if (!image || image->isNull() || rect.isEmpty()) return {};
    // Clipping to the canvas also makes the coordinates non-negative, which the tile division in
    // _missing relies on, as integer division rounds toward zero.
    return rect & QRect(0, 0, project.width, project.height);
}

std::vector<QPoint> TileUndo::_missing(const QRect& area) const {
    std::vector<QPoint> missing;
    if (area.isEmpty()) return missing;
    const int first_col = area.left() / TILE_SIZE;
    // QRect::right() is the last column inside the area, so an area ending at 2 * TILE_SIZE - 1
    // gives tile 1, not 2.
    const int last_col = area.right() / TILE_SIZE;
    const int first_row = area.top() / TILE_SIZE;
    const int last_row = area.bottom() / TILE_SIZE;
    for (int ty = first_row; ty <= last_row; ++ty) {
        for (int tx = first_col; tx <= last_col; ++tx) {
            const QPoint key(tx, ty);
            // A tile already held keeps its first copy. Taking it again after painting would
            // replace the old pixels with new ones.
            if (!before.contains(key)) missing.push_back(key);
        }
    }
    return missing;
}

void TileUndo::capture(const QRect& rect) {
    const std::vector<QPoint> missing = _missing(_canvas_area(rect));
    if (missing.empty()) return;
    const QImage& source = *image;
    // The copies only read the image: a large area's run side by side.
    std::vector<QImage> tiles(missing.size());
    // Each band writes only its own slots of `tiles`; the map is filled afterwards on the calling
    // thread, since concurrent inserts would race.
    for_each_band(0, static_cast<int>(missing.size()), TILES_PER_BAND, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const QPoint& key = missing[static_cast<std::size_t>(i)];
            tiles[static_cast<std::size_t>(i)] = source.copy(_tile_rect(key.x(), key.y()));
        }
    });
    for (std::size_t i = 0; i < missing.size(); ++i) before.insert_or_assign(missing[i], std::move(tiles[i]));
}

void TileUndo::claim(const QRect& rect) {
    const std::vector<QPoint> missing = _missing(_canvas_area(rect));
    if (missing.empty()) return;
    const QImage& source = *image;
    // The deferred copy moves whole bytes and no colour table, so indexed images and those with
    // pixels smaller than a byte are captured immediately.
    if (source.colorCount() > 0 || source.depth() % 8 != 0) {
        capture(rect);
        return;
    }
    _waiting.reserve(_waiting.size() + missing.size());
    for (const QPoint& key : missing) {
        QImage tile(TILE_SIZE, TILE_SIZE, source.format());
        if (tile.isNull()) {
            // Out of memory: the copy fails as QImage::copy would.
            before.insert_or_assign(key, source.copy(_tile_rect(key.x(), key.y())));
            continue;
        }
        copy_metadata(tile, source);
        const QRect area = _tile_rect(key.x(), key.y()) & source.rect();
        // Outside the image a tile is transparent, as QImage::copy pads it.
        if (area.size() != tile.size()) tile.fill(0);
        // The pointer is taken from the tile once the map owns it. It stays valid only while that
        // entry is neither removed nor replaced, so settle must empty `_waiting` first.
        QImage& kept = before.insert_or_assign(key, std::move(tile));
        if (!area.isEmpty()) _waiting.push_back({kept.bits(), kept.bytesPerLine(), area});
    }
}

void TileUndo::_copy_waiting_rows(int top, int bottom) const {
    const uchar* bits = image->constBits();
    const qsizetype stride = image->bytesPerLine();
    const int bytes_per_pixel = image->depth() / 8;
    for (const Waiting& tile : _waiting) {
        // `bottom` is exclusive but QRect::bottom() is inclusive, hence the + 1 below. A tile
        // outside the range gets first >= last and is skipped.
        const int first = std::max(top, tile.area.top());
        const int last = std::min(bottom, tile.area.bottom() + 1);
        const std::size_t bytes = static_cast<std::size_t>(tile.area.width()) * bytes_per_pixel;
        for (int y = first; y < last; ++y) {
            // Tiles are clipped only at their right and bottom edges, so the area's corner is also
            // the tile's first pixel.
            std::memcpy(tile.bits + (y - tile.area.top()) * tile.stride,
                        bits + y * stride + static_cast<qsizetype>(tile.area.left()) * bytes_per_pixel, bytes);
        }
    }
}

// May run on several threads at once for separate row ranges, because the lock covers only the
// list of ranges. `_waiting` must not change meanwhile, and a recorded range counts for all
// waiting tiles, so claims have to come before the first call.
void TileUndo::copy_rows(int top, int bottom) {
    if (_waiting.empty() || top >= bottom) return;
    _copy_waiting_rows(top, bottom);
    const std::lock_guard lock(_copied_mutex);
    _copied.emplace_back(top, bottom);
}

// Reads the image as it is now, so rows not passed to copy_rows must still be unpainted here.
void TileUndo::settle() {
    if (_waiting.empty()) return;
    std::vector<std::pair<int, int>> copied;
    {
        const std::lock_guard lock(_copied_mutex);
        copied = std::move(_copied);
        _copied.clear();
    }
    std::sort(copied.begin(), copied.end());
    // The rows between the copied ranges.
    int next = 0;
    // With height 60 and ranges 10-20, 15-30 and 40-50, this copies rows 0-10, 30-40 and 50-60,
    // ends exclusive. Sorting by top and keeping the largest bottom lets ranges overlap.
    for (const auto& [top, bottom] : copied) {
        if (top > next) _copy_waiting_rows(next, top);
        next = std::max(next, bottom);
    }
    _copy_waiting_rows(next, image->height());
    _waiting.clear();
}

std::optional<HistoryCommand> TileUndo::finish(bool compare_pixels) {
    // Claimed tiles may still have unfilled rows, which must be completed before any comparison.
    settle();
    if (before.empty()) return std::nullopt;
    RasterStep step;
    step.frame = frame;
    step.layer = layer_id;
    const QImage* current = image ? image.get() : nullptr;
    std::vector<std::pair<QPoint, QImage*>> captured;
    captured.reserve(before.size());
    for (auto& [key, tile] : before) captured.emplace_back(key, &tile);
    // Each tile's copy and comparison reads only its own images.
    std::vector<QImage> now(captured.size());
    // Uses char because vector<bool> packs flags into shared words, and bands writing neighbouring
    // flags would race.
    std::vector<char> unchanged(captured.size(), 0);
    for_each_band(0, static_cast<int>(captured.size()), TILES_PER_BAND, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const auto& [key, tile] = captured[static_cast<std::size_t>(i)];
            const QRect rect = _tile_rect(key.x(), key.y());
            QImage& after = now[static_cast<std::size_t>(i)];
            // A tile inside the image is first compared where it lies, so
            // that an unchanged one is never copied.
            if (compare_pixels && current && current->rect().contains(rect) && current->colorCount() == 0 &&
                current->depth() % 8 == 0) {
                // Wraps the image's own memory without copying, so it is valid only while
                // `current` is left alone.
                const QImage here(current->constBits() + rect.top() * current->bytesPerLine() +
                                      rect.left() * (current->depth() / 8),
                                  rect.width(), rect.height(), current->bytesPerLine(), current->format());
                if (_images_equal(*tile, here)) {
                    unchanged[static_cast<std::size_t>(i)] = 1;
                    continue;
                }
            }
            if (current) after = current->copy(rect);
            // Without compare_pixels every captured tile is kept, even if nothing in it changed.
            unchanged[static_cast<std::size_t>(i)] = compare_pixels && _images_equal(*tile, after);
        }
    });
    for (std::size_t i = 0; i < captured.size(); ++i) {
        if (unchanged[i]) continue;
        // Both maps receive the same keys, so undo and redo touch the same tiles.
        step.before.insert_or_assign(captured[i].first, std::move(*captured[i].second));
        step.after.insert_or_assign(captured[i].first, std::move(now[i]));
    }
    before.clear();
    // When every tile turned out unchanged there is no history entry.
    if (step.before.empty()) return std::nullopt;
    HistoryCommand command;
    command.step = std::move(step);
    return command;
}

void restore_tiles(QImage& image, const TileMap& state) {
    if (image.isNull() || state.empty()) return;
    QPainter painter(&image);
    // Source mode replaces pixels including alpha. Blending would leave painted pixels visible
    // under transparent parts of the old tile.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [key, value] : state) {
        const QPoint at(key.x() * TILE_SIZE, key.y() * TILE_SIZE);
        // A tile is held either as an image or as PNG bytes, which are decoded here. A null image
        // leaves its area untouched.
        if (const QImage* tile = std::get_if<QImage>(&value)) {
            if (!tile->isNull()) painter.drawImage(at, *tile);
        } else if (const QByteArray* bytes = std::get_if<QByteArray>(&value)) {
            painter.drawImage(at, image_from_png(*bytes, TILE_SIZE, TILE_SIZE));
        }
    }
    painter.end();
}

}  // namespace ov
