// The viewport paint: surroundings, background, artwork, tool overlays,
// guides, gates and grid, and the brush cursor.

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/constants.h"
#include "core/monotonic_clock.h"

namespace ov {

namespace {

QPen dashed_pen(const QColor& color, double width) {
    // The width is in the painter's own units and scales with its transform, so callers that want
    // a thin line on screen pass a width already divided by the view scale.
    QPen pen(color, width);
    pen.setStyle(Qt::DashLine);
    return pen;
}

// One disc of `radius` around `center`.
void draw_disc(QPainter& painter, QPointF center, double radius) { painter.drawEllipse(center, radius, radius); }

}  // namespace

// The step is a sixteenth of the shorter side, rounded, with a floor of 25. A 1920 by 1080 canvas
// gives 1080 / 16 = 67.5, rounded to 68; a 640 by 360 canvas gives 22.5, which the floor lifts to
// 25. The floor also keeps the step positive, which the grid loops need in order to end.
int grid_step_for(int width, int height) {
    return std::max(25, static_cast<int>(std::nearbyint(std::min(width, height) / 16.0)));
}

// Works like grid_step_for with a twelfth of the shorter side and a floor of 50: 1080 gives 90,
// while 360 gives 30 and is lifted to 50.
int ruler_step_for(int width, int height) {
    return std::max(50, static_cast<int>(std::nearbyint(std::min(width, height) / 12.0)));
}

void RasterCanvas::paintEvent(QPaintEvent* event) {
    // paintGL takes no arguments, so the exposed rectangle is left in a member for it. This must
    // come before the base call, which is what leads to paintGL.
    _paint_exposed = event->rect();
    QOpenGLWidget::paintEvent(event);
}

void RasterCanvas::paintGL() {
    QPainter painter(this);
    // An invalid rectangle, such as a default one when no paint event has stored its own yet,
    // means the whole widget.
    const QRect exposed = _paint_exposed.isValid() ? _paint_exposed : rect();
    _guarded([&] { paint_viewport(painter, exposed); });
}

void RasterCanvas::set_viewport_color(const QColor& color) {
    if (!color.isValid()) return;
    viewport_color = color;
    update();
}

QRectF RasterCanvas::_resolution_gate_rect() const { return _project->canvas_rect(); }

// The outer limit for edits and refreshes as well as for the grid: _capture_pixel_edit and
// refresh_region both clip to it, so with the off-canvas workspace switched off they stop at the
// canvas edge.
QRectF RasterCanvas::_workspace_rect() const {
    return allow_offcanvas_workspace ? _project->workspace_rect() : _resolution_gate_rect();
}

// A factor of 118 divides the colour's brightness by 1.18, so a value of 118 becomes 100.
QColor RasterCanvas::_dimmed_workspace_color() const { return viewport_color.darker(118); }

// Lists the ghosts in drawing order: earlier keys from farthest to nearest, then later keys from
// nearest to farthest. Opacity falls by a factor of 0.72 for each step away from the current
// drawing. The result is empty when both sides are switched off or have a count of zero.
std::vector<OnionGhost> RasterCanvas::_onion_plan() {
    std::vector<OnionGhost> plan;
    const int before = onion_previous_enabled ? std::min(onion_pre, ONION_MAX_PRE) : 0;
    const int after = onion_next_enabled ? std::min(onion_post, ONION_MAX_POST) : 0;
    if (before <= 0 && after <= 0) return plan;
    const int frame = _project->current_frame;
    // On a held frame the last key before it is the drawing shown: it is
    // never its own ghost, and the earlier ghosts are counted before it.
    const std::vector<int> all_keys = _project->union_keys();
    // The binary search relies on union_keys being in ascending order. A frame that is not itself
    // a key counts as held.
    const bool held = !std::binary_search(all_keys.begin(), all_keys.end(), frame);
    // On a held frame one extra earlier key is requested, because the nearest one is dropped
    // below. With keys 1, 3, 5 and 9, frame 7 and two earlier ghosts wanted, three are asked for,
    // 5 is dropped, and 1 and 3 remain. When no earlier ghosts are wanted the request stays at
    // zero.
    auto [earlier, later] = _project->neighbour_keys(frame, held && before > 0 ? before + 1 : before, after);
    // After sorting, the nearest earlier key is last. Both the pop_back and the opacity exponent
    // depend on that order.
    std::sort(earlier.begin(), earlier.end());
    std::sort(later.begin(), later.end());
    if (held && !earlier.empty()) earlier.pop_back();
    const int m = static_cast<int>(earlier.size());
    for (int i = 0; i < m; ++i) {
        // The nearest ghost has exponent 0 and so the full opacity. With three ghosts and an
        // opacity of 0.5 the values are 0.26, 0.36 and 0.5, farthest first.
        plan.push_back({earlier[i], onion_pre_opacity * std::pow(0.72, m - 1 - i), onion_pre_tint});
    }
    for (int i = 0; i < static_cast<int>(later.size()); ++i) {
        plan.push_back({later[i], onion_post_opacity * std::pow(0.72, i), onion_post_tint});
    }
    return plan;
}

// Paints from back to front and picks one of two routes for the artwork. During playback,
// scrubbing or a deferred preview it draws a proxy image and leaves out ghosts, tool overlays and
// guides; otherwise it draws the full artwork with them. The gates, the grid and the transform
// readout follow on both routes.
void RasterCanvas::paint_viewport(QPainter& painter, const QRect& exposed) {
    const double started = monotonic_ms();
    const int frame = _project->current_frame;
    const QRectF canvas = _resolution_gate_rect();
    painter.save();
    // This fill is in widget pixels, so it has to come before the view transform is set.
    painter.fillRect(QRect(QPoint(0, 0), size()), viewport_color);
    painter.setTransform(view_transform());
    if (allow_offcanvas_workspace) painter.fillRect(_workspace_rect(), _dimmed_workspace_color());
    painter.save();
    // The clip sits inside its own save and restore so that it does not also cut off what is drawn
    // later outside the canvas.
    painter.setClipRect(canvas);
    if (_project->transparent_background) {
        painter.fillRect(canvas, _checker);
    } else {
        painter.fillRect(canvas, QColor::fromString(_project->background_color));
    }
    painter.restore();

    // Artwork.
    const bool interactive = _playback || _scrubbing || _display._deferred_preview;
    painter.save();
    // Smooth scaling is dropped while a warp is being dragged, trading quality for speed until the
    // drag ends.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !_warp.warp_dragging);
    if (interactive) {
        painter.setTransform(view_transform());
        painter.setClipRect(canvas);
    } else {
        if (!allow_offcanvas_workspace) {
            // canvas_polygon is in screen coordinates, and Qt reads a clip through the transform
            // in force when it is set. The transform is therefore reset first and canvas_transform
            // is applied afterwards, which leaves the clip where it was.
            painter.resetTransform();
            painter.setClipRegion(QRegion(canvas_polygon().toPolygon()));
        }
        painter.setTransform(canvas_transform());
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (interactive) {
        painter.drawImage(canvas, _proxy_image(frame));
    } else {
        // Set on the full route alone; a proxy paint leaves the last fully painted frame on
        // record.
        _display._painted_frame = frame;
        if (onion_enabled) {
            for (const OnionGhost& ghost : _onion_plan()) {
                const QImage image = _onion_image(ghost.frame, QColor::fromString(ghost.tint));
                if (image.isNull()) continue;
                painter.setOpacity(ghost.opacity);
                painter.drawImage(canvas, image);
            }
            painter.setOpacity(1.0);
        }
        const QImage* stroke_image = _stroke._stroke_image.get();
        // During a direct stroke preview the artwork is the stored underlay with the stroke image
        // on top. The stroke's opacity is applied to that image as a whole, so nothing has to be
        // composited again as the stroke grows.
        if (_stroke.drawing && _preview._stroke_direct_preview && !_preview._stroke_underlay.isNull()) {
            painter.drawImage(canvas, _preview._stroke_underlay);
            if (stroke_image && !stroke_image->isNull()) {
                painter.setOpacity(std::clamp(_preview._stroke_direct_opacity, 0.0, 1.0));
                painter.drawImage(canvas, *stroke_image);
                painter.setOpacity(1.0);
            }
        } else if (_project->has_offcanvas(frame)) {
            PaintSceneOptions options;
            if (_stroke.drawing && _stroke._stroke_filter_bypass) {
                options.bypass_filter_layer_ids = QSet<QString>{_project->active_layer_id};
            }
            bool invertible = false;
            const QTransform inverse = canvas_transform().inverted(&invertible);
            // The exposed rectangle is in widget pixels while the scene is painted in canvas
            // units, so it is mapped back and grown by 6 units a side. Under a plain 2x scale, 200
            // by 100 pixels at the origin become 100 by 50 units, then 112 by 62 from (-6, -6). A
            // transform without an inverse leaves the option at its default.
            if (invertible) options.exposed_rect = inverse.mapRect(QRectF(exposed)).adjusted(-6, -6, 6, 6);
            _project->paint_scene_layers(painter, frame, options);
        } else {
            // A full composite that already belongs to this frame is preferred, and the zero scale
            // then selects it below. Otherwise a positive view scale selects the composite kept at
            // view resolution.
            const bool full_current = !_display.composite.isNull() && _display.composite_frame == frame;
            const double view = full_current ? 0.0 : _view_composite_scale();
            if (view > 0.0) {
                if (_display.view_composite.isNull() || _display.view_composite_frame != frame) {
                    // Nothing usable exists for this frame, so the image is made at once, before
                    // it is drawn.
                    _show_at_view_scale(frame, view, false);
                } else if (!_view_composite_current(frame, view)) {
                    // A zoom shows the frame at its last scale until it rests.
                    _view_scale_timer->start();
                }
                painter.drawImage(canvas, _display.view_composite);
            } else {
                // The composite is rebuilt when its frame number does not match.
                // refresh_frame_deferred relies on this by setting that number to -1.
                if (!full_current) {
                    _display.composite = _project->composite(frame);
                    _display.composite_frame = frame;
                }
                painter.drawImage(canvas, _display.composite);
            }
        }

        painter.save();
        // Qt applies the left factor first: layer coordinates go through the layer's transform and
        // then to the screen. The tool overlays can therefore use the active layer's own
        // coordinates.
        painter.setTransform(_project->effective_layer_qtransform(_project->active_layer_id, frame) *
                             canvas_transform());
        _draw_tool_overlays(painter);
        painter.restore();

        if (guides_enabled || rulers_enabled) _draw_guides(painter);
        if (symmetry_x || symmetry_y || radial_symmetry) _draw_symmetry_guides(painter);
    }
    painter.restore();

    painter.setOpacity(1.0);
    _draw_gate_and_grid_overlays(painter);

    if (!_playback && _tool_mode == QLatin1String("draw")) {
        painter.resetTransform();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xF3, 0xC8, 0x4B), 1.0));
        painter.setBrush(Qt::NoBrush);
        const double camera_zoom = _project->camera_enabled ? _project->camera_state(frame).zoom() : 1.0;
        // The cursor is drawn in screen pixels, so the brush size is multiplied by both zooms and
        // halved. Size 20 at view scale 2 and camera zoom 1.5 gives a radius of 30. The floor of
        // 0.5 keeps a tiny brush visible.
        const double radius = std::max(0.5, brush.size() * view_scale() * camera_zoom * 0.5);
        painter.drawEllipse(_nav.last_screen, radius, radius);
    }
    _draw_transform_readout(painter);
    painter.restore();
    // Timing covers the whole paint. _brush_refresh_interval asks the same governor for its
    // viewport average when it spaces out stroke refreshes.
    performance_governor.record_viewport_paint(monotonic_ms() - started, interactive);
}

// Expects a painter already set to the active layer's coordinates. Line widths and handle sizes
// are divided by the view scale so that zooming the view does not change their size on screen: a
// radius of 5.0 / s at scale 2 is 2.5 units, or 5 pixels.
void RasterCanvas::_draw_tool_overlays(QPainter& painter) {
    // The floor of 0.02 avoids a division by zero and limits a one-pixel width to 50 units.
    const double s = std::max(0.02, view_scale());
    const double w = 1.0 / s;
    const QColor brush_color = brush.color();
    // Previews use the real brush width, but at least one screen pixel so that a fine brush still
    // shows when zoomed out.
    const double stroke_width = std::max(w, brush.size());

    _draw_curve_overlays(painter);
    if (_shapes.shaping) {
        if (shape_stroke) {
            QPen pen = dashed_pen(brush_color, stroke_width);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
        } else {
            painter.setPen(Qt::NoPen);
        }
        QColor fill = shape_fill_color;
        fill.setAlpha(90);
        painter.setBrush(shape_fill ? QBrush(fill) : QBrush(Qt::NoBrush));
        painter.drawPath(_shape_path(_shapes.shape_start, _shapes.shape_end));
    }
    if (_stroke.drawing && _stroke._stroke_straight_mode) {
        QPen pen = dashed_pen(brush_color, stroke_width);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(_stroke._stroke_start, _stroke._stroke_preview_end);
    }
    if (_warp.warp_active && !_warp.warp_preview_image.isNull()) {
        _paint_warp_image(painter, _warp.warp_preview_image, _warp.warp_preview_image_points, _warp.warp_target_points,
                          warp_rows, warp_columns, 0.82, !_warp.warp_dragging);
        const auto& points = _warp.warp_target_points;
        const int rows = warp_rows;
        const int columns = warp_columns;
        // Points are stored row by row, so the mesh is drawn only when their number matches the
        // grid. With 3 rows and 4 columns, row 1, column 2 is index 6 and joins 7 on its right and
        // 10 below. Linking just right and down draws each edge once.
        if (points.size() == rows * columns) {
            painter.setPen(dashed_pen(QColor(32, 184, 216, 225), w));
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    const QPointF p = points[r * columns + c];
                    if (c + 1 < columns) painter.drawLine(p, points[r * columns + c + 1]);
                    if (r + 1 < rows) painter.drawLine(p, points[(r + 1) * columns + c]);
                }
            }
        }
        painter.setPen(QPen(QColor(20, 112, 142), w));
        for (int i = 0; i < points.size(); ++i) {
            painter.setBrush(i == _warp.warp_selected_index ? QColor(244, 196, 67, 245) : QColor(246, 248, 250, 240));
            draw_disc(painter, points[i], 5.0 / s);
        }
    }
    if (_transform.transforming && !_transform.transform_preview_image.isNull()) {
        painter.save();
        painter.setOpacity(0.78);
        // The pending transform acts first, in layer coordinates, and the painter's existing
        // transform then carries the result to the screen.
        painter.setTransform(_transform.transform_matrix * painter.transform());
        painter.drawImage(_transform.transform_preview_origin, _transform.transform_preview_image);
        painter.restore();
    }
    if (_gradient_fill.gradient_dragging) {
        painter.setPen(dashed_pen(QColor(0xF3, 0xD1, 0x5C), w));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(_gradient_fill.gradient_start, _gradient_fill.gradient_end);
        draw_disc(painter, _gradient_fill.gradient_start, 4.5 / s);
        draw_disc(painter, _gradient_fill.gradient_end, 4.5 / s);
    }
    if (!_selection.selection_path.isEmpty()) {
        // A copy is reshaped, so the stored selection stays as it was while a warp or transform is
        // still being previewed. Warp takes precedence, and it leaves the pivot in place.
        QPainterPath outline = _selection.selection_path;
        QPointF pivot = transform_pivot;
        if (_warp.warp_active) {
            outline = _warped_selection_path();
        } else if (_transform.transforming) {
            outline = _transform.transform_matrix.map(outline);
            pivot = _transform.transform_matrix.map(pivot);
        }
        painter.setPen(dashed_pen(QColor(0x20, 0xB8, 0xD8), w));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
        if (_tool_mode != QLatin1String("warp") && _tool_mode != QLatin1String("transform")) {
            const double arm = 6.0 / s;
            painter.setPen(QPen(QColor(0xF4, 0xC4, 0x43), w));
            painter.drawLine(pivot - QPointF(arm, 0), pivot + QPointF(arm, 0));
            painter.drawLine(pivot - QPointF(0, arm), pivot + QPointF(0, arm));
        }
        _draw_transform_gizmo(painter);
    }
    _draw_text_overlay(painter);
}

// Uses view_transform rather than canvas_transform, so gates and grid sit on the fixed canvas
// rectangle. Each is drawn under its own switch, with the gates above the grid.
void RasterCanvas::_draw_gate_and_grid_overlays(QPainter& painter) {
    painter.save();
    painter.setTransform(view_transform());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    const double s = std::max(0.02, view_scale());
    // One screen pixel, but not less than 0.35 canvas units: at view scale 4 the 0.25 is lifted to
    // 0.35, or 1.4 pixels.
    const double lw = std::max(1.0 / s, 0.35);
    const double width = _project->width;
    const double height = _project->height;
    if (show_grid) {
        const QRectF workspace = _workspace_rect();
        const int step = grid_step_for(_project->width, _project->height);
        painter.setPen(QPen(QColor(235, 235, 235, 38), lw));
        // Grid lines are multiples of the step counted from the canvas origin, so a wider
        // workspace does not shift them. With a step of 68 and a workspace from -100 to 2020, they
        // run from -136 to 2040.
        const double x_end = std::ceil(workspace.right() / step) * step;
        for (double x = std::floor(workspace.left() / step) * step; x <= x_end; x += step) {
            painter.drawLine(QPointF(x, workspace.top()), QPointF(x, workspace.bottom()));
        }
        const double y_end = std::ceil(workspace.bottom() / step) * step;
        for (double y = std::floor(workspace.top() / step) * step; y <= y_end; y += step) {
            painter.drawLine(QPointF(workspace.left(), y), QPointF(workspace.right(), y));
        }
        painter.setPen(QPen(QColor(245, 200, 79, 70), 1.2 * lw));
        painter.drawLine(QPointF(width / 2, workspace.top()), QPointF(width / 2, workspace.bottom()));
        painter.drawLine(QPointF(workspace.left(), height / 2), QPointF(workspace.right(), height / 2));
    }
    if (show_safe_action_gate) {
        painter.setPen(dashed_pen(QColor(65, 200, 220, 120), lw));
        // Leaves a margin of 5 percent on each side: 1920 by 1080 gives 1728 by 972 at (96, 54).
        painter.drawRect(QRectF(width * 0.05, height * 0.05, width * 0.9, height * 0.9));
    }
    if (show_resolution_gate) {
        painter.setPen(QPen(QColor(232, 238, 245, 160), 1.4 * lw));
        painter.drawRect(_resolution_gate_rect());
    }
    painter.restore();
}

void RasterCanvas::_draw_symmetry_guides(QPainter& painter) {
    painter.save();
    painter.setClipRect(_resolution_gate_rect());
    const double s = std::max(0.02, view_scale());
    const double width = _project->width;
    const double height = _project->height;
    const QPointF c(width / 2, height / 2);
    const QPen pen = dashed_pen(QColor(239, 92, 145, 150), 1.0 / s);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (symmetry_x) painter.drawLine(QPointF(c.x(), 0), QPointF(c.x(), height));
    if (symmetry_y) painter.drawLine(QPointF(0, c.y()), QPointF(width, c.y()));
    if (radial_symmetry && radial_copies > 0) {
        // The canvas diagonal is longer than any distance from the centre to an edge, so each
        // spoke reaches the border and the clip trims the rest.
        const double length = std::hypot(width, height);
        for (int i = 0; i < radial_copies; ++i) {
            // Spokes divide the full turn evenly, starting to the right: three copies give 0, 120
            // and 240 degrees.
            const double angle = 2.0 * M_PI * i / radial_copies;
            painter.drawLine(c, c + QPointF(std::cos(angle), std::sin(angle)) * length);
        }
    }
    painter.setBrush(QColor(0xF3, 0xC8, 0x4B));
    draw_disc(painter, c, 4.0 / s);
    painter.restore();
}

void RasterCanvas::_draw_guides(QPainter& painter) {
    painter.save();
    painter.setClipRect(_resolution_gate_rect());
    const double s = std::max(0.02, view_scale());
    const double w = 1.0 / s;
    const double width = _project->width;
    const double height = _project->height;
    painter.setBrush(Qt::NoBrush);
    if (rulers_enabled) {
        painter.setPen(QPen(QColor(230, 230, 230, 105), w));
        const double cx = width / 2;
        const double cy = height / 2;
        painter.drawLine(QPointF(0, cy), QPointF(width, cy));
        painter.drawLine(QPointF(cx, 0), QPointF(cx, height));
        const int step = ruler_step_for(_project->width, _project->height);
        const double tick = 7.0 / s;
        // Ticks start at the left edge, not at the centre line. A width of 1920 with a step of 90
        // puts the last one at 1890.
        for (double x = 0; x <= width; x += step) painter.drawLine(QPointF(x, cy - tick), QPointF(x, cy + tick));
        for (double y = 0; y <= height; y += step) painter.drawLine(QPointF(cx - tick, y), QPointF(cx + tick, y));
    }
    if (guides_enabled) {
        const QPen pen(QColor(62, 196, 222, 130), w);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, guide_horizon_y), QPointF(width, guide_horizon_y));
        const std::array<QPointF, 8> targets{
            QPointF(0, 0),         QPointF(width, 0),          QPointF(0, height),     QPointF(width, height),
            QPointF(width / 2, 0), QPointF(width / 2, height), QPointF(0, height / 2), QPointF(width, height / 2)};
        // The clamp keeps the index into guide_points between 0 and 2 whatever the mode holds;
        // mode 0 leaves just the horizon line.
        const int count = std::clamp(guide_mode, 0, 3);
        for (int i = 0; i < count; ++i) {
            painter.setPen(pen);
            for (const QPointF& target : targets) painter.drawLine(guide_points[i], target);
            painter.setBrush(i < 2 ? QColor(0xF2, 0xC9, 0x4C) : QColor(0xE8, 0x79, 0xC7));
            draw_disc(painter, guide_points[i], 6.0 / s);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();
}

}  // namespace ov
