// RasterProject: the smallest working forms of the cache, off-canvas, mask and
// text operations that the frame and structure code calls. Each group below is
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

// ---- Text layers: a transparent render until text drawing exists -------------

QImage RasterProject::render_text_layer(const Layer&, double scale) {
    scale = clamp(scale, 0.02, 4.0);
    return empty_image(std::max(1, round_half_even(width * scale)), std::max(1, round_half_even(height * scale)));
}

}  // namespace ov
