// The four view aids: each toggle flips its state, its View mark and the
// canvas, writes all four keys and reports itself.

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "ui/main_window/view_fixture.h"

namespace ov::test {
namespace {

// Switches the view aids through their toggle methods, the View actions and the Hand tool's menu,
// then compares the places that must agree: the window's flag, the action's check mark, the canvas
// flag and the settings store. AidStates is a snapshot of the window's flags to hold the stored
// keys against. The window is built on the first call of window(), so a test that needs a fresh
// start resets _window and asks again.
struct AidStates {
    bool resolution_gate;
    bool safe_action_gate;
    bool grid;
    bool offcanvas;
};

// The values fill AidStates by position. All four are bool, so a changed order would still compile
// and compare the wrong keys.
AidStates window_states(const MainWindow& w) {
    return {w.show_resolution_gate, w.show_safe_action_gate, w.show_grid, w.allow_offcanvas_workspace};
}

using ViewAidTest = ViewWindowTest;

// Pins the defaults: the grid is the one aid that starts off. Canvas and menu marks are both read,
// since a new window has to bring them in line without any toggle having run.
TEST_F(ViewAidTest, WithoutSettingsTheGatesAndTheUnclippedWorkspaceShow) {
    MainWindow& w = window();
    const RasterCanvas& c = *w.canvas;
    EXPECT_TRUE(c.show_resolution_gate);
    EXPECT_TRUE(c.show_safe_action_gate);
    EXPECT_FALSE(c.show_grid);
    EXPECT_TRUE(c.allow_offcanvas_workspace);
    EXPECT_TRUE(w.resolution_gate_action->isChecked());
    EXPECT_TRUE(w.safe_action_gate_action->isChecked());
    EXPECT_FALSE(w.grid_action->isChecked());
    EXPECT_TRUE(w.offcanvas_workspace_action->isChecked());
}

TEST_F(ViewAidTest, EachToggleWritesAllFourKeys) {
    const struct {
        const char* name;
        // Pointers to members let one loop body serve each aid; w.*c.state reads the flag in
        // whichever window that round has built.
        void (MainWindow::*toggle)();
        bool MainWindow::*state;
        QAction* MainWindow::*action;
        bool RasterCanvas::*canvas_state;
        const char* status_off;  // the default state is left by the first toggle
        const char* status_on;
        bool starts_on;
    } cases[] = {
        {"resolution gate", &MainWindow::_toggle_resolution_gate, &MainWindow::show_resolution_gate,
         &MainWindow::resolution_gate_action, &RasterCanvas::show_resolution_gate, "Resolution gate hidden",
         "Resolution gate shown", true},
        {"safe action gate", &MainWindow::_toggle_safe_action_gate, &MainWindow::show_safe_action_gate,
         &MainWindow::safe_action_gate_action, &RasterCanvas::show_safe_action_gate, "Safe action gate hidden",
         "Safe action gate shown", true},
        {"grid", &MainWindow::_toggle_grid, &MainWindow::show_grid, &MainWindow::grid_action, &RasterCanvas::show_grid,
         "Grid hidden", "Grid shown", false},
        {"unclipped workspace", &MainWindow::_toggle_offcanvas_workspace, &MainWindow::allow_offcanvas_workspace,
         &MainWindow::offcanvas_workspace_action, &RasterCanvas::allow_offcanvas_workspace,
         "Unclipped camera workspace disabled", "Unclipped camera workspace enabled", true},
    };
    for (const auto& c : cases) {
        // A fresh window and store for each aid, so the untouched keys start absent.
        _window.reset();
        // Made before the window so that the window opens on this empty store.
        TemporaryUserFolders store;
        MainWindow& w = window();
        ASSERT_EQ(w.*c.state, c.starts_on) << c.name;
        for (const char* key :
             {"view/showResolutionGate", "view/showSafeActionGate", "view/showGrid", "view/allowOffcanvasWorkspace"}) {
            // A key already present could hold the right value without the toggle having written
            // it. A missing key reads as false, so one left unwritten shows up wherever its aid is
            // on.
            ASSERT_FALSE(has_stored(QString::fromUtf8(key))) << c.name << " " << key;
        }

        // Two toggles, away from the default and back: true then false for the grid, false then
        // true for the others.
        for (bool expected : {!c.starts_on, c.starts_on}) {
            (w.*c.toggle)();
            EXPECT_EQ(w.*c.state, expected) << c.name;
            EXPECT_EQ((w.*c.action)->isChecked(), expected) << c.name;
            EXPECT_EQ((*w.canvas).*c.canvas_state, expected) << c.name;
            EXPECT_EQ(status(), QString::fromUtf8(expected ? c.status_on : c.status_off)) << c.name;
            // Taken after the toggle, so the three aids that were not touched are checked against
            // their stored keys as well.
            const AidStates now = window_states(w);
            EXPECT_EQ(stored(QStringLiteral("view/showResolutionGate")).toBool(), now.resolution_gate) << c.name;
            EXPECT_EQ(stored(QStringLiteral("view/showSafeActionGate")).toBool(), now.safe_action_gate) << c.name;
            EXPECT_EQ(stored(QStringLiteral("view/showGrid")).toBool(), now.grid) << c.name;
            EXPECT_EQ(stored(QStringLiteral("view/allowOffcanvasWorkspace")).toBool(), now.offcanvas) << c.name;
        }
        // The window has to go before the store, which is destroyed at the end of this round.
        _window.reset();
    }
}

TEST_F(ViewAidTest, StoredAidsComeBackInTheNextWindow) {
    MainWindow& w = window();
    // Both toggles move an aid off its default, the grid to on and the safe action gate to off, so
    // defaults alone could not pass the checks below.
    w._toggle_grid();
    w._toggle_safe_action_gate();
    _window.reset();
    // A newly built window, which can know the earlier choice only from the settings.
    MainWindow& next = window();
    EXPECT_TRUE(next.show_grid);
    EXPECT_FALSE(next.show_safe_action_gate);
    EXPECT_TRUE(next.show_resolution_gate);
    EXPECT_TRUE(next.grid_action->isChecked());
    EXPECT_TRUE(next.canvas->show_grid);
}

TEST_F(ViewAidTest, MenuEntryRunsTheToggleOnceAndKeepsItsMarkInStep) {
    MainWindow& w = window();
    // trigger() flips the check mark of a checkable action by itself before the command runs. A
    // command that ran twice would leave show_grid false again, with the mark still set.
    w.grid_action->trigger();
    EXPECT_TRUE(w.show_grid);
    EXPECT_TRUE(w.grid_action->isChecked());
    w.grid_action->trigger();
    EXPECT_FALSE(w.show_grid);
    EXPECT_FALSE(w.grid_action->isChecked());
}

TEST_F(ViewAidTest, HandMenuGridUpdatesTheViewMark) {
    MainWindow& w = window();
    for (bool expected : {true, false}) {
        // The caller owns the returned menu. It is built again each round because its Grid entry
        // takes its mark from the state at that moment.
        const std::unique_ptr<QMenu> menu(w._build_tool_context_menu(QStringLiteral("Hand")));
        ASSERT_NE(menu, nullptr);
        QAction* grid = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QLatin1String("Grid")) grid = action;
        }
        ASSERT_NE(grid, nullptr);
        // Before the trigger the entry still shows the old state, the opposite of what this round
        // expects.
        EXPECT_EQ(grid->isChecked(), !expected);
        grid->trigger();
        EXPECT_EQ(w.show_grid, expected);
        EXPECT_EQ(w.grid_action->isChecked(), expected);
        EXPECT_EQ(w.canvas->show_grid, expected);
        EXPECT_EQ(stored(QStringLiteral("view/showGrid")).toBool(), expected);
    }
}

}  // namespace
}  // namespace ov::test
