// The header tool strip.

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include "core/brushes/brush_presets.h"
#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/numeric.h"
#include "core/playback/playback_controller.h"
#include "core/theme/theme.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/view_rules.h"
#include "ui/toolbar/icons.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// Fills the top strip, in the order of the code, with file and edit commands, tool choices, brush
// and colour controls and playback. Actions are made by _header_action, which sends each trigger
// through run_command. The combo and spin boxes are given their starting values before they are
// connected, so filling them runs no handler. Those values come from the canvas and the properties
// panel where these exist; a control built without them keeps its default. The widgets that change
// later are kept in members, and _update_header_color_buttons redraws the colour swatches.
void MainWindow::_build_top_toolbar() {
    using W = MainWindow;
    auto* bar = new QToolBar(QStringLiteral("Tool Strip"), this);
    // QMainWindow tells toolbars apart by object name when it saves and restores its state, and
    // style sheets can select by it.
    bar->setObjectName(QStringLiteral("HeaderToolStrip"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // Keeps a right click on the strip from reaching the main window's own menu, which could hide
    // the toolbar.
    bar->setContextMenuPolicy(Qt::PreventContextMenu);
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->setIconSize(QSize(24, 24));
    addToolBar(Qt::TopToolBarArea, bar);
    header_toolbar = bar;

    // A handler by member; results (a save's success, a key's) are not the strip's concern.
    const auto call = [this](auto method) { return [this, method] { (this->*method)(); }; };
    const auto command = [&](const char* text, const char* icon, std::function<void()> callback, const char* key = "") {
        QAction* action =
            _header_action(bar, QString::fromUtf8(text), QIcon(), std::move(callback), QString::fromLatin1(key));
        set_painted_icon(action, PaintedIconSource::action, QString::fromLatin1(icon));
        return action;
    };

    command("New", "new", call(&W::_new_project), "Ctrl+N");
    command("Open", "open", call(&W::_open_project), "Ctrl+O");
    command("Project Manager", "open", call(&W::_project_manager), "Ctrl+Shift+O");
    command("Save", "save", call(&W::_save_project), "Ctrl+S");
    bar->addSeparator();
    command("Undo", "undo", call(&W::_undo), "Ctrl+Z");
    command("Redo", "redo", call(&W::_redo), "Ctrl+Y");
    command("Copy Frames", "copy", call(&W::_copy_keys), "Alt+C");
    command("Cut Frames", "cut", call(&W::_cut_keys), "Alt+X");
    command("Paste Frames", "paste", call(&W::_paste_keys), "Alt+V");
    command("Canvas Transfer", "duplicate_layer", call(&W::_copy_merged_canvas), "Ctrl+Alt+Shift+C");
    command("Delete", "delete", call(&W::_delete_timeline_keys), "Delete");
    command("Import", "import", call(&W::_import_image));
    command("Secondary Reference", "open", call(&W::_add_secondary_reference));
    command("Reset View", "zoom", call(&W::_reset_view), "Home");
    command("Design Studio", "canvas", call(&W::_show_design_studio), "Ctrl+Shift+D");
    bar->addSeparator();

    header_tool_group = new QActionGroup(this);
    header_tool_group->setExclusive(true);
    for (const ToolFamily& entry : TOOL_FAMILIES) {
        const QString family = QString::fromLatin1(entry.id);
        // The rail's short "Pick" is spelled out on the strip.
        const QString label = family == QLatin1String("Eyedropper") ? family : QString::fromLatin1(entry.label);
        // `family` is captured by value, since the handler outlives this turn of the loop.
        const auto select = [this, family] { _select_family(family); };
        QAction* action = _header_action(bar, label, QIcon(), select, QString::fromLatin1(entry.shortcut), true);
        set_painted_icon(action, PaintedIconSource::tool, family);
        header_tool_group->addAction(action);
        header_tool_actions[family] = action;
        // A button exists only once the action is on the bar, which _header_action has seen to.
        if (QWidget* button = bar->widgetForAction(action)) _attach_tool_context_button(button, family);
    }
    bar->addSeparator();

    canvas_color_action = command("Canvas Color", "canvas", call(&W::_choose_canvas_color));
    // The handler reads the state through the member, not through a captured pointer, because the
    // action does not exist yet when the lambda is made.
    transparent_action = _header_action(
        bar, QStringLiteral("Transparent"), QIcon(), [this] { _transparent_changed(transparent_action->isChecked()); },
        QString(), true);
    set_painted_icon(transparent_action, PaintedIconSource::action, QStringLiteral("transparent"));
    // setChecked emits toggled but not triggered, so setting the starting state does not call
    // _transparent_changed.
    transparent_action->setChecked(project && project->transparent_background);
    transparent_action->setToolTip(QStringLiteral("Transparent canvas background"));

    bar->addWidget(_toolbar_label(QStringLiteral("Workspace")));
    workspace_combo = new QComboBox(bar);
    workspace_combo->setMinimumContentsLength(16);
    workspace_combo->setMaximumWidth(180);
    for (const char* item : WORKSPACE_PRESETS) workspace_combo->addItem(QString::fromLatin1(item));
    set_combo_source_text(workspace_combo, workspace_preset);
    // The text carried by the signal is ignored and the source text read back, since the visible
    // entry may be a translation. The brush box below does the same.
    connect(workspace_combo, &QComboBox::currentTextChanged, this, [this] {
        run_command(this, QStringLiteral("Change the workspace"),
                    [this] { _set_workspace_preset(combo_source_text(workspace_combo)); });
    });
    bar->addWidget(workspace_combo);

    bar->addWidget(_toolbar_label(QStringLiteral("Brush")));
    header_brush_combo = new QComboBox(bar);
    header_brush_combo->setMaximumWidth(145);
    for (const BrushPreset& preset : BRUSH_PRESETS) header_brush_combo->addItem(QString::fromUtf8(preset.name));
    if (canvas) set_combo_source_text(header_brush_combo, canvas->brush_preset());
    connect(header_brush_combo, &QComboBox::currentTextChanged, this, [this] {
        run_command(this, QStringLiteral("Choose a brush"),
                    [this] { _set_preset(combo_source_text(header_brush_combo)); });
    });
    bar->addWidget(header_brush_combo);

    bar->addWidget(_toolbar_label(QStringLiteral("Size")));
    header_size_spin = new QDoubleSpinBox(bar);
    header_size_spin->setRange(0.1, 1000.0);
    header_size_spin->setDecimals(1);
    header_size_spin->setSingleStep(1.0);
    header_size_spin->setSuffix(QStringLiteral(" px"));
    header_size_spin->setMaximumWidth(92);
    if (canvas) header_size_spin->setValue(canvas->brush.size());
    connect(header_size_spin, &QDoubleSpinBox::valueChanged, this, [this](double value) {
        // `value` is captured by reference, which holds only as long as run_command calls the
        // function before it returns.
        run_command(this, QStringLiteral("Change the brush size"), [&] { _set_brush_size_direct(value); });
    });
    bar->addWidget(header_size_spin);

    bar->addWidget(_toolbar_label(QStringLiteral("Opacity")));
    header_opacity_spin = new QSpinBox(bar);
    header_opacity_spin->setRange(1, 100);
    header_opacity_spin->setSuffix(QStringLiteral(" %"));
    header_opacity_spin->setMaximumWidth(78);
    // The brush keeps a fraction and the box shows percent: 0.125 becomes 12.5, which rounds half
    // to even and shows 12. The range starts at 1, so a fraction that rounds to 0 shows as 1.
    if (canvas) header_opacity_spin->setValue(round_half_even(canvas->brush.brush_opacity() * 100.0));
    connect(header_opacity_spin, &QSpinBox::valueChanged, this, [this](int value) {
        run_command(this, QStringLiteral("Change the brush opacity"), [&] { _brush_opacity_changed(value); });
    });
    bar->addWidget(header_opacity_spin);

    bar->addWidget(_toolbar_label(QStringLiteral("Tolerance")));
    header_tolerance_spin = new QSpinBox(bar);
    header_tolerance_spin->setRange(0, 100);
    header_tolerance_spin->setMaximumWidth(66);
    if (properties && properties->colordrop_threshold)
        header_tolerance_spin->setValue(properties->colordrop_threshold->value());
    // The slider's own change handling applies the value to the fill.
    connect(header_tolerance_spin, &QSpinBox::valueChanged, this, [this](int value) {
        run_command(this, QStringLiteral("Change the fill tolerance"), [&] {
            // Setting a slider to the value it already has emits nothing, so a change mirrored
            // between the two controls comes to rest.
            if (properties && properties->colordrop_threshold) properties->colordrop_threshold->setValue(value);
        });
    });
    bar->addWidget(header_tolerance_spin);

    // The tooltip doubles as the command's name. The click handler keeps the pointer, not a copy
    // of the text, so callers must pass string literals.
    const auto colour_button = [&](const char* text, const char* tooltip, void (W::*handler)()) {
        auto* button = new QToolButton(bar);
        button->setText(QString::fromLatin1(text));
        button->setToolTip(QString::fromLatin1(tooltip));
        button->setFixedSize(34, 28);
        connect(button, &QToolButton::clicked, this, [this, handler, tooltip] {
            run_command(this, QString::fromLatin1(tooltip), [&] { (this->*handler)(); });
        });
        bar->addWidget(button);
        return button;
    };
    header_fg_button = colour_button("FG", "Choose Drawing Colour", &W::_choose_color);
    header_bg_button = colour_button("BG", "Choose Secondary Colour", &W::_choose_secondary_color);

    theme_action = command("Theme", "theme", call(&W::_cycle_interface_theme));
    // The source text too, so that the translation pass starts from it.
    const QString theme_tooltip = QStringLiteral("Appearance: ") + theme_label(normalize_theme(interface_theme));
    theme_action->setProperty(SOURCE_TOOLTIP_PROPERTY, theme_tooltip);
    theme_action->setToolTip(theme_tooltip);
    bar->addSeparator();

    command("Previous", "previous", call(&W::_previous_frame), "Left");
    command("Set Key", "key", call(&W::_set_animation_key), "K");
    // The controller is looked up at each press, so the strip can be built while there is none,
    // and the button then does nothing.
    const auto toggle_playback = [this] {
        if (playback) playback->toggle();
    };
    play_action = command("Play", "play", toggle_playback, "Shift+Space");
    command("Next", "next", call(&W::_next_frame), "Right");
    frame_label = new QLabel(QStringLiteral("Frame 1 / 120"), bar);
    frame_label->setMinimumWidth(90);
    bar->addWidget(frame_label);

    // Comes after both colour buttons have been made, because it returns at once while either is
    // missing.
    _update_header_color_buttons();
}

// Makes an action owned by the window and puts it on `toolbar`, if one is given. An empty callback
// is accepted and leaves the trigger without effect.
QAction* MainWindow::_header_action(QToolBar* toolbar, const QString& text, const QIcon& icon,
                                    std::function<void()> callback, const QString& shortcut, bool checkable) {
    auto* action = new QAction(icon, text, this);
    action->setCheckable(checkable);
    // "Undo" with "Ctrl+Z" gives "Undo (Ctrl+Z)". The shortcut goes into the hint only; no key is
    // bound to the action here, so a new text in this place changes what is shown and not what a
    // key does.
    const QString tip = shortcut.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, shortcut);
    action->setToolTip(tip);
    action->setStatusTip(tip);
    // The checked state that triggered carries is dropped, so the handler of a checkable action
    // has to ask the action itself.
    connect(action, &QAction::triggered, this, [this, text, callback = std::move(callback)] {
        if (callback) run_command(this, text, callback);
    });
    if (toolbar) toolbar->addAction(action);
    return action;
}

QLabel* MainWindow::_toolbar_label(const QString& text) {
    // Made without a parent: the toolbar takes it over in addWidget, and a label that is never
    // added stays with the caller.
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("MutedLabel"));
    label->setContentsMargins(4, 0, 1, 0);
    return label;
}

QIcon MainWindow::_header_swatch_icon(const QColor& color) {
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents, and the rounded corners are never painted, so it is
    // cleared first.
    pixmap.fill(Qt::transparent);
    {
        // The painter ends with this scope, before the icon takes the pixmap.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(QStringLiteral("#7D8793")), 1));
        // An invalid colour, as passed when there is no canvas, is shown as black.
        painter.setBrush(color.isValid() ? color : QColor(QStringLiteral("#000000")));
        // The square runs from 1 to 15 in a pixmap of 16, and its pen reaches half a pixel further
        // out, from 0.5 to 15.5, so the outline is not cut off at the edge.
        painter.drawRoundedRect(QRectF(1, 1, 14, 14), 3, 3);
    }
    return QIcon(pixmap);
}

void MainWindow::_update_header_color_buttons() {
    if (!header_fg_button || !header_bg_button) return;
    header_fg_button->setIcon(_header_swatch_icon(canvas ? canvas->color() : QColor()));
    // By default a tool button that has an icon shows only that, and the letters FG and BG would
    // disappear.
    header_fg_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_bg_button->setIcon(_header_swatch_icon(secondary_color));
    header_bg_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace ov
