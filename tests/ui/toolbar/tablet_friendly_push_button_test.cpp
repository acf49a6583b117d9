// The pen-friendly push button: a pen tap clicks it once, whether its tablet
// events arrive raw or converted by the application's tablet bridge.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "core/monotonic_clock.h"
#include "core/tablet/tablet_bridge.h"
#include "support/tablet_events.h"
#include "ui/toolbar/tablet_friendly_push_button.h"

namespace ov {
namespace {

QPointF global_at(const QWidget& widget, QPointF local) { return QPointF(widget.mapToGlobal(local.toPoint())); }

TEST(TabletFriendlyPushButton, TextParentAndTabletTracking) {
    QWidget parent;
    TabletFriendlyPushButton up(QStringLiteral("Up"), &parent);
    TabletFriendlyPushButton bare(&parent);
    EXPECT_EQ(up.text(), QStringLiteral("Up"));
    EXPECT_EQ(up.parentWidget(), &parent);
    EXPECT_EQ(bare.parentWidget(), &parent);
    EXPECT_TRUE(up.hasTabletTracking());
    EXPECT_FALSE(up.pen_pressed());
}

// Raw pen packets sent straight to the button: each stroke is a list of
// points in button coordinates, pressed at the first and lifted at the last.
struct PenCase {
    const char* name;
    std::vector<QPointF> path;
    std::vector<bool> shown_down;  // after the press and after each move
    int clicks;
};

void PrintTo(const PenCase& c, std::ostream* out) { *out << c.name; }

const PenCase PEN_CASES[] = {
    {"tap_inside", {{20, 10}, {20, 10}}, {true}, 1},
    {"slide_within", {{20, 10}, {30, 12}, {40, 14}}, {true, true}, 1},
    {"slide_off_and_lift_outside", {{20, 10}, {90, 10}, {120, 40}}, {true, false}, 0},
    {"out_and_back_in", {{20, 10}, {20, 60}, {25, 12}, {25, 12}}, {true, false, true}, 1},
    {"back_out_again", {{20, 10}, {20, 60}, {25, 12}, {-4, 12}}, {true, false, true}, 0},
};

class TabletFriendlyPenTest : public ::testing::TestWithParam<PenCase> {};

TEST_P(TabletFriendlyPenTest, ClicksOnlyWhenLiftedOverTheButton) {
    const PenCase& c = GetParam();
    TabletFriendlyPushButton button(QStringLiteral("Down"));
    button.resize(80, 30);
    QSignalSpy clicked(&button, &QPushButton::clicked);

    const test::TabletDelivery press = test::pen_press(&button, global_at(button, c.path.front()));
    EXPECT_TRUE(press.accepted);
    EXPECT_TRUE(button.pen_pressed());
    std::vector<bool> shown{button.isDown()};
    for (size_t i = 1; i + 1 < c.path.size(); ++i) {
        EXPECT_TRUE(test::pen_move(&button, global_at(button, c.path[i])).accepted);
        shown.push_back(button.isDown());
    }
    EXPECT_EQ(shown, c.shown_down);
    EXPECT_TRUE(test::pen_release(&button, global_at(button, c.path.back())).accepted);
    EXPECT_FALSE(button.pen_pressed());
    EXPECT_FALSE(button.isDown());
    EXPECT_EQ(clicked.count(), c.clicks);
}

INSTANTIATE_TEST_SUITE_P(Strokes, TabletFriendlyPenTest, ::testing::ValuesIn(PEN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TabletFriendlyPushButton, ClickReceiverMayDeleteTheButton) {
    auto* button = new TabletFriendlyPushButton(QStringLiteral("Up"));
    button->resize(80, 30);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks, button] {
        ++clicks;
        delete button;
    });
    const QPointF at = global_at(*button, {10, 10});
    test::pen_press(button, at);
    test::pen_release(button, at);
    EXPECT_EQ(clicks, 1);
}

TEST(TabletFriendlyPushButton, DisabledButtonIgnoresThePen) {
    TabletFriendlyPushButton button(QStringLiteral("Up"));
    button.resize(80, 30);
    button.setEnabled(false);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    test::pen_tap(&button, global_at(button, {10, 10}));
    EXPECT_FALSE(button.pen_pressed());
    EXPECT_EQ(clicked.count(), 0);
}

// Packets sent to the button's window, as the platform sends them: Qt
// delivers them to the button, and with the bridge installed they arrive as
// mouse input instead. A plain window, shown.
class TabletFriendlyWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.setGeometry(120, 120, 240, 120);
        button = new TabletFriendlyPushButton(QStringLiteral("Up"), &window);
        button->setGeometry(20, 20, 100, 32);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Asked of the window itself: other test processes' windows on the
        // same X server may lie over this point.
        ASSERT_EQ(window.childAt(window.mapFromGlobal(centre().toPoint())), button);
    }
    void TearDown() override { delete bridge; }

    QPointF centre() const { return global_at(*button, {50, 16}); }
    QWindow* handle() { return window.windowHandle(); }

    ManualClock clock;
    QWidget window;
    TabletFriendlyPushButton* button = nullptr;
    TabletUiBridge* bridge = nullptr;
};

TEST_F(TabletFriendlyWindowTest, RawTapClicksExactlyOnce) {
    QSignalSpy clicked(button, &QPushButton::clicked);
    QSignalSpy pressed(button, &QPushButton::pressed);
    // The platform turns a packet the window leaves unaccepted into a mouse
    // event of its own, which would click a second time.
    EXPECT_TRUE(test::pen_press(handle(), centre()).accepted);
    EXPECT_TRUE(button->pen_pressed());
    EXPECT_TRUE(test::pen_release(handle(), centre()).accepted);
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(TabletFriendlyWindowTest, BridgedTapClicksOnceThroughTheMouse) {
    bridge = new TabletUiBridge(qApp);
    qApp->installEventFilter(bridge);
    QSignalSpy clicked(button, &QPushButton::clicked);
    test::pen_press(handle(), centre());
    // The bridge made a mouse press of it: the pen flag stays clear.
    EXPECT_FALSE(button->pen_pressed());
    EXPECT_TRUE(button->isDown());
    test::pen_release(handle(), centre());
    QCoreApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_FALSE(button->isDown());
}

}  // namespace
}  // namespace ov
