/*
 * Paints short segments with the brush engine and checks the result in two ways. Tests on real
 * images compare pixels before and after: paint must stay inside the returned rectangle, undo must
 * restore the layer, and alpha lock, clip and caps must hold. The dab and line tests hand the
 * engine a painter on a recording device instead, and read back the primitives with their
 * transform, pen and composition mode. Colours carried along a stroke exist between begin_stroke
 * and end_stroke, so tests of blending and wet paint keep their segments within that pair.
 */
#include <gtest/gtest.h>

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/brushes/tile_undo.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "core/tablet/tablet_sample.h"
#include "support/image_assert.h"

namespace ov {
namespace {

TabletSample pen(double pressure, double tilt = 0.0) {
    TabletSample s;
    s.pressure = pressure;
    s.tilt_amount = tilt;
    s.device = QStringLiteral("tablet");
    return s;
}

// Opaque colours everywhere, varying with position, with a band of half alpha.
QImage drawn_fixture(int size) {
    QImage image(size, size, argb32());
    for (int y = 0; y < size; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            // Alpha is 128 in rows 48 to 63 of every 64 and 255 elsewhere, so tests can pick a row
            // for the alpha they need: y = 40 is opaque, y = 56 is half transparent.
            const int alpha = (y / 16) % 4 == 3 ? 128 : 255;
            row[x] = qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256, alpha));
        }
    }
    return image;
}

// The smallest rectangle holding every pixel that differs; null when none does.
QRect changed_box(const QImage& a, const QImage& b) {
    // Starts null, and uniting a null rectangle with a pixel gives that pixel, so no special first
    // case is needed. Both images must be 32 bit and equally large.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] != rb[x]) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

int alpha_at(const QImage& image, int x, int y) {
    return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
}

// Records what a painter draws: each primitive with the transform, pen and
// opacity in force.
class RecordingEngine final : public QPaintEngine {
public:
    // A snapshot, not a reference to the engine's state: later changes to the painter must not
    // alter calls already recorded.
    struct Call {
        char what;  // 'p' path, 'l' line, 'i' image
        QTransform transform;
        QPen pen;
        double opacity;
        QPainter::CompositionMode mode;
        QRectF rect;  // path bounds or image target
        QLineF line;
    };
    // Claims every feature so that QPainter passes primitives on with their transform, pen and
    // opacity instead of emulating them first.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return User; }
    // The painter reports what changed since the last update, so a field is read when its flag is
    // set and otherwise keeps its last value. Reading unflagged fields could pick up values that
    // are not current.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyTransform) _transform = state.transform();
        if (state.state() & DirtyPen) _pen = state.pen();
        if (state.state() & DirtyOpacity) _opacity = state.opacity();
        if (state.state() & DirtyCompositionMode) _mode = state.compositionMode();
    }
    // The bounds are in the path's own coordinates. The transform is stored beside them and has to
    // be applied to find the place on the device.
    void drawPath(const QPainterPath& path) override { calls.push_back(call('p', path.boundingRect())); }
    // A single call may bring several lines; they are split so that counting 'l' entries counts
    // lines.
    void drawLines(const QLineF* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            Call c = call('l', {});
            c.line = lines[i];
            calls.push_back(c);
        }
    }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        calls.push_back(call('i', r));
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { calls.push_back(call('i', r)); }
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override { calls.push_back(call('p', {})); }

    // Keeps the drawing order, which tests rely on when they index the first, second or last dab.
    std::vector<Call> of(char what) const {
        std::vector<Call> out;
        for (const Call& c : calls) {
            if (c.what == what) out.push_back(c);
        }
        return out;
    }

    std::vector<Call> calls;

private:
    Call call(char what, const QRectF& rect) const { return {what, _transform, _pen, _opacity, _mode, rect, {}}; }
    // The starting values match a new painter, which matters for properties that are never flagged
    // before the first draw.
    QTransform _transform;
    QPen _pen;
    double _opacity = 1.0;
    QPainter::CompositionMode _mode = QPainter::CompositionMode_SourceOver;
};

class RecordingDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    // paintEngine is const but must return a pointer through which the painter can change the
    // engine, hence mutable.
    mutable RecordingEngine engine;

protected:
    // A painter asks the device for its size and resolution. The values are fixed so that recorded
    // geometry does not depend on the screen, with a pixel ratio of 1 so that no scaling slips
    // into the transforms.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
            case PdmHeight:
                return 4096;
            case PdmWidthMM:
            case PdmHeightMM:
                return 1000;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDepth:
                return 32;
            case PdmNumColors:
                return 0;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }
};

// The centre of a dab drawn around the origin.
QPointF dab_centre(const RecordingEngine::Call& c) { return c.transform.map(c.rect.center()); }
// For a rotation Qt stores the cosine in m11 and the sine in m12. The result lies between -180 and
// 180 degrees, and a uniform scale does not affect it.
double dab_rotation(const RecordingEngine::Call& c) {
    return qRadiansToDegrees(std::atan2(c.transform.m12(), c.transform.m11()));
}

struct SegmentRender : ::testing::Test {
    test::TempDir assets;
    BrushEngine engine{assets.path()};

    // Size and colour come after the preset, so the test's values hold whatever the preset brings
    // along.
    void use(const char* preset, double size) {
        engine.set_preset(preset);
        engine.set_size(size);
        engine.set_color(QColor(20, 90, 200));
    }
};

// ---- Every kind: containment and exact undo -------------------------------------

struct KindRow {
    const char* preset;
    double size;
    double scatter = 0.0;
    double rotation_jitter = 0.0;
    bool drawn = false;  // start from the drawn fixture (blend kinds, erasers)
    const char* texture_override = nullptr;
    bool mend_shows = false;  // paints past the segment's unmended rectangle
};

TEST_F(SegmentRender, EveryKindStaysInsideItsRectangleAndUndoesExactly) {
    // A square stamp image opaque to its edges.
    QImage square(64, 64, argb32());
    // Opaque to its corners, so a rotated stamp reaches as far as its size allows; transparent
    // edges would hide paint outside the rectangle.
    square.fill(QColor(200, 40, 40));
    ASSERT_TRUE(square.save(assets.file("square.png")));
    ASSERT_TRUE(engine.load_custom_stamp(assets.file("square.png")));

    const KindRow rows[] = {
        {.preset = "Round Brush", .size = 24},
        {.preset = "Round Brush", .size = 30, .texture_override = "chalk"},
        {.preset = "Marker Brush", .size = 18},
        {.preset = "Sketch Pencil", .size = 20},
        {.preset = "Dry Brush", .size = 40},
        {.preset = "Watercolour Wash", .size = 32, .drawn = true},
        {.preset = "Background Water Wash", .size = 32},
        {.preset = "Soft Round", .size = 46},
        {.preset = "Studio Eraser", .size = 40, .drawn = true},
        {.preset = "Soft Eraser", .size = 30, .drawn = true},
        {.preset = "Square Eraser", .size = 34, .rotation_jitter = 45, .drawn = true},
        {.preset = "Star Stamp", .size = 40, .scatter = 1, .rotation_jitter = 45},
        {.preset = "Paint Dab Stamp", .size = 8},
        {.preset = "Imported Stamp", .size = 96, .mend_shows = true},
        {.preset = "Soft Colour Blender", .size = 30, .drawn = true},
        {.preset = "Wet Colour Blender", .size = 30, .drawn = true},
        {.preset = "Colour Mixer", .size = 30, .drawn = true},
        {.preset = "Smudge Blender", .size = 30, .drawn = true},
        {.preset = "Square Brush", .size = 8, .scatter = 1, .rotation_jitter = 45},
        {.preset = "Square Brush", .size = 40, .scatter = 2, .rotation_jitter = 45, .mend_shows = true},
        {.preset = "Square Brush", .size = 96, .rotation_jitter = 45},
        {.preset = "Star Brush", .size = 40, .scatter = 1, .rotation_jitter = 45},
        {.preset = "Box Painter", .size = 36, .scatter = 0.5, .rotation_jitter = 30},
        {.preset = "Flat Brush", .size = 32},
        {.preset = "Oval Brush", .size = 30},
        {.preset = "Diamond Brush", .size = 30, .rotation_jitter = 20},
        {.preset = "Triangle Brush", .size = 30, .scatter = 2},
        {.preset = "Hexagon Brush", .size = 30},
        {.preset = "Calligraphy Chisel", .size = 3},
    };
    constexpr int SIZE = 512;
    RasterProject project(SIZE, SIZE);
    const QImage fixture = drawn_fixture(SIZE);
    const TabletSample sample = pen(0.9, 0.3);

    for (const KindRow& row : rows) {
        // Collected over both directions and all their segments: one segment beyond the plain
        // rectangle is enough to show that the row tests the wider one.
        bool beyond_unmended = false;
        for (const double direction : {0.0, 45.0}) {
            SCOPED_TRACE(::testing::Message() << row.preset << " at " << row.size << ", scatter " << row.scatter << ", "
                                              << direction << " degrees");
            use(row.preset, row.size);
            engine.set_dynamics(
                {.scatter = row.scatter, .rotation_jitter = row.rotation_jitter, .follow_stroke_rotation = true});
            if (row.texture_override) engine.set_advanced_dynamics({.texture_override = row.texture_override});

            auto image = std::make_shared<QImage>(row.drawn ? fixture : empty_image(SIZE, SIZE));
            const QImage original = image->copy();
            TileUndo undo(project, 1, "layer_a", image);
            // Segments are 12 pixels long. Three of them from x = 238 end at 274 when horizontal;
            // at 45 degrees each moves 8.49 both ways and they end near (263.5, 269.5).
            const QPointF step(12 * std::cos(qDegreesToRadians(direction)),
                               12 * std::sin(qDegreesToRadians(direction)));
            // Crosses the tile border at x = y = 256.
            QPointF a(row.mend_shows ? 220 : 238, row.mend_shows ? 220 : 244);
            engine.begin_stroke(*image, a);
            const int segments = row.mend_shows ? 8 : 3;
            for (int i = 0; i < segments; ++i) {
                const QPointF b = a + step;
                // Taken anew for each segment, so the box below holds this segment's change and
                // not that of earlier ones.
                const QImage prior = image->copy();
                const QRectF dirty = engine.render_segment(*image, a, b, sample, &undo);
                const QRect box = changed_box(prior, *image);
                // The aligned rectangle is rounded outwards, so partly covered pixels count as
                // inside. A null box is contained in nothing, so a segment that changes no pixel
                // fails here as well.
                EXPECT_TRUE(dirty.toAlignedRect().contains(box))
                    << "segment " << i << " changed " << box.x() << "," << box.y() << " " << box.width() << "x"
                    << box.height();
                // Rebuilds the rectangle from width and scatter alone: width times 1 + scatter,
                // and half as much again for the imported stamp. Paint outside it shows that the
                // returned rectangle had to be larger.
                double extent = engine.pressure_width(sample) * (1 + engine.scatter());
                if (row.preset == QLatin1String("Imported Stamp")) extent *= 1.5;
                if (!BrushEngine::segment_rect(a, b, extent).toAlignedRect().contains(box)) beyond_unmended = true;
                a = b;
            }
            engine.end_stroke();
            ASSERT_NE(*image, original) << "nothing painted";

            // The command is taken after end_stroke. Writing its before tiles back must give the
            // original exactly, so a changed tile that was not recorded shows up in the
            // comparison.
            std::optional<HistoryCommand> command = undo.finish();
            ASSERT_TRUE(command.has_value());
            restore_tiles(*image, command->raster()->before);
            EXPECT_IMAGES_EQ(original, *image);
        }
        if (row.mend_shows) {
            EXPECT_TRUE(beyond_unmended) << row.preset << " at " << row.size;
        }
    }
}

// ---- Composition ---------------------------------------------------------------------

TEST_F(SegmentRender, EraserRemovesAlphaAlsoOnAlphaLockedLayers) {
    for (const bool locked : {false, true}) {
        use("Studio Eraser", 20);
        QImage image = drawn_fixture(128);
        const int before = alpha_at(image, 60, 40);
        // Row 40 lies in an opaque band; without this a pixel that was clear from the start would
        // satisfy the check for zero.
        ASSERT_EQ(before, 255);
        engine.render_segment(image, {50, 40}, {70, 40}, mouse_sample(), nullptr, {.alpha_locked = locked});
        EXPECT_EQ(alpha_at(image, 60, 40), 0) << "alpha locked " << locked;
        // Row 100 is opaque too, and far from a stroke of width 20 along y = 40, so it must be
        // untouched.
        EXPECT_EQ(alpha_at(image, 60, 100), 255);
    }
    // The soft eraser lowers alpha without clearing it.
    use("Soft Eraser", 20);
    QImage image = drawn_fixture(128);
    engine.render_segment(image, {50, 40}, {70, 40}, mouse_sample(), nullptr);
    EXPECT_GT(alpha_at(image, 60, 40), 0);
    EXPECT_LT(alpha_at(image, 60, 40), 255);
}

TEST_F(SegmentRender, AlphaLockKeepsEveryAlpha) {
    // Left half transparent, right half opaque with a band of half alpha.
    QImage original = drawn_fixture(128);
    for (int y = 0; y < 128; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(original.scanLine(y));
        for (int x = 0; x < 64; ++x) row[x] = 0;
    }
    for (const char* preset : {"Round Brush", "Sketch Pencil", "Square Brush", "Star Stamp", "Soft Round"}) {
        SCOPED_TRACE(preset);
        use(preset, 30);
        QImage image = original.copy();
        // The first line runs through an opaque row and the second through the half-transparent
        // band; both start over the cleared left half. Together they meet alpha 0, 128 and 255.
        for (const double y : {40.0, 56.0}) {
            engine.render_segment(image, {20, y}, {108, y}, mouse_sample(), nullptr, {.alpha_locked = true});
        }
        // Keeping every alpha would be trivial if nothing had been painted, so a colour change is
        // required first.
        ASSERT_NE(image, original);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                ASSERT_EQ(alpha_at(image, x, y), alpha_at(original, x, y)) << "at " << x << "," << y;
            }
        }
    }
}

TEST_F(SegmentRender, BlendKindsPaintNothingOverTransparentPixels) {
    for (const char* preset : {"Soft Colour Blender", "Wet Colour Blender", "Colour Mixer", "Smudge Blender"}) {
        use(preset, 30);
        QImage image = empty_image(128, 128);
        engine.begin_stroke(image, {40, 64});
        engine.render_segment(image, {40, 64}, {90, 64}, pen(1.0), nullptr);
        // The second segment turns a corner and starts with whatever the first one carried, so
        // colour picked up from clear pixels would show here.
        engine.render_segment(image, {90, 64}, {90, 90}, pen(1.0), nullptr);
        engine.end_stroke();
        EXPECT_IMAGES_EQ(empty_image(128, 128), image) << preset;
    }
}

TEST_F(SegmentRender, FreshPresetPaintsAtSquaredOpacity) {
    use("Marker Brush", 10);
    engine.set_color(Qt::black);
    QImage image = empty_image(128, 128);
    // Opacity enters twice, as the preset's own and as the brush opacity that the preset sets,
    // both 0.64 here. Applied once it would give 163.
    engine.render_segment(image, {50, 50}, {70, 50}, mouse_sample(), nullptr);
    EXPECT_NEAR(alpha_at(image, 60, 50), 104, 1);  // 0.64 x 0.64 x 255, not 163
}

TEST_F(SegmentRender, SmudgeCarriesTheColourItStartedOn) {
    use("Smudge Blender", 10);
    QImage image(128, 128, argb32());
    image.fill(QColor(255, 0, 0));
    for (int y = 0; y < 128; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 64; x < 128; ++x) row[x] = qRgb(0, 0, 255);
    }
    engine.begin_stroke(image, {20, 64});
    EXPECT_EQ(engine.stroke_smudge_color(), QColor(255, 0, 0));
    // Starts on red and ends on blue. The pixel read next lies near the end, where the red channel
    // was 0, so any red there was carried along.
    engine.render_segment(image, {30, 64}, {100, 64}, mouse_sample(), nullptr);
    const QRgb painted = reinterpret_cast<const QRgb*>(image.constScanLine(64))[99];
    EXPECT_GT(qRed(painted), 0) << "the blue end is painted with the red carried in";
    // The carried colour has moved 38 percent of the way to blue: 255 x 0.62 = 158 and 255 x 0.38
    // = 97.
    EXPECT_EQ(engine.stroke_smudge_color(), QColor(158, 0, 97, 255));
    engine.end_stroke();
    // Carried colours belong to one stroke; left in place they would tint the start of the next
    // one.
    EXPECT_FALSE(engine.stroke_smudge_color().has_value());
    EXPECT_FALSE(engine.stroke_mix_color().has_value());
}

TEST_F(SegmentRender, WetTextureSamplesOneSegmentInThree) {
    use("Watercolour Wash", 20);  // wet mix 0.34
    const QColor color(20, 90, 200);
    QImage image = drawn_fixture(256);
    engine.begin_stroke(image, {40, 40});
    engine.render_segment(image, {40, 40}, {50, 40}, mouse_sample(), nullptr);
    EXPECT_EQ(engine.stroke_texture_sample_counter(), 1);

    // The second and third wet segments mix with the carried colour only.
    const QColor green(0, 255, 0);
    // The image turns green, so a segment that sampled it would bring green into the mix and miss
    // the expected colour.
    image.fill(green);
    for (int i = 2; i <= 3; ++i) {
        const QColor carried = *engine.stroke_mix_color();
        engine.render_segment(image, {50, 40}, {60, 40}, mouse_sample(), nullptr);
        // Two steps: the brush colour is mixed with the carried one at 0.34, then the carried
        // colour with that result at 0.42. The same helper is used as in the engine, so rounding
        // agrees.
        const QColor expected = BrushEngine::_mix_colors(carried, BrushEngine::_mix_colors(color, carried, 0.34), 0.42);
        EXPECT_EQ(*engine.stroke_mix_color(), expected) << "segment " << i;
    }
    // The fourth samples the image again, far from the paint.
    const QColor carried = *engine.stroke_mix_color();
    // Painted far from the line between x = 50 and 60, where the image is still plain green, so
    // the sample is known exactly.
    engine.render_segment(image, {190, 200}, {200, 200}, mouse_sample(), nullptr);
    EXPECT_EQ(*engine.stroke_mix_color(),
              BrushEngine::_mix_colors(carried, BrushEngine::_mix_colors(color, green, 0.34), 0.42));
    // Counts wet segments and not samples: four segments have been painted, and two of them read
    // the image.
    EXPECT_EQ(engine.stroke_texture_sample_counter(), 4);
    engine.end_stroke();
    EXPECT_EQ(engine.stroke_texture_sample_counter(), 0);
}

TEST_F(SegmentRender, GivenPainterGetsItsStateBack) {
    QImage image = drawn_fixture(128);
    QPainter painter(&image);
    // Every property differs from a painter's default, so an engine that reset the painter instead
    // of restoring it would be noticed. The clip is set before the translation.
    painter.setCompositionMode(QPainter::CompositionMode_Plus);
    painter.setOpacity(0.5);
    painter.setClipRect(QRect(10, 10, 100, 100));
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::blue);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.translate(2, 3);
    QPainterPath clip;
    clip.addEllipse(QPointF(64, 64), 30, 30);
    for (const char* preset : {"Round Brush", "Sketch Pencil", "Dry Brush", "Soft Round", "Star Stamp", "Studio Eraser",
                               "Square Eraser", "Smudge Blender", "Wet Colour Blender", "Square Brush"}) {
        use(preset, 16);
        // Alpha lock and a clip path are on, so the engine has to change the composition mode and
        // the clip and put both back. The path is passed by pointer and must live through the
        // call.
        engine.render_segment(image, {30, 30}, {70, 60}, pen(0.7), nullptr,
                              {.alpha_locked = true, .clip_path = &clip, .painter = &painter});
        EXPECT_EQ(painter.compositionMode(), QPainter::CompositionMode_Plus) << preset;
        EXPECT_EQ(painter.opacity(), 0.5) << preset;
        // The clip was set at (10, 10) before the shift by (2, 3), and clipBoundingRect answers in
        // the shifted coordinates: 10 - 2 = 8 and 10 - 3 = 7.
        EXPECT_EQ(painter.clipBoundingRect(), QRectF(8, 7, 100, 100)) << preset;
        EXPECT_EQ(painter.pen(), QPen(Qt::red, 3)) << preset;
        EXPECT_EQ(painter.brush(), QBrush(Qt::blue)) << preset;
        EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform)) << preset;
        EXPECT_EQ(painter.transform(), QTransform::fromTranslate(2, 3)) << preset;
    }
}

TEST_F(SegmentRender, ClipPathLimitsPaint) {
    use("Round Brush", 20);
    QImage image = empty_image(128, 128);
    QPainterPath clip;
    // The clip ends at x = 60, between the two pixels that are read at 40 and 80.
    clip.addRect(QRectF(0, 0, 60, 128));
    engine.render_segment(image, {20, 64}, {100, 64}, mouse_sample(), nullptr, {.clip_path = &clip});
    EXPECT_GT(alpha_at(image, 40, 64), 0);
    EXPECT_EQ(alpha_at(image, 80, 64), 0);
    // An empty clip path is ignored.
    const QPainterPath none;
    engine.render_segment(image, {20, 64}, {100, 64}, mouse_sample(), nullptr, {.clip_path = &none});
    EXPECT_GT(alpha_at(image, 80, 64), 0);
}

TEST_F(SegmentRender, FlatCapsStopAtTheSegmentEnds) {
    use("Round Brush", 20);
    QImage round = empty_image(128, 128);
    QImage flat = empty_image(128, 128);
    engine.render_segment(round, {40, 64}, {80, 64}, mouse_sample(), nullptr);
    engine.render_segment(flat, {40, 64}, {80, 64}, mouse_sample(), nullptr, {.flat_caps = true});
    // Width 20 gives a cap of radius 10, so a round end reaches back to x = 30. The pixel at 35 is
    // covered by it but lies before the flat end at 40; 45 is inside the line proper.
    EXPECT_GT(alpha_at(round, 35, 64), 0);
    EXPECT_EQ(alpha_at(flat, 35, 64), 0);
    EXPECT_GT(alpha_at(flat, 45, 64), 0);
}

TEST_F(SegmentRender, GeometryThatPaintsNothingRaisesNothing) {
    use("Square Brush", 20);
    QImage image = empty_image(64, 64);
    // The rectangle follows from the geometry and is not cut to the image, so it is not empty
    // although no pixel changes.
    const QRectF far = engine.render_segment(image, {-4000, 0}, {-3990, 0}, mouse_sample(), nullptr);
    EXPECT_FALSE(far.isEmpty());
    EXPECT_IMAGES_EQ(empty_image(64, 64), image);
    // A coordinate that is not a number has no usable rectangle, so the result is null. The null
    // image below is different: its geometry is valid and a rectangle is returned.
    EXPECT_TRUE(engine.render_segment(image, {NAN, 0}, {1, 1}, mouse_sample(), nullptr).isNull());
    QImage null_image;
    EXPECT_FALSE(engine.render_segment(null_image, {1, 1}, {5, 5}, mouse_sample(), nullptr).isEmpty());
}

// ---- Dabs ----------------------------------------------------------------------------

struct Dabs : SegmentRender {
    RecordingDevice device;
    // The engine still needs an image argument, but with a painter given the drawing goes to the
    // recording device.
    QImage target = empty_image(64, 64);

    // Clears the earlier calls first and returns a reference to the shared engine, so the next
    // record replaces what it shows. Tests keep results through of(), which copies them.
    const RecordingEngine& record(const QPointF& start, const QPointF& end,
                                  const TabletSample& sample = mouse_sample()) {
        device.engine.calls.clear();
        QPainter painter(&device);
        engine.render_segment(target, start, end, sample, nullptr, {.painter = &painter});
        return device.engine;
    }
};

TEST_F(Dabs, ShapedTipsDabBothEndsAtMost193Times) {
    use("Square Brush", 10);  // spacing 0.1 x width 10 = 1 px
    engine.set_dynamics({.rotation_jitter = 0.0});

    std::vector<RecordingEngine::Call> dabs = record({0, 0}, {1000, 0}).of('p');
    // At 1 pixel spacing 1000 pixels would take 1001 dabs. The limit is 192 steps plus the dab at
    // the start, so the steps are stretched to 1000 / 192 = 5.21 pixels and the last dab still
    // lands on the end.
    ASSERT_EQ(dabs.size(), 193u);
    EXPECT_NEAR(dab_centre(dabs[0]).x(), 0, 1e-9);
    EXPECT_NEAR(dab_centre(dabs[1]).x(), 1000.0 / 192, 1e-9);
    EXPECT_NEAR(dab_centre(dabs[192]).x(), 1000, 1e-9);

    // Without length there is no direction: both dabs fall on the same point and the rotation is
    // 0.
    dabs = record({5, 5}, {5, 5}).of('p');
    ASSERT_EQ(dabs.size(), 2u);
    for (const auto& d : dabs) EXPECT_NEAR(QLineF(dab_centre(d), QPointF(5, 5)).length(), 0, 1e-9);
    EXPECT_NEAR(dab_rotation(dabs[0]), 0, 1e-9);

    // A tap: two dabs, one at each end, turned 45 degrees with the stroke.
    dabs = record({10, 10}, {10.02, 10.02}).of('p');
    ASSERT_EQ(dabs.size(), 2u);
    EXPECT_NEAR(dab_centre(dabs[1]).x(), 10.02, 1e-9);
    EXPECT_NEAR(dab_rotation(dabs[0]), 45, 1e-6);
    EXPECT_TRUE(record({10, 10}, {10.02, 10.02}).of('l').empty());
}

TEST_F(Dabs, StampsSkipTheSegmentStartAtMost96Times) {
    use("Star Stamp", 20);
    engine.set_dynamics({.rotation_jitter = 0.0});
    const int size = 40;  // round(2 x width)

    std::vector<RecordingEngine::Call> dabs = record({3, 3}, {3, 3}).of('i');
    // Stamps leave out the start, which is the end of the segment before in a stroke and would be
    // stamped twice. A segment without length still gets its one stamp.
    ASSERT_EQ(dabs.size(), 1u);
    EXPECT_NEAR(dab_rotation(dabs[0]), 0, 1e-9);
    EXPECT_EQ(dabs[0].rect.size(), QSizeF(size, size));
    EXPECT_NEAR(QLineF(dab_centre(dabs[0]), QPointF(3, 3)).length(), 0, 1e-9);

    dabs = record({10, 10}, {10.02, 10.02}).of('i');
    ASSERT_EQ(dabs.size(), 1u);
    EXPECT_NEAR(dab_centre(dabs[0]).x(), 10.02, 1e-9);
    EXPECT_NEAR(dab_rotation(dabs[0]), 45, 1e-6);

    // However long the segment, the count stops at 96, which bounds the work done for one jump of
    // the pen.
    EXPECT_EQ(record({0, 0}, {100000, 0}).of('i').size(), 96u);
}

TEST_F(Dabs, LineKindsDrawOnePenLine) {
    use("Round Brush", 12);
    const std::vector<RecordingEngine::Call> lines = record({1, 1}, {1.02, 1.02}).of('l');
    ASSERT_EQ(lines.size(), 1u);
    // Even a line of about 0.03 pixels is drawn with a round cap, so a tap leaves a dot of the
    // full width of 12.
    EXPECT_EQ(lines[0].pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(lines[0].pen.widthF(), 12.0);
}

TEST_F(Dabs, SoftLineThreePassesWidestFirst) {
    use("Soft Round", 20);
    const std::vector<RecordingEngine::Call> lines = record({1, 1}, {30, 1}).of('l');
    ASSERT_EQ(lines.size(), 3u);
    // The three opacity factors are read from the engine, so the test checks how the passes share
    // them and not the preset's numbers.
    const double opacity = engine.spec().opacity * engine.flow() * engine.brush_opacity();
    // The passes are 1, 0.66 and 0.34 of the width. Their shares of the opacity add up to 1, and
    // the narrowest is the strongest, which makes the middle denser than the edge.
    const double widths[] = {20, 13.2, 6.8};
    const double alphas[] = {0.16, 0.30, 0.54};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lines[i].pen.widthF(), widths[i], 1e-9);
        EXPECT_NEAR(lines[i].pen.color().alphaF(), opacity * alphas[i], 1e-3);
    }
}

TEST_F(Dabs, TexturedSegmentsGetSideLinesFromWidth125) {
    use("Dry Brush", 40);
    EXPECT_EQ(record({1, 1}, {30, 1}).of('l').size(), 4u);  // backbone, textured line, two sides
    // At width 1.2 the two side lines drop out; the backbone and the textured line remain.
    engine.set_size(1.2);
    EXPECT_EQ(record({1, 1}, {30, 1}).of('l').size(), 2u);
}

TEST_F(Dabs, EraserUsesDestinationOut) {
    use("Studio Eraser", 10);
    const std::vector<RecordingEngine::Call> lines = record({1, 1}, {30, 1}).of('l');
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].mode, QPainter::CompositionMode_DestinationOut);
    // DestinationOut uses the source's alpha alone, so the brush colour set by the fixture must
    // not appear. The mask drops the alpha that rgb() adds.
    EXPECT_EQ(lines[0].pen.color().rgb() & 0xFFFFFF, 0u);
}

TEST_F(Dabs, JitterKeepsWidthAndOpacityInRange) {
    // The size is already the smallest allowed, so any jitter downwards would go below it if the
    // width were not clamped after the jitter.
    use("Round Brush", 0.05);
    engine.set_brush_opacity(1.0);
    engine.set_advanced_dynamics({.size_jitter = 0.95, .opacity_jitter = 0.95});
    double smallest = 1e9;
    double largest_alpha = 0;
    for (int i = 0; i < 200; ++i) {
        // The start moves with every round, giving 200 different segments on which the jitter can
        // act.
        const QPointF start(i * 0.37, i * 0.11);
        for (const auto& c : record(start, start + QPointF(3, 1)).of('l')) {
            smallest = std::min(smallest, c.pen.widthF());
            largest_alpha = std::max(largest_alpha, static_cast<double>(c.pen.color().alphaF()));
        }
    }
    EXPECT_EQ(smallest, 0.05);
    EXPECT_LE(largest_alpha, 1.0);
    EXPECT_EQ(largest_alpha, 1.0) << "some segments are pushed past full opacity and clamped";
}

TEST(ShapeTipPath, OutlinesByName) {
    struct Case {
        const char* tip;
        double width;
        double ratio;
        QRectF bounds;
    };
    // Height is width x ratio, as in 20 x 0.3 = 6 for the flat tip; square and unknown names
    // ignore the ratio. Names are trimmed and compared without case. Width 0.2 is raised to 1, and
    // ratio 0.01 becomes 0.08, giving a height of 1.6.
    const Case cases[] = {
        {"square", 20, 0.3, QRectF(-10, -10, 20, 20)},
        {" Flat ", 20, 0.3, QRectF(-10, -3, 20, 6)},
        {"ellipse", 20, 0.5, QRectF(-10, -5, 20, 10)},
        {"diamond", 20, 0.5, QRectF(-10, -5, 20, 10)},
        {"triangle", 20, 0.5, QRectF(-10, -5, 20, 10)},
        {"unknown", 20, 0.5, QRectF(-10, -10, 20, 20)},
        {"", 0.2, 1.0, QRectF(-0.5, -0.5, 1, 1)},
        {"ellipse", 20, 0.01, QRectF(-10, -0.8, 20, 1.6)},  // ratio clamps to 0.08
        {"rectangle", 2, 0.1, QRectF(-1, -0.5, 2, 1)},      // half height at least 0.5
    };
    for (const Case& c : cases) {
        const QRectF b = BrushEngine::_shape_tip_path(c.tip, c.width, c.ratio).boundingRect();
        EXPECT_NEAR(b.left(), c.bounds.left(), 1e-9) << c.tip;
        EXPECT_NEAR(b.top(), c.bounds.top(), 1e-9) << c.tip;
        EXPECT_NEAR(b.width(), c.bounds.width(), 1e-9) << c.tip;
        EXPECT_NEAR(b.height(), c.bounds.height(), 1e-9) << c.tip;
    }
    // Closing a path adds a line back to its start, so the count is one more than the corners: six
    // for the hexagon, ten for the star.
    EXPECT_EQ(BrushEngine::_shape_tip_path("hexagon", 20).elementCount(), 7);
    EXPECT_EQ(BrushEngine::_shape_tip_path("star", 20).elementCount(), 11);
    // The star's first point lies straight up at half the width, 10, and the ratio of 0.5 brings
    // it to 5.
    const QRectF star = BrushEngine::_shape_tip_path("star", 20, 0.5).boundingRect();
    EXPECT_NEAR(star.top(), -5, 1e-9);
}

}  // namespace
}  // namespace ov
