#pragma once
// A closed star outline shared by the design artwork and the comic symbols.

#include <QPainterPath>
#include <QPointF>

namespace ov {

// 2 * points corners, alternately on the outer and the inner radius; corner 0
// is on the outer radius straight above the centre, each next one pi / points
// further clockwise on screen (y grows downwards).
QPainterPath _star_path(QPointF centre, double outer_radius, double inner_radius,
                        int points = 8);

}  // namespace ov
