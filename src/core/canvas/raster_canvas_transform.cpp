// Pixel transform: the interactive gizmo drag, numeric transforms and flips of
// the selected pixels, pivot editing, the crop to the selection, and the
// gizmo and readout overlays.

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Shared by _begin_transform and apply_selection_transform, so a drag and a numeric transform
// refuse a layer with the same words.
const QString TEXT_LAYER_STATUS =
    QStringLiteral("Pixel transforms require a raster layer; use layer transform keys for text");
const QString LOCKED_STATUS = QStringLiteral("Active layer is locked");
const QString SINGULAR_STATUS = QStringLiteral("Transform refused: a scale of 0 would collapse the selection");
const QString NOT_FINITE_STATUS = QStringLiteral("Transform refused: every value must be a finite number");

// Pairs the key stored in the transform state with the text shown to the user.
struct OperationInfo {
    const char* operation;
    const char* label;
};
// Both the check of a requested operation and its label read this table. A new entry passes those
// two by itself, but it also needs a branch in _update_transform and a place in is_move_kind or
// is_scale_kind, or a drag with it changes nothing.
constexpr std::array<OperationInfo, 7> OPERATIONS{{
    {"move", "Translate XY"},
    {"move_x", "Translate X"},
    {"move_y", "Translate Y"},
    {"scale", "Scale Uniform"},
    {"scale_x", "Scale X"},
    {"scale_y", "Scale Y"},
    {"rotate", "Rotate"},
}};

bool is_operation(const QString& text) {
    return std::any_of(OPERATIONS.begin(), OPERATIONS.end(),
                       [&](const OperationInfo& info) { return text == QLatin1String(info.operation); });
}

// Covers the free move and the two moves bound to an axis. _finish_transform uses it to decide
// that only the translation is applied.
bool is_move_kind(const QString& kind) {
    return kind == QLatin1String("move") || kind == QLatin1String("move_x") || kind == QLatin1String("move_y");
}

bool is_scale_kind(const QString& kind) {
    return kind == QLatin1String("scale") || kind == QLatin1String("scale_x") || kind == QLatin1String("scale_y");
}

double length_of(QPointF v) { return std::hypot(v.x(), v.y()); }

// The smallest whole-pixel rectangle holding `rect`.
QRectF whole_pixels(const QRectF& rect) {
    // An empty rectangle gives a null one, which the caller tests before rendering. Otherwise the
    // edges go outwards: from (1.2, 1.8) to (4.1, 5) becomes (1, 1) to (5, 5).
    if (rect.isEmpty()) return {};
    const double left = std::floor(rect.left());
    const double top = std::floor(rect.top());
    return QRectF(left, top, std::ceil(rect.right()) - left, std::ceil(rect.bottom()) - top);
}

// A turn from +x towards +y; whole quarter turns get exact entries.
QTransform rotation_matrix(double degrees) {
    // fmod keeps the sign, so the index must be wrapped below: -90 gives -1 quarter, which becomes
    // 3, with sine -1 and cosine 0. Reducing the angle first also keeps the cast to int small. The
    // angle must be finite.
    const double turn = std::fmod(degrees, 360.0);
    const double quarters = turn / 90.0;
    if (quarters == std::floor(quarters)) {
        // Taken from a table because sines and cosines worked out from an angle may miss 0 and 1
        // by a rounding error. maps_pixel_grid compares the entries exactly and would then fall
        // back to filtering.
        constexpr double sines[] = {0.0, 1.0, 0.0, -1.0};
        constexpr double cosines[] = {1.0, 0.0, -1.0, 0.0};
        const int q = floor_mod(static_cast<int>(quarters), 4);
        return QTransform(cosines[q], sines[q], -sines[q], cosines[q], 0.0, 0.0);
    }
    QTransform rotate;
    rotate.rotate(turn);
    return rotate;
}

// Scale and rotation about `center`, then the translation.
QTransform transform_about(QPointF center, double translate_x, double translate_y, double rotation, double scale_x,
                           double scale_y) {
    const QTransform rotate = rotation_matrix(rotation);
    // The factors apply from left to right: centre to the origin, scale, rotate, then back with
    // the translation added. With centre (10, 10), scale 2 and translation (5, 0), the point (12,
    // 10) becomes (2, 0), then (4, 0), then (19, 10).
    return QTransform::fromTranslate(-center.x(), -center.y()) * QTransform::fromScale(scale_x, scale_y) * rotate *
           QTransform::fromTranslate(center.x() + translate_x, center.y() + translate_y);
}

// An opaque white, aliased mask of `path` over an image of `size`.
QImage selection_mask(const QSize& size, const QPainterPath& path) {
    QImage mask(size, argb32());
    mask.fill(Qt::transparent);
    QPainter painter(&mask);
    // Without antialiasing each mask pixel is either fully in or fully out. The lifted pixels and
    // the hole they leave then complement each other, with no half-transparent seam along the
    // edge.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillPath(path, Qt::white);
    return mask;
}

// Keeps the pixels of `image` under the mask and clears the rest.
void keep_masked(QImage& image, const QImage& mask) {
    QPainter painter(&image);
    // DestinationIn multiplies the image's alpha by that of the mask. Only pixels under the drawn
    // mask are affected, so the mask must be as large as the image.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask);
}

// Whether the mapping sends every pixel centre onto a pixel centre (quarter
// turns, mirrors and whole-pixel moves). Those are copied without filtering,
// which keeps them exact where the filtered path would round.
bool maps_pixel_grid(const QTransform& m) {
    // The types are ordered by complexity, so this rejects shear and perspective before the single
    // entries are looked at.
    if (m.type() > QTransform::TxRotate) return false;
    auto unit_or_zero = [](double v) { return v == 0.0 || v == 1.0 || v == -1.0; };
    if (!unit_or_zero(m.m11()) || !unit_or_zero(m.m12()) || !unit_or_zero(m.m21()) || !unit_or_zero(m.m22())) {
        return false;
    }
    // Entries of 0 and 1 alone could still collapse an axis, such as m11 = 1 with the others 0. A
    // determinant of 1 or -1 leaves just the quarter turns and their mirrors.
    if (std::abs(m.m11() * m.m22() - m.m12() * m.m21()) != 1.0) return false;
    // One centre is enough, since these matrices shift the others by whole steps. A move by 3
    // sends 0.5 to 3.5 and passes. A mirror about x = 10.25 sends 0.5 to 20, on a pixel edge, and
    // fails.
    const QPointF centre = m.map(QPointF(0.5, 0.5));
    auto on_centre = [](double v) { return std::abs(v - std::floor(v) - 0.5) <= 1e-9; };
    return on_centre(centre.x()) && on_centre(centre.y());
}

// Adding 0.0 turns a negative zero into a positive one, so an untouched value reads +0.0 and not
// -0.0.
QString signed_one_decimal(double value) { return QString::asprintf("%+.1f", value + 0.0); }
QString one_decimal(double value) { return QString::asprintf("%.1f", value + 0.0); }

}  // namespace

// ---- Labels, geometry and hit testing ----------------------------------------

QString RasterCanvas::_transform_label(const QString& operation) {
    for (const OperationInfo& info : OPERATIONS) {
        if (operation == QLatin1String(info.operation)) return QString::fromLatin1(info.label);
    }
    // An unknown or empty operation is labelled like the plain move.
    return QStringLiteral("Translate XY");
}

// Without a pivot argument the stored pivot is used, which is what hit testing needs. The drawing
// code passes the pivot as moved by the running drag.
RasterCanvas::TransformGizmoGeometry RasterCanvas::_transform_gizmo_geometry(std::optional<QPointF> pivot) const {
    // The size of one screen pixel in canvas units, so the gizmo keeps its size on screen. At view
    // scale 2 it is 0.5 and the axes are 36 units long, drawn as 72 pixels.
    const double s = 1.0 / std::max(0.02, view_scale());
    TransformGizmoGeometry g;
    g.pivot = pivot.value_or(transform_pivot);
    g.length = 72.0 * s;
    g.x_end = g.pivot + QPointF(g.length, 0.0);
    // Canvas y grows downwards, so the y arm gets a negative offset to point up.
    g.y_end = g.pivot + QPointF(0.0, -g.length);
    g.uniform_end = g.pivot + QPointF(0.72 * g.length, -0.72 * g.length);
    g.center_radius = 8.0 * s;
    g.handle_radius = 7.0 * s;
    g.ring_radius = 50.0 * s;
    g.hit_radius = 10.0 * s;
    return g;
}

double RasterCanvas::_distance_to_segment(QPointF point, QPointF start, QPointF end) {
    const QPointF d = end - start;
    const double squared = d.x() * d.x() + d.y() * d.y();
    // Start and end coincide, so there is no direction to project on and the distance to the start
    // is returned; this also avoids dividing by zero.
    if (squared <= 1e-12) return length_of(point - start);
    const QPointF v = point - start;
    // The projection is clamped to the segment. For the segment (0, 0) to (10, 0), the point (3,
    // 4) gives t 0.3 and distance 4, while (13, 4) gives t 1 and distance 5, measured from the
    // end.
    const double t = std::clamp((v.x() * d.x() + v.y() * d.y()) / squared, 0.0, 1.0);
    return length_of(point - (start + d * t));
}

QString RasterCanvas::_hit_transform_gizmo(QPointF point) const {
    if (_selection.selection_path.isEmpty()) return {};
    const TransformGizmoGeometry g = _transform_gizmo_geometry();
    const double hit = g.hit_radius;
    // The order settles overlaps. The end handles come first because they sit on the ends of the
    // axis lines. The ring comes before the lines, so where it crosses an axis a press rotates.
    if (length_of(point - g.x_end) <= hit) return QStringLiteral("scale_x");
    if (length_of(point - g.y_end) <= hit) return QStringLiteral("scale_y");
    if (length_of(point - g.uniform_end) <= hit) return QStringLiteral("scale");
    const double from_pivot = length_of(point - g.pivot);
    // In screen pixels the centre reaches 8 + 3.5 = 11.5 from the pivot, the ring catches 50 plus
    // or minus 7.2, and the axis lines catch 6.5 to each side.
    if (from_pivot <= g.center_radius + 0.35 * hit) return QStringLiteral("move");
    if (std::abs(from_pivot - g.ring_radius) <= 0.72 * hit) return QStringLiteral("rotate");
    if (_distance_to_segment(point, g.pivot + QPointF(g.center_radius, 0.0), g.x_end) <= 0.65 * hit) {
        return QStringLiteral("move_x");
    }
    if (_distance_to_segment(point, g.pivot - QPointF(0.0, g.center_radius), g.y_end) <= 0.65 * hit) {
        return QStringLiteral("move_y");
    }
    return {};
}

double RasterCanvas::_bounded_interactive_scale(double value) {
    const double bounded = std::clamp(value, -20.0, 20.0);
    // Keeps the scale away from zero but preserves its sign, so dragging across the pivot mirrors
    // the pixels instead of collapsing them: 0.01 gives 0.02, -0.01 gives -0.02 and 0 gives 0.02.
    // Values past 20 in either direction stop there.
    if (std::abs(bounded) < 0.02) return bounded < 0 ? -0.02 : 0.02;
    return bounded;
}

// ---- Interactive drag ----------------------------------------------------------

void RasterCanvas::_begin_transform(QPointF point, Qt::KeyboardModifiers modifiers) {
    _guarded([&] {
        const Layer& active = _project->active_layer();
        if (active.layer_type != QLatin1String("raster")) {
            Q_EMIT status_changed(TEXT_LAYER_STATUS);
            return;
        }
        // Without a selection the drag works on whatever select_all selects. The second test ends
        // the drag if that is still nothing, or if the layer is locked.
        if (_selection.selection_path.isEmpty()) select_all();
        if (_selection.selection_path.isEmpty() || _project->effective_layer_locked(_project->active_layer())) return;

        auto& t = _transform;
        // Moving the pivot changes no pixels: nothing is lifted and transforming is not set here,
        // so this path leaves the transform values alone.
        if (t.pivot_edit_mode || modifiers.testFlag(Qt::AltModifier)) {
            t.pivot_dragging = true;
            transform_pivot = point;
            t.transform_hover_kind = QStringLiteral("pivot");
            setCursor(Qt::CrossCursor);
            Q_EMIT status_changed(QStringLiteral("Transform pivot moving"));
            update();
            return;
        }

        // A handle under the pointer wins over the modifier keys. Elsewhere Shift rotates and Ctrl
        // scales, and with neither the operation chosen by set_transform_operation applies.
        QString operation = _hit_transform_gizmo(point);
        if (operation.isEmpty()) {
            if (modifiers.testFlag(Qt::ShiftModifier)) {
                operation = QStringLiteral("rotate");
            } else if (modifiers.testFlag(Qt::ControlModifier)) {
                operation = QStringLiteral("scale");
            } else {
                operation = transform_operation;
            }
        }
        t.transforming = true;
        // The values of the last transform are reset here, because the readout shows them and
        // _finish_transform applies them even if the pointer does not move.
        t.transform_start = point;
        t.transform_translate = QPointF();
        t.transform_rotation = 0.0;
        t.transform_scale = 1.0;
        t.transform_scale_x = 1.0;
        t.transform_scale_y = 1.0;
        t.transform_kind = operation;
        t.transform_hover_kind = operation;
        setCursor(_cursor_for_transform(operation));

        // The selected pixels are lifted once; moves only rebuild the matrix.
        const QRectF region = whole_pixels(
            _selection.selection_path.boundingRect().adjusted(-3, -3, 3, 3).intersected(_workspace_rect()));
        QImage lifted;
        if (!region.isEmpty()) {
            lifted =
                _project->render_layer_workspace_region(_project->current_frame, _project->active_layer_id, region);
        }
        // There is nothing to lift, for instance when the selection lies outside the workspace.
        // Clearing the flag makes _update_transform and _finish_transform ignore the rest of this
        // drag.
        if (lifted.isNull()) {
            t.transforming = false;
            return;
        }
        // The path is shifted into the image's coordinates: with the region at (17, 40), the path
        // point (20, 45) becomes (3, 5). The region starts on whole pixels, so the shift does not
        // move the path against the pixel grid.
        keep_masked(lifted, selection_mask(lifted.size(), _selection.selection_path.translated(-region.topLeft())));
        t.transform_preview_image = lifted;
        t.transform_preview_origin = region.topLeft();
        t.transform_matrix = QTransform();
        Q_EMIT status_changed(QStringLiteral("Transform: %1").arg(_transform_label(operation)));
        update();
    });
}

void RasterCanvas::_update_transform(QPointF point) {
    _guarded([&] {
        auto& t = _transform;
        if (!t.transforming) return;
        // Each step is measured from the press and the matrix rebuilt from scratch, so steps do
        // not add up. The pixels of the layer stay as they are until the drag ends.
        const QPointF delta = point - t.transform_start;
        const QPointF pivot = transform_pivot;
        const QString& kind = t.transform_kind;
        QTransform matrix;
        if (is_move_kind(kind)) {
            QPointF translate = delta;
            // The axis-bound moves drop the other component, so a slanted drag still moves along
            // one axis.
            if (kind == QLatin1String("move_x")) translate.setY(0.0);
            if (kind == QLatin1String("move_y")) translate.setX(0.0);
            t.transform_translate = translate;
            matrix = QTransform::fromTranslate(translate.x(), translate.y());
        } else if (kind == QLatin1String("rotate")) {
            const QPointF now = point - pivot;
            const QPointF start = t.transform_start - pivot;
            // The angle swept around the pivot since the press. It can jump by 360 degrees when
            // the pointer crosses the negative x axis, but the mapping is the same for both
            // values.
            const double angle = (std::atan2(now.y(), now.x()) - std::atan2(start.y(), start.x())) * 180.0 / M_PI;
            t.transform_rotation = angle;
            matrix = transform_about(pivot, 0, 0, angle, 1, 1);
        } else if (kind == QLatin1String("scale")) {
            // The ratio of the distances from the pivot, now and at the press, so it stays
            // positive and does not mirror. The 0.001 limits cover a press exactly on the pivot.
            const double factor = std::clamp(
                std::max(0.001, length_of(point - pivot)) / std::max(0.001, length_of(t.transform_start - pivot)), 0.02,
                20.0);
            t.transform_scale = factor;
            t.transform_scale_x = factor;
            t.transform_scale_y = factor;
            matrix = transform_about(pivot, 0, 0, 0, factor, factor);
        } else if (kind == QLatin1String("scale_x") || kind == QLatin1String("scale_y")) {
            const bool horizontal = kind == QLatin1String("scale_x");
            const QRectF bounds = _selection.selection_path.boundingRect();
            const double c = horizontal ? t.transform_start.x() - pivot.x() : t.transform_start.y() - pivot.y();
            const double moved = horizontal ? point.x() - pivot.x() : point.y() - pivot.y();
            const double half = std::max(1.0, (horizontal ? bounds.width() : bounds.height()) / 2.0);
            // Normally the ratio of the offsets from the pivot: 50 at the press and 75 now gives
            // 1.5. A press within half a unit of the pivot would make that ratio explode, so the
            // movement is then set against half the selection's size: 20 units on a selection 80
            // wide also gives 1.5.
            const double raw = std::abs(c) >= 0.5 ? moved / c : 1.0 + (horizontal ? delta.x() : delta.y()) / half;
            const double factor = _bounded_interactive_scale(raw);
            // The uniform factor stays at 1 because the axes now differ; the two separate factors
            // carry the result.
            t.transform_scale = 1.0;
            t.transform_scale_x = horizontal ? factor : 1.0;
            t.transform_scale_y = horizontal ? 1.0 : factor;
            matrix = transform_about(pivot, 0, 0, 0, t.transform_scale_x, t.transform_scale_y);
        }
        // A kind that matches no branch leaves the identity, so the preview stays in place.
        t.transform_matrix = matrix;
        update();
    });
}

void RasterCanvas::_finish_transform() {
    _guarded([&] {
        auto& t = _transform;
        if (!t.transforming) return;
        // Cleared first, so a repaint or a second call during the work below no longer sees a
        // running drag.
        t.transforming = false;
        const QString kind = t.transform_kind;
        double translate_x = 0.0;
        double translate_y = 0.0;
        double rotation = 0.0;
        double scale_x = 1.0;
        double scale_y = 1.0;
        // Only the values that belong to the kind of drag are passed on; the others stay neutral.
        // A rotation, for example, carries no translation or scale.
        if (is_move_kind(kind)) {
            translate_x = t.transform_translate.x();
            translate_y = t.transform_translate.y();
        } else if (kind == QLatin1String("rotate")) {
            rotation = t.transform_rotation;
        } else if (is_scale_kind(kind)) {
            scale_x = t.transform_scale_x;
            scale_y = t.transform_scale_y;
        }
        // No pivot is passed, so the stored one is used, the same one the preview was built
        // around. Hence the result lands where the preview showed it.
        apply_selection_transform(translate_x, translate_y, rotation, scale_x, scale_y);
        // The preview is dropped whether or not the transform was applied; after a refusal the
        // canvas shows the untouched pixels again.
        t.transform_preview_image = QImage();
        t.transform_preview_origin = QPointF();
        t.transform_matrix = QTransform();
        t.transform_hover_kind.clear();
        _update_transform_cursor();
        update();
    });
}

void RasterCanvas::_update_transform_cursor(std::optional<QPointF> point) {
    _guarded([&] {
        auto& t = _transform;
        // Pivot editing comes before hit testing, so the handles do not react while the pivot is
        // being placed.
        if (t.pivot_edit_mode || t.pivot_dragging) {
            t.transform_hover_kind = QStringLiteral("pivot");
        } else {
            const QString hover = point ? _hit_transform_gizmo(*point) : QString();
            // The gizmo highlights the hovered part, so a repaint is needed when that part
            // changes, but not for each pointer movement.
            if (hover != t.transform_hover_kind) update();
            t.transform_hover_kind = hover;
        }
        if (_tool_mode == QLatin1String("transform")) setCursor(_transform_cursor());
    });
}

// ---- Applying a transform ------------------------------------------------------

bool RasterCanvas::apply_selection_transform(double translate_x, double translate_y, double rotation, double scale_x,
                                             double scale_y, std::optional<QPointF> pivot) {
    return _guarded_value(false, [&] {
        // NaN or infinity would pass through the matrix into the selection path and the pivot, so
        // they are refused before any state is changed.
        const bool finite = std::isfinite(translate_x) && std::isfinite(translate_y) && std::isfinite(rotation) &&
                            std::isfinite(scale_x) && std::isfinite(scale_y) &&
                            (!pivot || (std::isfinite(pivot->x()) && std::isfinite(pivot->y())));
        if (!finite) {
            Q_EMIT status_changed(NOT_FINITE_STATUS);
            return false;
        }
        // A singular mapping would fold the selected pixels away.
        if (qFuzzyIsNull(scale_x * scale_y)) {
            // The test looks at the product of both scales, with a threshold of 1e-12. The
            // smallest scale a drag can give, 0.02 on both axes, has the product 0.0004 and
            // passes.
            Q_EMIT status_changed(SINGULAR_STATUS);
            return false;
        }
        if (_warp.warp_active) _clear_warp_state();
        if (_pixel_edit_refused(TEXT_LAYER_STATUS, LOCKED_STATUS)) return false;
        const double tolerance = 1e-9;
        // A transform that leaves everything in place ends here, before an edit is opened, so a
        // mere click on the gizmo adds no undo step.
        if (std::abs(translate_x) <= tolerance && std::abs(translate_y) <= tolerance &&
            std::abs(rotation) <= tolerance && std::abs(scale_x - 1.0) <= tolerance &&
            std::abs(scale_y - 1.0) <= tolerance) {
            Q_EMIT status_changed(QStringLiteral("No transform change"));
            return false;
        }
        if (_selection.selection_path.isEmpty()) select_all();
        if (_selection.selection_path.isEmpty()) return false;

        PixelEdit edit = _open_pixel_edit(true);
        const QPointF center = pivot.value_or(transform_pivot);
        const QTransform mapping = transform_about(center, translate_x, translate_y, rotation, scale_x, scale_y);
        const QPainterPath& selection = _selection.selection_path;
        const QPainterPath mapped_selection = mapping.map(selection);
        // Covers the place the pixels leave and the place they land, plus a margin of 4. A
        // selection from x 10 to 20 moved by 100 gives 6 to 124. Too small an area would cut off
        // moved pixels and miss them in the undo data.
        const QRectF dirty = selection.boundingRect().united(mapped_selection.boundingRect()).adjusted(-4, -4, 4, 4);
        // The old content has to be captured before anything is written, since undo and rollback
        // depend on it.
        if (!_capture_pixel_edit(edit, dirty)) return false;

        try {
            QImage patch = _project->render_layer_workspace_region(edit.frame, edit.layer_id, edit.region);
            if (patch.isNull()) {
                // Nothing has been written yet, so the undo data is dropped. A key that was made
                // for this edit is removed too, so that a failed transform leaves no new key
                // behind.
                edit.undo.reset();
                if (edit.created && _project->exact(edit.layer_id, edit.frame)) {
                    _project->clear_frame_key(edit.frame, edit.layer_id);
                }
                return false;
            }
            const QPointF origin = edit.region.topLeft();
            const QImage mask = selection_mask(patch.size(), selection.translated(-origin));
            // Copied before the hole is cut into the patch below. Both steps use the same mask, so
            // each pixel is either moved or left where it is.
            QImage selected = patch.copy();
            keep_masked(selected, mask);
            {
                QPainter painter(&patch);
                // DestinationOut clears the selected pixels in the patch, after which SourceOver
                // lays the moved ones over what remains.
                painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
                painter.drawImage(0, 0, mask);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                // The mapping is in workspace coordinates but the painter works in the patch, so
                // the origin is added before and taken off after. With origin x 100 and a mirror
                // about 120, patch x 10 becomes 110, then 130, then 30.
                const QTransform in_patch = QTransform::fromTranslate(origin.x(), origin.y()) * mapping *
                                            QTransform::fromTranslate(-origin.x(), -origin.y());
                // Filtering is used only where pixels fall between the grid, so moves by whole
                // pixels, quarter turns and mirrors that fit the grid stay exact.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, !maps_pixel_grid(in_patch));
                // Set after the hole has been cut, because the mask is already in patch
                // coordinates and must not be transformed.
                painter.setTransform(in_patch);
                painter.drawImage(0, 0, selected);
            }
            _project->write_layer_workspace_region(edit.frame, edit.layer_id, edit.region, patch);
        } catch (...) {
            // Puts the captured state back, then passes the failure on to the guard around this
            // method.
            _roll_back_pixel_edit(edit);
            throw;
        }

        // When no pixel has changed, the selection and the pivot must stay where they are as well.
        if (!_finish_pixel_edit(edit, dirty, QString(), QStringLiteral("Transform made no pixel change"))) {
            return false;
        }
        // The selection follows its pixels, so a further transform picks up the same ones. The
        // local reference names this very path, so it must not be used for the old outline after
        // this line.
        _selection.selection_path = mapped_selection;
        // Scale and rotation leave the centre in place, so it moves by the translation alone: (10,
        // 10) with a move of (5, 0) becomes (15, 10). A pivot passed by the caller becomes the
        // stored pivot this way.
        transform_pivot = mapping.map(center);
        auto& t = _transform;
        t.transform_translate = QPointF(translate_x, translate_y);
        t.transform_rotation = rotation;
        t.transform_scale_x = scale_x;
        t.transform_scale_y = scale_y;
        // The uniform factor has a meaning only if both axes agree; otherwise it is set to the
        // neutral 1.
        t.transform_scale = std::abs(scale_x - scale_y) <= 1e-9 ? scale_x : 1.0;
        update();
        return true;
    });
}

bool RasterCanvas::flip_selection(bool horizontal) {
    // A mirror is a scale of -1 on one axis about the stored pivot, so all checks and the undo
    // step come from apply_selection_transform. Flipping left to right negates x.
    return _guarded_value(
        false, [&] { return apply_selection_transform(0, 0, 0, horizontal ? -1.0 : 1.0, horizontal ? 1.0 : -1.0); });
}

// ---- Crop ------------------------------------------------------------------------

bool RasterCanvas::crop_active_layer_to_selection() {
    return _guarded_value(false, [&] {
        const QRectF canvas_rect(0, 0, _project->width, _project->height);
        if (_project->active_layer().layer_type != QLatin1String("raster")) {
            Q_EMIT status_changed(QStringLiteral("Crop requires an active raster layer"));
            return false;
        }
        if (_project->effective_layer_locked(_project->active_layer())) {
            Q_EMIT status_changed(LOCKED_STATUS);
            return false;
        }
        if (_selection.selection_path.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a rectangle or lasso selection before cropping"));
            return false;
        }
        // Tests the bounding rectangle, not the outline itself: a lasso whose bounds reach the
        // canvas passes even if its area does not.
        if (!_selection.selection_path.boundingRect().intersects(canvas_rect)) {
            Q_EMIT status_changed(QStringLiteral("The selection is outside the active layer"));
            return false;
        }

        // The canvas image only: a new key copies the held drawing but none of its tiles.
        PixelEdit edit = _open_pixel_edit(true, false);
        // The whole canvas is captured, since a crop can clear pixels anywhere outside the
        // selection.
        if (!_capture_pixel_edit(edit, canvas_rect)) return false;

        QImage& image = *edit.image;
        QImage kept = empty_image(image.width(), image.height());
        {
            QPainter painter(&kept);
            // The path needs no shift here: the canvas image starts at (0, 0), as the selection's
            // coordinates do.
            painter.setClipPath(_selection.selection_path);
            painter.drawImage(0, 0, image);
        }
        {
            QPainter painter(&image);
            // Source replaces each pixel, transparent ones included. The default mode would draw
            // the kept part over the old image and leave everything outside the selection
            // standing. The image is changed in place, as the edit holds a pointer to it.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, kept);
        }
        return _finish_pixel_edit(edit, canvas_rect, QStringLiteral("Active layer cropped to the drawing selection"),
                                  QStringLiteral("Crop made no pixel change"))
            .has_value();
    });
}

// ---- Pivot and operation ---------------------------------------------------------

bool RasterCanvas::set_pivot_edit_mode(bool enabled) {
    return _guarded_value(false, [&] {
        auto& t = _transform;
        // Only switching on needs a selection; switching off works at any time.
        if (enabled && _selection.selection_path.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a rectangle or lasso selection before editing its pivot"));
            // A refused request also ends pivot editing that was still on, so the returned false
            // matches the state.
            t.pivot_edit_mode = false;
            t.pivot_dragging = false;
            _update_transform_cursor();
            return false;
        }
        t.pivot_dragging = false;
        if (enabled) {
            set_tool_mode(QStringLiteral("transform"));
            // Set after the tool switch, so the mode holds whatever the switch does to this flag.
            t.pivot_edit_mode = true;
            Q_EMIT status_changed(
                QStringLiteral("Edit Pivot: drag anywhere to reposition; Shift+D resets to selection center"));
        } else {
            t.pivot_edit_mode = false;
            Q_EMIT status_changed(QStringLiteral("Pivot editing finished"));
        }
        _update_transform_cursor();
        update();
        // Returns the mode now in force, not success: switching it off returns false.
        return t.pivot_edit_mode;
    });
}

bool RasterCanvas::reset_transform_pivot() {
    return _guarded_value(false, [&] {
        if (_selection.selection_path.isEmpty()) {
            Q_EMIT status_changed(QStringLiteral("Create a selection before resetting its pivot"));
            return false;
        }
        // The centre of the bounding rectangle, which for an uneven lasso may lie outside the
        // selected area.
        transform_pivot = _selection.selection_path.boundingRect().center();
        _transform.pivot_dragging = false;
        Q_EMIT status_changed(QStringLiteral("Transform pivot reset to selection center"));
        update();
        return true;
    });
}

void RasterCanvas::set_transform_operation(const QString& operation) {
    _guarded([&] {
        // Spaces around the name and capitals are forgiven: " Scale_X " selects scale_x. An
        // unknown name is ignored and the current operation stays.
        const QString chosen = operation.trimmed().toLower();
        if (!is_operation(chosen)) return;
        auto& t = _transform;
        transform_operation = chosen;
        // The values of the last transform are reset along with the kind, so the readout does not
        // show old numbers under the new label.
        t.transform_kind = chosen;
        t.transform_hover_kind.clear();
        t.transform_translate = QPointF();
        t.transform_rotation = 0.0;
        t.transform_scale = 1.0;
        t.transform_scale_x = 1.0;
        t.transform_scale_y = 1.0;
        set_tool_mode(QStringLiteral("transform"));
        _update_transform_cursor();
        Q_EMIT status_changed(QStringLiteral("Transform: %1").arg(_transform_label(chosen)));
    });
}

// ---- Overlays --------------------------------------------------------------------

void RasterCanvas::_draw_transform_gizmo(QPainter& painter) {
    if (_tool_mode != QLatin1String("transform")) return;
    const auto& t = _transform;
    const double cosmetic_width = 1.0 / std::max(0.02, view_scale());

    if (!_selection.selection_path.isEmpty()) {
        // During a drag the gizmo follows the preview. Rotation and scale keep the pivot fixed, so
        // only a move shifts it.
        const QPointF pivot = t.transforming ? t.transform_matrix.map(transform_pivot) : transform_pivot;
        const TransformGizmoGeometry g = _transform_gizmo_geometry(pivot);
        const double s = 1.0 / std::max(0.02, view_scale());
        const double line_width = std::max(1.8 * cosmetic_width, 1.3 * s);
        // A running drag decides the highlight, then the part under the pointer, then the chosen
        // operation. While the hover kind is the pivot no part matches, so nothing is highlighted.
        const QString active = t.transforming                      ? t.transform_kind
                               : !t.transform_hover_kind.isEmpty() ? t.transform_hover_kind
                                                                   : transform_operation;
        const QColor highlight(0xF5, 0xD3, 0x4F);
        auto color_of = [&](const char* part, const QColor& own) {
            return active == QLatin1String(part) ? highlight : own;
        };
        const QColor x_axis(0xE4, 0x5B, 0x5B);
        const QColor y_axis(0x55, 0xC8, 0x78);
        const QColor outline(0x1E, 0x22, 0x27);
        const double h = g.handle_radius;

        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        auto pen_of = [&](const QColor& color) { return QPen(color, line_width); };

        painter.setPen(pen_of(color_of("rotate", QColor(0xA8, 0x84, 0xE8))));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(g.pivot, g.ring_radius, g.ring_radius);

        // One axis shows two operations: the line and the arrow stand for the move, the square
        // around the end for the scale. Each takes its own highlight, so hovering the square
        // leaves the arrow in the axis colour.
        auto draw_axis = [&](QPointF end, const QPolygonF& arrow, const char* move_part, const char* scale_part,
                             const QColor& own) {
            const QColor move_color = color_of(move_part, own);
            painter.setPen(pen_of(move_color));
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(g.pivot, end);
            painter.setBrush(move_color);
            painter.drawPolygon(arrow);
            painter.setPen(pen_of(color_of(scale_part, own)));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(end.x() - h, end.y() - h, 2 * h, 2 * h));
        };
        draw_axis(
            g.x_end,
            QPolygonF({QPointF(g.x_end.x() + h, g.x_end.y()), QPointF(g.x_end.x() - 0.9 * h, g.x_end.y() - 0.9 * h),
                       QPointF(g.x_end.x() - 0.9 * h, g.x_end.y() + 0.9 * h)}),
            "move_x", "scale_x", x_axis);
        draw_axis(
            g.y_end,
            QPolygonF({QPointF(g.y_end.x(), g.y_end.y() - h), QPointF(g.y_end.x() - 0.9 * h, g.y_end.y() + 0.9 * h),
                       QPointF(g.y_end.x() + 0.9 * h, g.y_end.y() + 0.9 * h)}),
            "move_y", "scale_y", y_axis);

        const QColor diagonal = color_of("scale", QColor(0x55, 0xB9, 0xE8));
        painter.setPen(pen_of(diagonal));
        painter.drawLine(g.pivot, g.uniform_end);
        painter.setBrush(diagonal);
        painter.drawRect(QRectF(g.uniform_end.x() - h, g.uniform_end.y() - h, 2 * h, 2 * h));

        // The centre is drawn last, so that it covers the lines that start at the pivot.
        painter.setPen(pen_of(outline));
        painter.setBrush(color_of("move", QColor(0xF0, 0xF2, 0xF4)));
        painter.drawEllipse(g.pivot, g.center_radius, g.center_radius);
        // The arms of the cross reach 0.62 of the radius, about 5 of 8 screen pixels, and so stay
        // inside the disc.
        const double arm = 0.62 * g.center_radius;
        painter.setPen(QPen(outline, std::max(cosmetic_width, 0.55 * line_width)));
        painter.drawLine(g.pivot - QPointF(arm, 0), g.pivot + QPointF(arm, 0));
        painter.drawLine(g.pivot - QPointF(0, arm), g.pivot + QPointF(0, arm));
        painter.restore();
    }

}

void RasterCanvas::_draw_transform_readout(QPainter& painter) {
    if (_playback || _tool_mode != QLatin1String("transform")) return;
    const auto& t = _transform;
    const bool show_translation = t.transforming || t.transform_kind == QLatin1String("move");
    const QPointF translation = show_translation ? t.transform_translate : QPointF();
    const double x_percent = t.transform_scale_x * 100.0;
    const double y_percent = t.transform_scale_y * 100.0;
    const QString label = _transform_label(t.transforming ? t.transform_kind : transform_operation);
    const QString degree = QString(QChar(0x00B0));
    const QString line1 = QStringLiteral("%1   TX %2   TY %3")
                              .arg(label, signed_one_decimal(translation.x()), signed_one_decimal(translation.y()));
    // The axes share one number when they differ by less than 0.05 percent, about what one decimal
    // can show. Scales of 1.5 on both axes read 150.0%, while 1.5 and 1 are listed separately.
    const QString line2 = std::abs(x_percent - y_percent) < 0.05
                              ? QStringLiteral("Scale %1%   Rotation %2%3")
                                    .arg(one_decimal(x_percent), signed_one_decimal(t.transform_rotation), degree)
                              : QStringLiteral("Scale X %1%  Y %2%   Rotation %3%4")
                                    .arg(one_decimal(x_percent), one_decimal(y_percent),
                                         signed_one_decimal(t.transform_rotation), degree);

    painter.save();
    // The readout is laid out in widget pixels, so the view mapping, clipping and opacity left on
    // the painter are removed; otherwise the text would grow with the zoom or be cut off. The
    // restore at the end brings them back.
    painter.resetTransform();
    painter.setClipping(false);
    painter.setOpacity(1.0);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const double line_height = metrics.height();
    const double width1 = metrics.horizontalAdvance(line1);
    const double width2 = metrics.horizontalAdvance(line2);
    // The 18 leaves 9 pixels on each side of the longer line. Of the 14 in the height, 5 lie above
    // the text and 9 below.
    const double box_width = std::max(width1, width2) + 18.0;
    const double box_height = 2.0 * line_height + 14.0;
    // The box sits 18 pixels right of and below the last pointer position and is held 6 pixels
    // inside the widget. With width 800, box 200 and pointer x 700, 718 is cut to 594. In a widget
    // too small for the box, the inner maximum keeps the clamp's limits in order and the box
    // starts at 6.
    const double left = std::clamp(_nav.last_screen.x() + 18.0, 6.0, std::max(6.0, width() - box_width - 6.0));
    const double top = std::clamp(_nav.last_screen.y() + 18.0, 6.0, std::max(6.0, height() - box_height - 6.0));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x73, 0x7A, 0x82), 1.0));
    painter.setBrush(QColor(24, 27, 31, 225));
    painter.drawRoundedRect(QRectF(left, top, box_width, box_height), 5.0, 5.0);
    painter.setPen(QColor(0xF0, 0xC8, 0x4F));
    // The rectangle is exactly as wide as the measured text, so TextDontClip keeps a glyph that
    // reaches slightly past its advance width from being cut.
    painter.drawText(QRectF(left + 9.0, top + 5.0, width1, line_height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line1);
    painter.setPen(QColor(0xE7, 0xEA, 0xED));
    painter.drawText(QRectF(left + 9.0, top + 5.0 + line_height, width2, line_height),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line2);
    painter.restore();
}

}  // namespace ov
