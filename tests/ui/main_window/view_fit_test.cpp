// The responsive workspace: minimums, screen signals, the coalesced fit and
// the fit of floating widgets, with screen areas the tests give.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLayout>
#include <QMetaMethod>
#include <QScreen>
#include <optional>

#include "core/canvas/raster_canvas.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/view_fixture.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Runs the workspace fit on screen areas handed in through screen_area_source, so the results do
// not depend on the real screen. The fit is either called directly or queued, by a request or a
// screen signal, and then run by processEvents. give_area also counts in window_fits how often the
// main window's area is read, which is how the tests of queued fits tell one run from several.
// Expected rectangles keep 6 px free on each side: an area of 700 x 500 leaves 688 x 488 at (6,
// 6).
class ViewFitTest : public ViewWindowTest {
protected:
    // Every fit of the window itself reads the area once.
    void give_area(const QRect& area) {
        window().screen_area_source = [this, area](const QWidget& widget) -> std::optional<QRect> {
            // The same source also answers for floating widgets, so only queries about the main
            // window itself are counted.
            if (&widget == _window.get()) ++window_fits;
            return area;
        };
    }
    int window_fits = 0;
};

TEST_F(ViewFitTest, MinimumsAndNoLayoutConstraint) {
    MainWindow& w = window();
    EXPECT_EQ(w.canvas->minimumSize(), QSize(260, 150));
    EXPECT_EQ(w.properties->minimumWidth(), 190);
    EXPECT_EQ(w.left_tools->minimumWidth(), 112);
    EXPECT_EQ(w.centralWidget()->minimumSize(), QSize(0, 0));
    // With SetNoConstraint the layout does not force its own minimum on the window, which leaves
    // the fit free to set one that suits the screen.
    EXPECT_EQ(w.layout()->sizeConstraint(), QLayout::SetNoConstraint);
}

TEST_F(ViewFitTest, PropertiesWidthCapFollowsTheArea) {
    const struct {
        int width;
        int cap;
    } cases[] = {{1920, 350}, {1280, 342}, {800, 230}};
    for (const auto& c : cases) {
        give_area(QRect(0, 0, c.width, 1080));
        window()._fit_workspace_to_screen();
        EXPECT_EQ(window().properties->maximumWidth(), c.cap) << c.width;
    }
}

TEST_F(ViewFitTest, RestoredWindowGetsTheInsetAreaAsMinimumAndMovesInside) {
    // Worked from the inset area. On the large screen its right and bottom edges are 1914 and
    // 1074, so a window of 1000 x 700 moves to 914, 374. The second screen adds its origin, giving
    // 1926, 106. The minimum is 760 x 560 or, on a smaller screen, the inset area.
    const struct {
        const char* name;
        QRect available;
        QRect before;
        QRect after;
        QSize minimum;
    } cases[] = {
        {"700 x 500", QRect(0, 0, 700, 500), QRect(40, 30, 1440, 900), QRect(6, 6, 688, 488), QSize(688, 488)},
        {"second screen", QRect(1920, 100, 700, 500), QRect(40, 30, 1440, 900), QRect(1926, 106, 688, 488),
         QSize(688, 488)},
        {"large screen keeps size", QRect(0, 0, 1920, 1080), QRect(1500, 900, 1000, 700), QRect(914, 374, 1000, 700),
         QSize(760, 560)},
        {"grown to 760 x 560", QRect(0, 0, 1920, 1080), QRect(100, 100, 400, 300), QRect(100, 100, 760, 560),
         QSize(760, 560)},
    };
    MainWindow& w = window();
    for (const auto& c : cases) {
        // Cleared before setGeometry, because a minimum left by the round before would hold the
        // window back: 760 x 560 would keep the last row from starting at 400 x 300.
        w.setMinimumSize(0, 0);
        w.setGeometry(c.before);
        // Pins the window at its starting size, so the fit has to lift the maximum before the last
        // row can grow to 760 x 560.
        w.setMaximumSize(c.before.size());
        give_area(c.available);
        w._fit_workspace_to_screen();
        EXPECT_EQ(w.geometry(), c.after) << c.name;
        EXPECT_EQ(w.minimumSize(), c.minimum) << c.name;
        EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << c.name;
    }
}

TEST_F(ViewFitTest, MaximisedWindowDropsItsMinimumAndKeepsItsGeometry) {
    MainWindow& w = window();
    w.setGeometry(40, 30, 1440, 900);
    w.setWindowState(Qt::WindowMaximized);
    give_area(QRect(0, 0, 700, 500));
    w._fit_workspace_to_screen();
    // The same area gives a normal window a minimum of 688 x 488; a maximised one gets none, yet
    // its properties cap still follows the area.
    EXPECT_EQ(w.minimumSize(), QSize(0, 0));
    EXPECT_EQ(w.properties->maximumWidth(), 230);
}

TEST_F(ViewFitTest, NoFitWithoutAnArea) {
    MainWindow& w = window();
    w.setGeometry(40, 30, 1440, 900);
    // Either no answer at all, or an area 12 px wide, which the two 6 px margins use up entirely.
    // Both leave the window as it was.
    for (const std::optional<QRect>& area : {std::optional<QRect>(), std::optional<QRect>(QRect(0, 0, 12, 400))}) {
        w.screen_area_source = [area](const QWidget&) { return area; };
        w._fit_workspace_to_screen();
        EXPECT_EQ(w.geometry(), QRect(40, 30, 1440, 900));
    }
}

TEST_F(ViewFitTest, TheFitAlsoFitsEveryToolWindow) {
    MainWindow& w = window();
    give_area(QRect(0, 0, 700, 500));
    // The tool window has an area source of its own, so the one from give_area does not reach it.
    w.colour_dock->set_screen_area([](const QWidget&) { return std::optional<QRect>(QRect(0, 0, 700, 500)); });
    w.colour_dock->setGeometry(600, 400, 390, 700);
    w._fit_workspace_to_screen();
    // The width of 390 fits, so the window only moves left until its right edge is at 694, and 694
    // - 390 is 304. The height of 700 does not fit and shrinks to 488.
    EXPECT_EQ(w.colour_dock->geometry(), QRect(304, 6, 390, 488));
}

TEST_F(ViewFitTest, SeveralRequestsInOneTurnRunOneFit) {
    MainWindow& w = window();
    QCoreApplication::processEvents();  // the first-turn fit of construction
    give_area(QRect(0, 0, 1920, 1080));
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);

    w._schedule_workspace_fit();
    // The property is true from the first request until the queued fit has run; the requests below
    // arrive in that time and must add no second fit.
    EXPECT_TRUE(w.property("workspaceFitPending").toBool());
    // Emitted by hand with the current value, which stands for a screen change without altering
    // the real screen.
    Q_EMIT screen->geometryChanged(screen->geometry());
    Q_EMIT screen->availableGeometryChanged(screen->availableGeometry());
    w._register_responsive_screen(screen);
    w._schedule_workspace_fit();
    EXPECT_EQ(window_fits, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window_fits, 1);
    EXPECT_FALSE(w.property("workspaceFitPending").toBool());

    // A new signal after the run must queue a new fit, so the pending mark may not stay set.
    Q_EMIT screen->availableGeometryChanged(screen->availableGeometry());
    QCoreApplication::processEvents();
    EXPECT_EQ(window_fits, 2);
}

TEST_F(ViewFitTest, ScreenSignalsAreConnectedOnce) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QMetaMethod geometry = QMetaMethod::fromSignal(&QScreen::geometryChanged);
    const QMetaMethod available = QMetaMethod::fromSignal(&QScreen::availableGeometryChanged);
    const QMetaMethod added = QMetaMethod::fromSignal(&QGuiApplication::screenAdded);
    // Counted before the window exists, since other objects may already listen to the same
    // signals; only the difference matters.
    const int geometry_before = ReceiverCount::of(screen, geometry);
    const int available_before = ReceiverCount::of(screen, available);
    const int added_before = ReceiverCount::of(qApp, added);

    MainWindow& w = window();
    EXPECT_TRUE(w.property("responsiveScreenSignalsConnected").toBool());
    EXPECT_EQ(ReceiverCount::of(screen, geometry), geometry_before + 1);
    EXPECT_EQ(ReceiverCount::of(screen, available), available_before + 1);
    EXPECT_EQ(ReceiverCount::of(qApp, added), added_before + 1);

    // Configuring again, or registering a known screen or null, must add no connection, as a
    // second one would answer each signal twice.
    w._configure_responsive_workspace();
    w._register_responsive_screen(screen);
    w._register_responsive_screen(nullptr);
    EXPECT_EQ(ReceiverCount::of(screen, geometry), geometry_before + 1);
    EXPECT_EQ(ReceiverCount::of(screen, available), available_before + 1);
    EXPECT_EQ(ReceiverCount::of(qApp, added), added_before + 1);
}

TEST_F(ViewFitTest, NullScreenIsIgnored) {
    MainWindow& w = window();
    // Runs the fit queued by construction, which would otherwise still be pending and make the
    // next check fail.
    QCoreApplication::processEvents();
    w._register_responsive_screen(nullptr);
    EXPECT_FALSE(w.property("workspaceFitPending").toBool());
    // A screen that is already connected still asks for a fit, unlike null.
    w._register_responsive_screen(QGuiApplication::primaryScreen());
    EXPECT_TRUE(w.property("workspaceFitPending").toBool());
}

TEST_F(ViewFitTest, FloatingWidgetsKeepInsideTheirArea) {
    // The free area runs from 6, 6 to 694, 494. A widget of 200 x 100 past the corner moves back
    // to 694 - 200 = 494 and 494 - 100 = 394. A minimum larger than the area is cut to it, since
    // it would otherwise stop the widget from shrinking.
    const struct {
        const char* name;
        QSize minimum;
        QRect before;
        QRect after;
        QSize kept_minimum;
    } cases[] = {
        {"larger than 700 x 500", QSize(800, 600), QRect(-50, -50, 900, 700), QRect(6, 6, 688, 488), QSize(688, 488)},
        {"past the corner", QSize(120, 80), QRect(650, 450, 200, 100), QRect(494, 394, 200, 100), QSize(120, 80)},
        {"inside stays", QSize(0, 0), QRect(100, 100, 300, 200), QRect(100, 100, 300, 200), QSize(0, 0)},
    };
    MainWindow& w = window();
    give_area(QRect(0, 0, 700, 500));
    for (const auto& c : cases) {
        QWidget floating;
        floating.setMinimumSize(c.minimum);
        floating.setGeometry(c.before);
        w._fit_floating_widget_to_screen(&floating);
        EXPECT_EQ(floating.geometry(), c.after) << c.name;
        EXPECT_EQ(floating.minimumSize(), c.kept_minimum) << c.name;
        // Unlike the main window, a floating widget is held to the inset area by its maximum.
        EXPECT_EQ(floating.maximumSize(), QSize(688, 488)) << c.name;
    }
}

TEST_F(ViewFitTest, ScreenOfAWidget) {
    MainWindow& w = window();
    QScreen* primary = QGuiApplication::primaryScreen();
    // Null falls back to the primary screen, so callers get a usable screen without a widget.
    EXPECT_EQ(w._screen_for_widget(nullptr), primary);
    EXPECT_EQ(w._screen_for_widget(w.canvas), primary);
    EXPECT_EQ(w._screen_for_widget(&w), primary);
}

}  // namespace
}  // namespace ov::test
