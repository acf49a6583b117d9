// Full screen on a shown window: F11 and Esc pressed on it, the remembered
// maximised state, the silent check mark and the posted state fixes. States
// are read from the window's flags.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTest>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/view_fixture.h"

namespace ov::test {
namespace {

// Takes the main window into and out of full screen, by key presses and by direct calls, and
// checks that the check mark, the restore flag and the status text follow. SetUp shows and
// activates the window so that keys reach it. Part of each change is posted, so tests look once
// right after it and again after settle. SIZE_STATES keeps only the flags about size, so that an
// unrelated one such as Qt::WindowActive cannot upset a comparison.
constexpr Qt::WindowStates SIZE_STATES = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

class ViewFullScreenTest : public ViewWindowTest {
protected:
    void SetUp() override {
        ViewWindowTest::SetUp();
        window().set_dialog_seam(std::make_unique<FakeDialogSeam>());
        // AppContext is shared by the whole process and outlives the window, so it gets its own
        // fake, which TearDown takes out again.
        AppContext::instance().set_dialog_seam(std::make_unique<FakeDialogSeam>());
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // Xvfb runs no window manager, so the window is made active by hand.
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window(), 1000)) QApplication::setActiveWindow(&window());
        ASSERT_EQ(QApplication::activeWindow(), &window());
        // Keys then start at the canvas, a child, and have to find their way to the window's
        // commands.
        window().canvas->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override {
        ViewWindowTest::TearDown();
        AppContext::instance().set_dialog_seam(nullptr);
    }

    void press(Qt::Key key) {
        QWidget* target = QApplication::focusWidget();
        // Focus can be nowhere or in another window; the key then goes to the main window itself.
        if (!target || target->window() != &window()) target = &window();
        QTest::keyClick(target, key);
    }
    // Runs the zero-delay calls that the changes posted.
    static void settle() {
        // The second pass gives a turn to calls that were posted while the first one ran.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    Qt::WindowStates size_state() { return window().windowState() & SIZE_STATES; }
};

TEST_F(ViewFullScreenTest, F11TwiceReturnsToTheStateItStartedIn) {
    // Both rounds use the same window, so the normal round also starts from whatever the maximised
    // one left behind.
    for (const Qt::WindowStates start : {Qt::WindowStates(Qt::WindowMaximized), Qt::WindowStates()}) {
        MainWindow& w = window();
        if (start & Qt::WindowMaximized) {
            w.showMaximized();
        } else {
            w.showNormal();
        }
        settle();
        ASSERT_EQ(size_state(), start);
        const bool maximised = start.testFlag(Qt::WindowMaximized);

        press(Qt::Key_F11);
        // Full screen replaces the maximised flag and is not added to it, so the earlier state
        // survives only in _fullscreen_restore_maximized.
        EXPECT_EQ(size_state(), Qt::WindowStates(Qt::WindowFullScreen)) << maximised;
        EXPECT_TRUE(w.fullscreen_action->isChecked());
        EXPECT_EQ(w._fullscreen_restore_maximized, maximised);
        EXPECT_EQ(status(), QStringLiteral("Full Screen Workspace enabled - press F11 or Esc to exit"));
        // Checked again because the posted fix must leave the window in full screen with its mark
        // set.
        settle();
        EXPECT_TRUE(w.isFullScreen()) << maximised;
        EXPECT_TRUE(w.fullscreen_action->isChecked());

        press(Qt::Key_F11);
        EXPECT_FALSE(w.isFullScreen()) << maximised;
        EXPECT_FALSE(w.fullscreen_action->isChecked());
        EXPECT_EQ(status(), QStringLiteral("Full Screen Workspace disabled"));
        // The return to maximised is posted, so the starting state is compared only after this.
        settle();
        EXPECT_EQ(size_state(), start) << maximised;
        EXPECT_FALSE(w.fullscreen_action->isChecked());
    }
}

TEST_F(ViewFullScreenTest, EscapeLeavesFullScreenAndUnchecks) {
    MainWindow& w = window();
    press(Qt::Key_F11);
    ASSERT_TRUE(w.isFullScreen());
    settle();
    press(Qt::Key_Escape);
    EXPECT_FALSE(w.isFullScreen());
    EXPECT_FALSE(w.fullscreen_action->isChecked());
    settle();
    EXPECT_EQ(size_state(), Qt::WindowStates());

    // Empties the status line so that any text found below comes from the second Esc, which must
    // do nothing in a normal window.
    clear_status();
    press(Qt::Key_Escape);
    EXPECT_EQ(size_state(), Qt::WindowStates());
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(ViewFullScreenTest, AskingForTheCurrentStateOnlyCorrectsTheMark) {
    MainWindow& w = window();
    w._enter_fullscreen();
    settle();
    ASSERT_TRUE(w.isFullScreen());
    clear_status();
    // Plants values that a real entry would overwrite: entering from a window that is not
    // maximised sets this flag to false. Finding it still true shows that the call stopped after
    // correcting the mark.
    w._fullscreen_restore_maximized = true;
    w._set_fullscreen_action_state(false);

    w._enter_fullscreen();
    EXPECT_TRUE(w.fullscreen_action->isChecked());
    EXPECT_TRUE(w.isFullScreen());
    EXPECT_TRUE(w._fullscreen_restore_maximized);
    EXPECT_TRUE(status().isEmpty());

    // Put back first, or leaving would maximise the window and the next assertion would fail.
    w._fullscreen_restore_maximized = false;
    w._exit_fullscreen();
    settle();
    ASSERT_EQ(size_state(), Qt::WindowStates());
    clear_status();
    w._set_fullscreen_action_state(true);
    w._exit_fullscreen();
    EXPECT_FALSE(w.fullscreen_action->isChecked());
    EXPECT_EQ(size_state(), Qt::WindowStates());
    EXPECT_TRUE(status().isEmpty());
}

TEST_F(ViewFullScreenTest, TheMarkIsSetWithoutRunningTheCommand) {
    MainWindow& w = window();
    int runs = 0;
    QObject::connect(w.fullscreen_action, &QAction::triggered, &w, [&] { ++runs; });
    // toggled fires on a plain setChecked as well, so a count of zero means that the signals are
    // held back while the mark is set.
    QObject::connect(w.fullscreen_action, &QAction::toggled, &w, [&] { ++runs; });
    w._set_fullscreen_action_state(true);
    w._set_fullscreen_action_state(false);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(w.isFullScreen());
}

TEST_F(ViewFullScreenTest, PostedFixesDoNotUndoALaterChange) {
    MainWindow& w = window();
    // Entered and left before the posted full-screen fix runs.
    w._enter_fullscreen();
    // No settle in between, so the fix posted on entering runs when the window has already left.
    w._exit_fullscreen();
    settle();
    EXPECT_EQ(size_state(), Qt::WindowStates());
    EXPECT_FALSE(w.fullscreen_action->isChecked());

    // Left towards maximised and entered again before the re-maximise runs.
    w.showMaximized();
    settle();
    w._enter_fullscreen();
    settle();
    w._exit_fullscreen();
    w._enter_fullscreen();
    settle();
    EXPECT_EQ(size_state(), Qt::WindowStates(Qt::WindowFullScreen));
    EXPECT_TRUE(w.fullscreen_action->isChecked());
    // The second entry came before the posted return to maximised, so the window was not maximised
    // at that moment and there is nothing to restore.
    EXPECT_FALSE(w._fullscreen_restore_maximized);
}

}  // namespace
}  // namespace ov::test
