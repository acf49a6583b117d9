/*
 * Turns a tablet sample into brush width, opacity and dab spacing, and supplies the taper and
 * dirty-rectangle arithmetic around them. Raw pressure passes through a dead zone and a gamma
 * curve to become a response from 0 to 1, which width and opacity then share. Tapering runs that
 * curve forwards, scales the response and runs it backwards, so a tapered sample can be fed in
 * like any other.
 */
#include <algorithm>
#include <cmath>

#include "core/brushes/brush_engine.h"
#include "core/constants.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

constexpr double MIN_GAMMA = 0.18;
constexpr double MAX_GAMMA = 4.0;
constexpr double MIN_TAPER_PIXELS = 14.0;
constexpr double MAX_TAPER_PIXELS = 48.0;
constexpr double MIN_SPACING = 0.28;
// Pen speed, in pixels per second, at which the spacing doubles.
constexpr double SPEED_REFERENCE = 3200.0;
constexpr double MAX_SPEED_GAIN = 1.25;
// An envelope this close to 1 leaves the sample as it is.
constexpr double FULL_ENVELOPE = 0.999999999;

bool is_mouse_device(QStringView device) { return device.compare(u"mouse", Qt::CaseInsensitive) == 0; }

}  // namespace

double BrushEngine::_pressure_gamma() const noexcept {
    // The lower bound also keeps the exponent 1 / gamma in pressure_for_response finite.
    return clamp(_spec->pressure_gamma * _s.pressure_curve * _s.pressure_sensitivity, MIN_GAMMA, MAX_GAMMA);
}

double BrushEngine::pressure_response(const TabletSample& sample) const noexcept {
    if (sample.is_mouse()) return 1.0;
    double p = clamp(sample.pressure, 0.0, 1.0);
    if (p <= PRESSURE_DEAD_ZONE) return 0.0;
    // Rescaling makes the response start from 0 at the edge of the dead zone, so a stroke doesn't
    // jump in as the pen leaves it.
    p = clamp((p - PRESSURE_DEAD_ZONE) / (1.0 - PRESSURE_DEAD_ZONE), 0.0, 1.0);
    return clamp(std::pow(p, _pressure_gamma()), 0.0, 1.0);
}

// Inverse of pressure_response for pen input; the two must change together or tapers drift.
double BrushEngine::pressure_for_response(double response, QStringView device) const noexcept {
    if (is_mouse_device(device)) return 1.0;
    const double t = clamp(response, 0.0, 1.0);
    if (t <= 0.0) return 0.0;
    return clamp(PRESSURE_DEAD_ZONE + std::pow(t, 1.0 / _pressure_gamma()) * (1.0 - PRESSURE_DEAD_ZONE), 0.0, 1.0);
}

TabletSample BrushEngine::tapered_sample(const TabletSample& sample, double envelope) const {
    const double e = clamp(envelope, 0.0, 1.0);
    if (e >= FULL_ENVELOPE || sample.is_mouse()) return sample;
    TabletSample out = sample;
    // Scaling the response keeps the fade independent of gamma: response 0.8 under envelope 0.5
    // reads back as 0.4.
    out.pressure = pressure_for_response(pressure_response(sample) * e, sample.device);
    return out;
}

double BrushEngine::pressure_width_ratio(const TabletSample& sample) const noexcept {
    const double r = _s.size_pressure_enabled ? pressure_response(sample) : 1.0;
    // With a minimum of 0.2, a response of 0.5 gives 0.2 + 0.8 * 0.5 = 0.6 of the full size.
    const double m = clamp(_s.minimum_size_ratio, 0.0, 0.95);
    return m + (1.0 - m) * r;
}

double BrushEngine::pressure_width(const TabletSample& sample) const noexcept {
    const double gain = _s.tilt_enabled ? 1.0 + sample.tilt_amount * _s.tilt_influence : 1.0;
    return std::max(MIN_BRUSH_SIZE, _s.size * pressure_width_ratio(sample) * gain);
}

double BrushEngine::pressure_opacity(const TabletSample& sample) const noexcept {
    const double r = _s.opacity_pressure_enabled ? pressure_response(sample) : 1.0;
    return _s.minimum_opacity_ratio + (1.0 - _s.minimum_opacity_ratio) * r;
}

double BrushEngine::taper_length_pixels() const noexcept {
    return clamp(_s.size * 2.5 * _s.taper_length_scale, MIN_TAPER_PIXELS, MAX_TAPER_PIXELS);
}

double BrushEngine::taper_ease(double value) noexcept {
    const double v = clamp(value, 0.0, 1.0);
    // Rises from 0 to 1 with zero slope and curvature at both ends, so a taper joins the full
    // stroke without a kink.
    return v * v * v * (v * (6.0 * v - 15.0) + 10.0);
}

double BrushEngine::adaptive_spacing(double distance, double elapsed, double width) const noexcept {
    const double base = std::max(MIN_SPACING, width * _spec->spacing);
    // The floor on elapsed avoids dividing by zero when two samples share a time.
    const double speed = distance / std::max(0.001, elapsed);
    return base * _s.spacing_multiplier * (1.0 + std::min(MAX_SPEED_GAIN, speed / SPEED_REFERENCE));
}

QRectF BrushEngine::segment_rect(const QPointF& start, const QPointF& end, double width) noexcept {
    // segment_bounds repeats this margin formula to work out how far to grow the rectangle, so
    // change both together.
    const double margin = std::max(2.0, 0.8 * width + 2.0);
    return QRectF(std::min(start.x(), end.x()) - margin, std::min(start.y(), end.y()) - margin,
                  std::abs(start.x() - end.x()) + 2.0 * margin, std::abs(start.y() - end.y()) + 2.0 * margin);
}

}  // namespace ov
