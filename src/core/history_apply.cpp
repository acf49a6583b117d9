#include "core/history_apply.h"

#include "core/brushes/tile_undo.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Puts a layer's and its group's lock back when the step ends, thrown or not.
class LockLift {
public:
    LockLift(Layer& layer, LayerGroup* group) : _layer(layer), _group(group) {
        _layer_locked = layer.locked;
        _group_locked = group && group->locked;
        layer.locked = false;
        if (group) group->locked = false;
    }
    ~LockLift() {
        _layer.locked = _layer_locked;
        if (_group) _group->locked = _group_locked;
    }
    LockLift(const LockLift&) = delete;
    LockLift& operator=(const LockLift&) = delete;

private:
    Layer& _layer;
    LayerGroup* _group;
    bool _layer_locked = false;
    bool _group_locked = false;
};

}  // namespace

bool apply_raster_step(RasterProject& project, const RasterStep& step, bool redo) {
    Layer* layer = project.layer(step.layer);
    if (!layer || layer->layer_type != QStringLiteral("raster")) return false;
    if (!redo && step.created_key.value_or(false)) {
        project.clear_frame_key(step.frame, step.layer);
        return true;
    }
    LayerGroup* group = layer->group_id.isEmpty() ? nullptr : project.group(layer->group_id);
    LockLift lift(*layer, group);
    const bool duplicate = redo && step.duplicate_held.value_or(false);
    const bool created = !project.exact(step.layer, step.frame);
    const std::optional<int> held = project.source_frame(step.layer, step.frame - 1);
    ImageHandle image = project.edit_image(step.frame, step.layer, duplicate);
    // A key re-created as a copy carries the held tiles only when the edit's
    // own key did, so the tiles restored below land on the same state.
    if (created && duplicate && step.held_tiles_copied.value_or(false)) {
        project.duplicate_offcanvas_frame(held, step.frame, step.layer);
    }
    restore_tiles(*image, redo ? step.after : step.before);
    const auto& tiles = redo ? step.offcanvas_after : step.offcanvas_before;
    if (tiles) {
        OffcanvasTileCapture capture;
        capture.reserve(tiles->size());
        for (const auto& [at, tile] : *tiles) capture.emplace_back(at, tile);
        project.restore_offcanvas_tiles(step.frame, step.layer, capture);
    }
    project.mark_dirty(step.frame, step.layer);
    return true;
}

}  // namespace ov
