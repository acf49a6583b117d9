// The design studio and the pose and shape library glue.

#include <QColorDialog>
#include <QFileInfo>
#include <exception>
#include <functional>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/design_studio/align_distribute.h"
#include "core/design_studio/design_edits.h"
#include "core/design_studio/design_presets.h"
#include "core/design_studio/motion_presets.h"
#include "core/design_studio/template_projects.h"
#include "core/playback/playback_controller.h"
#include "ui/design_studio_panel/design_studio_panel.h"
#include "ui/main_window/design_refresh.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/transfer_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// The leading dot is part of the value, because the save code both tests for it with endsWith and
// appends it as it stands. The file filter and the suggested file name spell the extension out
// again, so the three must change together.
const QString TEMPLATE_EXTENSION = QStringLiteral(".ov2dtemplate");
const QString TEMPLATE_FILTER = QStringLiteral("Ombrevale Graphic Template (*.ov2dtemplate)");

QString app_name() { return QString::fromUtf8(APP_NAME); }

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

// "s" unless the count is 1.
QString plural(int count) { return count == 1 ? QString() : QStringLiteral("s"); }

// What RasterProject::save rebinds after a write, kept to put back.
struct SceneBindings {
    // Copies the fields before the save, so later assignments in the scene do not touch them. A
    // field that save newly rebinds has to be added in three places: here, in restore and in the
    // member list.
    explicit SceneBindings(const RasterProject& scene)
        : path(scene.path),
          modified(scene.modified),
          frames(scene.encoded.snapshot()),
          offcanvas_path(scene.offcanvas_archive_path),
          offcanvas_entries(scene.offcanvas_archive_entries),
          offcanvas_encoded(scene.offcanvas_encoded),
          mask_path(scene.layer_mask_archive_path),
          mask_entries(scene.layer_mask_archive_entries) {}

    // Rebuilds the frame store from the snapshot and assigns the other copies back. It does not
    // use up the bindings.
    void restore(RasterProject& scene) const {
        scene.encoded = LazyFrameStore::from_snapshot(frames);
        scene.offcanvas_archive_path = offcanvas_path;
        scene.offcanvas_archive_entries = offcanvas_entries;
        scene.offcanvas_encoded = offcanvas_encoded;
        scene.layer_mask_archive_path = mask_path;
        scene.layer_mask_archive_entries = mask_entries;
        // Without the path and the flag, the open project would take the template as its own file
        // and lose its mark of unsaved changes.
        scene.path = path;
        scene.modified = modified;
    }

    QString path;
    bool modified;
    FrameStoreSnapshot frames;
    QString offcanvas_path;
    std::map<OffCanvasKey, QString> offcanvas_entries;
    std::map<OffCanvasKey, QByteArray> offcanvas_encoded;
    QString mask_path;
    std::map<QString, QString> mask_entries;
};

}  // namespace

// Brings the canvas, the timeline and the control bar in line with a scene that was changed
// directly. Each widget may be null and is then skipped, so this can run on a partly built window.
void refresh_design_views(MainWindow& window) {
    if (window.canvas) {
        window.canvas->invalidate();
        window.canvas->refresh_frame();
    }
    if (window.timeline_widget) {
        // The range is taken over before the repaint is requested, so the timeline is drawn with
        // the new length.
        window.timeline_widget->sync_range();
        window.timeline_widget->update();
    }
    if (window.timeline_controls) window.timeline_controls->sync_from_project();
}

namespace {

// Runs an align or distribute step in a timeline transaction; a count above 0
// repaints and posts `done(count)`, else `refused` is posted.
void run_layout_step(MainWindow& window, const QString& label, const std::function<int()>& step, const QString& refused,
                     const std::function<QString(int)>& done) {
    // The transaction hands back the step's own count. Zero or less leaves before any repaint, so
    // a refused step costs one status message.
    const int count = window._timeline_transaction(label, step);
    if (count <= 0) {
        window._status(refused);
        return;
    }
    if (window.canvas) {
        window.canvas->invalidate();
        window.canvas->refresh_frame();
    }
    window._sync_animation_panel();
    window._status(done(count));
}

}  // namespace

void MainWindow::_create_design_template(const QString& template_id) {
    _guarded("Create the graphic template", [&] {
        // The id is looked up before the save prompt, so an unknown template does not make the
        // user decide about unsaved work first.
        const DesignTemplate* chosen = DESIGN_TEMPLATES.find(template_id);
        if (!chosen) {
            _status(QStringLiteral("Select a valid graphic template"));
            return;
        }
        if (!_confirm_save()) return;
        // The new project is built before _replace_project is entered. If building throws, the
        // current project is still in place.
        _replace_project(build_template_project(template_id));
        workspace_preset = QStringLiteral("Design Workspace");
        _set_workspace_preset(workspace_preset);
        _show_design_studio();
        _status(QStringLiteral("Created template: %1").arg(chosen->name));
    });
}

void MainWindow::_create_blank_design(const QString& preset_id) {
    _guarded("Create the blank design", [&] {
        if (!_confirm_save()) return;
        // Unlike the template path, the id is not checked here; it goes to create_blank_design as
        // given, after the user has agreed to leave the current project.
        _replace_project(create_blank_design(preset_id));
        _show_design_studio();
        _status(QStringLiteral("Created blank design canvas"));
    });
}

void MainWindow::_add_design_text_style(const QString& style_id, const QString& text_override,
                                        const QString& colour_override) {
    _guarded("Add the styled text", [&] {
        const QString id = _design_transaction(QStringLiteral("add styled text"), [&] {
            return add_text_style(*project, style_id, text_override, colour_override);
        });
        // The transaction returns the id of the added layer, and an empty id means nothing was
        // added. The tool then stays as it was.
        if (id.isEmpty()) {
            _status(QStringLiteral("Styled text could not be added"));
            return;
        }
        if (canvas) {
            // The text tool is set first, so that the editor is synchronised with the canvas
            // already in text mode.
            canvas->set_tool_mode(QStringLiteral("text"));
            canvas->sync_text_editor();
        }
        _status(QStringLiteral("Styled text layer added"));
    });
}

// Turns a target word into layer ids and recolours them in one transaction. Case is ignored, so
// "All" works like "all"; an empty or unknown word falls through to the selected layers.
void MainWindow::_apply_design_text_color(const QString& target, const QString& color) {
    _guarded("Change the motion text color", [&] {
        QString word = target.toLower();
        if (word.isEmpty()) word = QStringLiteral("selected");
        QStringList ids;
        if (word == QLatin1String("all")) {
            for (const auto& layer : project->layers) {
                if (layer->layer_type == QLatin1String("text")) ids << layer->id;
            }
        } else if (word == QLatin1String("active")) {
            // The active layer is taken whatever its type. If the operation changes nothing, the
            // count of 0 leads to the message below.
            ids << project->active_layer().id;
        } else {
            ids = _selected_layer_ids(true);
        }
        // No target must change nothing: the operation would take the active layer.
        const int count = ids.isEmpty() ? 0 : _design_transaction(QStringLiteral("change motion text color"), [&] {
            return apply_text_color(*project, color, ids);
        });
        // Covers two cases: no ids, where no transaction was started, and a transaction that
        // changed no layer.
        if (count <= 0) {
            _status(QStringLiteral("Select an editable text layer or choose a different text color"));
            return;
        }
        if (canvas) canvas->sync_text_editor();
        _status(QStringLiteral("Changed text color on %1 layer%2").arg(count).arg(plural(count)));
    });
}

void MainWindow::_add_design_element(const QString& element_id, const QString& primary, const QString& secondary) {
    _guarded("Add the graphic element", [&] {
        const QString id = _design_transaction(QStringLiteral("add graphic element"), [&] {
            return add_graphic_element(*project, element_id, primary, secondary);
        });
        _status(id.isEmpty() ? QStringLiteral("Graphic element could not be added")
                             : QStringLiteral("Graphic element added as an editable raster layer"));
    });
}

void MainWindow::_apply_design_background(const QString& style_id, const QString& primary, const QString& secondary) {
    _guarded("Apply the design background", [&] {
        const QString id = _design_transaction(QStringLiteral("apply design background"), [&] {
            return apply_background(*project, style_id, primary, secondary);
        });
        if (id.isEmpty()) return;
        // The colour is read back from the project, so the panel shows what was applied and not
        // what was asked for.
        if (properties) properties->set_canvas_color(QColor(project->background_color));
        _status(QStringLiteral("Design background applied"));
    });
}

void MainWindow::_choose_motion_text_color() {
    _guarded("Change the motion text color", [&] {
        const Layer& active = project->active_layer();
        // The dialog starts from the active layer's colour if that is a text layer, otherwise from
        // white.
        const QColor seed(active.layer_type == QLatin1String("text") ? active.text_data.color
                                                                     : QStringLiteral("#FFFFFF"));
        const QColor chosen = dialogs().color(seed, this, QStringLiteral("Motion Graphics Text Color"), {});
        // Qt's colour dialog gives an invalid colour on cancel, and nothing has been changed up to
        // here.
        if (!chosen.isValid()) return;
        // HexArgb puts alpha first: opaque red becomes "#FFFF0000", not "#FF0000FF".
        const QString text = chosen.name(QColor::HexArgb).toUpper();
        if (design_studio_panel && design_studio_panel->motion_text_color) {
            design_studio_panel->motion_text_color->set_color(text);
        }
        // The colour goes to the selected layers, though the starting colour came from the active
        // one; the two can differ.
        _apply_design_text_color(QStringLiteral("selected"), text);
    });
}

// Resolves the target to layers or the camera, then applies the preset from the current frame on.
// With a stagger of 4, "selected" passes a gap of 4, while "layer" keeps the gap at 0 because
// there is one layer to move.
void MainWindow::_apply_design_motion(const QString& preset_id, const QString& target, int duration, int stagger) {
    _guarded("Apply the motion preset", [&] {
        QString word = target.isEmpty() ? QStringLiteral("layer") : target;
        QStringList ids;
        QString motion_target = QStringLiteral("layer");
        int gap = 0;
        if (word == QLatin1String("selected")) {
            ids = _selected_layer_ids(true);
            gap = stagger;
        } else if (word == QLatin1String("layer")) {
            ids << project->active_layer().id;
        } else {
            // Any word other than "selected" and "layer" means the camera, and the id list stays
            // empty.
            motion_target = QStringLiteral("camera");
        }
        const int count = _timeline_transaction(QStringLiteral("apply motion graphic preset"), [&] {
            return apply_motion_preset(*project, preset_id, motion_target, project->current_frame, duration, ids, gap);
        });
        if (count <= 0) {
            _status(QStringLiteral("Motion preset could not be applied in the available timeline range"));
            return;
        }
        // Playback hears of the new timing before the views are refreshed, as the range may have
        // changed.
        if (playback) playback->project_timing_changed();
        // The preset may have grown the range on the scene directly.
        refresh_design_views(*this);
        _sync_animation_panel();
        _status(QStringLiteral("Applied motion preset to %1 target%2").arg(count).arg(plural(count)));
    });
}

void MainWindow::_align_design_selection(const QString& mode) {
    _guarded("Align the design layers", [&] {
        const QStringList ids = _selected_layer_ids(true);
        run_layout_step(
            *this, QStringLiteral("align design layers %1").arg(mode),
            [&] { return align_layers(*project, ids, mode, project->current_frame); },
            QStringLiteral("No visible selected layer content was available to align"),
            [](int count) { return QStringLiteral("Aligned %1 layer%2 to canvas").arg(count).arg(plural(count)); });
    });
}

// The step counts the layers between the two ends, so a result of 3 is reported as five layers. A
// count of 0 gives the refusal, without the 2 being added.
void MainWindow::_distribute_design_selection(const QString& axis) {
    _guarded("Distribute the design layers", [&] {
        const QStringList ids = _selected_layer_ids(true);
        // The count leaves out the two outermost layers, which stay.
        run_layout_step(
            *this, QStringLiteral("distribute design layers %1").arg(axis),
            [&] { return distribute_layers(*project, ids, axis, project->current_frame); },
            QStringLiteral("Select at least three visible layers to distribute"),
            [](int count) { return QStringLiteral("Distributed %1 selected layers").arg(count + 2); });
    });
}

void MainWindow::_apply_brand_palette(const QString& palette_id) {
    _guarded("Apply the brand palette", [&] {
        const BrandPalette* palette = BRAND_PALETTES.find(palette_id);
        if (!palette) return;
        const QStringList colors = palette->colors;
        _design_transaction(QStringLiteral("apply brand palette"), [&] {
            // Keeps at most 32 colours: a list of 40 is cut to 32, one of 5 stays whole.
            project->project_palette = colors.mid(0, 32);
            project->modified = true;
        });
        // The first colour becomes the drawing colour and the second the secondary one. Each is
        // guarded by the list's size, so a shorter palette leaves the other colour alone.
        if (!colors.isEmpty() && canvas) canvas->set_color(QColor(colors.at(0)));
        if (colors.size() > 1) _set_secondary_color(QColor(colors.at(1)));
        _sync_project_palette();
        _status(QStringLiteral("Applied brand palette: %1").arg(palette->name));
    });
}

void MainWindow::_save_graphic_template() {
    _guarded("Save the graphic template", [&] {
        QString target = dialogs().save_file_name(this, QStringLiteral("Save Graphic Template"),
                                                  QStringLiteral("Ombrevale_Graphic_Template.ov2dtemplate"),
                                                  TEMPLATE_FILTER, nullptr);
        if (target.isEmpty()) return;
        // The test ignores case, so "Poster.OV2DTEMPLATE" stays as typed, while "poster.txt"
        // becomes "poster.txt.ov2dtemplate". It comes before the open-file check, which thus sees
        // the final path.
        if (!target.endsWith(TEMPLATE_EXTENSION, Qt::CaseInsensitive)) target += TEMPLATE_EXTENSION;
        const QString failed = QStringLiteral("Could not save graphic template:\n%1");
        if (visible_window_with_file(_workspace_windows(), this, target)) {
            dialogs().critical(this, app_name(),
                               failed.arg(QStringLiteral("The file is open in another workspace window")));
            return;
        }
        try {
            // Pending edits are committed before the bindings are copied. In the other order,
            // restore would put back fields from before the commit.
            project->commit_all();
            const SceneBindings bindings(*project);
            project->save(target);
            // The template is a copy on the side: after the write the project is bound to its
            // former file and data again.
            bindings.restore(*project);
        } catch (const std::exception& error) {
            dialogs().critical(this, app_name(), failed.arg(error_text(error)));
            return;
        }
        _status(QStringLiteral("Graphic template saved: %1").arg(QFileInfo(target).fileName()));
    });
}

void MainWindow::_open_graphic_template() {
    _guarded("Open the graphic template", [&] {
        if (!_confirm_save()) return;
        const QString filter =
            TEMPLATE_FILTER + QStringLiteral(";;Ombrevale 2D Project (*%1)").arg(QString::fromUtf8(PROJECT_EXTENSION));
        const QString source =
            dialogs().open_file_name(this, QStringLiteral("Open Graphic Template"), QString(), filter, nullptr);
        if (source.isEmpty()) return;
        try {
            std::unique_ptr<RasterProject> loaded = _load_project_with_progress(source);
            // A null result ends quietly, with the current project untouched.
            if (!loaded) return;
            // With no path and the modified flag set, the loaded scene counts as a new unsaved
            // project, so a plain save has no template path to write over.
            loaded->path.clear();
            loaded->modified = true;
            _replace_project(std::move(loaded));
        } catch (const std::exception& error) {
            dialogs().critical(this, app_name(),
                               QStringLiteral("Could not open graphic template:\n%1").arg(error_text(error)));
            return;
        }
        _show_design_studio();
        _status(QStringLiteral("Opened graphic template: %1").arg(QFileInfo(source).fileName()));
    });
}

}  // namespace ov
