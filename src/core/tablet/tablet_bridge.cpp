/*
 * Turns pen packets into synthesized mouse events, and a right-button pen press into a context
 * menu. The event filter first lets the bridge's own menu event through, then swallows platform
 * right-click events during a short time window, and hands tablet events to _handle_tablet. There
 * a target is chosen at the press and kept until the release, unless the widget reads tablet
 * events itself. A result of true stops the tablet event, false leaves it to normal delivery.
 * Targets are held in QPointer because focus changes and event handlers can destroy widgets in the
 * middle of a gesture.
 */
#include "core/tablet/tablet_bridge.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScopeGuard>
#include <QTabletEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "core/monotonic_clock.h"

namespace ov {

namespace {

// Right-button and context-menu events are swallowed this long after a barrel
// press, and after its release, so that the platform's own menu does not follow ours.
constexpr double CONTEXT_PRESS_SUPPRESS_S = 1.0;
constexpr double CONTEXT_RELEASE_SUPPRESS_S = 0.35;
// Lower bounds for the system's double-click settings: an interval of 50 ms is raised to 0.1 s and
// a drag distance of 2 pixels to 4, since a pen tip rarely lands twice on one spot.
constexpr double MIN_DOUBLE_CLICK_S = 0.1;
constexpr int MIN_DOUBLE_CLICK_DISTANCE = 4;

bool is_tablet_event(QEvent::Type type) {
    return type == QEvent::TabletPress || type == QEvent::TabletMove || type == QEvent::TabletRelease;
}

bool is_right_button_mouse_event(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return static_cast<const QMouseEvent*>(event)->button() == Qt::RightButton;
        default:
            return false;
    }
}

// The widget under the pen. A packet the platform delivered to one of our
// windows is looked up inside that window: the server's stacking, which
// widgetAt() asks, can put another program's window over the point.
QWidget* widget_under_pen(QObject* watched, QPoint global) {
    QWidget* top = nullptr;
    if (watched && watched->isWidgetType()) {
        top = static_cast<QWidget*>(watched)->window();
    } else if (auto* window = qobject_cast<QWindow*>(watched)) {
        // A QWindow is not a widget, so the widget that owns it is found by comparing native
        // window handles.
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (candidate->windowHandle() == window) {
                top = candidate;
                break;
            }
        }
    }
    if (top && top->isVisible()) {
        const QPoint local = top->mapFromGlobal(global);
        if (top->rect().contains(local)) {
            // childAt() gives null where no child covers the point; the window itself is then the
            // target.
            QWidget* child = top->childAt(local);
            return child ? child : top;
        }
    }
    return QApplication::widgetAt(global);
}

}  // namespace

TabletUiBridge::TabletUiBridge(QApplication* app) : QObject(app), _app(app) {}

// Walks upwards and stops at the first mark, so an inner mark overrides an outer one. On a widget
// carrying both, the force mark wins because it is tested first. The walk ends at the window, so a
// dialog does not inherit the mark of its parent window. No mark at all means the bridge serves
// the widget.
bool TabletUiBridge::_native_tablet_target(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->property(FORCE_TABLET_BRIDGE_PROPERTY).toBool()) return false;
        if (w->property(NATIVE_TABLET_INPUT_PROPERTY).toBool()) return true;
        if (w->isWindow()) break;
    }
    return false;
}

bool TabletUiBridge::eventFilter(QObject* watched, QEvent* event) {
    const double now = monotonic_seconds();

    // Must come before the suppression test below: the bridge's menu is sent on a later event loop
    // turn after the pen lifts, normally while that suppression window is still open, and would
    // otherwise be swallowed too.
    if (event->type() == QEvent::ContextMenu && _allowed_context_event) {
        // Our own menu event, or the copy Qt hands to a parent when the target ignores it.
        const auto* menu = static_cast<const QContextMenuEvent*>(event);
        if (menu == _allowed_context_event || (menu->reason() == _allowed_context_event->reason() &&
                                               menu->globalPos() == _allowed_context_event->globalPos())) {
            return false;
        }
    }

    if (now < _suppress_native_context_until &&
        (event->type() == QEvent::ContextMenu || is_right_button_mouse_event(event))) {
        event->accept();
        return true;
    }

    if (!is_tablet_event(event->type())) return false;
    return _handle_tablet(watched, static_cast<QTabletEvent*>(event), now);
}

bool TabletUiBridge::_handle_tablet(QObject* watched, QTabletEvent* event, double now) {
    const QPointF global = event->globalPosition();
    const QPoint global_px = global.toPoint();

    // A held press keeps its target wherever the pen goes, native widgets
    // included, so that a drag always gets its release.
    QWidget* target = nullptr;
    // A held press whose QPointer has become null means the target was destroyed. The gesture is
    // dropped and this packet goes on to normal delivery.
    if (_press_held) {
        if (!_press_target) {
            _clear_press_state();
            return false;
        }
        target = _press_target;
    } else {
        QWidget* under = widget_under_pen(watched, global_px);
        // Likewise a pen that went down on a native widget stays with it until
        // it lifts, over bridged widgets too.
        if (event->type() == QEvent::TabletMove && event->buttons() == Qt::NoButton) _native_grab_held = false;
        // A press is judged afresh, while moves and releases follow an earlier native press. The
        // receiver is checked as well as the widget under the pen, because the two can differ.
        const bool native =
            (_native_grab_held && event->type() != QEvent::TabletPress) || _native_tablet_target(under) ||
            (watched && watched->isWidgetType() && _native_tablet_target(static_cast<QWidget*>(watched)));
        if (event->type() == QEvent::TabletPress) {
            _native_grab_held = native;
        } else if (event->type() == QEvent::TabletRelease) {
            // Cleared only after native was worked out, so the release itself still reaches the
            // native widget.
            _native_grab_held = false;
        }
        if (native) return false;
        target = under;
        if (!target) return false;
    }

    const QPointF local = target->mapFromGlobal(global_px);
    const QEvent::Type type = event->type();
    Qt::MouseButton button = event->button();
    const Qt::MouseButtons buttons = event->buttons();
    // A press may arrive without naming its button. The held buttons then decide, right before
    // middle, with left as the default; a right button found this way starts the context gesture
    // below.
    if (type == QEvent::TabletPress && button == Qt::NoButton) {
        button = buttons.testFlag(Qt::RightButton)    ? Qt::RightButton
                 : buttons.testFlag(Qt::MiddleButton) ? Qt::MiddleButton
                                                      : Qt::LeftButton;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();

    if (type == QEvent::TabletPress && button == Qt::RightButton) {
        _suppress_native_context_until = now + CONTEXT_PRESS_SUPPRESS_S;
        _press_target = target;
        _press_held = true;
        _context_target_ref = target;
        _context_global = global;
        _context_modifiers = modifiers;
        _context_gesture = true;
        _take_focus(target);
        event->accept();
        return true;
    }

    // No mouse events are sent during a context gesture. Moves only update the point, so the menu
    // opens where the pen lifts.
    if (_context_gesture) {
        if (type == QEvent::TabletMove) {
            _context_global = global;
        } else if (type == QEvent::TabletRelease) {
            _context_global = global;
            _context_modifiers = modifiers;
            _queue_context_menu(now);
        }
        event->accept();
        return true;
    }

    QEvent::Type mouse_type = QEvent::MouseMove;
    if (type == QEvent::TabletPress) {
        _press_target = target;
        _press_held = true;
        _pressed_buttons |= button;
        _take_focus(target);
        if (!_press_target) {
            // Taking the focus destroyed the widget.
            _clear_press_state();
            return false;
        }
        // With a 400 ms system interval and a drag distance of 10, a second tap 0.3 s later, 3
        // pixels right and 4 down, has distance 7 and counts as a double click. The distance is
        // the sum of both axes, not the diagonal.
        const double interval = std::max(MIN_DOUBLE_CLICK_S, QApplication::doubleClickInterval() / 1000.0);
        const double distance =
            std::abs(global.x() - _last_press_global.x()) + std::abs(global.y() - _last_press_global.y());
        const bool double_click = button == Qt::LeftButton && now - _last_press_time <= interval &&
                                  distance <= std::max(MIN_DOUBLE_CLICK_DISTANCE, QApplication::startDragDistance());
        mouse_type = double_click ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress;
        _last_press_time = now;
        _last_press_global = global;
    } else if (type == QEvent::TabletMove) {
        // Qt mouse moves carry no causing button; the held ones travel in buttons().
        button = Qt::NoButton;
    } else {
        mouse_type = QEvent::MouseButtonRelease;
        if (button == Qt::NoButton) {
            button = _pressed_buttons.testFlag(Qt::MiddleButton) ? Qt::MiddleButton : Qt::LeftButton;
        }
    }

    const QPointingDevice* device = event->pointingDevice();
    if (!device) device = QPointingDevice::primaryPointingDevice();
    // Qt's convention is that buttons() includes the button on a press but no longer on its
    // release. The press branch has already added it, so only a release removes it here.
    Qt::MouseButtons dispatch_buttons = _pressed_buttons;
    if (mouse_type == QEvent::MouseButtonRelease) dispatch_buttons &= ~Qt::MouseButtons(button);

    QMouseEvent mouse(mouse_type, local, local, global, button, dispatch_buttons, modifiers, device);
    QCoreApplication::sendEvent(target, &mouse);

    if (mouse_type == QEvent::MouseButtonRelease) {
        // The target is let go only when the last button is up: with left and middle held,
        // releasing left keeps the grab.
        _pressed_buttons = dispatch_buttons;
        if (_pressed_buttons == Qt::NoButton) {
            _press_target = nullptr;
            _press_held = false;
        }
    }
    event->accept();
    return true;
}

void TabletUiBridge::_clear_press_state() {
    _press_target = nullptr;
    _press_held = false;
    _pressed_buttons = Qt::NoButton;
    _context_gesture = false;
    _context_target_ref = nullptr;
}

// setFocus() runs focus handlers that may delete the widget, so the guard is checked before it is
// used again.
void TabletUiBridge::_take_focus(QWidget* target) {
    QPointer<QWidget> guard(target);
    target->setFocus(Qt::MouseFocusReason);
    if (guard) guard->activateWindow();
}

// Copies the gesture's data and resets the state first, then opens the menu from a zero timer,
// after the release packet has been handled. The timer is bound to this object, so it does not
// fire once the bridge is gone.
void TabletUiBridge::_queue_context_menu(double now) {
    const QPointer<QWidget> target = _context_target_ref;
    const QPoint global_px = _context_global.toPoint();
    const Qt::KeyboardModifiers modifiers = _context_modifiers;
    _context_target_ref = nullptr;
    _context_gesture = false;
    _press_target = nullptr;
    _press_held = false;
    _pressed_buttons = Qt::NoButton;

    _suppress_native_context_until = now + CONTEXT_RELEASE_SUPPRESS_S;

    QTimer::singleShot(0, this, [this, target, global_px, modifiers] {
        if (!target) return;
        QContextMenuEvent menu(QContextMenuEvent::Mouse, target->mapFromGlobal(global_px), global_px, modifiers);
        _allowed_context_event = &menu;
        // The event lives on the stack, so the pointer to it is cleared on every way out of the
        // callback.
        const auto unmark = qScopeGuard([this] { _allowed_context_event = nullptr; });
        QCoreApplication::sendEvent(target, &menu);
    });
}

}  // namespace ov
