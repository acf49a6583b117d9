/*
 * Builds pen events and delivers them synchronously to a widget or window, returning how the
 * receiver responded. The press, move and release helpers only choose the event type and buttons;
 * one sender maps the position, clears the accepted flag and sends. A pen state without a device
 * uses a shared stylus, which is created on first use and belongs to the application, so the
 * application must exist by then.
 */
#include "support/tablet_events.h"

#include <QCoreApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <QWindow>

namespace ov::test {

namespace {

constexpr QInputDevice::Capabilities STYLUS_CAPABILITIES =
    QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::XTilt |
    QInputDevice::Capability::YTilt | QInputDevice::Capability::Rotation;

QPointF map_to_receiver(QObject* receiver, QPointF global) {
    if (auto* widget = qobject_cast<QWidget*>(receiver)) return widget->mapFromGlobal(global);
    if (auto* window = qobject_cast<QWindow*>(receiver)) return window->mapFromGlobal(global);
    // A receiver that is neither widget nor window has no coordinates to map into, so the position
    // passes through unchanged.
    return global;
}

}  // namespace

const QPointingDevice* stylus_device() {
    // Made once and handed to every later caller. The application deletes it, so the pointer is
    // valid only while that application lives.
    static QPointingDevice* device = [] {
        auto* made = new QPointingDevice(QStringLiteral("pen"), 1, QInputDevice::DeviceType::Stylus,
                                         QPointingDevice::PointerType::Pen, STYLUS_CAPABILITIES, 1, 3);
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return device;
}

std::unique_ptr<QPointingDevice> make_stylus_device(const QString& name) {
    // The system id 2 keeps this device apart from the shared stylus, which has 1. The caller owns
    // it and must keep it alive while events point to it.
    return std::make_unique<QPointingDevice>(name, 2, QInputDevice::DeviceType::Stylus,
                                             QPointingDevice::PointerType::Pen, STYLUS_CAPABILITIES, 1, 3);
}

std::unique_ptr<QTabletEvent> make_tablet_event(QEvent::Type type, QPointF local, QPointF global,
                                                Qt::MouseButton button, Qt::MouseButtons buttons, const PenState& pen) {
    const QPointingDevice* device = pen.device ? pen.device : stylus_device();
    // The two fixed zeros are the tangential pressure and the z position, which PenState does not
    // offer.
    return std::make_unique<QTabletEvent>(type, device, local, global, pen.pressure, pen.x_tilt, pen.y_tilt, 0.0f,
                                          pen.rotation, 0.0f, pen.modifiers, button, buttons);
}

TabletDelivery send_tablet(QObject* receiver, QEvent::Type type, QPointF global, Qt::MouseButton button,
                           Qt::MouseButtons buttons, const PenState& pen) {
    auto event = make_tablet_event(type, map_to_receiver(receiver, global), global, button, buttons, pen);
    // A new event starts out accepted, so without this the flag could read true although nothing
    // had accepted it.
    event->setAccepted(false);
    TabletDelivery delivery;
    delivery.handled = QCoreApplication::sendEvent(receiver, event.get());
    delivery.accepted = event->isAccepted();
    return delivery;
}

TabletDelivery pen_press(QObject* receiver, QPointF global, Qt::MouseButton button, const PenState& pen) {
    // The held buttons already include the one going down, so it is passed twice; a release passes
    // Qt::NoButton as the held set instead.
    return send_tablet(receiver, QEvent::TabletPress, global, button, button, pen);
}

TabletDelivery pen_move(QObject* receiver, QPointF global, Qt::MouseButtons buttons, const PenState& pen) {
    return send_tablet(receiver, QEvent::TabletMove, global, Qt::NoButton, buttons, pen);
}

TabletDelivery pen_release(QObject* receiver, QPointF global, Qt::MouseButton button, const PenState& pen) {
    return send_tablet(receiver, QEvent::TabletRelease, global, button, Qt::NoButton, pen);
}

void pen_tap(QObject* receiver, QPointF global, const PenState& pen) {
    pen_press(receiver, global, Qt::LeftButton, pen);
    pen_release(receiver, global, Qt::LeftButton, pen);
}

}  // namespace ov::test
