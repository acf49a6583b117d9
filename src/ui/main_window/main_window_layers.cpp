// Layer list synchronisation, layer, group and mask commands, layer
// properties and filters.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_sync_layers() {}

void MainWindow::_sync_layers_deferred() {}

QIcon MainWindow::_layer_thumbnail(const Layer& /*layer*/) { return QIcon(); }

void MainWindow::_trim_layer_thumbnail_cache(bool /*aggressive*/) {}

void MainWindow::_sync_active_layer_controls() {}

void MainWindow::_show_layer_context_menu(const QPoint& /*local_position*/) {}

QStringList MainWindow::_selected_layer_ids(bool /*fallback_active*/) { return QStringList(); }

QStringList MainWindow::_selected_group_ids() { return QStringList(); }

void MainWindow::_add_group() {}

void MainWindow::_assign_active_to_group() {}

void MainWindow::_ungroup_active_layer() {}

void MainWindow::_delete_active_group() {}

void MainWindow::_add_layer_mask() {}

void MainWindow::_add_layer_mask_from_alpha() {}

void MainWindow::_add_layer_mask_from_selection() {}

void MainWindow::_toggle_layer_mask() {}

void MainWindow::_invert_layer_mask() {}

void MainWindow::_remove_layer_mask() {}

void MainWindow::_merge_layer_down() {}

void MainWindow::_add_layer() {}

void MainWindow::_add_text_layer() {}

void MainWindow::_edit_text_layer() {}

void MainWindow::_rasterize_text_layer() {}

void MainWindow::_text_style_changed(const TextLayerValues& /*values*/) {}

void MainWindow::_duplicate_layer() {}

void MainWindow::_delete_layer() {}

void MainWindow::_move_layer(int /*direction*/) {}

void MainWindow::_reorder_layers(const QStringList& /*tokens*/) {}

void MainWindow::_refresh_layer_behavior_change(const QString& /*message*/) {}

void MainWindow::_toggle_group_collapsed(const QString& /*group_id*/) {}

void MainWindow::_layer_selected(int /*row*/) {}

void MainWindow::_layer_changed(QListWidgetItem* /*item*/) {}

void MainWindow::_touch_active_layer() {}

void MainWindow::_layer_opacity_changed(int /*value*/) {}

void MainWindow::_layer_lock_changed(bool /*active*/) {}

void MainWindow::_layer_alpha_lock_changed(bool /*active*/) {}

void MainWindow::_layer_blend_changed(const QString& /*name*/) {}

void MainWindow::_layer_filter_changed(const QString& /*name*/) {}

void MainWindow::_set_layer_filter_from_menu(const QString& /*name*/) {}

void MainWindow::_set_layer_filter_strength_from_menu(int /*value*/) {}

void MainWindow::_layer_filter_strength_changed(int /*value*/) {}

void MainWindow::_flush_layer_filter_preview() {}

void MainWindow::_reset_all_image_filters() {}

void MainWindow::_toggle_active_reference_layer() {}

void MainWindow::_choose_layer_timeline_color() {}

void MainWindow::_choose_filter_color() {}

}  // namespace ov
