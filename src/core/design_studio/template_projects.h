#pragma once
// Graphic templates: a complete new scene built from one row of
// DESIGN_TEMPLATES, its palette, a generated background, named element
// layers, live text layers and, for the motion templates, animation.

#include <QString>
#include <memory>

#include "core/layers/raster_project.h"

namespace ov {

// Never fails: an unknown id builds the first row's canvas and colours with
// the fallback layout. The scene is at frame 1, unmodified, with the last
// layer added active; its drawings' PNGs are made on its encode queue.
std::unique_ptr<RasterProject> build_template_project(const QString& template_id);
// add_graphic_element, then the layer takes the name when one is given.
QString _template_add_element(RasterProject& project, const QString& element_id, const QString& primary,
                              const QString& secondary, const QString& name = {});
// add_text_style with the text and colour, then the box (fractions of the
// canvas) replaces the style's and the font size is multiplied by the factor.
QString _template_add_text(RasterProject& project, const QString& style_id, const QString& text, const QString& color,
                           double x, double y, double width, double height, double factor = 1.0);

}  // namespace ov
