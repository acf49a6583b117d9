// Symmetry copies and guide snapping of the canvas.

#include <QStringList>

#include "core/canvas/canvas_options.h"
#include "core/canvas/raster_canvas.h"
#include "core/canvas/symmetry.h"

namespace ov {

// Stores the symmetry settings and turns them, together with the guide settings, into the
// transforms and snapped points a stroke works with. Strokes are painted in layer coordinates
// while the canvas centre and the guides belong to the scene, so each helper starts from the
// transform of the active layer at the current frame. The results are computed anew on each call,
// and a stroke keeps its own copy of the transforms.
void RasterCanvas::set_symmetry(bool x_enabled, bool y_enabled, bool radial_enabled, double copies) {
    symmetry_x = x_enabled;
    symmetry_y = y_enabled;
    radial_symmetry = radial_enabled;
    radial_copies = truncate_clamp(copies, 2, 24, radial_copies);
    QStringList items;
    if (symmetry_x) items << QStringLiteral("X");
    if (symmetry_y) items << QStringLiteral("Y");
    if (radial_symmetry) items << QStringLiteral("radial %1").arg(radial_copies);
    Q_EMIT status_changed(
        QStringLiteral("Symmetry: %1").arg(items.isEmpty() ? QStringLiteral("off") : items.join(QStringLiteral(", "))));
    update();
}

// Maps the canvas centre back into the layer. On a 200 by 100 canvas with the layer moved right by
// 10, the centre (100, 50) becomes (90, 50). A layer scaled to nothing cannot be inverted, so the
// plain centre is used.
QPointF RasterCanvas::_symmetry_local_center() {
    if (!_project) return {};
    const QPointF center(_project->width / 2.0, _project->height / 2.0);
    const QTransform layer_to_scene =
        _project->effective_layer_qtransform(_project->active_layer().id, _project->current_frame);
    bool invertible = false;
    const QTransform scene_to_layer = layer_to_scene.inverted(&invertible);
    return invertible ? scene_to_layer.map(center) : center;
}

std::vector<QTransform> RasterCanvas::_symmetry_transforms() {
    return symmetry_transforms(_symmetry_local_center(), symmetry_x, symmetry_y, radial_symmetry, radial_copies);
}

std::vector<QPointF> RasterCanvas::_guide_directions(QPointF start_local) {
    if (!_project) return {};
    const QTransform layer_to_scene =
        _project->effective_layer_qtransform(_project->active_layer().id, _project->current_frame);
    return guide_directions(layer_to_scene.map(start_local), rulers_enabled, guides_enabled, guide_mode, guide_points);
}

// The start point is mapped to the scene to find the candidate directions, while the points to
// snap stay in layer coordinates. Without a project the point comes back unchanged and no
// direction stays locked.
std::pair<QPointF, std::optional<QPointF>> RasterCanvas::_snap_to_active_guide(QPointF start_local, QPointF point_local,
                                                                               std::optional<QPointF> locked_vector) {
    if (!_project) return {point_local, std::nullopt};
    const QTransform layer_to_scene =
        _project->effective_layer_qtransform(_project->active_layer().id, _project->current_frame);
    const std::vector<QPointF> candidates =
        guide_directions(layer_to_scene.map(start_local), rulers_enabled, guides_enabled, guide_mode, guide_points);
    return snap_to_guide(layer_to_scene, candidates, start_local, point_local, locked_vector);
}

}  // namespace ov
