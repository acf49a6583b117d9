// RasterProject: the smallest working forms of the cache, off-canvas and mask
// operations that the frame and structure code calls. Each group below is
// replaced by the full implementation in its own file.

#include "core/layers/raster_project.h"

#include <cmath>

#include "core/numeric.h"

namespace ov {

// ---- Layer masks: in-memory masks only (archived masks are not read yet) -----

bool RasterProject::has_layer_mask(const QString& layer_id) const {
    auto mask = layer_masks.find(layer_id);
    if (mask != layer_masks.end() && !mask->second.isNull()) return true;
    return layer_mask_archive_entries.count(layer_id) != 0;
}

QImage RasterProject::layer_mask(const QString& layer_id) {
    auto mask = layer_masks.find(layer_id);
    return mask == layer_masks.end() ? QImage() : mask->second;
}

}  // namespace ov
