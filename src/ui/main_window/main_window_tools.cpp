// Tool families and presets, tool context menus, brush, fill and guide options.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_select_family(const QString& /*family*/) {}

void MainWindow::_set_preset(const QString& /*name*/) {}

void MainWindow::_shape_changed(const QString& /*name*/) {}

void MainWindow::_selection_mode_changed(const QString& /*name*/) {}

void MainWindow::_activate_lasso_selection() {}

void MainWindow::_activate_rectangle_selection() {}

void MainWindow::_clear_canvas_selection() {}

void MainWindow::_size_changed(int /*value*/) {}

void MainWindow::_set_widget_value_safely(QWidget* /*widget*/, const QVariant& /*value*/) {}

void MainWindow::_show_tool_context_menu(const QString& /*family*/, const QPoint& /*global_position*/) {}

void MainWindow::_attach_tool_context_button(QWidget* /*button*/, const QString& /*family*/) {}

QAction* MainWindow::_context_action(QMenu* /*menu*/, const QString& /*label*/, std::function<void()> /*callback*/,
                                     bool /*checkable*/, bool /*checked*/) {
    return nullptr;
}

std::vector<std::pair<QString, QStringList>> MainWindow::_brush_presets_for_family(const QString& /*family*/) const {
    return {};
}

QMenu* MainWindow::_build_tool_context_menu(const QString& /*family*/) { return nullptr; }

void MainWindow::_set_taper_context(std::optional<bool> /*start*/, std::optional<bool> /*end*/) {}

void MainWindow::_set_selection_operation_context(const QString& /*operation*/) {}

void MainWindow::_set_shape_options_context(std::optional<bool> /*stroke*/, std::optional<bool> /*fill*/) {}

void MainWindow::_set_fill_reference_context(const QString& /*mode*/) {}

void MainWindow::_set_fill_tolerance_context(int /*value*/) {}

void MainWindow::_toggle_contiguous_fill_context() {}

void MainWindow::_set_guide_context(std::optional<bool> /*enabled*/, std::optional<int> /*points*/,
                                    std::optional<bool> /*rulers*/) {}

void MainWindow::_pressure_options_changed(double /*curve*/, double /*smoothing*/, bool /*tilt_enabled*/) {}

void MainWindow::_pressure_dynamics_changed(bool /*size_enabled*/, bool /*opacity_enabled*/, int /*minimum_size*/,
                                            int /*minimum_opacity*/) {}

void MainWindow::_stroke_taper_changed(bool /*start_enabled*/, bool /*end_enabled*/, int /*length_percent*/,
                                       int /*sensitivity_percent*/) {}

void MainWindow::_brush_opacity_changed(int /*value*/) {}

void MainWindow::_stamp_recolor_changed(bool /*enabled*/) {}

void MainWindow::_brush_dynamics_changed(double /*flow*/, double /*spacing*/, double /*streamline*/, double /*scatter*/,
                                         double /*rotation_jitter*/, bool /*follow_stroke_rotation*/) {}

void MainWindow::_brush_advanced_changed(const AdvancedDynamicsOptions& /*settings*/) {}

void MainWindow::_colordrop_options_changed(int /*threshold*/, int /*gap_close*/, bool /*contiguous*/,
                                            const QString& /*reference_mode*/, int /*expand*/, int /*feather*/) {}

void MainWindow::_set_brush_size_direct(double /*size*/) {}

void MainWindow::_import_custom_stamp() {}

QString MainWindow::_custom_texture_storage_path() { return QString(); }

void MainWindow::_import_custom_texture() {}

void MainWindow::_clear_custom_texture() {}

void MainWindow::_gradient_tool_requested(const QString& /*style*/) {}

void MainWindow::_guide_options_changed(bool /*enabled*/, int /*mode*/, bool /*rulers*/) {}

void MainWindow::_edit_guides() {}

}  // namespace ov
