/*
 * Sets the button's tooltip and guards the colour its drags carry, so that an invalid value never
 * replaces the last valid one.
 */
#include "ui/toolbar/color_drop_button.h"

namespace ov {

ColorDropButton::ColorDropButton(const QString& text, QWidget* parent) : ColorDragButton(text, parent) {
    setToolTip(QStringLiteral("Click to edit color. Drag this color onto the canvas to fill an enclosed region."));
}

void ColorDropButton::set_drag_color(const QColor& color) {
    if (color.isValid()) _drag_color = color;
}

}  // namespace ov
