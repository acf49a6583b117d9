/*
 * Checks that what the raster canvas shows agrees with what the project composites, and that its
 * refresh timers, caches and decode requests behave under load. Two scenes feed the tests: one
 * holds drawings painted straight into memory, the other holds encoded drawings, so that showing a
 * frame needs a decode. A test changes the project first and then tells the canvas through a
 * refresh or an invalidation, because painting on the project alone leaves the canvas's composite
 * as it was. Timers are mostly inspected and their handlers run by hand through the probe, so the
 * results do not hang on real time. The decode tests ask for frames, look at what is pending, and
 * then wait for the landings before they compare pixels.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/layers/frame_decode_ahead.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "core/tablet/tablet_sample.h"
#include "core/thread_handoff.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

// Both sides are even, so a half-scale proxy is exactly 48 by 32. Many rectangles and sample
// points below are chosen against these two numbers.
constexpr int W = 96;
constexpr int H = 64;

// Reads the stored 32-bit word without conversion or bounds check, so the image must have a 32-bit
// format and the point must lie inside it.
QRgb at(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

// A small scene with a canvas on it; drawings are painted through edit_image.
struct DisplayScene {
    // The project stands before the canvas because members are built in this order and the canvas
    // takes its address. Destruction runs the other way, so the canvas goes first.
    RasterProject project{W, H};
    // Taken while the project still has its initial layers, so it goes on naming the bottom one
    // after add_layer has made another layer active.
    QString base = project.layers.front()->id;
    RasterCanvas canvas{&project};

    DisplayScene() { canvas.resize(W + 36, H + 36); }

    // Returns the active id, so it relies on the project making a new layer the active one.
    QString add_layer() {
        project.add_layer();
        return project.active_layer_id;
    }
    // Blends the colour over what the drawing already holds, so a translucent colour does not
    // replace it. The painter ends before the drawing is marked dirty. The canvas is not told: the
    // caller has to refresh or invalidate whatever should be seen.
    void paint(const QString& id, QColor colour, QRect rect, int frame = 1) {
        ImageHandle image = project.edit_image(frame, id);
        QPainter painter(image.get());
        painter.fillRect(rect, colour);
        painter.end();
        project.mark_dirty(frame, id);
    }
    // Fills the top left 8 by 8 pixels of one tile outside the canvas. The tile coordinates count
    // tiles, not pixels: -1, 0 is the tile to the left of the canvas and 1, -1 the one to the
    // right and above.
    void paint_tile(const QString& id, int tile_x, int tile_y, QColor colour, int frame = 1) {
        ImageHandle tile = project.edit_offcanvas_tile(frame, id, tile_x, tile_y);
        QPainter painter(tile.get());
        painter.fillRect(QRect(0, 0, 8, 8), colour);
        painter.end();
        project.mark_offcanvas_dirty(frame, id, tile_x, tile_y);
    }
    auto& display() { return CanvasProbe::display(canvas); }
    QTimer* refresh_timer() { return CanvasProbe::refresh_timer(canvas); }
};

// ---- Region refresh and the composite ------------------------------------------------

TEST(CanvasRegionRefresh, EmptyOrOutsideTheWorkspaceSchedulesNothing) {
    // The first rectangle lies inside the canvas but has no width; the second has an area but lies
    // far outside the workspace. Either must leave the pending area empty and the timer stopped,
    // or idle calls would cause repaints.
    DisplayScene s;
    s.canvas.refresh_region(QRectF(10, 10, 0, 5));
    s.canvas.refresh_region(QRectF(-5000, -5000, 10, 10));
    EXPECT_FALSE(s.refresh_timer()->isActive());
    EXPECT_TRUE(s.display()._pending_dirty.isEmpty());
}

TEST(CanvasRegionRefresh, CallsWithinOneIntervalPatchTheirUnionOnce) {
    DisplayScene s;
    // A region refresh patches a composite that already belongs to the frame, so a full refresh
    // builds one first. Without it the checks below could pass through a complete rebuild.
    s.canvas.refresh_frame();
    ASSERT_EQ(s.display().composite_frame, 1);
    s.paint(s.base, Qt::red, QRect(10, 10, 20, 20));
    s.paint(s.base, Qt::blue, QRect(60, 40, 20, 20));
    s.canvas.refresh_region(QRectF(10, 10, 20, 20));
    s.canvas.refresh_region(QRectF(60, 40, 20, 20));
    EXPECT_TRUE(s.refresh_timer()->isActive());
    EXPECT_EQ(s.refresh_timer()->interval(), 12);
    // The union runs from 10 to 80 across and from 10 to 60 down, which gives 70 by 50. The first
    // call's corner and the second call's far edges are both kept.
    EXPECT_EQ(s.display()._pending_dirty, QRectF(10, 10, 70, 50));
    CanvasProbe::flush_refresh(s.canvas);
    EXPECT_TRUE(s.display()._pending_dirty.isEmpty());
    EXPECT_EQ(s.display().composite_frame, 1);
    EXPECT_IMAGES_EQ(s.project.composite(1), s.display().composite);
}

TEST(CanvasRegionRefresh, SeparateRectanglesArePatchedApart) {
    DisplayScene s;
    s.canvas.refresh_frame();
    s.paint(s.base, Qt::red, QRect(4, 4, 10, 10));
    s.paint(s.base, Qt::blue, QRect(80, 50, 10, 10));
    s.canvas.refresh_region(QRectF(4, 4, 10, 10));
    s.canvas.refresh_region(QRectF(80, 50, 10, 10));
    ASSERT_EQ(s.display()._pending_dirty_parts.size(), 2u);
    // A marker between the two rectangles shows what the flush recomposited.
    QImage& composite = s.display().composite;
    const QRgb marker = qRgba(0, 255, 0, 255);
    // The pixel at 48, 32 lies within the bounding box of the two parts, 4 to 90 by 4 to 60, but
    // in neither part. Recompositing the whole box would wipe it out.
    reinterpret_cast<QRgb*>(composite.scanLine(32))[48] = marker;
    CanvasProbe::flush_refresh(s.canvas);
    EXPECT_TRUE(s.display()._pending_dirty_parts.empty());
    EXPECT_EQ(at(s.display().composite, 48, 32), marker);
    QImage expected = s.project.composite(1);
    // The reference gets the same marker, so the remaining pixels can still be compared exactly.
    reinterpret_cast<QRgb*>(expected.scanLine(32))[48] = marker;
    EXPECT_IMAGES_EQ(expected, s.display().composite);
}

TEST(CanvasRegionRefresh, OverlappingRectanglesUniteIntoOnePart) {
    DisplayScene s;
    s.canvas.refresh_frame();
    s.canvas.refresh_region(QRectF(4, 4, 10, 10));
    s.canvas.refresh_region(QRectF(40, 4, 10, 10));
    s.canvas.refresh_region(QRectF(10, 6, 34, 4));  // meets both
    ASSERT_EQ(s.display()._pending_dirty_parts.size(), 1u);
    // The bridging rectangle spans 10 to 44 across and so meets both 4 to 14 and 40 to 50. Uniting
    // it with one part must go on to absorb the other: the result runs from 4 to 50 across and
    // from 4 to 14 down, 46 by 10.
    EXPECT_EQ(s.display()._pending_dirty_parts.front(), QRectF(4, 4, 46, 10));
}

TEST(CanvasRegionRefresh, SymmetricStrokeRefreshesEachCopyApart) {
    RasterProject project{1024, 1024};
    RasterCanvas canvas{&project};
    canvas.resize(600, 600);
    canvas.refresh_frame();
    canvas.brush.set_preset(QStringLiteral("Round Brush"));
    canvas.brush.set_size(24);
    canvas.brush.set_dynamics(DynamicsOptions{.streamline = 0.0});
    canvas.set_symmetry(false, false, true, 8);
    auto& display = CanvasProbe::display(canvas);
    // Fractional positions far from the centre, so that united rectangles round.
    const auto point = [](int i) { return QPointF(790.3 + 3.3 * i, 300.7 + 4.1 * std::sin(i / 7.0)); };
    // The first point lies about 349 pixels from the middle of the canvas. Eight copies stand 45
    // degrees apart, so neighbours are about 267 pixels from each other, and small moves leave
    // their rectangles well separated.
    canvas._begin_draw(point(0), mouse_sample());
    // The press leaves a dirty area of its own. Flushing it here, and again after each move with
    // something pending, means the parts counted below come from a single move.
    CanvasProbe::flush_refresh(canvas);
    for (int i = 1; i <= 60; ++i) {
        canvas._continue_draw(point(i), mouse_sample());
        // A move may leave nothing to repaint, and then there are no parts to count.
        if (display._pending_dirty.isEmpty()) continue;
        EXPECT_EQ(display._pending_dirty_parts.size(), 8u) << "move " << i;
        // The count alone would not notice a part that had grown over much of the canvas, so the
        // width is bounded too.
        for (const QRectF& part : display._pending_dirty_parts) EXPECT_LT(part.width(), 160.0) << "move " << i;
        CanvasProbe::flush_refresh(canvas);
    }
    canvas._finish_draw();
    EXPECT_IMAGES_EQ(project.composite(1), settled_composite(canvas));
}

struct RegionCase {
    const char* name;
    QRect painted;  // canvas pixels painted on the active layer
    // What refresh_region is told, which may be fractional or reach past the canvas, whereas the
    // painted rectangle gives the pixels that really change.
    QRectF refreshed;
    const char* scene;  // "plain", "multiply", "moved_other", "masked", "tiles"
};

class CanvasCompositeAfterRefresh : public ::testing::TestWithParam<RegionCase> {};

TEST_P(CanvasCompositeAfterRefresh, ReadersSeeTheProjectComposite) {
    const RegionCase& c = GetParam();
    DisplayScene s;
    // The base is blue from row 0 to row 31, so the red rectangles of the cases lie over it. Blend
    // mode, offset and mask then change the resulting pixels and cannot pass unnoticed.
    s.paint(s.base, QColor(0, 0, 255, 200), QRect(0, 0, W, H / 2));
    const QString top = s.add_layer();
    const std::string scene = c.scene;
    if (scene == "multiply") s.project.layer(top)->blend_mode = QStringLiteral("Multiply");
    if (scene == "moved_other") s.project.set_layer_transform_key(s.base, 1, LayerTransformState(7, 3));
    if (scene == "masked") {
        QImage mask(W, H, QImage::Format_Grayscale8);
        mask.fill(0);
        ASSERT_TRUE(s.project.add_layer_mask(top, mask));
    }
    if (scene == "tiles") s.paint_tile(top, -1, 0, Qt::green);
    // The composite is built after the scene is set up and before the edit, so that it holds
    // outdated pixels which the calls below have to put right.
    s.canvas.refresh_frame();
    s.paint(top, QColor(255, 0, 0, 180), c.painted);
    s.canvas.invalidate(1);
    s.canvas.refresh_region(c.refreshed);
    const QImage settled = settled_composite(s.canvas);
    EXPECT_IMAGES_EQ(s.project.composite(1), settled);
    if (scene == "tiles") {
        // A frame with off-canvas tiles leaves no full composite marked as current, which -1
        // stands for. Readers still get the right pixels, as the comparison above has shown.
        EXPECT_EQ(s.display().composite_frame, -1);
    }
}

// "across_edge" paints columns 90 to 95 but refreshes up to 120, past the canvas width of 96.
// "fractional" refreshes 10.4 to 12.6 across and 10.6 to 12.7 down, which touches pixels 10 to 12
// both ways: the rectangle has to grow outwards to whole pixels, or part of the painted 3 by 3
// square stays old.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasCompositeAfterRefresh,
    ::testing::Values(RegionCase{"inside", QRect(20, 20, 10, 10), QRectF(20, 20, 10, 10), "plain"},
                      RegionCase{"across_edge", QRect(90, 10, 6, 10), QRectF(90, 10, 30, 10), "plain"},
                      RegionCase{"outside", QRect(0, 0, 0, 0), QRectF(-40, -40, 20, 20), "plain"},
                      RegionCase{"fractional", QRect(10, 10, 3, 3), QRectF(10.4, 10.6, 2.2, 2.1), "plain"},
                      RegionCase{"multiply", QRect(20, 20, 10, 10), QRectF(20, 20, 10, 10), "multiply"},
                      RegionCase{"moved_other", QRect(20, 20, 10, 10), QRectF(20, 20, 10, 10), "moved_other"},
                      RegionCase{"masked", QRect(20, 20, 10, 10), QRectF(20, 20, 10, 10), "masked"},
                      RegionCase{"tiles", QRect(20, 20, 10, 10), QRectF(20, 20, 10, 10), "tiles"}),
    [](const ::testing::TestParamInfo<RegionCase>& info) { return std::string(info.param.name); });

TEST(CanvasRegionRefresh, RemovingTheLastTileKeepsEarlierCanvasEdits) {
    DisplayScene s;
    // The tile keeps the frame from having a full composite of its own, so the red edit below is
    // made while there is nothing current to patch.
    s.paint_tile(s.base, 1, -1, Qt::green);
    s.canvas.refresh_frame();
    s.paint(s.base, Qt::red, QRect(5, 5, 10, 10));
    s.canvas.refresh_region(QRectF(5, 5, 10, 10));
    CanvasProbe::flush_refresh(s.canvas);
    // A tile position given without an image removes that tile. It was the frame's last, so from
    // here on the frame can have a full composite again.
    s.project.restore_offcanvas_tiles(1, s.base, {{QPoint(1, -1), std::nullopt}});
    ASSERT_FALSE(s.project.has_offcanvas(1));
    // A later edit on the now tile-free frame must not patch onto an old composite.
    s.paint(s.base, Qt::blue, QRect(40, 40, 4, 4));
    // Only the blue square is reported. If the canvas patched just that onto a composite from
    // before the red edit, the red square would be missing, so it has to rebuild.
    s.canvas.refresh_region(QRectF(40, 40, 4, 4));
    EXPECT_IMAGES_EQ(s.project.composite(1), settled_composite(s.canvas));
}

TEST(CanvasRegionRefresh, LiveTransformIsRememberedUntilInvalidated) {
    DisplayScene s;
    EXPECT_FALSE(s.canvas._has_live_composite_transform());
    EXPECT_EQ(s.display()._live_transform_cache_frame, 1);
    // The key changes the signature of the project's state, so the "false" remembered for frame 1
    // no longer holds and the question is worked out again. Half opacity alone counts as a live
    // transform, with no move or scaling.
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(0, 0, 1, 1, 0, 0.5));
    EXPECT_TRUE(s.canvas._has_live_composite_transform());
    // The memo answers while frame and signature hold.
    s.display()._live_transform_cache_value = false;
    EXPECT_FALSE(s.canvas._has_live_composite_transform());
    s.canvas.invalidate(1);
    // Invalidating the frame forgets the memo by setting its frame to -1. The false value planted
    // above then no longer answers, and the next call finds the key again.
    EXPECT_EQ(s.display()._live_transform_cache_frame, -1);
    EXPECT_TRUE(s.canvas._has_live_composite_transform());
    // A hidden layer's track does not count.
    s.project.layer(s.base)->visible = false;
    // The visible flag is written directly, so touch() follows before the question is asked again;
    // the memo would answer true for as long as frame and signature stayed the same.
    s.project.layer(s.base)->touch();
    EXPECT_FALSE(s.canvas._has_live_composite_transform());
}

// ---- Full and deferred refresh --------------------------------------------------------

TEST(CanvasDeferredRefresh, WaitsWhileDrawingThenRebuilds) {
    DisplayScene s;
    s.canvas.refresh_frame();
    s.canvas.refresh_frame_deferred(20);
    EXPECT_TRUE(s.display()._deferred_preview);
    // The old composite stops counting as frame 1's at once, while the rebuild waits for the
    // timer. A reader therefore cannot take it for current in the meantime.
    EXPECT_EQ(s.display().composite_frame, -1);
    auto* timer = CanvasProbe::deferred_full_refresh_timer(s.canvas);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 20);
    EXPECT_EQ(CanvasProbe::idle_maintenance_timer(s.canvas)->interval(), 420);

    auto& stroke = CanvasProbe::stroke(s.canvas);
    // Sets the stroke state by hand, without a press, to play the case of a rebuild coming due in
    // mid-stroke. The handler then arms the timer again at 28 ms and leaves the preview deferred.
    stroke.drawing = true;
    stroke._stroke_frame = 1;
    stroke._stroke_layer_id = s.base;
    CanvasProbe::finish_deferred_refresh(s.canvas);
    EXPECT_EQ(timer->interval(), 28);
    EXPECT_TRUE(s.display()._deferred_preview);
    CanvasProbe::stroke(s.canvas).drawing = false;

    // Painted after the refresh was asked for: the rebuild must read the drawing as it is when the
    // timer fires, not as it was when the wait began.
    s.paint(s.base, Qt::red, QRect(0, 0, 8, 8));
    CanvasProbe::finish_deferred_refresh(s.canvas);
    EXPECT_FALSE(s.display()._deferred_preview);
    EXPECT_EQ(s.display().composite_frame, 1);
    EXPECT_IMAGES_EQ(s.project.composite(1), s.display().composite);
}

TEST(CanvasDeferredRefresh, ScrubbingOnlyRepaintsAndItsEndDefers) {
    DisplayScene s;
    // A QImage gets another cache key when its pixels are written or the image is replaced. An
    // unchanged key proves that the refresh during scrubbing left the composite alone, although
    // the drawing had changed.
    const qint64 before = s.display().composite.cacheKey();
    s.canvas.set_scrubbing(true);
    s.paint(s.base, Qt::red, QRect(0, 0, 8, 8));
    s.canvas.refresh_frame();
    EXPECT_EQ(s.display().composite.cacheKey(), before);
    s.canvas.set_scrubbing(false);
    EXPECT_TRUE(s.display()._deferred_preview);
    EXPECT_EQ(CanvasProbe::deferred_full_refresh_timer(s.canvas)->interval(), 180);
    EXPECT_EQ(CanvasProbe::idle_maintenance_timer(s.canvas)->interval(), 520);
}

// ---- Live-stroke interval ---------------------------------------------------------------

struct IntervalCase {
    int width, height;
    const char* preset;
    int copies;
    // The cost in milliseconds that is recorded 40 times over, so that the governor has a settled
    // measure to judge by. With 0 nothing is recorded and it stays as constructed.
    double ema_ms;
    int expected;
};

class CanvasBrushInterval : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(CanvasBrushInterval, GrowsWithLoad) {
    const IntervalCase& c = GetParam();
    RasterProject project(c.width, c.height);
    RasterCanvas canvas(&project);
    canvas.set_preset(QString::fromLatin1(c.preset));
    // Gives the stroke the wanted number of symmetry copies without drawing it. The transforms are
    // all the identity, as their count is what the case varies.
    CanvasProbe::stroke(canvas)._stroke_symmetry_transforms.assign(static_cast<std::size_t>(c.copies), QTransform());
    for (int i = 0; i < 40 && c.ema_ms > 0; ++i) canvas.performance_governor.record_viewport_paint(c.ema_ms, false);
    EXPECT_EQ(canvas._brush_refresh_interval(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanvasBrushInterval,
                         ::testing::Values(IntervalCase{1920, 1080, "Ink Pen", 1, 0, 12},
                                           IntervalCase{2000, 2000, "Ink Pen", 1, 0, 15},
                                           IntervalCase{3840, 2160, "Smudge Blender", 6, 20, 28},
                                           IntervalCase{3840, 2160, "Ink Pen", 1, 0, 19}));

// ---- Proxies ------------------------------------------------------------------------------

TEST(CanvasProxyScale, FollowsLevelDeferredPreviewAndCanvasSize) {
    struct Case {
        const char* level;
        bool low_memory;
        bool deferred;
        int width, height;
        double expected;
    };
    // At 1920 by 1080 the scale falls from 0.5 with low memory, pressure or a deferred preview.
    // Under normal conditions size lowers it as well: 4 million pixels give 0.4, 9 million 0.3 and
    // 12 million 0.24.
    const Case cases[] = {
        {"normal", false, false, 1920, 1080, 0.5},     {"normal", true, false, 1920, 1080, 0.35},
        {"constrained", true, false, 1920, 1080, 0.3}, {"critical", false, false, 1920, 1080, 0.22},
        {"normal", false, true, 1920, 1080, 0.3},      {"normal", false, false, 4000, 3000, 0.24},
        {"normal", false, false, 3000, 3000, 0.3},     {"normal", false, false, 2000, 2000, 0.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.width));
        RasterProject project(c.width, c.height);
        project.memory_pressure_level = QString::fromLatin1(c.level);
        project.low_memory_mode = c.low_memory;
        RasterCanvas canvas(&project);
        CanvasProbe::display(canvas)._deferred_preview = c.deferred;
        EXPECT_NEAR(canvas._interactive_proxy_scale(), c.expected, 1e-12);
    }
    // Cache keys hold the scale in whole thousandths, so that nearly equal doubles meet in one
    // entry; this is where the 500 and 420 in the tests below come from. The last case shows the
    // half going down: 62.5 becomes 62.
    EXPECT_EQ(proxy_scale_key(0.42), 420);
    EXPECT_EQ(proxy_scale_key(0.3), 300);
    EXPECT_EQ(proxy_scale_key(0.0625), 62);
}

TEST(CanvasProxyScale, ScrubbingMatchesTheShownPixels) {
    RasterProject project(1920, 1080);
    RasterCanvas canvas(&project);
    // A view scale of 0.575 at zoom 1.2 means a fit of about 0.479, which is 920 / 1920. The width
    // is therefore the tighter side, with 36 of the 956 pixels left as margin.
    canvas.resize(956, 576);
    canvas.zoom = 1.2;  // view scale 0.575
    canvas.set_scrubbing(true);
    const double readable = canvas._scrub_readable_scale();
    // While scrubbing, the proxy is made 8 percent larger than it is shown, here 0.575 * 1.08 =
    // 0.621, instead of using the fixed steps tested above. With proxies that size the limits
    // below are 8 entries and 96 MiB.
    EXPECT_NEAR(readable, canvas.view_scale() * 1.08, 1e-12);
    EXPECT_NEAR(canvas._interactive_proxy_scale(), readable, 1e-12);
    EXPECT_EQ(canvas._proxy_cache_limits(), (std::pair<int, qint64>{8, 96LL * 1024 * 1024}));
}

TEST(CanvasProxyCache, TrimsByEntriesAndBytesOldestFirst) {
    DisplayScene s;
    QImage small(4, 4, argb32());
    // The key of the first image is the one a full refresh seeds, so it replaces that entry and
    // adds none. Fifteen keys then meet a limit of fourteen, and the oldest, frame 1, has to go.
    for (int frame = 1; frame <= 15; ++frame) s.canvas._store_proxy_image({frame, 500}, small);
    EXPECT_EQ(s.display().proxy_cache.size(), 14u);
    EXPECT_FALSE(s.display().proxy_cache.contains({1, 500}));

    s.project.memory_pressure_level = QStringLiteral("constrained");
    s.canvas.invalidate();
    QImage big(2048, 2048, argb32());  // 16 MiB
    big.fill(Qt::red);
    // Three of these images take 48 MiB and four would take 64 MiB. Storing the fourth therefore
    // pushes out the first.
    for (int frame = 1; frame <= 4; ++frame) s.canvas._store_proxy_image({frame, 300}, big);
    EXPECT_EQ(s.display().proxy_cache.size(), 3u);
    EXPECT_FALSE(s.display().proxy_cache.contains({1, 300}));
    // The image is given back even when the trim removed it at once.
    s.project.memory_pressure_level = QStringLiteral("critical");
    // The image takes 24,000,000 bytes, more than the cache keeps at this level, so it does not
    // stay. Its pixels are left unset because just its size is compared.
    QImage huge(3000, 2000, argb32());
    EXPECT_EQ(s.canvas._store_proxy_image({9, 220}, huge).size(), huge.size());
    EXPECT_FALSE(s.display().proxy_cache.contains({9, 220}));
}

TEST(CanvasProxyCache, InvalidateDropsOneFrameOrARange) {
    DisplayScene s;
    QImage image(2, 2, argb32());
    for (int frame : {3, 5, 6, 10, 11}) {
        s.canvas._store_proxy_image({frame, 420}, image);
        s.display().onion_cache.put({frame, QStringLiteral("#D94B50"), QStringLiteral("filled")}, image);
    }
    s.canvas._store_proxy_image({5, 500}, image);
    // One frame may have proxies at several scales, and both of frame 5's must go, 420 as well as
    // 500, together with its onion image. Frame 6 next to it stays.
    s.canvas.invalidate(5);
    EXPECT_FALSE(s.display().proxy_cache.contains({5, 420}));
    EXPECT_FALSE(s.display().proxy_cache.contains({5, 500}));
    EXPECT_TRUE(s.display().proxy_cache.contains({6, 420}));
    EXPECT_EQ(s.display().onion_cache.size(), 4u);
    // The bounds come with the higher one first and still cover frames 3 to 10. That removes 3, 6
    // and 10 from both caches and leaves 11.
    s.canvas.invalidate_range(10, 3);
    EXPECT_EQ(s.display().proxy_cache.size(), 2u);  // 11 and the seeded frame 1
    EXPECT_TRUE(s.display().proxy_cache.contains({11, 420}));
    EXPECT_EQ(s.display().onion_cache.size(), 1u);
    s.canvas.invalidate();
    EXPECT_TRUE(s.display().proxy_cache.empty());
    EXPECT_TRUE(s.display().onion_cache.empty());
}

TEST(CanvasProxyCache, NearestNeedsTheSameScaleAndPrefersTheLeastRecent) {
    DisplayScene s;
    QImage four(2, 2, argb32());
    four.fill(Qt::red);
    QImage six(2, 2, argb32());
    six.fill(Qt::blue);
    QImage other(2, 2, argb32());
    other.fill(Qt::green);
    s.canvas._store_proxy_image({5, 500}, other);
    s.canvas._store_proxy_image({4, 420}, four);
    s.canvas._store_proxy_image({6, 420}, six);
    // Frames 4 and 6 are equally far from 5, and the entry for frame 5 itself does not count
    // because its scale is 500. The tie goes to the entry used longest ago, and the lookup itself
    // counts as a use, so the same question gives the other frame next time.
    EXPECT_EQ(at(s.canvas._nearest_cached_proxy(5, 420), 0, 0), four.pixel(0, 0));
    // Frame 4 is now the most recent.
    EXPECT_EQ(at(s.canvas._nearest_cached_proxy(5, 420), 0, 0), six.pixel(0, 0));
    EXPECT_TRUE(s.canvas._nearest_cached_proxy(5, 300).isNull());
}

TEST(CanvasProxyCache, FallbackUsesALargeEnoughLastProxyElseTheComposite) {
    RasterProject project(1920, 1080);
    RasterCanvas canvas(&project);
    auto& display = CanvasProbe::display(canvas);
    display._deferred_preview = true;  // scale 0.3: target 576 x 324
    // This size is nine tenths of the 576 by 324 target, 518.4 by 291.6, cut to whole pixels. It
    // is still good enough to be stretched, while one column less, tried below, is turned down.
    display._last_proxy_image = QImage(518, 291, argb32());
    EXPECT_EQ(canvas._fallback_proxy().size(), QSize(518, 291));
    display._last_proxy_image = QImage(517, 291, argb32());
    // With no usable proxy and no composite the fallback is a plain white image of the target
    // size, so the paint still has something to draw.
    display.composite = QImage();
    const QImage filled = canvas._fallback_proxy();
    EXPECT_EQ(filled.size(), QSize(576, 324));
    EXPECT_EQ(at(filled, 3, 3), qRgb(255, 255, 255));
    display.composite = QImage(1920, 1080, argb32());
    // A clear composite tells the two sources apart: alpha 0 in the result can come from the
    // composite but not from the white filling.
    display.composite.fill(Qt::transparent);
    EXPECT_EQ(canvas._fallback_proxy().size(), QSize(576, 324));
    EXPECT_EQ(qAlpha(at(canvas._fallback_proxy(), 3, 3)), 0);
}

TEST(CanvasProxyCache, ServingRendersInPlaybackAndDefersWhileScrubbing) {
    DisplayScene s;
    s.paint(s.base, Qt::red, QRect(0, 0, W, H));
    s.canvas.set_playback(true);
    // In playback a missing proxy is rendered within the call and cached under 500, at half of 96
    // by 64.
    const QImage played = s.canvas._proxy_image(1);
    EXPECT_EQ(played.size(), QSize(48, 32));
    EXPECT_TRUE(s.display().proxy_cache.contains({1, 500}));
    s.canvas.set_playback(false);

    s.canvas.set_scrubbing(true);
    const int key = proxy_scale_key(s.canvas._interactive_proxy_scale());
    ASSERT_NE(key, 500);
    // The other scale's proxy is no substitute; the fallback is shown.
    const QImage shown = s.canvas._proxy_image(1);
    EXPECT_FALSE(s.display().proxy_cache.contains({1, key}));
    EXPECT_FALSE(shown.isNull());
    auto* render_timer = CanvasProbe::proxy_render_timer(s.canvas);
    EXPECT_TRUE(render_timer->isActive());
    EXPECT_EQ(render_timer->interval(), 8);
    EXPECT_EQ(s.display()._pending_proxy_frame, 1);
    CanvasProbe::render_pending_proxy(s.canvas);
    EXPECT_TRUE(s.display().proxy_cache.contains({1, key}));
    EXPECT_FALSE(s.display()._pending_proxy_frame.has_value());
}

TEST(CanvasProxyCache, SeedingFromTheCompositeMatchesARenderedProxy) {
    DisplayScene s;
    s.paint(s.base, QColor(200, 30, 30), QRect(0, 0, W / 2, H));
    s.canvas.invalidate(1);
    s.canvas.refresh_frame();
    ASSERT_TRUE(s.display().proxy_cache.contains({1, 500}));
    // A full refresh has stored this half-size proxy from the composite it had just built, which
    // saves a separate render when playback or scrubbing starts here.
    const QImage seeded = *s.display().proxy_cache.peek({1, 500});
    const QImage rendered =
        s.project.frame_image(1, 0.5, true, {.reference_mode = {}, .include_text = true, .interactive = true});
    ASSERT_EQ(seeded.size(), rendered.size());
    // The red half ends at column 48, which is column 24 in the proxy. Columns 5 and 40 lie well
    // to either side of that edge, where the way of scaling does not affect the colour.
    EXPECT_EQ(at(seeded, 5, 5), at(rendered, 5, 5));
    EXPECT_EQ(at(seeded, 40, 5), at(rendered, 40, 5));
    // A moved camera makes the composite unlike the rendered frame: no seeding.
    s.project.set_camera_key(1, CameraState(10, 0));
    s.canvas.invalidate();
    s.canvas.refresh_frame();
    EXPECT_TRUE(s.display().proxy_cache.empty());
}

// ---- Decoding ahead during playback and scrubbing -----------------------------------------

// The decode pool at a worker count of the test's choosing, put back after.
class DecodeWorkers {
public:
    // The pool is shared by the tests of this process, so its count is read before it is changed
    // and put back on destruction. Declare this object before the scene: the scene then goes
    // first, while the chosen count still holds.
    explicit DecodeWorkers(int count) : _before(own_pool<FrameDecodeAhead>().maxThreadCount()) {
        own_pool<FrameDecodeAhead>().setMaxThreadCount(count);
    }
    ~DecodeWorkers() { own_pool<FrameDecodeAhead>().setMaxThreadCount(_before); }
    // A copy would have its own destructor and set the pool's count a second time, so copying is
    // ruled out.
    DecodeWorkers(const DecodeWorkers&) = delete;
    DecodeWorkers& operator=(const DecodeWorkers&) = delete;

private:
    int _before;
};

// A scene opened from its file: every drawing is stored bytes, a new key on
// every frame of every layer, seeded line art.
struct StoredScene {
    RasterProject project{W, H};
    RasterCanvas canvas{&project};

    explicit StoredScene(int layers = 2, int frames = 12) {
        while (static_cast<int>(project.layers.size()) < layers) project.add_layer();
        // The art is drawn on an image of its own and reaches the project as PNG bytes. No decoded
        // pixels are left behind in the project, so the first showing of a frame really has to
        // decode.
        for (int l = 0; l < layers; ++l) {
            const QString id = project.layers[static_cast<std::size_t>(l)]->id;
            for (int frame = 1; frame <= frames; ++frame) {
                QImage art(W, H, QImage::Format_ARGB32_Premultiplied);
                art.fill(Qt::transparent);
                QPainter painter(&art);
                painter.setRenderHint(QPainter::Antialiasing);
                // Hue and pen width depend on layer and frame: frame 1 has hue 23 on the first
                // layer and 93 on the second. A drawing taken from the wrong frame or put on the
                // wrong layer therefore changes the picture.
                painter.setPen(QPen(QColor::fromHsv((l * 70 + frame * 23) % 360, 200, 220), 2 + l));
                painter.drawLine(QPointF(frame * 5 % W, l * 9), QPointF(W - frame * 3, H - l * 7 - frame));
                painter.drawEllipse(QPointF(20 + frame * 4, 30 + l * 5), 6 + l, 4 + frame % 5);
                painter.end();
                project.set_frame_encoded(frame, id, png_bytes(art));
            }
        }
        // The playback range covers the stored frames exactly, which the wrap from the last frame
        // to the first relies on.
        project.playback_start = 1;
        project.playback_end = frames;
        canvas.resize(W + 36, H + 36);
    }
    auto& display() { return CanvasProbe::display(canvas); }
    FrameDecodeAhead& decodes() { return project.decode_ahead(); }
    // The scale depends on whether the canvas plays or scrubs and on memory pressure, and decodes
    // are told apart by it. Ask for it after those are set, or pending() and ready() look for the
    // wrong scale.
    double scale() { return canvas._interactive_proxy_scale(); }
    // Shows the frame as playback does: the canvas refreshes, then paints.
    QImage show(int frame) {
        project.current_frame = frame;
        canvas.refresh_frame();
        return paint_viewport_image(canvas);
    }
};

TEST(CanvasDecodeAhead, PlaybackDecodesTheNextFramesInItsDirectionOnThePool) {
    // Three frames ahead: two keep the four workers busy, the governor allows three.
    DecodeWorkers workers(4);
    StoredScene s;
    s.canvas.prewarm_proxy({2, 3, 4, 5});
    EXPECT_EQ(s.decodes().in_flight(), 0);  // not playing

    s.canvas.set_playback(true);
    s.canvas.prewarm_proxy({2, 3, 4, 5});
    for (int frame : {2, 3, 4, 5}) EXPECT_TRUE(s.decodes().pending(frame, s.scale())) << frame;
    EXPECT_FALSE(s.decodes().pending(6, s.scale()));
    s.decodes().wait();
    for (int frame : {2, 3, 4, 5}) EXPECT_TRUE(s.decodes().ready(frame, s.scale())) << frame;

    // A ping-pong on its way back decodes the frames before the playhead.
    s.project.playback_mode = QStringLiteral("Ping Pong");
    s.show(10);
    s.decodes().wait();
    // The step from 10 to 9 is what tells the canvas that the ping-pong runs backwards. Frames 8
    // and 7 are then wanted, and frame 11, ahead on the way out, is not.
    s.show(9);
    for (int frame : {8, 7}) EXPECT_TRUE(s.decodes().pending(frame, s.scale())) << frame;
    EXPECT_FALSE(s.decodes().pending(11, s.scale()));
    // Cycle wraps from OUT to IN.
    s.decodes().wait();
    s.project.playback_mode = QStringLiteral("Cycle");
    // The range ends at 12, so in a cycle the frame after it is 1.
    s.show(12);
    EXPECT_TRUE(s.decodes().pending(1, s.scale()));

    // Stopping drops what is queued.
    s.canvas.set_playback(false);
    EXPECT_FALSE(s.decodes().pending(1, s.scale()));
    // Scrubbing asks for its own frames: playback's requests are ignored.
    s.canvas.set_playback(true);
    s.canvas.set_scrubbing(true);
    s.canvas.prewarm_proxy({6, 7});
    EXPECT_FALSE(s.decodes().pending(7, s.scale()));
}

// The proxy cache holds the frames ahead and little more: as playback moves
// on, the proxies of the frames shown give way, never those the frames
// ahead still need. The frame on show is composited from its proxies as a
// paint does, without a paint's timing reaching the governor.
TEST(CanvasDecodeAhead, TheFramesAheadKeepTheirProxiesWhileTheShownOnesGiveWay) {
    DecodeWorkers workers(4);
    for (const int layers : {8, 12}) {
        StoredScene s(layers, 16);
        s.canvas.set_playback(true);
        // How many frames' drawings fit into the cache together. Below two there would be no frame
        // ahead whose proxies could be kept, and the loop would prove nothing.
        const int fit = s.decodes().frames_cached_at_once(s.scale());
        ASSERT_GE(fit, 2) << layers;
        for (int frame = 1; frame <= 12; ++frame) {
            s.project.current_frame = frame;
            s.canvas.refresh_frame();
            // Decoded while the frame before it was on show.
            if (frame > 1) EXPECT_TRUE(s.decodes().ready(frame, s.scale())) << layers << " layers, " << frame;
            // Landing the requests of this frame here is what lets the next round demand its
            // drawings at once, before it waits itself.
            s.decodes().wait();
            s.canvas._render_proxy_now(frame);
            // Checks the frame on show and the fit - 1 frames after it, stopping at 16, the last
            // one stored. With a fit of 3 at frame 5 that means 5, 6 and 7.
            for (int ahead = frame; ahead < std::min(17, frame + fit); ++ahead)
                EXPECT_TRUE(s.decodes().ready(ahead, s.scale())) << layers << " layers, at " << frame << ", " << ahead;
        }
    }
}

TEST(CanvasDecodeAhead, APaintNeverDecodesADrawingOnItsWayAndShowsTheLastFrame) {
    DecodeWorkers workers(4);  // frame 8 is not among those decoded with frame 1
    StoredScene s;
    s.canvas.set_playback(true);
    s.show(1);
    s.decodes().wait();
    // Painted once more after the landing, so this picture surely shows frame 1 and can serve as
    // the one the canvas holds on to.
    const QImage one = paint_viewport_image(s.canvas);
    EXPECT_FALSE(s.display()._awaiting_decodes.has_value());

    // Frame 8's drawings are still decoding: the paint shows frame 1 and waits.
    s.project.current_frame = 8;
    s.canvas.refresh_frame();
    ASSERT_TRUE(s.decodes().pending(8, s.scale()));
    EXPECT_FALSE(s.canvas.frame_ready(8));
    const std::size_t proxies = s.project.raster_proxy_cache.size();
    EXPECT_IMAGES_EQ(paint_viewport_image(s.canvas), one);
    // A decode within the paint would have added a drawing's proxy to the cache. The unchanged
    // size shows that none took place.
    EXPECT_EQ(s.project.raster_proxy_cache.size(), proxies);
    EXPECT_EQ(s.display()._awaiting_decodes, 8);
    // Their landing paints the new frame.
    s.decodes().wait();
    // The landing clears the awaited frame by itself, without a further paint.
    EXPECT_FALSE(s.display()._awaiting_decodes.has_value());
    EXPECT_TRUE(s.canvas.frame_ready(8));
    EXPECT_FALSE(paint_viewport_image(s.canvas) == one);
}

// A held tick asks whether the frame can be shown: a frame nobody asked for
// yet is not, until its drawings land.
TEST(CanvasDecodeAhead, AFrameNeverRequestedIsNotReadyUntilItsDrawingsLand) {
    StoredScene s;
    s.canvas.set_playback(true);
    ASSERT_FALSE(s.decodes().pending(9, s.scale()));
    ASSERT_FALSE(s.decodes().ready(9, s.scale()));
    // The question has an effect: it answers no and also asks for the frame's drawings, as the
    // next check shows. Without that a tick held on this frame would wait for a landing that
    // nobody had ordered.
    EXPECT_FALSE(s.canvas.frame_ready(9));
    EXPECT_TRUE(s.decodes().pending(9, s.scale()));
    s.decodes().wait();
    EXPECT_TRUE(s.canvas.frame_ready(9));

    // Where nothing may be queued the paint decodes the frame itself.
    StoredScene critical;
    critical.project.set_memory_pressure(QStringLiteral("critical"));
    critical.canvas.set_playback(true);
    // The answer is yes although nothing is decoded: under critical pressure no landing will come,
    // and a no would hold playback here for good.
    EXPECT_TRUE(critical.canvas.frame_ready(9));
    EXPECT_FALSE(critical.decodes().pending(9, critical.scale()));
}

TEST(CanvasDecodeAhead, AReplacedSceneKeepsNoDecodeQueuedAndADestroyedOneNoneRunning) {
    StoredScene s;
    StoredScene other;
    s.canvas.set_playback(true);
    s.canvas.prewarm_proxy({2, 3, 4, 5});
    ASSERT_TRUE(s.decodes().pending(5, s.scale()));
    // The decodes belong to the project that is being left, so they are dropped from its own
    // queue. The scale is given as a number afterwards because scale() would now ask a canvas that
    // shows the other project.
    s.canvas.set_project(&other.project);
    EXPECT_EQ(s.decodes().in_flight(), 0);
    EXPECT_FALSE(s.decodes().pending(5, 0.5));
    // The other scene was declared later and is destroyed earlier, so the canvas must not be left
    // pointing at its project.
    s.canvas.set_project(&s.project);

    auto doomed = std::make_unique<StoredScene>(4, 8);
    doomed->canvas.set_playback(true);
    doomed->canvas.prewarm_proxy({1, 2, 3, 4});
    ASSERT_GT(doomed->decodes().in_flight(), 0);
    // Destruction has to wait for decodes that are running on the pool, since they work for a
    // project that is about to go. The count read afterwards is static and does not need the
    // scene.
    doomed.reset();
    EXPECT_EQ(FrameDecodeAhead::decoding_now(), 0);
}

// Lands the decodes as playback does, through the event loop.
void land_posted(FrameDecodeAhead& decodes) {
    // Both counts are watched because a cancelled decode may still be running although it is no
    // longer in flight. The call sleeps until an event arrives, so it relies on landings being
    // posted to this thread.
    while (decodes.running() > 0 || decodes.in_flight() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

struct DepthCase {
    const char* name;
    int layers;
    int workers;
    double paint_ms;  // what each viewport paint cost; 0: none measured yet
    const char* pressure = "normal";
    bool low_memory = false;
    int ahead = 0;  // frames asked for after the one on show; -1: not even that one
};

class CanvasDecodeAheadDepth : public ::testing::TestWithParam<DepthCase> {};

// However slow the paints, playback keeps every worker of the pool busy on
// the frames ahead, within what the caches hold; fast paints may send it
// further. Pressure alone holds it back.
TEST_P(CanvasDecodeAheadDepth, PlaybackKeepsThePoolBusyAheadWhateverThePaintsCost) {
    const DepthCase& c = GetParam();
    DecodeWorkers workers(c.workers);
    StoredScene s(c.layers, 12);
    s.project.low_memory_mode = c.low_memory;
    s.project.set_memory_pressure(QString::fromLatin1(c.pressure));
    s.canvas.set_playback(true);
    for (int i = 0; i < 40 && c.paint_ms > 0; ++i)
        s.canvas.performance_governor.record_viewport_paint(c.paint_ms, true);
    // The list starts with the frame on show. The canvas takes the playhead from it but settles
    // the depth itself: in the one-layer case frame 5 is expected too, though it is not listed.
    s.canvas.prewarm_proxy({1, 2, 3, 4});
    for (int frame = 1; frame <= 12; ++frame) {
        // With 3 ahead, frames 1 to 4 are pending and the rest are not. With -1 the bound is 0, so
        // not even the frame on show may be asked for.
        EXPECT_EQ(s.decodes().pending(frame, s.scale()), frame <= 1 + c.ahead) << frame;
    }
    const bool one_at_a_time = QLatin1String(c.pressure) == QLatin1String("constrained");
    EXPECT_LE(s.decodes().running(), one_at_a_time ? 1 : c.workers);
    s.decodes().wait();
}

// With slow paints the depth is workers divided by layers, rounded up: 4 / 2 gives 2, 4 / 1 gives
// 4 and 4 / 3 gives 2. Sixteen workers on 4 layers would give 4, but the low-memory caches hold
// only 3 ahead. Under constrained pressure one decode runs at a time, so slow paints leave 1.
INSTANTIATE_TEST_SUITE_P(States, CanvasDecodeAheadDepth,
                         ::testing::Values(DepthCase{"FastPaints", 2, 4, 0, "normal", false, 3},
                                           DepthCase{"SlowPaints", 2, 4, 80, "normal", false, 2},
                                           DepthCase{"SlowPaintsOneLayer", 1, 4, 80, "normal", false, 4},
                                           DepthCase{"SlowPaintsWorkersNotAMultipleOfLayers", 3, 4, 80, "normal", false,
                                                     2},
                                           DepthCase{"SlowPaintsCachesHoldFewer", 4, 16, 80, "normal", true, 3},
                                           DepthCase{"ConstrainedSlowPaints", 2, 4, 80, "constrained", false, 1},
                                           DepthCase{"ConstrainedFastPaints", 2, 4, 0, "constrained", false, 3},
                                           DepthCase{"CriticalFastPaints", 2, 4, 0, "critical", false, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Realtime asks for the frames due when their drawings land, judged from how
// long the recent landings took; the frames the playhead passes leave the
// queue. Frame Accurate asks from the frame on show.
TEST(CanvasDecodeAhead, RealtimeAsksFromTheFrameDueWhenTheDrawingsLand) {
    DecodeWorkers workers(4);
    ManualClock clock;
    StoredScene s(2, 24);
    s.canvas.set_playback(true);
    const double scale = s.scale();
    const auto pending_frames = [&] {
        std::vector<int> frames;
        for (int frame = 1; frame <= 24; ++frame) {
            if (s.decodes().pending(frame, scale)) frames.push_back(frame);
        }
        return frames;
    };
    // Nothing has landed yet: the frame on show comes first.
    s.project.current_frame = 2;
    s.canvas.prewarm_proxy({2, 3, 4, 5});
    EXPECT_EQ(pending_frames(), (std::vector<int>{2, 3, 4, 5}));
    s.decodes().cancel();
    // Decodes that were already running outlast the cancel. They are let out before the measured
    // request, so that the workers are free and the time below belongs to that request alone.
    land_posted(s.decodes());

    // A frame's two drawings, handed to the pool together, land 0.1 s later:
    // at 24 fps two frames and more pass meanwhile.
    s.decodes().request({20}, scale, 0);
    // The clock is moved by hand between request and landing, so the measured landing time is 0.1
    // s on a machine of any speed.
    clock.advance(0.1);
    land_posted(s.decodes());
    s.project.current_frame = 5;
    s.canvas.prewarm_proxy({5, 6, 7, 8});
    // At 24 fps, 0.1 s is 2.4 frames, and the whole frames count: 5 + 2 = 7. Frames 5 and 6 would
    // land too late and are left out, and four frames are asked for from 7 on.
    EXPECT_EQ(pending_frames(), (std::vector<int>{7, 8, 9, 10}));
    // The frame on show is passed: the paint keeps the last frame, decodes
    // nothing itself and waits for no landing.
    const std::size_t proxies = s.project.raster_proxy_cache.size();
    paint_viewport_image(s.canvas);
    EXPECT_EQ(s.project.raster_proxy_cache.size(), proxies);
    EXPECT_FALSE(s.decodes().ready(5, scale));
    EXPECT_FALSE(s.display()._awaiting_decodes.has_value());
    EXPECT_FALSE(s.canvas.frame_ready(5));

    // On at frame 8: frame 7's decodes are dropped, frame 8's running ones go
    // on and its paint waits for them; frame 9's queued ones are dropped.
    ASSERT_EQ(s.decodes().running(), 4);  // frames 7 and 8
    s.project.current_frame = 8;
    s.canvas.prewarm_proxy({8, 9, 10, 11});
    // From frame 8 the first one that can land in time is 8 + 2 = 10, so 10 to 13 are asked for.
    // Frame 8 stays on the list as both its drawings are already running, while 9 has none running
    // and is too near.
    EXPECT_EQ(pending_frames(), (std::vector<int>{8, 10, 11, 12, 13}));
    paint_viewport_image(s.canvas);
    EXPECT_EQ(s.display()._awaiting_decodes, 8);
    land_posted(s.decodes());
    EXPECT_FALSE(s.display()._awaiting_decodes.has_value());
    EXPECT_TRUE(s.canvas.frame_ready(8));

    // Frame Accurate shows every frame: it asks from the one on show.
    s.canvas.playback_shows_every_frame = true;
    s.project.current_frame = 15;
    s.canvas.prewarm_proxy({15, 16, 17, 18});
    EXPECT_EQ(pending_frames(), (std::vector<int>{15, 16, 17, 18}));
    s.decodes().wait();
}

// A frame the playhead reaches before a decode asked for now would land is
// shown only if every drawing it lacks is already running; otherwise its
// running decodes give way to the frames ahead.
TEST(CanvasDecodeAhead, RealtimeDropsAPassedFrameThatCannotBeCompletedInTime) {
    // Three workers on two layers split a frame: both drawings of 7 and one of 8 run while the
    // other of 8 stays queued. At frame 8 that queued drawing would come too late, so the running
    // one is of no use either and the whole frame is given up.
    DecodeWorkers workers(3);
    ManualClock clock;
    StoredScene s(2, 24);
    s.canvas.set_playback(true);
    const double scale = s.scale();
    s.decodes().request({20}, scale, 0);
    clock.advance(0.1);
    land_posted(s.decodes());
    s.project.current_frame = 5;
    s.canvas.prewarm_proxy({5, 6, 7, 8});
    ASSERT_EQ(s.decodes().running(), 3);  // both of frame 7's drawings, one of frame 8's
    s.project.current_frame = 8;
    s.canvas.prewarm_proxy({8, 9, 10, 11});
    EXPECT_FALSE(s.decodes().pending(8, scale));
    EXPECT_FALSE(s.decodes().pending(9, scale));
    EXPECT_TRUE(s.decodes().pending(10, scale));
    s.decodes().wait();
}

struct ShownCase {
    const char* name;
    int layers;
    int hidden;  // -1: none
    bool onion;
    bool scrub;  // scrubbing close up: full-size drawings
};

class CanvasDecodeAheadPixels : public ::testing::TestWithParam<ShownCase> {};

// What the canvas shows after decoding ahead is what it showed when every
// proxy was rendered on the spot.
TEST_P(CanvasDecodeAheadPixels, ShownFramesEqualThoseRenderedOnTheSpot) {
    const ShownCase& c = GetParam();
    StoredScene ahead(c.layers, 6);
    StoredScene spot(c.layers, 6);
    for (StoredScene* s : {&ahead, &spot}) {
        if (c.hidden >= 0) s->project.layers[static_cast<std::size_t>(c.hidden)]->visible = false;
        s->canvas.onion_enabled = c.onion;
        s->canvas.set_playback(!c.scrub);
        if (c.scrub) {
            s->canvas.zoom = 4.0;
            s->canvas.set_scrubbing(true);
        }
    }
    if (c.scrub) {
        // Guards the case itself: below this scale the drawings would be scaled proxies, and the
        // test would not reach the full-size path it is meant for.
        ASSERT_GE(ahead.scale(), 0.98);
    }
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        spot.project.current_frame = frame;
        // The reference renders its proxy before the paint, so the paint finds it in the cache and
        // asks for no decode.
        spot.canvas._render_proxy_now(frame);
        const QImage expected = paint_viewport_image(spot.canvas);

        ahead.show(frame);
        // While scrubbing, the work of the render timer is done by hand. This first run may come
        // before the drawings have landed; the second one, after the wait, can then complete the
        // frame.
        if (c.scrub) CanvasProbe::render_pending_proxy(ahead.canvas);
        ahead.decodes().wait();
        if (c.scrub) CanvasProbe::render_pending_proxy(ahead.canvas);
        EXPECT_IMAGES_EQ(paint_viewport_image(ahead.canvas), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, CanvasDecodeAheadPixels,
                         ::testing::Values(ShownCase{"OneLayer", 1, -1, false, false},
                                           ShownCase{"ThreeLayers", 3, -1, false, false},
                                           ShownCase{"HiddenLayerOnionOn", 3, 1, true, false},
                                           ShownCase{"ScrubFullSize", 2, -1, false, true},
                                           ShownCase{"ScrubFullSizeHiddenOnionOn", 3, 0, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Steps at the view's scale -------------------------------------------------------

// The stored scene shown at half its size (the widget fits it at 2.25
// times), composited at that scale.
constexpr double HALF = 0.5;
void view_at_half(StoredScene& s) {
    // With this setting at 0 even a canvas of 96 by 64 is composited at the view's scale. The zoom
    // undoes the fit: 0.5 / 2.25 shown 2.25 times over gives one half.
    s.canvas.view_scale_refresh_pixels = 0;
    s.canvas.zoom = HALF / 2.25;
    ASSERT_DOUBLE_EQ(s.canvas._view_composite_scale(), HALF);
}

// The reference for the canvas's scaled composite. It sets the interactive option because the
// canvas composites that way, and scaled pixels could differ without it.
QImage interactive_composite(RasterProject& project, int frame, double scale) {
    CompositeOptions options;
    options.interactive = true;
    return project.composite(frame, scale, options);
}

struct StepCase {
    const char* name;
    std::vector<int> order;
    int layers = 3;
    int hidden = -1;
    bool onion = false;
    const char* pressure = "normal";
};

class CanvasStepPixels : public ::testing::TestWithParam<StepCase> {};

// A frame stepped to after its drawings were decoded ahead shows, and gives
// the readers of the full composite, what a scene that never decoded ahead
// gives.
TEST_P(CanvasStepPixels, StepsShowWhatAFreshSceneShows) {
    const StepCase& c = GetParam();
    // This scene lives through the whole order of steps and so carries its caches and decodes
    // along. The one it is compared with is made anew for each step and has no past.
    StoredScene ahead(c.layers, 8);
    const auto prepare = [&](StoredScene& s) {
        view_at_half(s);
        s.canvas.onion_enabled = c.onion;
        if (c.hidden >= 0) s.project.layers[static_cast<std::size_t>(c.hidden)]->visible = false;
        s.project.set_memory_pressure(QString::fromLatin1(c.pressure));
    };
    prepare(ahead);
    for (int frame : c.order) {
        SCOPED_TRACE(frame);
        const QImage shown = ahead.show(frame);
        ASSERT_EQ(ahead.display().view_composite_frame, frame);
        StoredScene fresh(c.layers, 8);
        prepare(fresh);
        fresh.project.current_frame = frame;
        EXPECT_IMAGES_EQ(ahead.display().view_composite, interactive_composite(fresh.project, frame, HALF));
        EXPECT_IMAGES_EQ(shown, fresh.show(frame));
        // The full composite is asked for last, after the scaled one has been shown. Its readers
        // need full-size pixels and must not be given an enlarged version of the half-size image.
        EXPECT_IMAGES_EQ(settled_composite(ahead.canvas), fresh.project.composite(frame));
    }
    ahead.decodes().wait();
}

INSTANTIATE_TEST_SUITE_P(Scenes, CanvasStepPixels,
                         ::testing::Values(StepCase{"OneWayOn", {1, 2, 3, 4, 5, 6}},
                                           StepCase{"OneWayBack", {8, 7, 6, 5, 4}},
                                           StepCase{"TurningBack", {2, 3, 4, 3, 2, 3}},
                                           StepCase{"Jumps", {1, 7, 3, 8, 2}},
                                           StepCase{"HiddenLayerOnionOn", {3, 4, 5, 6}, 3, 1, true},
                                           StepCase{"OneLayerConstrained", {1, 2, 3, 4}, 1, -1, false, "constrained"},
                                           StepCase{"Critical", {1, 2, 3, 5}, 3, -1, false, "critical"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CanvasStepDecodeAhead, StepsOneWayDecodeTheFramesAfterAndATurnOrAJumpDropsThem) {
    StoredScene s(3, 12);
    view_at_half(s);
    // One decode at a time: what is still on its way does not depend on timing.
    s.project.set_memory_pressure(QStringLiteral("constrained"));
    s.canvas.onion_enabled = false;
    s.show(4);
    // The first frame shown gives no way yet.
    EXPECT_EQ(s.decodes().in_flight(), 0);
    s.show(5);
    // Frame 5 had not been asked for ahead, so the step decoded it at once to show it. It is
    // therefore finished, while the frame after it has just been queued.
    EXPECT_FALSE(s.decodes().pending(5, HALF));
    EXPECT_TRUE(s.decodes().pending(6, HALF));
    EXPECT_FALSE(s.decodes().pending(4, HALF));
    // Back: the frames before are wanted, those after no longer.
    s.show(4);
    EXPECT_TRUE(s.decodes().pending(3, HALF));
    EXPECT_FALSE(s.decodes().pending(6, HALF));
    // A jump decodes only the frame it lands on.
    s.show(10);
    // From 4 to 10 is no step to a neighbour and gives no direction, so the requests for 3 and
    // below are dropped and no new ones take their place.
    EXPECT_EQ(s.decodes().in_flight(), 0);
    EXPECT_TRUE(s.decodes().ready(10, HALF));
    s.decodes().wait();

    // Playback stopped on a frame: the frames after it come next.
    s.canvas.set_playback(true);
    // Two frames shown in a row give playback its direction. When it stops on 8, the refresh
    // carries on that way and asks for 9 but not for 7.
    s.show(7);
    s.show(8);
    s.decodes().wait();
    s.canvas.set_playback(false);
    s.canvas.refresh_frame();
    EXPECT_TRUE(s.decodes().pending(9, HALF));
    EXPECT_FALSE(s.decodes().pending(7, HALF));

    // A stroke's key is edited at full size: its press drops the decodes ahead.
    s.canvas.set_tool_mode(QStringLiteral("draw"));
    // The drawing under the stroke is needed at full size, so half-size decodes for other frames
    // would merely take up the workers. They are dropped before the first mark is made.
    s.canvas._begin_draw(QPointF(20, 20), mouse_sample());
    EXPECT_EQ(s.decodes().in_flight(), 0);
    s.canvas._continue_draw(QPointF(40, 30), mouse_sample());
    s.canvas._finish_draw();
    EXPECT_IMAGES_EQ(settled_composite(s.canvas), s.project.composite(8));
}

TEST(CanvasStepDecodeAhead, CriticalPressureDecodesNothingAheadAndADestroyedSceneLeavesNoneRunning) {
    StoredScene s(3, 12);
    view_at_half(s);
    s.project.set_memory_pressure(QStringLiteral("critical"));
    for (int frame : {1, 2, 3}) {
        s.show(frame);
        EXPECT_EQ(s.decodes().in_flight(), 0) << frame;
    }

    auto doomed = std::make_unique<StoredScene>(4, 12);
    view_at_half(*doomed);
    doomed->project.set_memory_pressure(QStringLiteral("constrained"));
    // The first frame shown gives no direction, so a second one is needed before anything is
    // decoded ahead. Constrained pressure then runs those decodes one by one, which leaves work in
    // flight when the scene is destroyed.
    doomed->show(1);
    doomed->show(2);
    ASSERT_GT(doomed->decodes().in_flight(), 0);
    doomed.reset();
    EXPECT_EQ(FrameDecodeAhead::decoding_now(), 0);
}

TEST(CanvasStepDecodeAhead, AZoomShowsTheLastScaleUntilItRestsAndCloseUpShowsTheFullComposite) {
    StoredScene s(2, 6);
    view_at_half(s);
    s.show(2);
    // This copy shares its pixels with the canvas's image, so an equal cache key later means the
    // canvas still holds the very same picture and has not made an equal one.
    const QImage half = s.display().view_composite;
    s.canvas.zoom = 0.25 / 2.25;
    paint_viewport_image(s.canvas);
    EXPECT_EQ(s.display().view_composite.cacheKey(), half.cacheKey());
    EXPECT_TRUE(CanvasProbe::view_scale_timer(s.canvas)->isActive());
    // Stands in for the timer that waits for the zoom to come to rest. Compositing happens here
    // and not in the paints along the way, so that a running zoom stays cheap.
    CanvasProbe::rescale_view(s.canvas);
    EXPECT_IMAGES_EQ(s.display().view_composite, interactive_composite(s.project, 2, 0.25));
    // Close up the full-size composite is shown, as on a small canvas.
    s.canvas.zoom = 1.0;
    s.canvas.refresh_frame();
    EXPECT_EQ(s.display().composite_frame, 2);
    EXPECT_EQ(s.display().view_composite_frame, -1);
    EXPECT_IMAGES_EQ(s.display().composite, s.project.composite(2));
}

// ---- Onion skin ---------------------------------------------------------------------------

TEST(CanvasOnion, PlanPicksNeighbourKeysWithFadingOpacity) {
    DisplayScene s;
    for (int frame : {1, 3, 5, 7, 9, 11}) s.paint(s.base, Qt::black, QRect(0, 0, 4, 4), frame);
    s.project.current_frame = 7;
    s.canvas.set_onion_config(3, 2, 1.0, 0.8, QStringLiteral("#d94b50"), QStringLiteral("#3E9B72"));
    const auto plan = s.canvas._onion_plan();
    ASSERT_EQ(plan.size(), 5u);
    const int frames[] = {1, 3, 5, 9, 11};
    // Opacity falls by the factor 0.72 for each key further away. Before the playhead it starts at
    // 1.0, giving 1.0, 0.72 and 0.5184; after it, it starts at 0.8, giving 0.8 and 0.576. The
    // earlier keys come with the farthest first.
    const double opacities[] = {0.5184, 0.72, 1.0, 0.8, 0.576};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(plan[i].frame, frames[i]);
        EXPECT_NEAR(plan[i].opacity, opacities[i], 1e-12);
        // The first colour was given in small letters and comes back in capitals. The tint is part
        // of the onion cache's key, so two spellings of a colour would otherwise be stored twice.
        EXPECT_EQ(plan[i].tint, i < 3 ? QStringLiteral("#D94B50") : QStringLiteral("#3E9B72"));
    }
    s.canvas.set_onion_config(9, 0, 1.0, 1.0, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"));
    EXPECT_EQ(s.canvas._onion_plan().size(), 3u);  // 1, 3 and 5: every earlier key, at most 4
    // The last two arguments switch the earlier ghosts off and leave the later ones on. The count
    // of 3 earlier keys then has no effect, and 9 and 11 remain.
    s.canvas.set_onion_config(3, 2, 1, 1, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                              QStringLiteral("filled"), false, true);
    const auto later_only = s.canvas._onion_plan();
    ASSERT_EQ(later_only.size(), 2u);
    EXPECT_EQ(later_only[0].frame, 9);
}

TEST(CanvasOnion, AHeldKeyIsNeverItsOwnGhost) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int frame;
        std::vector<int> ghosts;
    };
    const Case cases[] = {
        {"held frame", {1, 3, 6, 9}, 7, {1, 3, 9}},             // 6 is shown, not ghosted
        {"held after the last key", {1, 3, 6, 9}, 12, {3, 6}},  // 9 is shown
        {"key frame", {1, 3, 6, 9}, 6, {1, 3, 9}},              // the two keys before
        {"first key", {1, 3, 6, 9}, 1, {3}},                    // nothing before
        {"no earlier key", {3, 6, 9}, 2, {3}},                  // nothing held yet
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DisplayScene s;
        s.project.frame_end = 20;
        // Replaces the layer's keys outright, with no drawings behind them: the plan is worked out
        // from key positions alone.
        s.project.keys[s.base] = std::make_shared<KeyframeSet>(c.keys);
        s.project.current_frame = c.frame;
        s.canvas.set_onion_config(2, 1, 1.0, 1.0, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"));
        std::vector<int> frames;
        for (const OnionGhost& ghost : s.canvas._onion_plan()) frames.push_back(ghost.frame);
        EXPECT_EQ(frames, c.ghosts);
    }
}

TEST(CanvasOnion, LineModeIsAOnePixelOutlineAtHalfResolution) {
    RasterProject project(200, 200);
    RasterCanvas canvas(&project);
    ImageHandle image = project.edit_image(1, project.active_layer_id);
    {
        // The inner block ends the painter before the drawing is marked dirty and read.
        QPainter painter(image.get());
        painter.fillRect(QRect(100, 100, 40, 40), Qt::black);
    }
    project.mark_dirty(1, project.active_layer_id);
    canvas.set_onion_config(1, 1, 1, 1, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"), QStringLiteral("line"));
    const QImage line = canvas._onion_image(1, QColor(0xD9, 0x4B, 0x50));
    ASSERT_EQ(line.size(), QSize(100, 100));
    // At half size the square covers 50 to 69, and its outline lies one pixel outside, at 49 and
    // 70. The loop takes in both ends, so the corners must be drawn too, while 60 inside and 48
    // beyond stay clear.
    for (int i = 49; i <= 70; ++i) {
        EXPECT_EQ(at(line, i, 49), qRgb(0xD9, 0x4B, 0x50)) << i;
        EXPECT_EQ(at(line, 70, i), qRgb(0xD9, 0x4B, 0x50)) << i;
    }
    EXPECT_EQ(qAlpha(at(line, 60, 60)), 0);
    EXPECT_EQ(qAlpha(at(line, 48, 60)), 0);
    EXPECT_TRUE(
        CanvasProbe::display(canvas).onion_cache.contains({1, QStringLiteral("#D94B50"), QStringLiteral("line")}));

    canvas.set_onion_config(1, 1, 1, 1, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"), QStringLiteral("filled"));
    const QImage filled = canvas._onion_image(1, QColor(0xD9, 0x4B, 0x50));
    EXPECT_EQ(at(filled, 60, 60), qRgb(0xD9, 0x4B, 0x50));
    // A filled ghost covers the shape and nothing more: pixel 49, part of the outline in line
    // mode, is clear here. The mode is part of the cache key, so the line image made before is not
    // handed out again.
    EXPECT_EQ(qAlpha(at(filled, 49, 60)), 0);
}

TEST(CanvasOnion, CacheKeepsTheLevelBudget) {
    DisplayScene s;
    s.project.memory_pressure_level = QStringLiteral("critical");
    // Five images are made where the critical level keeps three. The first one made is among those
    // that have gone.
    for (int frame = 1; frame <= 5; ++frame) s.canvas._onion_image(frame, QColor(0xD9, 0x4B, 0x50));
    EXPECT_EQ(s.display().onion_cache.size(), 3u);
    EXPECT_FALSE(s.display().onion_cache.contains({1, QStringLiteral("#D94B50"), QStringLiteral("filled")}));
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// ---- Direct stroke preview ---------------------------------------------------------------

TEST(CanvasDirectPreview, OnlyWhenTheStrokeImageIsWhatTheCompositeShows) {
    struct Case {
        const char* name;
        bool expected;
    };
    // Every case except the plain one changes a single thing that keeps the stroke image from
    // being laid straight onto a finished background.
    for (const Case& c : {Case{"plain", true}, Case{"hidden", false}, Case{"masked", false},
                          Case{"track_opacity", false}, Case{"multiply", false}, Case{"filter", false},
                          Case{"moved", false}, Case{"content_above", false}, Case{"tiles", false}}) {
        SCOPED_TRACE(c.name);
        DisplayScene s;
        s.paint(s.base, Qt::blue, QRect(0, 0, 20, 20));
        const QString top = s.add_layer();
        const std::string name = c.name;
        Layer& layer = *s.project.layer(top);
        if (name == "hidden") layer.visible = false;
        if (name == "masked") s.project.add_layer_mask(top);
        if (name == "track_opacity") s.project.set_layer_transform_key(top, 1, LayerTransformState(0, 0, 1, 1, 0, 0.5));
        if (name == "moved") s.project.set_layer_transform_key(top, 1, LayerTransformState(4, 0));
        if (name == "multiply") layer.blend_mode = QStringLiteral("Multiply");
        if (name == "filter") layer.filter_name = QStringLiteral("Blur");
        // Making the base active puts the other layer above the stroke. That is enough to rule the
        // preview out, although nothing has been painted on that layer.
        if (name == "content_above") s.project.active_layer_id = s.base;
        // The tile belongs to the base and not to the layer being drawn on, so one on another
        // layer of the frame rules the preview out too.
        if (name == "tiles") s.paint_tile(s.base, 0, -1, Qt::green);
        EXPECT_EQ(s.canvas._can_use_direct_stroke_preview(), c.expected);
    }
}

TEST(CanvasDirectPreview, CommitLeavesTheProjectComposite) {
    for (bool created_key : {false, true}) {
        SCOPED_TRACE(created_key);
        DisplayScene s;
        s.paint(s.base, Qt::blue, QRect(0, 0, 40, 40));
        const QString top = s.add_layer();
        // A plain layer opacity does not rule out the direct preview: it is carried along and
        // applied to the stroke image. An opacity set by a transform key, as in the test before,
        // does rule it out.
        s.project.layer(top)->opacity = 0.6;
        s.canvas.refresh_frame();
        // Comes after the full refresh and before the stroke image is changed, so that what it
        // prepares does not yet contain the stroke.
        s.canvas._prepare_direct_stroke_preview();
        auto& preview = CanvasProbe::preview(s.canvas);
        ASSERT_TRUE(preview._stroke_direct_preview);
        EXPECT_DOUBLE_EQ(preview._stroke_direct_opacity, 0.6);
        auto& stroke = CanvasProbe::stroke(s.canvas);
        // Plays a stroke by hand: the image is the drawing of the top layer itself, so what is
        // painted on it below is also what the project composites.
        stroke._stroke_image = s.project.edit_image(1, top);
        stroke._stroke_created_key = created_key;
        {
            QPainter painter(stroke._stroke_image.get());
            painter.fillRect(QRect(30, 30, 20, 12), Qt::red);
        }
        s.project.mark_dirty(1, top);
        // Covers the painted 30 to 50 by 30 to 42 with half a pixel to spare on each side. The
        // commit goes by this area, so it must take in the pixels the stroke changed. The red
        // reaches past the blue, which ends at 40, so it is blended over both blue and empty
        // ground.
        preview._stroke_dirty_union = QRectF(29.5, 29.5, 21, 13);
        ASSERT_TRUE(s.canvas._commit_direct_stroke_composite());
        EXPECT_EQ(s.display().composite_frame, 1);
        EXPECT_IMAGES_EQ(s.project.composite(1), s.display().composite);
    }
}

}  // namespace
}  // namespace ov::test
