// Timing commands, frame changes, scrubbing and the engine slots.

#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

QSet<int> MainWindow::_timeline_visual_key_frames() const { return QSet<int>(); }

void MainWindow::_flush_timeline_transaction_ui() {}

void MainWindow::_set_frame_range_undo(int /*start*/, int /*end*/) {}

void MainWindow::_set_timeline_length_undo(int /*length*/) {}

void MainWindow::_set_playback_range_undo(int /*start*/, int /*end*/) {}

void MainWindow::_set_project_fps(int /*fps*/) {}

void MainWindow::_set_preview_fps(int /*fps*/) {}

void MainWindow::_set_preview_mode(const QString& /*mode*/) {}

void MainWindow::_set_playback_mode(const QString& /*mode*/) {}

void MainWindow::_delete_timeline_keys() {}

void MainWindow::_extend_timeline_hold(int /*end_frame*/) {}

void MainWindow::_copy_keys() {}

void MainWindow::_cut_keys() {}

void MainWindow::_paste_keys() {}

void MainWindow::_move_timeline_keys(const QList<int>& /*frames*/, int /*delta*/) {}

void MainWindow::_retime_selected(double /*scale*/, bool /*ripple*/, bool /*snapping*/) {}

void MainWindow::_retime_timeline_keys(const QList<int>& /*frames*/, double /*scale*/, bool /*ripple*/,
                                       bool /*snapping*/, int /*pivot*/) {}

void MainWindow::_add_frame(std::optional<int> /*after_frame*/) {}

void MainWindow::_remove_frame(std::optional<int> /*frame*/) {}

void MainWindow::_insert_blank_inbetween(std::optional<int> /*after_frame*/) {}

void MainWindow::_remove_inbetween(std::optional<int> /*frame*/) {}

void MainWindow::_cycle_timeline(int /*repeats*/) {}

void MainWindow::_break_timeline_cycle() {}

void MainWindow::_previous_key() {}

void MainWindow::_next_key() {}

void MainWindow::_toggle_onion() {}

void MainWindow::timeline_widget_set_retime_options(bool ripple, bool snapping) {
    if (timeline_widget) timeline_widget->set_retime_options(ripple, snapping);
}

void MainWindow::_connect_engine() {}

void MainWindow::_frame_changed(int /*frame*/) {}

void MainWindow::_keys_changed() {}

void MainWindow::_timeline_range_changed() {}

void MainWindow::_playback_frame(int /*frame*/) {}

void MainWindow::_playback_state(bool /*playing*/) {}

void MainWindow::_next_frame() {}

void MainWindow::_begin_timeline_scrub() {}

void MainWindow::_queue_timeline_scrub_frame(int /*frame*/) {}

void MainWindow::_flush_timeline_scrub_frame() {}

void MainWindow::_end_timeline_scrub() {}

void MainWindow::_canvas_content_changed(int /*frame*/) {}

void MainWindow::_update_frame_label() {}

}  // namespace ov
