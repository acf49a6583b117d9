// The floating-only dock policy, the tool windows of the main window and the
// restore of saved tool settings.

#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QPointer>
#include <QTimer>

#include "core/canvas/raster_canvas.h"
#include "core/numeric.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/design_studio_panel/design_studio_panel.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/tool_window_factory.h"
#include "ui/toolbar/ghosting_panel.h"

namespace ov {

// Keeps every dock passed through these calls floating and builds the tool windows that hold the
// colour, brush, ghosting, library and design panels. Adding or restoring a dock runs Qt's own
// step first and then the policy, which floats the dock and watches for it being docked again.
// Each build method creates a panel, wraps it in a hidden window through make_tool_window and
// connects its signals, most of them to slots of the main window. The show methods later bring
// that window up, some after pushing fresh state into the panel. Panels and windows are shared
// through members, and the show methods accept one that is still null.
void MainWindow::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock) {
    QMainWindow::addDockWidget(area, dock);
    _force_dock_floating_only(dock);
}

// Both overloads hide the QMainWindow functions, which are not virtual. The policy therefore
// applies to calls made through a MainWindow, while a call through a QMainWindow pointer would
// dock without it.
void MainWindow::addDockWidget(Qt::DockWidgetArea area, QDockWidget* dock, Qt::Orientation orientation) {
    QMainWindow::addDockWidget(area, dock, orientation);
    _force_dock_floating_only(dock);
}

// Returns Qt's answer unchanged, but the policy runs whether or not a saved place was found,
// because a successful restore may have put the dock back into a docking area.
bool MainWindow::restoreDockWidget(QDockWidget* dock) {
    const bool restored = QMainWindow::restoreDockWidget(dock);
    _force_dock_floating_only(dock);
    return restored;
}

// Accepts any widget and ignores null or anything that is not a dock. It can run repeatedly on one
// dock: the flags are simply set again and the connections are made only the first time.
void MainWindow::_force_dock_floating_only(QWidget* widget) {
    auto* dock = qobject_cast<QDockWidget*>(widget);
    if (!dock) return;
    // With no allowed area a drag finds no place to drop the dock. Code can still dock it, which
    // is why the topLevelChanged handler below is needed as well.
    dock->setAllowedAreas(Qt::NoDockWidgetArea);
    // setFeatures replaces the whole set, so all three flags have to be listed. Without
    // DockWidgetFloatable the user could not keep the dock detached.
    dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                      QDockWidget::DockWidgetFloatable);
    // The dynamic property marks docks that are already connected. Qt cannot detect duplicate
    // lambda connections, so adding a dock and later restoring it would otherwise run the handler
    // twice for each change.
    if (!dock->property("ombrevaleFloatingOnly").toBool()) {
        dock->setProperty("ombrevaleFloatingOnly", true);
        // A dock dragged back into the window floats again on the next turn.
        connect(dock, &QDockWidget::topLevelChanged, dock, [this, dock](bool floating) {
            // The setFloating(true) in _refloat_dock emits this signal again with true, and this
            // return keeps that from scheduling another round.
            if (floating) return;
            // The dock is the context object of the timer, so if it is deleted before the timer
            // fires the call is dropped and the captured pointer is never used.
            QTimer::singleShot(0, dock, [this, dock] { _guarded("Float a dock", [&] { _refloat_dock(dock); }); });
        });
        // Docking, floating, showing and hiding can all change the space left for the workspace,
        // so each of them asks for a new fit.
        connect(dock, &QDockWidget::topLevelChanged, this, &MainWindow::_schedule_workspace_fit);
        connect(dock, &QDockWidget::visibilityChanged, this, &MainWindow::_schedule_workspace_fit);
    }
    // Outside the property check on purpose: a dock that is already connected may have just been
    // docked by a repeated add or a restore.
    _refloat_dock(dock);
}

// Floats the dock only if it is docked, but fits it to the screen in both cases, so a dock that
// was already floating is fitted too.
void MainWindow::_refloat_dock(QWidget* widget) {
    auto* dock = qobject_cast<QDockWidget*>(widget);
    if (!dock) return;
    if (!dock->isFloating()) dock->setFloating(true);
    _fit_floating_widget_to_screen(dock);
}

// Shared by the build methods so that their windows start alike. The size goes to the constructor,
// while the minimum is applied afterwards as the lower limit for resizing. The window is returned
// hidden, so building all tools opens nothing until a show method asks for it.
FloatingToolWindow* make_tool_window(MainWindow* window, const QString& title, QWidget* panel, const QString& name,
                                     QSize size, QSize minimum, const QString& revision) {
    auto* dock = new FloatingToolWindow(title, panel, name, window, size, revision);
    dock->setMinimumSize(minimum);
    dock->hide();
    return dock;
}

namespace {

// A null window means that tool has not been built, and the request is then ignored.
void show_tool_window(FloatingToolWindow* dock) {
    if (dock) dock->show_panel();
}

}  // namespace

void MainWindow::_hide_animation_dock() {
    if (animation_dock) animation_dock->hide();
}

void MainWindow::_build_colour_dock() {
    // The panel has to exist before its window, because make_tool_window passes it to the window's
    // constructor. The build methods below follow the same order.
    colour_panel = new ColourAdjustmentsPanel(this);
    colour_dock = make_tool_window(this, QStringLiteral("Colour and Auto Colour"), colour_panel,
                                   QStringLiteral("ProfessionalColourWindow"), {390, 700}, {280, 340});
    ColourAdjustmentsPanel* p = colour_panel;
    connect(p, &ColourAdjustmentsPanel::values_changed, this, &MainWindow::_colour_values_changed);
    connect(p, &ColourAdjustmentsPanel::edit_started, this, &MainWindow::_begin_colour_edit);
    connect(p, &ColourAdjustmentsPanel::edit_finished, this, &MainWindow::_finish_colour_edit);
    connect(p, &ColourAdjustmentsPanel::auto_requested, this, &MainWindow::_auto_colour);
    connect(p, &ColourAdjustmentsPanel::reset_requested, this, &MainWindow::_reset_colour_adjustments);
    connect(p, &ColourAdjustmentsPanel::primary_requested, this, &MainWindow::_choose_color);
    connect(p, &ColourAdjustmentsPanel::secondary_requested, this, &MainWindow::_choose_secondary_color);
    connect(p, &ColourAdjustmentsPanel::swap_requested, this, &MainWindow::_swap_colours);
    connect(p, &ColourAdjustmentsPanel::default_colors_requested, this, &MainWindow::_default_colours);
}

void MainWindow::_build_creative_docks() {
    floating_color_panel = new FloatingColorPanel(this);
    // Dialogs of the panel run through dialogs(), like those of the window itself. The lambda
    // calls dialogs() at the moment a dialog is needed, not while the dock is being built.
    floating_color_panel->run_dialog = [this](QDialog* dialog) { return dialogs().exec(dialog); };
    floating_color_dock =
        make_tool_window(this, QStringLiteral("Color Wheel"), floating_color_panel,
                         QStringLiteral("FloatingColorWheelWindow"), {238, 330}, {210, 260}, QStringLiteral("compact-color-v1"));
    FloatingColorPanel* wheel = floating_color_panel;
    // The primary colour goes straight to the canvas, while the secondary colour goes through a
    // window slot. The connection is made only if the canvas exists now and is not added later in
    // this method, so the canvas should be created before the creative docks.
    if (canvas) connect(wheel, &FloatingColorPanel::primary_changed, canvas, &RasterCanvas::set_color);
    connect(wheel, &FloatingColorPanel::secondary_changed, this, &MainWindow::_set_secondary_color);
    connect(wheel, &FloatingColorPanel::swap_requested, this, &MainWindow::_swap_colours);
    connect(wheel, &FloatingColorPanel::project_palette_changed, this, &MainWindow::_project_palette_changed);
    // The mixer is built further down, which is fine because _show_color_mixer reads the member
    // when the signal arrives, not when it is connected.
    connect(wheel, &FloatingColorPanel::mixer_requested, this, &MainWindow::_show_color_mixer);

    floating_brush_panel = new FloatingBrushPanel(this);
    floating_brush_dock =
        make_tool_window(this, QStringLiteral("Brush Studio"), floating_brush_panel,
                         QStringLiteral("FloatingBrushStudioWindow"), {258, 330}, {210, 210}, QStringLiteral("compact-v3"));
    FloatingBrushPanel* brush = floating_brush_panel;
    // The brush panel has no direct link to the canvas here. Its requests all pass through window
    // slots, unlike the primary colour of the wheel above.
    connect(brush, &FloatingBrushPanel::preset_requested, this, &MainWindow::_set_preset);
    connect(brush, &FloatingBrushPanel::size_requested, this, &MainWindow::_set_brush_size_direct);
    connect(brush, &FloatingBrushPanel::brush_opacity_requested, this, &MainWindow::_brush_opacity_changed);
    connect(brush, &FloatingBrushPanel::pressure_requested, this, &MainWindow::_pressure_options_changed);
    connect(brush, &FloatingBrushPanel::pressure_dynamics_requested, this, &MainWindow::_pressure_dynamics_changed);
    connect(brush, &FloatingBrushPanel::stroke_taper_requested, this, &MainWindow::_stroke_taper_changed);
    connect(brush, &FloatingBrushPanel::dynamics_requested, this, &MainWindow::_brush_dynamics_changed);
    connect(brush, &FloatingBrushPanel::advanced_dynamics_requested, this, &MainWindow::_brush_advanced_changed);
    connect(brush, &FloatingBrushPanel::custom_stamp_requested, this, &MainWindow::_import_custom_stamp);
    connect(brush, &FloatingBrushPanel::stamp_recolor_requested, this, &MainWindow::_stamp_recolor_changed);
    connect(brush, &FloatingBrushPanel::custom_texture_requested, this, &MainWindow::_import_custom_texture);
    connect(brush, &FloatingBrushPanel::custom_texture_clear_requested, this, &MainWindow::_clear_custom_texture);

    color_mixer_panel = new ColorMixerPanel(this);
    color_mixer_dock = make_tool_window(this, QStringLiteral("Color Mixer"), color_mixer_panel,
                                        QStringLiteral("FloatingColorMixerWindow"), {330, 310}, {250, 220});
    // A mixed colour takes the same direct route as the wheel's primary colour and has the same
    // need for an existing canvas.
    if (canvas) connect(color_mixer_panel, &ColorMixerPanel::mixed_color_requested, canvas, &RasterCanvas::set_color);
    connect(color_mixer_panel, &ColorMixerPanel::mixer_brush_requested, this, &MainWindow::_activate_color_mixer_brush);
}

void MainWindow::_build_ghosting_dock() {
    ghosting_panel = new GhostingPanel(this);
    ghosting_panel->color_dialog = [this](const QString& title, const QColor& initial) {
        // The panel supplies title then colour, while dialogs().color takes the colour first and
        // the title third, so the two are reordered here. The panel is read through the window
        // when the callback runs.
        return dialogs().color(initial, ghosting_panel, title, {});
    };
    ghosting_dock = make_tool_window(this, QStringLiteral("Ghosting / Onion Skin"), ghosting_panel,
                                     QStringLiteral("FloatingGhostingWindow"), {320, 430}, {250, 300});
    connect(ghosting_panel, &GhostingPanel::config_requested, this, &MainWindow::_onion_config_changed);
    connect(ghosting_panel, &GhostingPanel::enabled_requested, this, &MainWindow::_set_onion_enabled);
}

void MainWindow::_build_pose_shape_library_dock() {
    pose_shape_panel = new PoseShapeLibraryPanel(this);
    pose_shape_dock = make_tool_window(this, QStringLiteral("Pose & Shape Library"), pose_shape_panel,
                                       QStringLiteral("PoseShapeLibraryWindow"), {430, 650}, {270, 320});
    PoseShapeLibraryPanel* library = pose_shape_panel;
    connect(library, &PoseShapeLibraryPanel::import_requested, this, &MainWindow::_import_pose_shape_library);
    connect(library, &PoseShapeLibraryPanel::export_requested, this, &MainWindow::_export_pose_shape_library);
    connect(library, &PoseShapeLibraryPanel::save_pose_requested, this, &MainWindow::_save_library_pose);
    connect(library, &PoseShapeLibraryPanel::save_shape_requested, this, &MainWindow::_save_library_shape);
    connect(library, &PoseShapeLibraryPanel::apply_pose_requested, this, &MainWindow::_apply_library_pose);
    connect(library, &PoseShapeLibraryPanel::apply_shape_requested, this, &MainWindow::_apply_library_shape);
    connect(library, &PoseShapeLibraryPanel::import_images_requested, this, &MainWindow::_import_library_images);
    // The library hands over whole dialogs to be executed, as the colour wheel does, whereas the
    // ghosting and design panels ask only for a colour.
    library->exec_dialog = [this](QDialog* dialog) { return dialogs().exec(dialog); };
}

void MainWindow::_build_design_studio_dock() {
    design_studio_panel = new DesignStudioPanel(this);
    design_studio_panel->color_dialog = [this](const QString& title, const QColor& initial) {
        return dialogs().color(initial, design_studio_panel, title, {});
    };
    design_studio_dock = make_tool_window(this, QStringLiteral("Poster and Motion Design Studio"), design_studio_panel,
                                          QStringLiteral("PosterMotionDesignStudioWindow"), {390, 760}, {320, 430},
                                          QStringLiteral("design-studio-v1"));
    DesignStudioPanel* studio = design_studio_panel;
    // The studio only reports what was asked for. Each request ends in a window slot, so a new
    // studio signal has no effect on the design until it is connected here.
    connect(studio, &DesignStudioPanel::template_requested, this, &MainWindow::_create_design_template);
    connect(studio, &DesignStudioPanel::blank_design_requested, this, &MainWindow::_create_blank_design);
    connect(studio, &DesignStudioPanel::element_requested, this, &MainWindow::_add_design_element);
    connect(studio, &DesignStudioPanel::text_style_requested, this, &MainWindow::_add_design_text_style);
    connect(studio, &DesignStudioPanel::text_color_requested, this, &MainWindow::_apply_design_text_color);
    connect(studio, &DesignStudioPanel::background_requested, this, &MainWindow::_apply_design_background);
    connect(studio, &DesignStudioPanel::motion_requested, this, &MainWindow::_apply_design_motion);
    connect(studio, &DesignStudioPanel::align_requested, this, &MainWindow::_align_design_selection);
    connect(studio, &DesignStudioPanel::distribute_requested, this, &MainWindow::_distribute_design_selection);
    connect(studio, &DesignStudioPanel::palette_requested, this, &MainWindow::_apply_brand_palette);
    connect(studio, &DesignStudioPanel::save_template_requested, this, &MainWindow::_save_graphic_template);
    connect(studio, &DesignStudioPanel::open_template_requested, this, &MainWindow::_open_graphic_template);
}

void MainWindow::_show_colour_adjustments() {
    _guarded("Show the colour adjustments", [&] { show_tool_window(colour_dock); });
}

void MainWindow::_show_color_wheel() {
    _guarded("Show the colour wheel", [&] { show_tool_window(floating_color_dock); });
}

void MainWindow::_show_brush_studio() {
    _guarded("Show Brush Studio", [&] { show_tool_window(floating_brush_dock); });
}

void MainWindow::_show_color_mixer() {
    _guarded("Show the colour mixer", [&] {
        // The two colours live in different places: the primary in the canvas and the secondary in
        // the window. They are copied into the mixer on every opening, before it appears. Without
        // a canvas the mixer still opens, with the colours it already had.
        if (color_mixer_panel && canvas) color_mixer_panel->set_colors(canvas->color(), secondary_color);
        show_tool_window(color_mixer_dock);
    });
}

void MainWindow::_activate_color_mixer_brush() {
    // This text is the preset name given to _set_preset, not a caption, and its spelling differs
    // from the window title "Color Mixer". Changing one does not call for changing the other.
    _guarded("Use the colour mixer brush", [&] { _set_preset(QStringLiteral("Colour Mixer")); });
}

void MainWindow::_show_animation_controls() {
    _guarded("Show the animation controls", [&] {
        show_tool_window(animation_dock);
        // The transform-key panel's target selector takes the focus once that
        // panel exists.
        if (animation_dock && animation_panel) {
            // The search covers all levels below the dock and matches both the type and the object
            // name. Renaming that combo box would make the result null, and the focus would then
            // stay where it is.
            if (auto* target = animation_dock->findChild<QComboBox*>(QStringLiteral("target")))
                target->setFocus(Qt::ShortcutFocusReason);
        }
    });
}

void MainWindow::_show_ghosting_tools() {
    _guarded("Show the ghosting tools", [&] {
        // Synchronised before showing, so the window opens with the canvas's present onion skin
        // values and not those of an earlier visit.
        _sync_ghosting_panel();
        show_tool_window(ghosting_dock);
    });
}

// Copies state one way, from canvas to panel, and does nothing while either is missing. Changes
// made in the panel return through _onion_config_changed and _set_onion_enabled.
void MainWindow::_sync_ghosting_panel() {
    if (!ghosting_panel || !canvas) return;
    _guarded("Show the onion skin", [&] {
        const RasterCanvas& c = *canvas;
        // The comparison ignores case, so "FILLED" gives "Filled ghost". Any other value,
        // including an empty one, is shown as the line-only mode.
        const QString mode = c.onion_mode.toLower() == QLatin1String("filled") ? QStringLiteral("Filled ghost")
                                                                              : QStringLiteral("Line-only ghost");
        // The canvas stores opacities as fractions and the panel takes whole percentages: 0.35
        // becomes 35. A tie goes to the even number, so 0.125 gives 12.5 and then 12.
        ghosting_panel->set_state(c.onion_enabled, c.onion_pre, c.onion_post, round_half_even(c.onion_pre_opacity * 100.0),
                                  round_half_even(c.onion_post_opacity * 100.0), c.onion_pre_tint, c.onion_post_tint,
                                  mode, c.onion_previous_enabled, c.onion_next_enabled);
    });
}

void MainWindow::_show_design_studio() {
    _guarded("Show the design studio", [&] { show_tool_window(design_studio_dock); });
}

void MainWindow::_show_pose_shape_library() {
    _guarded("Show the pose and shape library", [&] {
        // The list is refreshed before the window appears, so it does not open on the entries of
        // an earlier visit.
        if (pose_shape_panel) pose_shape_panel->refresh();
        show_tool_window(pose_shape_dock);
    });
}

}  // namespace ov
