#pragma once
// The design studio's edits on a scene: blank designs from a canvas preset,
// styled text layers, graphic elements, generated backgrounds and text
// colour. None keeps history, shows anything or refreshes a view; a refusal
// is an empty id or a count of 0 and changes nothing. Drawings reach the
// scene decoded, their PNGs made on the scene's background encode queue.

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/layers/raster_project.h"

namespace ov {

// A new scene of the preset's size, rate and frame count (unknown ids take the
// first preset) with one solid "Background" layer; unmodified.
std::unique_ptr<RasterProject> create_blank_design(const QString& preset_id,
                                                   const QString& background = QStringLiteral("#FFFFFF"));
// create_blank_design with the background layer's drawing made by `drawing`
// from the new scene instead of the solid fill.
std::unique_ptr<RasterProject> _blank_design(const QString& preset_id, const QString& background,
                                             const std::function<QImage(const RasterProject&)>& drawing);
// A live text layer of the style on top, scaled to the canvas; a non-empty
// override replaces the style's text or colour. Gives the layer's id.
QString add_text_style(RasterProject& project, const QString& style_id, const QString& text = {},
                       const QString& color = {});
// Recolours the text layers named (none: the active layer), each once, leaving
// out locked, raster and missing layers and those already in that colour.
// Gives how many changed.
int apply_text_color(RasterProject& project, const QString& color, const QStringList& layer_ids = {});
// Draws the background into the active "background..." raster layer, locked
// or not, or into a new bottom layer; the scene's background colour follows
// the primary colour either way. Gives the background layer's id.
QString apply_background(RasterProject& project, const QString& style_id, const QString& primary,
                         const QString& secondary);
// The element as a new raster layer on top, named after its row.
QString add_graphic_element(RasterProject& project, const QString& element_id, const QString& primary,
                            const QString& secondary);
// A new active raster layer holding the image at the current frame, on top or
// at the very bottom.
QString add_raster_layer(RasterProject& project, const QString& name, const QImage& image, bool bottom = false);
// Names the active layer and touches it.
Layer& _rename_active(RasterProject& project, const QString& name);

}  // namespace ov
