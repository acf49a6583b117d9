#pragma once
// Applying one side of a raster history step to a scene. Widget-free, so the
// window's history and the canvas tests run the same code.

#include "core/history_command.h"

namespace ov {

class RasterProject;

// Undo (redo false) or redo one raster step. Gives false, changing nothing,
// when the step's layer is gone or is no raster layer. Undo of a created key
// removes the key; everything else paints the side's tiles and off-canvas
// tiles into the key (re-created as the edit made it when missing), with the
// layer's and group's locks lifted for the while and put back however the
// step ends. Model errors (an unreadable drawing) pass on to the caller.
bool apply_raster_step(RasterProject& project, const RasterStep& step, bool redo);

}  // namespace ov
