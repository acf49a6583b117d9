// Tile undo over a large area copies and compares its tiles side by side:
// the same tiles, in the same order, as on one thread.
#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <optional>
#include <vector>

#include "core/brushes/tile_undo.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr int W = 2000;  // 16 x 12 tiles, the last column and row cut short
constexpr int H = 1500;

QImage patterned() {
    QImage image(W, H, argb32());
    for (int y = 0; y < H; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) row[x] = qPremultiply(qRgba(x % 256, y % 256, (x ^ y) % 256, 60 + (x + y) % 196));
    }
    return image;
}

struct Recorded {
    std::vector<QPoint> keys;
    std::vector<QImage> before;
    std::vector<QImage> after;
};

// A small capture first (its tiles stay as first seen), an edit, the whole
// image captured, a second edit that misses some tiles, then finish.
Recorded record(int threads, bool compare_pixels) {
    const BandThreadsScope scope(threads);
    RasterProject project(W, H);
    auto image = std::make_shared<QImage>(patterned());
    TileUndo undo(project, 1, QStringLiteral("layer"), image);
    undo.capture(QRect(300, 300, 10, 10));
    {
        QPainter painter(image.get());
        painter.fillRect(QRect(290, 290, 40, 40), QColor(10, 200, 30));
    }
    undo.capture(QRect(0, 0, W, H));
    {
        QPainter painter(image.get());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRect(700, 0, 600, 900), QColor(200, 20, 90, 120));
        painter.fillRect(QRect(1990, 1490, 10, 10), Qt::transparent);
    }
    Recorded out;
    const std::optional<HistoryCommand> command = undo.finish(compare_pixels);
    if (!command) return out;
    const RasterStep* step = command->raster();
    for (const auto& [key, value] : step->before) {
        out.keys.push_back(key);
        out.before.push_back(std::get<QImage>(value));
    }
    for (const auto& [key, value] : step->after) out.after.push_back(std::get<QImage>(value));
    return out;
}

TEST(ParallelTileUndo, LargeCapturesEqualOneThread) {
    for (bool compare : {true, false}) {
        const Recorded one = record(1, compare);
        const Recorded many = record(6, compare);
        // Compared: the tiles the edits touched; otherwise every tile.
        ASSERT_EQ(one.keys.size(), compare ? 50u : 192u);
        ASSERT_EQ(one.keys, many.keys);
        ASSERT_EQ(many.before.size(), one.before.size());
        ASSERT_EQ(many.after.size(), one.after.size());
        for (std::size_t i = 0; i < one.keys.size(); ++i) {
            EXPECT_IMAGES_EQ(one.before[i], many.before[i]);
            EXPECT_IMAGES_EQ(one.after[i], many.after[i]);
        }
    }
}

}  // namespace
}  // namespace ov
