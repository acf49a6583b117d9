// Tile undo over a large area copies and compares its tiles side by side,
// and stroke segments copy their new tiles inside their band painters: the
// same tiles, in the same order, as on one thread.
#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/brushes/tile_undo.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Tiles are 128 pixels square: 2000 = 15 x 128 + 80 and 1500 = 11 x 128 + 92. The last column is
// therefore 80 pixels wide and the last row 92 high, and a capture of the whole image gives 16 x
// 12 = 192 entries.
constexpr int W = 2000;  // 16 x 12 tiles, the last column and row cut short
constexpr int H = 1500;

// Alpha runs from 60 to 255, so no pixel starts fully transparent and clearing one changes its
// bytes. Colour depends on both x and y, so a tile copied from the wrong place would not match.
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
    // Made before anything is captured, so the captures and finish all run under the requested
    // thread count.
    const BandThreadsScope scope(threads);
    RasterProject project(W, H);
    auto image = std::make_shared<QImage>(patterned());
    TileUndo undo(project, 1, QStringLiteral("layer"), image);
    // Covers tile (2, 2) alone, which spans 256 to 383 both ways. The fill below stays inside that
    // tile, so its recorded state must be the one before the fill.
    undo.capture(QRect(300, 300, 10, 10));
    {
        QPainter painter(image.get());
        painter.fillRect(QRect(290, 290, 40, 40), QColor(10, 200, 30));
    }
    // Tile (2, 2) is already held and must be skipped here; taking it again would record the first
    // fill as its original state. The other 191 tiles are new.
    undo.capture(QRect(0, 0, W, H));
    {
        QPainter painter(image.get());
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // Spans columns 5 to 10 and rows 0 to 7, which is 6 x 8 = 48 tiles; the last row is
        // touched by just four pixel rows, 896 to 899. With tile (2, 2) and the cleared corner in
        // tile (15, 11) that makes the 50 entries expected when pixels are compared.
        painter.fillRect(QRect(700, 0, 600, 900), QColor(200, 20, 90, 120));
        painter.fillRect(QRect(1990, 1490, 10, 10), Qt::transparent);
    }
    Recorded out;
    const std::optional<HistoryCommand> command = undo.finish(compare_pixels);
    // Without a command the lists stay empty, and the key count asserted by the test then fails.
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
        // One thread gives the reference. The key lists are compared as ordered sequences, so a
        // parallel run that finds the right tiles in another order fails too.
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

// ---- Claimed tiles --------------------------------------------------------------

// Same size, format and bytes (the comparison of undo tiles, alpha of
// opaque formats included).
::testing::AssertionResult same_bytes(const QImage& expected, const QImage& actual) {
    if (expected.size() != actual.size() || expected.format() != actual.format()) {
        return ::testing::AssertionFailure() << "size or format differs";
    }
    // Pixel bytes of one row, without the padding that may follow them in a scan line; the padding
    // may differ between images that are otherwise equal.
    const std::size_t bytes = static_cast<std::size_t>(expected.width()) * expected.depth() / 8;
    for (int y = 0; y < expected.height(); ++y) {
        if (std::memcmp(expected.constScanLine(y), actual.constScanLine(y), bytes) != 0) {
            return ::testing::AssertionFailure() << "row " << y << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

struct Step {
    std::vector<QPoint> keys;
    std::vector<QImage> before;
    std::vector<QImage> after;
};

// Splits a command into parallel lists: entry i of keys, before and after belongs to the same
// tile, as long as both maps hold the same tiles in the same order. No command gives three empty
// lists.
Step step_of(const std::optional<HistoryCommand>& command) {
    Step out;
    if (!command) return out;
    for (const auto& [key, value] : command->raster()->before) {
        out.keys.push_back(key);
        out.before.push_back(std::get<QImage>(value));
    }
    for (const auto& [key, value] : command->raster()->after) out.after.push_back(std::get<QImage>(value));
    return out;
}

// The size assertions protect the indexing in the loop. A failed ASSERT leaves just this helper,
// so a caller carries on with its next statement.
void expect_same_steps(const Step& expected, const Step& actual) {
    ASSERT_EQ(expected.keys, actual.keys);
    ASSERT_EQ(expected.before.size(), actual.before.size());
    ASSERT_EQ(expected.after.size(), actual.after.size());
    for (std::size_t i = 0; i < expected.keys.size(); ++i) {
        EXPECT_TRUE(same_bytes(expected.before[i], actual.before[i])) << "before " << i;
        EXPECT_TRUE(same_bytes(expected.after[i], actual.after[i])) << "after " << i;
    }
}

// Claimed tiles, copied in row ranges in any order and settled, equal tiles
// captured at once, metadata included, whatever changes after the copies.
TEST(ClaimedTiles, EqualCapturedTiles) {
    // The ranges are half open: {0, H} is every row and {600, 600} is none. They may overlap the
    // image's ends, leave gaps or come in any order, because settling has to fill in whatever rows
    // are still missing.
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> copied;  // copy_rows ranges before the edit
        bool finish_settles;                      // finish without settle
    };
    const Case cases[] = {
        {"nothing copied: settle copies all", {}, false},
        {"all rows in one range", {{0, H}}, false},
        {"ranges out of order, gaps between", {{700, 900}, {0, 130}, {255, 256}}, false},
        {"ranges past the image and empty", {{-50, 3}, {1490, 4000}, {600, 600}}, false},
        {"finish settles", {{100, 400}}, true},
    };
    QImage source = patterned();
    // These properties are set away from their defaults so that a tile which loses one of them in
    // row-wise copying differs visibly from a captured tile.
    source.setDotsPerMeterX(3000);
    source.setDotsPerMeterY(4100);
    source.setOffset(QPoint(7, -3));
    source.setDevicePixelRatio(2.0);
    source.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    source.setText(QStringLiteral("Author"), QStringLiteral("layer"));
    // Inside one tile, across a corner, and the padded last column and row.
    const QRect rects[] = {{300, 300, 10, 10}, {250, 120, 20, 20}, {1900, 1400, 200, 200}};
    for (const Case& c : cases) {
        RasterProject project(W, H);
        // Both images start out sharing the pixels of source. The writes through scanLine further
        // down detach the image written to, so source and the other image keep their own bytes.
        auto image = std::make_shared<QImage>(source);
        auto reference = std::make_shared<QImage>(source);
        TileUndo claimed(project, 1, QStringLiteral("layer"), image);
        TileUndo captured(project, 1, QStringLiteral("layer"), reference);
        // The three rectangles touch one, four and four tiles: (2, 2), then columns 1 to 2 by rows
        // 0 to 1, then columns 14 to 15 by rows 10 to 11. The last one reaches beyond the image
        // and is cut at its border.
        for (const QRect& rect : rects) {
            claimed.claim(QRectF(rect));
            captured.capture(rect);
        }
        claimed.claim(QRect(240, 100, 40, 40));  // its tiles are waiting: nothing new
        for (const auto& [top, bottom] : c.copied) claimed.copy_rows(top, bottom);
        // A copied row changes in both images: the claimed tiles keep its
        // first state, as the captured ones do.
        const int edited = c.copied.empty() ? -1 : c.copied.front().first;
        // Only a row that has already been copied may change, since settle reads the remaining
        // rows from the live image. The edit is skipped for the empty list and for the range
        // starting at -50. Rows 0 and 100 run through the claimed tiles (1, 0) and (2, 0).
        if (edited >= 0 && edited < H) {
            std::memset(image->scanLine(edited), 0x5a, static_cast<std::size_t>(image->bytesPerLine()));
            std::memset(reference->scanLine(edited), 0x5a, static_cast<std::size_t>(reference->bytesPerLine()));
        }
        // Equal counts are needed before the loop below, which advances an iterator over the
        // claimed tiles without checking for its end.
        ASSERT_EQ(claimed.before.size(), captured.before.size()) << c.name;
        // Here finish is called with rows still waiting, so it has to complete the tiles itself.
        // The map is not looked at first, because its tiles are not complete yet.
        if (c.finish_settles) {
            expect_same_steps(step_of(captured.finish()), step_of(claimed.finish()));
            continue;
        }
        claimed.settle();
        auto left = claimed.before.begin();
        for (const auto& [key, tile] : captured.before) {
            EXPECT_EQ(left->first, key) << c.name;
            EXPECT_TRUE(same_bytes(tile, left->second)) << c.name << " tile " << key.x() << "," << key.y();
            // same_bytes looks at size, format and pixels, so the metadata needs checks of its
            // own.
            EXPECT_EQ(left->second.dotsPerMeterX(), tile.dotsPerMeterX()) << c.name;
            EXPECT_EQ(left->second.dotsPerMeterY(), tile.dotsPerMeterY()) << c.name;
            EXPECT_EQ(left->second.offset(), tile.offset()) << c.name;
            EXPECT_EQ(left->second.devicePixelRatio(), tile.devicePixelRatio()) << c.name;
            EXPECT_EQ(left->second.colorSpace(), tile.colorSpace()) << c.name;
            EXPECT_EQ(left->second.text(), tile.text()) << c.name;
            ++left;
        }
        expect_same_steps(step_of(captured.finish()), step_of(claimed.finish()));
    }
}

// ---- Strokes through the band painters ----------------------------------------

QString empty_assets() {
    // The directory is static, so it outlives every engine built on its path and is removed when
    // the process ends. Engines share it and find no assets of their own there.
    static QTemporaryDir dir;
    return dir.path();
}

constexpr int CANVAS_W = 400;  // 4 x 3 tiles, the last column and row cut short
constexpr int CANVAS_H = 300;

QImage layer_fixture(QImage::Format format) {
    QImage image(CANVAS_W, CANVAS_H, argb32());
    for (int y = 0; y < CANVAS_H; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < CANVAS_W; ++x) {
            // Cells of 19 x 13 pixels, a third of them fully transparent: (0, 0) gives 0 and is
            // clear, (19, 0) gives 1 and has alpha 200. The cells do not line up with the 128
            // pixel tiles, so borders cross both kinds.
            const int alpha = (x / 19 + y / 13) % 3 == 0 ? 0 : 200;
            row[x] = qPremultiply(qRgba((x * 5) % 256, (y * 3) % 256, (x + y) % 256, alpha));
        }
    }
    return format == argb32() ? image : image.convertToFormat(format);
}

// The cases fill this struct by position. A new field belongs at the end with a default, or the
// values of existing cases shift into the wrong fields.
struct StrokeCase {
    const char* name;
    const char* preset;
    int size;
    std::vector<QPointF> points;
    QImage::Format format = argb32();
    QSize canvas{CANVAS_W, CANVAS_H};  // the project; the image is always CANVAS_W x CANVAS_H
    int batch = 0;                     // segments per batch, 0 none
    bool flat_caps = false;
};

struct Stroked {
    QImage painted;
    Step step;
};

Stroked stroke(const StrokeCase& c, int threads) {
    const BandThreadsScope scope(threads);
    BrushEngine engine(empty_assets());
    engine.set_preset(QString::fromLatin1(c.preset));
    engine.set_size(c.size);
    engine.set_color(QColor(40, 120, 220, 210));
    RasterProject project(c.canvas.width(), c.canvas.height());
    auto image = std::make_shared<QImage>(layer_fixture(c.format));
    TileUndo undo(project, 1, QStringLiteral("layer"), image);
    SegmentOptions options;
    options.flat_caps = c.flat_caps;
    TabletSample sample;
    sample.device = QStringLiteral("tablet");
    engine.begin_stroke(*image, c.points.front());
    // Without batches one step covers the whole stroke. With a batch of 2 and five points, first
    // takes the values 1 and 3, giving segments 1 to 2 and 3 to 4; segment i runs from point i - 1
    // to point i.
    const std::size_t step = c.batch > 0 ? static_cast<std::size_t>(c.batch) : c.points.size();
    for (std::size_t first = 1; first < c.points.size(); first += step) {
        // A new scope is opened for each group and finished before the next one begins, and before
        // end_stroke, so batched paint is complete when the image is copied.
        std::optional<SegmentBatchScope> batch;
        if (c.batch > 0) batch.emplace(engine);
        for (std::size_t i = first; i < std::min(c.points.size(), first + step); ++i) {
            // Pressure cycles through 0.7, 0.8, 0.9 and 0.6, so neighbouring segments differ in
            // pressure.
            sample.pressure = 0.6 + 0.1 * static_cast<double>(i % 4);
            engine.render_segment(*image, c.points[i - 1], c.points[i], sample, &undo, options);
        }
        if (batch) batch->finish();
    }
    engine.end_stroke();
    // Braced values are evaluated from left to right: the image is copied first, then finish
    // builds the step.
    return {image->copy(), step_of(undo.finish())};
}

// The tiles of the canvas whose bytes differ between two images.
std::vector<QPoint> changed_tiles(const QImage& before, const QImage& after, const QSize& canvas) {
    std::vector<QPoint> out;
    // For the 256 x 200 canvas this leaves 2 x 2 tiles, although the image itself has 4 x 3.
    const QRect inside = QRect(QPoint(0, 0), canvas) & before.rect();
    for (int ty = 0; ty * TILE_SIZE < inside.height(); ++ty) {
        for (int tx = 0; tx * TILE_SIZE < inside.width(); ++tx) {
            const QRect rect = TileUndo::_tile_rect(tx, ty);
            // Where a tile reaches past the image, copy fills the rest with zero in both, so the
            // part outside never counts as a change.
            if (!same_bytes(before.copy(rect), after.copy(rect))) out.emplace_back(tx, ty);
        }
    }
    std::sort(out.begin(), out.end(), [](const QPoint& a, const QPoint& b) {
        return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
    });
    return out;
}

TEST(StrokeTileUndo, BandsRecordTheFirstStateOfEveryChangedTile) {
    const StrokeCase cases[] = {
        {"line across the tile corner at 128, 128", "Round Brush", 64, {{100, 100}, {140, 150}, {170, 170}}},
        {"wide line over the same tiles back and forth",
         "Round Brush",
         180,
         {{150, 140}, {260, 150}, {140, 160}, {270, 130}, {150, 150}}},
        {"soft line off the right and bottom edges", "Soft Round", 120, {{330, 240}, {390, 290}, {440, 330}}},
        {"stamps across a tile edge", "Star Stamp", 64, {{200, 60}, {240, 70}, {280, 80}}},
        {"eraser through three tile rows", "Studio Eraser", 90, {{60, 20}, {70, 150}, {80, 280}}},
        {"blender reading what it paints over", "Soft Colour Blender", 100, {{120, 200}, {200, 180}, {280, 200}}},
        {"line on a mask", "Round Brush", 120, {{90, 90}, {200, 160}, {300, 170}},
         QImage::Format_Grayscale8},
        {"canvas smaller than the image: tiles beyond it are not recorded",
         "Round Brush",
         150,
         {{200, 100}, {260, 160}, {330, 230}},
         argb32(),
         {256, 200}},
        {"batched line", "Round Brush", 120, {{60, 60}, {120, 90}, {180, 120}, {240, 150}, {300, 180}}, argb32(),
         {CANVAS_W, CANVAS_H}, 2},
        {"flat caps on one painter", "Round Brush", 140, {{80, 200}, {200, 210}, {320, 220}}, argb32(),
         {CANVAS_W, CANVAS_H}, 0, true},
    };
    for (const StrokeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // stroke builds its layer from the same fixture, so this is the state before the first
        // segment.
        const QImage original = layer_fixture(c.format);
        const Stroked one = stroke(c, 1);
        const Stroked many = stroke(c, 6);
        ASSERT_TRUE(same_bytes(one.painted, many.painted));
        expect_same_steps(one.step, many.step);

        // Exactly the changed tiles, in the order the stroke reached them.
        std::vector<QPoint> keys = many.step.keys;
        // Recorded keys follow the stroke, while changed_tiles lists them row by row; both need
        // one order before they can be compared.
        std::sort(keys.begin(), keys.end(), [](const QPoint& a, const QPoint& b) {
            return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x();
        });
        const std::vector<QPoint> changed = changed_tiles(original, many.painted, c.canvas);
        // Without this a stroke that painted nothing would match an empty step and pass.
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(keys, changed);
        for (std::size_t i = 0; i < many.step.keys.size(); ++i) {
            const QRect rect = TileUndo::_tile_rect(many.step.keys[i].x(), many.step.keys[i].y());
            EXPECT_TRUE(same_bytes(original.copy(rect), many.step.before[i])) << i;
            EXPECT_TRUE(same_bytes(many.painted.copy(rect), many.step.after[i])) << i;
        }

        // Undo gives the canvas's original bytes back, redo the painted ones.
        const QRect canvas(QPoint(0, 0), c.canvas);
        QImage state = many.painted.copy();
        TileMap before;
        TileMap after;
        for (std::size_t i = 0; i < many.step.keys.size(); ++i) {
            before.insert_or_assign(many.step.keys[i], many.step.before[i]);
            after.insert_or_assign(many.step.keys[i], many.step.after[i]);
        }
        restore_tiles(state, before);
        // Limited to the canvas because tiles beyond it are not recorded: undo leaves the paint
        // there. The redo check can cover the whole image, since state started as a copy of the
        // painted one.
        EXPECT_TRUE(same_bytes(original.copy(canvas), state.copy(canvas)));
        restore_tiles(state, after);
        EXPECT_TRUE(same_bytes(many.painted, state));
    }
}

}  // namespace
}  // namespace ov
