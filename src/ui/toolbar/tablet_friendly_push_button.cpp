/*
 * Handles raw tablet events as a press, drag and release of the button: _pen_pressed spans press
 * to release, setDown follows the pen, and click() emits the usual clicked signal.
 */
#include "ui/toolbar/tablet_friendly_push_button.h"

#include <QTabletEvent>

namespace ov {

TabletFriendlyPushButton::TabletFriendlyPushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Also delivers pen moves while the pen only hovers; tabletEvent passes those to the base
    // class.
    setTabletTracking(true);
}

TabletFriendlyPushButton::TabletFriendlyPushButton(QWidget* parent) : TabletFriendlyPushButton(QString(), parent) {}

void TabletFriendlyPushButton::tabletEvent(QTabletEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    switch (event->type()) {
        case QEvent::TabletPress:
            _pen_pressed = true;
            setDown(true);
            event->accept();
            return;
        case QEvent::TabletMove:
            if (!_pen_pressed) break;
            setDown(inside);
            event->accept();
            return;
        case QEvent::TabletRelease: {
            // Read before the flag is cleared; a release without a press here does not click.
            const bool tapped = _pen_pressed && inside;
            _pen_pressed = false;
            setDown(false);
            event->accept();
            // The click may lead its receiver to delete the button: nothing after it.
            if (tapped) click();
            return;
        }
        default:
            break;
    }
    QPushButton::tabletEvent(event);
}

}  // namespace ov
