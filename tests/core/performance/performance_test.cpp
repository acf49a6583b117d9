/*
 * Pins down how long the UI event pump may run and how a governor turns measured paint and
 * prefetch times into a proxy quality, a prefetch limit and waiting times. Recorded times feed a
 * smoothed average, two streaks and the quality, and the queries derive their answers from these
 * and the frame budget of 1000 / fps ms. Tests that depend on time hold a ManualClock, so time
 * moves only when they advance it. The pump tests need a running QCoreApplication, since their
 * work is queued on its instance.
 */
#include "core/performance/performance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/monotonic_clock.h"

namespace ov {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// 1000 / 24 with all its digits, because it is compared exactly.
constexpr double BUDGET_24 = 41.666666666666664;

// The queued connection makes the work wait for event processing, even when posted from the same
// thread. Anything it captures by reference must live until then.
void post(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

// Lowers quality by 0.04 per slow prefetch without touching the paint average.
void lower_quality_by_prefetches(PerformanceGovernor& governor, int prefetches) {
    // 40 ms counts as slow at 24 fps, where the limit is 31.25 ms. At 12 fps the same 0.75 of the
    // budget is 62.5 ms, so this helper would change nothing there.
    for (int i = 0; i < prefetches; ++i) governor.record_prefetch(40);
}

// --- event pump ---

TEST(UiEventPump, SliceIsTruncatedAndBounded) {
    struct Case {
        double requested;
        int slice;
    };
    // Converting NaN or infinity to int is undefined in C++, so the bounds of 1 and 25 have to
    // apply before the conversion.
    for (const Case& c : {Case{3, 3}, Case{100, 25}, Case{25.9, 25}, Case{0, 1}, Case{2.9, 2}, Case{-5, 1},
                          Case{NaN, 1}, Case{std::numeric_limits<double>::infinity(), 25}}) {
        EXPECT_EQ(ui_event_slice_ms(c.requested), c.slice) << c.requested;
    }
}

TEST(UiEventPump, ProcessesPendingEvents) {
    int ran = 0;
    post([&] { ++ran; });
    post([&] { ++ran; });
    process_ui_events();
    EXPECT_EQ(ran, 2);
}

TEST(UiEventPump, CallFromInsideASliceReturnsAtOnce) {
    std::vector<std::string> order;
    post([&] {
        order.push_back("outer handler starts");
        // If this nested call handled events, "next event" would land between the two outer
        // entries, and handlers could run while another is only half done.
        process_ui_events(25);
        order.push_back("outer handler ends");
    });
    post([&] { order.push_back("next event"); });
    process_ui_events(25);
    EXPECT_EQ(order, (std::vector<std::string>{"outer handler starts", "outer handler ends", "next event"}));

    // The flag is cleared afterwards: a later pump runs again.
    bool later = false;
    post([&] { later = true; });
    process_ui_events();
    EXPECT_TRUE(later);
}

TEST(UiEventPump, EndlessEventStreamStillReturns) {
    bool streaming = true;
    int handled = 0;
    // The function posts a copy of itself that still refers to the local variables here, so no
    // copy may remain queued when the test ends.
    std::function<void()> repost = [&] {
        ++handled;
        if (streaming) post(repost);
    };
    post(repost);
    // Each handled event queues another, so the queue never runs empty: a pump that waited for an
    // empty queue would hang here.
    process_ui_events(100);
    EXPECT_GT(handled, 0);
    // The last queued copy runs once more without posting again, which empties the queue before
    // its captured locals go away.
    streaming = false;
    QCoreApplication::processEvents();
}

// --- governor ---

TEST(PerformanceGovernor, NewGovernorAt24Fps) {
    const ManualClock clock;
    const PerformanceGovernor governor;
    EXPECT_EQ(governor.target_fps(), 24);
    EXPECT_EQ(governor.target_frame_ms(), BUDGET_24);
    EXPECT_EQ(governor.proxy_quality(), 1.0);
    EXPECT_EQ(governor.viewport_ema_ms(), 0.0);
    // Three is the most a governor allows here, even when five are requested.
    EXPECT_EQ(governor.prefetch_limit(5), 3);
    EXPECT_TRUE(governor.should_prefetch_now());
    EXPECT_EQ(governor.prefetch_slice_ms(), 25);
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(), 0);
    EXPECT_EQ(governor.prefetch_retry_ms(), 1);
}

TEST(PerformanceGovernor, FrameRateIsTruncatedAndClamped) {
    struct Case {
        double fps;
        int want_fps;
        double want_budget;
    };
    // The budget comes from the truncated and clamped rate: 29.9 fps gives 1000 / 29 ms, not 1000
    // / 29.9.
    for (const Case& c : {Case{0, 1, 1000.0}, Case{500, 240, 1000.0 / 240}, Case{29.9, 29, 1000.0 / 29},
                          Case{-4, 1, 1000.0}, Case{60, 60, 1000.0 / 60}, Case{0.5, 1, 1000.0}}) {
        PerformanceGovernor governor;
        governor.set_target_fps(c.fps);
        EXPECT_EQ(governor.target_fps(), c.want_fps) << c.fps;
        EXPECT_EQ(governor.target_frame_ms(), c.want_budget) << c.fps;
        EXPECT_EQ(PerformanceGovernor(c.fps).target_fps(), c.want_fps) << c.fps;
    }
    PerformanceGovernor governor(30);
    // NaN is ignored and the previous rate stays, unlike 0 or a negative rate, which become 1.
    governor.set_target_fps(NaN);
    EXPECT_EQ(governor.target_fps(), 30);
}

TEST(PerformanceGovernor, SlowInteractivePaintsLowerQualityToTheFloor) {
    const ManualClock clock;
    PerformanceGovernor governor;

    governor.record_viewport_paint(80, true);
    EXPECT_EQ(governor.viewport_ema_ms(), 80.0);  // the first sample is taken unsmoothed
    EXPECT_EQ(governor.over_budget_streak(), 1);
    EXPECT_EQ(governor.proxy_quality(), 1.0);

    // A single slow paint costs nothing; from the second in a row each one takes 0.07 off. The
    // average stays at 80 because every sample is 80.
    governor.record_viewport_paint(80, true);
    EXPECT_EQ(governor.over_budget_streak(), 2);
    EXPECT_EQ(governor.proxy_quality(), 1.0 - 0.07);

    // Six reductions so far, 1 - 6 x 0.07. The literal carries the rounding error of repeated
    // subtraction, so a plain 0.58 would fail the exact comparison.
    for (int paint = 3; paint <= 7; ++paint) governor.record_viewport_paint(80, true);
    EXPECT_EQ(governor.proxy_quality(), 0.5799999999999996);

    // 0.51, then 0.44, then 0.37, which is raised to the floor of 0.42.
    for (int paint = 8; paint <= 10; ++paint) governor.record_viewport_paint(80, true);
    EXPECT_EQ(governor.proxy_quality(), 0.42);
    // 0.5 x (0.45 + 0.55 x 0.42) = 0.5 x 0.681.
    EXPECT_DOUBLE_EQ(governor.adjusted_proxy_scale(0.5), 0.3405);
    EXPECT_EQ(governor.prefetch_limit(5), 0);
    EXPECT_FALSE(governor.should_prefetch_now());

    // The streak would reach 210 but stops at 120.
    for (int paint = 0; paint < 200; ++paint) governor.record_viewport_paint(80, true);
    EXPECT_EQ(governor.over_budget_streak(), 120);
    EXPECT_EQ(governor.proxy_quality(), 0.42);
}

TEST(PerformanceGovernor, PaintTimesAreClampedAndSmoothed) {
    const ManualClock clock;
    PerformanceGovernor governor;
    // Samples are held between 0 and 1000 ms before they enter the average.
    governor.record_viewport_paint(5000, false);
    EXPECT_EQ(governor.viewport_ema_ms(), 1000.0);
    // -20 counts as 0. A full-quality paint weighs 0.08, so 1000 falls to 920; the interactive one
    // after it weighs 0.22.
    governor.record_viewport_paint(-20, false);
    EXPECT_EQ(governor.viewport_ema_ms(), 1000.0 * (1.0 - 0.08));
    governor.record_viewport_paint(100, true);
    EXPECT_EQ(governor.viewport_ema_ms(), 920.0 * (1.0 - 0.22) + 100.0 * 0.22);
    EXPECT_EQ(governor.last_paint_finished(), clock.now());

    PerformanceGovernor fresh;
    fresh.record_viewport_paint(-20, true);
    EXPECT_EQ(fresh.viewport_ema_ms(), 0.0);  // still "no sample": the next one is taken as it is
    fresh.record_viewport_paint(30, true);
    EXPECT_EQ(fresh.viewport_ema_ms(), 30.0);
}

TEST(PerformanceGovernor, QualityRecovers) {
    const ManualClock clock;

    // Full-quality paints: +0.02 from the 8th in a row, whatever they cost.
    PerformanceGovernor full;
    lower_quality_by_prefetches(full, 5);
    // Kept as computed, since the exact comparisons below would trip over the rounding error in
    // 0.8.
    const double lowered = full.proxy_quality();
    EXPECT_DOUBLE_EQ(lowered, 0.8);
    for (int paint = 1; paint <= 7; ++paint) full.record_viewport_paint(900, false);
    EXPECT_EQ(full.proxy_quality(), lowered);
    EXPECT_EQ(full.under_budget_streak(), 7);
    full.record_viewport_paint(900, false);
    EXPECT_EQ(full.proxy_quality(), lowered + 0.02);
    EXPECT_EQ(full.over_budget_streak(), 0);

    // Fast interactive paints: +0.035 from the 5th in a row.
    PerformanceGovernor fast;
    lower_quality_by_prefetches(fast, 5);
    for (int paint = 1; paint <= 4; ++paint) fast.record_viewport_paint(5, true);
    EXPECT_EQ(fast.proxy_quality(), lowered);
    fast.record_viewport_paint(5, true);
    EXPECT_EQ(fast.proxy_quality(), lowered + 0.035);
    // Five more steps of 0.035 would take 0.835 past 1.0, so quality stops there; the streak stops
    // at 120.
    for (int paint = 0; paint < 200; ++paint) fast.record_viewport_paint(5, true);
    EXPECT_EQ(fast.proxy_quality(), 1.0);
    EXPECT_EQ(fast.under_budget_streak(), 120);
}

// An interactive average between 0.58 and 0.92 of the budget (24.17..38.33 ms
// at 24 fps) shrinks both streaks and leaves quality alone.
TEST(PerformanceGovernor, PaintsWithinTheBandShrinkBothStreaks) {
    const ManualClock clock;
    PerformanceGovernor slow;
    // 40 ms is within the 41.67 ms budget but above 0.92 of it, so these paints already count as
    // slow.
    for (int i = 0; i < 3; ++i) slow.record_viewport_paint(40, true);
    ASSERT_EQ(slow.over_budget_streak(), 3);
    const double quality = slow.proxy_quality();
    slow.record_viewport_paint(0, true);  // average 40 x 0.78 = 31.2
    EXPECT_EQ(slow.over_budget_streak(), 2);
    EXPECT_EQ(slow.under_budget_streak(), 0);
    EXPECT_EQ(slow.proxy_quality(), quality);

    PerformanceGovernor fast;
    // Three fast paints are too few to raise quality, and it is at its maximum anyway.
    for (int i = 0; i < 3; ++i) fast.record_viewport_paint(5, true);
    ASSERT_EQ(fast.under_budget_streak(), 3);
    fast.record_viewport_paint(100, true);  // average 5 x 0.78 + 100 x 0.22 = 25.9
    EXPECT_EQ(fast.under_budget_streak(), 2);
    EXPECT_EQ(fast.over_budget_streak(), 0);
    EXPECT_EQ(fast.proxy_quality(), 1.0);
}

TEST(PerformanceGovernor, PrefetchLimit) {
    const ManualClock clock;
    struct Case {
        const char* name;
        double first_paint_ms;  // sets the average unsmoothed
        int slow_prefetches;    // each lowers quality by 0.04
        double requested;
        int want;
    };
    // At 24 fps, 0.78 of the budget is 32.5 ms and 1.1 of it is 45.83 ms, so 33 and 46 fall just
    // above. Six slow prefetches leave quality at 0.76 and eleven at 0.56, just below 0.78 and
    // 0.58.
    for (const Case& c : {
             Case{"fast", 10, 0, 5, 3},
             Case{"fewer requested", 10, 0, 2, 2},
             Case{"requested truncated", 10, 0, 2.9, 2},
             Case{"none requested", 10, 0, 0, 0},
             Case{"negative requested", 10, 0, -3, 0},
             Case{"no paint yet", 0, 0, 5, 3},
             Case{"average above 0.78 budget", 33, 0, 5, 1},
             Case{"average above 1.1 budget", 46, 0, 5, 0},
             Case{"quality below 0.78", 10, 6, 5, 1},
             Case{"quality below 0.58 whatever the average", 10, 11, 5, 0},
         }) {
        PerformanceGovernor governor;
        // Skipping the paint leaves the average at 0, which stands for no sample and must not
        // restrict prefetching.
        if (c.first_paint_ms > 0) governor.record_viewport_paint(c.first_paint_ms, false);
        lower_quality_by_prefetches(governor, c.slow_prefetches);
        EXPECT_EQ(governor.prefetch_limit(c.requested), c.want) << c.name;
    }
}

TEST(PerformanceGovernor, AdjustedProxyScale) {
    const ManualClock clock;
    PerformanceGovernor governor;
    // At full quality the factor is 0.45 + 0.55 = 1, so only the bounds can change the scale; by
    // default they are 0.18 and 0.6.
    EXPECT_EQ(governor.adjusted_proxy_scale(0.5), 0.5);
    EXPECT_EQ(governor.adjusted_proxy_scale(2.0), 0.6);
    EXPECT_EQ(governor.adjusted_proxy_scale(0.1), 0.18);
    EXPECT_EQ(governor.adjusted_proxy_scale(0.9, 0.18, 1.0), 0.9);
    EXPECT_EQ(governor.adjusted_proxy_scale(0.3, 0.4, 1.0), 0.4);
    lower_quality_by_prefetches(governor, 5);
    // Quality 0.8 gives a factor of 0.89 and a scale of 0.445, inside the bounds.
    EXPECT_DOUBLE_EQ(governor.adjusted_proxy_scale(0.5, 0.18, 0.65), 0.5 * (0.45 + 0.55 * 0.8));
}

TEST(PerformanceGovernor, SliceAndRetryByFrameRate) {
    const ManualClock clock;
    struct Case {
        int fps;
        int slice;
        int retry_when_slow;
    };
    // The slice stays between 24 and 50 ms: 30 fps and faster share the lower bound, 12 and 5 fps
    // the upper. The slow retry likewise runs from 6 ms at 240 fps to 24 ms at 12 and 5.
    for (const Case& c :
         {Case{24, 25, 19}, Case{30, 24, 15}, Case{60, 24, 8}, Case{12, 50, 24}, Case{5, 50, 24}, Case{240, 24, 6}}) {
        PerformanceGovernor governor(c.fps);
        EXPECT_EQ(governor.prefetch_slice_ms(), c.slice) << c.fps;
        EXPECT_EQ(governor.prefetch_retry_ms(), 1) << c.fps;
        governor.record_viewport_paint(1000, true);  // average above the budget, no prefetch yet
        EXPECT_EQ(governor.prefetch_retry_ms(), c.retry_when_slow) << c.fps;
    }
}

TEST(PerformanceGovernor, PrefetchSlicePacesPrefetches) {
    // The start and the steps are exact in binary, so the elapsed times carry no rounding error
    // that could tip a result over to the next millisecond.
    ManualClock clock(1000.0);
    PerformanceGovernor governor;
    governor.record_prefetch(10);
    EXPECT_EQ(governor.last_prefetch_ms(), 10.0);
    EXPECT_EQ(governor.last_prefetch_finished(), 1000.0);
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(), 25);

    clock.advance(1.0 / 64);  // 15.625 ms into the 25 ms slice
    EXPECT_FALSE(governor.should_prefetch_now());
    // 25 - 15.625 = 9.375 is rounded up to 10, so that waiting this long really ends the slice.
    // The explicit time further down works the same way: 25 - 7.8125 = 17.1875 gives 18.
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(), 10);
    EXPECT_EQ(governor.prefetch_retry_ms(), 10);

    // 31.25 ms have now passed, more than the slice.
    clock.advance(1.0 / 64);
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(), 0);
    EXPECT_TRUE(governor.should_prefetch_now());
    EXPECT_EQ(governor.prefetch_retry_ms(), 1);

    // An explicit time; a time before the prefetch counts as no time elapsed.
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(1000.0 + 1.0 / 128), 18);
    EXPECT_EQ(governor._prefetch_slice_remaining_ms(999.0), 25);
}

TEST(PerformanceGovernor, PrefetchWaitsBrieflyAfterAPaint) {
    struct Case {
        int fps;
        double since_paint_s;
        bool want;
    };
    // The pause grows with the frame budget: 5/1024 s, about 4.9 ms, is enough at 24 fps but not
    // at 12.
    for (const Case& c : {Case{24, 1.0 / 256, false}, Case{24, 5.0 / 1024, true}, Case{60, 1.0 / 1024, false},
                          Case{60, 2.0 / 1024, true}, Case{12, 5.0 / 1024, false}, Case{12, 1.0 / 128, true}}) {
        ManualClock clock(2000.0);
        PerformanceGovernor governor(c.fps);
        // A 1 ms paint keeps the average low, so only the time since the paint decides.
        governor.record_viewport_paint(1, false);
        clock.advance(c.since_paint_s);
        EXPECT_EQ(governor.should_prefetch_now(), c.want) << c.fps << " fps, " << c.since_paint_s * 1000 << " ms";
    }
}

TEST(PerformanceGovernor, SlowPrefetchLowersQuality) {
    const ManualClock clock;
    PerformanceGovernor governor;
    governor.record_prefetch(31);  // 0.75 of the budget is 31.25 ms
    EXPECT_EQ(governor.proxy_quality(), 1.0);
    governor.record_prefetch(32);
    EXPECT_EQ(governor.proxy_quality(), 1.0 - 0.04);
    // Clamped to 1000 ms like a paint time, and it lowers quality by the same 0.04 as any slow
    // prefetch.
    governor.record_prefetch(5000);
    EXPECT_EQ(governor.last_prefetch_ms(), 1000.0);
    // Twenty more reductions would take quality below zero; it stops at the same floor as with
    // slow paints.
    lower_quality_by_prefetches(governor, 20);
    EXPECT_EQ(governor.proxy_quality(), 0.42);
}

TEST(PerformanceGovernor, ResetForgetsMeasurements) {
    ManualClock clock;
    PerformanceGovernor governor;
    for (int i = 0; i < 4; ++i) governor.record_viewport_paint(80, true);
    governor.record_prefetch(60);

    governor.reset();
    EXPECT_EQ(governor.target_fps(), 24);
    EXPECT_EQ(governor.viewport_ema_ms(), 0.0);
    EXPECT_EQ(governor.proxy_quality(), 1.0);
    EXPECT_EQ(governor.over_budget_streak(), 0);
    EXPECT_EQ(governor.under_budget_streak(), 0);
    EXPECT_EQ(governor.last_paint_finished(), 0.0);
    EXPECT_EQ(governor.last_prefetch_ms(), 0.0);
    EXPECT_EQ(governor.last_prefetch_finished(), 0.0);
    // The clock has not moved since the paints and the prefetch, so finish times left in place
    // would still hold prefetching back.
    EXPECT_TRUE(governor.should_prefetch_now());

    governor.reset(30);
    EXPECT_EQ(governor.target_fps(), 30);
    EXPECT_EQ(governor.target_frame_ms(), 1000.0 / 30);
}

// --- clock ---

TEST(MonotonicClock, ManualClockOverridesAndRestores) {
    const double real_before = monotonic_seconds();
    EXPECT_GT(real_before, 1.0);
    {
        ManualClock clock(500.0);
        EXPECT_EQ(monotonic_seconds(), 500.0);
        EXPECT_EQ(monotonic_ms(), 500000.0);
        {
            // A nested clock takes over until its scope ends, then the outer one is in force again
            // with its own value, so clocks must be destroyed in reverse order of creation.
            ManualClock inner(7.0);
            EXPECT_EQ(monotonic_seconds(), 7.0);
        }
        // Reading 500.25 afterwards shows that the inner clock left the outer value alone.
        clock.advance(0.25);
        EXPECT_EQ(monotonic_seconds(), 500.25);
    }
    // With both clocks gone, real time is back and can't be earlier than the first reading.
    EXPECT_GE(monotonic_seconds(), real_before);
}

}  // namespace
}  // namespace ov
