// The wiring of the central widgets: every connection in its order, each
// signal connected exactly once.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <map>

#include "core/canvas/raster_canvas.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

// One expected connection, held as plain text so the table can sit in a constant array. The first
// test compares all three columns with the rows the window reports, while the second uses emitter
// and signal to look up live objects. A row therefore has to match the window's own wording and
// also name something that exists at run time.
struct Row {
    // Has to be a key of the emitters map in EverySignalOfTheWiringIsConnectedOnce. A dotted name
    // such as properties.layer_list stands for a widget reached through another one.
    const char* emitter;
    // The bare signal name without a parameter list, because signal_named compares it with
    // QMetaMethod::name(), which leaves the parameters out.
    const char* signal;
    // Compared as text and not resolved to a method. It may therefore carry a bound argument, as
    // in _select_family(Eyedropper), or a path such as playback.toggle.
    const char* receiver;
};

// Every connection of the central widgets, in the order made; the receiver
// names a window method, or the object and method that receive directly.
const Row EXPECTED_WIRING[] = {
    {"left_tools", "family_requested", "_select_family"},
    {"left_tools", "context_requested", "_show_tool_context_menu"},
    {"canvas", "status_changed", "_status"},
    {"canvas", "undo_command", "_push_undo"},
    {"canvas", "color_changed", "_set_color_display"},
    {"canvas", "content_changed", "_canvas_content_changed"},
    {"canvas", "layer_structure_changed", "_sync_layers"},
    {"canvas", "files_dropped", "_handle_canvas_files_dropped"},
    {"canvas", "canvas_image_dropped", "_handle_canvas_image_dropped"},
    {"properties", "preset_requested", "_set_preset"},
    {"properties", "size_requested", "_size_changed"},
    {"properties", "color_requested", "_choose_color"},
    {"properties", "eyedropper_requested", "_select_family(Eyedropper)"},
    {"properties", "pressure_requested", "_pressure_options_changed"},
    {"properties", "pressure_dynamics_requested", "_pressure_dynamics_changed"},
    {"properties", "stroke_taper_requested", "_stroke_taper_changed"},
    {"properties", "brush_opacity_requested", "_brush_opacity_changed"},
    {"properties", "shape_requested", "_shape_changed"},
    {"properties", "shape_options_requested", "canvas.set_shape_options"},
    {"properties", "shape_fill_color_requested", "_choose_shape_fill_color"},
    {"properties", "selection_requested", "_selection_mode_changed"},
    {"properties", "transform_requested", "_transform_selection"},
    {"properties", "transform_mode_requested", "_transform_mode_changed"},
    {"properties", "warp_requested", "_activate_selection_warp"},
    {"properties", "warp_apply_requested", "_commit_selection_warp"},
    {"properties", "warp_reset_requested", "canvas.reset_selection_warp"},
    {"properties", "warp_cancel_requested", "_cancel_selection_warp"},
    {"properties", "pivot_edit_requested", "_set_pivot_edit_mode"},
    {"properties", "pivot_reset_requested", "_reset_transform_pivot"},
    {"properties", "flip_requested", "_flip_selection"},
    {"properties", "rotate_requested", "_rotate_selection"},
    {"properties", "crop_selection_requested", "canvas.crop_active_layer_to_selection"},
    {"properties", "symmetry_requested", "_symmetry_changed"},
    {"properties", "clear_selection_requested", "_clear_canvas_selection"},
    {"canvas", "selection_changed", "_sync_tools"},
    {"properties", "onion_requested", "_onion_config_changed"},
    {"properties", "canvas_color_requested", "_choose_canvas_color"},
    {"properties", "transparent_requested", "_transparent_changed"},
    {"properties", "add_layer_requested", "_add_layer"},
    {"properties", "add_text_layer_requested", "_add_text_layer"},
    {"properties", "add_group_requested", "_add_group"},
    {"properties", "assign_group_requested", "_assign_active_to_group"},
    {"properties", "ungroup_requested", "_ungroup_active_layer"},
    {"properties", "delete_group_requested", "_delete_active_group"},
    {"properties", "rasterize_text_requested", "_rasterize_text_layer"},
    {"properties", "edit_text_requested", "_edit_text_layer"},
    {"properties", "text_style_requested", "_text_style_changed"},
    {"properties", "delete_layer_requested", "_delete_layer"},
    {"properties", "duplicate_layer_requested", "_duplicate_layer"},
    {"properties", "add_layer_mask_requested", "_add_layer_mask"},
    {"properties", "add_layer_mask_from_alpha_requested", "_add_layer_mask_from_alpha"},
    {"properties", "add_layer_mask_from_selection_requested", "_add_layer_mask_from_selection"},
    {"properties", "toggle_layer_mask_requested", "_toggle_layer_mask"},
    {"properties", "invert_layer_mask_requested", "_invert_layer_mask"},
    {"properties", "remove_layer_mask_requested", "_remove_layer_mask"},
    {"properties", "merge_layer_down_requested", "_merge_layer_down"},
    {"properties", "move_layer_requested", "_move_layer"},
    {"properties", "layer_order_requested", "_reorder_layers"},
    {"properties", "group_toggle_requested", "_toggle_group_collapsed"},
    {"properties", "layer_selected", "_layer_selected"},
    {"properties", "layer_changed", "_layer_changed"},
    {"properties", "opacity_requested", "_layer_opacity_changed"},
    {"properties", "lock_requested", "_layer_lock_changed"},
    {"properties", "alpha_lock_requested", "_layer_alpha_lock_changed"},
    {"properties", "blend_requested", "_layer_blend_changed"},
    {"properties", "filter_requested", "_layer_filter_changed"},
    {"properties", "filter_strength_requested", "_layer_filter_strength_changed"},
    {"properties", "filter_color_requested", "_choose_filter_color"},
    {"properties", "layer_timeline_color_requested", "_choose_layer_timeline_color"},
    {"properties", "brush_dynamics_requested", "_brush_dynamics_changed"},
    {"properties", "custom_stamp_requested", "_import_custom_stamp"},
    {"properties", "colordrop_options_requested", "_colordrop_options_changed"},
    {"properties", "selection_operation_requested", "canvas.set_selection_operation"},
    {"properties", "gradient_requested", "_gradient_tool_requested"},
    {"properties", "guide_requested", "_guide_options_changed"},
    {"properties", "guide_edit_requested", "_edit_guides"},
    {"properties", "guide_reset_requested", "canvas.reset_guides"},
    {"properties.layer_list", "customContextMenuRequested", "_show_layer_context_menu"},
    {"timeline_controls", "frame_range_requested", "_set_frame_range_undo"},
    {"timeline_controls", "length_requested", "_set_timeline_length_undo"},
    {"timeline_controls", "playback_range_requested", "_set_playback_range_undo"},
    {"timeline_controls", "fps_requested", "_set_project_fps"},
    {"timeline_controls", "preview_fps_requested", "_set_preview_fps"},
    {"timeline_controls", "preview_mode_requested", "_set_preview_mode"},
    {"timeline_controls", "playback_mode_requested", "_set_playback_mode"},
    {"timeline_controls", "cycle_requested", "_cycle_timeline"},
    {"timeline_controls", "break_cycle_requested", "_break_timeline_cycle"},
    {"timeline_controls", "play_pause_requested", "playback.toggle"},
    {"timeline_controls", "previous_key_requested", "_previous_key"},
    {"timeline_controls", "previous_frame_requested", "_previous_frame"},
    {"timeline_controls", "next_frame_requested", "_next_frame"},
    {"timeline_controls", "next_key_requested", "_next_key"},
    {"timeline_controls", "audio_replace_requested", "_replace_timeline_audio"},
    {"timeline_controls", "cut_requested", "_cut_keys"},
    {"timeline_controls", "retime_requested", "_retime_selected"},
    {"timeline_controls", "retime_options_changed", "timeline_widget_set_retime_options"},
    {"timeline_widget", "frame_requested", "timeline_engine.set_frame"},
    {"timeline_widget", "selection_requested", "timeline_engine.set_selection"},
    {"timeline_widget", "move_requested", "_move_timeline_keys"},
    {"timeline_widget", "retime_requested", "_retime_timeline_keys"},
    {"timeline_widget", "copy_requested", "_copy_keys"},
    {"timeline_widget", "cut_requested", "_cut_keys"},
    {"timeline_widget", "paste_requested", "_paste_keys"},
    {"timeline_widget", "delete_requested", "_delete_timeline_keys"},
    {"timeline_widget", "hold_requested", "_extend_timeline_hold"},
    {"timeline_widget", "add_frame_requested", "_add_frame"},
    {"timeline_widget", "remove_frame_requested", "_remove_frame"},
    {"timeline_widget", "insert_blank_requested", "_insert_blank_inbetween"},
    {"timeline_widget", "remove_inbetween_requested", "_remove_inbetween"},
    {"timeline_widget", "audio_replace_requested", "_replace_timeline_audio"},
    {"timeline_widget", "audio_clear_requested", "_clear_timeline_audio"},
    {"timeline_widget", "scrub_started", "_begin_timeline_scrub"},
    {"timeline_widget", "scrubbed", "_queue_timeline_scrub_frame"},
    {"timeline_widget", "scrub_finished", "_end_timeline_scrub"},
};

// Finds a signal by name through the meta-object, so one table can drive widgets of different
// classes without pointers to member functions. If several signals share the name, the one with
// the lowest index is returned.
QMetaMethod signal_named(const QObject* object, const char* name) {
    const QMetaObject* meta = object->metaObject();
    // methodCount() includes inherited methods, and starting at 0 instead of methodOffset() keeps
    // them in the search. The layer list row needs this, since customContextMenuRequested is
    // declared by QWidget.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Slots and invokable methods are in the same index range, so the type is checked as well
        // as the name. Without that check a slot of the same name could be returned, and a slot
        // has no receivers to count.
        if (method.methodType() == QMetaMethod::Signal && method.name() == name) return method;
    }
    // A default QMetaMethod is invalid, which the caller tests with isValid() before it counts
    // receivers.
    return {};
}

// Compares the list the window reports with the table, row by row. Adding, removing or moving a
// connection in the window means making the same change at the same place in EXPECTED_WIRING.
TEST_F(MainWindowTest, WiringMakesEveryConnectionInOrder) {
    const std::vector<WiringRow>& wiring = window().wiring();
    // This has to stop the test on a mismatch: the loop runs over the reported rows and uses the
    // same index in the table, so a longer report would read past the end of the array.
    ASSERT_EQ(wiring.size(), std::size(EXPECTED_WIRING));
    for (std::size_t i = 0; i < wiring.size(); ++i) {
        const Row& expected = EXPECTED_WIRING[i];
        // The three columns are checked without stopping, so a swapped pair shows up as two bad
        // rows in one run. The printed number counts from 1, so index 0 is reported as row 1.
        EXPECT_EQ(wiring[i].emitter, QString::fromUtf8(expected.emitter)) << "row " << i + 1;
        EXPECT_EQ(wiring[i].signal, QString::fromUtf8(expected.signal)) << "row " << i + 1;
        EXPECT_EQ(wiring[i].receiver, QString::fromUtf8(expected.receiver)) << "row " << i + 1;
    }
}

// Looks at the live objects instead of the reported list. A count of 0 means the signal goes
// nowhere, and 2 means that one emission would run handlers twice. The receiver column plays no
// part here; which method is named for a signal is checked by the test above.
TEST_F(MainWindowTest, EverySignalOfTheWiringIsConnectedOnce) {
    MainWindow& w = window();
    // Maps the emitter names of the table to the window's objects. The base type QObject lets
    // widgets of different classes share one map, and it is enough for both signal_named and the
    // receiver count.
    const std::map<QString, QObject*> emitters = {
        {"left_tools", w.left_tools},
        {"canvas", w.canvas},
        {"properties", w.properties},
        {"properties.layer_list", w.properties->layer_list},
        {"timeline_controls", w.timeline_controls},
        {"timeline_widget", w.timeline_widget},
    };
    for (const Row& row : EXPECTED_WIRING) {
        // Adds the emitter and signal to any failure inside this pass. Names such as cut_requested
        // occur on two emitters, so the signal alone would not identify the row.
        SCOPED_TRACE(std::string(row.emitter) + " " + row.signal);
        // at() throws std::out_of_range for an unknown name, so a row with a new emitter also
        // needs an entry in the map above.
        QObject* emitter = emitters.at(QString::fromUtf8(row.emitter));
        const QMetaMethod signal = signal_named(emitter, row.signal);
        // A misspelt or renamed signal ends the test here, since there would be nothing to count
        // for it. The rows after it stay unchecked until the name is put right.
        ASSERT_TRUE(signal.isValid());
        EXPECT_EQ(ReceiverCount::of(emitter, signal), 1);
    }
}

// QWidget emits customContextMenuRequested only under this policy. With the default policy the
// connection would still exist and be counted as one, yet a right click on the layer list would
// not reach _show_layer_context_menu.
TEST_F(MainWindowTest, LayerListAsksForCustomContextMenus) {
    EXPECT_EQ(window().properties->layer_list->contextMenuPolicy(), Qt::CustomContextMenu);
}

}  // namespace
}  // namespace ov::test
