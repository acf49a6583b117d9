#pragma once
// Align and distribute: move the visible content of layers to an edge or the
// centre of the canvas, or space three or more evenly, by writing transform
// keys. Pixels are never touched.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/layers/raster_project.h"

namespace ov {

// The box of the image's pixels with alpha above 0; empty when there are none
// or the image is null. The whole image when its pixels cannot be read.
QRectF _alpha_bounds(const QImage& image);

// The layer's content at the frame (default: the current frame) in canvas
// pixels: a text layer's box, or the alpha bounds of the raster key shown
// there, mapped through the layer's own transform. Empty for an unknown
// layer, a raster layer without a key at or before the frame, or a transform
// opacity of 0 or below. Decoding an archive-backed key can raise FileError.
QRectF layer_content_bounds(RasterProject& project, const QString& layer_id, std::optional<int> frame = {});

// Shifts each layer with content so its bounds meet the canvas edge (inset by
// the margin ratio of the canvas size) or centre named by the mode ("left",
// "center", "right", "top", "middle", "bottom", any case). Gives the number of
// layers keyed; 0 for any other mode.
int align_layers(RasterProject& project, const QStringList& layer_ids, const QString& mode,
                 std::optional<int> frame = {}, double margin_ratio = 0.05);

// Spaces the centres of the layers with content evenly between the outermost
// two along the axis (a word starting with "h": horizontal, else vertical).
// Gives the number of layers keyed: all but the outermost two, 0 with fewer
// than three.
int distribute_layers(RasterProject& project, const QStringList& layer_ids, const QString& axis,
                      std::optional<int> frame = {});

}  // namespace ov
