#pragma once
// Synthetic pen input: a stylus device and QTabletEvents sent to real widgets
// or windows. An event sent to a widget's window (windowHandle()) takes the
// path a real packet takes: application filters see it for the window first,
// then Qt delivers it to the widget under the pen.

#include <QEvent>
#include <QPointF>
#include <QString>
#include <Qt>
#include <memory>

class QObject;
class QPointingDevice;
class QTabletEvent;

namespace ov::test {

// A pen stylus named "pen", owned by the application.
const QPointingDevice* stylus_device();
// A stylus with a name of the caller's choice (an empty name included).
std::unique_ptr<QPointingDevice> make_stylus_device(const QString& name);

struct PenState {
    double pressure = 0.5;
    float x_tilt = 0.0f;
    float y_tilt = 0.0f;
    double rotation = 0.0;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    const QPointingDevice* device = nullptr;  // null: stylus_device()
};

std::unique_ptr<QTabletEvent> make_tablet_event(QEvent::Type type, QPointF local, QPointF global,
                                                Qt::MouseButton button, Qt::MouseButtons buttons,
                                                const PenState& pen = {});

struct TabletDelivery {
    bool handled = false;   // what sendEvent returned (true also when a filter consumed it)
    bool accepted = false;  // the event's accepted flag afterwards
};

// Sends a tablet event at a global position to a QWidget or QWindow; the local
// position is the global one mapped into the receiver.
TabletDelivery send_tablet(QObject* receiver, QEvent::Type type, QPointF global, Qt::MouseButton button,
                           Qt::MouseButtons buttons, const PenState& pen = {});

TabletDelivery pen_press(QObject* receiver, QPointF global, Qt::MouseButton button = Qt::LeftButton,
                         const PenState& pen = {});
// A move with the given buttons held; Qt::NoButton is a hovering pen.
TabletDelivery pen_move(QObject* receiver, QPointF global, Qt::MouseButtons buttons = Qt::LeftButton,
                        const PenState& pen = {});
TabletDelivery pen_release(QObject* receiver, QPointF global, Qt::MouseButton button = Qt::LeftButton,
                           const PenState& pen = {});
// Press and release at one point.
void pen_tap(QObject* receiver, QPointF global, const PenState& pen = {});

}  // namespace ov::test
