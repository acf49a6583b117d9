// The wiring of the central widgets: every signal of the tool rail, the
// canvas, the properties panel, the timeline control bar and the timeline
// widget to its receiver, in the order made. Each connection is also kept as a
// row, so the wiring can be read back.

#include <QToolButton>

#include "core/canvas/raster_canvas.h"
#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// One direct connection and its row.
template <class E, class Signal, class R, class Slot>
void link(std::vector<WiringRow>& rows, E* emitter, Signal signal, R* receiver, Slot slot, const char* emitter_name,
          const char* signal_name, const char* receiver_name) {
    // A direct connection runs the slot inside the emit, in the emitting thread, so the receiver
    // has finished before the emitter's next statement. Signal and slot are passed as function
    // pointers or functors, so arguments that don't fit fail at compile time. Nothing here asks
    // for a unique connection: running one of the _connect functions twice would call each of its
    // slots twice per signal and store its rows twice.
    QObject::connect(emitter, signal, receiver, slot, Qt::DirectConnection);
    // The three names are typed by hand next to the pointers and nothing compares the two. When a
    // signal, a slot or an emitter is renamed or rerouted, change its text in the same call, or
    // the stored row will describe a wiring that no longer exists.
    rows.push_back({QString::fromUtf8(emitter_name), QString::fromUtf8(signal_name), QString::fromUtf8(receiver_name)});
}

}  // namespace

// The rail changes no tool itself: it reports a request and the window acts on it. _select_family
// is also where the panel's eyedropper request ends up, so a change to that slot affects both ways
// of picking a tool.
void MainWindow::_connect_tool_rail() {
    // The pointer is read once, at this moment. The widget has to exist before the call, and one
    // created later in its place stays unconnected until this function runs for it. The same holds
    // for the emitters of the other _connect functions.
    auto* e = left_tools;
    const char* n = "left_tools";
    link(_wiring, e, &LeftTools::family_requested, this, &MainWindow::_select_family, n, "family_requested",
         "_select_family");
    link(_wiring, e, &LeftTools::context_requested, this, &MainWindow::_show_tool_context_menu, n, "context_requested",
         "_show_tool_context_menu");
}

// Carries reports from the canvas to the window; no row here calls into the canvas. One canvas
// signal is missing from this group: selection_changed is connected in _connect_properties, among
// the panel's selection rows, so look there when tracing how a selection reaches the tools.
void MainWindow::_connect_canvas() {
    auto* e = canvas;
    const char* n = "canvas";
    link(_wiring, e, &RasterCanvas::status_changed, this, &MainWindow::_status, n, "status_changed", "_status");
    // Since the call is direct, _push_undo has returned before the canvas code after its emit goes
    // on. The canvas should therefore emit once its own state is consistent, because the slot can
    // look at it straight away.
    link(_wiring, e, &RasterCanvas::undo_command, this, &MainWindow::_push_undo, n, "undo_command", "_push_undo");
    link(_wiring, e, &RasterCanvas::color_changed, this, &MainWindow::_set_color_display, n, "color_changed",
         "_set_color_display");
    link(_wiring, e, &RasterCanvas::content_changed, this, &MainWindow::_canvas_content_changed, n, "content_changed",
         "_canvas_content_changed");
    // Layer structure has its own signal and slot, apart from content_changed above. A canvas
    // operation that alters both has to emit both signals to reach _canvas_content_changed and
    // _sync_layers through this wiring.
    link(_wiring, e, &RasterCanvas::layer_structure_changed, this, &MainWindow::_sync_layers, n,
         "layer_structure_changed", "_sync_layers");
    // Dropped files and a dropped canvas image arrive as two separate signals with separate
    // handlers, so a change to how one kind of drop is treated does not carry over to the other.
    link(_wiring, e, &RasterCanvas::files_dropped, this, &MainWindow::_handle_canvas_files_dropped, n, "files_dropped",
         "_handle_canvas_files_dropped");
    link(_wiring, e, &RasterCanvas::canvas_image_dropped, this, &MainWindow::_handle_canvas_image_dropped, n,
         "canvas_image_dropped", "_handle_canvas_image_dropped");
}

// Most panel requests go to a window slot, but five go straight to a canvas method: shape options,
// warp reset, crop to selection, selection operation and guide reset. Both properties and canvas
// must therefore exist before this runs. For those five no window slot is called from the panel's
// signal, so any refresh of the window has to come from signals the canvas emits in turn.
void MainWindow::_connect_properties() {
    auto* e = properties;
    const char* n = "properties";
    using P = PropertiesPanel;
    using W = MainWindow;
    link(_wiring, e, &P::preset_requested, this, &W::_set_preset, n, "preset_requested", "_set_preset");
    link(_wiring, e, &P::size_requested, this, &W::_size_changed, n, "size_requested", "_size_changed");
    link(_wiring, e, &P::color_requested, this, &W::_choose_color, n, "color_requested", "_choose_color");
    // The lambda supplies the argument the signal does not: whatever the panel sends, the family
    // is the fixed string "Eyedropper". The row text spells that argument out, since the slot name
    // alone would not tell this connection from the rail's free choice of family.
    link(
        _wiring, e, &P::eyedropper_requested, this, [this] { _select_family(QStringLiteral("Eyedropper")); }, n,
        "eyedropper_requested", "_select_family(Eyedropper)");
    link(_wiring, e, &P::pressure_requested, this, &W::_pressure_options_changed, n, "pressure_requested",
         "_pressure_options_changed");
    link(_wiring, e, &P::pressure_dynamics_requested, this, &W::_pressure_dynamics_changed, n,
         "pressure_dynamics_requested", "_pressure_dynamics_changed");
    link(_wiring, e, &P::stroke_taper_requested, this, &W::_stroke_taper_changed, n, "stroke_taper_requested",
         "_stroke_taper_changed");
    link(_wiring, e, &P::brush_opacity_requested, this, &W::_brush_opacity_changed, n, "brush_opacity_requested",
         "_brush_opacity_changed");
    link(_wiring, e, &P::shape_requested, this, &W::_shape_changed, n, "shape_requested", "_shape_changed");
    // The receiver is the canvas itself, so the signal's arguments must fit set_shape_options
    // directly. The neighbouring shape_requested goes through the window instead; extra work in
    // _shape_changed is not done for an options change.
    link(_wiring, e, &P::shape_options_requested, canvas, &RasterCanvas::set_shape_options, n,
         "shape_options_requested", "canvas.set_shape_options");
    link(_wiring, e, &P::shape_fill_color_requested, this, &W::_choose_shape_fill_color, n,
         "shape_fill_color_requested", "_choose_shape_fill_color");
    link(_wiring, e, &P::selection_requested, this, &W::_selection_mode_changed, n, "selection_requested",
         "_selection_mode_changed");
    link(_wiring, e, &P::transform_requested, this, &W::_transform_selection, n, "transform_requested",
         "_transform_selection");
    link(_wiring, e, &P::transform_mode_requested, this, &W::_transform_mode_changed, n, "transform_mode_requested",
         "_transform_mode_changed");
    // The lambda names the one argument it forwards. Default arguments are not part of a pointer
    // to member, so a slot that takes more than the signal delivers can be connected in this form
    // and not by its bare address.
    link(
        _wiring, e, &P::warp_requested, this, [this](const QString& mode) { _activate_selection_warp(mode); }, n,
        "warp_requested", "_activate_selection_warp");
    link(_wiring, e, &P::warp_apply_requested, this, &W::_commit_selection_warp, n, "warp_apply_requested",
         "_commit_selection_warp");
    // Of the three warp endings, reset alone bypasses the window. Apply and cancel go to window
    // slots, so state the window keeps about a running warp can be closed there, while a reset
    // leaves it as it was.
    link(_wiring, e, &P::warp_reset_requested, canvas, &RasterCanvas::reset_selection_warp, n, "warp_reset_requested",
         "canvas.reset_selection_warp");
    link(_wiring, e, &P::warp_cancel_requested, this, &W::_cancel_selection_warp, n, "warp_cancel_requested",
         "_cancel_selection_warp");
    link(_wiring, e, &P::pivot_edit_requested, this, &W::_set_pivot_edit_mode, n, "pivot_edit_requested",
         "_set_pivot_edit_mode");
    link(_wiring, e, &P::pivot_reset_requested, this, &W::_reset_transform_pivot, n, "pivot_reset_requested",
         "_reset_transform_pivot");
    link(_wiring, e, &P::flip_requested, this, &W::_flip_selection, n, "flip_requested", "_flip_selection");
    link(_wiring, e, &P::rotate_requested, this, &W::_rotate_selection, n, "rotate_requested", "_rotate_selection");
    // Another direct canvas call: the window is not asked first, so checks such as whether there
    // is a selection or a usable active layer belong in the canvas method.
    link(_wiring, e, &P::crop_selection_requested, canvas, &RasterCanvas::crop_active_layer_to_selection, n,
         "crop_selection_requested", "canvas.crop_active_layer_to_selection");
    link(_wiring, e, &P::symmetry_requested, this, &W::_symmetry_changed, n, "symmetry_requested", "_symmetry_changed");
    link(_wiring, e, &P::clear_selection_requested, this, &W::_clear_canvas_selection, n, "clear_selection_requested",
         "_clear_canvas_selection");
    // The canvas's selection report refreshes the tools; its argument is dropped.
    link(_wiring, canvas, &RasterCanvas::selection_changed, this, &W::_sync_tools, "canvas", "selection_changed",
         "_sync_tools");
    link(_wiring, e, &P::onion_requested, this, &W::_onion_config_changed, n, "onion_requested",
         "_onion_config_changed");
    link(_wiring, e, &P::canvas_color_requested, this, &W::_choose_canvas_color, n, "canvas_color_requested",
         "_choose_canvas_color");
    link(_wiring, e, &P::transparent_requested, this, &W::_transparent_changed, n, "transparent_requested",
         "_transparent_changed");
    link(_wiring, e, &P::add_layer_requested, this, &W::_add_layer, n, "add_layer_requested", "_add_layer");
    link(_wiring, e, &P::add_text_layer_requested, this, &W::_add_text_layer, n, "add_text_layer_requested",
         "_add_text_layer");
    link(_wiring, e, &P::add_group_requested, this, &W::_add_group, n, "add_group_requested", "_add_group");
    link(_wiring, e, &P::assign_group_requested, this, &W::_assign_active_to_group, n, "assign_group_requested",
         "_assign_active_to_group");
    link(_wiring, e, &P::ungroup_requested, this, &W::_ungroup_active_layer, n, "ungroup_requested",
         "_ungroup_active_layer");
    link(_wiring, e, &P::delete_group_requested, this, &W::_delete_active_group, n, "delete_group_requested",
         "_delete_active_group");
    link(_wiring, e, &P::rasterize_text_requested, this, &W::_rasterize_text_layer, n, "rasterize_text_requested",
         "_rasterize_text_layer");
    link(_wiring, e, &P::edit_text_requested, this, &W::_edit_text_layer, n, "edit_text_requested", "_edit_text_layer");
    link(_wiring, e, &P::text_style_requested, this, &W::_text_style_changed, n, "text_style_requested",
         "_text_style_changed");
    link(_wiring, e, &P::delete_layer_requested, this, &W::_delete_layer, n, "delete_layer_requested", "_delete_layer");
    link(_wiring, e, &P::duplicate_layer_requested, this, &W::_duplicate_layer, n, "duplicate_layer_requested",
         "_duplicate_layer");
    link(_wiring, e, &P::add_layer_mask_requested, this, &W::_add_layer_mask, n, "add_layer_mask_requested",
         "_add_layer_mask");
    link(_wiring, e, &P::add_layer_mask_from_alpha_requested, this, &W::_add_layer_mask_from_alpha, n,
         "add_layer_mask_from_alpha_requested", "_add_layer_mask_from_alpha");
    link(_wiring, e, &P::add_layer_mask_from_selection_requested, this, &W::_add_layer_mask_from_selection, n,
         "add_layer_mask_from_selection_requested", "_add_layer_mask_from_selection");
    link(_wiring, e, &P::toggle_layer_mask_requested, this, &W::_toggle_layer_mask, n, "toggle_layer_mask_requested",
         "_toggle_layer_mask");
    link(_wiring, e, &P::invert_layer_mask_requested, this, &W::_invert_layer_mask, n, "invert_layer_mask_requested",
         "_invert_layer_mask");
    link(_wiring, e, &P::remove_layer_mask_requested, this, &W::_remove_layer_mask, n, "remove_layer_mask_requested",
         "_remove_layer_mask");
    link(_wiring, e, &P::merge_layer_down_requested, this, &W::_merge_layer_down, n, "merge_layer_down_requested",
         "_merge_layer_down");
    // Two signals change the order of layers: move_layer_requested and layer_order_requested, each
    // with its own slot. A rule about which positions are allowed has to hold in _move_layer as
    // well as in _reorder_layers.
    link(_wiring, e, &P::move_layer_requested, this, &W::_move_layer, n, "move_layer_requested", "_move_layer");
    link(_wiring, e, &P::layer_order_requested, this, &W::_reorder_layers, n, "layer_order_requested",
         "_reorder_layers");
    link(_wiring, e, &P::group_toggle_requested, this, &W::_toggle_group_collapsed, n, "group_toggle_requested",
         "_toggle_group_collapsed");
    // The slot runs inside the panel's own emit. If _layer_selected, or something it calls, writes
    // the selection back into the panel, a setter that emits layer_selected again would re-enter
    // the slot before the first call has ended.
    link(_wiring, e, &P::layer_selected, this, &W::_layer_selected, n, "layer_selected", "_layer_selected");
    link(_wiring, e, &P::layer_changed, this, &W::_layer_changed, n, "layer_changed", "_layer_changed");
    // This opacity belongs to the layer. The brush has a separate signal further up,
    // brush_opacity_requested, which ends in _brush_opacity_changed; the short signal name here is
    // easily taken for it.
    link(_wiring, e, &P::opacity_requested, this, &W::_layer_opacity_changed, n, "opacity_requested",
         "_layer_opacity_changed");
    link(_wiring, e, &P::lock_requested, this, &W::_layer_lock_changed, n, "lock_requested", "_layer_lock_changed");
    link(_wiring, e, &P::alpha_lock_requested, this, &W::_layer_alpha_lock_changed, n, "alpha_lock_requested",
         "_layer_alpha_lock_changed");
    link(_wiring, e, &P::blend_requested, this, &W::_layer_blend_changed, n, "blend_requested", "_layer_blend_changed");
    link(_wiring, e, &P::filter_requested, this, &W::_layer_filter_changed, n, "filter_requested",
         "_layer_filter_changed");
    link(_wiring, e, &P::filter_strength_requested, this, &W::_layer_filter_strength_changed, n,
         "filter_strength_requested", "_layer_filter_strength_changed");
    link(_wiring, e, &P::filter_color_requested, this, &W::_choose_filter_color, n, "filter_color_requested",
         "_choose_filter_color");
    link(_wiring, e, &P::layer_timeline_color_requested, this, &W::_choose_layer_timeline_color, n,
         "layer_timeline_color_requested", "_choose_layer_timeline_color");
    link(_wiring, e, &P::brush_dynamics_requested, this, &W::_brush_dynamics_changed, n, "brush_dynamics_requested",
         "_brush_dynamics_changed");
    link(_wiring, e, &P::custom_stamp_requested, this, &W::_import_custom_stamp, n, "custom_stamp_requested",
         "_import_custom_stamp");
    link(_wiring, e, &P::colordrop_options_requested, this, &W::_colordrop_options_changed, n,
         "colordrop_options_requested", "_colordrop_options_changed");
    // Not to be confused with selection_requested above, which goes to the window's
    // _selection_mode_changed. The operation is set on the canvas alone, and the window learns of
    // it only if the canvas reports something back.
    link(_wiring, e, &P::selection_operation_requested, canvas, &RasterCanvas::set_selection_operation, n,
         "selection_operation_requested", "canvas.set_selection_operation");
    link(_wiring, e, &P::gradient_requested, this, &W::_gradient_tool_requested, n, "gradient_requested",
         "_gradient_tool_requested");
    link(_wiring, e, &P::guide_requested, this, &W::_guide_options_changed, n, "guide_requested",
         "_guide_options_changed");
    link(_wiring, e, &P::guide_edit_requested, this, &W::_edit_guides, n, "guide_edit_requested", "_edit_guides");
    // Guide options and guide editing pass through the window, but the reset acts on the canvas
    // directly. Controls that show guide values are not updated by this connection itself.
    link(_wiring, e, &P::guide_reset_requested, canvas, &RasterCanvas::reset_guides, n, "guide_reset_requested",
         "canvas.reset_guides");

    // Qt emits customContextMenuRequested only under this policy. With the default one a right
    // click is delivered to the widget's contextMenuEvent instead, and the connection below would
    // exist but never fire.
    properties->layer_list->setContextMenuPolicy(Qt::CustomContextMenu);
    // The emitter is the list inside the panel, not the panel, hence its own name in the row. The
    // signal's point is relative to the list, so the slot has to map it from there before it can
    // place a menu on the screen.
    link(_wiring, properties->layer_list, &QWidget::customContextMenuRequested, this, &W::_show_layer_context_menu,
         "properties.layer_list", "customContextMenuRequested", "_show_layer_context_menu");
}

// Connects the range, length, rate and mode requests of the bar. The receiver is the window in
// each row and playback is not read, so this half can run before the playback controller exists;
// _connect_control_bar_rest cannot.
void MainWindow::_connect_control_bar_first() {
    auto* e = timeline_controls;
    const char* n = "timeline_controls";
    using B = TimelineControlBar;
    using W = MainWindow;
    link(_wiring, e, &B::frame_range_requested, this, &W::_set_frame_range_undo, n, "frame_range_requested",
         "_set_frame_range_undo");
    link(_wiring, e, &B::length_requested, this, &W::_set_timeline_length_undo, n, "length_requested",
         "_set_timeline_length_undo");
    link(_wiring, e, &B::playback_range_requested, this, &W::_set_playback_range_undo, n, "playback_range_requested",
         "_set_playback_range_undo");
    // Project and preview frame rate are two settings with separate signals and slots. A change to
    // one does not reach the other through this wiring.
    link(_wiring, e, &B::fps_requested, this, &W::_set_project_fps, n, "fps_requested", "_set_project_fps");
    link(_wiring, e, &B::preview_fps_requested, this, &W::_set_preview_fps, n, "preview_fps_requested",
         "_set_preview_fps");
    link(_wiring, e, &B::preview_mode_requested, this, &W::_set_preview_mode, n, "preview_mode_requested",
         "_set_preview_mode");
    link(_wiring, e, &B::playback_mode_requested, this, &W::_set_playback_mode, n, "playback_mode_requested",
         "_set_playback_mode");
}

// The second half of the bar's wiring, for which the playback controller must already have been
// created. Keeping the halves as separate calls also fixes where their rows fall in _wiring, as
// rows are appended in call order.
void MainWindow::_connect_control_bar_rest() {
    auto* e = timeline_controls;
    const char* n = "timeline_controls";
    using B = TimelineControlBar;
    using W = MainWindow;
    link(_wiring, e, &B::cycle_requested, this, &W::_cycle_timeline, n, "cycle_requested", "_cycle_timeline");
    link(_wiring, e, &B::break_cycle_requested, this, &W::_break_timeline_cycle, n, "break_cycle_requested",
         "_break_timeline_cycle");
    // The connection is tied to the controller object that playback holds now. Qt drops it when
    // that object is destroyed, so putting a new controller into playback would leave the button
    // without effect until this row is made again.
    link(_wiring, e, &B::play_pause_requested, playback.get(), &PlaybackController::toggle, n, "play_pause_requested",
         "playback.toggle");
    link(_wiring, e, &B::previous_key_requested, this, &W::_previous_key, n, "previous_key_requested", "_previous_key");
    link(_wiring, e, &B::previous_frame_requested, this, &W::_previous_frame, n, "previous_frame_requested",
         "_previous_frame");
    link(_wiring, e, &B::next_frame_requested, this, &W::_next_frame, n, "next_frame_requested", "_next_frame");
    link(_wiring, e, &B::next_key_requested, this, &W::_next_key, n, "next_key_requested", "_next_key");
    link(_wiring, e, &B::audio_replace_requested, this, &W::_replace_timeline_audio, n, "audio_replace_requested",
         "_replace_timeline_audio");
    // The timeline widget's cut_requested ends in the same _cut_keys, and its
    // audio_replace_requested shares _replace_timeline_audio with the bar. Those slots must not
    // assume which of the two widgets called them.
    link(_wiring, e, &B::cut_requested, this, &W::_cut_keys, n, "cut_requested", "_cut_keys");
    link(_wiring, e, &B::retime_requested, this, &W::_retime_selected, n, "retime_requested", "_retime_selected");
    // The receiver is a window method despite its name, so timeline_widget is not read here and
    // need not exist yet when the connection is made.
    link(_wiring, e, &B::retime_options_changed, this, &W::timeline_widget_set_retime_options, n,
         "retime_options_changed", "timeline_widget_set_retime_options");
}

// Key edits, frame edits, audio and scrubbing go to window slots, while going to a frame and
// selecting frames end in the timeline engine. The engine is looked up through the window at each
// signal, so a replaced engine is picked up without new wiring, unlike the controller bound by
// playback.get().
void MainWindow::_connect_timeline_widget() {
    auto* e = timeline_widget;
    const char* n = "timeline_widget";
    using T = TimelineWidget;
    using W = MainWindow;
    // The engine is no widget: its two rows go through the window's guard.
    link(
        _wiring, e, &T::frame_requested, this,
        [this](int frame) { _guarded("Go to frame", [&] { timeline_engine->set_frame(frame); }); }, n,
        "frame_requested", "timeline_engine.set_frame");
    link(
        _wiring, e, &T::selection_requested, this,
        [this](const QList<int>& frames) {
            // The inner lambda holds frames by reference, and with a direct connection that list
            // still belongs to the emitter. This works as long as _guarded runs its callable
            // before it returns; a guard that postponed the call would need a copy.
            _guarded("Select frames", [&] { timeline_engine->set_selection(frames); });
        },
        n, "selection_requested", "timeline_engine.set_selection");
    link(_wiring, e, &T::move_requested, this, &W::_move_timeline_keys, n, "move_requested", "_move_timeline_keys");
    // The control bar has a signal of the same name, but that one goes to _retime_selected. A
    // change to retiming usually has to be considered for both slots.
    link(_wiring, e, &T::retime_requested, this, &W::_retime_timeline_keys, n, "retime_requested",
         "_retime_timeline_keys");
    link(_wiring, e, &T::copy_requested, this, &W::_copy_keys, n, "copy_requested", "_copy_keys");
    link(_wiring, e, &T::cut_requested, this, &W::_cut_keys, n, "cut_requested", "_cut_keys");
    link(_wiring, e, &T::paste_requested, this, &W::_paste_keys, n, "paste_requested", "_paste_keys");
    link(_wiring, e, &T::delete_requested, this, &W::_delete_timeline_keys, n, "delete_requested",
         "_delete_timeline_keys");
    link(_wiring, e, &T::hold_requested, this, &W::_extend_timeline_hold, n, "hold_requested", "_extend_timeline_hold");
    // This and the three lambdas after it pass a single int to a window method, without a _guarded
    // call around it here. An exception must not leave a slot that Qt calls, so each of those
    // methods has to deal with its own.
    link(
        _wiring, e, &T::add_frame_requested, this, [this](int after) { _add_frame(after); }, n, "add_frame_requested",
        "_add_frame");
    link(
        _wiring, e, &T::remove_frame_requested, this, [this](int frame) { _remove_frame(frame); }, n,
        "remove_frame_requested", "_remove_frame");
    link(
        _wiring, e, &T::insert_blank_requested, this, [this](int after) { _insert_blank_inbetween(after); }, n,
        "insert_blank_requested", "_insert_blank_inbetween");
    link(
        _wiring, e, &T::remove_inbetween_requested, this, [this](int frame) { _remove_inbetween(frame); }, n,
        "remove_inbetween_requested", "_remove_inbetween");
    link(_wiring, e, &T::audio_replace_requested, this, &W::_replace_timeline_audio, n, "audio_replace_requested",
         "_replace_timeline_audio");
    link(_wiring, e, &T::audio_clear_requested, this, &W::_clear_timeline_audio, n, "audio_clear_requested",
         "_clear_timeline_audio");
    // The three scrub signals form a bracket: begin, any number of queued frames, end. Direct
    // calls keep the slots in the order the widget emits, so the widget must pair each start with
    // a finish. Frames from a scrub go to the queueing slot, not to set_frame as frame_requested
    // does.
    link(_wiring, e, &T::scrub_started, this, &W::_begin_timeline_scrub, n, "scrub_started", "_begin_timeline_scrub");
    link(_wiring, e, &T::scrubbed, this, &W::_queue_timeline_scrub_frame, n, "scrubbed", "_queue_timeline_scrub_frame");
    link(_wiring, e, &T::scrub_finished, this, &W::_end_timeline_scrub, n, "scrub_finished", "_end_timeline_scrub");
}

}  // namespace ov
