// Moves of an open freehand stroke: guide snapping, filtering, pressure
// packets with the end-taper hold, and their taper-aware rendering.

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/stroke_input_filter.h"
#include "core/monotonic_clock.h"

namespace ov {

// Turns each pointer move into a pressure packet and paints packets once they are due. A move is
// snapped to a guide, smoothed, and skipped if it adds too little; otherwise it joins a queue in
// the shared stroke state. The flush takes packets from the front, holding the newest ones back
// while a tablet stroke may still need an end taper. Each released packet is split into short
// segments with their own taper strength, whose tiles are captured for undo before paint reaches
// them. The stroke must have been opened with an undo builder, and a final flush is needed to
// paint the held rest.
void RasterCanvas::_continue_filtered_draw(QPointF point, const TabletSample& sample) {
    if (!_stroke.drawing || !_stroke.undo_builder) return;
    StrokeState& s = _stroke;

    if (guides_enabled || rulers_enabled) {
        // The vector from the last move goes in and the returned one is kept, so a guide direction
        // chosen once can carry on through the stroke.
        const auto [snapped, vector] = _snap_to_active_guide(s._stroke_start, point, s._stroke_constraint_vector);
        point = snapped;
        s._stroke_constraint_vector = vector;
    }
    s._stroke_preview_end = point;
    s._stroke_current_sample = sample;
    // Only the end point and sample are kept; the line is built from them when the stroke ends.
    // Filtering and packets are left out.
    if (s._stroke_straight_mode) {
        s.last_canvas = point;
        s.last_sample = sample;
        s._pressure_filter_sample = sample;
        update();
        return;
    }

    const double now = monotonic_seconds();
    // Measured from the previous move, even one that was skipped below. The spacing uses last_time
    // instead, which advances only when a packet is made.
    const double elapsed = stroke_elapsed(now, s._last_input_time);
    s._last_input_time = now;

    StrokeMoveInput input;
    input.last_point = s.last_canvas;
    input.point = point;
    input.sample = sample;
    input.filter_sample = s._pressure_filter_sample;
    input.elapsed = elapsed;
    input.streamline = brush.streamline();
    input.pressure_smoothing = brush.pressure_smoothing();
    input.brush_size = brush.size();
    const StrokeMoveResult moved = filter_stroke_move(input);
    s._pressure_filter_sample = moved.sample;
    point = moved.point;
    const double distance = moved.distance;

    const double width = brush.pressure_width(moved.sample);
    const double width_change = std::abs(width - brush.pressure_width(s.last_sample));
    const double opacity_change = std::abs(brush.pressure_opacity(moved.sample) - brush.pressure_opacity(s.last_sample));
    const double spacing = brush.adaptive_spacing(distance, now - s.last_time, width);
    const double pressure_change = std::abs(moved.sample.pressure - s.last_sample.pressure);
    // Grows with the brush: size 10 gives 0.06, since 0.04 is below the floor, and size 50 gives
    // 0.2.
    const double width_threshold = std::max(0.06, 0.004 * brush.size());
    // Also protects the division by the distance further down.
    if (distance < 0.01) return;
    // A skipped move leaves last_canvas in place, so short moves add up. With a spacing of 2 and
    // steady pressure, a point 1.2 away is skipped, and one 2.4 away from the same last point
    // makes a packet.
    if (distance < spacing && width_change < width_threshold && opacity_change < 0.012) return;

    const QString kind = brush.spec().kind_name();
    // Each symmetry copy repeats the work, so their number goes into the step limit; an empty list
    // counts as one.
    const int copies = std::max<int>(1, static_cast<int>(s._stroke_symmetry_transforms.size()));
    const int limit = packet_step_limit(kind, _project->width, _project->height, brush.size(), copies);
    const int steps = packet_steps(distance, spacing, pressure_change, width_change, brush.size(), limit);
    s._stroke_last_direction = (point - s.last_canvas) / distance;

    PressurePacket packet;
    packet.start = s.last_canvas;
    packet.end = point;
    packet.start_sample = s.last_sample;
    packet.end_sample = moved.sample;
    packet.steps = steps;
    packet.kind = kind;
    // Each packet starts at the distance where the previous one ended. The tapers rely on this
    // unbroken range along the stroke.
    packet.distance_start = s._stroke_distance;
    packet.distance_end = s._stroke_distance + distance;
    s._pressure_tail_packets.push_back(packet);
    s._stroke_distance += distance;
    if (distance >= 0.05) s._stroke_had_motion = true;

    _flush_pressure_tail(false);
    // Set only after a packet was made, so the next one joins its end point and sample.
    s.last_canvas = point;
    s.last_time = now;
    s.last_sample = moved.sample;
}

// Paints queued packets in the order they came, until one lies within the taper length of the
// current end. With a taper of 30 and a total of 100, a packet ending at 70 is painted and one
// ending at 75 waits. A final flush empties the queue.
QRectF RasterCanvas::_flush_pressure_tail(bool final) {
    StrokeState& s = _stroke;
    if (s._pressure_tail_packets.empty() || !s.undo_builder) return {};
    const double total = s._stroke_distance;
    double hold = 0.0;
    const PressurePacket& newest = s._pressure_tail_packets.back();
    // Mouse, sampling and stamp strokes, and brushes without an end taper, keep a hold of zero, so
    // their packets are painted at once.
    if (!final && !newest.end_sample.is_mouse() && brush.end_taper_enabled() && !is_sampling_kind(newest.kind) &&
        newest.kind != u"stamp") {
        hold = brush.taper_length_pixels();
    }
    QRectF painted;
    while (!s._pressure_tail_packets.empty()) {
        if (!final && total - s._pressure_tail_packets.front().distance_end < hold) break;
        const PressurePacket packet = std::move(s._pressure_tail_packets.front());
        s._pressure_tail_packets.pop_front();
        painted |= _render_pressure_packet(packet, final, total);
    }
    if (!painted.isEmpty()) {
        _project->mark_dirty(s._stroke_frame, s._stroke_layer_id);
        refresh_region(painted);
    }
    return painted;
}

TabletSample RasterCanvas::_interpolate_tablet_sample(const TabletSample& start_sample, const TabletSample& end_sample,
                                                      double ratio) {
    return interpolate_tablet_sample(start_sample, end_sample, ratio);
}

// Splits the packet at the taper limits, scales each sample by its envelope and paints the
// segments. The returned area is the union of what they touched.
QRectF RasterCanvas::_render_pressure_packet(const PressurePacket& packet, bool final, double total_length) {
    StrokeState& s = _stroke;
    if (!s.undo_builder) return {};
    const bool sampling = is_sampling_kind(packet.kind);
    const bool supported = !packet.end_sample.is_mouse() && !sampling && packet.kind != u"stamp" &&
                           (brush.size_pressure_enabled() || brush.opacity_pressure_enabled());

    // Chosen once, by the first packet rendered, and then kept, so the taper does not change its
    // length midway. A stroke first rendered by the final flush is limited to 45 percent of its
    // length: with 30 configured and a total of 20 the taper is 9.
    if (s._stroke_symmetric_taper_length <= 0.0) {
        const double configured = brush.taper_length_pixels();
        const double fixed = final ? std::min(configured, std::max(1.0, 0.45 * total_length)) : configured;
        s._stroke_symmetric_taper_length = std::max(1.0, fixed);
    }
    TaperCutInput cuts;
    cuts.a = packet.distance_start;
    cuts.b = packet.distance_end;
    cuts.steps = packet.steps;
    cuts.total = total_length;
    cuts.length = s._stroke_symmetric_taper_length;
    cuts.grid = taper_grid_step(brush.size(), _project->width, _project->height);
    cuts.start_taper = supported && brush.start_taper_enabled();
    // The end taper waits for the final flush, because only then is the total length the real one.
    cuts.end_taper = final && supported && brush.end_taper_enabled();
    const std::vector<PlannedSubSegment> plan =
        plan_sub_segments(cuts, packet.start, packet.end, packet.start_sample, packet.end_sample);
    if (plan.empty()) return {};

    if (!s._stroke_image) s._stroke_image = _project->edit_image(s._stroke_frame, s._stroke_layer_id);
    QImage& image = *s._stroke_image;
    const QPainterPath* clip = _selection.selection_path.isEmpty() ? nullptr : &_selection.selection_path;
    std::vector<TabletSample> samples;
    samples.reserve(plan.size());
    for (const PlannedSubSegment& segment : plan) samples.push_back(brush.tapered_sample(segment.base_sample, segment.envelope));

    QRectF painted;
    if (!sampling) {
        const std::vector<QTransform> transforms =
            s._stroke_symmetry_transforms.empty() ? std::vector<QTransform>{QTransform()} : s._stroke_symmetry_transforms;
        const QRectF bounds(0, 0, _project->width, _project->height);
        const double jitter = 1.0 + std::abs(brush.size_jitter());
        const double scatter = 1.0 + brush.scatter();
        // First pass: the tiles under every segment and copy are captured before the painter
        // opens, so none is recorded with paint from this packet in it.
        for (std::size_t i = 0; i < plan.size(); ++i) {
            // The reach allows for the largest jitter and scatter. A width of 10 with jitter 0.5
            // and scatter 0.2 gives 18, and a stamp 27. Four more pixels are added on each side,
            // and the result is cut to the canvas.
            double extent = brush.pressure_width(samples[i]) * jitter * scatter;
            if (packet.kind == u"stamp") extent *= 1.5;
            for (const QTransform& t : transforms) {
                const QPointF a = t.map(plan[i].start);
                const QPointF b = t.map(plan[i].end);
                const QRectF rect = (BrushEngine::segment_rect(a, b, extent) | brush.segment_bounds(a, b, extent))
                                        .adjusted(-4, -4, 4, 4) &
                                    bounds;
                if (!rect.isEmpty()) s.undo_builder->capture(rect);
            }
        }
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The packet's segments through every copy paint together, copies
        // far apart side by side.
        SegmentBatchScope batch(brush);
        for (std::size_t i = 0; i < plan.size(); ++i) {
            painted |= _render_brush_segment(image, plan[i].start, plan[i].end, samples[i], s.undo_builder.get(),
                                             s._stroke_alpha_locked, clip, plan[i].flat_caps, &painter, false);
        }
        // Finished while the painter it draws with is still open.
        batch.finish();
    } else {
        // Sampling brushes go without the shared painter and the batch; their segments are handed
        // over one at a time, in order.
        for (std::size_t i = 0; i < plan.size(); ++i) {
            painted |= _render_brush_segment(image, plan[i].start, plan[i].end, samples[i], s.undo_builder.get(),
                                             s._stroke_alpha_locked, clip, plan[i].flat_caps, nullptr, true);
        }
    }
    return painted;
}

}  // namespace ov
