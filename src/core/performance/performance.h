#pragma once
// A bounded, non-nesting event pump for long loops on the GUI thread, and the
// governor that adapts rebuildable preview work (proxy scale, speculative
// prefetch) to the measured cost of painting the viewport. Final compositing
// and export are never reduced.

#include <optional>

namespace ov {

// The slice the pump runs for: max_time_ms truncated, within 1..25 ms.
int ui_event_slice_ms(double max_time_ms);

// Lets Qt handle the calling thread's pending events for at most one slice.
// Returns at once without an application, and when called from inside a
// running slice, so pumps never nest.
void process_ui_events(double max_time_ms = 3);

class PerformanceGovernor {
public:
    explicit PerformanceGovernor(double target_fps = 24);

    // Truncated to an integer and clamped to 1..240; the frame budget follows.
    void set_target_fps(double fps);
    // Applies the rate when one is given, then forgets every measurement.
    void reset(std::optional<double> target_fps = std::nullopt);

    // interactive: a proxy preview is on screen (playback, scrubbing, a deferred preview).
    void record_viewport_paint(double elapsed_ms, bool interactive);
    double adjusted_proxy_scale(double base_scale, double minimum = 0.18, double maximum = 0.6) const;
    // How many frames may be prefetched now.
    int prefetch_limit(double requested) const;
    // The minimum spacing of two prefetches, in ms.
    int prefetch_slice_ms() const;
    // What is left of the slice since the last prefetch, in whole ms rounded up.
    int _prefetch_slice_remaining_ms(std::optional<double> now = std::nullopt) const;
    bool should_prefetch_now() const;
    void record_prefetch(double elapsed_ms);
    // The delay before the prefetch timer should try again, in ms.
    int prefetch_retry_ms() const;

    int target_fps() const { return _target_fps; }
    double target_frame_ms() const { return _target_frame_ms; }
    double viewport_ema_ms() const { return _viewport_ema_ms; }
    double proxy_quality() const { return _proxy_quality; }
    int over_budget_streak() const { return _over_budget_streak; }
    int under_budget_streak() const { return _under_budget_streak; }
    double last_paint_finished() const { return _last_paint_finished; }
    double last_prefetch_ms() const { return _last_prefetch_ms; }
    double last_prefetch_finished() const { return _last_prefetch_finished; }

private:
    int _target_fps = 24;
    double _target_frame_ms = 1000.0 / 24;
    double _viewport_ema_ms = 0.0;  // 0: no sample yet
    double _proxy_quality = 1.0;
    int _over_budget_streak = 0;
    int _under_budget_streak = 0;
    double _last_paint_finished = 0.0;  // clock seconds; 0: none yet
    double _last_prefetch_ms = 0.0;
    double _last_prefetch_finished = 0.0;  // clock seconds; 0: none yet
};

}  // namespace ov
