/*
 * Builds the transforms that repeat a stroke under mirror and radial symmetry, and pulls points
 * onto guide lines. symmetry_transforms rebuilds its set with fewer copies while it exceeds the
 * cap. guide_directions yields unit vectors in scene space that serve as candidates for
 * snap_to_guide, which projects there and maps the result back to the layer. The direction it
 * returns can be passed in again as locked_vector, which keeps the choice fixed along a stroke;
 * nothing is stored here.
 */
#include "core/canvas/symmetry.h"

#include <algorithm>
#include <cmath>

namespace ov {

namespace {

using MatrixKey = std::array<double, 9>;

// Rounding to 7 decimals lets transforms that differ only by floating-point noise compare equal; a
// rounded -0.0 also equals 0.0.
MatrixKey rounded_entries(const QTransform& t) {
    const MatrixKey raw{t.m11(), t.m12(), t.m13(), t.m21(), t.m22(), t.m23(), t.m31(), t.m32(), t.m33()};
    MatrixKey key{};
    for (std::size_t i = 0; i < raw.size(); ++i) key[i] = std::nearbyint(raw[i] * 1e7) / 1e7;
    return key;
}

std::vector<QTransform> build_set(QPointF center, bool mirror_x, bool mirror_y, bool radial, int copies) {
    std::vector<std::pair<double, double>> reflections{{1.0, 1.0}};
    if (mirror_x) reflections.emplace_back(-1.0, 1.0);
    if (mirror_y) reflections.emplace_back(1.0, -1.0);
    if (mirror_x && mirror_y) reflections.emplace_back(-1.0, -1.0);

    std::vector<double> angles{0.0};
    if (radial) {
        angles.clear();
        for (int i = 0; i < copies; ++i) angles.push_back(360.0 * i / copies);
    }

    const QTransform to_origin = QTransform::fromTranslate(-center.x(), -center.y());
    const QTransform back = QTransform::fromTranslate(center.x(), center.y());
    std::vector<QTransform> result;
    std::vector<MatrixKey> seen;
    for (double angle : angles) {
        QTransform rotation;
        rotation.rotate(angle);
        for (const auto& [sx, sy] : reflections) {
            // Row vectors: the leftmost factor applies first.
            const QTransform t = to_origin * QTransform::fromScale(sx, sy) * rotation * back;
            const MatrixKey key = rounded_entries(t);
            // Mirrors and rotations can coincide: both mirrors together equal a turn by 180
            // degrees. With both mirrors and 4 copies, 16 combinations leave 8 distinct
            // transforms, so none is returned twice.
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            result.push_back(t);
        }
    }
    return result;
}

double length_of(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

std::vector<QTransform> symmetry_transforms(QPointF center, bool mirror_x, bool mirror_y, bool radial,
                                            int radial_copies) {
    int copies = std::clamp(radial_copies, 2, 24);
    std::vector<QTransform> result = build_set(center, mirror_x, mirror_y, radial, copies);
    // Lowering the count and rebuilding keeps the angles evenly spaced, which cutting off the
    // list's tail would not. The resize below is the fallback once 2 copies are reached; it keeps
    // the front of the list, where the identity is.
    while (radial && copies > 2 && static_cast<int>(result.size()) > MAX_SYMMETRY_TRANSFORMS) {
        --copies;
        result = build_set(center, mirror_x, mirror_y, radial, copies);
    }
    if (static_cast<int>(result.size()) > MAX_SYMMETRY_TRANSFORMS) result.resize(MAX_SYMMETRY_TRANSFORMS);
    return result;
}

std::vector<QPointF> guide_directions(QPointF start_scene, bool rulers_enabled, bool guides_enabled, int guide_mode,
                                      const std::array<QPointF, 3>& guide_points) {
    std::vector<QPointF> result;
    if (rulers_enabled) {
        result.emplace_back(1.0, 0.0);
        result.emplace_back(0.0, 1.0);
    }
    if (guides_enabled) {
        const int count = std::clamp(guide_mode, 0, static_cast<int>(guide_points.size()));
        for (int i = 0; i < count; ++i) {
            const QPointF toward = guide_points[static_cast<std::size_t>(i)] - start_scene;
            const double length = length_of(toward);
            // A guide point on top of the start gives no direction; skipping it avoids dividing by
            // almost zero.
            if (!(length > 0.0001)) continue;
            result.push_back(toward / length);
        }
    }
    return result;
}

std::pair<QPointF, std::optional<QPointF>> snap_to_guide(const QTransform& layer_to_scene,
                                                         const std::vector<QPointF>& candidates, QPointF start_local,
                                                         QPointF point_local, std::optional<QPointF> locked_vector) {
    if (candidates.empty()) return {point_local, std::nullopt};
    bool invertible = false;
    const QTransform scene_to_layer = layer_to_scene.inverted(&invertible);
    // Without an inverse the point passes through unsnapped, but the lock survives.
    if (!invertible) return {point_local, locked_vector};

    const QPointF start = layer_to_scene.map(start_local);
    const QPointF point = layer_to_scene.map(point_local);
    const QPointF delta = point - start;
    const double distance = length_of(delta);

    std::optional<QPointF> direction = locked_vector;
    if (!direction && distance >= GUIDE_SNAP_CHOOSE_DISTANCE) {
        const QPointF unit = delta / distance;
        double best = -1.0;
        for (const QPointF& candidate : candidates) {
            // Taking abs lets a guide be followed both ways, and the strict comparison below lets
            // the earlier candidate win a tie. A delta of (10, 3) against the two axes scores
            // about 0.96 and 0.29, so it is projected to (10, 0).
            const double score = std::abs(QPointF::dotProduct(unit, candidate));
            if (score > best) {
                best = score;
                direction = candidate;
            }
        }
    }
    // Until the stroke is long enough to choose a direction, the point stays at its start.
    if (!direction) return {start_local, std::nullopt};
    const double direction_length = length_of(*direction);
    if (direction_length <= 1e-6) return {point_local, std::nullopt};

    const QPointF unit = *direction / direction_length;
    const double amount = QPointF::dotProduct(delta, unit);
    const QPointF snapped = start + unit * amount;
    return {scene_to_layer.map(snapped), unit};
}

}  // namespace ov
