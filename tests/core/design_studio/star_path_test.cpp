#include "core/design_studio/star_path.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(StarPath, CornersAlternateFromStraightUpClockwise) {
    const QPainterPath path = ov::_star_path(QPointF(100, 100), 50, 20, 5);
    // moveTo, 9 lineTo, and the closing lineTo back to the first corner.
    ASSERT_EQ(path.elementCount(), 11);
    const auto corner = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    EXPECT_NEAR(corner(0).x(), 100.0, 1e-9);
    EXPECT_NEAR(corner(0).y(), 50.0, 1e-9);
    // The next corner is on the inner radius, to the right of the top (clockwise on screen).
    EXPECT_GT(corner(1).x(), 100.0);
    EXPECT_NEAR(std::hypot(corner(1).x() - 100, corner(1).y() - 100), 20.0, 1e-9);
    EXPECT_NEAR(std::hypot(corner(2).x() - 100, corner(2).y() - 100), 50.0, 1e-9);
    EXPECT_EQ(corner(10), corner(0));
    EXPECT_EQ(ov::_star_path(QPointF(0, 0), 10, 5).elementCount(), 17);  // 8 points by default
}

}  // namespace
