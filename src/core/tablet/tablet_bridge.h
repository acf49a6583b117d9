#pragma once
// Application-wide event filter that lets a pen drive ordinary widgets: pen
// presses, moves and releases become mouse events, quick taps double clicks,
// and a barrel-button press a context menu at the point where the pen lifts.
// Widgets that read tablet events themselves are marked with a property.

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

class QApplication;
class QContextMenuEvent;
class QTabletEvent;

namespace ov {

// The widget, and every widget inside it, handles tablet events itself.
inline constexpr const char* NATIVE_TABLET_INPUT_PROPERTY = "_ov2d_native_tablet_input";
// The bridge serves the widget and its children even inside a native ancestor.
inline constexpr const char* FORCE_TABLET_BRIDGE_PROPERTY = "_ov2d_force_tablet_bridge";

class TabletUiBridge : public QObject {
    Q_OBJECT

public:
    // The application becomes the bridge's parent; the caller installs the filter.
    explicit TabletUiBridge(QApplication* app);

    bool eventFilter(QObject* watched, QEvent* event) override;

    QApplication* app() const { return _app; }
    // The widget that received the last synthesized press (an implicit grab).
    QWidget* press_target() const { return _press_target; }
    Qt::MouseButtons pressed_buttons() const { return _pressed_buttons; }
    double last_press_time() const { return _last_press_time; }
    QPointF last_press_global() const { return _last_press_global; }

private:
    // True when the nearest marked ancestor (up to the window) asks for native events.
    static bool _native_tablet_target(const QWidget* widget);
    bool _handle_tablet(QObject* watched, QTabletEvent* event, double now);
    void _clear_press_state();
    void _take_focus(QWidget* target);
    void _queue_context_menu(double now);

    QApplication* _app = nullptr;
    QPointer<QWidget> _press_target;
    // Set with _press_target, so that a destroyed target can be told apart from none.
    bool _press_held = false;
    // A pen press went to a native widget and the pen has not lifted yet.
    bool _native_grab_held = false;
    Qt::MouseButtons _pressed_buttons = Qt::NoButton;
    double _last_press_time = 0.0;
    QPointF _last_press_global{-10000.0, -10000.0};

    QPointer<QWidget> _context_target_ref;
    QPointF _context_global{0.0, 0.0};
    Qt::KeyboardModifiers _context_modifiers = Qt::NoModifier;
    bool _context_gesture = false;
    const QContextMenuEvent* _allowed_context_event = nullptr;
    double _suppress_native_context_until = 0.0;
};

}  // namespace ov
