/*
 * Checks how a pen sample becomes brush width, opacity and packet spacing. Pressure is clamped,
 * passed through a dead zone and raised to a gamma; that response then scales width and opacity
 * between their minimum and full values, and tilt widens the result. Tapering works on the same
 * response and turns it back into a pressure, so the inverse curve has to agree with the forward
 * one. Samples from a mouse bypass the pressure rules. The fixture gives each test a new engine
 * with the same preset, so settings do not carry over between tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/brushes/brush_engine.h"
#include "core/tablet/tablet_sample.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// The device name matters: anything the engine takes for a mouse would ignore the pressure given
// here.
TabletSample pen(double pressure, double tilt = 0.0) {
    TabletSample s;
    s.pressure = pressure;
    s.tilt_amount = tilt;
    s.device = QStringLiteral("tablet");
    return s;
}

// "Pencil Rough" at size 4 with the default curve and sensitivity: gamma 0.897.
struct Pressure : ::testing::Test {
    test::TempDir assets;
    // Declared after assets because members are built in order and the engine needs the
    // directory's path; it is also destroyed before the directory.
    BrushEngine engine{assets.path()};

    void SetUp() override {
        engine.set_preset("Pencil Rough");
        engine.set_size(4);
        engine.set_pressure_dynamics(true, true, 0.24, 0.05);
    }
};

// The curve written out independently: dead zone, rescale, power.
double curve(double pressure, double gamma) {
    if (pressure <= 0.0015) return 0.0;
    // Maps 0.0015 to 0 and 1 to 1 before the power. Pressure 0.5 gives 0.4993, and raised to 0.897
    // that is 0.5363. There is no clamp, so callers must stay within 0 to 1.
    return std::pow((pressure - 0.0015) / (1.0 - 0.0015), gamma);
}

TEST_F(Pressure, ResponseOfPencilRough) {
    EXPECT_NEAR(engine._pressure_gamma(), 0.897, 1e-12);
    EXPECT_NEAR(engine.pressure_response(pen(0.5)), 0.5363, 1e-4);
    EXPECT_DOUBLE_EQ(engine.pressure_response(pen(1.0)), 1.0);
    EXPECT_EQ(engine.pressure_response(pen(0.0015)), 0.0);
    EXPECT_EQ(engine.pressure_response(pen(0.0)), 0.0);
    EXPECT_GT(engine.pressure_response(pen(0.002)), 0.0);
    // Out-of-range pressure is clamped first.
    EXPECT_DOUBLE_EQ(engine.pressure_response(pen(7.0)), 1.0);
    EXPECT_EQ(engine.pressure_response(pen(-1.0)), 0.0);
    // 4 x (0.24 + 0.76 x 0.5363) = 2.590: the response fills the range between the minimum width
    // and the full one.
    EXPECT_NEAR(engine.pressure_width(pen(0.5)), 2.590, 1e-3);
}

// Gamma is a product of preset exponent, curve and sensitivity. 0.62 x 0.35 x 0.5 = 0.1085 falls
// below the lower bound 0.18, and 1 x 2.5 x 2 = 5 lies above the upper bound 4.
TEST_F(Pressure, GammaIsClamped) {
    engine.set_preset("Round Brush");  // preset exponent 0.62
    engine.set_pressure_curve(0.35);
    engine.set_stroke_taper(false, false, 0.55, 0.5);
    EXPECT_EQ(engine._pressure_gamma(), 0.18);
    engine.set_preset("Marker Brush");  // preset exponent 1
    engine.set_pressure_curve(2.5);
    engine.set_stroke_taper(false, false, 0.55, 2.0);
    EXPECT_EQ(engine._pressure_gamma(), 4.0);
}

// Width and opacity over pressure, tilt and the pressure settings.
struct WidthCase {
    const char* name;
    TabletSample sample;
    bool size_pressure = true;
    bool opacity_pressure = true;
    double minimum_size = 0.24;
    double minimum_opacity = 0.05;
    bool tilt = true;
    double tilt_influence = 0.28;
    // Expected results, without defaults, so a row has to name them.
    double width;
    double opacity;
};

// Expected width is size x (minimum + (1 - minimum) x response), times 1 + tilt x influence;
// opacity follows the same range without tilt. Full tilt at influence 1.5 gives a factor of 2.5,
// half tilt at 0.28 gives 1.14. With a pressure switch off, its response counts as 1.
TEST_F(Pressure, WidthAndOpacityTable) {
    const double g = 0.78 * 1.15;
    const double r5 = curve(0.5, g);
    const double r2 = curve(0.2, g);
    const WidthCase cases[] = {
        {.name = "half pressure", .sample = pen(0.5), .width = 4 * (0.24 + 0.76 * r5), .opacity = 0.05 + 0.95 * r5},
        {.name = "full pressure", .sample = pen(1.0), .width = 4.0, .opacity = 1.0},
        {.name = "contact without pressure", .sample = pen(0.001), .width = 4 * 0.24, .opacity = 0.05},
        {.name = "full tilt at influence 1.5",
         .sample = pen(0.5, 1.0),
         .tilt_influence = 1.5,
         .width = 2.5 * 4 * (0.24 + 0.76 * r5),
         .opacity = 0.05 + 0.95 * r5},
        {.name = "tilt switched off",
         .sample = pen(0.5, 0.5),
         .tilt = false,
         .width = 4 * (0.24 + 0.76 * r5),
         .opacity = 0.05 + 0.95 * r5},
        {.name = "size pressure off, half tilt",
         .sample = pen(0.2, 0.5),
         .size_pressure = false,
         .width = 4 * (1 + 0.5 * 0.28),
         .opacity = 0.05 + 0.95 * r2},
        {.name = "opacity pressure off",
         .sample = pen(0.2),
         .opacity_pressure = false,
         .width = 4 * (0.24 + 0.76 * r2),
         .opacity = 1.0},
        {.name = "minimum size 0.95 at zero pressure",
         .sample = pen(0.0),
         .minimum_size = 0.95,
         .width = 4 * 0.95,
         .opacity = 0.05},
        {.name = "minimum size above range clamps to 0.95",
         .sample = pen(0.0),
         .minimum_size = 3.0,
         .minimum_opacity = 0.4,
         .width = 4 * 0.95,
         .opacity = 0.4},
        {.name = "mouse ignores every pressure setting",
         .sample = mouse_sample(),
         .minimum_size = 0.5,
         .minimum_opacity = 0.3,
         .width = 4.0,
         .opacity = 1.0},
        {.name = "mouse in capitals",
         .sample =
             [] {
                 TabletSample s = pen(0.0);
                 s.device = "MOUSE";
                 return s;
             }(),
         .width = 4.0,
         .opacity = 1.0},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one engine, so every setting is written again; a value left from the row
        // before would change the result.
        engine.set_pressure_dynamics(c.size_pressure, c.opacity_pressure, c.minimum_size, c.minimum_opacity);
        engine.set_tilt_enabled(c.tilt);
        engine.set_advanced_dynamics({.tilt_influence = c.tilt_influence});
        EXPECT_NEAR(engine.pressure_width(c.sample), c.width, 1e-9);
        EXPECT_NEAR(engine.pressure_opacity(c.sample), c.opacity, 1e-9);
    }
}

TEST_F(Pressure, WidthNeverBelowMinimumBrushSize) {
    // Zero pressure with a minimum of 0 would give a width of 0, but the result is held at the
    // smallest brush size, 0.05.
    engine.set_size(0.05);
    engine.set_pressure_dynamics(true, true, 0.0, 0.0);
    EXPECT_EQ(engine.pressure_width(pen(0.0)), 0.05);
}

TEST_F(Pressure, InverseCurveRoundTrip) {
    for (int i = 0; i <= 1000; ++i) {
        const double t = i / 1000.0;
        // Response 0 comes from the whole dead zone, so its inverse is a choice: it returns 0, not
        // 0.0015. Negative responses end there too.
        const double p = engine.pressure_for_response(t);
        ASSERT_NEAR(engine.pressure_response(pen(p)), t, 1e-12) << "t = " << t;
    }
    EXPECT_EQ(engine.pressure_for_response(0.0), 0.0);
    EXPECT_EQ(engine.pressure_for_response(-3.0), 0.0);
    EXPECT_EQ(engine.pressure_for_response(0.25, u"Mouse"), 1.0);
}

TEST_F(Pressure, TaperedSamples) {
    const TabletSample base = [] {
        TabletSample s = pen(0.7, 0.4);
        s.tilt_angle = 33;
        s.rotation = 12;
        s.device = "Wacom Pen";
        return s;
    }();
    // An envelope this close to 1, or above it, returns the sample unchanged instead of sending it
    // through the inverse curve, where rounding could alter the pressure.
    EXPECT_EQ(engine.tapered_sample(base, 0.999999999), base);
    EXPECT_EQ(engine.tapered_sample(base, 5.0), base);

    const TabletSample zero = engine.tapered_sample(base, 0.0);
    EXPECT_EQ(zero.pressure, 0.0);
    EXPECT_EQ(engine.pressure_width_ratio(zero), 0.24);
    EXPECT_EQ(zero.tilt_amount, base.tilt_amount);
    EXPECT_EQ(zero.tilt_angle, base.tilt_angle);
    EXPECT_EQ(zero.rotation, base.rotation);
    EXPECT_EQ(zero.device, base.device);

    // Half the envelope halves the response, not the raw pressure.
    const TabletSample half = engine.tapered_sample(base, 0.5);
    EXPECT_NEAR(engine.pressure_response(half), 0.5 * engine.pressure_response(base), 1e-12);
    // 0.35 is half the raw pressure of 0.7; the curve is not linear, so half the response needs a
    // different pressure.
    EXPECT_NE(half.pressure, 0.35);

    const TabletSample mouse = mouse_sample();
    EXPECT_EQ(engine.tapered_sample(mouse, 0.0), mouse);
}

TEST_F(Pressure, TaperAlongStrokeEnds) {
    // The envelope rises from nothing at the tapered end to the full response
    // one taper length in, with flat ends.
    EXPECT_EQ(BrushEngine::taper_ease(0.0), 0.0);
    // The values fit 6t^5 - 15t^4 + 10t^3. At 0.25 that is 0.005859375 - 0.05859375 + 0.15625 =
    // 0.103515625, which is exact in binary, so equality is used. Input outside 0 to 1 is clamped.
    EXPECT_EQ(BrushEngine::taper_ease(0.25), 0.103515625);
    EXPECT_EQ(BrushEngine::taper_ease(0.5), 0.5);
    EXPECT_EQ(BrushEngine::taper_ease(0.75), 0.896484375);
    EXPECT_EQ(BrushEngine::taper_ease(1.0), 1.0);
    EXPECT_EQ(BrushEngine::taper_ease(-1.0), 0.0);
    EXPECT_EQ(BrushEngine::taper_ease(2.0), 1.0);

    // Along a start taper the width grows monotonically from the minimum to the full width.
    const TabletSample full = pen(1.0);
    double previous = 0.0;
    for (int i = 0; i <= 20; ++i) {
        const double w = engine.pressure_width(engine.tapered_sample(full, BrushEngine::taper_ease(i / 20.0)));
        EXPECT_GE(w, previous);
        previous = w;
    }
    EXPECT_NEAR(engine.pressure_width(engine.tapered_sample(full, 0.0)), 4 * 0.24, 1e-12);
    EXPECT_EQ(previous, 4.0);

    struct Length {
        double size;
        double scale;
        double pixels;
    };
    // Length is not proportional to size: at scale 0.55 it is 3.5 sizes for size 4 but 1.375 sizes
    // for size 30.
    for (const Length& c : {Length{4, 0.55, 14}, Length{30, 0.55, 41.25}, Length{24, 1, 48}}) {
        engine.set_size(c.size);
        engine.set_stroke_taper(true, true, c.scale, 1.15);
        EXPECT_NEAR(engine.taper_length_pixels(), c.pixels, 1e-9) << "size " << c.size;
    }
}

TEST_F(Pressure, AdaptiveSpacingAtSeveralSizes) {
    // "Pencil Rough" spaces packets 0.1 widths apart at rest.
    struct Case {
        double width;
        double distance;
        double elapsed;
        double spacing;
    };
    // The rows fit 0.1 x width x (1 + speed / 3200), with the factor at most 2.25 and the result
    // at least 0.28. 5 pixels in 0.008 s is 625 px/s and gives 1.1953125. Zero elapsed time takes
    // the largest factor, so nothing is divided by zero.
    const Case cases[] = {
        {10, 0, 0.01, 1.0},   {10, 5, 0.008, 1.1953125}, {10, 40, 0.01, 2.25}, {10, 4000, 0.0, 2.25},
        {1, 0, 0.01, 0.28},   {2, 0, 1.0, 0.28},         {64, 0, 0.01, 6.4},   {64, 32, 0.01, 6.4 * 2.0},
        {256, 0, 0.01, 25.6}, {256, 1000, 0.1, 57.6},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(engine.adaptive_spacing(c.distance, c.elapsed, c.width), c.spacing, 1e-9)
            << "width " << c.width << ", " << c.distance << " px in " << c.elapsed << " s";
    }
    engine.set_dynamics({.spacing = 2.0});
    EXPECT_NEAR(engine.adaptive_spacing(0, 0.01, 10), 2.0, 1e-12);
}

// The margins are 2, 6 and 10 for widths 0, 5 and 10, which fits 2 + 0.8 x width. A zero width
// still leaves room around the line.
TEST(SegmentRect, MarginFollowsWidth) {
    EXPECT_EQ(BrushEngine::segment_rect({10, 10}, {10, 10}, 0), QRectF(QPointF(8, 8), QPointF(12, 12)));
    EXPECT_EQ(BrushEngine::segment_rect({10, 10}, {10, 10}, 10), QRectF(QPointF(0, 0), QPointF(20, 20)));
    // Ends in either order give the same box.
    EXPECT_EQ(BrushEngine::segment_rect({30, 5}, {10, 25}, 5), QRectF(QPointF(4, -1), QPointF(36, 31)));
}

TEST_F(Pressure, SettersClamp) {
    engine.set_size(0.01);
    EXPECT_EQ(engine.size(), 0.05);
    engine.set_size(1000);
    EXPECT_EQ(engine.size(), 256.0);
    engine.set_brush_opacity(0);
    EXPECT_EQ(engine.brush_opacity(), 0.01);
}

}  // namespace
}  // namespace ov
