// Input routing: presses, moves and releases to navigation and the tools; the
// Qt mouse, pen, key, wheel and context-menu handlers.

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTabletEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/canvas/canvas_view.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"

namespace ov {

namespace {

// Mouse input after the pen is ignored for this long.
constexpr double PEN_MOUSE_GATE_SECONDS = 0.035;
// A right press that starts a zoom swallows the menu request that follows it.
constexpr double ZOOM_MENU_SUPPRESSION_SECONDS = 0.5;
// A Shift+right click that ends a curve or polyline.
constexpr double PATH_END_MENU_SUPPRESSION_SECONDS = 0.35;
// Measured in widget pixels. _press passes it through screen_distance with the view scale before
// comparing it with a distance between canvas points.
constexpr double PATH_CLOSE_DISTANCE_PIXELS = 12.0;
// Also in widget pixels. _pick_guide_handle converts it the same way, but compares it with scene
// distances.
constexpr double GUIDE_PICK_DISTANCE_PIXELS = 36.0;
// Degrees of view rotation per widget pixel of horizontal drag.
constexpr double ROTATION_PER_PIXEL = 0.35;
// Exponent per widget pixel of vertical drag: 50 pixels up multiply the zoom by exp(0.4), about
// 1.49, and 50 down by about 0.67, so going back the same way undoes the change.
constexpr double DRAG_ZOOM_RATE = 0.008;
constexpr double WHEEL_ZOOM_IN = 1.12;
// The reciprocal of WHEEL_ZOOM_IN, so one step in and one step out multiply to 1 and the zoom does
// not drift.
constexpr double WHEEL_ZOOM_OUT = 0.8928571428571428;
// Pen packets at or below this pressure are hovering.
constexpr double CONTACT_PRESSURE = 0.001;

bool is_one_of(const QString& mode, std::initializer_list<const char*> modes) {
    return std::any_of(modes.begin(), modes.end(), [&](const char* m) { return mode == QLatin1String(m); });
}

// Both points must be in the same space. Callers pass widget, canvas or scene pairs, and compare
// the result with a limit in that same space.
double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

QString one_decimal(double value) { return QString::number(value, 'f', 1); }

}  // namespace

// ---- Routing -------------------------------------------------------------------

bool RasterCanvas::_mouse_input_blocked_by_tablet() const {
    // The flag covers the time from pen press to release, however long the pen rests. The time
    // window below covers mouse events that arrive just after it: a contact at 10.000 s blocks the
    // mouse until 10.035 s.
    if (_nav._tablet_contact_active) return true;
    return monotonic_seconds() - _nav.last_tablet_contact_time < PEN_MOUSE_GATE_SECONDS;
}

// True while a tool gesture is open. Pan, zoom and rotate drags do not count, nor does a path that
// merely has points placed. A guide drag counts for any index but -1, which includes the horizon
// drag at -2.
bool RasterCanvas::_interaction_active(bool with_guide_drag) const {
    return _gradient_fill.fill_stroking || _stroke.drawing || _gradient_fill.gradient_dragging ||
           _selection.selecting || _shapes.shaping || _shapes.pen_curve_dragging || _warp.warp_dragging ||
           _transform.transforming || _transform.pivot_dragging || !_text._text_interaction.isEmpty() ||
           (with_guide_drag && _nav.guide_drag_index != -1);
}

// Takes widget coordinates. The tests run in order of priority and each one returns: pan, Alt,
// ending a path, zoom, Ctrl colour picking, and only then the current tool. Moving a test changes
// which gesture wins when several conditions hold.
void RasterCanvas::_press(double x, double y, const TabletSample& sample, Qt::MouseButton button,
                          Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (button != Qt::LeftButton && button != Qt::MiddleButton && button != Qt::RightButton) {
            button = Qt::LeftButton;
        }
        // The keys of the warp, curve and polyline tools arrive through keyPressEvent, which needs
        // the keyboard focus.
        setFocus(Qt::MouseFocusReason);
        // The first _move after this press measures its delta from here. Without it, that delta
        // would reach back to an older pointer position and the view would jump.
        _nav.last_screen = QPointF(x, y);
        const QPointF point = to_canvas(x, y);
        const QString& mode = _tool_mode;

        if (button == Qt::MiddleButton ||
            (button == Qt::LeftButton && (mode == QLatin1String("move") || temporary_pan))) {
            _nav.navigation_mode = QStringLiteral("pan");
            return;
        }
        // Alt is undecided at first: _move turns it into a rotation once the pointer has gone far
        // enough, otherwise _release picks the colour at the press point. The listed modes skip
        // this, and those that take modifiers receive Alt themselves.
        if (button == Qt::LeftButton && modifiers.testFlag(Qt::AltModifier) &&
            !is_one_of(mode, {"warp", "polyline", "pen_curve", "transform", "select_rect", "select_lasso"})) {
            _nav.navigation_mode = QStringLiteral("alt_pending");
            _nav.alt_pick_screen = QPointF(x, y);
            _nav.alt_pick_moved = false;
            return;
        }
        // Must come before the plain right-button test, which would start a zoom instead. It
        // returns even when no path has been begun, so Shift+right never zooms in these two modes.
        if (button == Qt::RightButton && modifiers.testFlag(Qt::ShiftModifier) &&
            is_one_of(mode, {"polyline", "pen_curve"})) {
            _nav._suppress_context_menu_until = monotonic_seconds() + PATH_END_MENU_SUPPRESSION_SECONDS;
            const double close_distance = screen_distance(PATH_CLOSE_DISTANCE_PIXELS, view_scale());
            if (mode == QLatin1String("pen_curve") && !_shapes.pen_curve_nodes.isEmpty()) {
                // A path closes only with three or more nodes and a press near the first one. With
                // two nodes it is committed open, even if the press lands exactly on the start.
                const bool close = _shapes.pen_curve_nodes.size() >= 3 &&
                                   distance(point, _shapes.pen_curve_nodes.front().anchor) <= close_distance;
                commit_pen_curve(close);
            } else if (mode == QLatin1String("polyline") && !_shapes.polyline_points.isEmpty()) {
                const bool close = _shapes.polyline_points.size() >= 3 &&
                                   distance(point, _shapes.polyline_points.front()) <= close_distance;
                commit_polyline(close);
            }
            return;
        }
        if (button == Qt::RightButton) {
            _nav._suppress_context_menu_until = monotonic_seconds() + ZOOM_MENU_SUPPRESSION_SECONDS;
            _nav.navigation_mode = QStringLiteral("zoom");
            return;
        }
        // Only the left button gets this far. The selection modes are not in the list, so Ctrl
        // picks a colour there too, while the four listed tools receive Ctrl as a modifier.
        if (modifiers.testFlag(Qt::ControlModifier) &&
            !is_one_of(mode, {"warp", "polyline", "pen_curve", "transform"})) {
            _sample(x, y);
            return;
        }
        _route_tool_press(x, y, point, sample, button, modifiers);
    });
}

// Starts the gesture of the current mode; a mode without a branch ignores the press. Most tools
// work on the canvas point, but colour picking and the guide handles take the widget position and
// convert it themselves.
void RasterCanvas::_route_tool_press(double x, double y, QPointF point, const TabletSample& sample, Qt::MouseButton,
                                     Qt::KeyboardModifiers modifiers) {
    const QString& mode = _tool_mode;
    if (mode == QLatin1String("draw")) {
        _begin_draw(point, sample, modifiers);
    } else if (mode == QLatin1String("fill")) {
        _begin_fill_brush(point);
    } else if (mode == QLatin1String("gradient")) {
        _begin_gradient(point);
    } else if (mode == QLatin1String("eyedropper")) {
        _sample(x, y);
    } else if (mode == QLatin1String("transform")) {
        _begin_transform(point, modifiers);
    } else if (mode == QLatin1String("warp")) {
        _begin_warp(point, modifiers);
    } else if (mode == QLatin1String("text")) {
        _begin_text(point);
    } else if (mode == QLatin1String("shape")) {
        _begin_shape(point);
    } else if (mode == QLatin1String("pen_curve")) {
        _begin_pen_curve(point, modifiers);
    } else if (mode == QLatin1String("polyline")) {
        _begin_polyline(point, modifiers);
    } else if (mode == QLatin1String("select_rect") || mode == QLatin1String("select_lasso")) {
        _begin_selection(point, modifiers);
    } else if (mode == QLatin1String("guide_edit")) {
        _pick_guide_handle(x, y);
    }
}

// Chooses what a guide drag will move. Only the first guide_mode points are candidates, and on
// equal distances the lower index wins because the comparison is strict.
void RasterCanvas::_pick_guide_handle(double x, double y) {
    const QPointF scene = to_scene(x, y);
    int nearest = -1;
    double nearest_distance = 0.0;
    for (int i = 0; i < guide_mode && i < static_cast<int>(guide_points.size()); ++i) {
        const double d = distance(scene, guide_points[i]);
        if (nearest < 0 || d < nearest_distance) {
            nearest = i;
            nearest_distance = d;
        }
    }
    const double reach = screen_distance(GUIDE_PICK_DISTANCE_PIXELS, view_scale());
    // -2 means that no handle was in reach and the drag moves the whole horizon; -1 is kept for no
    // drag at all. _drag_guide and _move rely on this difference.
    _nav.guide_drag_index = nearest >= 0 && nearest_distance <= reach ? nearest : -2;
}

// Navigation is handled first and returns, so a tool never sees the motion of a pan, zoom or
// rotation. Next come guide drags, then the open gesture, and last the hover feedback of the idle
// tool.
void RasterCanvas::_move(double x, double y, const TabletSample& sample, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        const QPointF previous = _nav.last_screen;
        const QPointF delta = QPointF(x, y) - previous;
        // Updated before any branch can return, so each delta covers just the step since the
        // previous event.
        _nav.last_screen = QPointF(x, y);
        const QString& navigation = _nav.navigation_mode;
        const QString& mode = _tool_mode;

        if (navigation == QLatin1String("alt_pending")) {
            // The distance is taken from the press point, so slow movement adds up. The threshold
            // is 4 pixels at a device pixel ratio of 1 or 2, and 6 at a ratio of 3.
            const double threshold = std::max(4.0, 2.0 * devicePixelRatioF());
            if (distance(QPointF(x, y), _nav.alt_pick_screen) >= threshold) {
                _nav.navigation_mode = QStringLiteral("rotate");
                _nav.alt_pick_moved = true;
                // Uses only the latest step. The distance spent reaching the threshold is not
                // applied, so the view does not jump when the rotation starts.
                view_rotation = wrap_degrees(view_rotation + delta.x() * ROTATION_PER_PIXEL);
                _position_text_editor();
                update();
            }
            return;
        }
        if (navigation == QLatin1String("pan")) {
            pan += delta;
            _position_text_editor();
            update();
            return;
        }
        if (navigation == QLatin1String("zoom")) {
            // Upward movement has a negative delta and enlarges: from zoom 2, a step of 10 pixels
            // up gives 2 * exp(0.08), about 2.17. The zoom centre is the current pointer position,
            // not the press point.
            _set_zoom_around(QPointF(x, y), zoom * std::exp(-DRAG_ZOOM_RATE * delta.y()));
            return;
        }
        if (navigation == QLatin1String("rotate")) {
            view_rotation = wrap_degrees(view_rotation + delta.x() * ROTATION_PER_PIXEL);
            _position_text_editor();
            update();
            return;
        }
        // Compared with -1 rather than tested for a valid index, because the horizon drag at -2
        // must pass as well.
        if (_nav.guide_drag_index != -1 && mode == QLatin1String("guide_edit")) {
            _drag_guide(x, y);
            return;
        }
        const QPointF point = to_canvas(x, y);
        // The first flag that is set takes the event, so the order matters if two are set at once.
        // The branches that test the mode further down are reached only when none of the flags
        // above them is set.
        if (_gradient_fill.fill_stroking) {
            _continue_fill_brush(point);
        } else if (_stroke.drawing) {
            _continue_draw(point, sample, modifiers);
        } else if (_gradient_fill.gradient_dragging) {
            _update_gradient(point);
        } else if (_selection.selecting) {
            _update_selection(point);
        } else if (_shapes.shaping) {
            _drag_shape(point);
        } else if (_shapes.pen_curve_dragging) {
            _update_pen_curve(point, modifiers);
        } else if (_warp.warp_dragging) {
            _update_warp(point, modifiers);
        } else if (_transform.pivot_dragging) {
            // The pivot jumps to the pointer without keeping a grab offset. It is tested before
            // the general transform, so a pivot drag never also changes the transform.
            transform_pivot = point;
            _transform.transform_hover_kind = QStringLiteral("pivot");
            Q_EMIT status_changed(
                QStringLiteral("Pivot X %1  Y %2").arg(one_decimal(point.x()), one_decimal(point.y())));
            update();
        } else if (_transform.transforming) {
            _update_transform(point);
        } else if (mode == QLatin1String("transform")) {
            _update_transform_cursor(point);
        } else if (mode == QLatin1String("warp")) {
            setCursor(Qt::CrossCursor);
        } else if (mode == QLatin1String("polyline") && !_shapes.polyline_points.isEmpty()) {
            _update_polyline_hover(point, modifiers);
        } else if (!_text._text_interaction.isEmpty()) {
            _move_text(point);
        } else {
            // Only the brush cursor moves: repaint the squares it leaves and enters.
            const double r = std::max(3.0, brush.size() * view_scale() * 0.5 + 3.0);
            // The square is centred on the pointer and has 3 pixels to spare: a brush of size 20
            // at view scale 2 gives r = 23, a square 46 pixels wide. The minimum of 3 keeps tiny
            // brushes visible to the repaint.
            const QRectF before(previous.x() - r, previous.y() - r, 2 * r, 2 * r);
            const QRectF after(x - r, y - r, 2 * r, 2 * r);
            update(before.united(after).toAlignedRect());
        }
    });
}

// Handles both kinds of guide drag. The horizon drag keeps the first two points level and within
// the canvas height; a single handle follows the pointer without limits.
void RasterCanvas::_drag_guide(double x, double y) {
    const QPointF scene = to_scene(x, y);
    const int index = _nav.guide_drag_index;
    if (index == -2) {
        // With a canvas 1080 high, a pointer at -15 gives 0 and one at 1200 gives 1080.
        guide_horizon_y = clamp(scene.y(), 0.0, static_cast<double>(_project->height));
        guide_points[0].setY(guide_horizon_y);
        guide_points[1].setY(guide_horizon_y);
    } else if (index >= 0 && index < static_cast<int>(guide_points.size())) {
        guide_points[index] = scene;
        // The dragged point carries the horizon; the other horizon point keeps its height.
        if (index < 2) guide_horizon_y = scene.y();
    }
    update();
}

void RasterCanvas::_drag_shape(QPointF point) {
    // Taken before shape_end changes. The repaint must cover the old outline too, or its remains
    // would stay on screen.
    const QPainterPath old_outline = _shape_path(_shapes.shape_start, _shapes.shape_end);
    QPointF end = point;
    if ((shape_type == QLatin1String("Line") || shape_type == QLatin1String("Arrow")) &&
        (guides_enabled || rulers_enabled)) {
        // The vector returned here is stored and passed in again on the next move, so the snapping
        // of one drag can build on its earlier result.
        auto [snapped, vector] = _snap_to_active_guide(_shapes.shape_start, point, _shapes._shape_constraint_vector);
        end = snapped;
        _shapes._shape_constraint_vector = vector;
    }
    _shapes.shape_end = end;
    const QPainterPath new_outline = _shape_path(_shapes.shape_start, _shapes.shape_end);
    const double grow = brush.size() + 6.0;
    const QRectF local =
        old_outline.boundingRect().united(new_outline.boundingRect()).adjusted(-grow, -grow, grow, grow);
    // QTransform products apply the left factor first: layer to canvas, then canvas to widget.
    // Swapping them would put the repaint area in the wrong place for any moved or turned layer.
    const QTransform to_widget = _project->effective_layer_qtransform(_project->active_layer().id) * canvas_transform();
    const QRect area = to_widget.mapRect(local).adjusted(-4, -4, 4, 4).toAlignedRect().intersected(rect());
    update(area);
}

// Ends whatever is open. All the finishers run on each release, whichever tool is active, so each
// must do nothing when its own gesture is not running.
void RasterCanvas::_release() {
    _guarded([&] {
        // Must be checked before the mode is cleared below. The colour comes from the press point,
        // so a slight tremble below the threshold does not shift the pick.
        if (_nav.navigation_mode == QLatin1String("alt_pending") && !_nav.alt_pick_moved) {
            _sample(_nav.alt_pick_screen.x(), _nav.alt_pick_screen.y());
            Q_EMIT status_changed(QStringLiteral("Color picked"));
        }
        _nav.navigation_mode.clear();
        _nav.alt_pick_moved = false;
        if (_transform.pivot_dragging) {
            _transform.pivot_dragging = false;
            Q_EMIT status_changed(QStringLiteral("Transform pivot set: X %1, Y %2")
                                      .arg(one_decimal(transform_pivot.x()), one_decimal(transform_pivot.y())));
            _update_transform_cursor();
        }
        _finish_fill_brush();
        _finish_draw();
        _finish_gradient();
        _nav.guide_drag_index = -1;
        _finish_selection();
        _finish_shape();
        _finish_pen_curve_drag();
        _finish_warp_drag();
        _finish_transform();
        _finish_text();
    });
}

// Brings the canvas to rest in three separate guards: an error in one is reported and the later
// ones still run.
void RasterCanvas::finish_pending_interaction() {
    _guarded([&] {
        // An open gesture ends as if the pointer had been released. Only when there is none is the
        // text editor closed directly.
        if (_interaction_active()) {
            _release();
        } else {
            _close_text_editor(true);
        }
    });
    _guarded([&] {
        // A path between clicks is no active interaction, so the release above does not commit it
        // and it has to be committed here.
        if (!_shapes.pen_curve_nodes.isEmpty()) commit_pen_curve();
        if (!_shapes.polyline_points.isEmpty()) commit_polyline();
    });
    _guarded([&] {
        // A warp that cannot be committed is cancelled, so that it does not stay active. One that
        // is still being dragged is left alone.
        if (_warp.warp_active && !_warp.warp_dragging && !commit_selection_warp()) cancel_selection_warp();
    });
}

// ---- Mouse -----------------------------------------------------------------------

void RasterCanvas::mousePressEvent(QMouseEvent* event) {
    _guarded([&] {
        if (_playback || _mouse_input_blocked_by_tablet()) return;
        const QPointF position = event_position(*event);
        _press(position.x(), position.y(), mouse_sample(), event->button(), event->modifiers());
    });
}

void RasterCanvas::mouseMoveEvent(QMouseEvent* event) {
    _guarded([&] {
        if (_playback || _mouse_input_blocked_by_tablet()) return;
        const QPointF position = event_position(*event);
        _move(position.x(), position.y(), mouse_sample(), event->modifiers());
    });
}

void RasterCanvas::mouseReleaseEvent(QMouseEvent*) {
    _guarded([&] {
        // The release of an open gesture passes even while the pen blocks the mouse. Dropping it
        // would leave the gesture open with no further event to end it.
        if (_interaction_active() || !_mouse_input_blocked_by_tablet()) _release();
    });
}

// ---- Pen -------------------------------------------------------------------------

void RasterCanvas::tabletEvent(QTabletEvent* event) {
    // Qt sends a matching mouse event for a tablet event that is not accepted, which would bring
    // the same input in twice.
    event->accept();
    _guarded([&] {
        const QPointF position = event_position(*event);
        const double x = position.x();
        const double y = position.y();
        const TabletSample sample = tablet_sample(*event);
        const double now = monotonic_seconds();
        const QEvent::Type type = event->type();

        // Any one of these signs counts as contact. A pen that only hovers shows none of them, so
        // it does not renew the time stamp and the mouse stays usable.
        const bool contact = type == QEvent::TabletPress || _nav._tablet_contact_active ||
                             sample.pressure > CONTACT_PRESSURE || event->buttons() != Qt::NoButton;
        if (contact) _nav.last_tablet_contact_time = now;
        const Qt::KeyboardModifiers modifiers = event->modifiers() | QGuiApplication::keyboardModifiers();

        if (type == QEvent::TabletPress) {
            Qt::MouseButton button = event->button();
            // Some presses name no button. The held buttons then decide, right before middle, and
            // with neither of them it counts as the tip, that is, the left button.
            if (button == Qt::NoButton) {
                const Qt::MouseButtons held = event->buttons();
                button = held.testFlag(Qt::RightButton)    ? Qt::RightButton
                         : held.testFlag(Qt::MiddleButton) ? Qt::MiddleButton
                                                           : Qt::LeftButton;
            }
            if (button == Qt::RightButton && !modifiers.testFlag(Qt::ShiftModifier)) {
                // The barrel button opens the menu once this packet has been handled.
                const QPointF global = event->globalPosition();
                const QPoint at(static_cast<int>(global.x()), static_cast<int>(global.y()));
                // The position is copied because the event no longer exists when the timer fires.
                // Passing this as the context drops the call if the canvas is destroyed first.
                QTimer::singleShot(0, this, [this, at] { _guarded([&] { _show_canvas_context_menu(at); }); });
                return;
            }
            // Set before the press is routed and also during playback, so mouse events stay
            // blocked until the pen's release clears it.
            _nav._tablet_contact_active = true;
            if (!_playback) _press(x, y, sample, button, modifiers);
            return;
        }
        if (type == QEvent::TabletMove) {
            // Catches Shift and the barrel button when they come together without a press event.
            // Once the zoom runs, the navigation test sends later packets to _move. A pending
            // guide drag does not prevent this start.
            if (event->buttons().testFlag(Qt::RightButton) && modifiers.testFlag(Qt::ShiftModifier) &&
                _nav.navigation_mode != QLatin1String("zoom") && !_interaction_active(false)) {
                _nav._tablet_contact_active = true;
                _nav._suppress_context_menu_until = now + ZOOM_MENU_SUPPRESSION_SECONDS;
                if (!_playback) _press(x, y, sample, Qt::RightButton, modifiers);
            } else if (!_playback) {
                _move(x, y, sample, modifiers);
            }
            return;
        }
        if (type == QEvent::TabletRelease) {
            _nav.last_tablet_contact_time = now;
            // The last piece of the line must be added before _release, which finishes the stroke.
            if (_stroke.drawing && _stroke.undo_builder) {
                _release_stroke_tail(to_canvas(x, y), sample, event->modifiers());
            }
            _release();
            // _release reports its own errors instead of throwing, so this line is still reached
            // after a failure. Without it the mouse would stay blocked.
            _nav._tablet_contact_active = false;
        }
    });
}

void RasterCanvas::_release_stroke_tail(QPointF release_point, const TabletSample& sample,
                                        Qt::KeyboardModifiers modifiers) {
    // If the pen moved at least 0.01 canvas pixels since the last point, the stroke simply runs on
    // to where it was lifted, and no tail is added.
    if (distance(release_point, _stroke.last_canvas) >= 0.01) {
        _continue_draw(release_point, sample, modifiers);
        return;
    }
    // A pen lifted in place with a sharp pressure drop ends in a short tail.
    if (!brush.end_taper_enabled() && _stroke._stroke_had_motion &&
        sample.pressure + 0.03 < _stroke.last_sample.pressure) {
        // The tail is 7.5 percent of the brush width, kept between 0.35 and 1.35: a width of 10
        // gives 0.75, 2 gives 0.35 and 40 gives 1.35. The pressure must have dropped by more than
        // 0.03, and the stroke needs motion to have a direction.
        const double length = clamp(brush.pressure_width(_stroke.last_sample) * 0.075, 0.35, 1.35);
        _continue_draw(_stroke.last_canvas + _stroke._stroke_last_direction * length, sample, modifiers);
    }
}

// ---- Keys, wheel and the rest ----------------------------------------------------

void RasterCanvas::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    // If the handler throws, handled stays false and the key goes on to the base class.
    _guarded([&] { handled = _handle_tool_key(event); });
    if (handled) {
        event->accept();
    } else {
        QOpenGLWidget::keyPressEvent(event);
    }
}

// Returns true when the key was used up; anything else goes to the base widget. Escape cancels and
// Enter commits in all three tools, and Enter counts as used even if the commit fails.
bool RasterCanvas::_handle_tool_key(QKeyEvent* event) {
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool erase = key == Qt::Key_Backspace || key == Qt::Key_Delete;
    const bool control = modifiers.testFlag(Qt::ControlModifier);

    if (_tool_mode == QLatin1String("warp") && _warp.warp_active) {
        if (key == Qt::Key_Escape) {
            cancel_selection_warp();
            return true;
        }
        if (enter) {
            commit_selection_warp();
            return true;
        }
        if (key == Qt::Key_R) {
            reset_selection_warp();
            return true;
        }
        // Arrow keys move the selected warp point by 1, or by 10 with Shift. With no point
        // selected they fall through and are left to the base class.
        if (_warp.warp_selected_index >= 0) {
            const double step = modifiers.testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
            switch (key) {
                case Qt::Key_Left:
                    nudge_selection_warp(-step, 0.0);
                    return true;
                case Qt::Key_Right:
                    nudge_selection_warp(step, 0.0);
                    return true;
                case Qt::Key_Up:
                    nudge_selection_warp(0.0, -step);
                    return true;
                case Qt::Key_Down:
                    nudge_selection_warp(0.0, step);
                    return true;
                default:
                    break;
            }
        }
        return false;
    }
    if (_tool_mode == QLatin1String("pen_curve")) {
        if (key == Qt::Key_Escape) {
            cancel_pen_curve();
            return true;
        }
        if (enter) {
            // Ctrl+Enter commits the path closed, Enter alone leaves it open. The polyline below
            // follows the same rule.
            commit_pen_curve(control);
            return true;
        }
        if (erase) {
            delete_pen_curve_point();
            return true;
        }
        return false;
    }
    if (_tool_mode == QLatin1String("polyline")) {
        if (key == Qt::Key_Escape) {
            cancel_polyline();
            return true;
        }
        if (enter) {
            commit_polyline(control);
            return true;
        }
        if (erase) {
            delete_polyline_point();
            return true;
        }
    }
    return false;
}

void RasterCanvas::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal scroll has no vertical part and is passed on to the parent widget.
    if (delta == 0) {
        event->ignore();
        return;
    }
    // Only the sign of the delta counts: 120 and 240 both make one step, taking zoom 1 to 1.12.
    _guarded([&] { _set_zoom_around(event->position(), zoom * (delta > 0 ? WHEEL_ZOOM_IN : WHEEL_ZOOM_OUT)); });
    event->accept();
}

void RasterCanvas::resizeEvent(QResizeEvent* event) {
    QOpenGLWidget::resizeEvent(event);
    _guarded([&] { _position_text_editor(); });
}

void RasterCanvas::leaveEvent(QEvent* event) { QOpenGLWidget::leaveEvent(event); }

void RasterCanvas::contextMenuEvent(QContextMenuEvent* event) {
    // Accepted even when the menu is suppressed, so that the request does not travel on to a
    // parent widget.
    event->accept();
    _guarded([&] {
        if (monotonic_seconds() < _nav._suppress_context_menu_until) return;
        _show_canvas_context_menu(event->globalPos());
    });
}

}  // namespace ov
