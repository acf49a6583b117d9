#include "core/monotonic_clock.h"

#include <chrono>
#include <utility>

namespace ov {

namespace {

std::function<double()>& clock_source() {
    static std::function<double()> source;
    return source;
}

// Counted from a fixed point before the first reading, so that 0 can mean "never".
double steady_seconds() {
    using namespace std::chrono;
    static const steady_clock::time_point origin = steady_clock::now() - hours(1);
    return duration<double>(steady_clock::now() - origin).count();
}

}  // namespace

double monotonic_seconds() {
    const auto& source = clock_source();
    return source ? source() : steady_seconds();
}

ClockOverride::ClockOverride(std::function<double()> source)
    : _previous(std::exchange(clock_source(), std::move(source))) {}

ClockOverride::~ClockOverride() { clock_source() = std::move(_previous); }

}  // namespace ov
