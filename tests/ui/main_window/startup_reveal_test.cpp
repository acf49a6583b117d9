// The first window behind the splash, in process: its reveal and the failure
// path, with windows of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "support/dialog_seam_fake.h"
#include "ui/help_dialogs/startup_splash.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/startup.h"

namespace ov {
namespace {

// These tests call open_first_workspace() in this process with a plain QWidget as the workspace,
// and check how the splash gives way to it. The function from factory() stores the window it
// builds in the fixture, and ending the splash reveals that window. Before a window is opened,
// SetUp() sends the state folder to a temporary one and puts a fake dialog seam into AppContext,
// so that a box becomes a recorded request. The last two suites need none of this and call the
// parsers of switches and variables directly.
class StartupReveal : public ::testing::Test {
protected:
    QTemporaryDir state;
    // Read while the fixture is constructed, thus before SetUp() overwrites the variable.
    QByteArray old_state = qgetenv("XDG_STATE_HOME");
    // Not owned: SetUp() hands the object to AppContext and keeps this pointer to read the
    // requests.
    test::FakeDialogSeam* seam = nullptr;
    QWidget* window = nullptr;
    std::vector<bool> fullscreen_states;

    void SetUp() override {
        ASSERT_TRUE(state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        auto fake = std::make_unique<test::FakeDialogSeam>();
        // Taken before the move, which leaves the unique_ptr empty.
        seam = fake.get();
        AppContext::instance().set_dialog_seam(std::move(fake));
    }
    void TearDown() override {
        // The window and the splash are deleted before the context is reset, since the splash is
        // reached through the context. A null window is fine for delete.
        delete window;
        delete AppContext::instance()._ombrevale_startup_splash.data();
        AppContext::instance().reset();
        qputenv("XDG_STATE_HOME", old_state);
    }
    WindowFactory factory() {
        // The window is made when start-up calls this function, not when factory() returns it. The
        // function uses the fixture through this, so it must not outlive the test.
        return [this] {
            window = new QWidget();
            StartupWindow built;
            built.widget = window;
            built.set_fullscreen_action_state = [this](bool checked) { fullscreen_states.push_back(checked); };
            return built;
        };
    }
    StartupSplash* splash() const { return AppContext::instance()._ombrevale_startup_splash.data(); }
};

TEST_F(StartupReveal, WindowBuiltHiddenThenRevealedOnceMaximised) {
    struct Case {
        const char* name;
        Qt::WindowStates state_before;
        bool frameless_before;
        std::function<void(StartupSplash*)> end_splash;
    };
    const Case cases[] = {
        {"auto-close", Qt::WindowNoState, false, [](StartupSplash* s) { s->finish(); }},
        {"full screen and frameless before", Qt::WindowFullScreen, true, [](StartupSplash* s) { s->finish(); }},
        {"closed by the user before the timer", Qt::WindowNoState, false, [](StartupSplash* s) { s->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The vector is shared by all cases and must hold just the calls of this one.
        fullscreen_states.clear();
        ASSERT_EQ(open_first_workspace(factory(), QStringLiteral("en")), 0);
        ASSERT_NE(splash(), nullptr);
        EXPECT_TRUE(splash()->isVisible());
        EXPECT_FALSE(window->isVisible());
        // The test checks that the timer runs with 2200 ms but does not wait for it; the case ends
        // the splash itself.
        EXPECT_TRUE(splash()->timer()->isActive());
        EXPECT_EQ(splash()->timer()->interval(), 2200);
        // Set while the window is still hidden, so that the reveal has a frameless flag and a
        // full-screen state to undo.
        window->setWindowFlag(Qt::FramelessWindowHint, c.frameless_before);
        window->setWindowState(c.state_before);

        c.end_splash(splash());
        // Checked without running the event loop: the reveal must happen within the call that ends
        // the splash.
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));
        EXPECT_FALSE(window->windowState().testFlag(Qt::WindowFullScreen));
        EXPECT_FALSE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        EXPECT_EQ(fullscreen_states, std::vector<bool>{false});
        EXPECT_FALSE(splash()->timer()->isActive());

        // Further signals change nothing.
        window->showNormal();
        // Two more ways to ask for the reveal; a second one would add another entry to
        // fullscreen_states.
        Q_EMIT splash()->continue_requested();
        splash()->finish();
        EXPECT_EQ(fullscreen_states, std::vector<bool>{false});
        // The second request of the next turn.
        QCoreApplication::processEvents();
        // showNormal() above took the maximised state away, so it can only be back because the
        // events just processed set it again.
        EXPECT_TRUE(window->windowState().testFlag(Qt::WindowMaximized));

        // Set to null so that TearDown() does not delete the window twice; the splash goes before
        // the next case opens its own.
        delete window;
        window = nullptr;
        delete splash();
    }
}

TEST_F(StartupReveal, FailingWindowClosesTheSplashAndShowsTheBox) {
    // The return type has to be written out: a body that only throws would be deduced as void,
    // which does not fit WindowFactory.
    const WindowFactory failing = [] () -> StartupWindow { throw std::runtime_error("no workspace today"); };
    EXPECT_EQ(open_first_workspace(failing, QStringLiteral("en")), 1);
    ASSERT_EQ(seam->requests.size(), 1u);
    const test::DialogRequest& box = seam->requests.front();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(box.title, QStringLiteral("Ombrevale 2D startup failed"));
    EXPECT_EQ(box.text, QStringLiteral("The workspace could not be opened. A diagnostic log was saved to:\n") +
                            state.path() + QStringLiteral("/Ombrevale2D/logs/Ombrevale2D_crash.log"));
    // The splash is closed but not deleted on failure; TearDown() deletes it.
    ASSERT_NE(splash(), nullptr);
    EXPECT_FALSE(splash()->isVisible());
    EXPECT_TRUE(AppContext::instance()._ombrevale_workspace_windows.isEmpty());
}

TEST(StartupSwitches, ExactArgumentsAnywhere) {
    // Writable arrays, because argv holds char*. The argument with "=1" begins like the switch but
    // must not count, so a comparison of the beginning alone would fail here.
    char prog[] = "ombrevale2d", run[] = "--runtime-self-test", start[] = "--startup-self-test",
         near[] = "--startup-self-test=1", lang[] = "--language=fr";
    char* both[] = {prog, lang, start, run};
    char* neither[] = {prog, near, lang};
    EXPECT_TRUE(_runtime_self_test_requested(4, both));
    EXPECT_TRUE(_startup_self_test_requested(4, both));
    EXPECT_FALSE(_runtime_self_test_requested(3, neither));
    EXPECT_FALSE(_startup_self_test_requested(3, neither));
}

TEST(StartupEnvironment, SamplesAndSoftwareOpenGlValues) {
    // Numbers outside 0 to 8 move to the nearer end: 16 gives 8 and -3 gives 0. Text such as "six"
    // gives 4, as an absent value does. "08" must be read as decimal; taken as octal it would be
    // invalid and give 4.
    const std::pair<std::optional<QByteArray>, int> samples[] = {
        {std::nullopt, 4}, {"16", 8}, {"-3", 0}, {" 6 ", 6}, {"", 4}, {"six", 4}, {"4.5", 4}, {"08", 8},
    };
    for (const auto& [value, expected] : samples) {
        SCOPED_TRACE(value ? value->constData() : "absent");
        EXPECT_EQ(opengl_samples(value), expected);
    }
    // Blanks and letter case do not matter, but the word does: "on" and "2" are refused, as is an
    // empty value.
    const std::pair<std::optional<QByteArray>, bool> software[] = {
        {std::nullopt, false}, {" Yes ", true}, {"TRUE", true}, {"1", true},
        {"on", false},         {"2", false},    {"", false},
    };
    for (const auto& [value, expected] : software) {
        SCOPED_TRACE(value ? value->constData() : "absent");
        EXPECT_EQ(software_opengl_requested(value), expected);
    }
}

}  // namespace
}  // namespace ov
