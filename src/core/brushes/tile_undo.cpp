#include "core/brushes/tile_undo.h"

#include <QPainter>
#include <cmath>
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

TileUndo::TileUndo(const RasterProject& project_, int frame_, const QString& layer_id_, std::shared_ptr<QImage> image_)
    : project(project_), frame(frame_), layer_id(layer_id_), image(std::move(image_)) {}

QRect TileUndo::_tile_rect(int tile_x, int tile_y) {
    return QRect(tile_x * TILE_SIZE, tile_y * TILE_SIZE, TILE_SIZE, TILE_SIZE);
}

bool TileUndo::_images_equal(const QImage& left, const QImage& right) {
    if (left.size() != right.size() || left.format() != right.format()) return false;
    return left == right;
}

void TileUndo::capture(const QRectF& rect) {
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height())) {
        return;
    }
    const double left = clamp(rect.left(), -COORD_LIMIT, COORD_LIMIT);
    const double top = clamp(rect.top(), -COORD_LIMIT, COORD_LIMIT);
    const double right = clamp(rect.right(), -COORD_LIMIT, COORD_LIMIT);
    const double bottom = clamp(rect.bottom(), -COORD_LIMIT, COORD_LIMIT);
    capture(QRectF(QPointF(left, top), QPointF(right, bottom)).toAlignedRect());
}

void TileUndo::capture(const QRect& rect) {
    if (!image || image->isNull() || rect.isEmpty()) return;
    const QRect area = rect & QRect(0, 0, project.width, project.height);
    if (area.isEmpty()) return;
    const int first_col = area.left() / TILE_SIZE;
    const int last_col = area.right() / TILE_SIZE;
    const int first_row = area.top() / TILE_SIZE;
    const int last_row = area.bottom() / TILE_SIZE;
    const QImage& source = *image;
    std::vector<QPoint> missing;
    for (int ty = first_row; ty <= last_row; ++ty) {
        for (int tx = first_col; tx <= last_col; ++tx) {
            const QPoint key(tx, ty);
            if (!before.contains(key)) missing.push_back(key);
        }
    }
    // The copies only read the image: a large area's run side by side.
    std::vector<QImage> tiles(missing.size());
    for_each_band(0, static_cast<int>(missing.size()), TILES_PER_BAND, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const QPoint& key = missing[static_cast<std::size_t>(i)];
            tiles[static_cast<std::size_t>(i)] = source.copy(_tile_rect(key.x(), key.y()));
        }
    });
    for (std::size_t i = 0; i < missing.size(); ++i) before.insert_or_assign(missing[i], std::move(tiles[i]));
}

std::optional<HistoryCommand> TileUndo::finish(bool compare_pixels) {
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
    std::vector<char> unchanged(captured.size(), 0);
    for_each_band(0, static_cast<int>(captured.size()), TILES_PER_BAND, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const auto& [key, tile] = captured[static_cast<std::size_t>(i)];
            QImage& after = now[static_cast<std::size_t>(i)];
            if (current) after = current->copy(_tile_rect(key.x(), key.y()));
            unchanged[static_cast<std::size_t>(i)] = compare_pixels && _images_equal(*tile, after);
        }
    });
    for (std::size_t i = 0; i < captured.size(); ++i) {
        if (unchanged[i]) continue;
        step.before.insert_or_assign(captured[i].first, std::move(*captured[i].second));
        step.after.insert_or_assign(captured[i].first, std::move(now[i]));
    }
    before.clear();
    if (step.before.empty()) return std::nullopt;
    HistoryCommand command;
    command.step = std::move(step);
    return command;
}

void restore_tiles(QImage& image, const TileMap& state) {
    if (image.isNull() || state.empty()) return;
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto& [key, value] : state) {
        const QPoint at(key.x() * TILE_SIZE, key.y() * TILE_SIZE);
        if (const QImage* tile = std::get_if<QImage>(&value)) {
            if (!tile->isNull()) painter.drawImage(at, *tile);
        } else if (const QByteArray* bytes = std::get_if<QByteArray>(&value)) {
            painter.drawImage(at, image_from_png(*bytes, TILE_SIZE, TILE_SIZE));
        }
    }
    painter.end();
}

}  // namespace ov
