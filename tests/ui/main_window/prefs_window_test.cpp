// Applying the preferences, the manual memory clean-up and the periodic memory
// health check of a workspace window, with the dialog answered through the
// seam and the memory figures given by the test.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProperty>
#include <QSettings>
#include <QTimer>
#include <memory>

#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/localization/localization.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/preferences_dialog.h"
#include "ui/main_window/prefs_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"

namespace ov::test {
namespace {

// Builds a history entry marked with its number, so a test can tell which entries outlived a trim:
// colour_entry(40) carries the layer name "layer_40". The two Json values stay empty because the
// trimming tests only count entries and read that name.
HistoryCommand colour_entry(int n) {
    HistoryCommand command;
    command.step = ColourStep{QStringLiteral("layer_%1").arg(n), n, Json(), Json()};
    return command;
}

// The keys that applying preferences writes.
const QStringList PREFERENCE_KEYS = {QStringLiteral("lowMemory"),   QStringLiteral("frameAccurate"),
                                     QStringLiteral("previewMode"), QStringLiteral("previewFps"),
                                     QStringLiteral("ffmpegPath"),  QStringLiteral("gpuMediaAcceleration")};

// A test queues the reply with answer(), calls _preferences(), and then compares three things: the
// controls as they first appeared (shown), the boxes that followed (warnings()), and the values
// that reached the window, its parts and the settings. answer() has to come before _preferences(),
// since the hook it installs runs while the dialog is being executed.
class PrefsApplyTest : public PrefsWindowTest {
protected:
    // Answers the next preferences dialog: `edit` changes its controls, then
    // it is accepted or rejected.
    void answer(std::function<void(PreferencesDialog&)> edit, bool accept) {
        // There is one hook, so each answer() replaces the last one, while results are appended to
        // a list. Arm and run one dialog at a time to keep the two in step.
        fake->on_exec = [this, edit = std::move(edit)](QDialog* dialog) {
            auto* preferences = qobject_cast<PreferencesDialog*>(dialog);
            // ASSERT leaves only this lambda, not the test. With another kind of dialog, shown
            // would keep its earlier value, which is why the first reader of it checks the
            // pointer.
            ASSERT_NE(preferences, nullptr);
            // The values are copied before the edit runs, so they show what the window put into
            // the dialog and not what the test changed. The two combo boxes are read through their
            // item data, which gives codes such as "de" whatever label is displayed.
            shown = std::make_unique<Shown>(Shown{
                preferences->low_memory->isChecked(), preferences->frame_accurate->isChecked(),
                preferences->ffmpeg_path->text(), preferences->gpu_media->isChecked(),
                preferences->appearance->currentData().toString(), preferences->language->currentData().toString()});
            // Calling an empty std::function throws, and answer(nullptr, false) passes one to look
            // at the dialog without touching it.
            if (edit) edit(*preferences);
        };
        fake->exec_results.push_back(accept ? QDialog::Accepted : QDialog::Rejected);
    }
    // Filters the recorded message boxes by icon, so boxes of another severity do not count. The
    // result is a copy taken at the time of the call; call it again after another dialog.
    std::vector<DialogRequest> warnings() const {
        std::vector<DialogRequest> out;
        for (const DialogRequest& r : fake->of_kind(QStringLiteral("message")))
            if (r.icon == QMessageBox::Warning) out.push_back(r);
        return out;
    }

    struct Shown {
        bool low_memory;
        bool frame_accurate;
        QString ffmpeg;
        bool gpu;
        QString theme;
        QString language;
    };
    // Null until a dialog has been answered, then replaced by each further one, so it describes
    // the latest dialog only.
    std::unique_ptr<Shown> shown;
};

TEST_F(PrefsApplyTest, DialogShowsTheWindowsStateAndTheStoredPathWhenTheExporterHasNone) {
    MainWindow& w = window();
    w.settings->setValue(QStringLiteral("ffmpegPath"), QStringLiteral("/stored/ffmpeg"));
    // The stored path can only show through when the exporter has none of its own; the second half
    // of the test fills this field to prove the precedence.
    w.exporter->ffmpeg_path.clear();
    w.project->low_memory_mode = true;
    w.playback->set_frame_accurate(true);
    w.exporter->gpu_media_acceleration = false;
    w.interface_theme = QStringLiteral("light");
    w.interface_language = QStringLiteral("de");
    answer(nullptr, false);
    w._preferences();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->low_memory);
    EXPECT_TRUE(shown->frame_accurate);
    EXPECT_EQ(shown->ffmpeg, QStringLiteral("/stored/ffmpeg"));
    EXPECT_FALSE(shown->gpu);
    EXPECT_EQ(shown->theme, QStringLiteral("light"));
    EXPECT_EQ(shown->language, QStringLiteral("de"));

    // The exporter's own path wins over the stored one.
    w.exporter->ffmpeg_path = QStringLiteral("/exporter/ffmpeg");
    // A second answer is needed because each run of the dialog uses up one. Its hook also
    // overwrites shown, so the next check reads the second dialog.
    answer(nullptr, false);
    w._preferences();
    EXPECT_EQ(shown->ffmpeg, QStringLiteral("/exporter/ffmpeg"));
    ASSERT_EQ(fake->of_kind(QStringLiteral("exec")).size(), 2u);
    EXPECT_EQ(fake->of_kind(QStringLiteral("exec")).front().parent, &w);
}

TEST_F(PrefsApplyTest, CancelChangesNothingEvenAfterBrowsing) {
    FfmpegSearchScope search(true);
    MainWindow& w = window();
    // Queued for the file chooser that _browse_ffmpeg() opens from inside the edit. The chosen
    // program really exists, so only the rejection keeps it from being taken over.
    fake->file_names.push_back(search.program());
    answer(
        [](PreferencesDialog& dialog) {
            dialog.low_memory->setChecked(true);
            dialog.frame_accurate->setChecked(true);
            dialog.gpu_media->setChecked(false);
            dialog._browse_ffmpeg();
        },
        false);
    // Taken before the dialog opens, so the later comparison holds whatever path the window
    // started with.
    const QString path_before = w.exporter->ffmpeg_path;
    clear_status();
    w._preferences();

    EXPECT_EQ(fake->of_kind(QStringLiteral("open_file")).size(), 1u);
    // Checks for the presence of the key and not its value: a cancelled dialog must not even write
    // a default.
    for (const QString& key : PREFERENCE_KEYS) EXPECT_FALSE(w.settings->contains(key)) << key.toStdString();
    EXPECT_FALSE(w.project->low_memory_mode);
    EXPECT_FALSE(w.playback->frame_accurate());
    EXPECT_TRUE(w.exporter->gpu_media_acceleration);
    EXPECT_EQ(w.exporter->ffmpeg_path, path_before);
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(warnings().empty());
}

TEST_F(PrefsApplyTest, StoresTheDiscoveredProgramAndWarnsOnlyWhenTypedTextFoundNothing) {
    // Each row combines what the search path offers with what the user typed. Only a typed path
    // that is missing, with no program to fall back on, gives a warning; an empty field with no
    // program is not an error.
    struct Case {
        const char* name;
        bool program_on_path;
        int typed;  // 0: nothing, 1: a missing path, 2: the program itself
        bool warned;
    };
    const Case cases[] = {
        {"MissingTypedPathFallsBackToTheSearchPath", true, 1, false},
        {"TypedProgramIsKept", true, 2, false},
        {"EmptyFieldDetectsAutomatically", true, 0, false},
        {"MissingTypedPathAndNoProgramWarns", false, 1, true},
        {"EmptyFieldAndNoProgramStaysQuiet", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the window is rebuilt, so that everything the new window does sees
        // this search path. It is destroyed at the end of each pass, which restores the
        // environment for the next row.
        FfmpegSearchScope search(c.program_on_path);
        // The old window owns the seam that fake points to, so fake must not be used between this
        // line and SetUp(). SetUp() then installs new fakes with empty records, and the count of
        // warnings starts from zero for each row.
        _window.reset();
        SetUp();
        MainWindow& w = window();
        const QString typed = c.typed == 1 ? search.missing() : c.typed == 2 ? search.program() : QString();
        // The added blanks test the trimming. A typed program must be found without them, and in
        // the rows with nothing typed the field holds three spaces, which must count as empty. The
        // captured text is still alive when the hook runs, because _preferences() is called in the
        // same pass.
        answer([&](PreferencesDialog& dialog) { dialog.ffmpeg_path->setText(QStringLiteral("  ") + typed + " "); },
               true);
        w._preferences();

        // The typed text does not enter here: with a program on the path, all three kinds of input
        // end at that same file, and without one they all end at an empty path.
        const QString expected = c.program_on_path ? QFileInfo(search.program()).absoluteFilePath() : QString();
        EXPECT_EQ(w.settings->value(QStringLiteral("ffmpegPath")).toString(), expected);
        EXPECT_EQ(w.exporter->ffmpeg_path, expected);
        EXPECT_EQ(w.playback->ffmpeg_path(), expected);
        // The settings are stored before any box.
        for (const QString& key : PREFERENCE_KEYS) EXPECT_TRUE(w.settings->contains(key)) << key.toStdString();
        if (c.warned) {
            ASSERT_EQ(warnings().size(), 1u);
            EXPECT_EQ(warnings().front().title, QStringLiteral("Ombrevale 2D"));
            EXPECT_EQ(warnings().front().text, QStringLiteral("The selected FFmpeg executable was not found."));
            // After a warning the status bar must not claim success, although the values were
            // stored.
            EXPECT_NE(status(), QStringLiteral("Preferences applied"));
        } else {
            EXPECT_TRUE(warnings().empty());
            EXPECT_EQ(status(), QStringLiteral("Preferences applied"));
        }
    }
}

TEST_F(PrefsApplyTest, AcceptedValuesReachTheSceneThePreviewAndTheStore) {
    // An empty folder as the search path keeps an FFmpeg found through the machine's own PATH out
    // of the result.
    FfmpegSearchScope search(false);
    MainWindow& w = window();
    answer(
        [](PreferencesDialog& dialog) {
            dialog.frame_accurate->setChecked(true);
            dialog.gpu_media->setChecked(false);
            // Selects by item data, so the test depends neither on the order of the entries nor on
            // their translated labels.
            dialog.appearance->setCurrentIndex(dialog.appearance->findData(QStringLiteral("light")));
            dialog.language->setCurrentIndex(dialog.language->findData(QStringLiteral("fr")));
        },
        true);
    w._preferences();

    EXPECT_EQ(w.interface_theme, QStringLiteral("light"));
    EXPECT_EQ(w.settings->value(QStringLiteral("appearance")).toString(), QStringLiteral("light"));
    EXPECT_EQ(w.interface_language, QStringLiteral("fr"));
    EXPECT_EQ(w.settings->value(QStringLiteral("language")).toString(), QStringLiteral("fr"));
    // The last word is the preferences' own.
    EXPECT_EQ(status(), QStringLiteral("Preferences applied"));

    EXPECT_TRUE(w.playback->frame_accurate());
    // The test ticked only the frame accurate box; the preview mode, its stored key and the
    // timeline's combo box have to follow from that.
    EXPECT_EQ(w.playback->preview_mode(), QStringLiteral("Frame Accurate"));
    EXPECT_FALSE(w.exporter->gpu_media_acceleration);
    EXPECT_EQ(w.settings->value(QStringLiteral("frameAccurate")).toBool(), true);
    EXPECT_EQ(w.settings->value(QStringLiteral("previewMode")).toString(), QStringLiteral("Frame Accurate"));
    // Compared with the controller's present rate and not a fixed number, so the store and the
    // preview must agree whatever that rate is.
    EXPECT_EQ(w.settings->value(QStringLiteral("previewFps")).toInt(), w.playback->preview_fps());
    EXPECT_EQ(w.settings->value(QStringLiteral("gpuMediaAcceleration")).toBool(), false);
    EXPECT_EQ(w.settings->value(QStringLiteral("lowMemory")).toBool(), false);
    EXPECT_EQ(combo_source_text(w.timeline_controls->preview_mode), QStringLiteral("Frame Accurate"));
}

TEST_F(PrefsApplyTest, LowMemoryModeTrimsAHundredStepsToSixty) {
    FfmpegSearchScope search(false);
    MainWindow& w = window();
    // Goes through the normal push, and the next check shows that all 100 entries fit while low
    // memory mode is off. The later drop to 60 therefore comes from applying the preferences.
    for (int i = 0; i < 100; ++i) w._push_undo(colour_entry(i));
    ASSERT_EQ(w.undo_stack.size(), 100u);
    // Numbered from 1000 to keep them distinct from the undo entries. The redo list is held to the
    // same limit, so 80 become 60.
    for (int i = 0; i < 80; ++i) w.redo_stack.push_back(colour_entry(1000 + i));
    answer([](PreferencesDialog& dialog) { dialog.low_memory->setChecked(true); }, true);
    w._preferences();

    EXPECT_TRUE(w.project->low_memory_mode);
    EXPECT_EQ(w.settings->value(QStringLiteral("lowMemory")).toBool(), true);
    // 100 entries less the 40 oldest leaves 60, so the front entry is number 40.
    ASSERT_EQ(w.undo_stack.size(), 60u);
    // The oldest steps went.
    EXPECT_EQ(std::get<ColourStep>(w.undo_stack.front().step).layer, QStringLiteral("layer_40"));
    EXPECT_EQ(w.redo_stack.size(), 60u);
}

// ---- Manual clean-up ------------------------------------------------------------------

TEST_F(PrefsWindowTest, CleanupEmptiesThumbnailsRebalancesHistoryAndSays) {
    MainWindow& w = window();
    fill_thumbnails(w, 30);
    // Set directly on the project, without the dialog, so nothing is trimmed until the clean-up
    // runs.
    w.project->low_memory_mode = true;
    // Appending to the list directly bypasses _push_undo(), which leaves 90 entries for the
    // clean-up to cut to 60.
    for (int i = 0; i < 90; ++i) w.undo_stack.push_back(colour_entry(i));
    w._cleanup_memory();
    EXPECT_TRUE(w._layer_thumbnail_cache.empty());
    EXPECT_EQ(w.undo_stack.size(), 60u);
    EXPECT_EQ(status(), QStringLiteral("Rebuildable caches cleaned and history rebalanced"));
    // Failures of a guarded action are reported through the application's seam, not the window's,
    // so an empty record here means that the clean-up raised none.
    EXPECT_TRUE(crash_boxes->requests.empty());
}

// ---- Health check ---------------------------------------------------------------------

TEST_F(PrefsWindowTest, CriticalMemoryActsOnceThenOnlyTrims) {
    MainWindow& w = window();
    fill_thumbnails(w, 100);
    clear_status();
    check(critical_memory());

    EXPECT_EQ(status(), QStringLiteral("Memory protection active: critical (700 MB available)"));
    EXPECT_EQ(w._runtime_health_timer->interval(), 1000);
    EXPECT_TRUE(w._runtime_health_timer->isActive());
    EXPECT_TRUE(w._layer_thumbnail_cache.empty());
    // The level is kept twice, in the window and in the project, and both must agree after a
    // change.
    EXPECT_EQ(w._last_memory_pressure, QStringLiteral("critical"));
    EXPECT_EQ(w.project->memory_pressure_level, QStringLiteral("critical"));

    // The same level again: no status, no restart of the timer, no emptying;
    // the lists are still trimmed.
    clear_status();
    // Any setInterval, even to the same value, restarts the timer and drops a
    // binding on its interval: a kept binding shows it was left alone.
    w._runtime_health_timer->bindableInterval().setBinding([] { return 1000; });
    fill_thumbnails(w, 30);
    for (int i = 0; i < 90; ++i) w.undo_stack.push_back(colour_entry(i));
    // Still critical but with another figure, 650 instead of 700, so a message triggered by the
    // reading and not by the level would show up.
    check({16 * GIB, 650 * MIB});
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(w._runtime_health_timer->bindableInterval().hasBinding());
    EXPECT_EQ(w._runtime_health_timer->interval(), 1000);
    // Entering the level emptied the cache, but staying in it only trims: 30 thumbnails become 24,
    // and 90 undo entries become 60.
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 24u);
    EXPECT_EQ(w.undo_stack.size(), 60u);
    EXPECT_FALSE(w._runtime_health_busy);
}

TEST_F(PrefsWindowTest, LevelChangesSetTheIntervalAndSayWhatHappened) {
    struct Step {
        MemorySnapshot reading;
        int interval;
        const char* status;  // "" when nothing is posted
    };
    // The order matters, because a message depends on the level before it. The level also depends
    // on the share of memory left: 3 GiB of 64 is about 4.7 percent and critical, while 1.5 GiB of
    // 8 is 18.75 percent and only constrained. Going from critical to constrained still reports
    // active protection, not recovery.
    const Step steps[] = {
        {normal_memory(), 7000, ""},
        {constrained_memory(), 2500, "Memory protection active: constrained (1536 MB available)"},
        {{8 * GIB, 1800 * MIB}, 2500, ""},
        {normal_memory(), 7000, "Memory pressure recovered; normal cache limits restored"},
        {normal_memory(), 7000, ""},
        {{64 * GIB, 3 * GIB}, 1000, "Memory protection active: critical (3072 MB available)"},
        {constrained_memory(), 2500, "Memory protection active: constrained (1536 MB available)"},
        // Unknown figures count as normal.
        {{}, 7000, "Memory pressure recovered; normal cache limits restored"},
    };
    MainWindow& w = window();
    int index = 0;
    for (const Step& step : steps) {
        clear_status();
        const int before = w._runtime_health_timer->interval();
        // The binding returns the present interval, so it changes nothing by itself. It survives a
        // step from 7000 to 7000 and is lost when the check sets 2500. The value is captured by
        // copy because the binding may be evaluated again later.
        w._runtime_health_timer->bindableInterval().setBinding([before] { return before; });
        check(step.reading);
        EXPECT_EQ(w._runtime_health_timer->interval(), step.interval) << "step " << index;
        // The timer is touched only when the interval differs.
        EXPECT_EQ(w._runtime_health_timer->bindableInterval().hasBinding(), before == step.interval)
            << "step " << index;
        EXPECT_TRUE(w._runtime_health_timer->isActive()) << "step " << index;
        EXPECT_EQ(status(), QString::fromUtf8(step.status)) << "step " << index;
        ++index;
    }
}

TEST_F(PrefsWindowTest, RecoveryTrimsThumbnailsToTheNormalLimit) {
    MainWindow& w = window();
    // Recovery needs a level to recover from. The thumbnails are added after this check, so the
    // constrained limit cannot cut them first, and the 300 fall to the normal limit of 256.
    check(constrained_memory());
    fill_thumbnails(w, 300);
    check(normal_memory());
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 256u);
}

TEST_F(PrefsWindowTest, ANestedCheckReturnsAndAFailedCheckClearsTheBusyMark) {
    MainWindow& w = window();
    int nested_seen_busy = 0;
    // Calls the check from inside its own reading. The busy mark must be set before the reader is
    // called, or this would recurse without end; the nested call returns before it reads, so
    // readings stays at 1.
    w.memory_reader = [&] {
        ++readings;
        nested_seen_busy += w._runtime_health_busy ? 1 : 0;
        w._check_runtime_health();
        return critical_memory();
    };
    w._check_runtime_health();
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(nested_seen_busy, 1);
    EXPECT_FALSE(w._runtime_health_busy);

    // The return type is spelled out because a lambda that only throws would be deduced as void.
    // The exception must not leave the check: it ends as a box in crash_boxes, and the busy mark
    // is cleared on that path too.
    w.memory_reader = []() -> MemorySnapshot { throw FileError("meminfo vanished"); };
    w._check_runtime_health();
    EXPECT_FALSE(w._runtime_health_busy);
    ASSERT_EQ(crash_boxes->requests.size(), 1u);
    EXPECT_EQ(crash_boxes->requests.front().text, QStringLiteral("Check memory health failed.\n\nmeminfo vanished"));
    // The next check runs again.
    w.memory_reader = [this] {
        ++readings;
        return normal_memory();
    };
    w._check_runtime_health();
    // One reading from the nested case and one from here; the throwing reader does not count
    // itself.
    EXPECT_EQ(readings, 2);
}

TEST_F(PrefsWindowTest, TheWindowsLevelSurvivesAReplacedScene) {
    MainWindow& w = window();
    check(critical_memory());
    // The new project must be given the window's level, as it has not been through a check itself.
    w._replace_project(std::make_unique<RasterProject>(320, 240));
    EXPECT_EQ(w.project->memory_pressure_level, QStringLiteral("critical"));
    // The replaced scene does not make the next check think the level changed.
    clear_status();
    check(critical_memory());
    EXPECT_EQ(status(), QString());
}

TEST_F(PrefsWindowTest, TheTimerDrivesTheCheck) {
    MainWindow& w = window();
    ASSERT_FALSE(w._runtime_health_timer->isSingleShot());
    EXPECT_EQ(w._runtime_health_timer->interval(), 7000);
    // Sets the reading without check(), which would run the health check itself and hide a timer
    // that is not connected.
    memory = critical_memory();
    // Raises the signal by name through the meta-object, so the test need not wait seven seconds.
    // The direct connection runs the slots before this call returns.
    QMetaObject::invokeMethod(w._runtime_health_timer, "timeout", Qt::DirectConnection);
    EXPECT_EQ(readings, 1);
    EXPECT_EQ(w._runtime_health_timer->interval(), 1000);
}

}  // namespace
}  // namespace ov::test
