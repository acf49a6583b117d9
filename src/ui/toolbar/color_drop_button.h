#pragma once
// ColorDropButton: the "Drawing Color" button of the properties panel. A click
// asks to edit the colour; a drag carries the colour onto the canvas, which
// fills the enclosed region under the drop.

#include <QColor>
#include <QPushButton>
#include <QString>

#include "ui/creative_panels/color_buttons.h"

namespace ov {

class ColorDropButton : public ColorDragButton<QPushButton> {
    Q_OBJECT

public:
    explicit ColorDropButton(const QString& text = QStringLiteral("Drawing Color"), QWidget* parent = nullptr);

    // Keeps a copy of a valid colour; an invalid one is ignored.
    void set_drag_color(const QColor& color);
    QColor drag_color() const { return _drag_color; }

protected:
    QColor dragged_color() const override { return _drag_color; }
    // Qt's lower-case "#aarrggbb" name.
    QString dragged_text() const override { return _drag_color.name(QColor::HexArgb); }

private:
    QColor _drag_color{0, 0, 0};
};

}  // namespace ov
