// Tool families and presets, tool context menus, brush, fill and guide options.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "core/brushes/brush_presets.h"
#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_rules.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

const QString TEXT_LAYER_TYPE = QStringLiteral("text");

// Skips the write when there is no settings store, so the option handlers below can call it
// without a test.
void store(QSettings* settings, const char* key, const QVariant& value) {
    if (settings) settings->setValue(QString::fromLatin1(key), value);
}

// A missing button counts as unchecked, which lets the context menus be built without the
// properties panel.
bool is_checked(const QAbstractButton* button) { return button && button->isChecked(); }

// Returns the English source text, not the visible translation, since callers compare it with and
// pass it on as a fixed option name. A missing combo gives an empty string.
QString source_text(const QComboBox* combo) { return combo ? combo_source_text(combo) : QString(); }

// Selects the row of that English source text with the combo's signals blocked.
void select_source_silently(QComboBox* combo, const QString& source) {
    // The callers apply the choice to the canvas themselves; an unblocked change signal would
    // announce it a second time.
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    set_combo_source_text(combo, source);
}

// The data of the current row, `fallback` when it holds none.
QString current_data_text(const QComboBox* combo, const QString& fallback) {
    // A missing combo, a row without data and data that converts to an empty string all end in the
    // fallback.
    const QVariant data = combo ? combo->currentData() : QVariant();
    const QString text = data.isValid() ? data.toString() : QString();
    return text.isEmpty() ? fallback : text;
}

// Brush Studio mirrors the brush before it is asked to change one of its
// entries, so the options it then sends are the brush's own.
void mirror_brush_in_studio(FloatingBrushPanel* panel, const RasterCanvas* canvas) {
    if (panel && canvas) panel->set_state(brush_studio_state(canvas->brush));
}

}  // namespace

// ---- Families, presets, shapes and selections ---------------------------------

void MainWindow::_select_family(const QString& family) {
    // Turns a toolbar family into an action through its rule. Families with variants, such as
    // selection, shape and gradient, take the variant from the matching combo of the properties
    // panel, so choosing the tool brings back the one last shown there.
    _guarded("Select a tool", [&] {
        const FamilyRule* rule = find_family_rule(family);
        if (rule && canvas) {
            switch (rule->effect) {
                case FamilyEffect::preset:
                    // last_preset is filled by _set_preset. A family with no remembered preset
                    // leaves the present brush in place.
                    if (const QString* preset = last_preset.find(family)) _set_preset(*preset);
                    break;
                case FamilyEffect::tool_mode:
                    canvas->set_tool_mode(QString::fromLatin1(rule->tool_mode));
                    // The status text is optional in the rule; a null pointer means the tool is
                    // switched silently.
                    if (rule->status) _status(QString::fromUtf8(rule->status));
                    break;
                case FamilyEffect::selection:
                    // Without the panel an empty name is passed on, which _selection_mode_changed
                    // treats as the rectangle.
                    _selection_mode_changed(source_text(properties ? properties->selection_combo : nullptr));
                    break;
                case FamilyEffect::shape:
                    _shape_changed(source_text(properties ? properties->shape_combo : nullptr));
                    break;
                case FamilyEffect::text:
                    canvas->set_tool_mode(QString::fromLatin1(rule->tool_mode));
                    // The tool mode is set in any case, but the editor opens only if the active
                    // layer already is a text layer.
                    if (project && project->active_layer().layer_type == TEXT_LAYER_TYPE) canvas->edit_active_text();
                    break;
                case FamilyEffect::gradient:
                    _gradient_tool_requested(source_text(properties ? properties->gradient_style_combo : nullptr));
                    break;
                case FamilyEffect::guides:
                    // The button's own signal runs the guide-option path, which saves.
                    if (properties && properties->guides_enabled_check) properties->guides_enabled_check->toggle();
                    break;
            }
        }
        // Runs even for an unknown family or without a canvas, so the tool widgets return to the
        // actual state after a click that changed nothing.
        _sync_tools();
    });
}

void MainWindow::_set_preset(const QString& name) {
    _guarded("Choose a brush preset", [&] {
        // A negative index means the name is not a known preset. Leaving here keeps such a name
        // out of last_preset, from where _select_family would keep asking for it.
        if (brush_preset_index(name) < 0 || !canvas) return;
        canvas->set_preset(name);
        if (name == QLatin1String("Colour Mixer")) _show_color_mixer();
        // Stored under the preset's own family, replacing the earlier entry, so the next
        // _select_family for that family returns to this preset.
        last_preset.insert_or_assign(preset_family(name), name);
        _sync_tools();
    });
}

void MainWindow::_shape_changed(const QString& name) {
    _guarded("Choose a shape", [&] {
        if (!canvas) return;
        // The request can come from a context menu while the combo still shows another shape.
        // Since _select_family reads the combo later, it has to be moved along.
        if (properties) select_source_silently(properties->shape_combo, name);
        canvas->set_shape_type(name);
        _sync_tools();
    });
}

void MainWindow::_selection_mode_changed(const QString& name) {
    _guarded("Choose a selection mode", [&] {
        if (!canvas) return;
        // Tests the start of the name, so any text beginning with "Lasso" selects the lasso and
        // everything else, the empty string included, the rectangle. The combo is not touched
        // here, unlike in the two activate methods below.
        canvas->set_tool_mode(name.startsWith(QLatin1String("Lasso")) ? QStringLiteral("select_lasso")
                                                                      : QStringLiteral("select_rect"));
        _sync_tools();
    });
}

void MainWindow::_activate_lasso_selection() {
    _guarded("Lasso Select", [&] {
        if (!canvas) return;
        // Without this the lasso would work now, but the next _select_family for selections would
        // read the old combo entry and go back to the rectangle.
        if (properties) select_source_silently(properties->selection_combo, QStringLiteral("Lasso Select"));
        canvas->set_tool_mode(QStringLiteral("select_lasso"));
        _sync_tools();
        _status(QStringLiteral("Lasso Select (L)"));
    });
}

void MainWindow::_activate_rectangle_selection() {
    _guarded("Rectangle Select", [&] {
        if (!canvas) return;
        if (properties) select_source_silently(properties->selection_combo, QStringLiteral("Rectangle Select"));
        canvas->set_tool_mode(QStringLiteral("select_rect"));
        _sync_tools();
        _status(QStringLiteral("Rectangle Select (Shift+L)"));
    });
}

void MainWindow::_clear_canvas_selection() {
    _guarded("Clear Selection", [&] {
        if (!canvas) return;
        canvas->clear_selection();
        _sync_tools();
        _status(QStringLiteral("Selection cleared"));
    });
}

void MainWindow::_size_changed(int value) {
    _guarded("Change the brush size", [&] {
        if (!canvas) return;
        // The argument is a slider position, not a size. slider_to_brush() converts it, and the
        // converted size is what the canvas, the label and the header field receive.
        const double size = slider_to_brush(value);
        canvas->set_brush_size(size);
        if (properties && properties->size_label) properties->size_label->setText(brush_size_label(size));
        // Set with signals blocked, so the header field does not answer with a size change of its
        // own.
        _set_widget_value_safely(header_size_spin, size);
    });
}

// Writes a value into a widget of any supported kind without its signals reaching the connected
// handlers. Whatever normally follows from those signals is then up to the caller;
// _set_fill_tolerance_context, for example, has to update the percentage label itself.
void MainWindow::_set_widget_value_safely(QWidget* widget, const QVariant& value) {
    // Callers hand over widget members without testing them first, so a null widget is simply
    // skipped.
    if (!widget) return;
    const QSignalBlocker blocker(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setChecked(value.toBool());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(widget)) {
        slider->setValue(value.toInt());
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        spin->setValue(value.toInt());
    } else if (auto* real_spin = qobject_cast<QDoubleSpinBox*>(widget)) {
        real_spin->setValue(value.toDouble());
    } else if (widget->metaObject()->indexOfProperty("value") >= 0) {
        // The property is looked up first because setProperty() with an undeclared name would
        // quietly add a dynamic property. A widget that matches no branch keeps its state.
        widget->setProperty("value", value);
    }
}

// ---- Context menus ------------------------------------------------------------

void MainWindow::_show_tool_context_menu(const QString& family, const QPoint& global_position) {
    _guarded("Show the tool options", [&] {
        // Built anew for each request, so the check marks show the present state. exec() returns
        // after the menu has closed, so the chosen action has run before the unique_ptr deletes
        // the menu. A family without a toolbar button gives no menu.
        const std::unique_ptr<QMenu> menu(_build_tool_context_menu(family));
        if (menu) menu->exec(global_position);
    });
}

void MainWindow::_attach_tool_context_button(QWidget* button, const QString& family) {
    _guarded("Attach the tool options", [&] {
        if (!button) return;
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // Attaching again only changes the family the menu is built for.
        const bool connected = button->property("ombrevaleToolContextFamily").isValid();
        // Written after the validity test above; in the other order the property would be valid on
        // the first call too, and the signal would never be connected.
        button->setProperty("ombrevaleToolContextFamily", family);
        // A second connection would open a second menu after the first one closed.
        if (connected) return;
        QPointer<QWidget> target(button);
        // The family is read from the property at the moment of the click, so a later change needs
        // no new connection. The signal reports widget coordinates, while exec() needs global
        // ones.
        connect(button, &QWidget::customContextMenuRequested, this, [this, target](const QPoint& point) {
            if (!target) return;
            _show_tool_context_menu(target->property("ombrevaleToolContextFamily").toString(),
                                    target->mapToGlobal(point));
        });
    });
}

// Adds an entry that runs its callback through run_command() under the entry's label. The menu
// owns the returned action, so the pointer must not be used after the menu is gone.
QAction* MainWindow::_context_action(QMenu* menu, const QString& label, std::function<void()> callback, bool checkable,
                                     bool checked) {
    if (!menu) return nullptr;
    QAction* action = menu->addAction(label);
    // Qt flips the mark itself on a click, but the callback is not told the new state; it works
    // from a value captured earlier or reads the widget again.
    if (checkable) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
    // The label and callback are moved or copied into the connection. Anything the callback
    // captures by reference would have to outlive the menu, which is why the entries below capture
    // values and `this`.
    connect(action, &QAction::triggered, this,
            [this, label, callback = std::move(callback)] { run_command(this, label, callback); });
    return action;
}

std::vector<std::pair<QString, QStringList>> MainWindow::_brush_presets_for_family(const QString& family) const {
    return brush_presets_for_family(family);
}

// Builds the options menu for one tool family and returns null if the toolbar has no button for
// it. The menu has the window as parent, but _show_tool_context_menu deletes it as soon as it
// closes. A family without a branch below gets just the activate entry and a separator.
QMenu* MainWindow::_build_tool_context_menu(const QString& family) {
    if (!left_tools || !left_tools->buttons.contains(family)) return nullptr;
    auto* menu = new QMenu(QStringLiteral("%1 Options").arg(family), this);
    // May be null. Each read below allows for that, and the context setters test the panel again
    // when an entry is chosen.
    const PropertiesPanel* p = properties;
    auto act = [this](QMenu* into, const QString& label, std::function<void()> callback) {
        return _context_action(into, label, std::move(callback));
    };
    auto check = [this](QMenu* into, const QString& label, bool checked, std::function<void()> callback) {
        return _context_action(into, label, std::move(callback), true, checked);
    };
    // Checkable entries of one choice, checked where the choice equals `current`.
    auto choices = [&](QMenu* into, const QStringList& labels, const QString& current,
                       const std::function<void(const QString&)>& run) {
        // Each label serves as visible text, as the value compared with `current`, and as the
        // argument of `run`. `run` is captured by copy because the function object passed in may
        // be a temporary that ends with this call, long before an entry is chosen.
        for (const QString& label : labels) check(into, label, label == current, [run, label] { run(label); });
    };

    // Goes through _select_family, so for "Guides" this entry switches the perspective guide on or
    // off instead of choosing a tool.
    act(menu, QStringLiteral("Activate %1").arg(family), [this, family] { _select_family(family); });
    menu->addSeparator();

    if (is_brush_family(family)) {
        QMenu* presets = menu->addMenu(QStringLiteral("Brush Presets"));
        const QString current = canvas ? canvas->brush_preset() : QString();
        for (const auto& [category, names] : brush_presets_for_family(family)) {
            // Categories with more names than the threshold get a submenu of their own. Smaller
            // ones are added straight to the preset menu, where their category name does not
            // appear.
            QMenu* into = names.size() > PRESET_SUBMENU_THRESHOLD ? presets->addMenu(category) : presets;
            for (const QString& name : names) check(into, name, name == current, [this, name] { _set_preset(name); });
        }
        QMenu* sizes = menu->addMenu(QStringLiteral("Brush Size"));
        // These are requests: with a size slider present, _set_brush_size_direct settles on the
        // slider's nearest step.
        for (const int size : {1, 2, 5, 10, 20, 50, 100})
            act(sizes, QStringLiteral("%1 px").arg(size), [this, size] { _set_brush_size_direct(size); });
        QMenu* opacities = menu->addMenu(QStringLiteral("Brush Opacity"));
        for (const int value : {25, 50, 75, 100})
            act(opacities, QStringLiteral("%1%").arg(value), [this, value] { _brush_opacity_changed(value); });
        if (family == QLatin1String("Brush") || family == QLatin1String("Pencil")) {
            // The states are captured when the menu is built and each entry asks for the opposite.
            // With the thin start on, its entry sends false for the start and no value for the
            // end, which leaves the end as it is.
            const bool start = is_checked(p ? p->start_taper_check : nullptr);
            const bool end = is_checked(p ? p->end_taper_check : nullptr);
            check(menu, QStringLiteral("Thin Stroke Start"), start,
                  [this, start] { _set_taper_context(!start, std::nullopt); });
            check(menu, QStringLiteral("Thin Stroke End"), end,
                  [this, end] { _set_taper_context(std::nullopt, !end); });
        }
        menu->addSeparator();
        act(menu, QStringLiteral("Open Brush Studio"), [this] { _show_brush_studio(); });
        act(menu, QStringLiteral("Open Color Wheel"), [this] { _show_color_wheel(); });
    } else if (family == QLatin1String("Pen Curve")) {
        act(menu, QStringLiteral("Commit Open Curve"), [this] { canvas->commit_pen_curve(false); });
        act(menu, QStringLiteral("Close and Commit Curve"), [this] { canvas->commit_pen_curve(true); });
        act(menu, QStringLiteral("Delete Selected Curve Point"), [this] { canvas->delete_pen_curve_point(); });
        act(menu, QStringLiteral("Cancel Current Curve"), [this] { canvas->cancel_pen_curve(); });
        menu->addSeparator();
        act(menu, QStringLiteral("Open Brush Studio"), [this] { _show_brush_studio(); });
    } else if (family == QLatin1String("Polyline")) {
        act(menu, QStringLiteral("Commit Open Polyline"), [this] { canvas->commit_polyline(false); });
        act(menu, QStringLiteral("Close and Commit Polyline"), [this] { canvas->commit_polyline(true); });
        act(menu, QStringLiteral("Delete Last Polyline Point"), [this] { canvas->delete_polyline_point(); });
        act(menu, QStringLiteral("Cancel Current Polyline"), [this] { canvas->cancel_polyline(); });
        menu->addSeparator();
        act(menu, QStringLiteral("Open Brush Studio"), [this] { _show_brush_studio(); });
    } else if (family == QLatin1String("Select")) {
        act(menu, QStringLiteral("Rectangle Select"), [this] { _activate_rectangle_selection(); });
        act(menu, QStringLiteral("Lasso Select"), [this] { _activate_lasso_selection(); });
        // The operation names must match the combo's source texts: they are compared with them for
        // the check mark and written back to the combo by _set_selection_operation_context.
        choices(
            menu->addMenu(QStringLiteral("Selection Operation")),
            {QStringLiteral("Replace"), QStringLiteral("Add"), QStringLiteral("Subtract"), QStringLiteral("Intersect")},
            source_text(p ? p->selection_operation_combo : nullptr),
            [this](const QString& operation) { _set_selection_operation_context(operation); });
        menu->addSeparator();
        act(menu, QStringLiteral("Select All Drawing"), [this] { canvas->select_all(); });
        act(menu, QStringLiteral("Clear Selection"), [this] { _clear_canvas_selection(); });
        act(menu, QStringLiteral("Crop Active Layer to Selection"),
            [this] { canvas->crop_active_layer_to_selection(); });
    } else if (family == QLatin1String("Transform")) {
        // The mode texts are handed on unchanged, so rewording one here would lose its check mark
        // and send _transform_mode_changed a name it may not know.
        choices(menu->addMenu(QStringLiteral("Transform Mode")),
                {QStringLiteral("Translate XY"), QStringLiteral("Translate X"), QStringLiteral("Translate Y"),
                 QStringLiteral("Scale Uniform"), QStringLiteral("Scale X"), QStringLiteral("Scale Y"),
                 QStringLiteral("Rotate")},
                source_text(p ? p->transform_mode_combo : nullptr),
                [this](const QString& mode) { _transform_mode_changed(mode); });
        act(menu, QStringLiteral("Numeric Transform"), [this] { _transform_selection(); });
        choices(menu->addMenu(QStringLiteral("Selection Warp / Lattice")),
                {QStringLiteral("Free Warp 2 x 2"), QStringLiteral("Lattice 3 x 3"), QStringLiteral("Lattice 4 x 4"),
                 QStringLiteral("Lattice 5 x 5")},
                source_text(p ? p->warp_mode_combo : nullptr),
                [this](const QString& mode) { _activate_selection_warp(mode); });
        act(menu, QStringLiteral("Apply Selection Warp"), [this] { _commit_selection_warp(); });
        act(menu, QStringLiteral("Reset Warp Mesh"), [this] { canvas->reset_selection_warp(); });
        act(menu, QStringLiteral("Cancel Selection Warp"), [this] { _cancel_selection_warp(); });
        // The mark comes from the canvas, not from a panel widget, because the canvas holds this
        // mode.
        check(menu, QStringLiteral("Edit Pivot"), canvas && canvas->pivot_edit_mode(),
              [this] { _toggle_pivot_edit_mode(); });
        act(menu, QStringLiteral("Reset Pivot"), [this] { _reset_transform_pivot(); });
        menu->addSeparator();
        act(menu, QStringLiteral("Flip Horizontal"), [this] { _flip_selection(true); });
        act(menu, QStringLiteral("Flip Vertical"), [this] { _flip_selection(false); });
        act(menu, QStringLiteral("Rotate 90 CCW"), [this] { _rotate_selection(false); });
        act(menu, QStringLiteral("Rotate 90 CW"), [this] { _rotate_selection(true); });
    } else if (family == QLatin1String("Shape")) {
        choices(menu->addMenu(QStringLiteral("Shape Type")),
                {QStringLiteral("Line"), QStringLiteral("Rectangle"), QStringLiteral("Circle"),
                 QStringLiteral("Ellipse"), QStringLiteral("Polygon"), QStringLiteral("Arrow"),
                 QStringLiteral("Speech Bubble"), QStringLiteral("Comic Burst")},
                source_text(p ? p->shape_combo : nullptr), [this](const QString& shape) { _shape_changed(shape); });
        // The same scheme as for the stroke tapers: captured states, the opposite on a click, and
        // no value for the option that is not meant.
        const bool stroke = is_checked(p ? p->shape_stroke_check : nullptr);
        const bool fill = is_checked(p ? p->shape_fill_check : nullptr);
        check(menu, QStringLiteral("Stroke"), stroke,
              [this, stroke] { _set_shape_options_context(!stroke, std::nullopt); });
        check(menu, QStringLiteral("Fill"), fill, [this, fill] { _set_shape_options_context(std::nullopt, !fill); });
        act(menu, QStringLiteral("Choose Shape Fill Color"), [this] { _choose_shape_fill_color(); });
    } else if (family == QLatin1String("Fill")) {
        QMenu* references = menu->addMenu(QStringLiteral("Fill Reference"));
        // This combo keeps its mode as row data, so the data is compared, not the text. Without a
        // panel or data, "all" is taken as the current reference.
        const QString reference = current_data_text(p ? p->colordrop_reference : nullptr, QStringLiteral("all"));
        const std::pair<const char*, const char*> modes[] = {
            {"All Visible Layers", "all"}, {"Current Layer", "current"}, {"Reference Layers", "reference"}};
        for (const auto& [label, mode] : modes) {
            const QString value = QString::fromLatin1(mode);
            // The label is for display and the short mode is what gets applied, so the two can
            // differ, unlike in the `choices` menus.
            check(references, QString::fromLatin1(label), value == reference,
                  [this, value] { _set_fill_reference_context(value); });
        }
        QMenu* tolerances = menu->addMenu(QStringLiteral("Tolerance"));
        for (const int value : {5, 15, 30, 50, 75})
            act(tolerances, QStringLiteral("%1%").arg(value), [this, value] { _set_fill_tolerance_context(value); });
        // Captures no state: _toggle_contiguous_fill_context reads the check box when the entry is
        // chosen.
        check(menu, QStringLiteral("Contiguous Fill"), is_checked(p ? p->colordrop_contiguous : nullptr),
              [this] { _toggle_contiguous_fill_context(); });
    } else if (family == QLatin1String("Text")) {
        act(menu, QStringLiteral("Add Text Layer"), [this] { _add_text_layer(); });
        act(menu, QStringLiteral("Edit Active Text"), [this] { _edit_text_layer(); });
        act(menu, QStringLiteral("Rasterize Text Layer"), [this] { _rasterize_text_layer(); });
    } else if (family == QLatin1String("Gradient")) {
        // With just two styles the entries go straight into the menu, without a submenu.
        choices(menu, {QStringLiteral("Linear Gradient"), QStringLiteral("Radial Gradient")},
                source_text(p ? p->gradient_style_combo : nullptr),
                [this](const QString& style) { _gradient_tool_requested(style); });
        menu->addSeparator();
        act(menu, QStringLiteral("Choose Drawing Color"), [this] { _choose_color(); });
        act(menu, QStringLiteral("Choose Secondary Color"), [this] { _choose_secondary_color(); });
        act(menu, QStringLiteral("Swap Gradient Colors"), [this] { _swap_colours(); });
    } else if (family == QLatin1String("Guides")) {
        const bool enabled = is_checked(p ? p->guides_enabled_check : nullptr);
        const bool rulers = is_checked(p ? p->rulers_enabled_check : nullptr);
        // The combo's rows start at 0 and the point counts at 1, so row 1 means two points.
        // Without the combo two points are assumed; with no row selected the result is 0 and no
        // entry is checked.
        const int points = p && p->guide_mode_combo ? p->guide_mode_combo->currentIndex() + 1 : 2;
        check(menu, QStringLiteral("Perspective Guide"), enabled,
              [this, enabled] { _set_guide_context(!enabled, std::nullopt, std::nullopt); });
        QMenu* counts = menu->addMenu(QStringLiteral("Perspective Points"));
        for (const int count : {1, 2, 3}) {
            // Choosing a number of points also switches the guide on, while the ruler state is
            // passed as no value and stays unchanged.
            check(counts, QStringLiteral("%1 Point").arg(count), count == points,
                  [this, count] { _set_guide_context(true, count, std::nullopt); });
        }
        check(menu, QStringLiteral("Cross Rulers"), rulers,
              [this, rulers] { _set_guide_context(std::nullopt, std::nullopt, !rulers); });
        act(menu, QStringLiteral("Edit Guide on Canvas"), [this] { _edit_guides(); });
        act(menu, QStringLiteral("Reset Guide"), [this] { canvas->reset_guides(); });
    } else if (family == QLatin1String("Eyedropper")) {
        act(menu, QStringLiteral("Choose Drawing Color"), [this] { _choose_color(); });
        act(menu, QStringLiteral("Choose Secondary Color"), [this] { _choose_secondary_color(); });
        act(menu, QStringLiteral("Swap Primary and Secondary"), [this] { _swap_colours(); });
        act(menu, QStringLiteral("Reset Default Colors"), [this] { _default_colours(); });
        menu->addSeparator();
        act(menu, QStringLiteral("Open Color Wheel"), [this] { _show_color_wheel(); });
        act(menu, QStringLiteral("Open Color Mixer"), [this] { _show_color_mixer(); });
    } else if (family == QLatin1String("Hand")) {
        act(menu, QStringLiteral("Reset View"), [this] { _reset_view(); });
        // Like the three entries after it, this takes its mark from state of the canvas or window
        // and calls a toggle, so the click needs no captured value.
        check(menu, QStringLiteral("Flip Canvas View"), canvas && canvas->view_flip_x, [this] { _toggle_view_flip(); });
        check(menu, QStringLiteral("Resolution Gate"), show_resolution_gate, [this] { _toggle_resolution_gate(); });
        check(menu, QStringLiteral("Grid"), show_grid, [this] { _toggle_grid(); });
        check(menu, QStringLiteral("Unclipped Camera Workspace"), allow_offcanvas_workspace,
              [this] { _toggle_offcanvas_workspace(); });
        act(menu, QStringLiteral("Viewport Background Color"), [this] { _choose_viewport_color(); });
        act(menu, QStringLiteral("Canvas Background Color"), [this] { _choose_canvas_color(); });
    }
    return menu;
}

// ---- Context setters ------------------------------------------------------------

void MainWindow::_set_taper_context(std::optional<bool> start, std::optional<bool> end) {
    // Fills in what the caller left open from the panel and hands the full set to
    // _stroke_taper_changed, which applies, stores and mirrors it. Without the panel there is no
    // source for the length and sensitivity, so nothing happens.
    _guarded("Thin stroke", [&] {
        if (!properties) return;
        const PropertiesPanel& p = *properties;
        _stroke_taper_changed(start.value_or(p.start_taper_check->isChecked()),
                              end.value_or(p.end_taper_check->isChecked()), p.taper_length->value(),
                              p.pressure_sensitivity->value());
    });
}

void MainWindow::_set_selection_operation_context(const QString& operation) {
    _guarded("Selection operation", [&] {
        if (!canvas) return;
        // Moves the combo along, because the next context menu takes its check mark from there.
        if (properties) select_source_silently(properties->selection_operation_combo, operation);
        canvas->set_selection_operation(operation);
        _status(QStringLiteral("Selection operation: %1").arg(operation));
    });
}

void MainWindow::_set_shape_options_context(std::optional<bool> stroke, std::optional<bool> fill) {
    _guarded("Shape options", [&] {
        if (!canvas || !properties) return;
        const PropertiesPanel& p = *properties;
        // An option without a value leaves its box alone. The boxes are updated before both are
        // read back below, so the canvas receives the new state of one and the present state of
        // the other.
        if (stroke) _set_widget_value_safely(p.shape_stroke_check, *stroke);
        if (fill) _set_widget_value_safely(p.shape_fill_check, *fill);
        // The chosen fill colour is kept as a dynamic property on the button. If it is missing,
        // not convertible to a colour or invalid, the canvas's drawing colour is used instead.
        const QVariant chosen = p.shape_fill_button ? p.shape_fill_button->property("shapeColor") : QVariant();
        QColor colour = chosen.canConvert<QColor>() ? chosen.value<QColor>() : QColor();
        if (!colour.isValid()) colour = canvas->color();
        canvas->set_shape_options(p.shape_stroke_check->isChecked(), p.shape_fill_check->isChecked(), colour);
        _sync_tools();
    });
}

void MainWindow::_set_fill_reference_context(const QString& mode) {
    _guarded("Fill reference", [&] {
        if (!properties) return;
        const PropertiesPanel& p = *properties;
        // findData() gives -1 for a mode the combo does not list. The combo then keeps its row,
        // but the mode is still applied and stored below.
        const int row = p.colordrop_reference->findData(mode);
        if (row >= 0) {
            const QSignalBlocker blocker(p.colordrop_reference);
            p.colordrop_reference->setCurrentIndex(row);
        }
        // The fill options are set as one group, so the five values not being changed are read
        // from the panel. The mode comes from the argument and does not depend on the combo having
        // a matching row.
        _colordrop_options_changed(p.colordrop_threshold->value(), p.colordrop_gap->value(),
                                   p.colordrop_contiguous->isChecked(), mode, p.colordrop_expand->value(),
                                   p.colordrop_feather->value());
        _status(QStringLiteral("Fill reference: ") + fill_reference_words(mode));
    });
}

void MainWindow::_set_fill_tolerance_context(int value) {
    _guarded("Fill tolerance", [&] {
        if (!properties) return;
        const PropertiesPanel& p = *properties;
        _set_widget_value_safely(p.colordrop_threshold, value);
        // The slider's signal was blocked, so the label beside it has to be set here.
        p.colordrop_threshold_label->setText(QStringLiteral("%1%").arg(value));
        // The new tolerance is passed directly; the reference is read as row data, with "all" when
        // there is none.
        _colordrop_options_changed(value, p.colordrop_gap->value(), p.colordrop_contiguous->isChecked(),
                                   current_data_text(p.colordrop_reference, QStringLiteral("all")),
                                   p.colordrop_expand->value(), p.colordrop_feather->value());
        _status(QStringLiteral("Fill tolerance: %1%").arg(value));
    });
}

void MainWindow::_toggle_contiguous_fill_context() {
    _guarded("Contiguous Fill", [&] {
        if (!properties) return;
        const PropertiesPanel& p = *properties;
        // Read at the time of the call, so the result is the opposite of what the box shows now,
        // even if it changed after the menu was built.
        const bool contiguous = !p.colordrop_contiguous->isChecked();
        _set_widget_value_safely(p.colordrop_contiguous, contiguous);
        _colordrop_options_changed(p.colordrop_threshold->value(), p.colordrop_gap->value(), contiguous,
                                   current_data_text(p.colordrop_reference, QStringLiteral("all")),
                                   p.colordrop_expand->value(), p.colordrop_feather->value());
        _status(contiguous ? QStringLiteral("Contiguous fill enabled") : QStringLiteral("Contiguous fill disabled"));
    });
}

// Changes the parts of the guide options that are given and takes the others from the panel. The
// widgets are updated silently first, then the complete set goes to _guide_options_changed once,
// not once per widget.
void MainWindow::_set_guide_context(std::optional<bool> enabled, std::optional<int> points,
                                    std::optional<bool> rulers) {
    _guarded("Perspective guide", [&] {
        if (!properties) return;
        const PropertiesPanel& p = *properties;
        const bool on = enabled.value_or(p.guides_enabled_check->isChecked());
        const bool cross = rulers.value_or(p.rulers_enabled_check->isChecked());
        // Row plus one is the point count, held to 1..3. A combo without a selected row has index
        // -1, which gives 0 and is raised to 1.
        const int count = std::clamp(points.value_or(p.guide_mode_combo->currentIndex() + 1), 1, 3);
        _set_widget_value_safely(p.guides_enabled_check, on);
        _set_widget_value_safely(p.rulers_enabled_check, cross);
        {
            // _set_widget_value_safely has no branch for combos, so the signals are blocked by
            // hand. The inner scope ends the block before the options are applied.
            const QSignalBlocker blocker(p.guide_mode_combo);
            p.guide_mode_combo->setCurrentIndex(count - 1);
        }
        _guide_options_changed(on, count, cross);
    });
}

// ---- Brush, fill and guide options ----------------------------------------------

void MainWindow::_pressure_options_changed(double curve, double smoothing, bool tilt_enabled) {
    // The option handlers from here on share one path: apply to the canvas, store in the settings,
    // mirror in the panel where it has matching widgets. Canvas, settings and panel may each be
    // absent without stopping the others.
    _guarded("Pressure options", [&] {
        if (canvas) canvas->set_pressure_options(curve, smoothing, tilt_enabled);
        store(settings.get(), "creative/pressureCurve", curve);
        store(settings.get(), "creative/pressureSmoothing", smoothing);
        store(settings.get(), "creative/tiltEnabled", tilt_enabled);
        if (properties) {
            _set_widget_value_safely(properties->pressure_curve, curve);
            // The smoothing is a fraction, while its widget shows whole percent. Rounding matters
            // because 0.29 * 100.0 comes out just below 29 in floating point and would be cut to
            // 28. The curve above is passed unscaled.
            _set_widget_value_safely(properties->pressure_smoothing, round_half_even(smoothing * 100.0));
            _set_widget_value_safely(properties->tilt_check, tilt_enabled);
        }
        _sync_tools();
    });
}

void MainWindow::_pressure_dynamics_changed(bool size_enabled, bool opacity_enabled, int minimum_size,
                                            int minimum_opacity) {
    _guarded("Pressure dynamics", [&] {
        // The two minimums go to the canvas, the settings and the panel as the same whole numbers,
        // so no conversion is needed between them.
        if (canvas) canvas->set_pressure_dynamics(size_enabled, opacity_enabled, minimum_size, minimum_opacity);
        store(settings.get(), "creative/sizePressure", size_enabled);
        store(settings.get(), "creative/opacityPressure", opacity_enabled);
        store(settings.get(), "creative/minimumPressureSize", minimum_size);
        store(settings.get(), "creative/minimumPressureOpacity", minimum_opacity);
        if (properties) {
            // Mirrored with signals blocked; an ordinary setChecked() or setValue() could lead
            // back into this handler for each widget that changes.
            _set_widget_value_safely(properties->size_pressure_check, size_enabled);
            _set_widget_value_safely(properties->opacity_pressure_check, opacity_enabled);
            _set_widget_value_safely(properties->minimum_pressure_size, minimum_size);
            _set_widget_value_safely(properties->minimum_pressure_opacity, minimum_opacity);
        }
        _sync_tools();
    });
}

void MainWindow::_stroke_taper_changed(bool start_enabled, bool end_enabled, int length_percent,
                                       int sensitivity_percent) {
    _guarded("Stroke taper", [&] {
        if (canvas) canvas->set_stroke_taper(start_enabled, end_enabled, length_percent, sensitivity_percent);
        store(settings.get(), "creative/startTaper", start_enabled);
        store(settings.get(), "creative/endTaper", end_enabled);
        store(settings.get(), "creative/taperLength", length_percent);
        store(settings.get(), "creative/pressureSensitivity", sensitivity_percent);
        if (properties) {
            // When the call comes from _set_taper_context, the check boxes show the old state up
            // to this point, and the next context menu reads its marks from them.
            _set_widget_value_safely(properties->start_taper_check, start_enabled);
            _set_widget_value_safely(properties->end_taper_check, end_enabled);
            _set_widget_value_safely(properties->taper_length, length_percent);
            _set_widget_value_safely(properties->pressure_sensitivity, sensitivity_percent);
        }
        _sync_tools();
    });
}

void MainWindow::_brush_opacity_changed(int value) {
    _guarded("Brush opacity", [&] {
        if (canvas) canvas->set_brush_opacity(value);
        store(settings.get(), "creative/brushOpacity", value);
        // Needed for the opacity entries of the context menu, which call this method without
        // touching the panel's own control.
        if (properties) _set_widget_value_safely(properties->brush_opacity, value);
        _sync_tools();
    });
}

void MainWindow::_stamp_recolor_changed(bool enabled) {
    _guarded("Stamp recolour", [&] {
        if (canvas) canvas->set_stamp_recolor_enabled(enabled);
        // Stored without mirroring a widget here; the status line and _sync_tools carry the change
        // to the interface.
        store(settings.get(), "creative/recolorStampWithBrushColor", enabled);
        _status(QStringLiteral("Stamp recolour mode ") +
                (enabled ? QStringLiteral("enabled") : QStringLiteral("disabled; source colours preserved")));
        _sync_tools();
    });
}

void MainWindow::_brush_dynamics_changed(double flow, double spacing, double streamline, double scatter,
                                         double rotation_jitter, bool follow_stroke_rotation) {
    _guarded("Brush dynamics", [&] {
        if (canvas)
            canvas->set_brush_dynamics(flow, spacing, streamline, scatter, rotation_jitter, follow_stroke_rotation);
        store(settings.get(), "creative/flow", flow);
        store(settings.get(), "creative/spacing", spacing);
        store(settings.get(), "creative/streamline", streamline);
        store(settings.get(), "creative/scatter", scatter);
        // The value is the rotation jitter although the key just says rotation. Code that reads
        // the settings has to use this same key, so renaming it would lose stored values.
        store(settings.get(), "creative/rotation", rotation_jitter);
        store(settings.get(), "creative/followStrokeRotation", follow_stroke_rotation);
        _sync_tools();
    });
}

void MainWindow::_brush_advanced_changed(const AdvancedDynamicsOptions& settings_in) {
    _guarded("Advanced brush dynamics", [&] {
        // Completes the incoming options so that the canvas and the settings receive a full set. A
        // field without a value is reset to its default; the previous value is not kept. The
        // dereferences below rely on every field having been filled here.
        AdvancedDynamicsOptions values;
        values.size_jitter = settings_in.size_jitter.value_or(0.0);
        values.opacity_jitter = settings_in.opacity_jitter.value_or(0.0);
        // The one default that is not plainly neutral: a missing tilt influence becomes 0.28,
        // where jitters and rotation become 0 and the texture factors 1.
        values.tilt_influence = settings_in.tilt_influence.value_or(0.28);
        values.texture_override = settings_in.texture_override.value_or(QString());
        values.texture_scale = settings_in.texture_scale.value_or(1.0);
        values.texture_strength = settings_in.texture_strength.value_or(1.0);
        values.texture_contrast = settings_in.texture_contrast.value_or(1.0);
        values.texture_rotation = settings_in.texture_rotation.value_or(0.0);
        if (canvas) canvas->set_brush_advanced_dynamics(values);
        QSettings* s = settings.get();
        store(s, "creative/sizeJitter", *values.size_jitter);
        store(s, "creative/opacityJitter", *values.opacity_jitter);
        store(s, "creative/tiltInfluence", *values.tilt_influence);
        // The override is a texture name, not a number. The import and removal of a custom grain
        // write the same key, so whichever runs last decides the stored value.
        store(s, "creative/textureOverride", *values.texture_override);
        store(s, "creative/textureScale", *values.texture_scale);
        store(s, "creative/textureStrength", *values.texture_strength);
        store(s, "creative/textureContrast", *values.texture_contrast);
        store(s, "creative/textureRotation", *values.texture_rotation);
        if (canvas) canvas->update();
    });
}

void MainWindow::_colordrop_options_changed(int threshold, int gap_close, bool contiguous,
                                            const QString& reference_mode, int expand, int feather) {
    _guarded("Fill options", [&] {
        // Takes the six fill options together, so a caller that changes one must pass the present
        // values of the other five, as the fill context setters above do.
        if (canvas) canvas->set_colordrop_options(threshold, gap_close, contiguous, reference_mode, expand, feather);
        QSettings* s = settings.get();
        store(s, "creative/colorDropThreshold", threshold);
        store(s, "creative/colorDropGap", gap_close);
        store(s, "creative/colorDropContiguous", contiguous);
        store(s, "creative/colorDropReference", reference_mode);
        store(s, "creative/colorDropExpand", expand);
        store(s, "creative/colorDropFeather", feather);
        // Of the widgets, only the header field is updated here. The context setters have already
        // moved the panel's own controls before they call this method.
        _set_widget_value_safely(header_tolerance_spin, threshold);
    });
}

void MainWindow::_set_brush_size_direct(double size) {
    _guarded("Brush size", [&] {
        if (!canvas) return;
        // This exact size lasts only if there is no slider. With one, the call to _size_changed
        // below replaces it by the size of the slider's position.
        canvas->set_brush_size(size);
        if (!properties || !properties->size_slider) return;
        // The slider's nearest step is the size that stays in effect.
        _set_widget_value_safely(properties->size_slider, brush_to_slider(size));
        // Called directly because the slider was moved with its signals blocked. It also updates
        // the size label and the header field, so these show the size that was really set.
        _size_changed(properties->size_slider->value());
    });
}

void MainWindow::_import_custom_stamp() {
    _guarded("Import Custom Stamp", [&] {
        if (!canvas) return;
        const QString path = dialogs().open_file_name(this, QStringLiteral("Import Custom Stamp"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp)"), nullptr);
        // An empty path means the dialog was cancelled, which is not reported as a failure.
        if (path.isEmpty()) return;
        // The path is stored only after the canvas has accepted the image, so a failed choice
        // leaves the earlier stored path in the settings.
        if (!canvas->load_custom_stamp(path)) {
            dialogs().warning(this, QStringLiteral("Custom Stamp"),
                              QStringLiteral("The selected image could not be loaded."));
            return;
        }
        store(settings.get(), "creative/customStampPath", path);
        _sync_tools();
        _status(QStringLiteral("Custom stamp loaded. Adjust spacing, scatter, and rotation in Brush Studio."));
    });
}

// Gives the one place where the normalized grain is kept. The name is fixed, so each import
// replaces the copy before it, and _clear_custom_texture can recognise that copy by its path.
QString MainWindow::_custom_texture_storage_path() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (base.isEmpty()) base = QDir::home().filePath(QStringLiteral(".ombrevale2d"));
    const QString folder = QDir(base).filePath(QStringLiteral("brush_textures"));
    // Creates missing parent folders as well and succeeds if the folder exists. The result is not
    // used here; if the folder cannot be made, opening the file fails later and the import reports
    // it.
    QDir().mkpath(folder);
    return QDir(folder).filePath(QStringLiteral("custom_grain.png"));
}

// Loads the picked grain into the brush, keeps a normalized copy, then brings brush path, settings
// and Brush Studio in line. Cancelling, or an image that cannot be loaded, ends before anything is
// stored.
void MainWindow::_import_custom_texture() {
    _guarded("Import Custom Brush Texture", [&] {
        if (!canvas) return;
        const QString path =
            dialogs().open_file_name(this, QStringLiteral("Import Custom Brush Grain"), QString(),
                                     QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff)"), nullptr);
        if (path.isEmpty()) return;
        // Placed before the load, so the panel holds the brush's present options by the time its
        // texture entry is changed further down.
        mirror_brush_in_studio(floating_brush_panel, canvas);
        if (!canvas->load_custom_texture(path)) {
            dialogs().warning(this, QStringLiteral("Custom Grain"),
                              QStringLiteral("The selected texture could not be normalized and loaded."));
            return;
        }
        QString stored = _custom_texture_storage_path();
        // Written aside and renamed, so a failed write leaves the previous copy whole.
        QSaveFile file(stored);
        // What is written is the texture held by the brush, not the picked file. The conditions
        // run in order and stop at the first failure, so commit() is reached only after a complete
        // write; without it QSaveFile drops the temporary file.
        const bool saved =
            file.open(QIODevice::WriteOnly) && canvas->brush.custom_texture().save(&file, "PNG") && file.commit();
        if (!saved) {
            dialogs().warning(this, QStringLiteral("Custom Grain"),
                              QStringLiteral("The texture loaded for this session, but its normalized copy could "
                                             "not be saved."));
            // The grain stays usable without the copy. The picked file's path takes its place in
            // the brush, the settings and the panel.
            stored = path;
        }
        canvas->brush.set_custom_texture_path(stored);
        // Saved imports share one file path, so the path alone cannot tell a new grain from the
        // old. Clearing the cache keeps textures made from the previous grain from being used
        // again.
        canvas->brush.texture_cache().clear();
        store(settings.get(), "creative/customTexturePath", stored);
        // Written together with the path: the path says where the grain is, the override says that
        // it is in use. _clear_custom_texture resets both.
        store(settings.get(), "creative/textureOverride", QStringLiteral("custom"));
        if (floating_brush_panel) {
            floating_brush_panel->set_texture_override(QStringLiteral("custom"));
            floating_brush_panel->set_custom_texture_status(stored);
        }
        _sync_tools();
        _status(QStringLiteral("Custom brush grain loaded and applied to compatible pencil and brush presets"));
    });
}

// Undoes an import in the brush, the settings and the panel, and deletes the stored copy last,
// once none of them refers to it any more.
void MainWindow::_clear_custom_texture() {
    _guarded("Remove Custom Brush Texture", [&] {
        if (!canvas) return;
        mirror_brush_in_studio(floating_brush_panel, canvas);
        canvas->clear_custom_texture();
        const QString key = QStringLiteral("creative/customTexturePath");
        // Read before the key is removed, because the decision about deleting the file needs it.
        // Both sides are cleaned for that comparison, so "a/./b" and "a/b" count as the same path.
        const QString stored = settings ? settings->value(key).toString() : QString();
        if (settings) settings->remove(key);
        store(settings.get(), "creative/textureOverride", QString());
        if (floating_brush_panel) {
            floating_brush_panel->set_texture_override(QString());
            floating_brush_panel->set_custom_texture_status(QString());
        }
        // Only the program's own copy is deleted, never a file the artist picked.
        if (!stored.isEmpty() && QDir::cleanPath(stored) == QDir::cleanPath(_custom_texture_storage_path()) &&
            QFileInfo(stored).isFile()) {
            // If the earlier import could not save its copy, the settings held the picked file's
            // path. That path does not match the storage path, so the artist's file never reaches
            // this line.
            QFile::remove(stored);
        }
        _sync_tools();
        _status(QStringLiteral("Custom brush grain removed"));
    });
}

void MainWindow::_gradient_tool_requested(const QString& style) {
    _guarded("Gradient", [&] {
        if (!canvas) return;
        // Keeps the combo on the requested style, so a later _select_family for gradients asks for
        // the same one again.
        if (properties) select_source_silently(properties->gradient_style_combo, style);
        // Takes the window's secondary colour along with the style. No tool mode is set here,
        // unlike in the selection commands.
        canvas->set_gradient_options(style, secondary_color);
        _sync_tools();
        _status(QStringLiteral("Drag on the canvas to apply the gradient. Active selections constrain the result."));
    });
}

void MainWindow::_guide_options_changed(bool enabled, int mode, bool rulers) {
    _guarded("Perspective guide", [&] {
        if (canvas) {
            canvas->set_guide_options(enabled, mode, rulers);
            // Editing makes no sense once the guide is off, so the tool falls back to drawing.
            // Other tools are left alone.
            if (!enabled && canvas->tool_mode() == QLatin1String("guide_edit"))
                canvas->set_tool_mode(QStringLiteral("draw"));
        }
        store(settings.get(), "creative/perspectiveGuides", enabled);
        // The stored number is the point count, 1 to 3 as sent by _set_guide_context, not the
        // combo's row, which is one less.
        store(settings.get(), "creative/guideMode", mode);
        store(settings.get(), "creative/crossRulers", rulers);
        _sync_tools();
    });
}

void MainWindow::_edit_guides() {
    _guarded("Edit Perspective Guide", [&] {
        if (!canvas || !properties) return;
        const PropertiesPanel& p = *properties;
        // Live signal: switching the guide on runs and saves the guide options.
        p.guides_enabled_check->setChecked(true);
        // Needed for a guide that was already on: setChecked() emits nothing when the state does
        // not change, so the options would not have reached the canvas through the signal.
        canvas->set_guide_options(true, p.guide_mode_combo->currentIndex() + 1, p.rulers_enabled_check->isChecked());
        // Set last, with the guide already on, because _guide_options_changed leaves this mode
        // again whenever it is told that the guide is off.
        canvas->set_tool_mode(QStringLiteral("guide_edit"));
        _sync_tools();
        _status(QStringLiteral("Drag yellow/magenta vanishing points, or drag elsewhere to move the horizon."));
    });
}

}  // namespace ov
