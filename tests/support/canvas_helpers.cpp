/*
 * Builds Qt input events from widget positions and delivers them with QCoreApplication::sendEvent,
 * which runs the handlers before it returns, so a test can check their effect at once. The mouse
 * wrappers choose the button pair and go through send_mouse; the pen wrappers do the same through
 * send_pen, which leaves delivery to send_tablet. No pressed state is kept between calls, so the
 * caller keeps presses, moves and releases in order with matching buttons.
 */
#include "support/canvas_helpers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWheelEvent>
#include <QWidget>

namespace ov::test {

void send_mouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers) {
    const QPointF global = widget->mapToGlobal(position);
    // The position fills both the local and the scene slot, so a handler reading either gets
    // widget coordinates.
    QMouseEvent event(type, position, position, global, button, buttons, modifiers,
                      QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(widget, &event);
}

void mouse_press(QWidget* widget, QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    send_mouse(widget, QEvent::MouseButtonPress, position, button, button, modifiers);
}

void mouse_move(QWidget* widget, QPointF position, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    // No button causes a move; those held down travel in the buttons mask alone.
    send_mouse(widget, QEvent::MouseMove, position, Qt::NoButton, buttons, modifiers);
}

void mouse_release(QWidget* widget, QPointF position, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    send_mouse(widget, QEvent::MouseButtonRelease, position, button, Qt::NoButton, modifiers);
}

void mouse_drag(QWidget* widget, QPointF from, QPointF to, int steps, Qt::MouseButton button,
                Qt::KeyboardModifiers modifiers) {
    mouse_press(widget, from, button, modifiers);
    for (int i = 1; i <= steps; ++i) {
        // The cast prevents integer division, which would give 0 until the last step. From x 0 to
        // 100 in 4 steps the moves land on 25, 50, 75 and 100; with steps at 0 the press is
        // followed directly by the release.
        const double t = static_cast<double>(i) / steps;
        mouse_move(widget, from + (to - from) * t, button, modifiers);
    }
    mouse_release(widget, to, button, modifiers);
}

bool key_press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // Qt creates key events already accepted, so the flag is cleared to keep an untouched event
    // from counting as handled.
    event.setAccepted(false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

bool wheel(QWidget* widget, QPointF position, int angle_delta_y, Qt::KeyboardModifiers modifiers) {
    // The pixel delta stays empty, so handlers must work from the angle delta, where 120 is one
    // notch of a common wheel.
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), QPoint(0, angle_delta_y), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    event.setAccepted(false);
    QCoreApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

TabletDelivery send_pen(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
                        Qt::MouseButtons buttons, const PenState& pen) {
    return send_tablet(widget, type, widget->mapToGlobal(position), button, buttons, pen);
}

TabletDelivery pen_down(QWidget* widget, QPointF position, Qt::MouseButton button, const PenState& pen) {
    return send_pen(widget, QEvent::TabletPress, position, button, button, pen);
}

TabletDelivery pen_drag(QWidget* widget, QPointF position, Qt::MouseButtons buttons, const PenState& pen) {
    return send_pen(widget, QEvent::TabletMove, position, Qt::NoButton, buttons, pen);
}

TabletDelivery pen_up(QWidget* widget, QPointF position, Qt::MouseButton button, const PenState& pen) {
    return send_pen(widget, QEvent::TabletRelease, position, button, Qt::NoButton, pen);
}

}  // namespace ov::test
