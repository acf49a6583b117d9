// The design studio and the pose and shape library glue.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_create_design_template(const QString& /*template_id*/) {}

void MainWindow::_create_blank_design(const QString& /*preset_id*/) {}

void MainWindow::_add_design_text_style(const QString& /*style_id*/, const QString& /*text_override*/,
                                        const QString& /*colour_override*/) {}

void MainWindow::_add_design_element(const QString& /*element_id*/, const QString& /*primary*/,
                                     const QString& /*secondary*/) {}

void MainWindow::_apply_design_background(const QString& /*style_id*/, const QString& /*primary*/,
                                          const QString& /*secondary*/) {}

void MainWindow::_choose_motion_text_color() {}

void MainWindow::_apply_design_motion(const QString& /*preset_id*/, const QString& /*target*/, int /*duration*/,
                                      int /*stagger*/) {}

void MainWindow::_align_design_selection(const QString& /*mode*/) {}

void MainWindow::_distribute_design_selection(const QString& /*axis*/) {}

void MainWindow::_apply_brand_palette(const QString& /*palette_id*/) {}

void MainWindow::_save_graphic_template() {}

void MainWindow::_open_graphic_template() {}

void MainWindow::_import_pose_shape_library() {}

void MainWindow::_export_pose_shape_library() {}

}  // namespace ov
