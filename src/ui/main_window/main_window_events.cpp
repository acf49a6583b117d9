// Preferences, memory clean-up, the health check and window events.

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QSettings>
#include <QShowEvent>
#include <QSlider>
#include <QTimer>
#include <algorithm>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/export/export_controller.h"
#include "core/export/ffmpeg_discovery.h"
#include "core/playback/playback_controller.h"
#include "core/runtime_health/memory_health.h"
#include "core/runtime_health/settings_store.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/preferences_dialog.h"
#include "ui/reference_window/secondary_reference_window.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Applies the preferences, frees memory on request or under pressure, and handles the window's
// keys, showing, state changes and closing. Preferences go to the live project, playback and
// export objects first, and what those objects then hold is saved to the settings. The manual
// clean-up and the health check share the same caches: canvas previews, layer thumbnails and undo
// history. The health check also compares each pressure level with the last one, so that messages
// mark changes. Closing asks about unsaved work before it stops or releases anything.
constexpr int SIZE_KEY_STEP = 25;
constexpr int SIZE_SLIDER_MIN = 0;
constexpr int SIZE_SLIDER_MAX = 1000;

QString app_name() { return QString::fromUtf8(APP_NAME); }

// The item data of the combo's current entry, or `fallback` when it has none.
QString current_code(const QComboBox* combo, const QString& fallback) {
    const QString code = combo->currentData().toString();
    return code.isEmpty() ? fallback : code;
}

}  // namespace

// ---- Preferences ----------------------------------------------------------------

void MainWindow::_preferences() {
    _guarded("Application Preferences", [this] {
        // These three are required, while the canvas and the timeline bar are optional and checked
        // where they are used.
        if (!project || !playback || !exporter) return;
        QString shown_path = exporter->ffmpeg_path;
        // The path in use by the exporter comes first, and the saved one is only a fallback when
        // the exporter has none.
        if (shown_path.isEmpty()) shown_path = read_text_setting(*settings, QStringLiteral("ffmpegPath"), QString());
        PreferencesDialog dialog(project->low_memory_mode, playback->frame_accurate(), shown_path,
                                 exporter->gpu_media_acceleration, interface_theme, interface_language, this,
                                 &dialogs());
        // Nothing has been changed up to here, so cancelling leaves both the live objects and the
        // settings as they were.
        if (dialogs().exec(&dialog) != QDialog::Accepted) return;

        project->low_memory_mode = dialog.low_memory->isChecked();
        playback->set_frame_accurate(dialog.frame_accurate->isChecked());
        // Read back from playback and not from the check box, so the canvas follows the mode
        // playback really holds. The preview options below are read after the switch for the same
        // reason.
        if (canvas) canvas->playback_shows_every_frame = playback->frame_accurate();
        if (timeline_controls)
            timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());

        const QString typed_path = dialog.ffmpeg_path->text().trimmed();
        // The search also runs for a blank field. Exporter and playback receive the same result,
        // even an empty one, so they do not work with different programs.
        const QString found_path = find_ffmpeg(typed_path);
        exporter->set_ffmpeg_path(found_path);
        exporter->set_gpu_media_acceleration(dialog.gpu_media->isChecked());
        playback->set_ffmpeg_path(found_path);

        settings->setValue(QStringLiteral("lowMemory"), project->low_memory_mode);
        settings->setValue(QStringLiteral("frameAccurate"), playback->frame_accurate());
        settings->setValue(QStringLiteral("previewMode"), playback->preview_mode());
        settings->setValue(QStringLiteral("previewFps"), playback->preview_fps());
        // The path that will run, not the typed text, so a later start finds the same program.
        settings->setValue(QStringLiteral("ffmpegPath"), found_path);
        settings->setValue(QStringLiteral("gpuMediaAcceleration"), exporter->gpu_media_acceleration);

        _set_interface_theme(current_code(dialog.appearance, QStringLiteral("dark")));
        _set_interface_language(current_code(dialog.language, QStringLiteral("en")));

        // Trimming and clean-up come after the low-memory choice is stored in the project, so they
        // run under the new mode.
        _trim_undo_history();
        project->cleanup_memory(project->current_frame, project->low_memory_mode);
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }

        // Only a typed path that led nowhere brings the warning. A blank field with no program
        // found still counts as applied, and the other preferences stay in force in either case.
        if (!typed_path.isEmpty() && found_path.isEmpty()) {
            dialogs().warning(this, app_name(), QStringLiteral("The selected FFmpeg executable was not found."));
        } else {
            _status(QStringLiteral("Preferences applied"));
        }
    });
}

// ---- Memory ---------------------------------------------------------------------

void MainWindow::_cleanup_memory() {
    _guarded("Cleanup Frame Cache", [this] {
        if (!project) return;
        // The second argument is true here whatever the low-memory setting says, whereas the
        // preferences pass the setting itself.
        project->cleanup_memory(project->current_frame, true);
        if (canvas) canvas->release_preview_caches(true);
        _layer_thumbnail_cache.clear();
        _trim_undo_history();
        // Runs after the caches and old history are dropped, since memory they still held could
        // not be released. The canvas is redrawn last, from the project.
        release_unreachable_memory();
        if (canvas) {
            canvas->invalidate();
            canvas->refresh_frame();
        }
        _status(QStringLiteral("Rebuildable caches cleaned and history rebalanced"));
    });
}

void MainWindow::_check_runtime_health() {
    // A check that starts while another is still running is skipped and not queued.
    if (_runtime_health_busy) return;
    _runtime_health_busy = true;
    // The destructor clears the flag on every way out, including an exception. A flag left set
    // would silently stop all later checks.
    struct BusyMark {
        bool& busy;
        ~BusyMark() { busy = false; }
    } mark{_runtime_health_busy};

    _guarded("Check memory health", [this] {
        // A memory_reader, when set, replaces the system reading, which lets the pressure levels
        // be driven from outside.
        const MemorySnapshot snapshot = memory_reader ? memory_reader() : memory_snapshot();
        const QString level = memory_pressure(snapshot);

        const int interval = runtime_health_interval_ms(level);
        // setInterval restarts a running timer: setting it every check would keep
        // postponing the next one.
        if (_runtime_health_timer && _runtime_health_timer->interval() != interval) {
            _runtime_health_timer->setInterval(interval);
        }

        // Kept before the member is overwritten, because the recovery test at the end needs the
        // level of the previous check.
        const QString previous = _last_memory_pressure;
        _last_memory_pressure = level;
        const bool changed = project && project->set_memory_pressure(level);
        const bool critical = level == QLatin1String("critical");

        if (level != QLatin1String("normal")) {
            _trim_undo_history();
            _trim_layer_thumbnail_cache(critical);
            // Undo history and thumbnails are trimmed on each check under pressure, but the steps
            // below run only when the project reports a new level. Staying at "critical" therefore
            // does not repeat the message. Without a project, changed is false and the check ends
            // here.
            if (!changed) return;
            if (canvas) canvas->release_preview_caches(critical);
            if (critical) {
                _layer_thumbnail_cache.clear();
                release_unreachable_memory();
            }
            // A negative reading is shown as 0 MB, and the division drops any fraction of a
            // megabyte.
            const std::int64_t available_mb = std::max<std::int64_t>(0, snapshot.available_bytes) / MIB;
            _status(QStringLiteral("Memory protection active: %1 (%2 MB available)").arg(level).arg(available_mb));
            return;
        }
        // True only on the first normal check after another level: "critical" then "normal"
        // reports the recovery once, and the next "normal" is silent.
        if (previous != QLatin1String("normal")) {
            _trim_layer_thumbnail_cache();
            _status(QStringLiteral("Memory pressure recovered; normal cache limits restored"));
        }
    });
}

// ---- Window events --------------------------------------------------------------

void MainWindow::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    run_command(this, QStringLiteral("Key press"), [&] {
        const int key = event->key();
        if (key == Qt::Key_Escape) {
            // Outside full screen Escape stays unhandled and goes on to the base class.
            if (!isFullScreen()) return;
            _exit_fullscreen();
            handled = true;
            return;
        }
        int step = 0;
        if (key == Qt::Key_Minus || key == Qt::Key_BracketLeft) step = -SIZE_KEY_STEP;
        if (key == Qt::Key_Equal || key == Qt::Key_BracketRight) step = SIZE_KEY_STEP;
        if (step == 0) return;
        // Set before the slider is checked, so the size keys are consumed even when there is no
        // slider to move.
        handled = true;
        if (!properties || !properties->size_slider) return;
        QSlider* slider = properties->size_slider;
        // The step stops at the ends of the range: 990 plus 25 gives 1000, and 10 minus 25 gives
        // 0.
        slider->setValue(std::clamp(slider->value() + step, SIZE_SLIDER_MIN, SIZE_SLIDER_MAX));
    });
    if (handled) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    _guarded("Fit the workspace", [this] { _schedule_workspace_fit(); });
}

void MainWindow::resizeEvent(QResizeEvent* event) { QMainWindow::resizeEvent(event); }

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Qt sends many kinds of change here, such as font or style, and only the window state matters
    // to this code.
    if (event->type() != QEvent::WindowStateChange) return;
    _guarded("Window state change", [this] {
        _set_fullscreen_action_state(isFullScreen());
        // Lifts any earlier size limit, which could otherwise keep the window from filling the
        // screen. The minimum is removed only for the maximized and full-screen states.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (isMaximized() || isFullScreen()) {
            setMinimumSize(0, 0);
            for (FloatingToolWindow* tool_window : findChildren<FloatingToolWindow*>()) tool_window->fit_to_screen();
        } else {
            _schedule_workspace_fit();
        }
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Starts as false, so a save check that does not run to its end counts as a refusal and the
    // window stays open.
    bool confirmed = false;
    run_command(this, QStringLiteral("Close Window"), [&] { confirmed = _confirm_save(); });
    if (!confirmed) {
        event->ignore();
        return;
    }
    // Stopped before the caches are released, so no timer tick can start new work during the
    // shutdown. A timer that was never created is skipped.
    for (QTimer* timer : {_runtime_health_timer, _thumbnail_timer, _layer_filter_timer}) {
        if (timer) timer->stop();
    }
    _guarded("Close Window", [this] {
        if (playback) playback->shutdown();
        if (secondary_reference_window) secondary_reference_window->shutdown();
    });
    qApp->removeEventFilter(this);
    _guarded("Close Window", [this] {
        if (canvas) canvas->release_preview_caches(true);
        _layer_thumbnail_cache.clear();
        release_unreachable_memory();
    });
    // Hidden, not destroyed: the window keeps its scene and history and stays
    // in the workspace window list.
    event->accept();
}

}  // namespace ov
