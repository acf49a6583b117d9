// Each control of the properties panel sends its one signal, with its group's
// whole state, when operated; nothing else is sent.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLabel>
#include <QListWidgetItem>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "support/canvas_helpers.h"
#include "signal_recorder.h"
#include "ui/toolbar/color_drop_button.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {
namespace {

// One row of the table: what to do to a new panel and the single signal that must come of it.
struct SignalCase {
    const char* name;
    // Change signals come only when a value really changes, so the values set in the table differ
    // from a new panel's defaults. The tint combos are worked with a key press or an emitted
    // activated(), because it is the user's pick that they report: picking the entry already shown
    // sends the state again.
    std::function<void(PropertiesPanel&)> operate;
    // The bare signal name without its parameter list, as the recorder reports it.
    QByteArray signal;
    // The arguments in the order of the signal's parameters. A control in a group sends the whole
    // group, so one new value stands among the defaults of the others: taper_length set to 25
    // gives {false, false, 25, 115}. The preset case leaves this empty, as its argument is read
    // from the combo.
    QVariantList args;
};

// QAbstractButton::click() acts like the user: it flips a checkable button and does nothing on a
// disabled one. A passing case therefore also shows that the button is enabled in a new panel.
void click(QAbstractButton* button) { button->click(); }

// The tints and the ghost mode a new panel starts with, which the onion cases repeat for the
// values they leave alone. They must stay above the table, since objects in one file are
// initialised from top to bottom and the table copies them.
const QString PREV = QStringLiteral("#D94B50");
const QString NEXT = QStringLiteral("#3E9B72");
const QString FILLED = QStringLiteral("Filled ghost");

// Percent controls are sent as fractions where the signal takes doubles: smoothing 92 becomes
// 0.92, spacing 400 becomes 4.0 and flow 1 becomes 0.01, while rotation jitter 180 goes out as
// 180.0. Integer arguments keep the control's own number, as with brush opacity 35. The fill
// reference combo sends the short keys "all", "current" and "reference". A new control needs a row
// here, and a changed default has to be changed in the rows of its whole group.
const SignalCase SIGNAL_CASES[] = {
    {"preset_combo", [](PropertiesPanel& p) { p.preset_combo->setCurrentIndex(3); }, "preset_requested", {}},
    {"size_slider", [](PropertiesPanel& p) { p.size_slider->setValue(600); }, "size_requested", {600}},
    {"color_button", [](PropertiesPanel& p) { click(p.color_button); }, "color_requested", {}},
    {"eyedropper_button", [](PropertiesPanel& p) { click(p.eyedropper_button); }, "eyedropper_requested", {}},
    {"pressure_curve", [](PropertiesPanel& p) { p.pressure_curve->setValue(2.5); }, "pressure_requested",
     {2.5, 0.18, true}},
    {"pressure_smoothing", [](PropertiesPanel& p) { p.pressure_smoothing->setValue(92); }, "pressure_requested",
     {1.0, 0.92, true}},
    {"tilt_check", [](PropertiesPanel& p) { click(p.tilt_check); }, "pressure_requested", {1.0, 0.18, false}},
    {"size_pressure_check", [](PropertiesPanel& p) { click(p.size_pressure_check); }, "pressure_dynamics_requested",
     {false, true, 2, 5}},
    {"opacity_pressure_check", [](PropertiesPanel& p) { click(p.opacity_pressure_check); },
     "pressure_dynamics_requested", {true, false, 2, 5}},
    {"minimum_pressure_size", [](PropertiesPanel& p) { p.minimum_pressure_size->setValue(95); },
     "pressure_dynamics_requested", {true, true, 95, 5}},
    {"minimum_pressure_opacity", [](PropertiesPanel& p) { p.minimum_pressure_opacity->setValue(0); },
     "pressure_dynamics_requested", {true, true, 2, 0}},
    {"start_taper_check", [](PropertiesPanel& p) { click(p.start_taper_check); }, "stroke_taper_requested",
     {true, false, 100, 115}},
    {"end_taper_check", [](PropertiesPanel& p) { click(p.end_taper_check); }, "stroke_taper_requested",
     {false, true, 100, 115}},
    {"taper_length", [](PropertiesPanel& p) { p.taper_length->setValue(25); }, "stroke_taper_requested",
     {false, false, 25, 115}},
    {"pressure_sensitivity", [](PropertiesPanel& p) { p.pressure_sensitivity->setValue(200); },
     "stroke_taper_requested", {false, false, 100, 200}},
    {"brush_opacity", [](PropertiesPanel& p) { p.brush_opacity->setValue(35); }, "brush_opacity_requested", {35}},
    {"shape_combo", [](PropertiesPanel& p) { p.shape_combo->setCurrentIndex(7); }, "shape_requested",
     {QStringLiteral("Comic Burst")}},
    {"shape_stroke_check", [](PropertiesPanel& p) { click(p.shape_stroke_check); }, "shape_options_requested",
     {false, false, QColor(Qt::white)}},
    {"shape_fill_check_without_colour", [](PropertiesPanel& p) { click(p.shape_fill_check); },
     "shape_options_requested", {true, true, QColor(Qt::white)}},
    {"shape_fill_button", [](PropertiesPanel& p) { click(p.shape_fill_button); }, "shape_fill_color_requested", {}},
    {"selection_combo", [](PropertiesPanel& p) { p.selection_combo->setCurrentIndex(1); }, "selection_requested",
     {QStringLiteral("Lasso Select")}},
    {"transform_button", [](PropertiesPanel& p) { click(p.transform_button); }, "transform_requested", {}},
    {"transform_mode_combo", [](PropertiesPanel& p) { p.transform_mode_combo->setCurrentIndex(6); },
     "transform_mode_requested", {QStringLiteral("Rotate")}},
    {"warp_button", [](PropertiesPanel& p) { click(p.warp_button); }, "warp_requested",
     {QStringLiteral("Lattice 3 x 3")}},
    {"warp_button_after_mode_change",
     [](PropertiesPanel& p) {
         // Choosing a mode sends nothing by itself. The button reads the combo when clicked, so
         // the argument moves from the default "Lattice 3 x 3" to the entry at index 3.
         p.warp_mode_combo->setCurrentIndex(3);
         // This click accounts for the one emission; a signal from the mode change would make it
         // two and fail the case.
         click(p.warp_button);
     },
     "warp_requested", {QStringLiteral("Lattice 5 x 5")}},
    {"warp_apply_button", [](PropertiesPanel& p) { click(p.warp_apply_button); }, "warp_apply_requested", {}},
    {"warp_reset_button", [](PropertiesPanel& p) { click(p.warp_reset_button); }, "warp_reset_requested", {}},
    {"warp_cancel_button", [](PropertiesPanel& p) { click(p.warp_cancel_button); }, "warp_cancel_requested", {}},
    {"pivot_edit_button", [](PropertiesPanel& p) { click(p.pivot_edit_button); }, "pivot_edit_requested", {true}},
    {"pivot_reset_button", [](PropertiesPanel& p) { click(p.pivot_reset_button); }, "pivot_reset_requested", {}},
    {"flip_horizontal_button", [](PropertiesPanel& p) { click(p.flip_horizontal_button); }, "flip_requested", {true}},
    {"flip_vertical_button", [](PropertiesPanel& p) { click(p.flip_vertical_button); }, "flip_requested", {false}},
    {"rotate_cw_button", [](PropertiesPanel& p) { click(p.rotate_cw_button); }, "rotate_requested", {true}},
    {"rotate_ccw_button", [](PropertiesPanel& p) { click(p.rotate_ccw_button); }, "rotate_requested", {false}},
    {"crop_selection_button", [](PropertiesPanel& p) { click(p.crop_selection_button); }, "crop_selection_requested",
     {}},
    {"symmetry_x_check", [](PropertiesPanel& p) { click(p.symmetry_x_check); }, "symmetry_requested",
     {true, false, false, 6}},
    {"symmetry_y_check", [](PropertiesPanel& p) { click(p.symmetry_y_check); }, "symmetry_requested",
     {false, true, false, 6}},
    {"radial_symmetry_check", [](PropertiesPanel& p) { click(p.radial_symmetry_check); }, "symmetry_requested",
     {false, false, true, 6}},
    {"radial_copies_spin_while_radial_off", [](PropertiesPanel& p) { p.radial_copies_spin->setValue(24); },
     "symmetry_requested", {false, false, false, 24}},
    {"clear_selection_button", [](PropertiesPanel& p) { click(p.clear_selection_button); },
     "clear_selection_requested", {}},
    {"pre_spin_to_zero", [](PropertiesPanel& p) { p.pre_spin->setValue(0); }, "onion_requested",
     {0, 1, 100, 100, PREV, NEXT, FILLED, true, true}},
    {"post_spin", [](PropertiesPanel& p) { p.post_spin->setValue(4); }, "onion_requested",
     {1, 4, 100, 100, PREV, NEXT, FILLED, true, true}},
    {"pre_opacity", [](PropertiesPanel& p) { p.pre_opacity->setValue(30); }, "onion_requested",
     {1, 1, 30, 100, PREV, NEXT, FILLED, true, true}},
    {"post_opacity", [](PropertiesPanel& p) { p.post_opacity->setValue(0); }, "onion_requested",
     {1, 1, 100, 0, PREV, NEXT, FILLED, true, true}},
    {"pre_tint_pick", [](PropertiesPanel& p) { QTest::keyClick(p.pre_tint, Qt::Key_Down); }, "onion_requested",
     {1, 1, 100, 100, QStringLiteral("#C94BA8"), NEXT, FILLED, true, true}},
    {"post_tint_pick", [](PropertiesPanel& p) { QTest::keyClick(p.post_tint, Qt::Key_Down); }, "onion_requested",
     {1, 1, 100, 100, PREV, QStringLiteral("#4A8FE7"), FILLED, true, true}},
    {"post_tint_same_entry_picked_again", [](PropertiesPanel& p) { Q_EMIT p.post_tint->activated(0); },
     "onion_requested", {1, 1, 100, 100, PREV, NEXT, FILLED, true, true}},
    {"onion_mode", [](PropertiesPanel& p) { p.onion_mode->setCurrentIndex(0); }, "onion_requested",
     {1, 1, 100, 100, PREV, NEXT, QStringLiteral("Line-only ghost"), true, true}},
    {"onion_previous_enabled", [](PropertiesPanel& p) { click(p.onion_previous_enabled); }, "onion_requested",
     {1, 1, 100, 100, PREV, NEXT, FILLED, false, true}},
    {"onion_next_enabled", [](PropertiesPanel& p) { click(p.onion_next_enabled); }, "onion_requested",
     {1, 1, 100, 100, PREV, NEXT, FILLED, true, false}},
    {"canvas_color_button", [](PropertiesPanel& p) { click(p.canvas_color_button); }, "canvas_color_requested", {}},
    {"transparent_check", [](PropertiesPanel& p) { click(p.transparent_check); }, "transparent_requested", {true}},
    {"add_raster_button", [](PropertiesPanel& p) { click(p.add_raster_button); }, "add_layer_requested", {}},
    {"add_text_button", [](PropertiesPanel& p) { click(p.add_text_button); }, "add_text_layer_requested", {}},
    {"add_group_button", [](PropertiesPanel& p) { click(p.add_group_button); }, "add_group_requested", {}},
    {"assign_group_button", [](PropertiesPanel& p) { click(p.assign_group_button); }, "assign_group_requested", {}},
    {"ungroup_button", [](PropertiesPanel& p) { click(p.ungroup_button); }, "ungroup_requested", {}},
    {"delete_group_button", [](PropertiesPanel& p) { click(p.delete_group_button); }, "delete_group_requested", {}},
    {"rasterize_text_button", [](PropertiesPanel& p) { click(p.rasterize_text_button); }, "rasterize_text_requested",
     {}},
    {"edit_text_button", [](PropertiesPanel& p) { click(p.edit_text_button); }, "edit_text_requested", {}},
    {"delete_selection_button", [](PropertiesPanel& p) { click(p.delete_selection_button); },
     "delete_layer_requested", {}},
    {"layer_list_delete_key", [](PropertiesPanel& p) { QTest::keyClick(p.layer_list, Qt::Key_Delete); },
     "delete_layer_requested", {}},
    {"duplicate_layer_button", [](PropertiesPanel& p) { click(p.duplicate_layer_button); },
     "duplicate_layer_requested", {}},
    {"add_mask_button", [](PropertiesPanel& p) { click(p.add_mask_button); }, "add_layer_mask_requested", {}},
    {"mask_alpha_button", [](PropertiesPanel& p) { click(p.mask_alpha_button); },
     "add_layer_mask_from_alpha_requested", {}},
    {"mask_selection_button", [](PropertiesPanel& p) { click(p.mask_selection_button); },
     "add_layer_mask_from_selection_requested", {}},
    {"toggle_mask_button", [](PropertiesPanel& p) { click(p.toggle_mask_button); }, "toggle_layer_mask_requested",
     {}},
    {"toggle_mask_button_unchecking",
     [](PropertiesPanel& p) {
         // Raster layer, mask present, mask enabled, no merging: this leaves the toggle checked
         // without a signal, so the click that follows unchecks it.
         p.set_layer_mask_state(true, true, true, false);
         // The signal has no argument, so checking and unchecking look alike to the receiver,
         // which has to know the mask's state itself.
         click(p.toggle_mask_button);
     },
     "toggle_layer_mask_requested", {}},
    {"invert_mask_button", [](PropertiesPanel& p) { click(p.invert_mask_button); }, "invert_layer_mask_requested",
     {}},
    {"remove_mask_button", [](PropertiesPanel& p) { click(p.remove_mask_button); }, "remove_layer_mask_requested",
     {}},
    {"merge_down_button", [](PropertiesPanel& p) { click(p.merge_down_button); }, "merge_layer_down_requested", {}},
    {"layer_up_button", [](PropertiesPanel& p) { click(p.layer_up_button); }, "move_layer_requested", {1}},
    {"layer_down_button", [](PropertiesPanel& p) { click(p.layer_down_button); }, "move_layer_requested", {-1}},
    {"layer_list_order",
     [](PropertiesPanel& p) { Q_EMIT p.layer_list->order_changed({"group:g1", "layer:a"}); },
     "layer_order_requested", {QStringList{"group:g1", "layer:a"}}},
    {"layer_list_group_toggle", [](PropertiesPanel& p) { Q_EMIT p.layer_list->group_toggle_requested("g1"); },
     "group_toggle_requested", {QStringLiteral("g1")}},
    {"layer_list_current_row",
     [](PropertiesPanel& p) {
         {
             // Mutes the list while it is filled, so that the one emission counted comes from the
             // row change. The inner scope matters: with the blocker still alive, setCurrentRow()
             // would be silent too.
             const QSignalBlocker blocker(p.layer_list);
             // Only signals sent by the list object are blocked. Its model still reports the new
             // rows to the view, so the list is complete afterwards.
             p.layer_list->addItems({"top", "middle", "bottom"});
         }
         // Rows count from 0, so 2 is "bottom". Going from no current row to row 2 is one change
         // and sends one signal.
         p.layer_list->setCurrentRow(2);
     },
     "layer_selected", {2}},
    {"opacity_slider", [](PropertiesPanel& p) { p.opacity_slider->setValue(70); }, "opacity_requested", {70}},
    {"lock_check", [](PropertiesPanel& p) { click(p.lock_check); }, "lock_requested", {true}},
    {"alpha_lock_check", [](PropertiesPanel& p) { click(p.alpha_lock_check); }, "alpha_lock_requested", {true}},
    {"blend_combo", [](PropertiesPanel& p) { p.blend_combo->setCurrentIndex(3); }, "blend_requested",
     {QStringLiteral("Overlay")}},
    {"filter_combo", [](PropertiesPanel& p) { p.filter_combo->setCurrentIndex(7); }, "filter_requested",
     {QStringLiteral("Line Sharpen")}},
    {"filter_strength", [](PropertiesPanel& p) { p.filter_strength->setValue(0); }, "filter_strength_requested", {0}},
    {"filter_color_button", [](PropertiesPanel& p) { click(p.filter_color_button); }, "filter_color_requested", {}},
    {"layer_timeline_color_button", [](PropertiesPanel& p) { click(p.layer_timeline_color_button); },
     "layer_timeline_color_requested", {}},
    {"brush_flow", [](PropertiesPanel& p) { p.brush_flow->setValue(1); }, "brush_dynamics_requested",
     {0.01, 1.0, 0.55, 0.0, 0.0, true}},
    {"brush_spacing", [](PropertiesPanel& p) { p.brush_spacing->setValue(400); }, "brush_dynamics_requested",
     {1.0, 4.0, 0.55, 0.0, 0.0, true}},
    {"brush_streamline", [](PropertiesPanel& p) { p.brush_streamline->setValue(95); }, "brush_dynamics_requested",
     {1.0, 1.0, 0.95, 0.0, 0.0, true}},
    {"brush_scatter", [](PropertiesPanel& p) { p.brush_scatter->setValue(200); }, "brush_dynamics_requested",
     {1.0, 1.0, 0.55, 2.0, 0.0, true}},
    {"brush_rotation_jitter", [](PropertiesPanel& p) { p.brush_rotation_jitter->setValue(180); },
     "brush_dynamics_requested", {1.0, 1.0, 0.55, 0.0, 180.0, true}},
    {"follow_stroke_rotation", [](PropertiesPanel& p) { click(p.follow_stroke_rotation); },
     "brush_dynamics_requested", {1.0, 1.0, 0.55, 0.0, 0.0, false}},
    {"import_stamp_button", [](PropertiesPanel& p) { click(p.import_stamp_button); }, "custom_stamp_requested", {}},
    {"colordrop_threshold", [](PropertiesPanel& p) { p.colordrop_threshold->setValue(100); },
     "colordrop_options_requested", {100, 0, true, QStringLiteral("all"), 1, 0}},
    {"colordrop_gap", [](PropertiesPanel& p) { p.colordrop_gap->setValue(8); }, "colordrop_options_requested",
     {18, 8, true, QStringLiteral("all"), 1, 0}},
    {"colordrop_contiguous", [](PropertiesPanel& p) { click(p.colordrop_contiguous); },
     "colordrop_options_requested", {18, 0, false, QStringLiteral("all"), 1, 0}},
    {"colordrop_reference_current", [](PropertiesPanel& p) { p.colordrop_reference->setCurrentIndex(1); },
     "colordrop_options_requested", {18, 0, true, QStringLiteral("current"), 1, 0}},
    {"colordrop_reference_reference", [](PropertiesPanel& p) { p.colordrop_reference->setCurrentIndex(2); },
     "colordrop_options_requested", {18, 0, true, QStringLiteral("reference"), 1, 0}},
    {"colordrop_expand", [](PropertiesPanel& p) { p.colordrop_expand->setValue(12); },
     "colordrop_options_requested", {18, 0, true, QStringLiteral("all"), 12, 0}},
    {"colordrop_feather", [](PropertiesPanel& p) { p.colordrop_feather->setValue(12); },
     "colordrop_options_requested", {18, 0, true, QStringLiteral("all"), 1, 12}},
    {"selection_operation_combo", [](PropertiesPanel& p) { p.selection_operation_combo->setCurrentIndex(3); },
     "selection_operation_requested", {QStringLiteral("Intersect")}},
    {"gradient_button", [](PropertiesPanel& p) { click(p.gradient_button); }, "gradient_requested",
     {QStringLiteral("Linear Gradient")}},
    {"gradient_button_after_style_change",
     [](PropertiesPanel& p) {
         // As with the warp mode, the style is only read at the click: silent here, it turns the
         // default "Linear Gradient" into "Radial Gradient".
         p.gradient_style_combo->setCurrentIndex(1);
         click(p.gradient_button);
     },
     "gradient_requested", {QStringLiteral("Radial Gradient")}},
    {"guides_enabled_check", [](PropertiesPanel& p) { click(p.guides_enabled_check); }, "guide_requested",
     {true, 2, false}},
    {"rulers_enabled_check", [](PropertiesPanel& p) { click(p.rulers_enabled_check); }, "guide_requested",
     {false, 2, true}},
    {"guide_mode_one_point", [](PropertiesPanel& p) { p.guide_mode_combo->setCurrentIndex(0); }, "guide_requested",
     {false, 1, false}},
    {"guide_mode_three_points", [](PropertiesPanel& p) { p.guide_mode_combo->setCurrentIndex(2); },
     "guide_requested", {false, 3, false}},
    {"guide_edit_button", [](PropertiesPanel& p) { click(p.guide_edit_button); }, "guide_edit_requested", {}},
    {"guide_reset_button", [](PropertiesPanel& p) { click(p.guide_reset_button); }, "guide_reset_requested", {}},
};

// A std::function has no readable form, so the case is printed by its name alone.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class PanelSignalTest : public ::testing::TestWithParam<SignalCase> {};

// Runs once for each row of the table. The recorder listens to the whole panel and not just to the
// expected signal, so a second signal from a side effect fails the case as well.
TEST_P(PanelSignalTest, OperatingTheControlSendsItsSignalOnce) {
    const SignalCase& c = GetParam();
    // A new panel for each case, because the expected arguments hold the defaults of the controls
    // that are not touched.
    PropertiesPanel panel;
    // Must stand between the construction and the operation: earlier it has no panel to listen to,
    // later it misses the signal.
    SignalRecorder recorder(&panel);
    c.operate(panel);
    const std::vector<Emission> emissions = recorder.take();
    // Stops before emissions[0] is read from an empty list. It also catches controls that affect
    // others: the radial check enables the copy count as well, yet may send only one
    // symmetry_requested.
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_EQ(emissions[0].name, c.signal);
    // The preset's name is whatever entry was chosen.
    const QVariantList expected =
        c.signal == "preset_requested" ? QVariantList{panel.preset_combo->currentText()} : c.args;
    EXPECT_EQ(emissions[0].args, expected) << c.name;
}

// The case name ends the test name, as in
// Controls/PanelSignalTest.OperatingTheControlSendsItsSignalOnce/size_slider, so a single control
// can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Controls, PanelSignalTest, ::testing::ValuesIn(SIGNAL_CASES),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// Compares the signals found in the meta-object with the list, order included. Adding, removing,
// renaming or moving a signal in the class means the same edit here.
TEST(PanelSignals, DeclaredInWiringOrderWithTheirArgumentTypes) {
    // Signatures as Qt normalises them: types only, without parameter names, spaces, const or
    // references. A namespace stays as it is written in the declaration, hence
    // ov::TextLayerValues. A signal parameter with a default value would add a second, shorter
    // signature.
    const char* const expected[] = {
        "preset_requested(QString)",
        "size_requested(int)",
        "color_requested()",
        "eyedropper_requested()",
        "pressure_requested(double,double,bool)",
        "pressure_dynamics_requested(bool,bool,int,int)",
        "stroke_taper_requested(bool,bool,int,int)",
        "brush_opacity_requested(int)",
        "shape_requested(QString)",
        "shape_options_requested(bool,bool,QColor)",
        "shape_fill_color_requested()",
        "selection_requested(QString)",
        "transform_requested()",
        "transform_mode_requested(QString)",
        "warp_requested(QString)",
        "warp_apply_requested()",
        "warp_reset_requested()",
        "warp_cancel_requested()",
        "pivot_edit_requested(bool)",
        "pivot_reset_requested()",
        "flip_requested(bool)",
        "rotate_requested(bool)",
        "crop_selection_requested()",
        "symmetry_requested(bool,bool,bool,int)",
        "clear_selection_requested()",
        "onion_requested(int,int,int,int,QString,QString,QString,bool,bool)",
        "canvas_color_requested()",
        "transparent_requested(bool)",
        "add_layer_requested()",
        "add_text_layer_requested()",
        "add_group_requested()",
        "assign_group_requested()",
        "ungroup_requested()",
        "delete_group_requested()",
        "rasterize_text_requested()",
        "edit_text_requested()",
        "text_style_requested(ov::TextLayerValues)",
        "delete_layer_requested()",
        "duplicate_layer_requested()",
        "add_layer_mask_requested()",
        "add_layer_mask_from_alpha_requested()",
        "add_layer_mask_from_selection_requested()",
        "toggle_layer_mask_requested()",
        "invert_layer_mask_requested()",
        "remove_layer_mask_requested()",
        "merge_layer_down_requested()",
        "move_layer_requested(int)",
        "layer_order_requested(QStringList)",
        "group_toggle_requested(QString)",
        "layer_selected(int)",
        "layer_changed(QListWidgetItem*)",
        "opacity_requested(int)",
        "lock_requested(bool)",
        "alpha_lock_requested(bool)",
        "blend_requested(QString)",
        "filter_requested(QString)",
        "filter_strength_requested(int)",
        "filter_color_requested()",
        "layer_timeline_color_requested()",
        "brush_dynamics_requested(double,double,double,double,double,bool)",
        "custom_stamp_requested()",
        "colordrop_options_requested(int,int,bool,QString,int,int)",
        "selection_operation_requested(QString)",
        "gradient_requested(QString)",
        "guide_requested(bool,int,bool)",
        "guide_edit_requested()",
        "guide_reset_requested()",
    };
    PropertiesPanel panel;
    const QMetaObject* meta = panel.metaObject();
    QStringList declared;
    // Starting at methodOffset() skips the methods inherited from the base classes, so only what
    // the panel itself declares is listed.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        // Slots and invokable methods share this index range with the signals, so they are
        // filtered out by type.
        if (meta->method(i).methodType() == QMetaMethod::Signal)
            declared.append(QString::fromLatin1(meta->method(i).methodSignature()));
    }
    // Both sides are string lists, so one comparison covers length, order and spelling, and a
    // failure prints them in full.
    QStringList wanted;
    for (const char* signature : expected) wanted.append(QString::fromLatin1(signature));
    EXPECT_EQ(declared, wanted);
}

// Operates one text control and checks that the values of all the others travel with it.
TEST(PanelSignals, TextStyleSendsAllSixValues) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    // No layer is set beforehand, so everything apart from this opacity is the default of a new
    // panel.
    panel.text_opacity->setValue(35);
    const std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    // Has to hold before the argument is unpacked: value<TextLayerValues>() on a variant of
    // another type would just give an empty result and hide the cause.
    ASSERT_EQ(emissions[0].name, "text_style_requested");
    const auto values = emissions[0].args.at(0).value<TextLayerValues>();
    // The family is read from the panel, because the default font depends on the machine. The
    // other values are fixed defaults, apart from the opacity, which is sent as a fraction: 35 /
    // 100 = 0.35.
    const TextLayerValues expected{
        {"font_family", panel.text_font->currentFont().family()},
        {"font_size", 72.0},
        {"letter_spacing", 0.0},
        {"line_spacing", 1.0},
        {"opacity", 0.35},
        {"alignment", QStringLiteral("Left")},
    };
    // Keys and values are compared together, so a renamed, dropped or additional entry fails as
    // well.
    EXPECT_EQ(values, expected);
}

TEST(PanelSignals, EditedLayerRowIsRelayed) {
    PropertiesPanel panel;
    {
        // Keeps the filling of the list quiet; the blocker ends with the scope, before the edit
        // that has to be heard.
        const QSignalBlocker blocker(panel.layer_list);
        panel.layer_list->addItems({"one", "two"});
    }
    SignalRecorder recorder(&panel);
    QListWidgetItem* row = panel.layer_list->item(1);
    // Changing an item's text makes the list emit itemChanged, which the panel passes on as
    // layer_changed.
    row->setText(QStringLiteral("renamed"));
    const std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_EQ(emissions[0].name, "layer_changed");
    // Compares addresses: the receiver gets the list's own item and not a copy. The list owns it,
    // so the pointer is good only while the row exists.
    EXPECT_EQ(emissions[0].args.at(0).value<QListWidgetItem*>(), row);
}

TEST(PanelSignals, LosingTheCurrentRowSendsMinusOne) {
    PropertiesPanel panel;
    // The rows and the selection are set up before the recorder exists, so the layer_selected(0)
    // they cause is not counted.
    panel.layer_list->addItems({"one", "two"});
    // A current row is needed first. Without one, clearing the list would leave the row at -1, and
    // no change means no signal.
    panel.layer_list->setCurrentRow(0);
    SignalRecorder recorder(&panel);
    // Both rows go at once, so the current row changes a single time, from 0 to -1.
    panel.layer_list->clear();
    const std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_EQ(emissions[0].name, "layer_selected");
    // A receiver has to treat -1 as "no layer" before it uses the number as an index.
    EXPECT_EQ(emissions[0].args, QVariantList{-1});
}

// Goes through five changes that must stay silent, with one check at the end for all of them; the
// recorder names the signal if one slips through.
TEST(PanelSignals, QuietWhereNothingChangesOrSignalsAreBlocked) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    // Setting the index a combo already has is no change, so nothing is sent.
    panel.shape_combo->setCurrentIndex(panel.shape_combo->currentIndex());
    // The warp mode and the gradient style are only read when their buttons are clicked, so
    // changing them alone is silent.
    panel.warp_mode_combo->setCurrentIndex(3);
    panel.gradient_style_combo->setCurrentIndex(1);
    {
        // The pattern for code that writes to a control without starting a request: the value
        // changes, but the blocked slider cannot tell the panel.
        const QSignalBlocker blocker(panel.size_slider);
        panel.size_slider->setValue(10);
    }
    {
        const QSignalBlocker blocker(panel.guide_mode_combo);
        // Unblocked, this index would send guide_requested with {false, 1, false}, as the
        // guide_mode_one_point case shows.
        panel.guide_mode_combo->setCurrentIndex(0);
    }
    EXPECT_TRUE(recorder.take().empty());
}

TEST(PanelSignals, FillOptionsRewriteTheThresholdLabel) {
    PropertiesPanel panel;
    // Clears the label, so the text expected below must have been written anew and cannot be left
    // over from construction.
    panel.colordrop_threshold_label->setText(QString());
    // The feather is changed, not the threshold: any control of the fill group refreshes the
    // label, here with the default threshold of 18.
    panel.colordrop_feather->setValue(3);
    EXPECT_EQ(panel.colordrop_threshold_label->text(), QStringLiteral("18%"));
    // Zero is shown as a plain percentage too, with no special text for it.
    panel.colordrop_threshold->setValue(0);
    EXPECT_EQ(panel.colordrop_threshold_label->text(), QStringLiteral("0%"));
}

TEST(PanelSignals, RadialCheckEnablesTheCopyCount) {
    PropertiesPanel panel;
    // Radial symmetry is off in a new panel, so the count starts out disabled.
    EXPECT_FALSE(panel.radial_copies_spin->isEnabled());
    // Disabling only keeps the user out. setValue() on the disabled count still sends
    // symmetry_requested, as the radial_copies_spin_while_radial_off case shows.
    panel.radial_symmetry_check->click();
    EXPECT_TRUE(panel.radial_copies_spin->isEnabled());
    // The second click goes the other way, so the count follows the check box in both directions
    // and is not merely switched on once.
    panel.radial_symmetry_check->click();
    EXPECT_FALSE(panel.radial_copies_spin->isEnabled());
}

}  // namespace
}  // namespace ov
