// A workspace window built over a temporary settings store: the members and
// their stored values, the timers, the window set-up and the title.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <functional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/export/export_controller.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

// One row of a check table: a label, a way to read the current value from a window, and the value
// it should have. The reader runs only when expect_all calls it, so rows can be built before any
// window exists. The parameter lists further down depend on that, as they hold rows but no window.
struct Expectation {
    // Used only in the failure text, never to look anything up, so a wrong label misleads the
    // reader but fails no check. The pointer is not owned; the rows here pass string literals.
    const char* member;
    std::function<QVariant(MainWindow&)> read;
    // Holding both sides as QVariant lets one table mix strings, numbers and flags under a single
    // comparison.
    QVariant expected;
};

// Uses EXPECT rather than ASSERT, so one run lists each wrong member instead of stopping at the
// first.
void expect_all(MainWindow& window, const std::vector<Expectation>& expectations) {
    for (const Expectation& e : expectations) {
        // Read once, so the value that is compared is also the one that gets printed.
        const QVariant actual = e.read(window);
        EXPECT_EQ(actual, e.expected) << e.member << ": " << actual.toString().toStdString() << " instead of "
                                      << e.expected.toString().toStdString();
    }
}

// This and the helpers below build rows that both the defaults test and the stored cases use, so
// the two read a member in the same way.
Expectation theme(const char* value) {
    return {"interface_theme", [](MainWindow& w) { return QVariant(w.interface_theme); }, QString::fromUtf8(value)};
}
Expectation preset(const char* value) {
    return {"workspace_preset", [](MainWindow& w) { return QVariant(w.workspace_preset); }, QString::fromUtf8(value)};
}
// Read through the playback controller, so the row shows that the setting got past the window to
// the object that uses it.
Expectation preview_mode(const char* value) {
    return {"preview mode", [](MainWindow& w) { return QVariant(w.playback->preview_mode()); },
            QString::fromUtf8(value)};
}
Expectation preview_fps(int value) {
    return {"preview fps", [](MainWindow& w) { return QVariant(w.playback->preview_fps()); }, value};
}
// HexArgb puts alpha first and always writes it, so a stored "#112233" has to be expected as
// "#ff112233".
Expectation viewport(const char* value) {
    return {"viewport_color", [](MainWindow& w) { return QVariant(w.viewport_color.name(QColor::HexArgb)); },
            QString::fromUtf8(value)};
}
// Alpha matters here: "#80ff0000" is a half transparent red, and a plain RGB name would hide a
// lost alpha.
Expectation secondary(const char* value) {
    return {"secondary_color", [](MainWindow& w) { return QVariant(w.secondary_color.name(QColor::HexArgb)); },
            QString::fromUtf8(value)};
}
// The flag is read from the project, not from the window itself.
Expectation low_memory(bool value) {
    return {"low memory mode", [](MainWindow& w) { return QVariant(w.project->low_memory_mode); }, value};
}
Expectation grid(bool value) {
    return {"show_grid", [](MainWindow& w) { return QVariant(w.show_grid); }, value};
}

// Nothing is written to the store before window() is called, so each value must come from a
// fallback. The stored cases below reuse several of these defaults for input that cannot be read;
// a changed default has to be changed there too.
TEST_F(MainWindowTest, NoStoredSettingsGiveEveryDefault) {
    expect_all(
        window(),
        {
            theme("dark"),
            preset("Compact Workspace"),
            low_memory(false),
            preview_mode("Realtime"),
            preview_fps(24),
            {"gpu media acceleration", [](MainWindow& w) { return QVariant(w.exporter->gpu_media_acceleration); },
             true},
            {"show_resolution_gate", [](MainWindow& w) { return QVariant(w.show_resolution_gate); }, true},
            {"show_safe_action_gate", [](MainWindow& w) { return QVariant(w.show_safe_action_gate); }, true},
            grid(false),
            {"allow_offcanvas_workspace", [](MainWindow& w) { return QVariant(w.allow_offcanvas_workspace); }, true},
            viewport("#ff202225"),
            secondary("#ffffffff"),
            {"interface_language", [](MainWindow& w) { return QVariant(w.interface_language); }, QStringLiteral("en")},
            {"undo_stack", [](MainWindow& w) { return QVariant(int(w.undo_stack.size())); }, 0},
            {"redo_stack", [](MainWindow& w) { return QVariant(int(w.redo_stack.size())); }, 0},
            {"selected_group_id", [](MainWindow& w) { return QVariant(w.selected_group_id); }, QString()},
            // The first sync hands the canvas's colour to the history.
            {"_pending_history_color", [](MainWindow& w) { return QVariant(w._pending_history_color == w.canvas->color()); },
             true},
            {"_last_playback_frame", [](MainWindow& w) { return QVariant(w._last_playback_frame); }, 1},
            {"_last_interactive_frame", [](MainWindow& w) { return QVariant(w._last_interactive_frame); }, 1},
            {"_last_memory_pressure", [](MainWindow& w) { return QVariant(w._last_memory_pressure); },
             QStringLiteral("normal")},
            {"_fullscreen_restore_maximized", [](MainWindow& w) { return QVariant(w._fullscreen_restore_maximized); },
             false},
            {"_timeline_transaction_depth", [](MainWindow& w) { return QVariant(w._timeline_transaction_depth); }, 0},
            {"_pending_scrub_frame", [](MainWindow& w) { return QVariant(w._pending_scrub_frame.has_value()); }, false},
            {"_animation_clipboard", [](MainWindow& w) { return QVariant(w._animation_clipboard.has_value()); }, false},
            {"_colour_edit_before", [](MainWindow& w) { return QVariant(w._colour_edit_before.has_value()); }, false},
        });
}

// Compares whole lists, so the order of the families counts as well as their presets. Pencil comes
// before Blend and Brush, so a container sorted by key would fail.
TEST_F(MainWindowTest, LastPresetsNameEachFamilysDefault) {
    const std::vector<std::pair<QString, QString>> expected = {
        {"Pencil", "Pencil Rough"},     {"Brush", "Ink Brush"},         {"Blend", "Soft Colour Blender"},
        {"Eraser Hard", "Hard Eraser"}, {"Eraser Soft", "Soft Eraser"},
    };
    std::vector<std::pair<QString, QString>> actual;
    // Copied into plain pairs so that the comparison does not depend on the container type of
    // last_preset.
    for (const auto& [family, name] : window().last_preset) actual.emplace_back(family, name);
    EXPECT_EQ(actual, expected);
}

// The two stored values are the opposite of their defaults (grid off, safe action gate on), so a
// canvas left at its defaults would fail. The other two keys are not stored and must still arrive
// as true.
TEST_F(MainWindowTest, TheCanvasGetsTheStoredViewAids) {
    {
        // The inner block ends the life of the QSettings object before window() is called; its
        // destructor writes out pending changes.
        QSettings store(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D"));
        store.setValue(QStringLiteral("view/showGrid"), QStringLiteral("true"));
        store.setValue(QStringLiteral("view/showSafeActionGate"), QStringLiteral("false"));
    }
    RasterCanvas& canvas = *window().canvas;
    EXPECT_TRUE(canvas.show_resolution_gate);
    EXPECT_FALSE(canvas.show_safe_action_gate);
    EXPECT_TRUE(canvas.show_grid);
    EXPECT_TRUE(canvas.allow_offcanvas_workspace);
}

// Stored values exactly as the INI back end gives them back: as text.
struct StoredCase {
    // Also becomes the last part of the test's name, so it must be unique in the list and made of
    // characters GoogleTest accepts there, which rules out spaces and hyphens.
    const char* name;
    // A key left out of this list is absent from the store, while a key paired with "" is present
    // but empty. The cases treat these as different inputs.
    std::vector<std::pair<const char*, const char*>> stored;
    // Lists only the members the case is about; the rest of the window is not checked.
    std::vector<Expectation> expected;
};

// Adds a parameter to the shared fixture under a suite name of its own, so the plain
// MainWindowTest tests need no parameter.
class StoredSettings : public MainWindowTest, public ::testing::WithParamInterface<StoredCase> {};

// Runs once for each case. The store has to be filled before window() is called, since the values
// are expected to be picked up while the window is built.
TEST_P(StoredSettings, ReadWithTheirFallbacks) {
    {
        QSettings store(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D"));
        for (const auto& [key, value] : GetParam().stored) {
            store.setValue(QString::fromUtf8(key), QString::fromUtf8(value));
        }
    }
    expect_all(window(), GetParam().expected);
}

// Unreadable input falls back to the default and is not repaired: a frame rate of "12.5" gives 24,
// not 12, while "12" gives 12. For the preview mode, the presence of the key decides. With only
// frameAccurate set to "true" the mode is "Frame Accurate", but a previewMode that is present and
// empty wins over that flag and ends at "Realtime". An empty colour or workspace preset likewise
// gives the default.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredSettings,
    ::testing::Values(
        StoredCase{"PreviewFpsNotANumber", {{"previewFps", "fast"}}, {preview_fps(24)}},
        StoredCase{"PreviewFpsNotWhole", {{"previewFps", "12.5"}}, {preview_fps(24)}},
        StoredCase{"PreviewFpsWhole", {{"previewFps", "12"}}, {preview_fps(12)}},
        StoredCase{"PreviewFpsEmpty", {{"previewFps", ""}}, {preview_fps(24)}},
        StoredCase{"LegacyFrameAccurateWithoutMode", {{"frameAccurate", "true"}}, {preview_mode("Frame Accurate")}},
        StoredCase{
            "EmptyModeBeatsLegacyFlag", {{"frameAccurate", "true"}, {"previewMode", ""}}, {preview_mode("Realtime")}},
        StoredCase{"StoredMode", {{"previewMode", "Frame Accurate"}}, {preview_mode("Frame Accurate")}},
        StoredCase{"ViewportColourNotAColour", {{"view/viewportColor", "charcoal-ish"}}, {viewport("#ff202225")}},
        StoredCase{"ViewportColourEmpty", {{"view/viewportColor", ""}}, {viewport("#ff202225")}},
        StoredCase{"ViewportColourStored", {{"view/viewportColor", "#112233"}}, {viewport("#ff112233")}},
        StoredCase{"SecondaryColourInvalid", {{"secondaryColor", "nope"}}, {secondary("#ffffffff")}},
        StoredCase{"SecondaryColourWithAlpha", {{"secondaryColor", "#80ff0000"}}, {secondary("#80ff0000")}},
        StoredCase{"EmptyWorkspacePreset", {{"workspacePreset", ""}}, {preset("Compact Workspace")}},
        StoredCase{
            "StoredWorkspacePreset", {{"workspacePreset", "Animation Workspace"}}, {preset("Animation Workspace")}},
        StoredCase{"LightAppearance", {{"appearance", "light"}}, {theme("light")}},
        StoredCase{"LowMemoryText", {{"lowMemory", "true"}}, {low_memory(true)}},
        StoredCase{"GridText", {{"view/showGrid", "true"}}, {grid(true)}}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// One stored path has to reach two separate objects, the playback controller and the exporter, so
// both are compared with it.
TEST_F(MainWindowTest, StoredFfmpegPathReachesPlaybackAndTheExporter) {
    const QString program = folders.path() + QStringLiteral("/ffmpeg");
    {
        // The file is closed at the end of this block, so the script is on disk before the window
        // is built.
        QFile file(program);
        // Stops the test at once, because the later checks mean nothing without the file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        // Adds the owner's execute bit to the bits already set. A newly written file normally
        // lacks it, and the path should name something that can be run.
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }
    {
        QSettings store(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D"));
        store.setValue(QStringLiteral("ffmpegPath"), program);
        // The default is true, so reading false at the end proves that the stored text was used.
        store.setValue(QStringLiteral("gpuMediaAcceleration"), QStringLiteral("false"));
    }
    EXPECT_EQ(window().playback->ffmpeg_path(), program);
    EXPECT_EQ(window().exporter->ffmpeg_path, program);
    EXPECT_FALSE(window().exporter->gpu_media_acceleration);
}

// Checks the timers as construction leaves them. The health timer is the only one that repeats; it
// and the colour history timer are expected to be running already, while the other three wait for
// a start. The body runs no event loop of its own, so a started single-shot timer does not expire
// between the checks.
TEST_F(MainWindowTest, TimersHaveTheirKindsIntervalsAndTypes) {
    struct TimerCase {
        const char* name;
        QTimer* timer;
        bool single_shot;
        int interval;
        Qt::TimerType type;
        bool active;
    };
    MainWindow& w = window();
    const TimerCase cases[] = {
        {"_scrub_frame_timer", w._scrub_frame_timer, true, 12, Qt::PreciseTimer, false},
        {"_color_history_timer", w._color_history_timer, true, 420, Qt::CoarseTimer, true},
        {"_thumbnail_timer", w._thumbnail_timer, true, 140, Qt::CoarseTimer, false},
        {"_layer_filter_timer", w._layer_filter_timer, true, 70, Qt::CoarseTimer, false},
        {"_runtime_health_timer", w._runtime_health_timer, false, 7000, Qt::CoarseTimer, true},
    };
    for (const TimerCase& c : cases) {
        // Adds the timer's name to each failure in this pass, as the checks themselves are the
        // same for all rows.
        SCOPED_TRACE(c.name);
        // Must be fatal, since the next lines use the pointer.
        ASSERT_NE(c.timer, nullptr);
        // With the window as parent, Qt deletes the timer together with it.
        EXPECT_EQ(c.timer->parent(), &w);
        EXPECT_EQ(c.timer->isSingleShot(), c.single_shot);
        EXPECT_EQ(c.timer->interval(), c.interval);
        EXPECT_EQ(c.timer->timerType(), c.type);
        EXPECT_EQ(c.timer->isActive(), c.active);
    }
}

// QTimer::start(int) also replaces the stored interval, and stop() does not bring the old one
// back. After start(220), a plain start() therefore waits 220 ms and not the 140 ms set at
// construction. Code that wants the shorter delay again has to pass it.
TEST_F(MainWindowTest, ThumbnailTimerKeepsTheIntervalOfItsLastExplicitStart) {
    QTimer* timer = window()._thumbnail_timer;
    timer->start(220);
    timer->stop();
    timer->start();
    EXPECT_EQ(timer->interval(), 220);
}

TEST_F(MainWindowTest, WindowHasNativeControlsAndNoDocking) {
    MainWindow& w = window();
    // Compares the complete set of flags, so an extra hint fails just as a missing one does.
    EXPECT_EQ(w.windowFlags(),
              Qt::WindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                              Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint));
    EXPECT_EQ(w.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(w.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    // 16777215 is Qt's QWIDGETSIZE_MAX, which means that no maximum size is set.
    EXPECT_EQ(w.maximumSize(), QSize(16777215, 16777215));
    // An empty set also switches off the tabbed and animated docks that QMainWindow allows by
    // default.
    EXPECT_EQ(w.dockOptions(), QMainWindow::DockOptions());
    EXPECT_FALSE(w.isDockNestingEnabled());
    EXPECT_FALSE(w.isAnimated());
    EXPECT_EQ(w.size(), QSize(1440, 900));
    // Construction must not show the window; that is left to the caller.
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
}

// Puts the window into three states that the set-up must undo, full screen, frameless and a 200 by
// 200 limit, then calls the set-up again. This shows that it also repairs a changed window and not
// only a new one.
TEST_F(MainWindowTest, NativeControlsDropFullScreenAndFramelessFlags) {
    MainWindow& w = window();
    w.setWindowState(Qt::WindowFullScreen);
    w.setWindowFlag(Qt::FramelessWindowHint, true);
    w.setMaximumSize(200, 200);
    w._enable_native_window_controls();
    EXPECT_FALSE(w.windowState() & Qt::WindowFullScreen);
    EXPECT_FALSE(w.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

TEST_F(MainWindowTest, TitleIsTheUntitledTitleAfterConstruction) {
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Untitled | Unsaved project | Ombrevale 2D 3.4.298"));
}

// The title has three parts: name, location and application. Unsaved changes add " *" to the name.
// Once a path is set, its last component becomes the name and the full path replaces "Unsaved
// project".
TEST_F(MainWindowTest, TitleFollowsTheScenesPathAndModifiedFlag) {
    MainWindow& w = window();
    w.project->modified = true;
    // The test writes straight to the project's fields, so it has to ask for the new title itself.
    w._update_window_title();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled * | Unsaved project | Ombrevale 2D 3.4.298"));
    w.project->path = QStringLiteral("/art/walk.ombrevale2d");
    w.project->modified = false;
    // There is no direct title update this time: showing a status message must be enough to
    // refresh it.
    w._status(QStringLiteral("Project saved and verified"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("walk.ombrevale2d | /art/walk.ombrevale2d | Ombrevale 2D 3.4.298"));
}

// The first call builds the window, and the event rounds then run what construction posted. The
// second round picks up work that was posted during the first. Afterwards the health timer must
// still run and the title must be unchanged.
TEST_F(MainWindowTest, PostedFirstTurnCallsRunWithoutError) {
    window();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window()._runtime_health_timer->isActive());
    EXPECT_EQ(window().windowTitle(), QStringLiteral("Untitled | Unsaved project | Ombrevale 2D 3.4.298"));
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// Covers three kinds of operation: one returning a number, one returning a string and one
// returning nothing. The counter also shows that each counted operation runs exactly once.
TEST_F(MainWindowTest, TransactionsGiveBackTheOperationsResult) {
    MainWindow& w = window();
    int runs = 0;
    // The increment comes first, so a single run gives 1 * 7 = 7; a second run would give 14.
    EXPECT_EQ(w._timeline_transaction(QStringLiteral("move timeline keys"), [&] { return ++runs * 7; }), 7);
    EXPECT_EQ(w._design_transaction(QStringLiteral("add layer mask"), [&] { return QStringLiteral("mask"); }),
              QStringLiteral("mask"));
    // An operation without a result must be accepted too. It raises the counter from 1 to 2.
    w._design_transaction(QStringLiteral("align"), [&] { ++runs; });
    EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace ov::test
