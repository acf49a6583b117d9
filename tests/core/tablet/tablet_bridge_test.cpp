/*
 * Drives TabletUiBridge, an application-wide event filter that turns pen packets into mouse events
 * for ordinary widgets and leaves them as tablet events for widgets marked native. Tests send
 * made-up packets to a window or widget, the bridge sees them first, and an EventLog on the target
 * records what gets through. A press sets the bridge's target, which keeps the packets until the
 * release, wherever the pen goes. The fixture builds one window with differently marked children
 * and installs the bridge last. Time comes from a manual clock, so pauses are stepped and not
 * waited for.
 */
#include "core/tablet/tablet_bridge.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyleOptionSlider>
#include <QTabletEvent>
#include <QTest>
#include <QWindow>
#include <memory>
#include <vector>

#include "core/monotonic_clock.h"
#include "support/tablet_events.h"

namespace ov {
namespace {

// Records the mouse, tablet and context-menu events that reach one widget.
class EventLog : public QObject {
public:
    // One event as it arrived. Fields that its type does not carry keep their defaults, so reason
    // is -1 for all but context menus.
    struct Entry {
        QEvent::Type type = QEvent::None;
        Qt::MouseButton button = Qt::NoButton;
        Qt::MouseButtons buttons = Qt::NoButton;
        QPointF pos;
        QPointF global;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        double pressure = 0.0;
        int reason = -1;
    };

    // Qt runs the application's filters before a widget's own, so an event that the bridge
    // consumes does not show up here. It also runs a widget's newest filter first, which puts the
    // log ahead of filters installed earlier, such as a list's filter on its viewport.
    explicit EventLog(QWidget* widget) : _widget(widget) { widget->installEventFilter(this); }

    std::vector<Entry> entries;

    std::vector<QEvent::Type> types() const {
        std::vector<QEvent::Type> out;
        for (const Entry& e : entries) out.push_back(e.type);
        return out;
    }
    int count(QEvent::Type type) const {
        int n = 0;
        for (const Entry& e : entries) n += e.type == type;
        return n;
    }
    bool has_tablet() const {
        return count(QEvent::TabletPress) + count(QEvent::TabletMove) + count(QEvent::TabletRelease) > 0;
    }
    bool has_mouse() const {
        return count(QEvent::MouseButtonPress) + count(QEvent::MouseButtonDblClick) + count(QEvent::MouseMove) +
                   count(QEvent::MouseButtonRelease) >
               0;
    }

    // Returns false on each path, so logging does not change what the widget gets.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _widget) return false;
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::MouseButtonRelease: {
                const auto* m = static_cast<QMouseEvent*>(event);
                // Filled by position in Entry's field order; a field inserted in the middle of
                // Entry would shift the values here and in the tablet case.
                entries.push_back(
                    {event->type(), m->button(), m->buttons(), m->position(), m->globalPosition(), m->modifiers()});
                break;
            }
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease: {
                const auto* t = static_cast<QTabletEvent*>(event);
                entries.push_back({event->type(), t->button(), t->buttons(), t->position(), t->globalPosition(),
                                   t->modifiers(), t->pressure()});
                break;
            }
            case QEvent::ContextMenu: {
                const auto* c = static_cast<QContextMenuEvent*>(event);
                Entry entry;
                entry.type = event->type();
                entry.pos = c->pos();
                entry.global = c->globalPos();
                entry.modifiers = c->modifiers();
                entry.reason = c->reason();
                entries.push_back(entry);
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    QWidget* _widget;
};

// Takes tablet events itself, as the canvas does.
class NativePad : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // QWidget's own handler ignores tablet events, and Qt would then offer them to the parent.
    void tabletEvent(QTabletEvent* event) override { event->accept(); }
};

// Subclassed to reach the protected initStyleOption(), which tells the style the slider's present
// value and size; the handle's place follows from these. Drags have to start on the handle, since
// a press on the groove may step the value instead.
class TestSlider : public QSlider {
public:
    using QSlider::QSlider;
    QPoint handle_center_global() {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        return mapToGlobal(handle.center());
    }
};

// Accepts context menus and records nothing else; the log shows what arrived.
class MenuList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override { event->accept(); }
};

// QRect's centre is a whole pixel: a widget of 100 by 30 gives local (49, 14).
QPointF center_of(const QWidget* widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }

class TabletBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both settings are application-wide, so they are saved here and put back in TearDown.
        // Fixed values of 400 ms and 10 pixels keep the results independent of the desktop's own.
        _saved_interval = QApplication::doubleClickInterval();
        _saved_distance = QApplication::startDragDistance();
        QApplication::setDoubleClickInterval(400);
        QApplication::setStartDragDistance(10);

        window = std::make_unique<QWidget>();
        window->setGeometry(100, 100, 600, 400);
        button = new QPushButton(QStringLiteral("Apply"), window.get());
        button->setGeometry(10, 10, 100, 30);
        // Qt hands hover moves only to widgets that track the mouse.
        button->setMouseTracking(true);
        slider = new TestSlider(Qt::Horizontal, window.get());
        slider->setGeometry(10, 60, 200, 30);
        slider->setRange(0, 100);
        list = new MenuList(window.get());
        list->setGeometry(250, 10, 150, 150);
        list->addItems({QStringLiteral("One"), QStringLiteral("Two")});

        native = new NativePad(window.get());
        // Tests aim at widget centres, so the children must leave them free. The centre here is
        // local (109, 64), just below force_child, which ends at y = 54.
        native->setGeometry(10, 120, 220, 130);
        native->setProperty(NATIVE_TABLET_INPUT_PROPERTY, true);
        native_child = new QWidget(native);
        native_child->setGeometry(5, 5, 40, 40);
        force_child = new QWidget(native);
        force_child->setGeometry(60, 5, 150, 50);
        force_child->setProperty(FORCE_TABLET_BRIDGE_PROPERTY, true);
        inside_force = new QWidget(force_child);
        inside_force->setGeometry(5, 5, 40, 40);
        native_inside_force = new NativePad(force_child);
        // The centre of force_child, local (74, 24), falls in the gap between inside_force, which
        // ends at x = 44, and this widget, which starts at x = 100.
        native_inside_force->setGeometry(100, 5, 40, 40);
        native_inside_force->setProperty(NATIVE_TABLET_INPUT_PROPERTY, true);
        both = new QWidget(window.get());
        both->setGeometry(250, 200, 100, 60);
        both->setProperty(NATIVE_TABLET_INPUT_PROPERTY, true);
        both->setProperty(FORCE_TABLET_BRIDGE_PROPERTY, true);

        for (auto [widget, name] : {std::pair<QWidget*, const char*>{button, "button"},
                                    {native, "native"},
                                    {native_child, "native_child"},
                                    {force_child, "force_child"},
                                    {inside_force, "inside_force"},
                                    {native_inside_force, "native_inside_force"},
                                    {both, "both"}}) {
            widget->setObjectName(QLatin1String(name));
        }
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_EQ(under(center_of(button)), button);

        // Installed last, so the events from showing the window do not pass through it. Its parent
        // is the application, which outlives the test, so TearDown has to delete it.
        bridge = new TabletUiBridge(qApp);
        qApp->installEventFilter(bridge);
    }

    void TearDown() override {
        // Goes first, while the widgets it may still hold as a target exist; a test can end with
        // the pen down. Deleting it also takes the filter off the application. If SetUp stopped
        // early the pointer is still null and delete does nothing.
        delete bridge;
        window.reset();
        QApplication::setDoubleClickInterval(_saved_interval);
        QApplication::setStartDragDistance(_saved_distance);
    }

    // The native window under the widget, where the platform delivers tablet packets. It is null
    // until the widget's native window has been created.
    QWindow* handle() const { return window->windowHandle(); }
    // Asked of the window itself: other test processes' windows on the same
    // X server may lie over the point.
    QWidget* under(QPointF global) const { return window->childAt(window->mapFromGlobal(global.toPoint())); }

    // Time stands still unless a test calls advance(), so packets sent in a row share one moment.
    ManualClock clock{1000.0};
    // Owns the child widgets named below, whose raw pointers dangle once it is reset.
    std::unique_ptr<QWidget> window;
    QPushButton* button = nullptr;
    TestSlider* slider = nullptr;
    MenuList* list = nullptr;
    NativePad* native = nullptr;
    QWidget* native_child = nullptr;
    QWidget* force_child = nullptr;
    QWidget* inside_force = nullptr;
    NativePad* native_inside_force = nullptr;
    QWidget* both = nullptr;
    TabletUiBridge* bridge = nullptr;

private:
    int _saved_interval = 400;
    int _saved_distance = 10;
};

// Where the test sends each packet: to the window, as the platform does, or
// straight to the widget under the pen.
enum class Receiver { Window, WidgetUnderPen };

std::string receiver_name(Receiver receiver) { return receiver == Receiver::Window ? "Window" : "WidgetUnderPen"; }
void PrintTo(Receiver receiver, std::ostream* os) { *os << receiver_name(receiver); }

class TabletBridgeReceiverTest : public TabletBridgeTest, public ::testing::WithParamInterface<Receiver> {
protected:
    // Worked out anew for each packet, so in widget mode the later packets of a drag go to
    // whatever lies under the pen by then. The bridge has to bring them back to the pressed
    // widget.
    QObject* receiver_at(QPointF global) const {
        if (GetParam() == Receiver::Window) return handle();
        return under(global);
    }
};

TEST_P(TabletBridgeReceiverTest, TapClicksButton) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    EventLog log(button);
    // The fraction rounds away to the centre pixel: the mouse event's position is that whole
    // pixel, while last_press_global() keeps the fraction.
    const QPointF at = center_of(button) + QPointF(0.4, -0.3);
    test::PenState pen;
    pen.modifiers = Qt::ShiftModifier;

    const test::TabletDelivery press = test::pen_press(receiver_at(at), at, Qt::LeftButton, pen);
    EXPECT_TRUE(press.handled);
    EXPECT_TRUE(press.accepted);
    EXPECT_EQ(bridge->press_target(), button);
    EXPECT_EQ(bridge->pressed_buttons(), Qt::LeftButton);
    test::pen_release(receiver_at(at), at, Qt::LeftButton, pen);

    EXPECT_EQ(clicked.count(), 1);
    ASSERT_EQ(log.types(), (std::vector{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
    const QPointF local = button->mapFromGlobal(at.toPoint());
    EXPECT_EQ(log.entries[0].pos, local);
    EXPECT_EQ(log.entries[0].global.toPoint(), at.toPoint());
    EXPECT_EQ(log.entries[0].button, Qt::LeftButton);
    EXPECT_EQ(log.entries[0].buttons, Qt::LeftButton);
    EXPECT_EQ(log.entries[0].modifiers, Qt::ShiftModifier);
    EXPECT_EQ(log.entries[1].button, Qt::LeftButton);
    EXPECT_EQ(log.entries[1].buttons, Qt::NoButton);
    // The release clears target and buttons, but the time and place of the press stay, since the
    // next press is measured against them for a double tap. The clock has not moved, hence the
    // equality with now().
    EXPECT_EQ(bridge->press_target(), nullptr);
    EXPECT_EQ(bridge->pressed_buttons(), Qt::NoButton);
    EXPECT_EQ(bridge->last_press_time(), clock.now());
    EXPECT_EQ(bridge->last_press_global(), at);
}

// A drag that starts on a slider keeps its grab when it leaves the slider and
// is lifted over a widget that takes native tablet input.
TEST_P(TabletBridgeReceiverTest, SliderDragIsReleasedWhereverThePenLifts) {
    QSignalSpy pressed(slider, &QSlider::sliderPressed);
    QSignalSpy released(slider, &QSlider::sliderReleased);
    EventLog slider_log(slider);
    EventLog native_log(native);
    EventLog button_log(button);

    const QPointF start = slider->handle_center_global();
    test::pen_press(receiver_at(start), start);
    EXPECT_EQ(pressed.count(), 1);
    // Steps of 25 end at start + 100, still on the 200 pixel slider. These four moves and the one
    // over native make up the five MouseMove entries expected below.
    for (int step = 1; step <= 4; ++step) {
        const QPointF at = start + QPointF(25.0 * step, 0.0);
        test::pen_move(receiver_at(at), at);
    }
    const int dragged_value = slider->value();
    EXPECT_GT(dragged_value, 0);

    // Local (29, 94) in native, a spot that no child covers.
    const QPointF over_native = center_of(native) + QPointF(-80, 30);
    ASSERT_EQ(under(over_native), native);
    test::pen_move(receiver_at(over_native), over_native);
    const test::TabletDelivery release = test::pen_release(receiver_at(over_native), over_native);
    EXPECT_TRUE(release.handled);

    EXPECT_EQ(released.count(), 1);
    EXPECT_FALSE(slider->isSliderDown());
    ASSERT_FALSE(slider_log.entries.empty());
    EXPECT_EQ(slider_log.entries.back().type, QEvent::MouseButtonRelease);
    EXPECT_EQ(slider_log.count(QEvent::MouseMove), 5);
    // Native sees nothing although it takes tablet input: during a grab the marks of the widget
    // under the pen do not count.
    EXPECT_TRUE(native_log.entries.empty());
    EXPECT_EQ(bridge->press_target(), nullptr);

    // The grab is over: a hovering pen reaches the widget under it, with no button.
    const QPointF hover = center_of(button);
    test::pen_move(receiver_at(hover), hover, Qt::NoButton);
    ASSERT_EQ(button_log.types(), std::vector{QEvent::MouseMove});
    EXPECT_EQ(button_log.entries[0].button, Qt::NoButton);
    EXPECT_EQ(button_log.entries[0].buttons, Qt::NoButton);
}

INSTANTIATE_TEST_SUITE_P(Receivers, TabletBridgeReceiverTest,
                         ::testing::Values(Receiver::Window, Receiver::WidgetUnderPen),
                         [](const auto& info) { return receiver_name(info.param); });

struct DoubleTapCase {
    const char* name;
    int interval_ms;
    int drag_distance;
    double gap_s;  // binary fractions, so that the clock steps exactly
    QPointF delta;
    Qt::MouseButton button;
    QEvent::Type second_press;
};

void PrintTo(const DoubleTapCase& c, std::ostream* os) { *os << c.name; }

class TabletBridgeDoubleTapTest : public TabletBridgeTest, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(TabletBridgeDoubleTapTest, SecondTap) {
    const DoubleTapCase& c = GetParam();
    // The bridge already exists, so it has to read both settings at the time of a press; an
    // interval of 400 ms kept from its construction would fail the ShortIntervalTooSlow row.
    QApplication::setDoubleClickInterval(c.interval_ms);
    QApplication::setStartDragDistance(c.drag_distance);
    EventLog log(button);
    const QPointF first = center_of(button);

    test::pen_press(handle(), first, c.button);
    test::pen_release(handle(), first, c.button);
    clock.advance(c.gap_s);
    const QPointF second = first + c.delta;
    test::pen_press(handle(), second, c.button);
    test::pen_release(handle(), second, c.button);

    ASSERT_EQ(log.types(), (std::vector{QEvent::MouseButtonPress, QEvent::MouseButtonRelease, c.second_press,
                                        QEvent::MouseButtonRelease}));
    EXPECT_EQ(log.entries[2].button, c.button);
    EXPECT_EQ(log.entries[3].button, c.button);
    EXPECT_EQ(bridge->last_press_global(), second);
}

// Very small settings are raised to a floor. With a drag distance of 2, an offset of (2, -2) still
// counts as near, while with 4 an offset of (3, 3) is too far. With an interval of 50 ms, a gap of
// 93.75 ms is still quick, but 125 ms is not. TooSlow waits 437.5 ms against 400.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabletBridgeDoubleTapTest,
    ::testing::Values(
        DoubleTapCase{"QuickAndNear", 400, 10, 0.125, {1, 1}, Qt::LeftButton, QEvent::MouseButtonDblClick},
        DoubleTapCase{"WithinDragDistance", 400, 10, 0.125, {3, 3}, Qt::LeftButton, QEvent::MouseButtonDblClick},
        DoubleTapCase{"BeyondMinimumDistance", 400, 4, 0.125, {3, 3}, Qt::LeftButton, QEvent::MouseButtonPress},
        DoubleTapCase{"MinimumDistanceFour", 400, 2, 0.125, {2, -2}, Qt::LeftButton, QEvent::MouseButtonDblClick},
        DoubleTapCase{"TooSlow", 400, 10, 0.4375, {0, 0}, Qt::LeftButton, QEvent::MouseButtonPress},
        DoubleTapCase{"ShortIntervalFloor", 50, 10, 0.09375, {0, 0}, Qt::LeftButton, QEvent::MouseButtonDblClick},
        DoubleTapCase{"ShortIntervalTooSlow", 50, 10, 0.125, {0, 0}, Qt::LeftButton, QEvent::MouseButtonPress},
        DoubleTapCase{"MiddleButtonNeverDouble", 400, 10, 0.125, {0, 0}, Qt::MiddleButton, QEvent::MouseButtonPress}),
    [](const auto& info) { return std::string(info.param.name); });

// Taps come 250 ms apart, within the 400 ms interval. A double click does not start the count
// afresh, so the third tap is one too. QPushButton handles a double click as a press, which is why
// clicked fires three times.
TEST_F(TabletBridgeTest, EveryQuickTapAfterTheFirstIsADoubleClick) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    EventLog log(button);
    const QPointF at = center_of(button);
    for (int tap = 0; tap < 3; ++tap) {
        test::pen_tap(handle(), at);
        clock.advance(0.25);
    }
    EXPECT_EQ(log.types(),
              (std::vector{QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}));
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(TabletBridgeTest, PressWithoutButtonTakesTheHeldButton) {
    EventLog log(button);
    const QPointF at = center_of(button);
    struct Case {
        Qt::MouseButtons held;
        Qt::MouseButton want;
    };
    for (const Case& c : {Case{Qt::NoButton, Qt::LeftButton}, Case{Qt::MiddleButton, Qt::MiddleButton}}) {
        log.entries.clear();
        // The press names no button, so the bridge takes the held one, or the left when none is
        // held. The release names none either, so its button has to be the one remembered from the
        // press.
        test::send_tablet(handle(), QEvent::TabletPress, at, Qt::NoButton, c.held);
        test::send_tablet(handle(), QEvent::TabletRelease, at, Qt::NoButton, Qt::NoButton);
        ASSERT_EQ(log.entries.size(), 2u);
        EXPECT_EQ(log.entries[0].button, c.want);
        EXPECT_EQ(log.entries[1].type, QEvent::MouseButtonRelease);
        EXPECT_EQ(log.entries[1].button, c.want);
        EXPECT_EQ(bridge->press_target(), nullptr);
        clock.advance(1.0);
    }
}

struct PropertyCase {
    const char* widget;  // object name in the fixture's window
    bool native;
};

void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.widget; }

class TabletBridgePropertyTest : public TabletBridgeTest, public ::testing::WithParamInterface<PropertyCase> {};

// An unmarked widget takes the mark of the nearest ancestor: native_child follows native, and
// inside_force follows force_child. The own mark of native_inside_force beats the force mark above
// it. Where one widget carries both marks, force wins, and with no mark at all, as on button, the
// pen is bridged.
TEST_P(TabletBridgePropertyTest, NearestMarkedAncestorDecides) {
    const PropertyCase& c = GetParam();
    auto* target = window->findChild<QWidget*>(QLatin1String(c.widget));
    ASSERT_NE(target, nullptr);
    EventLog log(target);
    const QPointF at = center_of(target);
    ASSERT_EQ(under(at), target);
    test::PenState pen;
    // 5/8 is exact in binary, so the pressure can be compared for equality below.
    pen.pressure = 0.625;

    test::pen_press(handle(), at, Qt::LeftButton, pen);
    test::pen_release(handle(), at, Qt::LeftButton, pen);

    if (c.native) {
        EXPECT_EQ(log.types(), (std::vector{QEvent::TabletPress, QEvent::TabletRelease}));
        for (const auto& entry : log.entries) {
            EXPECT_EQ(entry.global, at);
            EXPECT_EQ(entry.pressure, 0.625);
        }
    } else {
        EXPECT_EQ(log.types(), (std::vector{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TabletBridgePropertyTest,
                         ::testing::Values(PropertyCase{"native", true}, PropertyCase{"native_child", true},
                                           PropertyCase{"force_child", false}, PropertyCase{"inside_force", false},
                                           PropertyCase{"native_inside_force", true}, PropertyCase{"both", false},
                                           PropertyCase{"button", false}),
                         [](const auto& info) { return std::string(info.param.widget); });

// The mirror of the bridged grab: a stroke that starts on a native widget keeps
// its packets when the pen crosses bridged widgets, and the native widget gets the release.
TEST_F(TabletBridgeTest, NativeStrokeKeepsItsPacketsOverBridgedWidgets) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    EventLog native_log(native);
    EventLog button_log(button);
    const QPointF start = center_of(native) + QPointF(-80, 30);
    ASSERT_EQ(under(start), native);
    const QPointF over_button = center_of(button);

    test::pen_press(handle(), start);
    // The pen lands on the button with no release in between, so this packet would be bridged if
    // the widget under the pen decided.
    test::pen_move(handle(), over_button);
    test::pen_release(handle(), over_button);

    EXPECT_EQ(native_log.types(), (std::vector{QEvent::TabletPress, QEvent::TabletMove, QEvent::TabletRelease}));
    EXPECT_TRUE(button_log.entries.empty());
    EXPECT_EQ(clicked.count(), 0);

    // Once the pen is up the button is served again.
    test::pen_move(handle(), over_button, Qt::NoButton);
    EXPECT_EQ(button_log.types(), std::vector{QEvent::MouseMove});
    test::pen_tap(handle(), over_button);
    EXPECT_EQ(clicked.count(), 1);
}

// The platform delivered the packets to this window, so the pen is over it,
// whatever other window the server's stacking puts over the same point.
TEST_F(TabletBridgeTest, PacketsGoToTheWindowTheyWereDeliveredTo) {
    // A separate top-level window laid exactly over the button. A search by screen position alone
    // could find this one, so the bridge has to look inside the window that got the packet.
    QWidget cover;
    cover.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    cover.setGeometry(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    EventLog cover_log(&cover);
    QSignalSpy clicked(button, &QPushButton::clicked);

    test::pen_tap(handle(), center_of(button));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(cover_log.entries.empty());
}

TEST_F(TabletBridgeTest, TargetDestroyedDuringPressClearsTheGrab) {
    auto* doomed = new QPushButton(QStringLiteral("Gone"), window.get());
    doomed->setGeometry(450, 300, 100, 30);
    // A child added to a window already on screen stays hidden until shown, and childAt() finds
    // only visible widgets.
    doomed->show();
    const QPointF at = center_of(doomed);
    ASSERT_EQ(under(at), doomed);

    test::pen_press(handle(), at);
    EXPECT_EQ(bridge->press_target(), doomed);
    delete doomed;
    // Called directly so that the result can be checked: false means the packet is let through. It
    // is the first packet after the deletion, and target and buttons are cleared by the time the
    // call returns.
    EXPECT_FALSE(bridge->eventFilter(
        handle(), test::make_tablet_event(QEvent::TabletMove, at, at, Qt::NoButton, Qt::LeftButton).get()));
    EXPECT_EQ(bridge->press_target(), nullptr);
    EXPECT_EQ(bridge->pressed_buttons(), Qt::NoButton);

    QSignalSpy clicked(button, &QPushButton::clicked);
    // Longer than the 400 ms interval, so the tap below is a fresh press.
    clock.advance(1.0);
    test::pen_tap(handle(), center_of(button));
    EXPECT_EQ(clicked.count(), 1);
}

// Sends a right-button mouse press to the widget; true when it arrived.
bool right_press_arrives(QWidget* widget, EventLog& log) {
    // sendEvent() runs the filters at once, the bridge's before the log's, so a longer log means
    // that the bridge let the press through.
    const size_t before = log.entries.size();
    const QPointF local(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, widget->mapToGlobal(local), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    return log.entries.size() > before;
}

// The same check for a context menu sent as if by the platform: the log grows only when the bridge
// lets it pass.
bool native_menu_arrives(QWidget* widget, EventLog& log) {
    const size_t before = log.entries.size();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(widget, &menu);
    return log.entries.size() > before;
}

TEST_F(TabletBridgeTest, BarrelPressOpensContextMenuWhereThePenLifts) {
    QWidget* viewport = list->viewport();
    const QPointF at = center_of(viewport);
    ASSERT_EQ(under(at), viewport);
    EventLog log(viewport);
    test::PenState pen;
    pen.modifiers = Qt::ControlModifier;

    // The right press is held back: the viewport sees no mouse event, but the list still gets the
    // focus.
    test::pen_press(handle(), at, Qt::RightButton, pen);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(list->hasFocus());

    // Within the press's window the platform's own menu is held back.
    clock.advance(0.5);
    EXPECT_FALSE(native_menu_arrives(viewport, log));

    // The pen leaves the list before it lifts; the menu still goes to the list.
    const QPointF lift = center_of(button);
    test::pen_move(handle(), at + QPointF(40, 40), Qt::RightButton, pen);
    // The menu is queued and not sent from within the release, so the log stays empty until
    // processEvents() runs.
    test::pen_release(handle(), lift, Qt::RightButton, pen);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(bridge->press_target(), nullptr);

    QCoreApplication::processEvents();
    ASSERT_EQ(log.types(), std::vector{QEvent::ContextMenu});
    const EventLog::Entry& menu = log.entries[0];
    EXPECT_EQ(menu.reason, QContextMenuEvent::Mouse);
    // The target comes from the press and the place from the lift. The button lies left of the
    // list, so the position relative to the viewport has a negative x.
    EXPECT_EQ(menu.global, QPointF(lift.toPoint()));
    EXPECT_EQ(menu.pos, QPointF(viewport->mapFromGlobal(lift.toPoint())));
    EXPECT_EQ(menu.modifiers, Qt::ControlModifier);
    // Cleared only after the last use of menu, which refers into this vector.
    log.entries.clear();

    // Right clicks and menus from the platform right after the lift are swallowed.
    clock.advance(0.3);
    EXPECT_FALSE(right_press_arrives(viewport, log));
    EXPECT_FALSE(native_menu_arrives(viewport, log));
    // Counted from the press, the pen lifts at 0.5 s, both events are still blocked at 0.8 s, and
    // both pass at 0.9 s, which is 0.4 s after the lift.
    clock.advance(0.1);
    EXPECT_TRUE(right_press_arrives(viewport, log));
    EXPECT_TRUE(native_menu_arrives(viewport, log));
}

TEST_F(TabletBridgeTest, LeftPressPassesDuringTheContextWindow) {
    EventLog log(button);
    // The pen stays down and the clock stands still, so the hold on right clicks is in force; a
    // left press on another widget has to pass all the same.
    test::pen_press(handle(), center_of(list->viewport()), Qt::RightButton);
    const QPointF local(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, local, local, button->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &press);
    EXPECT_EQ(log.types(), std::vector{QEvent::MouseButtonPress});
}

// A target that ignores the menu hands it to its parent, as a mouse right click would.
TEST_F(TabletBridgeTest, IgnoredContextMenuReachesTheParent) {
    // native sits two levels above the target: inside_force and force_child both leave the menu
    // unaccepted, so Qt carries it on to native.
    EventLog parent_log(native);
    EventLog child_log(inside_force);
    const QPointF at = center_of(inside_force);
    test::pen_press(handle(), at, Qt::RightButton);
    test::pen_release(handle(), at, Qt::RightButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(child_log.types(), std::vector{QEvent::ContextMenu});
    EXPECT_EQ(parent_log.count(QEvent::ContextMenu), 1);
}

TEST_F(TabletBridgeTest, ContextMenuForDestroyedTargetIsDropped) {
    EventLog window_log(window.get());
    const QPointF at = center_of(list->viewport());
    test::pen_press(handle(), at, Qt::RightButton);
    test::pen_release(handle(), at, Qt::RightButton);
    // Deleted between the lift, which queued the menu, and the event loop that would deliver it.
    // The window's log shows that the menu is not handed to a parent in its place.
    delete list;
    QCoreApplication::processEvents();
    EXPECT_EQ(window_log.count(QEvent::ContextMenu), 0);
}

}  // namespace
}  // namespace ov
