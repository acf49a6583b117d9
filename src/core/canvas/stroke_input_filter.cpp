/*
 * Filters the raw moves of a freehand stroke, then splits each packet into short sub-segments.
 * filter_stroke_move handles one move and returns a point and sample that serve as last_point and
 * filter_sample of the next one; no state is kept here. packet_step_limit supplies the bound for
 * packet_steps. plan_sub_segments takes its cuts from taper_cut_positions and gives each gap its
 * end points, a blended sample and a taper envelope.
 */
#include "core/canvas/stroke_input_filter.h"

#include <algorithm>
#include <cmath>

#include "core/brushes/brush_engine.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

double length_of(QPointF v) { return std::hypot(v.x(), v.y()); }

double round9(double value) { return std::nearbyint(value * 1e9) / 1e9; }

}  // namespace

bool is_sampling_kind(const QString& kind) {
    return kind == u"blend" || kind == u"smudge" || kind == u"wet_blend" || kind == u"color_mixer";
}

// The lower bound keeps the division by elapsed in filter_stroke_move finite when timestamps
// repeat or run backwards; the upper one makes a one-second pause count as six reference
// intervals.
double stroke_elapsed(double now, double last_input_time) { return clamp(now - last_input_time, 0.001, 0.05); }

double jitter_hold_radius(double streamline, double brush_size) {
    return clamp(0.12 + 0.34 * streamline + std::min(0.18, 0.003 * brush_size), 0.12, 0.62);
}

double streamline_response(double streamline, double speed, double elapsed) {
    // Fast moves weaken the streamline so the point lags less. With streamline 0.5, per_interval
    // is 0.57 up to speed 45 and about 0.88 from 1545 on.
    const double speed_factor = clamp((speed - 45.0) / 1500.0, 0.0, 1.0);
    const double effective = streamline * (1.0 - 0.72 * speed_factor);
    const double per_interval = std::max(0.07, 1.0 - 0.86 * effective);
    // Compounding the remaining gap ties the result to elapsed time, not event count: 0.57 over
    // two intervals gives 1 - 0.43 * 0.43, about 0.815.
    const double response = 1.0 - std::pow(1.0 - per_interval, elapsed / STROKE_REFERENCE_INTERVAL);
    return clamp(response, 0.045, 1.0);
}

double pressure_retention(double pressure_smoothing, double delta) {
    const double retention = clamp(pressure_smoothing, 0.0, 0.92);
    const double magnitude = std::abs(delta);
    // Large changes pass almost at once and tiny ones are held hardest. With smoothing 0.6, a
    // delta of 0.005 gives 0.9, 0.02 gives 0.68, 0.04 gives 0.085, 0.06 gives 0.07 and -0.06 gives
    // 0.045.
    if (delta <= -0.06) return std::min(retention, 0.045);
    if (delta >= 0.06) return std::min(retention, 0.07);
    if (magnitude <= 0.01) return std::min(0.92, retention + 0.3);
    if (magnitude <= 0.028) return std::min(0.68, retention + 0.12);
    return std::min(retention, 0.085);
}

TabletSample smooth_pressure(const TabletSample& filter_sample, const TabletSample& sample, double pressure_smoothing,
                             double elapsed) {
    const double retention = pressure_retention(pressure_smoothing, sample.pressure - filter_sample.pressure);
    const double keep = std::pow(retention, elapsed / STROKE_REFERENCE_INTERVAL);
    TabletSample smoothed = sample;
    smoothed.pressure = filter_sample.pressure * keep + sample.pressure * (1.0 - keep);
    smoothed.tilt_amount = filter_sample.tilt_amount * keep + sample.tilt_amount * (1.0 - keep);
    return smoothed;
}

StrokeMoveResult filter_stroke_move(const StrokeMoveInput& input) {
    StrokeMoveResult result;
    QPointF point = input.point;
    const double raw_distance = length_of(point - input.last_point);
    double speed = raw_distance / input.elapsed;

    if (!input.sample.is_mouse() && raw_distance > 0.0) {
        const double radius = jitter_hold_radius(input.streamline, input.brush_size);
        // Resetting point, not just speed, makes the streamline step below add a zero offset, so a
        // held move returns last_point with distance 0. Pressure is still smoothed.
        if (raw_distance < radius && speed < 85.0) {
            point = input.last_point;
            speed = 0.0;
        }
    }
    if (input.streamline > 0.0 && raw_distance > 0.0) {
        const double response = streamline_response(input.streamline, speed, input.elapsed);
        point = input.last_point + (point - input.last_point) * response;
    }
    result.point = point;
    result.distance = length_of(point - input.last_point);
    result.speed = speed;
    result.sample = smooth_pressure(input.filter_sample, input.sample, input.pressure_smoothing, input.elapsed);
    return result;
}

int packet_step_limit(const QString& kind, int canvas_width, int canvas_height, double brush_size, int copies) {
    int limit = 8;
    if (is_sampling_kind(kind)) {
        limit = 12;
    } else if (kind == u"stamp") {
        limit = 1;
    } else if (kind == u"dry_line" || kind == u"soft_line" || kind == u"textured_line") {
        limit = 7;
    }
    const double megapixels = static_cast<double>(canvas_width) * canvas_height / 1000000.0;
    copies = std::max(1, copies);
    // The caps apply in turn: a smudge limit of 12 drops to 5 at 4 megapixels, to 4 at 8, and to 3
    // with four copies.
    if (megapixels >= 4.0) limit = std::max(2, std::min(limit, 5));
    if (megapixels >= 8.0 || brush_size >= 72.0) limit = std::max(2, std::min(limit, 4));
    if (copies >= 4) limit = std::max(2, std::min(limit, 3));
    return limit;
}

int packet_steps(double distance, double spacing, double pressure_change, double width_change, double brush_size,
                 int limit) {
    // A tight limit also coarsens the pressure and width criteria: a pressure change of 0.5 asks
    // for 1 + 3 = 4 steps under limit 8, but 1 + 2 = 3 under limit 4.
    const bool coarse = limit <= 4;
    const double k = coarse ? 4.0 : 6.0;
    const double m = coarse ? 0.075 : 0.06;
    const double by_distance = std::ceil(distance / std::max(0.34, spacing));
    const double by_pressure = 1.0 + std::ceil(std::abs(pressure_change) * k);
    const double by_width = 1.0 + std::ceil(std::abs(width_change) / std::max(0.45, brush_size * m));
    const double steps = std::max({by_distance, by_pressure, by_width});
    return static_cast<int>(clamp(steps, 1.0, static_cast<double>(std::max(1, limit))));
}

double taper_grid_step(double brush_size, int canvas_width, int canvas_height) {
    const double megapixels = static_cast<double>(canvas_width) * canvas_height / 1000000.0;
    const double low = megapixels >= 4.0 ? 0.7 : 0.5;
    const double high = (megapixels >= 8.0 || brush_size >= 96.0) ? 2.0 : 1.35;
    return clamp(0.03 * brush_size, low, high);
}

std::vector<double> taper_cut_positions(const TaperCutInput& in) {
    const double a = in.a;
    const double b = in.b;
    const double s = in.grid;
    const double L = in.length;
    const double T = in.total;
    const int n = std::max(1, in.steps);
    std::vector<double> positions;
    for (int i = 0; i <= n; ++i) positions.push_back(a + (b - a) * i / n);

    if (in.start_taper && s > 0.0) {
        const double limit = std::min(b, L);
        if (a < limit - 1e-9) {
            // Grid cuts sit at multiples of s from the stroke's start, not from a, so neighbouring
            // packets share one grid. With a 0, b 2, s 0.5 and L 1.2 this adds 0.5 and 1, then the
            // taper's end 1.2.
            for (double k = std::floor(a / s) + 1.0; k * s < limit - 1e-6; k += 1.0) positions.push_back(k * s);
            positions.push_back(limit);
        }
    }
    const double t = std::max(0.0, T - L);
    if (in.end_taper && s > 0.0 && b > t + 1e-9) {
        positions.push_back(std::max(a, t));
        const double d = std::min(L, std::max(0.0, T - a));
        // Here the grid counts back from the stroke's end. With a 6, b 9, T 10, L 3 and s 1, k
        // starts at 2 and adds 8; the pushes around the loop add 7 twice and 9.
        for (double k = std::floor(std::max(0.0, T - b) / s) + 1.0; k * s < d - 1e-6; k += 1.0)
            positions.push_back(T - k * s);
        positions.push_back(T - d);
        positions.push_back(b);
    }
    const double low = std::min(a, b);
    const double high = std::max(a, b);
    // Rounding makes nearly equal cuts identical, and sorting puts them side by side, which unique
    // needs. A packet of zero length collapses to one position, so plan_sub_segments returns
    // nothing for it.
    for (double& p : positions) p = round9(clamp(p, low, high));
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

std::vector<PlannedSubSegment> plan_sub_segments(const TaperCutInput& in, QPointF start, QPointF end,
                                                 const TabletSample& start_sample, const TabletSample& end_sample) {
    const std::vector<double> positions = taper_cut_positions(in);
    const double a = in.a;
    const double span = in.b - in.a;
    const double L = std::max(1.0, in.length);
    const double T = in.total;
    const double t = std::max(0.0, T - L);
    auto ratio_at = [&](double position) { return span <= 1e-9 ? 1.0 : clamp((position - a) / span, 0.0, 1.0); };
    auto point_at = [&](double position) { return start + (end - start) * ratio_at(position); };

    std::vector<PlannedSubSegment> result;
    for (std::size_t i = 0; i + 1 < positions.size(); ++i) {
        const double p = positions[i];
        const double q = positions[i + 1];
        if (!(q > p + 1e-9)) continue;
        const double m = (p + q) / 2.0;
        PlannedSubSegment segment;
        segment.start = point_at(p);
        segment.end = point_at(q);
        segment.base_sample = interpolate_tablet_sample(start_sample, end_sample, ratio_at(m));
        double envelope = 1.0;
        // The envelope is taken at the midpoint m and stays constant across the sub-segment: from
        // 1 to 2 with L 4, taper_ease receives 0.375. Where both tapers overlap, the smaller value
        // wins.
        if (in.start_taper && p < L - 1e-6) envelope = std::min(envelope, BrushEngine::taper_ease(clamp(m, 0.0, L) / L));
        if (in.end_taper && q > t + 1e-6) envelope = std::min(envelope, BrushEngine::taper_ease(std::max(0.0, T - m) / L));
        segment.envelope = envelope;
        // The tolerance leans the other way here: a sub-segment starting exactly at L is not
        // thinned by the start taper, yet still gets flat caps.
        segment.flat_caps = (in.start_taper && p <= L + 1e-6) || (in.end_taper && q >= t - 1e-6);
        result.push_back(segment);
    }
    return result;
}

// Angles blend as plain numbers: halfway from rotation 350 to 10 is 180, not 0.
TabletSample interpolate_tablet_sample(const TabletSample& start_sample, const TabletSample& end_sample, double ratio) {
    const double r = clamp(ratio, 0.0, 1.0);
    auto mix = [r](double from, double to) { return from + (to - from) * r; };
    TabletSample result;
    result.pressure = mix(start_sample.pressure, end_sample.pressure);
    result.tilt_amount = mix(start_sample.tilt_amount, end_sample.tilt_amount);
    result.tilt_angle = mix(start_sample.tilt_angle, end_sample.tilt_angle);
    result.rotation = mix(start_sample.rotation, end_sample.rotation);
    result.device = end_sample.device;
    return result;
}

}  // namespace ov
