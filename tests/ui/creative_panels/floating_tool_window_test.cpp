// FloatingToolWindow: window set-up, the geometry key, the fit to a given
// screen area, the coalesced deferred fit and the stored geometry.

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLayout>
#include <QCoreApplication>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>

#include "core/runtime_health/settings_store.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

const QRect AREA(0, 0, 700, 500);       // what the tests' screen offers
// Derived from AREA: 700 - 2 * 6 = 688 and 500 - 2 * 6 = 488. It bounds where a fitted window may
// lie, and its size is also the maximum size that a fit sets.
const QRect INSET(6, 6, 688, 488);      // the same, 6 px in on every side

// Windows made here ask the fixture for their screen area, so the fits are checked against fixed
// numbers and not against the display of the machine.
class FloatingToolWindowTest : public ::testing::Test {
protected:
    // The returned window keeps a callback into this fixture, so it must not outlive the test. The
    // spin box is handed over without a parent and is hosted by the window.
    std::unique_ptr<FloatingToolWindow> make(const QString& key = QStringLiteral("TestWindow"),
                                             const QString& revision = QString(), QSize size = {340, 560}) {
        auto window = std::make_unique<FloatingToolWindow>(QStringLiteral("Test"), new QSpinBox, key, nullptr, size,
                                                            revision);
        // The callback reads the member on each call and copies nothing, so a test can change area
        // between two fits of the same window. The counter shows when the window asks, which
        // separates an immediate fit from a deferred one.
        window->set_screen_area([this](const QWidget&) {
            ++area_calls;
            return std::optional<QRect>(area);
        });
        return window;
    }

    // Declared first, so it is built before the other members and destroyed after them.
    TemporaryUserFolders folders;
    QRect area = AREA;
    int area_calls = 0;
};

TEST_F(FloatingToolWindowTest, SetUpIsAToolWindowHostingThePanelInAScrollArea) {
    // On the heap, because a scroll area takes ownership of the widget it hosts and deletes it.
    auto* panel = new QSpinBox;
    FloatingToolWindow window(QStringLiteral("Colour"), panel, QStringLiteral("SomeWindow"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Colour"));
    EXPECT_EQ(window.objectName(), QStringLiteral("SomeWindow"));
    const Qt::WindowFlags flags = window.windowFlags();
    // Qt's window types share bits, so the type is compared as a whole under the mask.
    // testFlag(Qt::Tool) would also accept a splash screen.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(window.isModal());
    // Closing must only hide the window, because the panel and its values are used again on the
    // next show.
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window.size(), QSize(340, 560));
    QScrollArea* scroll = window.scroll_area();
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), panel);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(scroll->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.layout()->contentsMargins(), QMargins());
    EXPECT_EQ(window.layout()->spacing(), 0);
    // Building a window neither restores nor schedules anything. The preferred minimum stays empty
    // until a fit has found a usable area.
    EXPECT_FALSE(window.geometry_restored());
    EXPECT_FALSE(window.fit_pending());
    EXPECT_FALSE(window.preferred_minimum_size().has_value());
}

// A revision that is blank after trimming adds no segment, so it shares the key of a window
// without one. Otherwise the trimmed text becomes one more segment at the end.
TEST_F(FloatingToolWindowTest, GeometryKeyCarriesTheTrimmedRevision) {
    const struct {
        const char* revision;
        const char* key;
    } cases[] = {
        {"", "floatingWindows/W/geometry"},
        {"   ", "floatingWindows/W/geometry"},
        {"compact-v3", "floatingWindows/W/geometry/compact-v3"},
        {" compact-v3 ", "floatingWindows/W/geometry/compact-v3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(make(QStringLiteral("W"), QString::fromLatin1(c.revision))->geometry_key(), QString::fromLatin1(c.key))
            << "revision '" << c.revision << "'";
    }
}

// Size is limited first and position follows from it. For the bottom right case the largest left
// edge is 6 + 688 - 300 = 394 and the largest top is 6 + 488 - 320 = 174. The axes are
// independent: the too wide window moves to x = 6 and keeps y = 10.
TEST_F(FloatingToolWindowTest, FitKeepsTheWindowInsideTheInsetArea) {
    const struct {
        const char* name;
        QRect before;
        QRect after;
    } cases[] = {
        {"inside stays", QRect(100, 80, 300, 320), QRect(100, 80, 300, 320)},
        {"far off to the bottom right", QRect(5000, 4000, 300, 320), QRect(394, 174, 300, 320)},
        {"off to the top left", QRect(-900, -700, 300, 320), QRect(6, 6, 300, 320)},
        {"wider than the area", QRect(10, 10, 900, 320), QRect(6, 10, 688, 320)},
        {"taller than the area", QRect(40, 300, 300, 900), QRect(40, 6, 300, 488)},
        {"below the minimum grows", QRect(50, 50, 100, 100), QRect(50, 50, 250, 300)},
    };
    for (const auto& c : cases) {
        // A new window for each case, since a fit leaves a maximum size and a preferred minimum
        // behind that would affect the next one.
        auto window = make();
        window->setMinimumSize(250, 300);
        window->setGeometry(c.before);
        window->fit_to_screen();
        EXPECT_EQ(window->geometry(), c.after) << c.name;
        EXPECT_TRUE(INSET.contains(window->geometry())) << c.name;
        EXPECT_EQ(window->maximumSize(), INSET.size()) << c.name;
    }
}

// The first fit records 250 x 300 as the wish. In a 200 x 150 area only 200 - 12 = 188 by 150 - 12
// = 138 is left, so minimum, maximum and size all drop to that. The wish is kept apart from the
// lowered minimum, otherwise the window could not get its 250 x 300 back.
TEST_F(FloatingToolWindowTest, PreferredMinimumGivesWayToATinyAreaAndComesBack) {
    auto window = make();
    window->setMinimumSize(250, 300);
    window->fit_to_screen();
    ASSERT_TRUE(window->preferred_minimum_size().has_value());
    EXPECT_EQ(*window->preferred_minimum_size(), QSize(250, 300));

    area = QRect(0, 0, 200, 150);
    window->fit_to_screen();
    EXPECT_EQ(window->minimumSize(), QSize(188, 138));
    EXPECT_EQ(window->maximumSize(), QSize(188, 138));
    EXPECT_EQ(window->size(), QSize(188, 138));

    area = AREA;
    window->fit_to_screen();
    EXPECT_EQ(window->minimumSize(), QSize(250, 300));
    EXPECT_EQ(*window->preferred_minimum_size(), QSize(250, 300));
}

TEST_F(FloatingToolWindowTest, AreaWithoutRoomOrScreenChangesNothing) {
    // No screen at all, and an area 12 px wide: the 6 px inset on both sides leaves a width of 0,
    // whatever the height. Either way the window stays where it is, even far off the screen.
    for (std::optional<QRect> given : {std::optional<QRect>(), std::optional<QRect>(QRect(0, 0, 12, 400))}) {
        auto window = make();
        window->set_screen_area([given](const QWidget&) { return given; });
        window->setGeometry(5000, 5000, 300, 200);
        window->fit_to_screen();
        EXPECT_EQ(window->geometry(), QRect(5000, 5000, 300, 200));
        EXPECT_FALSE(window->preferred_minimum_size().has_value());
    }
}

TEST_F(FloatingToolWindowTest, ResizesWithinOneTurnRunOneFit) {
    auto window = make();
    // Old and new size are equal, so this event must not schedule a fit.
    QResizeEvent same(QSize(300, 300), QSize(300, 300));
    QCoreApplication::sendEvent(window.get(), &same);
    EXPECT_FALSE(window->fit_pending());

    QResizeEvent first(QSize(320, 300), QSize(300, 300));
    QResizeEvent second(QSize(340, 300), QSize(320, 300));
    // sendEvent delivers at once, so both resizes arrive before the event loop gets a turn. The
    // second finds a fit already pending and adds none.
    QCoreApplication::sendEvent(window.get(), &first);
    QCoreApplication::sendEvent(window.get(), &second);
    EXPECT_TRUE(window->fit_pending());
    // The area is asked for when the deferred fit runs, not when it is scheduled.
    EXPECT_EQ(area_calls, 0);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->fit_pending());
    EXPECT_EQ(area_calls, 1);
}

TEST_F(FloatingToolWindowTest, HideStoresGeometryAndTheNextWindowShowsThere) {
    {
        auto window = make();
        window->show_panel();
        window->setGeometry(120, 90, 300, 320);
        window->hide();
        // Read while the first window still exists, so the entry comes from hiding and not from
        // destruction.
        const auto store = open_settings_store();
        EXPECT_FALSE(store->value(window->geometry_key()).toByteArray().isEmpty());
    }
    auto next = make();
    next->show_panel();
    EXPECT_TRUE(next->geometry_restored());
    // The size has to match exactly, while the position only has to lie within the inset area.
    EXPECT_EQ(next->size(), QSize(300, 320));
    EXPECT_TRUE(INSET.contains(next->geometry()));
}

TEST_F(FloatingToolWindowTest, StoredGeometryFarOffTheScreenEndsInsideTheArea) {
    {
        auto window = make();
        window->setGeometry(6000, 5000, 300, 320);
        // Written straight to the store from a window that was never shown, so no fit can correct
        // the position before it is saved.
        open_settings_store()->setValue(window->geometry_key(), window->saveGeometry());
    }
    auto window = make();
    window->show_panel();
    QCoreApplication::processEvents();
    EXPECT_TRUE(INSET.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
}

// The revision is part of the key, so v2 finds no entry and uses its default. That default is 460
// high because it stays under the 488 limit; the 560 that make uses otherwise would be cut by the
// fit.
TEST_F(FloatingToolWindowTest, ChangedRevisionStartsFromTheDefaultSize) {
    {
        auto window = make(QStringLiteral("W"), QStringLiteral("v1"), {340, 460});
        window->show_panel();
        window->resize(280, 300);
        window->hide();
    }
    auto same = make(QStringLiteral("W"), QStringLiteral("v1"), {340, 460});
    same->show_panel();
    EXPECT_EQ(same->size(), QSize(280, 300));
    auto changed = make(QStringLiteral("W"), QStringLiteral("v2"), {340, 460});
    changed->show_panel();
    EXPECT_EQ(changed->size(), QSize(340, 460));
}

TEST_F(FloatingToolWindowTest, StoredGeometryAppliesOnlyOnTheFirstShow) {
    auto window = make();
    window->show_panel();
    window->resize(300, 300);
    window->hide();
    // Another window stores something else under the same key meanwhile.
    open_settings_store()->setValue(window->geometry_key(), QByteArray());
    window->show_panel();
    // The entry is now empty, yet the window keeps the size it had when hidden.
    EXPECT_EQ(window->size(), QSize(300, 300));
}

TEST_F(FloatingToolWindowTest, CloseHidesAndKeepsThePanelWithItsState) {
    auto window = make();
    auto* spin = qobject_cast<QSpinBox*>(window->content());
    ASSERT_NE(spin, nullptr);
    // Turns null if the spin box is destroyed, which a plain pointer could not reveal.
    QPointer<QSpinBox> guard(spin);
    window->show_panel();
    spin->setValue(42);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    QCoreApplication::processEvents();
    ASSERT_FALSE(guard.isNull());
    EXPECT_FALSE(open_settings_store()->value(window->geometry_key()).toByteArray().isEmpty());
    window->show_panel();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->content(), spin);
    EXPECT_EQ(spin->value(), 42);
}

TEST_F(FloatingToolWindowTest, EveryShowFitsAgainOnTheNextTurn) {
    auto window = make();
    window->show_panel();
    QCoreApplication::processEvents();
    window->hide();
    // Reset only after the first show and its deferred fit are done, so the counts below belong to
    // the second show.
    area_calls = 0;
    window->show();
    // Showing fits once immediately and leaves another fit pending for the next turn. The later
    // count is a lower bound because events of the shown window may cause further fits.
    EXPECT_EQ(area_calls, 1);
    EXPECT_TRUE(window->fit_pending());
    QCoreApplication::processEvents();
    EXPECT_GE(area_calls, 2);
    EXPECT_FALSE(window->fit_pending());
}

}  // namespace
}  // namespace ov::test
