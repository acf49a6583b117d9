/*
 * Decides whether a left press becomes a click or a colour drag, and builds the two buttons that
 * share this gesture. The press records its position and clears _drag_started, the first move past
 * the threshold sets the flag and calls start_color_drag, and the release reads the flag to
 * suppress the click. Drags and menus can run nested event loops that delete the button, so a
 * QPointer is checked before members are used again.
 */
#include "ui/creative_panels/color_buttons.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

#include "core/localization/localization.h"

namespace ov {

template <class Button>
void ColorDragButton<Button>::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _press_pos = event->position().toPoint();
        _drag_started = false;
    }
    Button::mousePressEvent(event);
}

template <class Button>
void ColorDragButton<Button>::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        Button::mouseMoveEvent(event);
        return;
    }
    if (_drag_started) {
        // One drag per press.
        event->accept();
        return;
    }
    // With a start-drag distance of 10, moving 6 right and 3 down sums to 9 and stays with the
    // button; 6 and 4 sums to 10 and starts the drag.
    if ((event->position().toPoint() - _press_pos).manhattanLength() < QApplication::startDragDistance()) {
        Button::mouseMoveEvent(event);
        return;
    }
    // Set before the drag blocks, so a move delivered meanwhile takes the branch above instead of
    // starting a second drag.
    _drag_started = true;
    event->accept();
    const QPointer<QWidget> alive(this);
    start_color_drag(this, dragged_color(), dragged_text(), run_drag);
    // The platform's drag loop may keep the release to itself.
    if (alive) this->setDown(false);
}

template <class Button>
void ColorDragButton<Button>::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && _drag_started) {
        _drag_started = false;
        // Skipping the base handler keeps clicked from being emitted, so the down state has to be
        // cleared here.
        this->setDown(false);
        event->accept();
        return;
    }
    Button::mouseReleaseEvent(event);
}

template class ColorDragButton<QPushButton>;
template class ColorDragButton<QToolButton>;

DragColorButton::DragColorButton(const QString& caption, QWidget* parent) : ColorDragButton(caption, parent) {
    setToolTip(QStringLiteral("Click to edit. Drag onto the canvas to fill."));
}

void DragColorButton::set_color(const QColor& color) {
    if (color.isValid()) _color = color;
}

SwatchButton::SwatchButton(const QColor& color, bool removable, QWidget* parent)
    : ColorDragButton(parent), _color(color), _removable(removable) {
    setFixedSize(28, 28);
    QString tip = _color_hex(_color);
    if (_removable) tip += QStringLiteral("\nRight-click to remove");
    setToolTip(tip);
    _refresh_style();
    connect(this, &QToolButton::clicked, this, [this] {
        const QColor selected = _color;
        Q_EMIT color_selected(selected);
    });
}

void SwatchButton::_refresh_style() {
    // Lightness runs from 0 to 255: #800000 gives 64 and a white border, #2F7FD3 gives 129 and a
    // dark one.
    const QString border = _color.lightness() < 118 ? QStringLiteral("#FFFFFF") : QStringLiteral("#101010");
    setStyleSheet(QStringLiteral("QToolButton{background:%1;border:2px solid %2;border-radius:4px;padding:0px;}"
                                 "QToolButton:hover{border:2px solid #D7AA35;}")
                      .arg(_color.name(QColor::HexRgb), border));
}

void SwatchButton::contextMenuEvent(QContextMenuEvent* event) {
    if (!_removable) {
        event->ignore();
        return;
    }
    event->accept();
    const QPointer<SwatchButton> alive(this);
    bool remove = false;
    {
        // Not a child: the swatch may be deleted while the menu is open.
        QMenu menu;
        QAction* entry = menu.addAction(translate(QStringLiteral("Remove"), current_language()));
        const QPoint at = event->globalPos();
        // Compared while the menu still owns the entry; only the bool outlives the block, and a
        // cancelled menu's null never matches.
        remove = (run_menu ? run_menu(menu, at) : exec_menu(menu, at)) == entry;
    }
    if (!alive || !remove) return;
    const QString text = _color_hex(_color);
    Q_EMIT remove_requested(text);
}

}  // namespace ov
