// The option menu of each tool family: its entries in order, check states
// read from the widgets when the menu is built, the preset grouping, and what
// the entries do.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "core/localization/localization.h"
#include "ui/main_window/tools_fixture.h"
#include "ui/toolbar/left_tools.h"

namespace ov::test {
namespace {

// Compares each tool family's option menu with a table of expected lines, then drives the entries
// and checks what they change. A menu is rendered as one string per entry: "---" is a separator, a
// trailing " >" a submenu, "[x]" or "[ ]" a checkable entry with its state. MENU_CASES feeds the
// parameterised test with menus of a fresh window, so its marks are the defaults. The later tests
// change panel widgets before building a menu, or trigger an entry by family and path and follow
// the value to canvas, panel, settings and status line. Menus reflect the moment they are built,
// so a test builds a new one after changing state.
struct MenuCase {
    const char* family;
    std::vector<const char*> entries;
};

// Builds the lines shared by the five brush-like families. The first argument is the activation
// line, not the bare family name. With taper the list has ten lines, without it eight, because the
// two thin stroke entries sit between the opacity submenu and the second separator.
std::vector<const char*> brush_family_entries(const char* family, bool taper) {
    std::vector<const char*> out{family, "---", "Brush Presets >", "Brush Size >", "Brush Opacity >"};
    // Pencil and Brush pass true here. Blend and both erasers pass false, so a taper entry showing
    // up in their menus fails the comparison.
    if (taper) {
        out.push_back("[ ] Thin Stroke Start");
        out.push_back("[ ] Thin Stroke End");
    }
    for (const char* tail : {"---", "Open Brush Studio", "Open Color Wheel"}) out.push_back(tail);
    return out;
}

// One row per family, keyed by the name that menu_for takes. Each list starts with "Activate" plus
// that name. Order, separators and check marks are part of the expectation, so adding, moving or
// renaming a menu entry needs the same change in its row, and a new default for a checkable option
// needs its mark flipped.
const MenuCase MENU_CASES[] = {
    {"Pencil", brush_family_entries("Activate Pencil", true)},
    {"Brush", brush_family_entries("Activate Brush", true)},
    {"Blend", brush_family_entries("Activate Blend", false)},
    {"Eraser Hard", brush_family_entries("Activate Eraser Hard", false)},
    {"Eraser Soft", brush_family_entries("Activate Eraser Soft", false)},
    {"Pen Curve",
     {"Activate Pen Curve", "---", "Commit Open Curve", "Close and Commit Curve", "Delete Selected Curve Point",
      "Cancel Current Curve", "---", "Open Brush Studio"}},
    {"Polyline",
     {"Activate Polyline", "---", "Commit Open Polyline", "Close and Commit Polyline", "Delete Last Polyline Point",
      "Cancel Current Polyline", "---", "Open Brush Studio"}},
    {"Select",
     {"Activate Select", "---", "Rectangle Select", "Lasso Select", "Selection Operation >", "---",
      "Select All Drawing", "Clear Selection", "Crop Active Layer to Selection"}},
    {"Transform",
     {"Activate Transform", "---", "Transform Mode >", "Numeric Transform", "Selection Warp / Lattice >",
      "Apply Selection Warp", "Reset Warp Mesh", "Cancel Selection Warp", "[ ] Edit Pivot", "Reset Pivot", "---",
      "Flip Horizontal", "Flip Vertical", "Rotate 90 CCW", "Rotate 90 CW"}},
    {"Shape", {"Activate Shape", "---", "Shape Type >", "[x] Stroke", "[ ] Fill", "Choose Shape Fill Color"}},
    {"Fill", {"Activate Fill", "---", "Fill Reference >", "Tolerance >", "[x] Contiguous Fill"}},
    {"Text", {"Activate Text", "---", "Add Text Layer", "Edit Active Text", "Rasterize Text Layer"}},
    {"Gradient",
     {"Activate Gradient", "---", "[x] Linear Gradient", "[ ] Radial Gradient", "---", "Choose Drawing Color",
      "Choose Secondary Color", "Swap Gradient Colors"}},
    {"Guides",
     {"Activate Guides", "---", "[ ] Perspective Guide", "Perspective Points >", "[ ] Cross Rulers",
      "Edit Guide on Canvas", "Reset Guide"}},
    {"Eyedropper",
     {"Activate Eyedropper", "---", "Choose Drawing Color", "Choose Secondary Color", "Swap Primary and Secondary",
      "Reset Default Colors", "---", "Open Color Wheel", "Open Color Mixer"}},
    {"Hand",
     {"Activate Hand", "---", "Reset View", "[ ] Flip Canvas View", "[x] Resolution Gate", "[ ] Grid",
      "[x] Unclipped Camera Workspace", "Viewport Background Color", "Canvas Background Color"}},
};

// Converts a row to the type that entries() is compared with, so one EXPECT_EQ covers the whole
// menu and a failure prints both lists.
QStringList texts(const std::vector<const char*>& lines) {
    QStringList out;
    for (const char* line : lines) out << QString::fromUtf8(line);
    return out;
}

// Adds the row parameter to the window fixture. TEST_P needs a class that has both, and ToolsTest
// alone carries no parameter.
class ToolsMenuEntries : public ToolsTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(ToolsMenuEntries, FreshWindowListsTheFamilysEntriesInOrder) {
    const QString family = QString::fromUtf8(GetParam().family);
    const auto menu = menu_for(family);
    // Stops here on a missing menu, because the checks below dereference it.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), family + QStringLiteral(" Options"));
    // The menu is a child of the window, which is what lets code find it with findChildren on the
    // window while it is open.
    EXPECT_EQ(menu->parent(), &open());
    EXPECT_EQ(entries(menu.get()), texts(GetParam().entries));
}

// GoogleTest accepts letters, digits and underscores in parameter names and wants them unique, so
// the spaces are dropped: "Eraser Hard" becomes "EraserHard". Two families that differ just by a
// space would collide.
INSTANTIATE_TEST_SUITE_P(Families, ToolsMenuEntries, ::testing::ValuesIn(MENU_CASES), [](const auto& info) {
    QString name = QString::fromUtf8(info.param.family);
    name.remove(QLatin1Char(' '));
    return name.toStdString();
});

using ToolsMenus = ToolsTest;

// Walks the rail's own button map instead of the table above, so a button added to the rail
// without a menu fails here even if nobody adds a row for it.
TEST_F(ToolsMenus, EveryRailFamilyHasAMenu) {
    for (const auto& [family, button] : open().left_tools->buttons) {
        const auto menu = menu_for(family);
        // EXPECT rather than ASSERT lets the loop go on, so one run names each family that lacks a
        // menu.
        EXPECT_NE(menu, nullptr) << family.toStdString();
    }
}

TEST_F(ToolsMenus, BrushPresetsGroupLargeCategoriesIntoSubmenus) {
    // The current preset is fixed first so that exactly one line of the expected list, Gouache,
    // carries "[x]".
    open()._set_preset(QStringLiteral("Gouache"));
    const auto brush = menu_for(QStringLiteral("Brush"));
    const QMenu* presets = entry(brush.get(), {QStringLiteral("Brush Presets")})->menu();
    // Large categories appear as submenus and the remaining presets stand directly in the list,
    // mixed in one sequence. A submenu line shows no check mark, so a checked preset inside one is
    // not visible at this level.
    EXPECT_EQ(entries(presets), texts({"Painting >", "Inking >", "[ ] Studio Eraser", "Basic >", "Drawing >",
                                       "Dry Media >", "[ ] Hard Airbrush", "[ ] Watercolor Wash", "[x] Gouache",
                                       "[ ] Palette Knife", "Texture >", "Medium Styles >", "[ ] Imported Stamp",
                                       "[ ] Square Eraser", "Background Paint >", "Textures >", "Stamps >"}));
    // A submenu holds its category's presets; the current one is checked there too.
    open()._set_preset(QStringLiteral("Ink Brush"));
    // The first menu was built while Gouache was current and keeps that state, so a second one is
    // needed to see the change to Ink Brush.
    const auto again = menu_for(QStringLiteral("Brush"));
    QAction* ink = nullptr;
    // Looks under both categories, since the test does not fix which one holds Ink Brush. entry()
    // gives null for a path that does not exist, and the search simply moves on.
    for (const QString& category : {QStringLiteral("Painting"), QStringLiteral("Inking")}) {
        if (QAction* found =
                entry(again.get(), {QStringLiteral("Brush Presets"), category, QStringLiteral("Ink Brush")}))
            ink = found;
    }
    // Fails when neither category had the preset, and protects the dereference on the next line.
    ASSERT_NE(ink, nullptr);
    EXPECT_TRUE(ink->isChecked());

    const auto pencil = menu_for(QStringLiteral("Pencil"));
    const QMenu* pencils = entry(pencil.get(), {QStringLiteral("Brush Presets")})->menu();
    // All of the Pencil family's presets fall into one large category, so its preset menu consists
    // of a single submenu.
    EXPECT_EQ(entries(pencils), texts({"Pencils >"}));
    // Counts actions, and a separator is an action too, so the number 12 holds for a submenu of
    // twelve presets with nothing between them.
    EXPECT_EQ(entry(pencils, {QStringLiteral("Pencils")})->menu()->actions().size(), 12);

    const auto blend = menu_for(QStringLiteral("Blend"));
    // Four presets are few enough to stay in a flat list. None is checked, because the canvas
    // still uses Ink Brush from the step above.
    EXPECT_EQ(entries(entry(blend.get(), {QStringLiteral("Brush Presets")})->menu()),
              texts({"[ ] Soft Colour Blender", "[ ] Wet Colour Blender", "[ ] Colour Mixer", "[ ] Smudge Blender"}));
    const auto soft = menu_for(QStringLiteral("Eraser Soft"));
    EXPECT_EQ(entries(entry(soft.get(), {QStringLiteral("Brush Presets")})->menu()), texts({"[ ] Soft Eraser"}));
}

TEST_F(ToolsMenus, SizeOpacityAndSubmenuChoicesAsListed) {
    const auto brush = menu_for(QStringLiteral("Brush"));
    // Size and opacity choices have no check marks, so these two lists read the same whatever the
    // brush is currently set to.
    EXPECT_EQ(entries(entry(brush.get(), {QStringLiteral("Brush Size")})->menu()),
              texts({"1 px", "2 px", "5 px", "10 px", "20 px", "50 px", "100 px"}));
    EXPECT_EQ(entries(entry(brush.get(), {QStringLiteral("Brush Opacity")})->menu()),
              texts({"25%", "50%", "75%", "100%"}));
    const auto select = menu_for(QStringLiteral("Select"));
    // From here on most submenus are choices of one out of several: exactly one line is checked,
    // and it shows the default of a fresh window.
    EXPECT_EQ(entries(entry(select.get(), {QStringLiteral("Selection Operation")})->menu()),
              texts({"[x] Replace", "[ ] Add", "[ ] Subtract", "[ ] Intersect"}));
    const auto transform = menu_for(QStringLiteral("Transform"));
    EXPECT_EQ(entries(entry(transform.get(), {QStringLiteral("Transform Mode")})->menu()),
              texts({"[x] Translate XY", "[ ] Translate X", "[ ] Translate Y", "[ ] Scale Uniform", "[ ] Scale X",
                     "[ ] Scale Y", "[ ] Rotate"}));
    // The checked default is the second line, not the first, so the mark has to come from the
    // current setting rather than from the position.
    EXPECT_EQ(entries(entry(transform.get(), {QStringLiteral("Selection Warp / Lattice")})->menu()),
              texts({"[ ] Free Warp 2 x 2", "[x] Lattice 3 x 3", "[ ] Lattice 4 x 4", "[ ] Lattice 5 x 5"}));
    const auto shape = menu_for(QStringLiteral("Shape"));
    EXPECT_EQ(entries(entry(shape.get(), {QStringLiteral("Shape Type")})->menu()),
              texts({"[x] Line", "[ ] Rectangle", "[ ] Circle", "[ ] Ellipse", "[ ] Polygon", "[ ] Arrow",
                     "[ ] Speech Bubble", "[ ] Comic Burst"}));
    const auto fill = menu_for(QStringLiteral("Fill"));
    EXPECT_EQ(entries(entry(fill.get(), {QStringLiteral("Fill Reference")})->menu()),
              texts({"[x] All Visible Layers", "[ ] Current Layer", "[ ] Reference Layers"}));
    // These are plain commands without marks. The number in the label is the value that is
    // applied, as the 30% case further down traces.
    EXPECT_EQ(entries(entry(fill.get(), {QStringLiteral("Tolerance")})->menu()),
              texts({"5%", "15%", "30%", "50%", "75%"}));
    const auto guides = menu_for(QStringLiteral("Guides"));
    EXPECT_EQ(entries(entry(guides.get(), {QStringLiteral("Perspective Points")})->menu()),
              texts({"[ ] 1 Point", "[x] 2 Point", "[ ] 3 Point"}));
}

TEST_F(ToolsMenus, CheckStatesFollowTheWidgetsWhenBuilt) {
    PropertiesPanel& p = panel();
    // Changes a widget while its signals are blocked, so the window's handlers do not run and
    // canvas and settings keep their old values. A menu that then shows the new state must have
    // read it from the widget. With signals on, the test could not tell the two sources apart.
    auto quietly = [](QWidget* widget, auto&& change) {
        const QSignalBlocker blocker(widget);
        // Runs while the blocker is still in scope. The blocker restores the earlier signal state
        // when the lambda returns.
        change();
    };
    quietly(p.start_taper_check, [&] { p.start_taper_check->setChecked(true); });
    quietly(p.shape_stroke_check, [&] { p.shape_stroke_check->setChecked(false); });
    quietly(p.shape_fill_check, [&] { p.shape_fill_check->setChecked(true); });
    // Index 2 is the third choice, "Reference Layers", which differs from the default at index 0.
    quietly(p.colordrop_reference, [&] { p.colordrop_reference->setCurrentIndex(2); });
    quietly(p.colordrop_contiguous, [&] { p.colordrop_contiguous->setChecked(false); });
    // One combo stands behind two menu entries: index 1 must check Radial Gradient and clear
    // Linear Gradient.
    quietly(p.gradient_style_combo, [&] { p.gradient_style_combo->setCurrentIndex(1); });
    quietly(p.guides_enabled_check, [&] { p.guides_enabled_check->setChecked(true); });
    quietly(p.rulers_enabled_check, [&] { p.rulers_enabled_check->setChecked(true); });
    // The combo index is one less than the number of points, so index 2 means "3 Point".
    quietly(p.guide_mode_combo, [&] { p.guide_mode_combo->setCurrentIndex(2); });
    quietly(p.selection_operation_combo,
            [&] { set_combo_source_text(p.selection_operation_combo, QStringLiteral("Subtract")); });
    // These two states have no panel widget in this test. They are plain fields of the canvas and
    // the window, set directly, and the Hand menu has to pick them up from there.
    canvas().view_flip_x = true;
    open().show_grid = true;

    const auto pencil = menu_for(QStringLiteral("Pencil"));
    // Just the start taper was switched on, so the pair of checks also catches the two entries
    // being swapped.
    EXPECT_TRUE(entry(pencil.get(), {QStringLiteral("Thin Stroke Start")})->isChecked());
    EXPECT_FALSE(entry(pencil.get(), {QStringLiteral("Thin Stroke End")})->isChecked());
    const auto shape = menu_for(QStringLiteral("Shape"));
    EXPECT_FALSE(entry(shape.get(), {QStringLiteral("Stroke")})->isChecked());
    EXPECT_TRUE(entry(shape.get(), {QStringLiteral("Fill")})->isChecked());
    const auto fill = menu_for(QStringLiteral("Fill"));
    // Compares the whole submenu, which shows that the mark moved from the first line to the third
    // and did not merely appear twice.
    EXPECT_EQ(entries(entry(fill.get(), {QStringLiteral("Fill Reference")})->menu()),
              texts({"[ ] All Visible Layers", "[ ] Current Layer", "[x] Reference Layers"}));
    EXPECT_FALSE(entry(fill.get(), {QStringLiteral("Contiguous Fill")})->isChecked());
    const auto gradient = menu_for(QStringLiteral("Gradient"));
    EXPECT_TRUE(entry(gradient.get(), {QStringLiteral("Radial Gradient")})->isChecked());
    EXPECT_FALSE(entry(gradient.get(), {QStringLiteral("Linear Gradient")})->isChecked());
    const auto guides = menu_for(QStringLiteral("Guides"));
    EXPECT_TRUE(entry(guides.get(), {QStringLiteral("Perspective Guide")})->isChecked());
    EXPECT_TRUE(entry(guides.get(), {QStringLiteral("Cross Rulers")})->isChecked());
    // A longer path descends through submenus: the first text names the submenu, the last one the
    // entry inside it.
    EXPECT_TRUE(entry(guides.get(), {QStringLiteral("Perspective Points"), QStringLiteral("3 Point")})->isChecked());
    const auto select = menu_for(QStringLiteral("Select"));
    EXPECT_TRUE(entry(select.get(), {QStringLiteral("Selection Operation"), QStringLiteral("Subtract")})->isChecked());
    const auto hand = menu_for(QStringLiteral("Hand"));
    EXPECT_TRUE(entry(hand.get(), {QStringLiteral("Flip Canvas View")})->isChecked());
    EXPECT_TRUE(entry(hand.get(), {QStringLiteral("Grid")})->isChecked());
}

// ---- What the entries do ----------------------------------------------------------

TEST_F(ToolsMenus, ActivateAndPresetEntriesSelect) {
    // trigger() reports whether the entry was found and run. Asserting on it keeps the following
    // checks from judging a state that no entry has touched.
    ASSERT_TRUE(trigger(QStringLiteral("Fill"), {QStringLiteral("Activate Fill")}));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("fill"));
    ASSERT_TRUE(trigger(QStringLiteral("Brush"), {QStringLiteral("Brush Presets"), QStringLiteral("Studio Eraser")}));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Studio Eraser"));
    // The step before left the canvas in fill mode, so "draw" shows that choosing a preset also
    // leaves the other tool.
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
    // The preset is remembered under the family whose list holds it, here Brush, although its name
    // speaks of an eraser.
    EXPECT_EQ(*open().last_preset.find(QStringLiteral("Brush")), QStringLiteral("Studio Eraser"));
}

TEST_F(ToolsMenus, OpacityAndTaperEntriesApplySaveAndShow) {
    ASSERT_TRUE(trigger(QStringLiteral("Brush"), {QStringLiteral("Brush Opacity"), QStringLiteral("50%")}));
    // The same choice lives on two scales: the brush holds a fraction, 0.5, while slider, settings
    // and header box hold the percentage, 50.
    EXPECT_DOUBLE_EQ(canvas().brush.brush_opacity(), 0.5);
    EXPECT_EQ(panel().brush_opacity->value(), 50);
    EXPECT_EQ(stored(QStringLiteral("creative/brushOpacity")).toInt(), 50);
    // The header strip may not be built, in which case its widgets are null, so its box is checked
    // just when it exists.
    if (open().header_opacity_spin) {
        EXPECT_EQ(open().header_opacity_spin->value(), 50);
    }

    // Taper entries are toggles. Both start unchecked, so the first run turns the end taper on,
    // and the start taper has to stay off.
    ASSERT_TRUE(trigger(QStringLiteral("Pencil"), {QStringLiteral("Thin Stroke End")}));
    EXPECT_TRUE(panel().end_taper_check->isChecked());
    EXPECT_FALSE(panel().start_taper_check->isChecked());
    EXPECT_TRUE(canvas().brush.end_taper_enabled());
    EXPECT_TRUE(stored(QStringLiteral("creative/endTaper")).toBool());
    // The same entry run again must undo the first run in both the panel and the brush.
    ASSERT_TRUE(trigger(QStringLiteral("Pencil"), {QStringLiteral("Thin Stroke End")}));
    EXPECT_FALSE(panel().end_taper_check->isChecked());
    EXPECT_FALSE(canvas().brush.end_taper_enabled());
}

TEST_F(ToolsMenus, ToleranceThirtyReachesSliderLabelHeaderAndStore) {
    ASSERT_TRUE(trigger(QStringLiteral("Fill"), {QStringLiteral("Tolerance"), QStringLiteral("30%")}));
    // One menu choice has to reach slider, label, canvas, settings and status line. The number 30
    // is the same in each of them, with "%" added where text is shown.
    EXPECT_EQ(panel().colordrop_threshold->value(), 30);
    EXPECT_EQ(panel().colordrop_threshold_label->text(), QStringLiteral("30%"));
    EXPECT_EQ(canvas().colordrop_threshold, 30);
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropThreshold")).toInt(), 30);
    EXPECT_EQ(status(), QStringLiteral("Fill tolerance: 30%"));
    if (open().header_tolerance_spin) {
        EXPECT_EQ(open().header_tolerance_spin->value(), 30);
    } else {
        // Leaves a note in the test output, since a run without the header strip passes with one
        // check fewer.
        GTEST_LOG_(INFO) << "header strip not built: its tolerance box is not checked";
    }
}

TEST_F(ToolsMenus, FillReferenceAndContiguousEntries) {
    ASSERT_TRUE(trigger(QStringLiteral("Fill"), {QStringLiteral("Fill Reference"), QStringLiteral("Current Layer")}));
    // The visible label "Current Layer" stands for the key "current". Canvas and settings hold the
    // key, so they do not depend on the label's wording.
    EXPECT_EQ(panel().colordrop_reference->currentData().toString(), QStringLiteral("current"));
    EXPECT_EQ(canvas().colordrop_reference_mode, QStringLiteral("current"));
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropReference")).toString(), QStringLiteral("current"));
    EXPECT_EQ(status(), QStringLiteral("Fill reference: current layer"));

    // Contiguous fill is on in a fresh window, so the first run of this toggle switches it off.
    ASSERT_TRUE(trigger(QStringLiteral("Fill"), {QStringLiteral("Contiguous Fill")}));
    EXPECT_FALSE(panel().colordrop_contiguous->isChecked());
    EXPECT_FALSE(canvas().colordrop_contiguous);
    EXPECT_FALSE(stored(QStringLiteral("creative/colorDropContiguous")).toBool());
    EXPECT_EQ(status(), QStringLiteral("Contiguous fill disabled"));
    // The reference chosen before is kept by the toggle.
    EXPECT_EQ(stored(QStringLiteral("creative/colorDropReference")).toString(), QStringLiteral("current"));
    ASSERT_TRUE(trigger(QStringLiteral("Fill"), {QStringLiteral("Contiguous Fill")}));
    EXPECT_EQ(status(), QStringLiteral("Contiguous fill enabled"));
}

TEST_F(ToolsMenus, SelectionOperationAppliesWithoutSaving) {
    ASSERT_TRUE(
        trigger(QStringLiteral("Select"), {QStringLiteral("Selection Operation"), QStringLiteral("Intersect")}));
    EXPECT_EQ(combo_source_text(panel().selection_operation_combo), QStringLiteral("Intersect"));
    // The combo and the status line use the name as displayed, while the canvas takes it in lower
    // case.
    EXPECT_EQ(canvas().selection_operation, QStringLiteral("intersect"));
    EXPECT_EQ(status(), QStringLiteral("Selection operation: Intersect"));
    // The search leaves out the first letter because contains() is case-sensitive here: "election"
    // matches both "selection" and "Selection" anywhere in a key.
    for (const QString& key : open().settings->allKeys())
        EXPECT_FALSE(key.contains(QLatin1String("election"))) << key.toStdString();
}

TEST_F(ToolsMenus, ShapeOptionEntriesUseTheChosenFillColour) {
    // The fill colour is kept as a dynamic property on the button that chooses it. Setting the
    // property directly gives the test a chosen colour without going through a dialog.
    panel().shape_fill_button->setProperty("shapeColor", QColor(QStringLiteral("#336699")));
    ASSERT_TRUE(trigger(QStringLiteral("Shape"), {QStringLiteral("Fill")}));
    EXPECT_TRUE(panel().shape_fill_check->isChecked());
    EXPECT_TRUE(canvas().shape_fill);
    // Switching the fill on also hands over the stored colour, so the canvas has both after a
    // single entry.
    EXPECT_EQ(canvas().shape_fill_color, QColor(QStringLiteral("#336699")));
    // Stroke starts checked, unlike Fill, so one run of this toggle turns it off.
    ASSERT_TRUE(trigger(QStringLiteral("Shape"), {QStringLiteral("Stroke")}));
    EXPECT_FALSE(canvas().shape_stroke);
    ASSERT_TRUE(trigger(QStringLiteral("Shape"), {QStringLiteral("Shape Type"), QStringLiteral("Arrow")}));
    EXPECT_EQ(canvas().shape_type, QStringLiteral("Arrow"));
    EXPECT_EQ(combo_source_text(panel().shape_combo), QStringLiteral("Arrow"));
}

TEST_F(ToolsMenus, ShapeOptionsWithoutAChosenColourTakeTheDrawingColour) {
    // No shapeColor property is set in this test, so the drawing colour is the one the setter has
    // to fall back to. A distinct colour makes it recognisable.
    canvas().set_color(QColor(QStringLiteral("#AA2211")));
    open()._set_shape_options_context(std::nullopt, true);
    EXPECT_EQ(canvas().shape_fill_color, QColor(QStringLiteral("#AA2211")));
}

TEST_F(ToolsMenus, GuideEntriesSetTheToolsTabAndSave) {
    // The guide is off at the start. Choosing a number of points switches it on as well, so one
    // entry changes two settings.
    ASSERT_TRUE(trigger(QStringLiteral("Guides"), {QStringLiteral("Perspective Points"), QStringLiteral("3 Point")}));
    EXPECT_TRUE(canvas().guides_enabled);
    EXPECT_EQ(canvas().guide_mode, 3);
    EXPECT_TRUE(panel().guides_enabled_check->isChecked());
    // Combo index 2 and mode 3 are the same choice: the index counts from zero, while canvas and
    // settings store the number of points.
    EXPECT_EQ(panel().guide_mode_combo->currentIndex(), 2);
    EXPECT_EQ(stored(QStringLiteral("creative/guideMode")).toInt(), 3);
    EXPECT_TRUE(stored(QStringLiteral("creative/perspectiveGuides")).toBool());
    ASSERT_TRUE(trigger(QStringLiteral("Guides"), {QStringLiteral("Cross Rulers")}));
    EXPECT_TRUE(canvas().rulers_enabled);
    EXPECT_TRUE(panel().rulers_enabled_check->isChecked());
    EXPECT_TRUE(stored(QStringLiteral("creative/crossRulers")).toBool());
    // The guide was switched on by the points entry above, so this toggle turns it off. The number
    // of points is kept for the next time.
    ASSERT_TRUE(trigger(QStringLiteral("Guides"), {QStringLiteral("Perspective Guide")}));
    EXPECT_FALSE(canvas().guides_enabled);
    EXPECT_EQ(canvas().guide_mode, 3);
    // Points outside 1..3 are clamped by the setter.
    open()._set_guide_context(true, 9, std::nullopt);
    // A request for 9 points ends up as 3, which the combo shows at index 2.
    EXPECT_EQ(panel().guide_mode_combo->currentIndex(), 2);
    EXPECT_EQ(stored(QStringLiteral("creative/guideMode")).toInt(), 3);
}

TEST_F(ToolsMenus, GradientEntriesChooseTheStyle) {
    // Linear is the default style. Choosing the other one also activates the gradient tool, with
    // no separate activation step.
    ASSERT_TRUE(trigger(QStringLiteral("Gradient"), {QStringLiteral("Radial Gradient")}));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("gradient"));
    EXPECT_EQ(canvas().gradient_style, QStringLiteral("radial"));
    EXPECT_EQ(combo_source_text(panel().gradient_style_combo), QStringLiteral("Radial Gradient"));
}

}  // namespace
}  // namespace ov::test
