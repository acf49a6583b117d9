// Drawing colours, colour history, project palette and colour adjustments.
//
// The canvas owns the primary colour: every route sets it there, and the
// canvas's color_changed comes back to _set_color_display, which shows it
// everywhere else.

#include <QAction>
#include <QDialog>
#include <QKeySequence>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>

#include "core/canvas/raster_canvas.h"
#include "ui/color_dialog/professional_color_dialog.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/color_tools/colour_hotkey_dialog.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/main_window/colour_rules.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/menu_table.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Gives an invalid QColor when there is no canvas, so callers must either test isValid() or be
// content to hand an invalid colour on.
QColor primary_of(const MainWindow& w) { return w.canvas ? w.canvas->color() : QColor(); }

// Both drawing colours to the three colour panels, each once it exists.
void share_drawing_colours(MainWindow& w, const QColor& primary) {
    // The primary is a parameter because _set_color_display already holds the new colour, while
    // the secondary is read from the window, so secondary_color must be updated before this is
    // called.
    if (w.colour_panel) w.colour_panel->set_swatches(primary, w.secondary_color);
    if (w.floating_color_panel) w.floating_color_panel->set_colors(primary, w.secondary_color);
    if (w.color_mixer_panel) w.color_mixer_panel->set_colors(primary, w.secondary_color);
}

void store_secondary(MainWindow& w, const QString& text) {
    if (w.settings) w.settings->setValue(QStringLiteral("secondaryColor"), text);
}

// An id whose group is no longer in the project counts as no selection. The project is
// dereferenced unchecked once an id is set, so callers need an open project.
bool group_selected(const MainWindow& w) {
    return !w.selected_group_id.isEmpty() && w.project->group(w.selected_group_id) != nullptr;
}

// The canvas's preview caches dropped and the frame composed again.
void recompose(MainWindow& w) {
    if (!w.canvas) return;
    w.canvas->invalidate();
    w.canvas->refresh_frame();
}

void start_thumbnails(MainWindow& w) {
    // Starting a running QTimer restarts its interval, so a burst of changes keeps pushing the
    // thumbnail work back until the changes pause.
    if (w._thumbnail_timer) w._thumbnail_timer->start();
}

}  // namespace

// ---- Drawing colours ------------------------------------------------------------

void MainWindow::_choose_color() {
    _guarded("Choose the drawing colour", [this] {
        if (!canvas) return;
        // Live picks overwrite the canvas colour while the dialog is open, so the old one is kept
        // here for the way out without acceptance.
        const QColor kept = canvas->color();
        ProfessionalColorDialog dialog(kept, this);
        // Each live pick goes through the canvas like any other colour change, so the panels
        // follow the dialog through _set_color_display.
        connect(&dialog, &ProfessionalColorDialog::color_changed, canvas, &RasterCanvas::set_color);
        const int result = dialogs().exec(&dialog);
        // The dialog runs its own event loop, during which the window's state can change, so the
        // canvas is tested again before use.
        if (!canvas) return;
        if (result == QDialog::Accepted) {
            canvas->set_color(dialog.selected_color());
            return;
        }
        // Every result but Accepted lands here, including leaving the dialog for the eyedropper.
        // The kept colour goes back first, so the tool starts from the colour in use before the
        // dialog opened.
        canvas->set_color(kept);
        if (dialog.eyedropper_selected) _select_family(QStringLiteral("Eyedropper"));
    });
}

// The receiving end of the canvas's colour change. It never sets the canvas colour itself, which
// keeps the display from feeding back into another change.
void MainWindow::_set_color_display(const QColor& color) {
    _guarded("Show the drawing colour", [&] {
        if (!color.isValid()) return;
        const QColor primary = color;
        if (settings) settings->setValue(QStringLiteral("creative/primaryColor"), argb_text(primary));
        if (properties) properties->set_color(primary);
        share_drawing_colours(*this, primary);
        if (floating_brush_panel) floating_brush_panel->set_preview_color(primary);
        _update_header_color_buttons();
        // Only the latest colour is held, and each change restarts the timer. Going from red
        // through orange to yellow before _commit_color_history runs leaves only yellow to be
        // recorded.
        _pending_history_color = primary;
        if (_color_history_timer) _color_history_timer->start();
    });
}

void MainWindow::_commit_color_history() {
    _guarded("Record the colour history", [this] {
        if (!project || !_pending_history_color.isValid()) return;
        // A history change is not an edit of the scene: modified stays as it is.
        project->color_history = push_color_history(project->color_history, argb_text(_pending_history_color));
        if (floating_color_panel) floating_color_panel->set_history(project->color_history);
    });
}

void MainWindow::_project_palette_changed(const QStringList& colors) {
    _guarded("Change the project palette", [&] {
        // Normalizing before the comparison means a list that comes down to the stored palette
        // neither replaces it nor marks the project modified.
        const QStringList palette = normalized_palette(colors);
        if (palette == project->project_palette) return;
        project->project_palette = palette;
        project->modified = true;
    });
}

// Copies project state out to the panels and writes nothing back, so it can be called after any
// palette replacement, as _auto_colour does.
void MainWindow::_sync_project_palette() {
    _guarded("Show the project palette", [this] {
        if (!project) return;
        const QColor primary = primary_of(*this);
        if (floating_color_panel) {
            floating_color_panel->set_history(project->color_history);
            floating_color_panel->set_project_palette(project->project_palette);
            floating_color_panel->set_colors(primary, secondary_color);
        }
        if (color_mixer_panel) color_mixer_panel->set_colors(primary, secondary_color);
    });
}

// The secondary colour lives in the window, not the canvas, so no signal spreads it. Storing it,
// sharing it with the panels and refreshing the header buttons all have to happen here.
void MainWindow::_set_secondary_color(const QColor& color) {
    _guarded("Set the secondary colour", [&] {
        if (!color.isValid()) return;
        secondary_color = color;
        store_secondary(*this, secondary_color_text(secondary_color));
        share_drawing_colours(*this, primary_of(*this));
        _update_header_color_buttons();
    });
}

void MainWindow::_choose_secondary_color() {
    _guarded("Choose the secondary colour", [this] {
        const QColor chosen = dialogs().color(secondary_color, this, QStringLiteral("Secondary Drawing Colour"), {});
        // An invalid result means no colour was chosen, and the current secondary stays.
        if (chosen.isValid()) _set_secondary_color(chosen);
    });
}

void MainWindow::_swap_colours() {
    _guarded("Swap the drawing colours", [this] {
        if (!canvas) return;
        const QColor primary = canvas->color();
        // The primary must be saved before this call overwrites it. With red as primary and blue
        // as secondary, the canvas turns blue and its change signal shares blue with the still
        // blue secondary. Only after secondary_color becomes red does the second share below show
        // the panels blue and red.
        canvas->set_color(secondary_color);
        secondary_color = primary;
        store_secondary(*this, secondary_color_text(secondary_color));
        share_drawing_colours(*this, canvas->color());
        _update_header_color_buttons();
    });
}

void MainWindow::_default_colours() {
    _guarded("Reset the drawing colours", [this] {
        if (canvas) canvas->set_color(QColor(QString::fromLatin1(DEFAULT_PRIMARY_COLOR)));
        secondary_color = QColor(QStringLiteral("#FFFFFF"));
        // The eight-digit form spells out the alpha, FF being fully opaque, and names the same
        // white as the six-digit colour set above.
        store_secondary(*this, QStringLiteral("#FFFFFFFF"));
        // Read after the canvas was reset, so the panels get the default primary together with the
        // white secondary.
        share_drawing_colours(*this, primary_of(*this));
        _update_header_color_buttons();
    });
}

void MainWindow::_choose_shape_fill_color() {
    _guarded("Choose the shape fill colour", [this] {
        if (!properties) return;
        QColor start;
        if (properties->shape_fill_button) {
            const QVariant held = properties->shape_fill_button->property("shapeColor");
            // An unset property gives an invalid QVariant that cannot convert, so start stays
            // invalid and the primary colour is offered instead.
            if (held.canConvert<QColor>()) start = held.value<QColor>();
        }
        if (!start.isValid()) start = primary_of(*this);
        const QColor chosen = dialogs().color(start, this, QStringLiteral("Shape Fill Color"), {});
        // The panel keeps it and sends the shape options on to the canvas.
        if (chosen.isValid()) properties->set_shape_fill_color(chosen);
    });
}

void MainWindow::_choose_canvas_color() {
    _guarded("Choose the canvas colour", [this] {
        const QColor chosen =
            dialogs().color(QColor(project->background_color), this, QStringLiteral("Canvas Background Color"), {});
        if (!chosen.isValid()) return;
        project->set_background(chosen);
        // The colour is read back from the project rather than taken from the dialog, so the panel
        // shows what was actually stored.
        if (properties) properties->set_canvas_color(QColor(project->background_color));
        recompose(*this);
    });
}

void MainWindow::_choose_viewport_color() {
    _guarded("Choose the viewport colour", [this] {
        const QColor chosen = dialogs().color(viewport_color, this, QStringLiteral("Viewport Background Color"), {});
        if (!chosen.isValid()) return;
        viewport_color = chosen;
        // A view preference: it goes to the settings and leaves the project and its modified flag
        // alone. HexRgb writes only the red, green and blue parts.
        if (settings) settings->setValue(QStringLiteral("view/viewportColor"), viewport_color.name(QColor::HexRgb));
        if (canvas) canvas->set_viewport_color(viewport_color);
        _status(QStringLiteral("Viewport background color updated"));
    });
}

void MainWindow::_transparent_changed(bool active) {
    _guarded("Change the canvas transparency", [&] {
        // The present background colour is passed back in, so only the transparency flag changes.
        project->set_background(QColor(project->background_color), active);
        if (properties) properties->set_transparent(active);
        if (transparent_action) {
            // Without the blocker, setChecked would emit toggled and could bring control back into
            // this method. It ends with this block, before the canvas is redrawn.
            const QSignalBlocker blocker(transparent_action);
            transparent_action->setChecked(active);
        }
        recompose(*this);
    });
}

// ---- Colour adjustments -----------------------------------------------------------

void MainWindow::_sync_colour_panel() {
    _guarded("Show the colour adjustments", [this] {
        if (!colour_panel || !project) return;
        // The flag is false while a group is selected, in line with the edit methods, which refuse
        // to change adjustments then.
        colour_panel->set_adjustments(project->active_layer().color_adjustments, !group_selected(*this));
        colour_panel->set_swatches(primary_of(*this), secondary_color);
    });
}

void MainWindow::_colour_values_changed(const ColorAdjustmentValues& values) {
    _guarded("Change the colour adjustments", [&] {
        if (group_selected(*this)) return;
        Layer& layer = project->active_layer();
        // The panel's values are laid over what the layer already has and then normalized, so the
        // comparison below sees the form that would be stored and a change without effect stops
        // there.
        const ColorAdjustments updated = values.merged_over(layer.color_adjustments).normalized();
        if (updated.to_json() == layer.color_adjustments.to_json()) return;
        // Live values change the layer directly; the edit's one history entry
        // is recorded when it finishes.
        layer.color_adjustments = updated;
        // The layer's filtered result depends on its adjustments, so it has to be dropped before
        // the recompose or the old look could be drawn again.
        project->invalidate_layer_filter_cache(layer.id);
        project->modified = true;
        recompose(*this);
        // During a preview the thumbnails wait for _finish_colour_edit, which starts them once. A
        // change outside such an edit starts them here.
        if (!project->colour_preview_active) start_thumbnails(*this);
    });
}

void MainWindow::_begin_colour_edit() {
    _guarded("Start a colour edit", [this] {
        // A held snapshot marks an edit as open, and a second start must not replace it. In a drag
        // from 0 to 40, a new snapshot taken at 20 would make undo return to 20 instead of 0.
        if (group_selected(*this) || _colour_edit_before) return;
        Layer& layer = project->active_layer();
        _colour_edit_before = layer.color_adjustments.to_json();
        if (_thumbnail_timer) _thumbnail_timer->stop();
        project->set_colour_preview(true, layer.id);
    });
}

void MainWindow::_finish_colour_edit() {
    _guarded("Finish the colour edit", [this] {
        // With no open edit, or with a group selected, the preview is still switched off and the
        // snapshot dropped, so the next edit can begin, but no history is recorded.
        if (!_colour_edit_before || group_selected(*this)) {
            project->set_colour_preview(false);
            _colour_edit_before.reset();
            return;
        }
        // The value is copied out before reset() destroys it.
        const Json before = *_colour_edit_before;
        _colour_edit_before.reset();
        Layer& layer = project->active_layer();
        const QString id = layer.id;
        const Json after = layer.color_adjustments.to_json();
        project->set_colour_preview(false, id);
        project->touch_layer(id);
        recompose(*this);
        start_thumbnails(*this);
        // The preview has to end and the frame be redrawn even when nothing changed, so only the
        // history entry is skipped. Dragging from 0 to 30 and back to 0 adds no undo step.
        if (before == after) return;
        HistoryCommand command;
        command.step = ColourStep{id, project->current_frame, before, after};
        _push_undo(command);
    });
}

// Supplies the pixels that _auto_colour analyses. Text layers are rendered on demand, while others
// use the image of the key that source_frame finds for the current frame. A null image comes back
// when there is no such key or decoding yields nothing.
QImage MainWindow::_active_colour_source() {
    Layer& layer = project->active_layer();
    if (layer.layer_type == QStringLiteral("text")) return project->render_text_layer(layer, 1.0);
    const std::optional<int> key = project->source_frame(layer.id, project->current_frame);
    if (!key) return QImage();
    const ImageHandle image = project->decode(*key, layer.id);
    return image ? *image : QImage();
}

// The one-shot route for menu commands: check, apply, record and redraw in a single call, unlike
// the begin, live change and finish steps of the panel. It returns true only when the layer
// changed, so callers can hold back their success message.
bool MainWindow::_commit_colour_adjustment(const QString& label, const ColorAdjustments& updated) {
    if (group_selected(*this)) {
        _status(QStringLiteral("Select an individual layer before changing colour adjustments"));
        return false;
    }
    Layer& layer = project->active_layer();
    const QString id = layer.id;
    const Json before = layer.color_adjustments.to_json();
    const ColorAdjustments normalized = updated.normalized();
    const Json after = normalized.to_json();
    // Both sides are compared as JSON after normalizing the new one, so a command that changes
    // nothing leaves no undo step and no modified flag.
    if (before == after) return false;
    layer.color_adjustments = normalized;
    project->touch_layer(id);
    project->modified = true;
    HistoryCommand command;
    command.step = ColourStep{id, project->current_frame, before, after};
    command.label = label;
    _push_undo(command);
    recompose(*this);
    if (timeline_widget) timeline_widget->update();
    // The change did not come from the panel, so its controls have to be brought up to date.
    _sync_colour_panel();
    start_thumbnails(*this);
    return true;
}

void MainWindow::_auto_colour(const QString& mode) {
    _guarded("Auto colour", [&] {
        // Trimming and lowercasing lets a mode such as " Palette " match the lowercase names
        // compared below.
        const QString chosen = mode.trimmed().toLower();
        const QImage source = _active_colour_source();
        if (chosen == QStringLiteral("palette")) {
            const QStringList colours = extract_dominant_palette(source, DOMINANT_PALETTE_COUNT);
            if (colours.isEmpty()) {
                _status(QStringLiteral("Palette extraction requires visible coloured pixels on the active layer"));
                return;
            }
            // Replaces the whole palette; not an undoable step.
            project->project_palette = normalized_palette(colours);
            project->modified = true;
            _sync_project_palette();
            _show_color_wheel();
            return;
        }
        const std::optional<ColorAdjustmentValues> values = analyze_auto_adjustments(source, chosen);
        if (!values) {
            _status(QStringLiteral("Auto colour requires visible pixels on the active layer"));
            return;
        }
        const ColorAdjustments current =
            ColorAdjustments::from_json(project->active_layer().color_adjustments.to_json());
        // A false result covers both a selected group and no change. Returning here keeps the
        // group message that the commit has already put in the status bar.
        if (!_commit_colour_adjustment(auto_colour_label(chosen), values->merged_over(current))) return;
        _show_colour_adjustments();
        _status(QStringLiteral("%1 applied non-destructively to the active layer").arg(auto_colour_title(chosen)));
    });
}

void MainWindow::_reset_colour_adjustments() {
    _guarded("Reset the colour adjustments", [this] {
        // Default-constructed adjustments are the reset state. Going through the commit makes the
        // reset undoable, and a layer already in that state gets neither a history entry nor a
        // message.
        if (_commit_colour_adjustment(QStringLiteral("reset colour adjustments"), ColorAdjustments{}))
            _status(QStringLiteral("Active layer colour adjustments reset"));
    });
}

void MainWindow::_toggle_grayscale() {
    _guarded("Toggle grayscale", [this] {
        // The flip is made on a copy because the commit compares it with the layer. Changing the
        // layer first would make before and after equal, and nothing would be recorded.
        ColorAdjustments updated = project->active_layer().color_adjustments;
        updated.grayscale = !updated.grayscale;
        if (!_commit_colour_adjustment(QStringLiteral("toggle grayscale"), updated)) return;
        _show_colour_adjustments();
        _status(updated.grayscale ? QStringLiteral("Grayscale enabled") : QStringLiteral("Grayscale disabled"));
    });
}

void MainWindow::_toggle_invert() {
    _guarded("Toggle invert", [this] {
        // A copy for the same reason as in _toggle_grayscale, and its flag also picks the message
        // once the commit succeeds.
        ColorAdjustments updated = project->active_layer().color_adjustments;
        updated.invert = !updated.invert;
        if (!_commit_colour_adjustment(QStringLiteral("toggle invert"), updated)) return;
        _show_colour_adjustments();
        _status(updated.invert ? QStringLiteral("Invert enabled") : QStringLiteral("Invert disabled"));
    });
}

// ---- Colour shortcuts -------------------------------------------------------------

void MainWindow::_edit_colour_hotkeys() {
    _guarded("Edit the colour shortcuts", [this] {
        ColourHotkeyDialog dialog(colour_actions, this, &dialogs());
        // No shortcut or setting is touched until the dialog is accepted.
        if (dialogs().exec(&dialog) != QDialog::Accepted) return;
        for (const auto& [key, sequence] : dialog.sequences()) {
            const auto* entry = colour_actions.find(key);
            // A key without an entry, or an entry without an action, gives null and sets no
            // shortcut, though its sequence is still saved below.
            if (QAction* action = entry ? std::get<1>(*entry) : nullptr)
                action->setShortcut(QKeySequence::fromString(sequence, QKeySequence::PortableText));
            // The same text that was parsed as PortableText is stored, a form that does not depend
            // on the platform or the interface language.
            if (settings) settings->setValue(QStringLiteral("colourHotkeys/") + key, sequence);
        }
        // A key moved onto or off another entry: each sequence stays bound once.
        bind_menu_shortcuts(menuBar(), window_shortcut_keys());
        _status(QStringLiteral("Colour shortcuts updated"));
    });
}

}  // namespace ov
