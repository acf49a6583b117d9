// Lattice warp: a lattice of control points over the selection bends the
// selected pixels, two affine triangles per cell. Drags update a reduced
// preview; the commit redraws at full resolution as one raster command.

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/canvas/canvas_view.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Measured on screen: _begin_warp converts it with the view scale before comparing it with lattice
// distances.
constexpr double WARP_PICK_PIXELS = 12.0;
// Limits the longer side of the preview image only; the commit draws from the full-size source
// image.
constexpr int WARP_PREVIEW_MAX_SIDE = 768;
// A lattice point must move farther than this from its rest position before a commit counts the
// mesh as deformed.
constexpr double WARP_DEFORMATION_EPSILON = 0.0001;
// Lower limit for values that are later divided by: the triangle determinant in _triangle_affine
// and the sides of the selection box in _warp_map_point.
constexpr double WARP_DEGENERATE_EPSILON = 1e-9;

const QString& default_warp_mode() {
    static const QString mode = QStringLiteral("Lattice 3 x 3");
    return mode;
}

// The smallest whole-pixel rectangle holding `rect`; empty for an empty one.
QRect whole_pixel_rect(const QRectF& rect) {
    if (rect.isEmpty()) return {};
    // Floor and ceil push the edges outward: 2.3 to 5.1 becomes 2 to 6, a width of 4. A plain cast
    // rounds toward zero, which would move a left edge of -2.3 inward to -2 instead of -3.
    const int left = static_cast<int>(std::floor(rect.left()));
    const int top = static_cast<int>(std::floor(rect.top()));
    const int right = static_cast<int>(std::ceil(rect.right()));
    const int bottom = static_cast<int>(std::ceil(rect.bottom()));
    return QRect(left, top, right - left, bottom - top);
}

// std::clamp requires the low bound not to exceed the high one, so the area must not have a
// negative width or height.
QPointF clamped_into(QPointF point, const QRectF& area) {
    return QPointF(std::clamp(point.x(), area.left(), area.right()), std::clamp(point.y(), area.top(), area.bottom()));
}

QList<QPointF> shifted(const QList<QPointF>& points, QPointF offset) {
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF& p : points) out.append(p + offset);
    return out;
}

}  // namespace

// ---- Lattice geometry -------------------------------------------------------------

std::pair<int, int> RasterCanvas::_warp_dimensions(const QString& mode) {
    const QString text = mode.trimmed().toLower().replace(QChar(0x00D7), QLatin1Char('x'));
    // The first match wins, so the order of these tests matters: text holding both 4 and 5 gives 5
    // x 5. Text that matches nothing, including the default mode, ends at 3 x 3.
    if (text.contains(QLatin1Char('5'))) return {5, 5};
    if (text.contains(QLatin1Char('4'))) return {4, 4};
    if (text.contains(QLatin1Char('2')) || text.contains(QLatin1String("free")) ||
        text.contains(QLatin1String("perspective"))) {
        return {2, 2};
    }
    return {3, 3};
}

// Points are stored row by row, so the point at row r and column c has index r * columns + c. The
// painting, mapping and outline code all index the lattice this way. Bounds from 0 to 100 with
// three columns give x values 0, 50 and 100.
QList<QPointF> RasterCanvas::_warp_grid_points(const QRectF& bounds, int rows, int columns) {
    QList<QPointF> points;
    if (rows <= 0 || columns <= 0) return points;
    points.reserve(rows * columns);
    // The minimum of 1 avoids a division by zero for a single column or row, whose points then lie
    // on the left or top edge.
    const double column_span = std::max(1, columns - 1);
    const double row_span = std::max(1, rows - 1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            points.append(QPointF(bounds.left() + bounds.width() * c / column_span,
                                  bounds.top() + bounds.height() * r / row_span));
        }
    }
    return points;
}

// Solves for the affine map that carries three source corners onto three target corners. Working
// with edge vectors from the first corner removes the translation, leaving two small linear
// systems with the same determinant. A source triangle with almost no area has no usable solution
// and gives nullopt.
std::optional<QTransform> RasterCanvas::_triangle_affine(const std::array<QPointF, 3>& source,
                                                         const std::array<QPointF, 3>& target) {
    const QPointF u = source[1] - source[0];
    const QPointF v = source[2] - source[0];
    const QPointF U = target[1] - target[0];
    const QPointF V = target[2] - target[0];
    const double det = u.x() * v.y() - v.x() * u.y();
    // The comparison is negated so that a NaN determinant is rejected too.
    if (!(std::abs(det) > WARP_DEGENERATE_EPSILON)) return std::nullopt;
    // x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    const double m11 = (U.x() * v.y() - V.x() * u.y()) / det;
    const double m21 = (V.x() * u.x() - U.x() * v.x()) / det;
    const double m12 = (U.y() * v.y() - V.y() * u.y()) / det;
    const double m22 = (V.y() * u.x() - U.y() * v.x()) / det;
    // The translation is whatever still separates the first corners after the linear part. For
    // source (0,0), (10,0), (0,10) and target (5,5), (25,5), (5,15), det is 100, m11 is 2, m22 is
    // 1, the cross terms are 0, and dx and dy are both 5.
    const double dx = target[0].x() - m11 * source[0].x() - m21 * source[0].y();
    const double dy = target[0].y() - m12 * source[0].x() - m22 * source[0].y();
    return QTransform(m11, m12, m21, m22, dx, dy);
}

// Source points are in the image's own pixels and target points in the painter's current
// coordinates. For each triangle the whole image is drawn through that triangle's affine map, and
// the clip lets only the triangle itself show.
void RasterCanvas::_paint_warp_image(QPainter& painter, const QImage& image, const QList<QPointF>& source_points,
                                     const QList<QPointF>& target_points, int rows, int columns, double opacity,
                                     bool smooth) {
    if (image.isNull() || rows < 2 || columns < 2) return;
    // Both lists must match the lattice size exactly, since the indexes below are not checked
    // again. The cast widens the product before it is multiplied.
    const qsizetype count = static_cast<qsizetype>(rows) * columns;
    if (source_points.size() != count || target_points.size() != count) return;
    // std::clamp passes NaN through unchanged, so NaN is replaced by full opacity first.
    const double alpha = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
    for (int r = 0; r + 1 < rows; ++r) {
        for (int c = 0; c + 1 < columns; ++c) {
            const int tl = r * columns + c;
            const int tr = tl + 1;
            const int bl = (r + 1) * columns + c;
            const int br = bl + 1;
            // Both triangles use the diagonal from tl to br, so their maps agree along it. In a
            // lattice with three columns the first cell splits into 0, 1, 4 and 0, 4, 3.
            const std::array<std::array<int, 3>, 2> triangles{{{tl, tr, br}, {tl, br, bl}}};
            for (const auto& triangle : triangles) {
                const std::array<QPointF, 3> source{source_points[triangle[0]], source_points[triangle[1]],
                                                    source_points[triangle[2]]};
                const std::array<QPointF, 3> target{target_points[triangle[0]], target_points[triangle[1]],
                                                    target_points[triangle[2]]};
                const std::optional<QTransform> affine = _triangle_affine(source, target);
                // A collapsed source triangle is skipped without giving up the rest of the mesh.
                if (!affine) continue;
                QPainterPath clip;
                clip.addPolygon(QPolygonF{target[0], target[1], target[2]});
                clip.closeSubpath();
                // The clip intersects and the transform multiplies what is already set, so without
                // a save and restore for each triangle they would pile up from one to the next.
                painter.save();
                painter.setOpacity(alpha);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                // An antialiased clip leaves a half-covered seam where two
                // triangles meet; aliased clips share the edge pixels exactly.
                painter.setRenderHint(QPainter::Antialiasing, false);
                // The clip is set before the affine map because its corners are target points. Set
                // afterwards, it would be read in source image coordinates and cut the wrong area.
                painter.setClipPath(clip, Qt::IntersectClip);
                painter.setTransform(*affine, true);
                painter.drawImage(QPointF(0, 0), image);
                painter.restore();
            }
        }
    }
}

// Finds where the point lies in the original selection box, picks the matching lattice cell and
// blends that cell's four moved corners. With no active warp, a lattice that doesn't fit its
// dimensions or a nearly flat box, the point comes back unchanged.
QPointF RasterCanvas::_warp_map_point(QPointF point) const {
    const int rows = warp_rows;
    const int columns = warp_columns;
    const QList<QPointF>& targets = _warp.warp_target_points;
    if (!_warp.warp_active || targets.isEmpty() || _warp.warp_source_points.isEmpty() || rows < 2 || columns < 2 ||
        targets.size() != static_cast<qsizetype>(rows) * columns) {
        return point;
    }
    const QRectF box = _warp.warp_original_selection.boundingRect();
    if (box.width() < WARP_DEGENERATE_EPSILON || box.height() < WARP_DEGENERATE_EPSILON) return point;
    // Clamping the fractions puts a point outside the box onto the nearest edge of the mesh.
    const double u = std::clamp((point.x() - box.left()) / box.width(), 0.0, 1.0);
    const double v = std::clamp((point.y() - box.top()) / box.height(), 0.0, 1.0);
    const double su = u * (columns - 1);
    const double sv = v * (rows - 1);
    // The last cell starts at columns - 2. With three columns, u = 1 gives su = 2, which is
    // clamped to cell 1 with lu = 1, so the right-hand corners are used and no index runs past the
    // row.
    const int cell_column = std::clamp(static_cast<int>(std::floor(su)), 0, columns - 2);
    const int cell_row = std::clamp(static_cast<int>(std::floor(sv)), 0, rows - 2);
    const double lu = su - cell_column;
    const double lv = sv - cell_row;
    const QPointF tl = targets[cell_row * columns + cell_column];
    const QPointF tr = targets[cell_row * columns + cell_column + 1];
    const QPointF bl = targets[(cell_row + 1) * columns + cell_column];
    const QPointF br = targets[(cell_row + 1) * columns + cell_column + 1];
    // Blends along the upper and lower edges of the cell first, then between those two results.
    const QPointF top = tl + (tr - tl) * lu;
    const QPointF bottom = bl + (br - bl) * lu;
    return top + (bottom - top) * lv;
}

// Bends the outline by moving its vertices through _warp_map_point. Curves arrive already
// flattened into polygons, and the edge between two moved vertices is a straight line.
QPainterPath RasterCanvas::_warped_selection_path() const {
    if (!_warp.warp_active) return _selection.selection_path;
    QPainterPath result;
    for (const QPolygonF& polygon : _warp.warp_original_selection.toSubpathPolygons()) {
        if (polygon.isEmpty()) continue;
        QPolygonF mapped;
        mapped.reserve(polygon.size());
        for (const QPointF& p : polygon) mapped.append(_warp_map_point(p));
        result.addPolygon(mapped);
        result.closeSubpath();
    }
    // The mesh outline stands in when the selection yields no polygons. Otherwise simplified()
    // resolves the overlaps that a folded mesh can cause in the outline.
    if (result.isEmpty()) return _warp_boundary_path();
    return result.simplified();
}

QPainterPath RasterCanvas::_warp_boundary_path() const {
    const int rows = warp_rows;
    const int columns = warp_columns;
    const QList<QPointF>& points = _warp.warp_target_points;
    QPainterPath path;
    if (rows < 1 || columns < 1 || points.size() != static_cast<qsizetype>(rows) * columns) return path;
    QPolygonF outline;
    // Walks the rim once: top row to the right, right column down, bottom row back, left column
    // up. Each leg leaves out corners already added, so a 3 x 3 lattice gives 0, 1, 2, 5, 8, 7, 6,
    // 3.
    for (int c = 0; c < columns; ++c) outline.append(points[c]);
    for (int r = 1; r < rows; ++r) outline.append(points[r * columns + columns - 1]);
    for (int c = columns - 2; c >= 0; --c) outline.append(points[(rows - 1) * columns + c]);
    for (int r = rows - 2; r >= 1; --r) outline.append(points[r * columns]);
    path.addPolygon(outline);
    path.closeSubpath();
    return path;
}

// ---- Dragging ---------------------------------------------------------------------

void RasterCanvas::_begin_warp(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (!_warp.warp_active) return;
        const double reach = screen_distance(WARP_PICK_PIXELS, view_scale());
        const QList<QPointF>& targets = _warp.warp_target_points;
        int picked = -1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 0; i < targets.size(); ++i) {
            const double d = std::hypot(targets[i].x() - point.x(), targets[i].y() - point.y());
            // With <=, the later of two equally near points is picked, for example when lattice
            // points lie on top of each other.
            if (d <= reach && d <= best) {
                best = d;
                picked = i;
            }
        }
        const bool control = modifiers.testFlag(Qt::ControlModifier);
        // A point within reach takes priority, so holding Ctrl over it still drags that point
        // alone. The hit test uses the mesh in its current shape, not the original selection.
        const bool drag_all = picked < 0 && control && _warp_boundary_path().contains(point);
        if (picked < 0 && !drag_all) {
            Q_EMIT status_changed(
                QStringLiteral("Drag a lattice point, or Ctrl-drag inside the mesh to move all points"));
            return;
        }
        _warp.warp_dragging = true;
        _warp.warp_drag_all = drag_all;
        _warp.warp_drag_index = picked;
        // Unlike the drag index, this one outlives the drag, so nudge_selection_warp can move the
        // point afterwards. Dragging the whole mesh sets it to -1, which leaves nothing to nudge.
        _warp.warp_selected_index = picked;
        _warp.warp_drag_start = point;
        // Snapshot of the lattice at the press. _update_warp works out every position from it, so
        // rounding and clamping don't build up over many mouse moves.
        _warp.warp_drag_original = targets;
        setCursor(Qt::ClosedHandCursor);
        update();
    });
}

void RasterCanvas::_update_warp(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        if (!_warp.warp_active || !_warp.warp_dragging) return;
        // This is the full offset since the press, not since the last move, so pressing or
        // releasing Shift during the drag takes effect at once.
        QPointF delta = point - _warp.warp_drag_start;
        if (modifiers.testFlag(Qt::ShiftModifier)) {
            // Shift keeps only the larger axis, and a tie stays horizontal: (12, -5) becomes (12,
            // 0).
            if (std::abs(delta.x()) >= std::abs(delta.y())) {
                delta.setY(0.0);
            } else {
                delta.setX(0.0);
            }
        }
        const QRectF workspace = _workspace_rect();
        const QList<QPointF>& original = _warp.warp_drag_original;
        QList<QPointF>& targets = _warp.warp_target_points;
        if (original.size() != targets.size()) return;
        if (_warp.warp_drag_all) {
            // Each point is clamped on its own, so pushing the mesh against the workspace edge
            // squeezes it. Moving back within the same drag restores the shape, because the
            // snapshot is untouched.
            for (int i = 0; i < original.size(); ++i) targets[i] = clamped_into(original[i] + delta, workspace);
        } else if (_warp.warp_drag_index >= 0 && _warp.warp_drag_index < targets.size()) {
            const int index = _warp.warp_drag_index;
            targets[index] = clamped_into(original[index] + delta, workspace);
        }
        update();
    });
}

// Ends only the drag: the moved targets and the selected point stay, and the warp remains active
// until it is committed or cancelled.
void RasterCanvas::_finish_warp_drag() {
    _guarded([&] {
        if (!_warp.warp_dragging) return;
        _warp.warp_dragging = false;
        _warp.warp_drag_all = false;
        _warp.warp_drag_index = -1;
        _warp.warp_drag_original.clear();
        setCursor(Qt::CrossCursor);
        Q_EMIT status_changed(QStringLiteral("Selection Warp preview updated. Enter applies, Esc cancels"));
        update();
    });
}

// warp_mode, warp_rows and warp_columns live outside WarpState and keep their values.
void RasterCanvas::_clear_warp_state() { _warp = WarpState{}; }

// ---- Activation, reset, nudge and cancel --------------------------------------------

bool RasterCanvas::activate_selection_warp(const QString& mode) {
    // Every check that can fail comes before the old warp state is cleared, so a refused
    // activation leaves a running warp in place. The selection may still have changed, since an
    // empty one is replaced by select_all.
    return _guarded_value(false, [&] {
        const Layer& active = _project->active_layer();
        if (active.layer_type != QLatin1String("raster")) {
            Q_EMIT status_changed(QStringLiteral("Selection Warp requires an active raster layer"));
            return false;
        }
        if (_project->effective_layer_locked(active)) {
            Q_EMIT status_changed(QStringLiteral("Active layer is locked"));
            return false;
        }
        const QString layer_id = active.id;
        if (_selection.selection_path.isEmpty()) select_all();
        const QPainterPath selection = _selection.selection_path;
        if (selection.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a rectangle or lasso selection before using Warp"));
            return false;
        }
        const QRectF workspace = _workspace_rect();
        const QRectF selection_box = selection.boundingRect();
        // Only the part inside the workspace counts toward the minimum size and the pixels read,
        // while the lattice below spans the full selection box.
        const QRectF bounds = selection_box.intersected(workspace);
        if (bounds.width() < 2.0 || bounds.height() < 2.0) {
            Q_EMIT status_changed(QStringLiteral("Selection is too small to warp"));
            return false;
        }
        // The two extra pixels leave room for the soft selection edge, and the second intersection
        // keeps the region inside the workspace.
        const QRect region = whole_pixel_rect(bounds.adjusted(-2, -2, 2, 2).intersected(workspace));
        const int frame = _project->current_frame;
        QImage source = region.isEmpty() ? QImage()
                                         : _project->render_layer_workspace_region(frame, layer_id, QRectF(region));
        if (source.isNull()) {
            Q_EMIT status_changed(QStringLiteral("Selection Warp could not read the active layer"));
            return false;
        }
        // Either branch leaves source with its own pixels in a format with alpha, which the
        // masking below needs.
        if (source.format() != QImage::Format_ARGB32_Premultiplied) {
            source = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        } else {
            source.detach();
        }
        {
            // The selection goes through a full-size mask because DestinationIn must also reach
            // the pixels outside it. Multiplying by the mask's alpha clears those pixels and keeps
            // partial coverage along the edge.
            QImage mask(source.size(), QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            {
                // The inner scope ends this painter before the mask is drawn as an image.
                QPainter mask_painter(&mask);
                mask_painter.setRenderHint(QPainter::Antialiasing);
                mask_painter.fillPath(selection.translated(-QPointF(region.topLeft())), Qt::white);
            }
            QPainter painter(&source);
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(0, 0, mask);
        }

        const QString stored_mode = mode.isEmpty() ? default_warp_mode() : mode;
        const auto [rows, columns] = _warp_dimensions(stored_mode);
        const QList<QPointF> rest = _warp_grid_points(selection_box, rows, columns);
        // The same lattice measured from the corner of the source image: with the region at (98,
        // 48), the point (100, 50) becomes (2, 2).
        const QList<QPointF> image_points = shifted(rest, -QPointF(region.topLeft()));

        const double longer = std::max(source.width(), source.height());
        // Never enlarges: a longer side of 1536 gives 0.5, and one of 500 stays at 1.
        double scale = std::min(1.0, WARP_PREVIEW_MAX_SIDE / std::max(1.0, longer));
        QImage preview;
        if (scale < 0.999) {
            const int width = std::max(1, static_cast<int>(round_half_even(source.width() * scale)));
            const int height = std::max(1, static_cast<int>(round_half_even(source.height() * scale)));
            preview = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } else {
            preview = source.copy();
            // A scale just below 1 isn't worth resampling, so it is set to exactly 1 to keep the
            // preview points in step with the unscaled copy.
            scale = 1.0;
        }
        QList<QPointF> preview_points;
        preview_points.reserve(image_points.size());
        for (const QPointF& p : image_points) preview_points.append(p * scale);

        // Must come before the assignments below, which it would otherwise wipe out.
        _clear_warp_state();
        warp_mode = stored_mode;
        warp_rows = rows;
        warp_columns = columns;
        _warp.warp_active = true;
        // Source and target start out equal. Only the targets move; the source points stay as the
        // rest shape for reset and for the deformation test in the commit.
        _warp.warp_source_points = rest;
        _warp.warp_target_points = rest;
        _warp.warp_source_image_points = image_points;
        _warp.warp_preview_image_points = preview_points;
        _warp.warp_source_image = source;
        _warp.warp_preview_image = preview;
        _warp.warp_source_region = region;
        _warp.warp_original_selection = selection;
        // Frame and layer are recorded so that the commit can tell whether the captured pixels
        // still belong to what is being edited.
        _warp.warp_frame = frame;
        _warp.warp_layer_id = layer_id;
        _tool_mode = QStringLiteral("warp");
        setCursor(Qt::CrossCursor);
        update();
        Q_EMIT status_changed(QStringLiteral("Selection Warp ready: %1 x %2 lattice. Drag points, Ctrl-drag moves "
                                             "mesh, Enter applies, Esc cancels")
                                  .arg(rows)
                                  .arg(columns));
        return true;
    });
}

bool RasterCanvas::reset_selection_warp() {
    return _guarded_value(false, [&] {
        if (!_warp.warp_active) return false;
        _warp.warp_target_points = _warp.warp_source_points;
        // Also drops the selected point, so nudging does nothing until a point is picked again.
        // The warp itself stays active.
        _warp.warp_selected_index = -1;
        update();
        Q_EMIT status_changed(QStringLiteral("Selection Warp mesh reset"));
        return true;
    });
}

bool RasterCanvas::nudge_selection_warp(double delta_x, double delta_y) {
    return _guarded_value(false, [&] {
        const int index = _warp.warp_selected_index;
        if (!_warp.warp_active || index < 0 || index >= _warp.warp_target_points.size()) return false;
        // NaN would pass through the clamp into the lattice, and an infinite step would throw the
        // point to the workspace edge.
        if (!std::isfinite(delta_x) || !std::isfinite(delta_y)) return false;
        QPointF& point = _warp.warp_target_points[index];
        point = clamped_into(point + QPointF(delta_x, delta_y), _workspace_rect());
        update();
        Q_EMIT status_changed(QStringLiteral("Selection Warp point nudged"));
        return true;
    });
}

bool RasterCanvas::cancel_selection_warp() {
    return _guarded_value(false, [&] {
        if (!_warp.warp_active) return false;
        // The layer's pixels aren't written before the commit, so dropping the state is enough to
        // undo the warp.
        _clear_warp_state();
        _tool_mode = QStringLiteral("transform");
        _update_transform_cursor();
        update();
        Q_EMIT status_changed(QStringLiteral("Selection Warp cancelled"));
        return true;
    });
}

// ---- Commit -----------------------------------------------------------------------

bool RasterCanvas::commit_selection_warp() {
    return _guarded_value(false, [&] {
        if (!_warp.warp_active) return false;
        if (_project->current_frame != _warp.warp_frame || _project->active_layer().id != _warp.warp_layer_id) {
            cancel_selection_warp();
            // cancel_selection_warp has just sent its own message; this one follows it so that the
            // reason is the last thing reported.
            Q_EMIT status_changed(QStringLiteral("Selection Warp cancelled because the active frame or layer changed"));
            return false;
        }
        const QList<QPointF>& rest = _warp.warp_source_points;
        const QList<QPointF>& targets = _warp.warp_target_points;
        bool deformed = false;
        for (int i = 0; i < targets.size() && i < rest.size(); ++i) {
            const QPointF d = targets[i] - rest[i];
            // One moved point is enough. An undeformed mesh is refused, but the warp stays active.
            if (std::hypot(d.x(), d.y()) > WARP_DEFORMATION_EPSILON) {
                deformed = true;
                break;
            }
        }
        if (!deformed) {
            Q_EMIT status_changed(QStringLiteral("Selection Warp has no deformation to apply"));
            return false;
        }
        // A lock set after activation keeps the warp for a later commit.
        if (_pixel_edit_refused(QStringLiteral("Selection Warp requires an active raster layer"),
                                QStringLiteral("Active layer is locked"))) {
            return false;
        }

        // Must be computed while the warp is active, since _warped_selection_path returns the
        // plain selection once the state is cleared.
        const QPainterPath target_outline = _warped_selection_path();
        QRectF target_bounds = target_outline.boundingRect();
        // united() ignores a null rectangle, so each point is given a size of 1 x 1 to be counted.
        for (const QPointF& p : targets) target_bounds = target_bounds.united(QRectF(p, QSizeF(1, 1)));
        // Covers both places that change: where the pixels are erased and where the bent ones
        // land, plus a margin for soft edges.
        const QRectF dirty = _warp.warp_original_selection.boundingRect().united(target_bounds).adjusted(-4, -4, 4, 4);
        const QRect region = whole_pixel_rect(dirty.intersected(_workspace_rect()));
        if (region.isEmpty()) return false;

        PixelEdit edit = _open_pixel_edit(true);
        std::optional<HistoryCommand> command;
        try {
            // The capture comes before the layer is read and written, and the steps after it use
            // edit.region rather than the region asked for.
            if (!_capture_pixel_edit(edit, QRectF(region))) return false;
            QImage patch = _project->render_layer_workspace_region(edit.frame, edit.layer_id, edit.region);
            if (patch.isNull()) {
                edit.undo.reset();
                // Only a key that this edit created is removed; one that existed before stays.
                if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                    _project->clear_frame_key(edit.frame, edit.layer_id);
                }
                Q_EMIT status_changed(QStringLiteral("Selection Warp could not read the active layer"));
                return false;
            }
            {
                const QPointF origin = edit.region.topLeft();
                QPainter painter(&patch);
                painter.setRenderHint(QPainter::Antialiasing);
                // The original selection is erased first and the bent pixels are drawn second. In
                // the reverse order the erase would also remove bent pixels lying over the old
                // area.
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                painter.fillPath(_warp.warp_original_selection.translated(-origin), Qt::white);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // Source points are relative to the image captured at activation, while targets
                // are shifted to this patch's corner; the two origins usually differ.
                _paint_warp_image(painter, _warp.warp_source_image, _warp.warp_source_image_points,
                                  shifted(targets, -origin), warp_rows, warp_columns, 1.0, true);
            }
            _project->write_layer_workspace_region(edit.frame, edit.layer_id, edit.region, patch);
            // finish() runs after the write and may yield no command, which is handled below as no
            // pixel change.
            command = _merge_offcanvas_command(edit.undo->finish(), edit.frame, edit.layer_id, edit.offcanvas_before,
                                               edit.region);
            edit.undo.reset();
        } catch (...) {
            // Put the key back as it was before the error goes on to the guard.
            _roll_back_pixel_edit(edit);
            throw;
        }

        if (!command) {
            // With nothing to undo, a key created just for this edit would be left behind, so it
            // is cleared. The warp state is kept.
            if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                _project->clear_frame_key(edit.frame, edit.layer_id);
            }
            Q_EMIT status_changed(QStringLiteral("Selection Warp made no pixel change"));
            return false;
        }
        // The step belongs to the command, so its flags must be filled in before undo_command
        // sends the command out.
        RasterStep* step = command->raster();
        step->created_key = edit.created;
        step->duplicate_held = edit.created;
        step->held_tiles_copied = edit.held_tiles_copied;
        _project->mark_dirty(edit.frame, edit.layer_id);
        Q_EMIT undo_command(*command);

        // The selection and pivot follow the bent pixels, so the transform tool that takes over
        // works on the new shape.
        _selection.selection_path = target_outline;
        transform_pivot = target_outline.boundingRect().center();
        _clear_warp_state();
        _tool_mode = QStringLiteral("transform");
        _update_transform_cursor();
        invalidate(edit.frame);
        // dirty takes in the old and new areas, so the place the pixels left is refreshed as well.
        refresh_region(dirty);
        Q_EMIT content_changed(edit.frame);
        Q_EMIT selection_changed(!_selection.selection_path.isEmpty());
        Q_EMIT status_changed(QStringLiteral("Selection Warp committed"));
        return true;
    });
}

}  // namespace ov
