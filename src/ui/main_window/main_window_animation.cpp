// The animation panel and the transform-key commands.

#include "ui/main_window/main_window.h"

namespace ov {

void MainWindow::_build_animation_dock() {}

void MainWindow::_sync_animation_panel() {}

QString MainWindow::_animation_target_id(const QString& /*target*/) { return QString(); }

MainWindow::AnimationTrack MainWindow::_animation_track(const QString& /*target*/, const QString& /*id*/) {
    return &project->camera_keys;
}

std::variant<CameraState, LayerTransformState> MainWindow::_animation_state_from_panel(const QString& /*target*/) {
    return CameraState();
}

void MainWindow::_refresh_animation() {}

bool MainWindow::_set_animation_key() { return false; }

void MainWindow::_delete_animation_key() {}

void MainWindow::_animation_values_edited() {}

void MainWindow::_animation_interpolation_changed(const QString& /*mode*/) {}

void MainWindow::_camera_enabled_changed(bool /*enabled*/) {}

void MainWindow::_jump_animation_key(int /*direction*/) {}

void MainWindow::_reset_animation_values() {}

void MainWindow::_create_auto_tween() {}

void MainWindow::_create_animation_loop(const QString& /*mode*/) {}

void MainWindow::_break_animation_loop() {}

void MainWindow::_copy_animation_key() {}

void MainWindow::_paste_animation_key() {}

void MainWindow::_reverse_animation_keys() {}

void MainWindow::_bake_animation_keys(int /*step*/) {}

void MainWindow::_create_ratio_inbetween(double /*ratio*/) {}

void MainWindow::_mirror_animation_value(const QString& /*axis*/) {}

}  // namespace ov
