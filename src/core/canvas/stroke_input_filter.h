#pragma once
// The arithmetic of an open freehand stroke: jitter hold, streamline and
// pressure smoothing per move, the packet step count, and the cut positions
// and sub-segments that follow the start and end taper envelopes.

#include <QPointF>
#include <QString>
#include <vector>

#include "core/tablet/tablet_sample.h"

namespace ov {

// The filters' factors are given per reference interval and raised to the
// power elapsed / STROKE_REFERENCE_INTERVAL.
inline constexpr double STROKE_REFERENCE_INTERVAL = 1.0 / 120.0;

// Kinds that read the image under the brush while painting.
bool is_sampling_kind(const QString& kind);

// Seconds between two moves, clamped to 0.001..0.05.
double stroke_elapsed(double now, double last_input_time);

// Pen moves shorter than this and slower than 85 px/s stay put.
double jitter_hold_radius(double streamline, double brush_size);
// Fraction 0.045..1 of the way the filtered point moves towards the input.
double streamline_response(double streamline, double speed, double elapsed);
// The share of the previous filtered pressure kept for one reference interval.
double pressure_retention(double pressure_smoothing, double delta);
// The filtered sample: pressure and tilt amount eased, the rest from `sample`.
TabletSample smooth_pressure(const TabletSample& filter_sample, const TabletSample& sample, double pressure_smoothing,
                             double elapsed);

struct StrokeMoveInput {
    QPointF last_point;
    QPointF point;
    TabletSample sample;
    TabletSample filter_sample;
    double elapsed = STROKE_REFERENCE_INTERVAL;  // already clamped
    double streamline = 0.0;
    double pressure_smoothing = 0.0;
    double brush_size = 1.0;
};

struct StrokeMoveResult {
    QPointF point;        // the filtered point
    double distance = 0;  // from the last point to the filtered point
    double speed = 0;     // px/s of the raw move; 0 when held
    TabletSample sample;  // the smoothed sample, the next filter sample
};

// Jitter hold, streamline and pressure smoothing of one move.
StrokeMoveResult filter_stroke_move(const StrokeMoveInput& input);

// Largest number of sub-segments per packet.
int packet_step_limit(const QString& kind, int canvas_width, int canvas_height, double brush_size, int copies);
// Sub-segments of one packet, 1..limit. The changes are magnitudes.
int packet_steps(double distance, double spacing, double pressure_change, double width_change, double brush_size,
                 int limit);

// The taper grid step along the arc length.
double taper_grid_step(double brush_size, int canvas_width, int canvas_height);

struct TaperCutInput {
    double a = 0.0;  // packet start along the stroke
    double b = 0.0;  // packet end
    int steps = 1;
    double total = 0.0;   // the stroke's arc length now
    double length = 1.0;  // taper length, at least 1
    double grid = 0.5;
    bool start_taper = false;  // taper supported and the start taper on
    bool end_taper = false;    // final render, taper supported and the end taper on
};

// Sorted, distinct positions from a to b, rounded to 9 decimal places.
std::vector<double> taper_cut_positions(const TaperCutInput& input);

struct PlannedSubSegment {
    QPointF start;
    QPointF end;
    TabletSample base_sample;
    double envelope = 1.0;
    bool flat_caps = false;
};

// The sub-segments between neighbouring cut positions of a packet from
// start to end with the given end samples.
std::vector<PlannedSubSegment> plan_sub_segments(const TaperCutInput& input, QPointF start, QPointF end,
                                                 const TabletSample& start_sample, const TabletSample& end_sample);

// Linear in pressure, tilt and rotation (degrees, no wrap-around); the ratio is
// clamped to 0..1 and the device is the end sample's.
TabletSample interpolate_tablet_sample(const TabletSample& start_sample, const TabletSample& end_sample, double ratio);

}  // namespace ov
