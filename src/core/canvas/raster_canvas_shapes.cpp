// Shapes, pen curves and polylines: three vector tools that end as pixels in
// the active raster layer. Shapes are drawn once, without symmetry or the
// selection; curves and polylines are stroked through every symmetry copy,
// each clipped to the selection mapped the same way.

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/canvas/canvas_view.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"

namespace ov {

namespace {

// Clicks and drags become vector paths in canvas coordinates, and a finished path is painted
// through one sequence: open a pixel edit, capture its bounds, paint, finish. Shapes run that
// sequence in _finish_shape, while pen curves and polylines share _commit_path_stroke. Points
// under construction live in _shapes and are drawn by _draw_curve_overlays until a commit or
// cancel empties them. A commit refused by the layer check keeps the points for another try; one
// that fails while capturing or painting cancels them.
constexpr double CURVE_HIT_PIXELS = 10.0;
// Like the hit tolerance above, this is a screen distance, converted with the view scale before
// each comparison, so the target feels the same size at any zoom.
constexpr double PATH_CLOSE_PIXELS = 12.0;
// In canvas units: a handle this close to its anchor counts as not yet pulled out.
constexpr double HANDLE_SNAP_DISTANCE = 0.01;
// In canvas units: keeps a second click on the same spot from adding a segment of no length.
constexpr double POINT_MERGE_DISTANCE = 0.01;
// QPen treats a width of zero as a cosmetic line one pixel wide at any scale, so the width is kept
// above it.
constexpr double MIN_PATH_WIDTH = 0.05;
// Added to the full brush size on each side, although a stroke reaches out by only half its width,
// which leaves room for soft edges.
constexpr double SHAPE_BOUNDS_MARGIN = 2.0;
constexpr double PATH_BOUNDS_MARGIN = 4.0;

// Barb length as a share of the shaft, held between the two limits below: a shaft of 100 gets 22,
// one of 20 gets 8 instead of 4.4, and one of 400 gets 48 instead of 88.
constexpr double ARROW_BARB_RATIO = 0.22;
constexpr double ARROW_BARB_MIN = 8.0;
constexpr double ARROW_BARB_MAX = 48.0;
constexpr double ARROW_BARB_DEGREES = 28.0;
// Outer and inner vertices alternate, so 20 vertices give ten spikes. The 18 degree step in
// _shape_path is 360 / 20 and has to change with this count.
constexpr int BURST_VERTICES = 20;
constexpr double BURST_INNER_RATIO = 0.58;
// Tied to the 72 degree step in _shape_path, which is 360 / 5.
constexpr int POLYGON_VERTICES = 5;

const QColor OVERLAY_HANDLE_COLOR(0x31, 0xB9, 0xD8);
const QColor OVERLAY_SELECTED_COLOR(0xE8, 0x3E, 0x6C);
const QColor OVERLAY_POINT_COLOR(0xF4, 0xF6, 0xF8);
// Divided by the view scale when drawn, so points keep their size on screen. Handles use 0.72 of
// it, or 3.24.
constexpr double OVERLAY_POINT_RADIUS = 4.5;
constexpr double OVERLAY_HANDLE_RATIO = 0.72;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

// With y pointing down, angles grow clockwise on screen and -90 is straight up.
QPointF polar(QPointF center, double radius, double degrees) {
    return center + radius * QPointF(std::cos(radians(degrees)), std::sin(radians(degrees)));
}

// The smallest whole-pixel rectangle holding `rect`.
QRectF whole_pixels(const QRectF& rect) {
    // A rectangle with no width or no height also counts as empty, so the result can be tested
    // with isEmpty alone.
    if (rect.isEmpty()) return {};
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

// Round joins never reach further than half the width from the path, unlike mitred corners, so
// bounds grown by the brush size hold the whole stroke.
QPen round_pen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void draw_disc(QPainter& painter, QPointF center, double radius) { painter.drawEllipse(center, radius, radius); }

}  // namespace

// ---- Shapes ------------------------------------------------------------------------

QPainterPath RasterCanvas::_shape_path(QPointF start, QPointF end) const {
    QPainterPath path;
    const QRectF box = QRectF(start, end).normalized();
    // Line and Arrow keep the drag's direction, while the shapes built from the box come out the
    // same whichever corner the drag began in. Any name not matched below ends in the five-sided
    // polygon.
    if (shape_type == QLatin1String("Line")) {
        path.moveTo(start);
        path.lineTo(end);
    } else if (shape_type == QLatin1String("Arrow")) {
        path.moveTo(start);
        path.lineTo(end);
        const QPointF delta = end - start;
        // A drag of no length has angle 0, so a mere click still gives an arrowhead, with barbs of
        // 8 units and pointing right.
        const double angle = std::atan2(delta.y(), delta.x()) * 180.0 / std::numbers::pi;
        const double length =
            std::clamp(ARROW_BARB_RATIO * std::hypot(delta.x(), delta.y()), ARROW_BARB_MIN, ARROW_BARB_MAX);
        // Each barb starts again at the tip and runs backwards from it, 28 degrees to either side
        // of the shaft.
        for (const double side : {-ARROW_BARB_DEGREES, ARROW_BARB_DEGREES}) {
            path.moveTo(end);
            path.lineTo(end - length * QPointF(std::cos(radians(angle + side)), std::sin(radians(angle + side))));
        }
    } else if (shape_type == QLatin1String("Circle")) {
        // The shorter side becomes the diameter and the circle sits in the box's top left corner:
        // a box of 60 by 40 holds a circle 40 across at its left edge.
        const double side = std::min(box.width(), box.height());
        path.addEllipse(QRectF(box.left(), box.top(), side, side));
    } else if (shape_type == QLatin1String("Ellipse")) {
        path.addEllipse(box);
    } else if (shape_type == QLatin1String("Rectangle")) {
        path.addRect(box);
    } else if (shape_type == QLatin1String("Speech Bubble")) {
        QRectF bubble = box;
        // The strip left free at the bottom is for the tail: 16 units in a box 100 high, and the
        // minimum of 8 once the height falls below 50.
        bubble.setBottom(box.bottom() - std::max(8.0, 0.16 * box.height()));
        path.addRoundedRect(bubble, std::min(24.0, 0.12 * bubble.width()), std::min(24.0, 0.12 * bubble.height()));
        // The tail is a closed triangle of its own. On a bubble 200 wide it leaves the bottom edge
        // at 68, comes to its tip at 84 and returns at 108.
        const double t = bubble.left() + 0.34 * bubble.width();
        path.moveTo(t, bubble.bottom());
        path.lineTo(t + 0.08 * bubble.width(), box.bottom());
        path.lineTo(t + 0.2 * bubble.width(), bubble.bottom());
        path.closeSubpath();
    } else if (shape_type == QLatin1String("Comic Burst")) {
        // The longer side sets the radius, so in a box of 100 by 40 the spikes reach 50 from the
        // centre and pass the box at top and bottom. Callers must take bounds from the path, not
        // from the drag.
        const double outer = std::max(box.width(), box.height()) / 2.0;
        for (int i = 0; i < BURST_VERTICES; ++i) {
            const double radius = i % 2 == 0 ? outer : BURST_INNER_RATIO * outer;
            const QPointF vertex = polar(box.center(), radius, -90.0 + 18.0 * i);
            if (i == 0) {
                path.moveTo(vertex);
            } else {
                path.lineTo(vertex);
            }
        }
        path.closeSubpath();
    } else {
        // Here the drag's start is the centre and its length the radius, with the first vertex
        // straight up.
        const double radius = distance(start, end);
        for (int i = 0; i < POLYGON_VERTICES; ++i) {
            const QPointF vertex = polar(start, radius, -90.0 + 72.0 * i);
            if (i == 0) {
                path.moveTo(vertex);
            } else {
                path.lineTo(vertex);
            }
        }
        path.closeSubpath();
    }
    return path;
}

void RasterCanvas::_begin_shape(QPointF point) {
    _guarded([&] {
        _shapes.shaping = true;
        _shapes.shape_start = point;
        // The end starts on the start point, so a release without movement does not reuse the end
        // of the previous drag.
        _shapes.shape_end = point;
        _shapes._shape_constraint_vector.reset();
        update();
    });
}

void RasterCanvas::_finish_shape() {
    _guarded([&] {
        if (!_shapes.shaping) return;
        // The drag ends before the checks that can return early, so a refused layer does not leave
        // it running.
        _shapes.shaping = false;
        _shapes._shape_constraint_vector.reset();
        update();
        if (_pixel_edit_refused(QStringLiteral("Shapes require a raster layer; rasterize the text layer first"),
                                QStringLiteral("Active layer is locked"))) {
            return;
        }
        const QPainterPath path = _shape_path(_shapes.shape_start, _shapes.shape_end);
        const double grow = brush.size() + SHAPE_BOUNDS_MARGIN;
        const QRectF bounds = path.boundingRect().adjusted(-grow, -grow, grow, grow);
        // A shape wholly outside the workspace stops here, before an edit is opened, because
        // opening one can create a frame key.
        if (whole_pixels(bounds.intersected(_workspace_rect())).isEmpty()) return;

        const bool alpha_locked = _project->active_layer().alpha_locked;
        PixelEdit edit = _open_pixel_edit(alpha_locked);
        if (!_capture_pixel_edit(edit, bounds)) return;
        const bool painted = _paint_pixel_edit(edit, [&](QPainter& painter) {
            if (shape_stroke) {
                painter.setPen(round_pen(brush.color(), std::max(MIN_PATH_WIDTH, brush.size())));
            } else {
                // The outline must be switched off explicitly; otherwise QPainter strokes the path
                // with whatever pen it holds, black by default.
                painter.setPen(Qt::NoPen);
            }
            painter.setBrush(shape_fill ? QBrush(shape_fill_color) : QBrush(Qt::NoBrush));
            painter.drawPath(path);
        });
        if (!painted) return;
        _finish_pixel_edit(edit, bounds, QString(),
                           alpha_locked ? QStringLiteral("Alpha Lock protected transparent pixels; shape made no change")
                                        : QStringLiteral("Shape made no pixel change"));
    });
}

// ---- Pen curve ---------------------------------------------------------------------

QPainterPath RasterCanvas::_pen_curve_path() const {
    QPainterPath path;
    const QList<PenCurveNode>& nodes = _shapes.pen_curve_nodes;
    if (nodes.isEmpty()) return path;
    path.moveTo(nodes.front().anchor);
    for (qsizetype i = 1; i < nodes.size(); ++i) {
        // A segment takes its first control point from the previous node's out handle and its
        // second from this node's in handle, so moving one handle bends one segment only.
        path.cubicTo(nodes[i - 1].out, nodes[i].in, nodes[i].anchor);
    }
    // The flag alone does not close the curve; three nodes are needed too. The closing segment is
    // a curve like the others and ends on the first anchor, so closeSubpath adds no straight line.
    if (_shapes.pen_curve_closed && nodes.size() >= 3) {
        path.cubicTo(nodes.back().out, nodes.front().in, nodes.front().anchor);
        path.closeSubpath();
    }
    return path;
}

std::pair<int, QString> RasterCanvas::_curve_hit_test(QPointF point) const {
    const double tolerance = screen_distance(CURVE_HIT_PIXELS, view_scale());
    std::pair<int, QString> best{-1, QString()};
    double best_distance = std::numeric_limits<double>::infinity();
    const QList<PenCurveNode>& nodes = _shapes.pen_curve_nodes;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const std::pair<const char*, QPointF> parts[] = {
            {"anchor", nodes[i].anchor}, {"in", nodes[i].in}, {"out", nodes[i].out}};
        for (const auto& [kind, at] : parts) {
            const double d = distance(point, at);
            // Points of a node are tried anchor first and the comparison is strict, so where
            // handles lie exactly on their anchor, the anchor is grabbed. Between nodes at equal
            // distance the earlier one wins. An index of -1 means nothing was in reach.
            if (d <= tolerance && d < best_distance) {
                best_distance = d;
                best = {static_cast<int>(i), QString::fromLatin1(kind)};
            }
        }
    }
    return best;
}

// Keeps the distance from the anchor and turns the direction to the nearest multiple of 45
// degrees: 50 becomes 45 and 70 becomes 90. Polylines use it too, with the last point as the
// anchor.
QPointF RasterCanvas::_constrain_curve_handle(QPointF anchor, QPointF point) {
    const QPointF delta = point - anchor;
    const double length = std::hypot(delta.x(), delta.y());
    // A length this close to zero has no usable direction.
    if (length <= 1e-8) return anchor;
    const double angle = std::atan2(delta.y(), delta.x()) * 180.0 / std::numbers::pi;
    return polar(anchor, length, std::nearbyint(angle / 45.0) * 45.0);
}

// One press closes and commits the curve, grabs an existing point, or appends a node, tried in
// that order.
void RasterCanvas::_begin_pen_curve(QPointF point, Qt::KeyboardModifiers) {
    _guarded([&] {
        if (_pixel_edit_refused(QStringLiteral("Pen Curve requires a raster layer"),
                                QStringLiteral("Active layer is locked"))) {
            return;
        }
        if (!_workspace_rect().contains(point)) return;
        ShapeState& s = _shapes;
        // This has to come before the hit test, which would otherwise grab the first anchor and
        // never close the curve. With fewer than three nodes, a click there does grab it.
        if (s.pen_curve_nodes.size() >= 3 &&
            distance(point, s.pen_curve_nodes.front().anchor) <= screen_distance(PATH_CLOSE_PIXELS, view_scale())) {
            s.pen_curve_closed = true;
            commit_pen_curve(true);
            return;
        }
        const auto [index, kind] = _curve_hit_test(point);
        if (index >= 0) {
            s.pen_curve_selected_index = index;
            s.pen_curve_drag_index = index;
            s.pen_curve_drag_kind = kind;
            s.pen_curve_dragging = true;
            Q_EMIT status_changed(QStringLiteral("Pen Curve point %1: %2").arg(index + 1).arg(kind));
            update();
            return;
        }
        PenCurveNode node{point, point, point};
        if (!s.pen_curve_nodes.isEmpty()) {
            PenCurveNode& previous = s.pen_curve_nodes.back();
            // Handles a third of the way along make the segment straight, so clicks without
            // dragging give straight lines. From (0,0) to (30,0) the handles land at (10,0) and
            // (20,0).
            const QPointF third = (point - previous.anchor) / 3.0;
            // A handle that was already pulled out is kept, so the curve leaves the previous node
            // in the direction it was given.
            if (distance(previous.out, previous.anchor) <= HANDLE_SNAP_DISTANCE) previous.out = previous.anchor + third;
            node.in = point - third;
        }
        // The reference to the previous node is out of scope by now; appending can move the list's
        // storage and would leave it dangling.
        s.pen_curve_nodes.append(node);
        const int added = static_cast<int>(s.pen_curve_nodes.size()) - 1;
        s.pen_curve_selected_index = added;
        s.pen_curve_drag_index = added;
        // The same press goes on to drag the new node's out handle. Moving it mirrors the in
        // handle and replaces the third set above, unless Alt is held.
        s.pen_curve_drag_kind = QStringLiteral("out");
        s.pen_curve_dragging = true;
        s.pen_curve_closed = false;
        Q_EMIT status_changed(
            QStringLiteral("Pen Curve: drag handles, Enter commits, Shift+RMB ends, click first point closes"));
        update();
    });
}

void RasterCanvas::_update_pen_curve(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        ShapeState& s = _shapes;
        // The index is checked against the list as it stands on this move, before a reference into
        // it is taken.
        if (!s.pen_curve_dragging || s.pen_curve_drag_index < 0 ||
            s.pen_curve_drag_index >= s.pen_curve_nodes.size()) {
            return;
        }
        PenCurveNode& node = s.pen_curve_nodes[s.pen_curve_drag_index];
        if (s.pen_curve_drag_kind == QLatin1String("anchor")) {
            // The shift is taken before the anchor is overwritten; both handles then move by it,
            // which keeps the bend at this node.
            const QPointF delta = point - node.anchor;
            node.anchor = point;
            node.in += delta;
            node.out += delta;
        } else if (s.pen_curve_drag_kind == QLatin1String("in") || s.pen_curve_drag_kind == QLatin1String("out")) {
            const QPointF handle =
                modifiers.testFlag(Qt::ShiftModifier) ? _constrain_curve_handle(node.anchor, point) : point;
            const bool dragging_in = s.pen_curve_drag_kind == QLatin1String("in");
            (dragging_in ? node.in : node.out) = handle;
            // Mirrors the opposite handle through the anchor to keep the curve smooth: anchor
            // (10,10) and handle (14,12) put the other at (6,8). Alt leaves it alone, which allows
            // a sharp corner.
            if (!modifiers.testFlag(Qt::AltModifier)) (dragging_in ? node.out : node.in) = 2.0 * node.anchor - handle;
        }
        update();
    });
}

// The selected index survives the end of the drag, so delete_pen_curve_point acts on the point
// last touched.
void RasterCanvas::_finish_pen_curve_drag() {
    _guarded([&] {
        if (!_shapes.pen_curve_dragging) return;
        _shapes.pen_curve_dragging = false;
        _shapes.pen_curve_drag_index = -1;
        _shapes.pen_curve_drag_kind.clear();
        update();
    });
}

bool RasterCanvas::delete_pen_curve_point() {
    return _guarded_value(false, [&] {
        ShapeState& s = _shapes;
        if (s.pen_curve_nodes.isEmpty()) return false;
        const int count = static_cast<int>(s.pen_curve_nodes.size());
        // Without a valid selection the last node goes.
        const int removed = s.pen_curve_selected_index >= 0 && s.pen_curve_selected_index < count
                                ? s.pen_curve_selected_index
                                : count - 1;
        s.pen_curve_nodes.removeAt(removed);
        const int left = count - 1;
        // The node that slides into the gap becomes selected. Removing index 3 of four nodes
        // leaves three, so the selection falls back to index 2; removing the only node gives -1.
        s.pen_curve_selected_index = left > 0 ? std::min(removed, left - 1) : -1;
        // Fewer than three nodes cannot stay closed.
        s.pen_curve_closed = s.pen_curve_closed && left >= 3;
        // A drag is stopped because its index may now name another node or none.
        s.pen_curve_dragging = false;
        s.pen_curve_drag_index = -1;
        s.pen_curve_drag_kind.clear();
        Q_EMIT status_changed(QStringLiteral("Pen Curve point removed"));
        update();
        return true;
    });
}

// commit_pen_curve also comes here for a lone node, an empty path or a failed edit, so those end
// with the cancelled message.
void RasterCanvas::cancel_pen_curve() {
    _guarded([&] {
        _shapes.pen_curve_nodes.clear();
        _shapes.pen_curve_closed = false;
        _shapes.pen_curve_dragging = false;
        _shapes.pen_curve_drag_index = -1;
        _shapes.pen_curve_drag_kind.clear();
        _shapes.pen_curve_selected_index = -1;
        Q_EMIT status_changed(QStringLiteral("Pen Curve cancelled"));
        update();
    });
}

// True only when pixels changed. A stroke that changes nothing returns false as well, yet its
// nodes are cleared as after a success.
bool RasterCanvas::commit_pen_curve(bool close) {
    return _guarded_value(false, [&] {
        ShapeState& s = _shapes;
        // A request to close fewer than three nodes is ignored and the curve is committed open.
        if (close && s.pen_curve_nodes.size() >= 3) s.pen_curve_closed = true;
        if (s.pen_curve_nodes.size() < 2) {
            // A single node makes no stroke and is discarded; with no nodes at all, no message
            // appears.
            if (s.pen_curve_nodes.size() == 1) cancel_pen_curve();
            return false;
        }
        const QString refusal = QStringLiteral("Pen Curve could not be committed to the active layer");
        // Returning here keeps the nodes, so the curve can be committed once another layer is
        // active or this one is unlocked.
        if (_pixel_edit_refused(refusal, refusal)) return false;
        const QPainterPath path = _pen_curve_path();
        if (path.isEmpty()) {
            cancel_pen_curve();
            return false;
        }
        const std::optional<bool> changed = _commit_path_stroke(path, QStringLiteral("Pen Curve"));
        if (!changed) {
            cancel_pen_curve();
            return false;
        }
        // The fields are reset here and not through cancel_pen_curve, which would report a
        // committed curve as cancelled.
        s.pen_curve_nodes.clear();
        s.pen_curve_closed = false;
        s.pen_curve_dragging = false;
        s.pen_curve_drag_index = -1;
        s.pen_curve_drag_kind.clear();
        s.pen_curve_selected_index = -1;
        update();
        return *changed;
    });
}

// ---- Polyline ----------------------------------------------------------------------

QPainterPath RasterCanvas::_polyline_path(bool include_hover) const {
    QPainterPath path;
    const QList<QPointF>& points = _shapes.polyline_points;
    if (points.isEmpty()) return path;
    path.moveTo(points.front());
    for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
    // Closing takes precedence over the hover point, so a closed polyline has no loose end
    // following the pointer.
    if (_shapes.polyline_closed && points.size() >= 3) {
        path.lineTo(points.front());
        path.closeSubpath();
    } else if (include_hover) {
        path.lineTo(_shapes.polyline_hover);
    }
    return path;
}

void RasterCanvas::_begin_polyline(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (_pixel_edit_refused(QStringLiteral("Polyline requires a raster layer"),
                                QStringLiteral("Active layer is locked"))) {
            return;
        }
        if (!_workspace_rect().contains(point)) return;
        ShapeState& s = _shapes;
        // The raw click is tested, before Shift can turn it, so the outline can be closed from a
        // direction that is not a multiple of 45 degrees.
        if (s.polyline_points.size() >= 3 &&
            distance(point, s.polyline_points.front()) <= screen_distance(PATH_CLOSE_PIXELS, view_scale())) {
            s.polyline_closed = true;
            commit_polyline(true);
            return;
        }
        QPointF added = point;
        if (modifiers.testFlag(Qt::ShiftModifier) && !s.polyline_points.isEmpty()) {
            added = _constrain_curve_handle(s.polyline_points.back(), point);
        }
        // Tested after the constraint, on the point that would really be stored, so the second
        // press of a double click adds nothing.
        if (!s.polyline_points.isEmpty() && distance(added, s.polyline_points.back()) <= POINT_MERGE_DISTANCE) return;
        s.polyline_points.append(added);
        // Starting the hover at the new point keeps the preview from drawing a segment to an
        // outdated position.
        s.polyline_hover = added;
        s.polyline_closed = false;
        Q_EMIT status_changed(QStringLiteral(
            "Polyline: click points, Shift constrains, Enter commits, Shift+RMB ends, click first point closes"));
        update();
    });
}

void RasterCanvas::_update_polyline_hover(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (_shapes.polyline_points.isEmpty()) return;
        // Uses the same constraint as the click, so the preview ends where the next point would
        // land.
        _shapes.polyline_hover = modifiers.testFlag(Qt::ShiftModifier)
                                     ? _constrain_curve_handle(_shapes.polyline_points.back(), point)
                                     : point;
        update();
    });
}

// Polylines have no selected point, so points come off the end one at a time.
bool RasterCanvas::delete_polyline_point() {
    return _guarded_value(false, [&] {
        ShapeState& s = _shapes;
        if (s.polyline_points.isEmpty()) return false;
        s.polyline_points.removeLast();
        s.polyline_closed = false;
        // The preview's loose end falls back to the new last point until the pointer moves again.
        if (!s.polyline_points.isEmpty()) s.polyline_hover = s.polyline_points.back();
        Q_EMIT status_changed(QStringLiteral("Polyline point removed"));
        update();
        return true;
    });
}

void RasterCanvas::cancel_polyline() {
    _guarded([&] {
        _shapes.polyline_points.clear();
        _shapes.polyline_hover = QPointF();
        _shapes.polyline_closed = false;
        Q_EMIT status_changed(QStringLiteral("Polyline cancelled"));
        update();
    });
}

// Follows the rules of commit_pen_curve: a lone point is dropped, a refused layer keeps the
// points, a failed edit cancels them, and the result is true only when pixels changed.
bool RasterCanvas::commit_polyline(bool close) {
    return _guarded_value(false, [&] {
        ShapeState& s = _shapes;
        if (close && s.polyline_points.size() >= 3) s.polyline_closed = true;
        if (s.polyline_points.size() < 2) {
            if (s.polyline_points.size() == 1) cancel_polyline();
            return false;
        }
        const QString refusal = QStringLiteral("Polyline could not be committed to the active layer");
        if (_pixel_edit_refused(refusal, refusal)) return false;
        // The hover point is left out, since it was never clicked and must not be painted.
        const QPainterPath path = _polyline_path(false);
        if (path.isEmpty()) {
            cancel_polyline();
            return false;
        }
        const std::optional<bool> changed = _commit_path_stroke(path, QStringLiteral("Polyline"));
        if (!changed) {
            cancel_polyline();
            return false;
        }
        s.polyline_points.clear();
        s.polyline_hover = QPointF();
        s.polyline_closed = false;
        update();
        return *changed;
    });
}

// ---- Stroking a curve or polyline ------------------------------------------------

std::optional<bool> RasterCanvas::_commit_path_stroke(const QPainterPath& path, const QString& tool) {
    // No value means the edit could not be captured or painted, and the callers cancel. False
    // means it ran without changing a pixel.
    const double width = std::max(MIN_PATH_WIDTH, brush.size());
    const double grow = width + PATH_BOUNDS_MARGIN;
    const QRectF own_bounds = path.boundingRect().adjusted(-grow, -grow, grow, grow);
    const std::vector<QTransform> transforms = _symmetry_transforms();
    QRectF bounds;
    // The captured area must hold each symmetry copy. With a mirror at x 100, bounds from 10 to 30
    // gain a copy from 170 to 190, so 10 to 190 is captured. Uniting with the initial null
    // rectangle just yields the first copy.
    for (const QTransform& transform : transforms) bounds = bounds.united(transform.mapRect(own_bounds));

    PixelEdit edit = _open_pixel_edit(_project->active_layer().alpha_locked);
    if (!_capture_pixel_edit(edit, bounds)) return std::nullopt;
    QColor color = brush.color();
    // Opacity scales the colour's own alpha, so half of a half transparent colour is 0.25. The
    // clamp keeps the factor within the range setAlphaF accepts.
    color.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(brush.brush_opacity(), 0.0, 1.0)));
    const QPainterPath& selection = _selection.selection_path;
    const bool painted = _paint_pixel_edit(edit, [&](QPainter& painter) {
        painter.setPen(round_pen(color, width));
        painter.setBrush(Qt::NoBrush);
        for (const QTransform& transform : transforms) {
            // No selection means no limit; clipping to an empty path would hide the whole stroke.
            if (selection.isEmpty()) {
                painter.setClipping(false);
            } else {
                // The call replaces the previous copy's clip. Intersecting with it could leave
                // nothing to paint where mirrored selections do not overlap.
                painter.setClipPath(transform.map(selection));
            }
            painter.drawPath(transform.map(path));
        }
    });
    if (!painted) return std::nullopt;
    const std::optional<HistoryCommand> command = _finish_pixel_edit(
        edit, bounds, tool + QStringLiteral(" committed"), tool + QStringLiteral(" made no pixel change"));
    return command.has_value();
}

// ---- Overlays ----------------------------------------------------------------------

void RasterCanvas::_draw_curve_overlays(QPainter& painter) {
    const bool curve = !_shapes.pen_curve_nodes.isEmpty();
    const bool polyline = !_shapes.polyline_points.isEmpty();
    if (!curve && !polyline) return;
    // The floor keeps the divisions below away from zero.
    const double s = std::max(MIN_VIEW_SCALE, view_scale());
    // One screen pixel in canvas units, 0.25 at scale 4.
    const double w = 1.0 / s;
    // The preview uses the real brush width but never less than a screen pixel, so a thin brush
    // stays visible when zoomed out.
    const QPen path_pen = round_pen(brush.color(), std::max(w, brush.size()));
    const double point_radius = OVERLAY_POINT_RADIUS / s;
    painter.save();
    if (curve) {
        painter.setPen(path_pen);
        painter.setBrush(Qt::NoBrush);
        // The path comes from the function the commit uses, so the preview has the geometry that
        // will be painted.
        painter.drawPath(_pen_curve_path());
        QPen handle_pen(OVERLAY_HANDLE_COLOR, w);
        handle_pen.setStyle(Qt::DashLine);
        painter.setPen(handle_pen);
        const QList<PenCurveNode>& nodes = _shapes.pen_curve_nodes;
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const PenCurveNode& node = nodes[i];
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(node.anchor, node.in);
            painter.drawLine(node.anchor, node.out);
            painter.setBrush(i == _shapes.pen_curve_selected_index ? OVERLAY_SELECTED_COLOR : OVERLAY_POINT_COLOR);
            draw_disc(painter, node.anchor, point_radius);
            painter.setBrush(OVERLAY_HANDLE_COLOR);
            // Handle discs are smaller and drawn after the anchor's, so the anchor still shows
            // around them when all three points coincide.
            draw_disc(painter, node.in, OVERLAY_HANDLE_RATIO * point_radius);
            draw_disc(painter, node.out, OVERLAY_HANDLE_RATIO * point_radius);
        }
    }
    if (polyline) {
        painter.setPen(path_pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(_polyline_path(true));
        painter.setPen(QPen(OVERLAY_HANDLE_COLOR, w));
        const QList<QPointF>& points = _shapes.polyline_points;
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The first point is marked because clicking it closes the polyline once there are
            // three points.
            painter.setBrush(i == 0 ? OVERLAY_SELECTED_COLOR : OVERLAY_POINT_COLOR);
            draw_disc(painter, points[i], point_radius);
        }
    }
    painter.restore();
}

}  // namespace ov
