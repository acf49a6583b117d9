/*
 * Checks the arithmetic that turns raw pointer samples into stroke geometry, against hand-computed
 * numbers. The earlier tests cover a single move: elapsed time is clamped, the point is pulled
 * along or held in place, and pressure and tilt are eased. The later ones cover splitting the
 * filtered packet into steps, taper cuts and sub-segments with interpolated samples. Each test
 * builds its own inputs, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/brushes/brush_engine.h"
#include "core/canvas/stroke_input_filter.h"

namespace ov::test {
namespace {

// The device string matters: a slow, tiny pen move can be held in place, while the same move with
// a mouse sample must get through.
TabletSample pen(double pressure, double tilt_amount = 0.0) {
    TabletSample sample;
    sample.pressure = pressure;
    sample.tilt_amount = tilt_amount;
    sample.device = QStringLiteral("stylus");
    return sample;
}

TEST(StrokeInputFilter, ElapsedIsClamped) {
    EXPECT_DOUBLE_EQ(stroke_elapsed(1.0, 1.0), 0.001);
    EXPECT_DOUBLE_EQ(stroke_elapsed(2.0, 1.0), 0.05);
    // The expectation repeats the subtraction because 1.02 - 1.0 in doubles is not exactly 0.02.
    EXPECT_DOUBLE_EQ(stroke_elapsed(1.02, 1.0), 1.02 - 1.0);
}

// expected_fraction is the share of the raw move that the filtered point covers: 0.183 of a 0.3 px
// move is 0.0549 px.
struct StreamlineCase {
    double streamline;
    double move;
    double elapsed;
    double expected_fraction;
};

TEST(StrokeInputFilter, StreamlineMovesAFractionOfTheWay) {
    // The second row moves twice as far in twice the time, so the speed stays at 36 px/s and the
    // response compounds instead of doubling: 1 - (1 - 0.183)^2 = 0.332511.
    const StreamlineCase cases[] = {
        {0.95, 0.3, 1.0 / 120, 0.183},      // 36 px/s: no speed relief
        {0.95, 0.6, 1.0 / 60, 0.332511},    // two reference intervals
        {0.95, 5.0, 1.0 / 120, 0.4006488},  // 600 px/s eases the filter
        {0.0, 5.0, 1.0 / 120, 1.0},
    };
    for (const StreamlineCase& c : cases) {
        StrokeMoveInput input;
        input.last_point = QPointF(10, 10);
        input.point = QPointF(10 + c.move, 10);
        input.sample = mouse_sample();
        input.filter_sample = mouse_sample();
        input.elapsed = c.elapsed;
        input.streamline = c.streamline;
        input.brush_size = 10;
        const StrokeMoveResult result = filter_stroke_move(input);
        EXPECT_NEAR((result.point.x() - 10) / c.move, c.expected_fraction, 1e-9) << c.streamline << " " << c.move;
        EXPECT_DOUBLE_EQ(result.point.y(), 10.0);
        // Distance measures the filtered travel, not the raw move: the 5 px row with streamline
        // 0.95 reports about 2.003 px.
        EXPECT_NEAR(result.distance, c.move * c.expected_fraction, 1e-9);
    }
    // The response never falls below 0.045 nor rises above 1.
    EXPECT_DOUBLE_EQ(streamline_response(0.95, 0.0, 0.001), 0.045);
    EXPECT_DOUBLE_EQ(streamline_response(0.0, 0.0, 0.05), 1.0);
}

TEST(StrokeInputFilter, StreamlineZeroKeepsTheInputPointExactly) {
    StrokeMoveInput input;
    input.last_point = QPointF(3.25, 7.5);
    input.point = QPointF(41.125, -2.75);
    input.sample = pen(0.5);
    input.filter_sample = pen(0.5);
    const StrokeMoveResult result = filter_stroke_move(input);
    EXPECT_EQ(result.point, input.point);
}

TEST(StrokeInputFilter, JitterHoldKeepsSlowSmallPenMovesButSmoothsPressure) {
    // This radius uses the same streamline and size as the move below, which is why 0.25 px counts
    // as jitter.
    EXPECT_NEAR(jitter_hold_radius(0.35, 20), 0.299, 1e-12);
    EXPECT_DOUBLE_EQ(jitter_hold_radius(0.0, 0.0), 0.12);
    EXPECT_DOUBLE_EQ(jitter_hold_radius(0.95, 200.0), 0.62);

    StrokeMoveInput input;
    input.last_point = QPointF(100, 100);
    input.point = QPointF(100.25, 100);  // 0.25 px in 1/120 s: 30 px/s
    input.sample = pen(0.8);
    input.filter_sample = pen(0.4);
    input.elapsed = 1.0 / 120;
    input.streamline = 0.35;
    input.pressure_smoothing = 0.5;
    input.brush_size = 20;
    StrokeMoveResult held = filter_stroke_move(input);
    // A held move reports no travel and no speed, yet its pressure still advances to 0.772, so
    // pressing harder on the spot is not lost.
    EXPECT_EQ(held.point, input.last_point);
    EXPECT_EQ(held.distance, 0.0);
    EXPECT_EQ(held.speed, 0.0);
    // Retention for a rise of 0.4 is min(0.5, 0.07).
    EXPECT_NEAR(held.sample.pressure, 0.4 * 0.07 + 0.8 * 0.93, 1e-12);

    // The mouse is never held; a fast pen move is not held either.
    input.sample = mouse_sample();
    input.filter_sample = mouse_sample();
    EXPECT_GT(filter_stroke_move(input).distance, 0.0);
    input.sample = pen(0.8);
    // The move is still 0.25 px, inside the radius, so distance alone does not decide a hold.
    input.elapsed = 0.001;  // 250 px/s
    EXPECT_GT(filter_stroke_move(input).distance, 0.0);
}

TEST(StrokeInputFilter, PressureRetentionByDelta) {
    // With smoothing at 0.5, changes near zero keep more of the old pressure than the setting
    // (0.8), and large ones keep far less. Direction counts too: a drop of 0.1 keeps 0.045 and a
    // rise of 0.1 keeps 0.07, so release is followed faster than press.
    const std::pair<double, double> cases[] = {
        {-0.1, 0.045}, {0.1, 0.07}, {0.005, 0.8}, {-0.005, 0.8}, {0.02, 0.62}, {0.04, 0.085}, {-0.06, 0.045},
    };
    for (const auto& [delta, expected] : cases) EXPECT_NEAR(pressure_retention(0.5, delta), expected, 1e-12) << delta;
    // Caps apply to high smoothing.
    EXPECT_DOUBLE_EQ(pressure_retention(0.92, 0.0), 0.92);
    // The cap depends on the delta: 0.92 passes unchanged at zero, but 0.9 is cut to 0.68 here.
    EXPECT_DOUBLE_EQ(pressure_retention(0.9, 0.02), 0.68);
}

TEST(StrokeInputFilter, SmoothedSampleEasesPressureAndTiltOnly) {
    TabletSample filter = pen(0.5, 0.2);
    filter.tilt_angle = 10;
    filter.rotation = 20;
    TabletSample sample = pen(0.52, 0.4);
    sample.tilt_angle = 30;
    sample.rotation = 40;
    sample.device = QStringLiteral("eraser");
    // Delta 0.02 from retention 0.5: 0.62, over two reference intervals.
    const TabletSample smoothed = smooth_pressure(filter, sample, 0.5, 2.0 / 120);
    // Retention is per 1/120 s, so two intervals square it to 0.3844, giving a pressure of about
    // 0.5123. Tilt amount uses this same factor, derived from the pressure delta rather than its
    // own.
    const double keep = std::pow(0.62, 2.0);
    EXPECT_DOUBLE_EQ(smoothed.pressure, 0.5 * keep + 0.52 * (1 - keep));
    EXPECT_DOUBLE_EQ(smoothed.tilt_amount, 0.2 * keep + 0.4 * (1 - keep));
    EXPECT_EQ(smoothed.tilt_angle, 30);
    EXPECT_EQ(smoothed.rotation, 40);
    EXPECT_EQ(smoothed.device, QStringLiteral("eraser"));
}

struct LimitCase {
    const char* kind;
    int width, height;
    double size;
    int copies;
    int limit;
};

TEST(StrokeInputFilter, StepLimitByKindCanvasSizeAndCopies) {
    // The inputs do not push every kind the same way: four copies lower the line limit from 8 to 3
    // but raise stamp from 1 to 2. A copy count of 0 gives the same limit as 1.
    const LimitCase cases[] = {
        {"stamp", 3840, 2160, 10, 1, 2}, {"stamp", 1920, 1080, 10, 1, 1}, {"line", 1920, 1080, 10, 1, 8},
        {"smudge", 1920, 1080, 10, 1, 12}, {"dry_line", 1920, 1080, 10, 1, 7}, {"line", 1920, 1080, 72, 1, 4},
        {"line", 1920, 1080, 10, 4, 3},  {"smudge", 2000, 2000, 10, 1, 5}, {"color_mixer", 1920, 1080, 10, 6, 3},
        {"stamp", 1920, 1080, 10, 4, 2}, {"line", 1920, 1080, 10, 0, 8},
    };
    for (const LimitCase& c : cases) {
        EXPECT_EQ(packet_step_limit(QString::fromLatin1(c.kind), c.width, c.height, c.size, c.copies), c.limit)
            << c.kind << " " << c.width << " " << c.size << " " << c.copies;
    }
}

TEST(StrokeInputFilter, StepsTakeTheLargestCount) {
    // Distance: ceil(10 / 1.8) = 6.
    EXPECT_EQ(packet_steps(10, 1.8, 0, 0, 10, 8), 6);
    // Tiny spacing is bounded below by 0.34.
    EXPECT_EQ(packet_steps(1, 0.01, 0, 0, 10, 8), 3);
    // Pressure: 1 + ceil(0.5 x 6) = 4; with a coarse limit 1 + ceil(0.5 x 4) = 3.
    EXPECT_EQ(packet_steps(0.1, 1, 0.5, 0, 10, 8), 4);
    // The sign of the pressure change is dropped, so a fall is split like a rise.
    EXPECT_EQ(packet_steps(0.1, 1, -0.5, 0, 10, 4), 3);
    // Width: 1 + ceil(3 / max(0.45, 20 x 0.06)) = 4.
    EXPECT_EQ(packet_steps(0.1, 1, 0, 3, 20, 8), 4);
    // Clamped to the limit, at least 1.
    EXPECT_EQ(packet_steps(100, 1, 0, 0, 10, 3), 3);
    EXPECT_EQ(packet_steps(0, 1, 0, 0, 10, 1), 1);
}

TEST(StrokeInputFilter, TaperGridStep) {
    EXPECT_DOUBLE_EQ(taper_grid_step(10, 1920, 1080), 0.5);
    // A factor of 0.03 fits size 30 but not its neighbours: size 10 expects 0.5 rather than 0.3,
    // and size 90 expects 1.35 rather than 2.7.
    EXPECT_DOUBLE_EQ(taper_grid_step(30, 1920, 1080), 0.03 * 30);
    EXPECT_DOUBLE_EQ(taper_grid_step(90, 1920, 1080), 1.35);
    EXPECT_DOUBLE_EQ(taper_grid_step(96, 1920, 1080), 2.0);
    EXPECT_DOUBLE_EQ(taper_grid_step(10, 2000, 2000), 0.7);
    EXPECT_DOUBLE_EQ(taper_grid_step(80, 3840, 2160), 2.0);
}

TEST(StrokeInputFilter, TaperCutPositions) {
    TaperCutInput in;
    in.a = 0;
    in.b = 10;
    in.steps = 2;
    in.total = 10;
    in.length = 4;
    in.grid = 0.5;
    in.start_taper = true;
    in.end_taper = true;
    std::vector<double> expected;
    // Grid cuts fill the tapers [0, 4] and [6, 10]; the lone 5 comes from the two native steps.
    // Multiples of 0.5 are exact doubles, so the vectors can be compared directly.
    for (int k = 0; k <= 8; ++k) expected.push_back(k * 0.5);
    expected.push_back(5);
    for (int k = 12; k <= 20; ++k) expected.push_back(k * 0.5);
    EXPECT_EQ(taper_cut_positions(in), expected);

    // Without tapers only the native grid.
    in.start_taper = false;
    in.end_taper = false;
    EXPECT_EQ(taper_cut_positions(in), (std::vector<double>{0, 5, 10}));

    // A packet past the start taper and before the end taper: native grid only.
    in = {};
    in.a = 10;
    in.b = 12;
    in.steps = 1;
    in.total = 40;
    in.length = 4;
    in.grid = 0.5;
    in.start_taper = true;
    in.end_taper = true;
    EXPECT_EQ(taper_cut_positions(in), (std::vector<double>{10, 12}));

    // A packet straddling the start taper end.
    in.a = 3;
    in.b = 5;
    // Grid cuts stop where the taper ends at 4, and one native piece covers the rest.
    EXPECT_EQ(taper_cut_positions(in), (std::vector<double>{3, 3.5, 4, 5}));
}

TEST(StrokeInputFilter, SubSegmentsFollowTheEnvelopes) {
    TaperCutInput in;
    in.a = 0;
    in.b = 10;
    in.steps = 2;
    in.total = 10;
    in.length = 4;
    in.grid = 0.5;
    in.start_taper = true;
    in.end_taper = true;
    const std::vector<PlannedSubSegment> plan =
        plan_sub_segments(in, QPointF(0, 0), QPointF(10, 0), pen(0.2), pen(0.6));
    // These inputs give 19 cut positions, which bound 18 sub-segments.
    ASSERT_EQ(plan.size(), 18u);
    // Consecutive and covering the packet.
    EXPECT_EQ(plan.front().start, QPointF(0, 0));
    EXPECT_EQ(plan.back().end, QPointF(10, 0));
    for (std::size_t i = 1; i < plan.size(); ++i) EXPECT_EQ(plan[i].start, plan[i - 1].end);
    // First sub-segment [0, 0.5]: envelope ease(0.25 / 4), pressure at the midpoint.
    EXPECT_DOUBLE_EQ(plan[0].envelope, BrushEngine::taper_ease(0.25 / 4));
    // The midpoint 0.25 lies 0.025 of the way along the 10 px packet, so pressure is 0.21.
    EXPECT_DOUBLE_EQ(plan[0].base_sample.pressure, 0.2 + (0.6 - 0.2) * 0.025);
    EXPECT_TRUE(plan[0].flat_caps);
    // The middle [4, 5] and [5, 6]: no taper, round caps only past both.
    EXPECT_DOUBLE_EQ(plan[8].envelope, 1.0);
    EXPECT_DOUBLE_EQ(plan[9].envelope, 1.0);
    EXPECT_TRUE(plan[8].flat_caps);   // p = 4 <= L
    EXPECT_TRUE(plan[9].flat_caps);   // q = 6 >= t
    // Last [9.5, 10]: end envelope ease(0.25 / 4).
    EXPECT_DOUBLE_EQ(plan.back().envelope, BrushEngine::taper_ease(0.25 / 4));

    // A zero-length packet yields no sub-segment.
    in.a = in.b = 5;
    EXPECT_TRUE(plan_sub_segments(in, QPointF(5, 0), QPointF(5, 0), pen(0.2), pen(0.6)).empty());
}

TEST(StrokeInputFilter, InterpolatedSample) {
    TabletSample from = pen(0.2, 0.1);
    from.tilt_angle = 350;
    from.rotation = 10;
    TabletSample to = mouse_sample();
    to.pressure = 0.6;
    to.tilt_amount = 0.3;
    to.tilt_angle = 10;
    to.rotation = 30;
    // Angles are blended as plain numbers, 350 - 0.25 x 340 = 265, while the device comes whole
    // from the second sample.
    const TabletSample mid = interpolate_tablet_sample(from, to, 0.25);
    EXPECT_DOUBLE_EQ(mid.pressure, 0.3);
    EXPECT_DOUBLE_EQ(mid.tilt_amount, 0.15);
    EXPECT_DOUBLE_EQ(mid.tilt_angle, 265);  // no wrap-around
    EXPECT_DOUBLE_EQ(mid.rotation, 15);
    EXPECT_EQ(mid.device, QStringLiteral("mouse"));
    // Fractions outside [0, 1] are clamped, so these return the end samples' pressures.
    EXPECT_EQ(interpolate_tablet_sample(from, to, -1).pressure, 0.2);
    EXPECT_EQ(interpolate_tablet_sample(from, to, 2).pressure, 0.6);
}

}  // namespace
}  // namespace ov::test
