// The floating-only dock policy: any dock widget added to or restored into the
// window floats, also after it was docked again.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDockWidget>
#include <QLabel>
#include <QMetaMethod>

#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

// The state the policy must leave on a dock. Movable and floatable stay set, but with no allowed
// area the user cannot drop the dock into the window.
void expect_floating_only(QDockWidget* dock) {
    EXPECT_TRUE(dock->isFloating());
    EXPECT_EQ(dock->allowedAreas(), Qt::NoDockWidgetArea);
    EXPECT_EQ(dock->features(),
              QDockWidget::DockWidgetFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                                              QDockWidget::DockWidgetFloatable));
    EXPECT_TRUE(dock->property("ombrevaleFloatingOnly").toBool());
}

TEST_F(MainWindowTest, AddedDockFloatsAndFloatsAgainAfterDocking) {
    MainWindow& w = window();
    auto* dock = new QDockWidget(QStringLiteral("Extra"));
    dock->setWidget(new QLabel(QStringLiteral("panel")));
    w.addDockWidget(Qt::LeftDockWidgetArea, dock);
    expect_floating_only(dock);

    // Docks it from code, which the empty set of allowed areas does not prevent.
    dock->setFloating(false);
    // Still docked at this point: the policy floats the dock again from the event loop, not inside
    // the signal, so the check after processEvents() is the one that must see it floating.
    EXPECT_FALSE(dock->isFloating());
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isFloating());
}

TEST_F(MainWindowTest, RestoredDockFloatsAndKeepsQtsResult) {
    MainWindow& w = window();
    auto* dock = new QDockWidget(QStringLiteral("Restored"), &w);
    // Qt matches saved dock state by object name, so a dock that is to be restored needs one.
    dock->setObjectName(QStringLiteral("RestoredDock"));
    // Nothing was saved for this dock: Qt reports false, the policy still applies.
    EXPECT_FALSE(w.restoreDockWidget(dock));
    expect_floating_only(dock);
}

// Counts receivers instead of watching behaviour, because a doubled connection would still leave
// the dock floating.
TEST_F(MainWindowTest, PolicyConnectsADockOnlyOnce) {
    MainWindow& w = window();
    auto* dock = new QDockWidget(QStringLiteral("Twice"));
    w.addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
    const QMetaMethod top_level = QMetaMethod::fromSignal(&QDockWidget::topLevelChanged);
    const QMetaMethod visibility = QMetaMethod::fromSignal(&QDockWidget::visibilityChanged);
    // Taken after addDockWidget, so the baseline already includes the policy's own connections.
    const int top_level_receivers = ReceiverCount::of(dock, top_level);
    const int visibility_receivers = ReceiverCount::of(dock, visibility);
    w._force_dock_floating_only(dock);
    w._force_dock_floating_only(dock);
    EXPECT_EQ(ReceiverCount::of(dock, top_level), top_level_receivers);
    EXPECT_EQ(ReceiverCount::of(dock, visibility), visibility_receivers);
    // The connection that was kept must still work after the repeated calls.
    dock->setFloating(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dock->isFloating());
    expect_floating_only(dock);
}

// Both methods accept a widget that is not a dock and must leave it alone; the first must also
// accept null.
TEST_F(MainWindowTest, PolicyIgnoresWidgetsThatAreNoDocks) {
    MainWindow& w = window();
    QLabel label;
    w._force_dock_floating_only(&label);
    w._refloat_dock(&label);
    w._force_dock_floating_only(nullptr);
    EXPECT_FALSE(label.property("ombrevaleFloatingOnly").isValid());
    // A label without a parent is a window from the start, and it must still be one.
    EXPECT_TRUE(label.isWindow());
}

}  // namespace
}  // namespace ov::test
