// Project lifecycle: replacing the scene, the save question, new, open, save,
// Save As, the project gallery and the recent-projects list.

#include <QFileInfo>
#include <QPointer>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSettings>
#include <QTimer>
#include <exception>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/playback/playback_controller.h"
#include "core/runtime_health/settings_store.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_text.h"
#include "ui/main_window/transfer_rules.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/project_dialog/new_project_dialog.h"
#include "ui/project_manager/project_manager_dialog.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

const QString RECENT_PROJECTS_KEY = QStringLiteral("recentProjects");
const QString OPEN_FILTER = QStringLiteral("Ombrevale 2D (*.ombrevale2d *.ombrevale2dlite)");
const QString OPEN_ELSEWHERE_ERROR = QStringLiteral("The file is open in another workspace window");

QString app_name() { return QString::fromUtf8(APP_NAME); }

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

// Raises the window that already has the file open; false when none has.
bool raise_window_with_project_file(MainWindow& asking, const QString& path) {
    MainWindow* other = visible_window_with_file(MainWindow::_workspace_windows(), &asking, path);
    if (!other) return false;
    other->raise();
    other->activateWindow();
    asking._status(QStringLiteral("%1 is already open in another workspace window").arg(QFileInfo(path).fileName()));
    return true;
}

// Loads the file under the progress dialog and makes it the window's scene;
// a failed load leaves the window as it was.
void open_project_file(MainWindow& window, const QString& path) {
    std::unique_ptr<RasterProject> loaded;
    try {
        loaded = window._load_project_with_progress(path);
    } catch (const std::exception& error) {
        window.dialogs().critical(&window, app_name(), QStringLiteral("Could not open project:\n%1").arg(error_text(error)));
        return;
    }
    window._replace_project(std::move(loaded));
    window._remember_project(path);
    window._status(QStringLiteral("Opened %1").arg(QFileInfo(path).fileName()));
}

void show_save_failure(MainWindow& window, const QString& error) {
    window.dialogs().critical(&window, app_name(), QStringLiteral("Could not save project safely:\n%1").arg(error));
}

// Sets the dialog to 100 and takes it down on every way out of a save.
struct ProgressFinish {
    QPointer<QProgressDialog> dialog;
    ~ProgressFinish() {
        if (!dialog) return;
        // Through the bar: QProgressDialog::setValue on a shown dialog runs
        // a full event pass, user input included.
        if (auto* bar = dialog->findChild<QProgressBar*>()) {
            bar->setValue(100);
        }
        dialog->hide();
        dialog->deleteLater();
    }
};

}  // namespace

void MainWindow::_replace_project(std::unique_ptr<RasterProject> replacement) {
    if (!replacement) return;
    if (playback) playback->stop();
    if (_color_history_timer) _color_history_timer->stop();
    _pending_history_color = QColor();

    // A key never written keeps the scene's own value (a loaded file's flag).
    if (settings && settings->contains(QStringLiteral("lowMemory"))) {
        replacement->low_memory_mode =
            read_bool_setting(*settings, QStringLiteral("lowMemory"), replacement->low_memory_mode);
    }
    replacement->set_memory_pressure(_last_memory_pressure);

    // The old scene's thumbnail decodes end before it does.
    _layer_thumbnail_decodes.reset();
    // The old scene lives until every holder has the new one.
    std::unique_ptr<RasterProject> previous = std::move(project);
    project = std::move(replacement);
    _watch_unreadable_artwork();
    selected_group_id.clear();
    RasterProject* scene = project.get();
    if (canvas) canvas->set_project(scene);
    if (timeline_engine) timeline_engine->set_project(scene);
    if (playback) playback->set_project(scene);
    if (exporter) exporter->set_project(scene);
    if (timeline_widget) timeline_widget->set_project(scene);
    if (timeline_controls) {
        timeline_controls->set_project(scene);
        if (playback) timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());
    }

    undo_stack.clear();
    redo_stack.clear();
    _update_window_title();
    _sync_all();
    if (playback && !project->audio_path.isEmpty()) playback->prepare_audio(true);
    previous.reset();
}

void MainWindow::_watch_unreadable_artwork() {
    if (!project) return;
    QPointer<MainWindow> window(this);
    project->unreadable_found = [window] {
        if (!window || window->_unreadable_report_queued) return;
        window->_unreadable_report_queued = true;
        QTimer::singleShot(0, window, [window] {
            if (window) window->_guarded("Report unreadable artwork", [&] { window->_report_unreadable_artwork(); });
        });
    };
    // What was noted before this window took the scene.
    if (!project->unreported_unreadable.empty()) project->unreadable_found();
}

void MainWindow::_report_unreadable_artwork() {
    struct Done {
        bool& queued;
        ~Done() { queued = false; }
    } done{_unreadable_report_queued};
    // What a repaint finds while a box is open joins this loop: one box
    // after another, never one inside another.
    while (project) {
        const std::vector<RasterProject::UnreadableArtwork> found = project->take_unreported_unreadable();
        if (found.empty()) break;
        for (const RasterProject::UnreadableArtwork& item : found) {
            const Layer* layer = project ? project->layer(item.key.layer_id) : nullptr;
            if (!layer) continue;
            dialogs().information(
                this, app_name(),
                item.mask ? unreadable_mask_text(layer->name) : unreadable_drawing_text(item.key.frame, layer->name));
        }
    }
}

bool MainWindow::_confirm_save() {
    if (!project || !project->modified) return true;
    const QMessageBox::StandardButton answer =
        dialogs().question(this, app_name(), QStringLiteral("Save changes before continuing?"),
                           QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save) return _save_project();
    return answer == QMessageBox::Discard;
}

void MainWindow::_new_project() {
    if (!_confirm_save()) return;
    const std::optional<NewProjectValues> values = NewProjectDialog::get_values(this, &dialogs());
    if (!values) return;
    auto scene = std::make_unique<RasterProject>(values->width, values->height, values->fps);
    const int last = std::max(scene->frame_start, values->last_frame());
    scene->frame_end = last;
    scene->playback_end = last;
    scene->background_color = values->color;
    scene->transparent_background = values->transparent;
    scene->modified = false;
    _replace_project(std::move(scene));
}

void MainWindow::_open_project() {
    if (!_confirm_save()) return;
    const QString path = dialogs().open_file_name(this, QStringLiteral("Open Project"), QString(), OPEN_FILTER, nullptr);
    if (path.isEmpty()) return;
    if (raise_window_with_project_file(*this, path)) return;
    open_project_file(*this, path);
}

void MainWindow::_open_project_path(const QString& path) {
    if (path.isEmpty()) return;
    if (raise_window_with_project_file(*this, path)) return;
    if (!_confirm_save()) return;
    open_project_file(*this, path);
}

bool MainWindow::_save_project() {
    if (!project) return false;
    if (project->path.isEmpty()) return _save_project_as();
    if (visible_window_with_file(_workspace_windows(), this, project->path)) {
        show_save_failure(*this, OPEN_ELSEWHERE_ERROR);
        return false;
    }

    QString failure;
    {
        ProjectProgress progress = _project_progress_dialog(QStringLiteral("Saving Project"));
        const ProgressFinish finish{progress.dialog};
        try {
            project->save(project->path, progress.report);
        } catch (const std::exception& error) {
            failure = error_text(error);
            if (failure.isEmpty()) failure = QStringLiteral("Unknown error");
        }
    }
    if (!failure.isEmpty()) {
        show_save_failure(*this, failure);
        return false;
    }

    // Timeline and design entries hold timing snapshots of the file just replaced.
    _discard_archive_dependent_history();
    _remember_project(project->path);
    _update_window_title();
    _status(QStringLiteral("Project saved and verified"));
    return true;
}

bool MainWindow::_save_project_as() {
    if (!project) return false;
    const QString chosen =
        dialogs().save_file_name(this, QStringLiteral("Save Project"), QStringLiteral("Ombrevale2D_Project.ombrevale2d"),
                                 QStringLiteral("Ombrevale 2D (*.ombrevale2d)"), nullptr);
    if (chosen.isEmpty()) return false;
    const QString target = project_save_path(chosen);
    // Refused before the path changes: this scene taking the other window's
    // file as its own would block that window's saves too.
    if (visible_window_with_file(_workspace_windows(), this, target)) {
        show_save_failure(*this, OPEN_ELSEWHERE_ERROR);
        return false;
    }
    // A failed save leaves the window bound to the file it had.
    const QString previous_path = project->path;
    project->path = target;
    if (_save_project()) return true;
    project->path = previous_path;
    _update_window_title();
    return false;
}

void MainWindow::_project_manager() {
    ProjectManagerDialog gallery(settings.get(), this, &dialogs());
    connect(&gallery, &ProjectManagerDialog::open_requested, this,
            [this](const QString& path) { _guarded("Open Project", [&] { _open_project_path(path); }); });
    connect(&gallery, &ProjectManagerDialog::new_requested, this,
            [this] { _guarded("New Project", [&] { _new_project(); }); });
    dialogs().exec(&gallery);
}

void MainWindow::_remember_project(const QString& path) {
    if (!settings || path.isEmpty()) return;
    settings->setValue(RECENT_PROJECTS_KEY,
                       remembered_projects(read_text_list_setting(*settings, RECENT_PROJECTS_KEY), path));
}

}  // namespace ov
