/*
 * GoogleTest finds these PrintTo overloads through the namespace of their argument, so they must
 * stay in ov. Fields are printed in constructor order, to compare directly with the expected
 * values.
 */
#pragma once
// Readable failure output for the animation value types.

#include <ostream>

#include "core/animation/animation.h"

namespace ov {

inline void PrintTo(const CameraState& s, std::ostream* os) {
    *os << "CameraState(" << s.pan_x() << ", " << s.pan_y() << ", " << s.zoom() << ", " << s.rotation() << ")";
}

inline void PrintTo(const LayerTransformState& s, std::ostream* os) {
    *os << "LayerTransformState(" << s.translate_x() << ", " << s.translate_y() << ", " << s.scale_x() << ", "
        << s.scale_y() << ", " << s.rotation() << ", " << s.opacity() << ")";
}

}  // namespace ov
