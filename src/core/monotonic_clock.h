#pragma once
// The one monotonic clock that every time-based rule reads (double taps, the
// pen gate, suppression windows, the performance governor). Tests replace it
// with a manual clock so that timing rules are checked exactly, without sleeps.

#include <functional>

namespace ov {

// Seconds on a monotonic high-resolution clock; always well above 0.
double monotonic_seconds();
inline double monotonic_ms() { return monotonic_seconds() * 1000.0; }

// Replaces the clock's source for its lifetime and restores the previous one.
// Install and remove it on the GUI thread while no other thread reads the clock.
class ClockOverride {
public:
    explicit ClockOverride(std::function<double()> source);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    std::function<double()> _previous;
};

// A clock that only moves when told to, installed for its lifetime.
class ManualClock {
public:
    explicit ManualClock(double start_seconds = 1000.0) : _now(start_seconds), _override([this] { return _now; }) {}

    double now() const { return _now; }
    void set(double seconds) { _now = seconds; }
    void advance(double seconds) { _now += seconds; }

private:
    double _now;
    ClockOverride _override;
};

}  // namespace ov
