// Onion skin, selection warp and transform commands.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/transform_dialog.h"
#include "ui/toolbar/panel_widgets.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// A tint text as "#RRGGBB" upper case, the side's default when it names no colour.
QString normalized_tint(const QString& text, const char* fallback) {
    // QColor reads names as well as hex, so "red" and "#f00" both end as "#FF0000". Empty or
    // unknown text gives an invalid colour, and the fallback is then returned exactly as written,
    // so it must already be in upper case "#RRGGBB" form.
    const QColor color(text);
    return color.isValid() ? upper_hex_rgb(color) : QString::fromLatin1(fallback);
}

// The canvas operation of a transform-mode name; "move" for any other name.
QString transform_operation_for(const QString& name) {
    static const std::pair<const char*, const char*> modes[] = {
        {"Translate XY", "move"}, {"Translate X", "move_x"}, {"Translate Y", "move_y"}, {"Scale Uniform", "scale"},
        {"Scale X", "scale_x"},   {"Scale Y", "scale_y"},    {"Rotate", "rotate"},
    };
    // The match is exact and case sensitive: "Scale X" gives "scale_x", while "scale x" drops
    // through to "move".
    for (const auto& [mode, operation] : modes)
        if (name == QLatin1String(mode)) return QString::fromLatin1(operation);
    return QStringLiteral("move");
}

// The blocker keeps the change from reaching slots connected to the combo, which would otherwise
// answer a programmatic update as if the user had chosen an entry. A null combo is ignored.
void set_source_text_silently(QComboBox* combo, const QString& source) {
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    set_combo_source_text(combo, source);
}

}  // namespace

void MainWindow::_onion_config_changed(int pre, int post, int pre_opacity, int post_opacity, const QString& pre_tint,
                                       const QString& post_tint, const QString& mode, bool previous_enabled,
                                       bool next_enabled) {
    _guarded("Change the onion skin", [&] {
        const QString previous = normalized_tint(pre_tint, "#D94B50");
        const QString next = normalized_tint(post_tint, "#3E9B72");
        // Both sides are in normalized form, so "#d94b50" against a stored "#D94B50" is no change
        // and leaves the project unmodified. The two tints are the only values of this call stored
        // in the project.
        if (project && (previous != project->onion_pre_color || next != project->onion_post_color)) {
            project->onion_pre_color = previous;
            project->onion_post_color = next;
            project->modified = true;
            _update_window_title();
        }
        if (canvas) {
            // The panel works in percent and the canvas in fractions, so 35 becomes 0.35. Dividing
            // by 100.0 rather than 100 keeps the division out of integer arithmetic, where 35
            // would give 0.
            canvas->set_onion_config(pre, post, pre_opacity / 100.0, post_opacity / 100.0, previous, next, mode,
                                     previous_enabled, next_enabled);
        }
        // The values are written back even when the call came from this panel, so that another
        // sender's change and the normalized tints show here too.
        if (properties) {
            PropertiesPanel& p = *properties;
            _set_widget_value_safely(p.pre_spin, pre);
            _set_widget_value_safely(p.post_spin, post);
            _set_widget_value_safely(p.pre_opacity, pre_opacity);
            _set_widget_value_safely(p.post_opacity, post_opacity);
            _set_widget_value_safely(p.onion_previous_enabled, previous_enabled);
            _set_widget_value_safely(p.onion_next_enabled, next_enabled);
            set_source_text_silently(p.onion_mode, mode);
            p.set_onion_colors(previous, next);
        }
        _sync_ghosting_panel();
    });
}

void MainWindow::_set_onion_enabled(bool enabled) {
    _guarded("Switch the onion skin", [&] {
        if (!canvas) return;
        canvas->set_onion_enabled(enabled);
        if (onion_action) {
            // Without the blocker, setChecked would emit toggled from here whenever the mark
            // changes.
            const QSignalBlocker blocker(onion_action);
            onion_action->setChecked(enabled);
        }
        _sync_ghosting_panel();
        _status(enabled ? QStringLiteral("Onion Skin enabled")
                        : QStringLiteral("Onion Skin disabled - previous and next ghosts are hidden"));
    });
}

void MainWindow::_activate_selection_warp(std::optional<QString> mode) {
    _guarded("Start the selection warp", [&] {
        if (!canvas) return;
        QComboBox* combo = properties ? properties->warp_mode_combo : nullptr;
        // An explicit mode wins, then the combo's source text, then the mode the canvas already
        // has. The source text is used because the displayed text may be translated.
        const QString chosen = mode ? *mode : (combo ? combo_source_text(combo) : canvas->warp_mode);
        // The combo is set before the canvas is asked, so it shows the chosen mode even when the
        // activation below returns false.
        set_source_text_silently(combo, chosen);
        if (!canvas->activate_selection_warp(chosen)) return;
        _sync_tools();
        _status(QStringLiteral("Selection Warp active: %1").arg(chosen));
    });
}

void MainWindow::_commit_selection_warp() {
    _guarded("Apply the selection warp", [&] {
        // A false result from the canvas ends the command here, with no tool sync and no status
        // text.
        if (!canvas || !canvas->commit_selection_warp()) return;
        _sync_tools();
        _status(QStringLiteral("Selection Warp applied"));
    });
}

void MainWindow::_cancel_selection_warp() {
    _guarded("Cancel the selection warp", [&] {
        if (!canvas || !canvas->cancel_selection_warp()) return;
        _sync_tools();
        _status(QStringLiteral("Selection Warp cancelled"));
    });
}

void MainWindow::_transform_mode_changed(const QString& name) {
    _guarded("Change the transform mode", [&] {
        // The combo follows the name even while there is no canvas to receive the operation.
        if (properties) set_source_text_silently(properties->transform_mode_combo, name);
        if (!canvas) return;
        canvas->set_transform_operation(transform_operation_for(name));
        _sync_tools();
    });
}

void MainWindow::_set_pivot_edit_mode(bool enabled) {
    _guarded("Edit the transform pivot", [&] {
        if (!canvas) return;
        // The canvas returns the resulting state, and the panel's button shows that state rather
        // than the requested one.
        const bool state = canvas->set_pivot_edit_mode(enabled);
        if (properties) properties->set_pivot_edit_checked(state);
        _sync_tools();
    });
}

void MainWindow::_toggle_pivot_edit_mode() {
    _guarded("Edit the transform pivot", [&] {
        if (canvas) _set_pivot_edit_mode(!canvas->pivot_edit_mode());
    });
}

void MainWindow::_reset_transform_pivot() {
    _guarded("Reset the transform pivot", [&] {
        if (!canvas) return;
        // The status appears only when the canvas reports a reset, but the tools are synced either
        // way.
        if (canvas->reset_transform_pivot()) _status(QStringLiteral("Transform pivot reset to selection center"));
        _sync_tools();
    });
}

void MainWindow::_transform_selection() {
    _guarded("Transform the selection", [&] {
        if (!canvas) return;
        const std::optional<TransformDialog::Values> values =
            TransformDialog::get_values(canvas->transform_pivot, this, dialogs());
        // No values means nothing is applied and the selection stays as it was.
        if (!values) return;
        // The keys below must match the names under which the dialog stores its values.
        const auto value = [&](const char* key) { return values->at(QString::fromLatin1(key)); };
        const bool applied = canvas->apply_selection_transform(value("translate_x"), value("translate_y"),
                                                               value("rotation"), value("scale_x"), value("scale_y"),
                                                               QPointF(value("pivot_x"), value("pivot_y")));
        if (applied) _status(QStringLiteral("Selection transformed"));
    });
}

void MainWindow::_rotate_selection(bool clockwise) {
    _guarded("Rotate the selection", [&] {
        if (!canvas) return;
        // Zero shift and unit scale leave a pure quarter turn about the current pivot, with
        // clockwise as the positive angle.
        if (!canvas->apply_selection_transform(0, 0, clockwise ? 90.0 : -90.0, 1, 1, canvas->transform_pivot)) return;
        _sync_tools();
        _status(clockwise ? QStringLiteral("Selection rotated clockwise")
                          : QStringLiteral("Selection rotated counterclockwise"));
    });
}

void MainWindow::_flip_selection(bool horizontal) {
    _guarded("Flip the selection", [&] {
        if (!canvas || !canvas->flip_selection(horizontal)) return;
        _status(horizontal ? QStringLiteral("Selection flipped horizontally")
                           : QStringLiteral("Selection flipped vertically"));
    });
}

void MainWindow::_symmetry_changed(bool x_enabled, bool y_enabled, bool radial_enabled, int copies) {
    // The Tools tab keeps its own boxes: a menu choice does not overwrite them.
    _guarded("Change the symmetry", [&] {
        // The count is held to 2..24 whether or not radial symmetry is on: 1 becomes 2 and 30
        // becomes 24.
        if (canvas) canvas->set_symmetry(x_enabled, y_enabled, radial_enabled, std::clamp(copies, 2, 24));
    });
}

void MainWindow::_reset_view() {
    _guarded("Reset the view", [&] {
        if (!canvas) return;
        // These are plain fields, so writing them redraws nothing by itself. The text editor sync
        // and the update() at the end have to follow all of the writes, or the screen would keep
        // the old view.
        canvas->zoom = 1.0;
        canvas->pan = QPointF(0, 0);
        canvas->view_rotation = 0.0;
        canvas->view_flip_x = false;
        if (flip_view_action) {
            const QSignalBlocker blocker(flip_view_action);
            flip_view_action->setChecked(false);
        }
        canvas->sync_text_editor();
        canvas->update();
    });
}

void MainWindow::_toggle_view_flip() {
    _guarded("Flip the view", [&] {
        if (!canvas) return;
        canvas->view_flip_x = !canvas->view_flip_x;
        if (flip_view_action) {
            const QSignalBlocker blocker(flip_view_action);
            // The mark is taken from the canvas field just changed, so the action agrees with the
            // view even when the command did not start from the action.
            flip_view_action->setChecked(canvas->view_flip_x);
        }
        canvas->sync_text_editor();
        canvas->update();
    });
}

}  // namespace ov
