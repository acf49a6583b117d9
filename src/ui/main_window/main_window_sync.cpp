// The application-wide event filter, the status routine and the
// synchronisation of every view with the scene and the canvas's tool.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>

#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_rules.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// The tint a ghost combo holds, else the scene's own colour.
QString chosen_tint(const QComboBox* combo, const QString& fallback) {
    // A row without data, or with empty data, stands for no choice of its own. The combo must not
    // be null.
    const QVariant data = combo->currentData();
    return data.isValid() && !data.toString().isEmpty() ? data.toString() : fallback;
}

// Selects the row whose English source text is `source`, silently; a missing
// row or the current one changes nothing.
void select_source_text_silently(QComboBox* combo, const QString& source) {
    if (!combo) return;
    for (int row = 0; row < combo->count(); ++row) {
        // Compares the source text instead of the displayed one, so the match still works when the
        // interface is translated.
        if (combo_source_text(combo, row) != source) continue;
        if (row != combo->currentIndex()) {
            const QSignalBlocker blocker(combo);
            combo->setCurrentIndex(row);
        }
        return;
    }
}

}  // namespace

// Acts on a few event types and passes the rest on. Apart from the Space key that it consumes,
// events go to the base class even after they were handled here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: type checks first.
    switch (event->type()) {
        case QEvent::Show:
            // Dialogs are translated as they are shown, so one created after a language change
            // also gets the current language.
            if (auto* dialog = qobject_cast<QDialog*>(watched)) {
                _guarded("Translate a dialog", [&] { apply_language(dialog, interface_language); });
            } else if (auto* dock = qobject_cast<QDockWidget*>(watched)) {
                _guarded("Float a tool window", [&] { _force_dock_floating_only(dock); });
            }
            break;
        case QEvent::WindowDeactivate:
            // If the window loses activation while Space is held, the release may go elsewhere and
            // the canvas would stay in panning mode. Ending it here prevents that.
            if (canvas && canvas->temporary_pan) canvas->set_temporary_pan(false);
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Only a plain Space counts; with a modifier held it is left to other handlers.
            if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier || !canvas) break;
            // The canvas need not have the focus: a pointer resting over it is enough.
            if (!canvas->hasFocus() && !canvas->underMouse()) break;
            if (!_hotkeys_allowed() || widget_takes_typing(QApplication::focusWidget())) break;
            // Held keys repeat press and release pairs; only the real ones count.
            if (key->isAutoRepeat()) break;
            // The press turns panning on and the release turns it off.
            canvas->set_temporary_pan(event->type() == QEvent::KeyPress);
            // Consumes the event, so the focused widget does not also react to Space, as a button
            // would by clicking.
            return true;
        }
        default:
            break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::_status(const QString& text) {
    // Refreshed before the test for the bar, so the title is updated even when there is no status
    // bar.
    _update_window_title();
    if (!_status_bar) return;
    _status_bar->showMessage(text, 3500);
    // The bar stays hidden; the title refresh is what shows.
    if (_status_bar->isVisible()) _status_bar->hide();
}

// Brings the views into line with the project, mostly from the project outwards. The brush options
// go the other way, from the panel's widgets to the canvas. Parts that do not exist are skipped,
// but without a project nothing happens at all.
void MainWindow::_sync_all() {
    if (!project) return;
    _update_window_title();
    _update_frame_label();

    if (timeline_controls) {
        timeline_controls->sync_from_project();
        if (playback) {
            timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());
            timeline_controls->set_playing(playback->playing());
        }
    }
    if (timeline_widget) {
        timeline_widget->sync_range();
        if (timeline_engine) timeline_widget->set_selected_frames(timeline_engine->selected_frames());
        timeline_widget->update();
    }
    if (secondary_reference_window) _sync_secondary_reference_timeline(true);

    _sync_layers();
    // Shows the canvas's current tool in the toolbars; it is also the part that refreshes the
    // brush and header controls.
    _sync_tools();

    if (canvas) _set_color_display(canvas->color());
    _sync_project_palette();

    if (properties) {
        properties->set_canvas_color(QColor(project->background_color));
        properties->set_transparent(project->transparent_background);
    }

    if (properties && canvas) {
        const PropertiesPanel& p = *properties;
        // The panel is the source here. Its smoothing is a percentage and the canvas wants a
        // fraction, so 35 is passed as 0.35, the reverse of the conversion made when settings are
        // restored.
        canvas->set_pressure_options(p.pressure_curve->value(), p.pressure_smoothing->value() / 100.0,
                                     p.tilt_check->isChecked());
        canvas->set_pressure_dynamics(p.size_pressure_check->isChecked(), p.opacity_pressure_check->isChecked(),
                                      p.minimum_pressure_size->value(), p.minimum_pressure_opacity->value());
        canvas->set_stroke_taper(p.start_taper_check->isChecked(), p.end_taper_check->isChecked(),
                                 p.taper_length->value(), p.pressure_sensitivity->value());
        canvas->set_brush_opacity(p.brush_opacity->value());
    }

    _sync_animation_panel();
    _sync_colour_panel();

    if (properties) {
        // The panel gets the project's two onion colours first. The tints read below use those
        // same colours wherever a combo holds none of its own.
        properties->set_onion_colors(project->onion_pre_color, project->onion_post_color);
        const PropertiesPanel& p = *properties;
        _onion_config_changed(p.pre_spin->value(), p.post_spin->value(), p.pre_opacity->value(),
                              p.post_opacity->value(), chosen_tint(p.pre_tint, project->onion_pre_color),
                              chosen_tint(p.post_tint, project->onion_post_color), combo_source_text(p.onion_mode),
                              p.onion_previous_enabled->isChecked(), p.onion_next_enabled->isChecked());
    }

    _sync_ghosting_panel();
}

// Copies the canvas's tool state into the controls that show it. The canvas is the source, so
// signals are blocked where a changed control could report the value back as a new choice.
void MainWindow::_sync_tools() {
    if (!canvas) return;
    // The family is derived from the mode and the preset together, and the same result marks both
    // the left toolbar and the header.
    const QString family = tool_family_for(canvas->tool_mode(), canvas->brush_preset());

    if (left_tools) {
        left_tools->set_family(family);
        left_tools->set_guide_active(canvas->guides_enabled);
    }

    if (properties) {
        properties->set_pivot_edit_checked(canvas->pivot_edit_mode());
        select_source_text_silently(properties->preset_combo, canvas->brush_preset());
    }

    if (floating_brush_panel) floating_brush_panel->set_state(brush_studio_state(canvas->brush));

    for (const auto& [name, action] : header_tool_actions) {
        if (!action) continue;
        const QSignalBlocker blocker(action);
        // Actions with another name are unchecked in the same pass, so the mark of the previous
        // tool does not remain.
        action->setChecked(name == family);
    }
    select_source_text_silently(header_brush_combo, canvas->brush_preset());
    if (header_size_spin) {
        // Without the blocker, setValue would emit valueChanged and the refresh would count as an
        // edit.
        const QSignalBlocker blocker(header_size_spin);
        header_size_spin->setValue(canvas->brush.size());
    }
    if (header_opacity_spin) {
        const QSignalBlocker blocker(header_opacity_spin);
        // The brush holds its opacity as a fraction, so 0.35 is shown as 35.
        header_opacity_spin->setValue(round_half_even(canvas->brush.brush_opacity() * 100.0));
    }
    // The tolerance is copied from the panel's threshold control and not from the canvas, so both
    // must exist.
    if (header_tolerance_spin && properties && properties->colordrop_threshold) {
        const QSignalBlocker blocker(header_tolerance_spin);
        header_tolerance_spin->setValue(properties->colordrop_threshold->value());
    }
    if (transparent_action && project) {
        const QSignalBlocker blocker(transparent_action);
        transparent_action->setChecked(project->transparent_background);
    }

    _update_header_color_buttons();
}

}  // namespace ov
