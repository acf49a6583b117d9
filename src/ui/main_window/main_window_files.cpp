// Workspace windows, canvas transfer, drops and imports.

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <exception>
#include <functional>

#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/export/export_controller.h"
#include "core/layers/helpers.h"
#include "core/playback/playback_controller.h"
#include "core/playback/timeline_audio.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/transfer_rules.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

// Opens further workspace windows on project files, pictures or a merged canvas, and brings
// pictures, frame media and WAV audio into the current project. The handlers do their work inside
// _guarded and report on the status line or in a dialog. New windows are made in
// _spawn_workspace_window, which adds them to a list held by AppContext; pasted and dropped
// pictures meet in _insert_canvas_image_as_layer. Both places that paint into a layer keep one
// order: edit_image, a painter that ends with its scope, then mark_dirty.
const QString RASTER_TYPE = QStringLiteral("raster");

QString app_name() { return QString::fromUtf8(APP_NAME); }

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

QSize canvas_size(const RasterProject& project) { return {project.width, project.height}; }

// A visible window that already has the file open is raised instead of a
// second one opening it: a save in either would replace drawings the other
// still reads from the file.
bool raise_window_with_file(MainWindow& asking, const QString& path) {
    MainWindow* holder = visible_window_with_file(MainWindow::_workspace_windows(), nullptr, path);
    if (!holder) return false;
    // raise only changes the stacking order; activateWindow is what asks for the keyboard focus,
    // so both are needed.
    holder->raise();
    holder->activateWindow();
    // The message goes to the window that asked, not to the one now in front.
    asking._status(QStringLiteral("%1 is already open in another workspace window").arg(QFileInfo(path).fileName()));
    return true;
}

// The project file loaded under the progress dialog into a further window.
// Null when a visible window already has it (that one is raised) or when it
// does not load (`failed` gets the reader's error).
MainWindow* open_project_in_new_window(MainWindow& asking, const QString& path,
                                       const std::function<void(const QString&)>& failed) {
    // Tested before the load, so a file that is already open costs no reading and no progress
    // dialog.
    if (raise_window_with_file(asking, path)) return nullptr;
    std::unique_ptr<RasterProject> loaded;
    try {
        loaded = asking._load_project_with_progress(path);
    } catch (const std::exception& error) {
        // Only a failed load is turned into a call of `failed`; an exception from the spawning
        // below goes on to the caller.
        failed(error_text(error));
        return nullptr;
    }
    // Ownership of the loaded project moves on into the new window.
    return asking._spawn_workspace_window(std::move(loaded));
}

// The refusal of an edit of the active layer, or empty when it may be edited.
QString active_layer_refusal(RasterProject& project, const QString& not_raster) {
    const Layer& layer = project.active_layer();
    // The type is tested before the lock, so a locked layer that is not raster gets `not_raster`,
    // which each caller words for its own command.
    if (layer.layer_type != RASTER_TYPE) return not_raster;
    if (project.effective_layer_locked(layer)) return QStringLiteral("Active layer is locked");
    return {};
}

// Shared by the image-sequence and movie imports. The checks come first, so a text or locked
// layer, or a window without an exporter, leaves before the history is touched. Once frames have
// been stored, the canvas, the timeline and the frame label are brought up to date in turn, each
// widget only if it exists.
void import_frame_media(MainWindow& window, FrameMedia media) {
    const QString refusal =
        active_layer_refusal(*window.project, QStringLiteral("Select a raster layer before importing frame media"));
    if (!refusal.isEmpty()) {
        window._status(refusal);
        return;
    }
    if (!window.exporter) return;
    // The frames it stores are not recorded; an older snapshot entry's undo
    // or redo would wipe them.
    window._discard_archive_dependent_history();
    const int count = run_frame_media_import(*window.exporter, media);
    // With no frame stored there is nothing to redraw; the reason, if the exporter has one, is
    // shown instead.
    if (count == 0) {
        window._show_export_refusal();
        return;
    }
    const bool movie = media == FrameMedia::Movie;
    // Only a movie has the audio prepared again; an image sequence leaves the player as it was.
    if (movie && window.playback) window.playback->prepare_audio(true);
    if (window.canvas) {
        window.canvas->invalidate();
        window.canvas->refresh_frame();
    }
    // The import moved frame_end and the active layer's keys.
    if (window.timeline_widget) window.timeline_widget->sync_range();
    if (window.timeline_controls) window.timeline_controls->sync_from_project();
    window._update_frame_label();
    window._status(movie ? QStringLiteral("Imported %1 movie frames").arg(count)
                         : QStringLiteral("Imported %1 image-sequence frames").arg(count));
}

// The waveform band is drawn again from the scene's new audio.
void drop_waveform_band(TimelineWidget* widget) {
    if (!widget) return;
    // The key goes together with the picture, so that neither half of the cache still stands for
    // the former audio. The update call only schedules the repaint.
    widget->_waveform_cache_key.reset();
    widget->_waveform_cache = QImage();
    widget->update();
}

}  // namespace

// ---- Workspace windows ----------------------------------------------------------------

QList<QPointer<MainWindow>> MainWindow::_workspace_windows() {
    // A reference to the shared list, so that dropping the entries whose windows are gone lasts.
    // The caller gets the list by value and may walk it while windows are added or removed.
    QList<QPointer<MainWindow>>& windows = AppContext::instance()._ombrevale_workspace_windows;
    windows.removeAll(QPointer<MainWindow>());
    return windows;
}

// Makes a window, gives it `scene` if there is one, lists it and presents it. Without a scene the
// window keeps what its constructor set up. The project goes in before the window is presented, so
// the starting project is not shown first. The returned pointer is not the caller's to delete: the
// aboutToQuit connection below does that.
MainWindow* MainWindow::_spawn_workspace_window(std::unique_ptr<RasterProject> scene) {
    auto* window = new MainWindow();
    if (scene) window->_replace_project(std::move(scene));
    AppContext::instance()._ombrevale_workspace_windows.append(window);
    // When destroyed is emitted the MainWindow part has already been torn down, so `gone` serves
    // only as an address to compare. A QPointer has normally turned null by then, which the isNull
    // test catches; that test also sweeps out other dead entries.
    connect(window, &QObject::destroyed, [](QObject* gone) {
        AppContext::instance()._ombrevale_workspace_windows.removeIf(
            [gone](const QPointer<MainWindow>& entry) { return entry.isNull() || entry.data() == gone; });
    });
    // The list keeps the window until the application goes.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        // The window is also the context object of the connection. If it is destroyed earlier, the
        // connection goes with it, and quitting does not delete it a second time.
        connect(application, &QCoreApplication::aboutToQuit, window, [window] { delete window; });
    }
    present_workspace_window(*window);
    return window;
}

void MainWindow::_new_workspace_window() {
    _guarded("New Workspace Window", [this] {
        _spawn_workspace_window();
        _status(QStringLiteral("Opened a new Ombrevale 2D workspace window"));
    });
}

// A cancelled dialog gives an empty path and ends the command. A project file then goes through
// the loader, and anything else is tried as a picture.
void MainWindow::_open_in_new_workspace_window() {
    _guarded("Open in New Workspace Window", [this] {
        const QString path =
            dialogs().open_file_name(this, QStringLiteral("Open in New Workspace Window"), QString(),
                                     PROJECT_OPEN_FILTER + QStringLiteral(";;") + IMAGE_OPEN_FILTER, nullptr);
        if (path.isEmpty()) return;
        const QString name = QFileInfo(path).fileName();
        if (is_project_file(path)) {
            // This choice reports a failure in a dialog, while a dropped project uses the status
            // line.
            MainWindow* opened = open_project_in_new_window(*this, path, [this](const QString& error) {
                dialogs().critical(this, app_name(), QStringLiteral("Could not open project:\n%1").arg(error));
            });
            // Null means either that another window was raised or that the load failed. Both have
            // been reported by now, so nothing is added here.
            if (!opened) return;
            opened->_remember_project(path);
            opened->_status(QStringLiteral("Opened %1").arg(name));
            return;
        }
        const QImage image = read_plain_image(path);
        if (image.isNull()) {
            dialogs().warning(this, app_name(), QStringLiteral("The selected image could not be opened"));
            return;
        }
        // A still picture brings no frame rate, so the new scene takes over the one of this
        // window's project.
        MainWindow* opened = _spawn_workspace_window(
            scene_from_image(image, project->fps, file_base_name(path, QStringLiteral("Imported Canvas"))));
        opened->_status(QStringLiteral("Opened %1").arg(name));
    });
}

// ---- Merged-canvas transfer ------------------------------------------------------------

QImage MainWindow::_current_merged_canvas() {
    // An interaction still under way is finished first, so that its result is part of the
    // composite.
    if (canvas) canvas->finish_pending_interaction();
    // copy makes a deep copy, so later drawing in this window cannot change the picture that is
    // handed on.
    return project->composite(project->current_frame).copy();
}

void MainWindow::_copy_merged_canvas() {
    _guarded("Copy Merged Canvas", [this] {
        const QImage picture = _current_merged_canvas();
        if (picture.isNull()) {
            _status(QStringLiteral("There is no canvas image to transfer"));
            return;
        }
        transfer_clipboard().set(transfer_payload(picture));
        _status(QStringLiteral("Merged canvas copied. Paste it into another Ombrevale 2D window as a new layer."));
    });
}

void MainWindow::_paste_canvas_as_new_layer() {
    _guarded("Paste Canvas as New Layer", [this] {
        const QImage picture = transferred_picture(transfer_clipboard().payload());
        if (picture.isNull()) {
            _status(QStringLiteral("Clipboard does not contain a transferable canvas image"));
            return;
        }
        // A paste has no drop position, so the point is left empty and the placing is up to
        // inserted_picture_position.
        _insert_canvas_image_as_layer(picture, std::nullopt, QStringLiteral("Canvas Transfer"));
    });
}

void MainWindow::_duplicate_merged_canvas_to_new_window() {
    _guarded("Duplicate Merged Canvas to New Window", [this] {
        const QImage picture = _current_merged_canvas();
        if (picture.isNull()) {
            _status(QStringLiteral("There is no canvas image to duplicate"));
            return;
        }
        // The new scene is built from the merged picture, which was copied above and shares no
        // pixels with this window's layers.
        MainWindow* opened = _spawn_workspace_window(scene_from_merged_canvas(*project, picture));
        opened->_status(QStringLiteral("Duplicated merged canvas into an independent window"));
    });
}

// Adds a raster layer with the picture on the current frame, inside one _design_transaction. The
// result is true only if the transaction reports success, so callers may count on it. An empty
// `name` falls back to the default layer name.
bool MainWindow::_insert_canvas_image_as_layer(const QImage& image, std::optional<QPointF> point,
                                               const QString& name) {
    bool inserted = false;
    _guarded("Insert the picture as a layer", [&] {
        const QImage picture = image.convertToFormat(argb32());
        // The conversion and this test come before the transaction, so a null picture leaves no
        // empty layer behind. It returns false without a status message.
        if (picture.isNull()) return;
        const QString layer_name = name.isEmpty() ? QStringLiteral("Canvas Transfer") : name;
        inserted = _design_transaction(QStringLiteral("insert transferred canvas"), [&] {
            // A refused layer ends the transaction with false before any picture is drawn; the
            // status line below then mentions the layer limit.
            if (!project->add_layer(RASTER_TYPE, std::nullopt, QString())) return false;
            Layer& layer = project->active_layer();
            layer.name = layer_name;
            // The id is copied out, so the calls below do not depend on the reference into the
            // project.
            const QString id = layer.id;
            const int frame = project->current_frame;
            ImageHandle target = project->edit_image(frame, id, false);
            const QSize size = inserted_picture_size(picture.size(), canvas_size(*project));
            const QPointF at = inserted_picture_position(size, canvas_size(*project), point);
            // `size` is already the final size, hence IgnoreAspectRatio: keeping the ratio here
            // could round one side differently and miss the size that the position was worked out
            // for.
            const QImage placed =
                size == picture.size() ? picture : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            {
                // The painter must have ended before the image is used elsewhere, so it lives in a
                // scope of its own.
                QPainter painter(target.get());
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(at, placed);
            }
            project->mark_dirty(frame, id);
            project->modified = true;
            return true;
        });
        _status(inserted ? QStringLiteral("Added %1 as a new layer").arg(layer_name)
                         : QStringLiteral("The canvas could not be inserted. Check the layer limit."));
    });
    return inserted;
}

// ---- Drops -----------------------------------------------------------------------------

void MainWindow::_handle_canvas_image_dropped(const QImage& image, QPointF point) {
    _guarded("Drop a picture", [&] { _insert_canvas_image_as_layer(image, point, QStringLiteral("Dropped Canvas")); });
}

// Opens dropped projects in windows of their own and adds dropped pictures to this project as
// layers, in the order of the list. Empty paths are passed over.
void MainWindow::_handle_canvas_files_dropped(const QStringList& paths, QPointF point) {
    int inserted = 0;
    for (const QString& path : paths) {
        if (path.isEmpty()) continue;
        // Each file reports for itself; one that fails stops none of the others.
        _guarded("Drop a file", [&] {
            const QString name = QFileInfo(path).fileName();
            if (is_project_file(path)) {
                MainWindow* opened = open_project_in_new_window(*this, path, [&](const QString& error) {
                    // Reported on the status line, which does not hold up the files still to come
                    // as a modal dialog would.
                    _status(QStringLiteral("Could not open dropped project %1: %2").arg(name, error));
                });
                if (opened) opened->_status(QStringLiteral("Opened dropped project %1").arg(name));
                return;
            }
            const QImage image = read_plain_image(path);
            if (image.isNull()) {
                _status(QStringLiteral("Unsupported or unreadable dropped image: %1").arg(name));
                return;
            }
            if (_insert_canvas_image_as_layer(image, cascaded_drop_point(point, inserted),
                                              file_base_name(path, QStringLiteral("Dropped Image")))) {
                // Counted only when a layer was really added. If a picture, a project and a second
                // picture are dropped together, cascaded_drop_point gets 0 for the first picture
                // and 1, not 2, for the second, so a project leaves no gap in the cascade.
                ++inserted;
            }
        });
    }
}

// ---- Image import ----------------------------------------------------------------------

void MainWindow::_import_image() { _import_image_into_layer(false, false); }

void MainWindow::_import_image_as_new_layer() { _import_image_into_layer(true, false); }

void MainWindow::_import_image_as_reference_layer() { _import_image_into_layer(true, true); }

// The three image commands end here. Without `new_layer` the picture is drawn onto the active
// layer; with it a layer is added first and drawn onto in the same way. `reference_layer` changes
// the layer's settings only in combination with `new_layer`. Choosing and decoding the file come
// before any change, so a cancelled dialog or an unreadable file leaves the project as it was.
void MainWindow::_import_image_into_layer(bool new_layer, bool reference_layer) {
    _guarded("Import Image", [&] {
        // Tested before the dialog, so nobody picks a file that could not be placed. A new layer
        // needs no such test, since the present active layer is not drawn on.
        if (!new_layer) {
            const QString refusal = active_layer_refusal(
                *project, QStringLiteral("Rasterize the text layer or select a raster layer before importing an image"));
            if (!refusal.isEmpty()) {
                _status(refusal);
                return;
            }
        }
        const QString title = reference_layer ? QStringLiteral("Import Image as Reference Layer")
                              : new_layer     ? QStringLiteral("Import Image as New Layer")
                                              : QStringLiteral("Import Image");
        const QString path = dialogs().open_file_name(this, title, QString(), IMAGE_OPEN_FILTER, nullptr);
        if (path.isEmpty()) return;
        QString reader_error;
        // An error text from the reader is preferred to the general message below, which serves
        // when it gives none.
        const QImage image = read_oriented_image(path, &reader_error);
        if (image.isNull()) {
            dialogs().warning(this, app_name(),
                              reader_error.isEmpty() ? QStringLiteral("The selected image could not be decoded.")
                                                     : reader_error);
            return;
        }

        if (new_layer) {
            if (!_add_unrecorded_raster_layer()) return;
            Layer& layer = project->active_layer();
            layer.name = imported_layer_name(
                path, reference_layer ? QStringLiteral("Reference") : QStringLiteral("Imported Image"));
            layer.reference = reference_layer;
            // A reference starts at 65 percent opacity, so what lies beneath it still shows
            // through.
            if (reference_layer) layer.opacity = 0.65;
            // The name, the reference flag and the opacity were written straight into the layer,
            // so the project is told of the change here.
            project->touch_layer(layer.id);
        }

        // The active layer is now either the one just added or the one checked at the start, and
        // from here on both cases run alike.
        const QString id = project->active_layer().id;
        const int frame = project->current_frame;
        // Must be read before edit_image, which can create a key on this frame. Afterwards a new
        // key could not be told from one that was already there.
        const bool had_key = project->exact(id, frame);
        ImageHandle target = project->edit_image(frame, id, false);
        const QSize size = imported_image_size(image.size(), canvas_size(*project));
        const QPoint at = imported_image_position(size, canvas_size(*project));
        // The size has been settled above, so the scaling follows it exactly and does not work out
        // the proportions again.
        const QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        TileUndo recorder(*project, frame, id, target);
        // Has to run before the painter does, while the target still holds its former pixels. Only
        // the rectangle about to be covered is captured.
        recorder.capture(QRect(at, size));
        {
            QPainter painter(target.get());
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(at, scaled);
        }
        project->mark_dirty(frame, id);
        std::optional<HistoryCommand> step = recorder.finish();
        if (step && step->raster()) {
            RasterStep& raster = *step->raster();
            // On a frame without a key, had_key is false and created_key becomes true, so the step
            // knows that the key came with this import. On a frame that had one it stays false.
            raster.created_key = !had_key;
            raster.duplicate_held = false;
            raster.held_tiles_copied = false;
            step->label = QStringLiteral("import image");
            _push_undo(*step);
        } else if (!had_key) {
            // With no step recorded, a key made by edit_image would stay behind with nothing to
            // undo it, so it is taken away. A key that was there before is left alone.
            project->clear_frame_key(frame, id);
        }

        if (canvas) {
            canvas->invalidate();
            canvas->refresh_region(QRectF(at, size));
        }
        if (timeline_widget) timeline_widget->update();
        _sync_layers();
        const QString name = QFileInfo(path).fileName();
        _status(reference_layer ? QStringLiteral("Reference image layer added: %1").arg(name)
                : new_layer     ? QStringLiteral("Image layer added: %1").arg(name)
                                : QStringLiteral("Image imported: %1").arg(name));
    });
}

// ---- Image sequences and movies ----------------------------------------------------------

void MainWindow::_show_export_refusal() {
    if (!exporter) return;
    // last_outcome holds the latest run, so this belongs directly after the run it reports on. A
    // success, or a failure without a reason, shows nothing.
    const ExportOutcome outcome = exporter->last_outcome();
    if (!outcome.ok && !outcome.reason.isEmpty()) dialogs().information(this, app_name(), outcome.reason);
}

void MainWindow::_import_image_sequence() {
    _guarded("Import Image Sequence", [this] { import_frame_media(*this, FrameMedia::ImageSequence); });
}

void MainWindow::_import_movie() {
    _guarded("Import Movie", [this] { import_frame_media(*this, FrameMedia::Movie); });
}

// ---- Timeline audio ----------------------------------------------------------------------

QString MainWindow::_audio_file_dialog(const QString& title) {
    return dialogs().open_file_name(this, title, QString(), WAV_OPEN_FILTER, nullptr);
}

// Links a WAV file to the project and returns true only when the whole change has been made. The
// tests for a blank path, a missing file and another format all come before playback stops, so a
// refused file leaves the present audio linked and playing.
bool MainWindow::_set_timeline_audio(const QString& path, const QString& status_prefix) {
    bool linked = false;
    _guarded("Link timeline audio", [&] {
        const QString chosen = path.trimmed();
        // A path of nothing but spaces is trimmed to an empty one and counts as no choice: false
        // is returned without a message.
        if (chosen.isEmpty()) return;
        if (!QFileInfo(chosen).isFile()) {
            _status(QStringLiteral("Audio file not found: %1").arg(audio_display_name(chosen)));
            return;
        }
        if (!is_supported_timeline_audio(chosen)) {
            dialogs().information(this, app_name(),
                                  QStringLiteral("Only WAV audio is supported on the timeline. Please choose a .wav file."));
            _status(QStringLiteral("Timeline audio rejected: WAV only"));
            return;
        }
        // Playback stops before the path changes, so the player is not running while its source is
        // exchanged.
        if (playback) playback->stop();
        project->audio_path = normalized_project_path(chosen);
        // The waveform and the duration describe the former file and must not outlive it.
        project->audio_waveform.clear();
        project->audio_duration_ms = 0;
        project->modified = true;
        if (playback) {
            // The new audio is prepared first and only then moved to the current frame.
            playback->prepare_audio(true);
            playback->sync_audio(project->current_frame, true);
        }
        drop_waveform_band(timeline_widget);
        _status(QStringLiteral("%1: %2").arg(status_prefix, QFileInfo(chosen).fileName()));
        // Set last, so every earlier way out leaves the result false.
        linked = true;
    });
    return linked;
}

void MainWindow::_replace_timeline_audio() {
    _guarded("Replace Timeline WAV Audio", [this] {
        // Read before the path is overwritten, because it picks both the dialog title and the
        // wording of the status message.
        const bool had_audio = !project->audio_path.isEmpty();
        const QString path = _audio_file_dialog(had_audio ? QStringLiteral("Replace Timeline WAV Audio")
                                                          : QStringLiteral("Set Timeline WAV Audio"));
        if (path.isEmpty()) return;
        _set_timeline_audio(path, had_audio ? QStringLiteral("Timeline audio replaced") : QStringLiteral("Timeline audio"));
    });
}

void MainWindow::_clear_timeline_audio() {
    _guarded("Remove Timeline Audio", [this] {
        if (project->audio_path.isEmpty()) {
            _status(QStringLiteral("No timeline audio is linked"));
            return;
        }
        // The name is taken before the path is cleared, as the status message at the end still
        // needs it.
        const QString name = audio_display_name(project->audio_path);
        if (playback) playback->stop();
        project->audio_path.clear();
        project->audio_waveform.clear();
        project->audio_duration_ms = 0;
        project->modified = true;
        // With no path this only lets the player and the scrub cache go.
        if (playback) playback->prepare_audio(true);
        drop_waveform_band(timeline_widget);
        _status(QStringLiteral("Removed timeline audio: %1").arg(name));
    });
}

// The project holds a single audio path, so this import also takes the place of audio that is
// already linked; only the dialog title and the status wording differ from
// _replace_timeline_audio.
void MainWindow::_import_audio() {
    _guarded("Import WAV Audio", [this] {
        const QString path = _audio_file_dialog(QStringLiteral("Import WAV Audio Reference"));
        if (path.isEmpty()) return;
        _set_timeline_audio(path, QStringLiteral("WAV audio reference"));
    });
}

}  // namespace ov
