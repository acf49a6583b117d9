#pragma once
// ColorDropButton: the "Drawing Color" button of the properties panel. A click
// asks to edit the colour; the button keeps the colour a drag from it carries.

#include <QColor>
#include <QPushButton>
#include <QString>

namespace ov {

class ColorDropButton : public QPushButton {
    Q_OBJECT

public:
    explicit ColorDropButton(const QString& text = QStringLiteral("Drawing Color"), QWidget* parent = nullptr);

    // Keeps a copy of a valid colour; an invalid one is ignored.
    void set_drag_color(const QColor& color);
    QColor drag_color() const { return _drag_color; }

private:
    QColor _drag_color{0, 0, 0};
};

}  // namespace ov
