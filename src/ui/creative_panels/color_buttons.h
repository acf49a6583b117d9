#pragma once
// Buttons that carry a colour: a left press moved by the start-drag distance
// drags the colour instead of clicking. DragColorButton is clicked for its
// owner's action; SwatchButton is one swatch of a palette grid.

#include <QColor>
#include <QPoint>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include "ui/creative_panels/color_drag.h"

class QContextMenuEvent;
class QMouseEvent;

namespace ov {

// The drag gesture of a colour button. A left press remembers where it went
// down; a move with the left button held at least the application's
// start-drag distance (Manhattan length) from there starts one drag; the
// release after it shows the button released, clicks nothing and is
// consumed. Other buttons and moves keep the button's own handling.
template <class Button>
class ColorDragButton : public Button {
public:
    using Button::Button;

    // Runs each drag this button starts (exec_drag by default).
    DragRunner run_drag = exec_drag;

protected:
    // What a drag from the button carries.
    virtual QColor dragged_color() const = 0;
    virtual QString dragged_text() const { return _color_hex(dragged_color()); }

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    QPoint _press_pos;
    bool _drag_started = false;
};

extern template class ColorDragButton<QPushButton>;
extern template class ColorDragButton<QToolButton>;

// A push button whose click is its owner's and whose drag drops its colour.
// The owner paints the colour on it; the button only keeps what it drags.
class DragColorButton : public ColorDragButton<QPushButton> {
    Q_OBJECT

public:
    explicit DragColorButton(const QString& caption = QString(), QWidget* parent = nullptr);

    // Keeps a copy of a valid colour (an invalid one is ignored); neither
    // repaints nor restyles the button.
    void set_color(const QColor& color);
    QColor color() const { return _color; }

protected:
    QColor dragged_color() const override { return _color; }

private:
    QColor _color{0, 0, 0};
};

// A 28 x 28 palette swatch: a click selects its colour, a drag drops it, and
// a removable swatch offers "Remove" on a right-click. It shows the colour
// without alpha; its tooltip and its drag carry the alpha. Its colour never
// changes.
class SwatchButton : public ColorDragButton<QToolButton> {
    Q_OBJECT

public:
    explicit SwatchButton(const QColor& color, bool removable = false, QWidget* parent = nullptr);

    QColor color() const { return _color; }
    bool removable() const { return _removable; }

    // Pops the context menu up (exec_menu by default).
    MenuRunner run_menu = exec_menu;

Q_SIGNALS:
    void color_selected(const QColor& color);
    // The swatch's _color_hex text.
    void remove_requested(const QString& color);

protected:
    QColor dragged_color() const override { return _color; }
    // A swatch that is not removable leaves the event to its parent.
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void _refresh_style();

    const QColor _color;
    const bool _removable;
};

}  // namespace ov
