// The named widgets of the properties panel start with the ranges, entries,
// item data and values the window and the saved tool settings rely on.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

#include "core/brushes/brush_presets.h"
#include "support/canvas_helpers.h"
#include "ui/toolbar/color_drop_button.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {
namespace {

// Each of three tables lists panel widgets with their expected starting state, and a parameterised
// test runs once per row: it builds a new PropertiesPanel, reaches one widget through the row's
// accessor and compares what it reads with the row. Two plain tests at the end cover what fits no
// table, such as tabs, labels, dynamic properties and the brush preset list. The tests share
// nothing but the constant tables, so they can run in any order. Qt needs a QApplication to exist
// before a panel is built.
struct RangeCase {
    const char* name;
    // The tables are filled before any panel exists, so a row stores how to reach the widget, not
    // a pointer to it.
    std::function<QWidget*(const PropertiesPanel&)> widget;
    double minimum;
    double maximum;
    double value;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RangeCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

// Sliders, spin boxes and decimal spin boxes read through one shape.
struct Range {
    // The order matters: range_of fills these by position in its braced returns.
    double minimum, maximum, value;
};
// Tries each supported widget type in turn. QSpinBox and QDoubleSpinBox are siblings under
// QAbstractSpinBox, so neither cast can catch the other's widget.
Range range_of(QWidget* widget) {
    // The double() conversions are required, because narrowing an int to double inside braces does
    // not compile.
    if (auto* slider = qobject_cast<QSlider*>(widget)) return {double(slider->minimum()), double(slider->maximum()),
                                                               double(slider->value())};
    if (auto* spin = qobject_cast<QSpinBox*>(widget))
        return {double(spin->minimum()), double(spin->maximum()), double(spin->value())};
    auto* spin = qobject_cast<QDoubleSpinBox*>(widget);
    // Reached for a null pointer or any other widget type. Every row in RANGE_CASES has a positive
    // maximum, so this triple fails the comparison instead of crashing.
    if (spin == nullptr) return {-1, -1, -1};
    return {spin->minimum(), spin->maximum(), spin->value()};
}

// Builds an accessor from a bare member name. The spelled-out return type turns sliders and spin
// boxes alike into QWidget*.
#define W(member) [](const PropertiesPanel& p) -> QWidget* { return p.member; }

const RangeCase RANGE_CASES[] = {
    {"size_slider", W(size_slider), 0, 1000, 513},
    {"pressure_curve", W(pressure_curve), 0.35, 2.5, 1.0},
    {"pressure_smoothing", W(pressure_smoothing), 0, 92, 18},
    {"minimum_pressure_size", W(minimum_pressure_size), 0, 95, 2},
    {"minimum_pressure_opacity", W(minimum_pressure_opacity), 0, 100, 5},
    {"taper_length", W(taper_length), 25, 200, 100},
    {"pressure_sensitivity", W(pressure_sensitivity), 50, 200, 115},
    {"brush_opacity", W(brush_opacity), 1, 100, 100},
    {"brush_flow", W(brush_flow), 1, 100, 100},
    {"brush_spacing", W(brush_spacing), 25, 400, 100},
    {"brush_streamline", W(brush_streamline), 0, 95, 55},
    {"brush_scatter", W(brush_scatter), 0, 200, 0},
    {"brush_rotation_jitter", W(brush_rotation_jitter), 0, 180, 0},
    {"colordrop_threshold", W(colordrop_threshold), 0, 100, 18},
    {"colordrop_gap", W(colordrop_gap), 0, 8, 0},
    {"colordrop_expand", W(colordrop_expand), 0, 12, 1},
    {"colordrop_feather", W(colordrop_feather), 0, 12, 0},
    {"radial_copies_spin", W(radial_copies_spin), 2, 24, 6},
    {"text_size", W(text_size), 1.0, 1000.0, 72.0},
    {"text_letter", W(text_letter), -20.0, 200.0, 0.0},
    {"text_line", W(text_line), 0.25, 5.0, 1.0},
    {"text_opacity", W(text_opacity), 0, 100, 100},
    {"pre_spin", W(pre_spin), 0, 4, 1},
    {"post_spin", W(post_spin), 0, 4, 1},
    {"pre_opacity", W(pre_opacity), 0, 100, 100},
    {"post_opacity", W(post_opacity), 0, 100, 100},
    {"filter_strength", W(filter_strength), 0, 100, 50},
    {"opacity_slider", W(opacity_slider), 0, 100, 0},
};

// Empty on purpose: it only ties the suite name to the row type.
class PanelRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PanelRangeTest, RangeAndInitialValue) {
    const RangeCase& c = GetParam();
    // A new panel per row, so the value read is the starting one and not something another row
    // left behind.
    PropertiesPanel panel;
    const Range range = range_of(c.widget(panel));
    EXPECT_DOUBLE_EQ(range.minimum, c.minimum);
    EXPECT_DOUBLE_EQ(range.maximum, c.maximum);
    EXPECT_DOUBLE_EQ(range.value, c.value);
}

// The generator puts the row name in the test name, as in
// Widgets/PanelRangeTest.RangeAndInitialValue/size_slider, so one widget can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(Widgets, PanelRangeTest, ::testing::ValuesIn(RANGE_CASES),
                         [](const ::testing::TestParamInfo<RangeCase>& info) { return std::string(info.param.name); });

struct ComboCase {
    const char* name;
    std::function<QComboBox*(const PropertiesPanel&)> combo;
    QStringList entries;
    QStringList data;  // empty: not checked
    // Zero-based index into entries: warp_mode_combo has 1, so it starts on "Lattice 3 x 3".
    int current;
};

void PrintTo(const ComboCase& c, std::ostream* out) { *out << c.name; }

#define C(member) [](const PropertiesPanel& p) { return p.member; }

// Entry order is part of the expectation, since current is an index. The tint rows pair each label
// with a colour string, except the last, whose data is the marker "__custom__". QString reads
// these literals as UTF-8, so the file must keep that encoding for the "…" to match.
const ComboCase COMBO_CASES[] = {
    {"selection_combo", C(selection_combo), {"Rectangle Select", "Lasso Select"}, {}, 0},
    {"selection_operation_combo", C(selection_operation_combo), {"Replace", "Add", "Subtract", "Intersect"}, {}, 0},
    {"shape_combo",
     C(shape_combo),
     {"Line", "Rectangle", "Circle", "Ellipse", "Polygon", "Arrow", "Speech Bubble", "Comic Burst"},
     {},
     0},
    {"transform_mode_combo",
     C(transform_mode_combo),
     {"Translate XY", "Translate X", "Translate Y", "Scale Uniform", "Scale X", "Scale Y", "Rotate"},
     {},
     0},
    {"warp_mode_combo",
     C(warp_mode_combo),
     {"Free Warp 2 x 2", "Lattice 3 x 3", "Lattice 4 x 4", "Lattice 5 x 5"},
     {},
     1},
    {"gradient_style_combo", C(gradient_style_combo), {"Linear Gradient", "Radial Gradient"}, {}, 0},
    {"guide_mode_combo", C(guide_mode_combo), {"1 Point", "2 Point", "3 Point"}, {}, 1},
    {"colordrop_reference",
     C(colordrop_reference),
     {"All visible layers", "Current layer", "Reference layers"},
     {"all", "current", "reference"},
     0},
    {"text_alignment", C(text_alignment), {"Left", "Center", "Right"}, {}, 0},
    {"pre_tint",
     C(pre_tint),
     {"Red", "Magenta", "Orange", "Purple", "Cyan", "Custom…"},
     {"#D94B50", "#C94BA8", "#F28C45", "#9667D8", "#38B8C8", "__custom__"},
     0},
    {"post_tint",
     C(post_tint),
     {"Green", "Blue", "Cyan", "Yellow", "Violet", "Custom…"},
     {"#3E9B72", "#4A8FE7", "#38B8C8", "#D9B93E", "#8667D8", "__custom__"},
     0},
    {"onion_mode", C(onion_mode), {"Line-only ghost", "Filled ghost"}, {}, 1},
    {"blend_combo", C(blend_combo), {"Normal", "Multiply", "Screen", "Overlay"}, {}, 0},
    {"filter_combo",
     C(filter_combo),
     {"None", "Blur", "Glow", "Shadow", "Opacity FX", "Color Tint", "Noise", "Line Sharpen"},
     {},
     0},
};

class PanelComboTest : public ::testing::TestWithParam<ComboCase> {};

TEST_P(PanelComboTest, EntriesDataAndCurrentEntry) {
    const ComboCase& c = GetParam();
    PropertiesPanel panel;
    QComboBox* combo = c.combo(panel);
    QStringList entries, data;
    for (int i = 0; i < combo->count(); ++i) {
        entries.append(combo->itemText(i));
        // An item without data yields an empty string, so data keeps one element per entry and a
        // missing value shows up at its own position.
        data.append(combo->itemData(i).toString());
    }
    // Compares length, order and text at once, so an added, dropped or moved entry fails.
    EXPECT_EQ(entries, c.entries);
    if (!c.data.isEmpty()) {
        EXPECT_EQ(data, c.data);
    }
    EXPECT_EQ(combo->currentIndex(), c.current);
}

INSTANTIATE_TEST_SUITE_P(Widgets, PanelComboTest, ::testing::ValuesIn(COMBO_CASES),
                         [](const ::testing::TestParamInfo<ComboCase>& info) { return std::string(info.param.name); });

struct CheckCase {
    const char* name;
    // QAbstractButton is the common base of check boxes, push buttons and tool buttons, which lets
    // one table hold them all.
    std::function<QAbstractButton*(const PropertiesPanel&)> button;
    QString text;
    bool checkable;
    // Must be false wherever checkable is false, because Qt does not let a button that isn't
    // checkable become checked.
    bool checked;
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

#define B(member) [](const PropertiesPanel& p) -> QAbstractButton* { return p.member; }

const CheckCase CHECK_CASES[] = {
    {"tilt_check", B(tilt_check), "Use pen tilt", true, true},
    {"size_pressure_check", B(size_pressure_check), "Pressure controls size", true, true},
    {"opacity_pressure_check", B(opacity_pressure_check), "Pressure controls opacity", true, true},
    {"start_taper_check", B(start_taper_check), "Thin stroke start", true, false},
    {"end_taper_check", B(end_taper_check), "Thin stroke ending", true, false},
    {"follow_stroke_rotation", B(follow_stroke_rotation), "Rotate stamp along stroke", true, true},
    {"colordrop_contiguous", B(colordrop_contiguous), "Contiguous region", true, true},
    {"symmetry_x_check", B(symmetry_x_check), "X symmetry", true, false},
    {"symmetry_y_check", B(symmetry_y_check), "Y symmetry", true, false},
    {"radial_symmetry_check", B(radial_symmetry_check), "Radial symmetry", true, false},
    {"shape_stroke_check", B(shape_stroke_check), "Stroke", true, true},
    {"shape_fill_check", B(shape_fill_check), "Fill", true, false},
    {"shape_fill_button", B(shape_fill_button), "Fill Color", false, false},
    {"pivot_edit_button", B(pivot_edit_button), "Edit Pivot (D)", true, false},
    {"guides_enabled_check", B(guides_enabled_check), "Perspective Guide", true, false},
    {"rulers_enabled_check", B(rulers_enabled_check), "Cross Rulers", true, false},
    {"onion_previous_enabled", B(onion_previous_enabled), "Previous frames", true, true},
    {"onion_next_enabled", B(onion_next_enabled), "Next frames", true, true},
    {"transparent_check", B(transparent_check), "Transparent", true, false},
    {"canvas_color_button", B(canvas_color_button), "Canvas Color", false, false},
    {"lock_check", B(lock_check), "Lock", true, false},
    {"alpha_lock_check", B(alpha_lock_check), "Alpha Lock", true, false},
    {"filter_color_button", B(filter_color_button), "Filter Color", false, false},
    {"layer_timeline_color_button", B(layer_timeline_color_button), "Key Color", false, false},
    {"color_button", B(color_button), "Drawing Color", false, false},
    {"toggle_mask_button", B(toggle_mask_button), "", true, false},
};

class PanelButtonTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(PanelButtonTest, TextAndCheckState) {
    const CheckCase& c = GetParam();
    PropertiesPanel panel;
    QAbstractButton* button = c.button(panel);
    // An empty text means the label is not compared, as for toggle_mask_button; its check state
    // still is.
    if (!c.text.isEmpty()) {
        EXPECT_EQ(button->text(), c.text);
    }
    EXPECT_EQ(button->isCheckable(), c.checkable);
    EXPECT_EQ(button->isChecked(), c.checked);
}

INSTANTIATE_TEST_SUITE_P(Widgets, PanelButtonTest, ::testing::ValuesIn(CHECK_CASES),
                         [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

TEST(PanelFrame, TabsPresetsAndLayerList) {
    PropertiesPanel panel;
    // Asserted, not just expected, because the lines below index tabs 0 and 1.
    ASSERT_EQ(panel.tabs->count(), 2);
    EXPECT_EQ(panel.tabs->tabText(0), QStringLiteral("Tools"));
    EXPECT_EQ(panel.tabs->tabText(1), QStringLiteral("Layers"));
    EXPECT_EQ(panel.tabs->currentIndex(), 0);
    EXPECT_EQ(panel.tabs->widget(0), panel.tool_page);
    EXPECT_EQ(panel.tabs->widget(1), panel.layers_page);
    EXPECT_EQ(panel.size_label->text(), QStringLiteral("4.0 px"));
    EXPECT_EQ(panel.colordrop_threshold_label->text(), QStringLiteral("18%"));
    EXPECT_EQ(panel.layer_list->iconSize(), QSize(52, 34));
    // Looks through the whole parent chain, so the list may sit at any depth inside the page.
    EXPECT_TRUE(panel.layers_page->isAncestorOf(panel.layer_list));
    // Goes with radial_symmetry_check, which CHECK_CASES expects to start unchecked.
    EXPECT_FALSE(panel.radial_copies_spin->isEnabled());
    // An invalid variant means the property was never set, so no fill colour is stored on the
    // button at the start.
    EXPECT_FALSE(panel.shape_fill_button->property("shapeColor").isValid());
    // Matches the data of entry 0, the starting entry of pre_tint in COMBO_CASES; the same holds
    // for post_tint below.
    EXPECT_EQ(panel.pre_tint->property("lastGhostColor").toString(), QStringLiteral("#D94B50"));
    EXPECT_EQ(panel.post_tint->property("lastGhostColor").toString(), QStringLiteral("#3E9B72"));
}

TEST(PanelFrame, PresetEntriesFollowTheCategoriesWithTheCategoryAsTooltip) {
    PropertiesPanel panel;
    QStringList names, tooltips, expected_names, expected_tooltips;
    for (int i = 0; i < panel.preset_combo->count(); ++i) {
        names.append(panel.preset_combo->itemText(i));
        tooltips.append(panel.preset_combo->itemData(i, Qt::ToolTipRole).toString());
    }
    // Flattens the categories in order, repeating the category once per brush: A with x and y,
    // then B with z, gives names x, y, z and tooltips A, A, B. Taking the expectation from
    // brush_categories() means a new preset needs no edit here.
    for (const auto& [category, members] : brush_categories()) {
        for (const QString& name : members) {
            expected_names.append(name);
            expected_tooltips.append(category);
        }
    }
    EXPECT_EQ(names, expected_names);
    EXPECT_EQ(tooltips, expected_tooltips);
    // An empty combo box reports -1, so this also stops two empty lists from passing as equal.
    EXPECT_EQ(panel.preset_combo->currentIndex(), 0);
    EXPECT_EQ(panel.preset_combo->maxVisibleItems(), 24);
}

}  // namespace
}  // namespace ov
