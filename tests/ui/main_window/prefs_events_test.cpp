// The workspace window's own events: keys no shortcut took, window-state
// changes, closing, and a health check that runs while a save reports progress.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "core/playback/playback_controller.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/prefs_fixture.h"
#include "ui/reference_window/secondary_reference_window.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// Delivers a key press to the window itself, past every shortcut.
bool press(MainWindow& w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    // Key events start out accepted. Clearing the flag means a true result can only come from a
    // handler that took the key.
    event.setAccepted(false);
    // sendEvent delivers before it returns and does not take ownership, so the event can live on
    // the stack.
    QCoreApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

TEST_F(PrefsWindowTest, SizeKeysMoveTheBrushSliderByTwentyFiveWithinItsRange) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int from;
        int to;
    };
    // A step is 25 and the result is held within 0 to 1000: 10 - 25 would be -15 and becomes 0,
    // 990 + 25 would be 1015 and becomes 1000. Modifiers, the keypad one included, do not change
    // the step.
    const Case cases[] = {
        {"MinusAtTenStopsAtZero", Qt::Key_Minus, Qt::NoModifier, 10, 0},
        {"EqualAt990StopsAt1000", Qt::Key_Equal, Qt::NoModifier, 990, 1000},
        {"BracketLeftDown", Qt::Key_BracketLeft, Qt::NoModifier, 500, 475},
        {"BracketRightUp", Qt::Key_BracketRight, Qt::NoModifier, 500, 525},
        {"ModifiersIgnored", Qt::Key_Equal, Qt::ShiftModifier | Qt::ControlModifier, 100, 125},
        {"KeypadMinus", Qt::Key_Minus, Qt::KeypadModifier, 100, 75},
    };
    MainWindow& w = window();
    ASSERT_NE(w.properties, nullptr);
    QSlider* slider = w.properties->size_slider;
    ASSERT_NE(slider, nullptr);
    for (const Case& c : cases) {
        slider->setValue(c.from);
        // A slider silently clamps values outside its range, so this confirms that the case really
        // starts where it says.
        ASSERT_EQ(slider->value(), c.from) << c.name;
        EXPECT_TRUE(press(w, c.key, c.modifiers)) << c.name;
        EXPECT_EQ(slider->value(), c.to) << c.name;
    }

    // Any other key is left to the base class and the slider stays.
    slider->setValue(300);
    EXPECT_FALSE(press(w, Qt::Key_A));
    // Plus has a key code of its own and is not a size key, although Equal is.
    EXPECT_FALSE(press(w, Qt::Key_Plus));
    EXPECT_EQ(slider->value(), 300);
}

TEST_F(PrefsWindowTest, EscapeLeavesFullScreenOnlyWhenInIt) {
    MainWindow& w = window();
    // Outside full screen the key is left unaccepted, so it stays free for other uses.
    EXPECT_FALSE(press(w, Qt::Key_Escape));

    w.setWindowState(Qt::WindowFullScreen);
    ASSERT_TRUE(w.isFullScreen());
    EXPECT_TRUE(press(w, Qt::Key_Escape));
    EXPECT_FALSE(w.isFullScreen());
}

TEST_F(PrefsWindowTest, MaximisingRefitsEveryToolWindowAndLiftsTheSizeLimits) {
    MainWindow& w = window();
    const QList<FloatingToolWindow*> tool_windows = w.findChildren<FloatingToolWindow*>();
    ASSERT_GE(tool_windows.size(), 6);
    const QRect area(0, 0, 700, 500);
    for (FloatingToolWindow* tool : tool_windows) {
        // A fixed area replaces the real screen, so the result does not depend on the display the
        // test runs on.
        tool->set_screen_area([area](const QWidget&) { return std::optional<QRect>(area); });
        // Far outside the 700 by 500 area, so a tool window can only pass the check below if it
        // was moved.
        tool->setGeometry(4000, 3000, 300, 400);
    }
    // Limits like these would stop a maximised window from filling the screen. They are set first
    // so that their removal can be seen.
    w.setMaximumSize(900, 700);
    w.setMinimumSize(300, 200);

    w.setWindowState(Qt::WindowMaximized);

    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(w.minimumSize(), QSize(0, 0));
    // Six pixels are kept free on each side, which leaves 688 by 488. The 300 by 400 tool windows
    // fit in that without shrinking.
    const QRect inset = area.adjusted(6, 6, -6, -6);
    for (FloatingToolWindow* tool : tool_windows) {
        EXPECT_TRUE(inset.contains(tool->geometry()))
            << tool->objectName().toStdString() << " at " << tool->geometry().x() << "," << tool->geometry().y();
    }

    // Back to normal: the maximum is lifted again.
    w.setMaximumSize(900, 700);
    w.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(PrefsWindowTest, StateChangesMarkTheFullScreenActionWithoutTriggeringIt) {
    MainWindow& w = window();
    ASSERT_NE(w.fullscreen_action, nullptr);
    // QAction emits triggered when it is activated, not when setChecked is called. A count above
    // zero would mean that a mere state change had run the command.
    QSignalSpy triggered(w.fullscreen_action, &QAction::triggered);
    struct Step {
        Qt::WindowStates state;
        bool checked;
    };
    // The steps include a direct move from full screen to maximised, where the mark must go
    // although the window does not return to normal in between.
    const Step steps[] = {{Qt::WindowFullScreen, true},
                          {Qt::WindowMaximized, false},
                          {Qt::WindowFullScreen, true},
                          {Qt::WindowNoState, false}};
    for (const Step& step : steps) {
        w.setWindowState(step.state);
        EXPECT_EQ(w.fullscreen_action->isChecked(), step.checked) << int(step.state);
    }
    EXPECT_EQ(triggered.count(), 0);
}

TEST_F(PrefsWindowTest, ShowingAndLeavingMaximisedAskForOneDeferredFit) {
    MainWindow& w = window();
    // Start maximised, so that there is a state to leave once counting begins.
    w.setWindowState(Qt::WindowMaximized);
    // The construction's first-turn calls run before counting.
    QCoreApplication::processEvents();
    int fits = 0;
    w.screen_area_source = [&](const QWidget& widget) {
        // The source may be asked about other widgets too; only requests for the main window count
        // as fits.
        if (&widget == &w) ++fits;
        return std::optional<QRect>(QRect(0, 0, 1280, 800));
    };

    w.setWindowState(Qt::WindowNoState);
    w.show();
    // Leaving the maximised state and showing the window both ask for a fit. Nothing may run until
    // the event loop turns, and then the two requests must have become one.
    EXPECT_EQ(fits, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(fits, 1);
    // The fit used the given area: the window lies inside it.
    EXPECT_TRUE(QRect(0, 0, 1280, 800).contains(w.geometry()));
}

// ---- Closing ------------------------------------------------------------------------

TEST_F(PrefsWindowTest, CancelAtCloseKeepsTheWindowAndItsHealthTimer) {
    MainWindow& w = window();
    w.show();
    w.project->modified = true;
    // Queued before close(), because the question is asked and answered inside that call.
    fake->buttons.push_back(QMessageBox::Cancel);

    EXPECT_FALSE(w.close());

    ASSERT_EQ(fake->of_kind(QStringLiteral("message")).size(), 1u);
    EXPECT_EQ(fake->of_kind(QStringLiteral("message")).front().text, QStringLiteral("Save changes before continuing?"));
    EXPECT_TRUE(w.isVisible());
    // A refused close must leave the window fully working, so its timer may not have been stopped
    // before the answer was known.
    EXPECT_TRUE(w._runtime_health_timer->isActive());
    EXPECT_TRUE(w.project->modified);
}

TEST_F(PrefsWindowTest, DiscardAtCloseHidesTheWindowWithItsSceneAndStopsItsWork) {
    // A QPointer turns null when its object is destroyed, so the test can tell a hidden window
    // from a deleted one.
    QPointer<MainWindow> w = &window();
    w->show();
    w->project->modified = true;
    RasterProject* scene = w->project.get();
    const std::size_t steps = w->undo_stack.size();
    // The cache is filled and the timers and playback are started first; otherwise the checks for
    // empty and stopped would pass without close() doing anything.
    fill_thumbnails(*w, 40);
    w->_thumbnail_timer->start();
    w->_layer_filter_timer->start();
    w->playback->start();
    ASSERT_TRUE(w->playback->playing());
    ASSERT_NE(w->secondary_reference_window, nullptr);
    w->secondary_reference_window->show();
    fake->buttons.push_back(QMessageBox::Discard);

    EXPECT_TRUE(w->close());

    // Runs any deletion that closing may have posted. Without this, a window about to be deleted
    // would still look alive in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w.isNull());
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->_runtime_health_timer->isActive());
    EXPECT_FALSE(w->_thumbnail_timer->isActive());
    EXPECT_FALSE(w->_layer_filter_timer->isActive());
    EXPECT_FALSE(w->playback->playing());
    EXPECT_FALSE(w->secondary_reference_window->isVisible());
    // Closing also stores the reference window's geometry in the settings.
    EXPECT_TRUE(w->settings->contains(QStringLiteral("secondaryReference/geometry")));
    EXPECT_TRUE(w->_layer_thumbnail_cache.empty());
    // Discard answers the question but does not reset the scene: the same project object, its
    // modified mark and the undo steps are all kept.
    EXPECT_EQ(w->project.get(), scene);
    EXPECT_TRUE(w->project->modified);
    EXPECT_EQ(w->undo_stack.size(), steps);
    EXPECT_TRUE(crash_boxes->requests.empty());
}

TEST_F(PrefsWindowTest, AnUnmodifiedSceneClosesWithoutAQuestion) {
    MainWindow& w = window();
    w.show();
    EXPECT_TRUE(w.close());
    // No button was queued, and the empty list shows that no dialog was asked for at all.
    EXPECT_TRUE(fake->requests.empty());
    EXPECT_FALSE(w.isVisible());
}

// ---- A health check during a save ---------------------------------------------------------

std::unique_ptr<RasterProject> drawn_scene() {
    // Builds the same drawings on every call, so separately made scenes can be compared. Three
    // layers with three frames each give nine ellipses, and n shifts both hue and position. For n
    // = 7 the hue is 371 % 360 = 11 and the corner is at 63, 35. As no two drawings match, a
    // mix-up of layers or frames would show in the pixels.
    auto scene = std::make_unique<RasterProject>(240, 160, 12);
    while (scene->layers.size() < 3) scene->add_layer();
    int n = 0;
    for (const auto& layer : scene->layers) {
        for (int frame : {1, 4, 8}) {
            ImageHandle image = scene->edit_image(frame, layer->id);
            QPainter painter(image.get());
            painter.setBrush(QColor::fromHsv((n * 53) % 360, 180, 230));
            painter.drawEllipse(QRect(n * 9, n * 5, 70, 50));
            // Painting is finished before the frame is marked dirty, so the scene is told of the
            // change once the pixels are complete.
            painter.end();
            scene->mark_dirty(frame, layer->id);
            ++n;
        }
    }
    scene->current_frame = 4;
    return scene;
}

// Saves one scene undisturbed and the same drawings again with a health check at each progress
// step, then compares the two archives after loading.
TEST_F(PrefsWindowTest, AHealthCheckDuringASavesProgressLeavesTheQuietArchive) {
    struct Case {
        const char* name;
        bool flip;  // alternate critical and normal, so every check changes the level
    };
    const Case cases[] = {{"SteadyCritical", false}, {"Flipping", true}};
    const QString quiet = QDir(folders.path()).filePath(QStringLiteral("quiet.ombrevale2d"));
    drawn_scene()->save(quiet);
    // The reference is loaded back rather than taken from memory, so both sides of the comparison
    // have been through a save and a load.
    std::unique_ptr<RasterProject> expected = RasterProject::load(quiet);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow& w = window();
        w._replace_project(drawn_scene());
        int checks = 0;
        w.memory_reader = [&] {
            ++checks;
            // When flipping, odd checks read critical and even ones normal, so the level changes
            // at every check. The steady case reads critical each time.
            return (!c.flip || checks % 2 == 1) ? critical_memory() : normal_memory();
        };
        // Called while the save is still under way, so the check and any events it leads to run in
        // the middle of writing.
        w.progress_event_pump = [&w](QEventLoop::ProcessEventsFlags flags) {
            w._check_runtime_health();
            QCoreApplication::processEvents(flags);
        };
        const QString busy = QDir(folders.path()).filePath(QStringLiteral("%1.ombrevale2d").arg(c.name));
        w.project->path = busy;
        ASSERT_TRUE(w._save_project());
        // Shows that the checks really ran. At least four are needed, which in the flipping case
        // means critical, normal, critical, normal.
        EXPECT_GT(checks, 3);
        EXPECT_TRUE(crash_boxes->requests.empty());

        std::unique_ptr<RasterProject> actual = RasterProject::load(busy);
        ASSERT_EQ(actual->layers.size(), expected->layers.size());
        for (std::size_t i = 0; i < expected->layers.size(); ++i) {
            // Layers are paired by position, and each project is asked with its own layer id,
            // since the scenes were built separately.
            const QString want_id = expected->layers[i]->id;
            const QString got_id = actual->layers[i]->id;
            // The frame lists must agree before any pixels are compared, so a lost or extra
            // drawing stops the test here.
            ASSERT_EQ(actual->_sorted_layer_keys(got_id), expected->_sorted_layer_keys(want_id));
            for (int frame : expected->_sorted_layer_keys(want_id)) {
                EXPECT_TRUE(*actual->decode(frame, got_id) == *expected->decode(frame, want_id))
                    << "layer " << i << " frame " << frame;
            }
        }
        // The window's scene still shows what it saved.
        for (std::size_t i = 0; i < expected->layers.size(); ++i) {
            const QString live_id = w.project->layers[i]->id;
            for (int frame : expected->_sorted_layer_keys(expected->layers[i]->id)) {
                // Reads the live project instead of the file, so a check that harmed the open
                // scene is noticed even when the archive is right.
                EXPECT_TRUE(*w.project->decode(frame, live_id) == *expected->decode(frame, expected->layers[i]->id))
                    << "live layer " << i << " frame " << frame;
            }
        }
        // Puts back a pump that only processes events, so no health checks run from it after this
        // case.
        w.progress_event_pump = [](QEventLoop::ProcessEventsFlags flags) { QCoreApplication::processEvents(flags); };
    }
}

}  // namespace
}  // namespace ov::test
