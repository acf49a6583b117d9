/*
 * Checks that a brush edit can be undone and redone through copies of the 128 by 128 pixel tiles
 * it touches. capture copies those tiles before the paint goes down, finish compares them with the
 * painted image and returns a command holding the before and after tiles, and restore_tiles writes
 * either side back. Capturing has to come first, because the recorder reads the same shared image
 * that the tests paint on.
 */
#include "core/brushes/tile_undo.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <vector>

#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Distinct opaque and translucent pixels everywhere, so that every tile differs.
QImage patterned(int width, int height) {
    QImage image(width, height, argb32());
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixels whose x + y divides by 3 are fully transparent; otherwise odd columns are
            // opaque and even ones have alpha 90, so blending instead of replacing would show up.
            const int alpha = (x + y) % 3 == 0 ? 0 : (x % 2 ? 255 : 90);
            row[x] = qPremultiply(qRgba(x % 256, y % 256, (x * y) % 256, alpha));
        }
    }
    return image;
}

std::vector<QPoint> keys_of(const OrderedMap<QPoint, QImage>& map) {
    std::vector<QPoint> out;
    for (const auto& [key, tile] : map) out.push_back(key);
    return out;
}
// Needed because the recorder holds plain images while a finished step holds TileValue entries.
// Both overloads keep the map's order, so comparisons check the tile order too.
std::vector<QPoint> keys_of(const TileMap& map) {
    std::vector<QPoint> out;
    for (const auto& [key, tile] : map) out.push_back(key);
    return out;
}

// Throws std::bad_variant_access when the tile is held as PNG bytes, so it suits steps that come
// straight from finish.
const QImage& image_of(const TileValue& value) { return std::get<QImage>(value); }

void fill(QImage& image, const QRect& rect, const QColor& color) {
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect, color);
}

// The image is 8 by 5 tiles, with a last column 104 pixels wide (1000 - 896) and a last row 88
// high (600 - 512). Members are initialised in order of declaration, so undo must stay below
// project and image, which it is built from.
struct TileUndoTest : ::testing::Test {
    RasterProject project{1000, 600};
    std::shared_ptr<QImage> image = std::make_shared<QImage>(patterned(1000, 600));
    TileUndo undo{project, 3, "layer_x", image};
};

TEST_F(TileUndoTest, CaptureGeometry) {
    struct Case {
        const char* name;
        QRectF rect;
        std::vector<QPoint> tiles;
    };
    // The first case spans x 127.5 to 128.5 and so meets columns 0 and 1. The one at 1001 would
    // fall in the padding of column 7, which reaches x 1023, yet nothing is captured because the
    // image ends at 1000.
    const Case cases[] = {
        {"across the first tile border", QRectF(127.5, 10, 1, 1), {{0, 0}, {1, 0}}},
        {"inside one tile", QRectF(12.5, 10, 1, 1), {{0, 0}}},
        {"wholly outside", QRectF(-300, -300, 100, 100), {}},
        {"past the right edge", QRectF(1001, 10, 50, 50), {}},
        {"partly outside, top left", QRectF(-50, -50, 180, 60), {{0, 0}, {1, 0}}},
        {"partly outside, bottom right", QRectF(980, 590, 300, 300), {{7, 4}}},
        {"rows top to bottom, columns left to right", QRectF(250, 250, 10, 10), {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {"empty", QRectF(300, 300, 0, 10), {}},
    };
    for (const Case& c : cases) {
        TileUndo recorder(project, 1, "layer_x", image);
        recorder.capture(c.rect);
        EXPECT_EQ(keys_of(recorder.before), c.tiles) << c.name;
    }
    // Integer rectangles are taken as they are: right = left + width - 1.
    TileUndo recorder(project, 1, "layer_x", image);
    recorder.capture(QRect(0, 0, 128, 128));
    EXPECT_EQ(keys_of(recorder.before), std::vector<QPoint>({{0, 0}}));
    recorder.capture(QRect(128, 0, 1, 1));
    EXPECT_EQ(recorder.before.size(), 2u);
}

TEST_F(TileUndoTest, CaptureOutsideGivesNothing) {
    undo.capture(QRectF(-4000, 0, 10, 10));
    // Infinity and 1e300 do not fit an int, and converting them to one is undefined in C++, so
    // they have to be ruled out while still floating point.
    undo.capture(QRectF(qInf(), 0, 10, 10));
    undo.capture(QRectF(1e300, 1e300, 1e300, 1e300));
    EXPECT_TRUE(undo.before.empty());
    EXPECT_FALSE(undo.finish().has_value());
}

TEST_F(TileUndoTest, EdgeTilesArePaddedWithTransparentPixels) {
    undo.capture(QRect(990, 590, 5, 5));
    const QImage* tile = undo.before.find({7, 4});
    ASSERT_NE(tile, nullptr);
    ASSERT_EQ(tile->size(), QSize(128, 128));
    EXPECT_EQ(tile->format(), argb32());
    EXPECT_IMAGES_EQ(image->copy(896, 512, 104, 88), tile->copy(0, 0, 104, 88));
    for (int y = 0; y < 128; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(tile->constScanLine(y));
        for (int x = 0; x < 128; ++x) {
            // Tile (7, 4) starts at (896, 512), so the image covers just its first 104 columns and
            // 88 rows; the rest must be zero.
            if (x >= 104 || y >= 88) {
                ASSERT_EQ(row[x], 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(TileUndoTest, EditAcrossTileBordersYieldsExactlyTheChangedTiles) {
    const QImage original = image->copy();
    // Captures five tiles; paints into four of them, over the corner at (256, 128).
    undo.capture(QRectF(200, 100, 100, 100));
    // x runs from 250 to 261 and y from 120 to 131, so the paint lands in columns 1 and 2 and rows
    // 0 and 1.
    fill(*image, QRect(250, 120, 12, 12), Qt::red);
    undo.capture(QRect(100, 100, 10, 10));  // captured, left as it was

    std::optional<HistoryCommand> command = undo.finish();
    ASSERT_TRUE(command.has_value());
    const RasterStep* step = command->raster();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(command->type(), QString());
    EXPECT_EQ(step->frame, 3);
    EXPECT_EQ(step->layer, "layer_x");
    const std::vector<QPoint> changed{{1, 0}, {2, 0}, {1, 1}, {2, 1}};
    EXPECT_EQ(keys_of(step->before), changed);
    EXPECT_EQ(keys_of(step->after), changed);
    EXPECT_FALSE(step->offcanvas_before || step->offcanvas_after || step->created_key || step->duplicate_held);
    for (const QPoint& key : changed) {
        const QRect rect = TileUndo::_tile_rect(key.x(), key.y());
        EXPECT_IMAGES_EQ(original.copy(rect), image_of(*step->before.find(key)));
        EXPECT_IMAGES_EQ(image->copy(rect), image_of(*step->after.find(key)));
    }
    EXPECT_TRUE(undo.before.empty());
    EXPECT_FALSE(undo.finish().has_value()) << "a second finish";

    const QImage edited = image->copy();
    restore_tiles(*image, step->before);
    EXPECT_IMAGES_EQ(original, *image);
    restore_tiles(*image, step->after);
    EXPECT_IMAGES_EQ(edited, *image);
}

TEST_F(TileUndoTest, FirstCaptureWins) {
    const QImage original = image->copy();
    undo.capture(QRect(10, 10, 5, 5));
    fill(*image, QRect(10, 10, 5, 5), Qt::blue);
    // This tile is already held, so the blue pixels must not replace the copy taken before the
    // paint.
    undo.capture(QRect(10, 10, 5, 5));
    EXPECT_IMAGES_EQ(original.copy(0, 0, 128, 128), *undo.before.find({0, 0}));
}

TEST_F(TileUndoTest, NoChangeGivesNothingUnlessComparisonIsOff) {
    undo.capture(QRect(0, 0, 400, 300));
    EXPECT_EQ(undo.before.size(), 12u);
    EXPECT_FALSE(undo.finish().has_value());

    undo.capture(QRect(0, 0, 400, 300));
    // Passing false skips the comparison, so the 12 untouched tiles are kept with equal before and
    // after images.
    std::optional<HistoryCommand> all = undo.finish(false);
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->raster()->before.size(), 12u);
    for (const auto& [key, tile] : all->raster()->before) {
        EXPECT_IMAGES_EQ(image_of(tile), image_of(*all->raster()->after.find(key)));
    }
}

TEST_F(TileUndoTest, RecordsThroughTheCacheHandle) {
    RasterProject scene(300, 200);
    const QString layer = scene.active_layer_id;
    ImageHandle handle = scene.edit_image(scene.current_frame, layer);
    TileUndo recorder(scene, scene.current_frame, layer, handle);
    recorder.capture(QRect(5, 5, 10, 10));
    // Paint through a second look-up of the cached image, as the canvas does.
    fill(*scene.edit_image(scene.current_frame, layer), QRect(5, 5, 10, 10), Qt::green);
    std::optional<HistoryCommand> command = recorder.finish();
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->raster()->before.size(), 1u);
}

TEST(RestoreTiles, ImagesAndPngBytes) {
    const QImage original = patterned(1000, 300);
    QImage image(1000, 300, argb32());
    image.fill(QColor(10, 20, 30, 200));
    const QImage painted = image.copy();

    restore_tiles(image, {});
    EXPECT_IMAGES_EQ(painted, image);

    // Tile 0 as an image, tile 1 as PNG bytes, the padded edge tile 7 as an image.
    TileMap state;
    state.insert_or_assign({0, 0}, original.copy(TileUndo::_tile_rect(0, 0)));
    state.insert_or_assign({1, 0}, png_bytes(original.copy(TileUndo::_tile_rect(1, 0))));
    state.insert_or_assign({7, 2}, original.copy(TileUndo::_tile_rect(7, 2)));
    // Tiles have to overwrite, since blending would let the old fill show through the pattern's
    // transparent pixels. Tile (7, 2) reaches (1024, 384) and is cut off at the 1000 by 300 image.
    restore_tiles(image, state);
    EXPECT_EQ(image.size(), QSize(1000, 300));
    EXPECT_IMAGES_EQ(original.copy(0, 0, 256, 128), image.copy(0, 0, 256, 128));
    EXPECT_IMAGES_EQ(original.copy(896, 256, 104, 44), image.copy(896, 256, 104, 44));
    EXPECT_IMAGES_EQ(painted.copy(256, 0, 640, 300), image.copy(256, 0, 640, 300));

    // Undecodable bytes restore a transparent tile.
    TileMap broken;
    broken.insert_or_assign({2, 1}, QByteArray("not a png"));
    broken.insert_or_assign({3, 1}, QByteArray());
    restore_tiles(image, broken);
    EXPECT_IMAGES_EQ(empty_image(256, 128), image.copy(256, 128, 256, 128));
}

}  // namespace
}  // namespace ov
