/*
 * Walks once round the centre, switching between two radii at each step, to build a star as a
 * closed painter path.
 */
#include "core/design_studio/star_path.h"

#include <cmath>
#include <numbers>

namespace ov {

QPainterPath _star_path(QPointF centre, double outer_radius, double inner_radius, int points) {
    QPainterPath path;
    if (points < 1) {
        return path;
    }
    const int corners = points * 2;
    for (int i = 0; i < corners; ++i) {
        // Each step turns by pi / points: with 4 points that is 45 degrees, giving 8 corners.
        const double angle = -std::numbers::pi / 2.0 + i * std::numbers::pi / points;
        const double radius = (i % 2 == 0) ? outer_radius : inner_radius;
        const QPointF corner(centre.x() + std::cos(angle) * radius,
                             centre.y() + std::sin(angle) * radius);
        if (i == 0) {
            path.moveTo(corner);
        } else {
            path.lineTo(corner);
        }
    }
    path.closeSubpath();
    return path;
}

}  // namespace ov
