#pragma once
// Motion presets: ordinary transform keys for layers, or two camera keys,
// written in one step from a row of MOTION_PRESETS.

#include <QString>
#include <QStringList>
#include <optional>

#include "core/animation/animation.h"
#include "core/layers/raster_project.h"

namespace ov {

// Fields of a LayerTransformState to replace; unset ones are kept.
struct TransformChanges {
    std::optional<double> translate_x{};
    std::optional<double> translate_y{};
    std::optional<double> scale_x{};
    std::optional<double> scale_y{};
    std::optional<double> rotation{};
    std::optional<double> opacity{};
};

// A normalized copy of the state with the given fields replaced.
LayerTransformState _state_with(const LayerTransformState& state, const TransformChanges& changes);
// The layer's evaluated transform at the frame, easing and loop applied.
LayerTransformState _layer_base_state(const RasterProject& project, const QString& layer_id, int frame);

// Animates the camera (target "camera" in any case, or a camera preset) or the
// layers named (none: the active layer), each `stagger` frames after the one
// before, from `start_frame` for `duration` frames. The frame range first
// grows to hold the whole run, up to MAX_FRAME. Gives the number of targets
// animated: 0 for an unknown preset or when nothing was written.
int apply_motion_preset(RasterProject& project, const QString& preset_id, const QString& target, int start_frame,
                        int duration, const QStringList& layer_ids = {}, int stagger = 0);

}  // namespace ov
