/*
 * Turns measured paint and prefetch times into a proxy quality between 0.42 and 1, and into
 * decisions on when and how much to prefetch. Paint records feed a moving average and two streaks
 * that move the quality; the scale and prefetch queries read these and change nothing. Prefetch
 * records stamp the time that spaces the next one. The event pump is separate and keeps only a
 * file-level flag against nesting.
 */
#include "core/performance/performance.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <cmath>

#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "core/numeric.h"

namespace ov {

namespace {

// True only while a pump slice runs; the pump and its callers share the GUI thread.
bool _ui_event_pump_active = false;

constexpr int MIN_FPS = 1;
constexpr int MAX_FPS = 240;
// Caps one sample, so a single long stall cannot hold the average up for many paints.
constexpr double MAX_RECORDED_MS = 1000.0;
constexpr double MIN_PROXY_QUALITY = 0.42;
constexpr double MAX_PROXY_QUALITY = 1.0;
constexpr int MAX_STREAK = 120;

}  // namespace

// NaN is caught first because it would pass through the clamp into an undefined cast. 3.9 gives 3,
// 0.2 gives 1 and 100 gives 25.
int ui_event_slice_ms(double max_time_ms) {
    if (std::isnan(max_time_ms)) return 1;
    return static_cast<int>(std::clamp(std::trunc(max_time_ms), 1.0, 25.0));
}

void process_ui_events(double max_time_ms) {
    if (!QCoreApplication::instance() || _ui_event_pump_active) return;
    // The destructor clears the flag on every way out, so an exception cannot leave the pump shut.
    struct ActiveFlag {
        ActiveFlag() { _ui_event_pump_active = true; }
        ~ActiveFlag() { _ui_event_pump_active = false; }
    } active;
    QCoreApplication::processEvents(QEventLoop::AllEvents, ui_event_slice_ms(max_time_ms));
}

PerformanceGovernor::PerformanceGovernor(double target_fps) { set_target_fps(target_fps); }

void PerformanceGovernor::set_target_fps(double fps) {
    // NaN keeps the current rate. The lower limit of 1 keeps the division below defined.
    if (std::isnan(fps)) return;
    _target_fps = static_cast<int>(std::clamp(std::trunc(fps), double(MIN_FPS), double(MAX_FPS)));
    _target_frame_ms = 1000.0 / _target_fps;
}

void PerformanceGovernor::reset(std::optional<double> target_fps) {
    if (target_fps) set_target_fps(*target_fps);
    _viewport_ema_ms = 0.0;
    _proxy_quality = 1.0;
    _over_budget_streak = 0;
    _under_budget_streak = 0;
    _last_paint_finished = 0.0;
    _last_prefetch_ms = 0.0;
    _last_prefetch_finished = 0.0;
}

void PerformanceGovernor::record_viewport_paint(double elapsed_ms, bool interactive) {
    const double elapsed = clamp(elapsed_ms, 0.0, MAX_RECORDED_MS);
    const double alpha = interactive ? 0.22 : 0.08;
    // The first sample is taken whole. After that, a 60 ms paint moves an average of 40 to 44.4
    // when interactive, but only to 41.6 otherwise.
    _viewport_ema_ms = _viewport_ema_ms <= 0.0 ? elapsed : _viewport_ema_ms * (1.0 - alpha) + elapsed * alpha;
    _last_paint_finished = monotonic_seconds();

    if (!interactive) {
        // Full-quality paints win quality back slowly, whatever they cost.
        _over_budget_streak = 0;
        _under_budget_streak = std::min(MAX_STREAK, _under_budget_streak + 1);
        if (_under_budget_streak >= 8) _proxy_quality = std::min(MAX_PROXY_QUALITY, _proxy_quality + 0.02);
        return;
    }

    // At 24 fps the limits are about 38.3 and 24.2 ms. The gap between them keeps the quality from
    // swinging on small changes.
    const double high = _target_frame_ms * 0.92;
    const double low = _target_frame_ms * 0.58;
    if (_viewport_ema_ms > high) {
        _over_budget_streak = std::min(MAX_STREAK, _over_budget_streak + 1);
        _under_budget_streak = 0;
        // Quality falls from the second slow paint on, twice as fast per paint as it recovers
        // below.
        if (_over_budget_streak >= 2) _proxy_quality = std::max(MIN_PROXY_QUALITY, _proxy_quality - 0.07);
    } else if (_viewport_ema_ms < low) {
        _under_budget_streak = std::min(MAX_STREAK, _under_budget_streak + 1);
        _over_budget_streak = 0;
        if (_under_budget_streak >= 5) _proxy_quality = std::min(MAX_PROXY_QUALITY, _proxy_quality + 0.035);
    } else {
        // A paint between the limits wears both streaks down by one instead of clearing them.
        _over_budget_streak = std::max(0, _over_budget_streak - 1);
        _under_budget_streak = std::max(0, _under_budget_streak - 1);
    }
}

double PerformanceGovernor::adjusted_proxy_scale(double base_scale, double minimum, double maximum) const {
    // Full quality leaves the base scale as it is; the lowest, 0.42, multiplies it by 0.681 before
    // the clamp.
    return clamp(base_scale * (0.45 + 0.55 * _proxy_quality), minimum, maximum);
}

int PerformanceGovernor::prefetch_limit(double requested) const {
    const int base = std::isnan(requested) ? 0 : static_cast<int>(std::clamp(std::trunc(requested), 0.0, 1e6));
    if (base == 0) return 0;
    // The stricter test comes first. At 24 fps an average above 45.8 ms allows no prefetch, and
    // one above 32.5 ms allows one.
    if (_viewport_ema_ms > _target_frame_ms * 1.1 || _proxy_quality < 0.58) return 0;
    if (_viewport_ema_ms > _target_frame_ms * 0.78 || _proxy_quality < 0.78) return std::min(base, 1);
    return std::min(base, 3);
}

int PerformanceGovernor::prefetch_slice_ms() const {
    return std::clamp(round_half_even(_target_frame_ms * 0.6), 24, 50);
}

int PerformanceGovernor::_prefetch_slice_remaining_ms(std::optional<double> now) const {
    if (_last_prefetch_finished <= 0.0) return 0;
    const double current = now ? *now : monotonic_seconds();
    const double elapsed_ms = std::max(0.0, (current - _last_prefetch_finished) * 1000.0);
    // Rounded up so that a timer set to this does not wake early: 14.8 ms left gives 15.
    return std::max(0, static_cast<int>(std::ceil(prefetch_slice_ms() - elapsed_ms)));
}

bool PerformanceGovernor::should_prefetch_now() const {
    if (prefetch_limit(1) == 0) return false;
    const double now = monotonic_seconds();
    if (_prefetch_slice_remaining_ms(now) > 0) return false;
    if (_last_paint_finished <= 0.0) return true;
    const double since_paint_ms = (now - _last_paint_finished) * 1000.0;
    // Leaves a pause of 1 to 5 ms after a paint, about 4.2 ms at 24 fps.
    return since_paint_ms >= std::min(5.0, std::max(1.0, _target_frame_ms * 0.1));
}

void PerformanceGovernor::record_prefetch(double elapsed_ms) {
    _last_prefetch_ms = clamp(elapsed_ms, 0.0, MAX_RECORDED_MS);
    _last_prefetch_finished = monotonic_seconds();
    // A prefetch longer than 31.25 ms at 24 fps also costs quality, which only later paints or a
    // reset restore.
    if (_last_prefetch_ms > _target_frame_ms * 0.75) {
        _proxy_quality = std::max(MIN_PROXY_QUALITY, _proxy_quality - 0.04);
    }
}

int PerformanceGovernor::prefetch_retry_ms() const {
    // At least 1 ms, so the retry timer never spins. Over budget, 24 fps waits at least 19 ms.
    int wait = std::max(1, _prefetch_slice_remaining_ms());
    if (_viewport_ema_ms > _target_frame_ms) {
        wait = std::max(wait, std::max(6, std::min(24, round_half_even(_target_frame_ms * 0.45))));
    }
    return wait;
}

}  // namespace ov
