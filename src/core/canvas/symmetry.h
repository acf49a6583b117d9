#pragma once
// Symmetry copies of a stroke and straight-line snapping to rulers and
// perspective guides. Pure geometry; the canvas supplies the spaces.

#include <QPointF>
#include <QTransform>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace ov {

inline constexpr int MAX_SYMMETRY_TRANSFORMS = 48;

// The transforms p -> c + R(angle) S (p - c), identity first: for each radial
// angle (outer) each reflection (none, X, Y, X and Y; inner), duplicates
// dropped. When the whole set would exceed MAX_SYMMETRY_TRANSFORMS, the
// radial count is lowered until a whole set fits, so the copies stay symmetric.
std::vector<QTransform> symmetry_transforms(QPointF center, bool mirror_x, bool mirror_y, bool radial,
                                            int radial_copies);

// Candidate unit directions in scene space for a line starting at start_scene:
// the ruler axes, then the direction towards each of the first guide_mode
// guide points (skipped when the start lies on the point).
std::vector<QPointF> guide_directions(QPointF start_scene, bool rulers_enabled, bool guides_enabled, int guide_mode,
                                      const std::array<QPointF, 3>& guide_points);

// Distance in scene pixels the pointer moves before a direction is chosen.
inline constexpr double GUIDE_SNAP_CHOOSE_DISTANCE = 1.5;

// Holds point_local on a line from start_local along one of the candidate
// directions (scene space); layer_to_scene maps layer space into scene space.
// Returns the snapped point in layer space and the unit direction used.
std::pair<QPointF, std::optional<QPointF>> snap_to_guide(const QTransform& layer_to_scene,
                                                         const std::vector<QPointF>& candidates, QPointF start_local,
                                                         QPointF point_local, std::optional<QPointF> locked_vector);

}  // namespace ov
