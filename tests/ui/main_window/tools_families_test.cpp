// Tool families and presets on a real window: what each family selects, the
// remembered presets, the guide toggle, the text tool, the size slider and
// the silent widget update.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "core/brushes/brush_presets.h"
#include "core/localization/localization.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/tool_rules.h"
#include "ui/main_window/tools_fixture.h"

namespace ov::test {
namespace {

using ToolsFamilies = ToolsTest;

// Calls the window's tool handlers directly, or moves a wired widget, and checks that canvas,
// Tools tab, settings and status line agree afterwards. Selecting a family either recalls its
// remembered preset, switches the canvas to another tool mode, or toggles the guides. Values the
// window writes back into widgets must not send signals, because those would come back as new
// requests. Tests that open an option menu need a MenuCloser created beforehand, since the menu
// blocks until it is closed. The last tests use a static helper and plain widgets and need no
// window.
TEST_F(ToolsFamilies, FreshWindowPencilAndBrushChooseTheirFirstPresets) {
    open()._select_family(QStringLiteral("Pencil"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Pencil Rough"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
    open()._select_family(QStringLiteral("Brush"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Ink Brush"));
    // The Tools tab follows without sending its own request back.
    EXPECT_EQ(combo_source_text(panel().preset_combo), QStringLiteral("Ink Brush"));
}

TEST_F(ToolsFamilies, ChosenPresetIsRememberedUnderItsFamily) {
    // Starts from a tool that does not draw, so the later check for "draw" shows that the preset
    // choice itself changed the mode.
    open()._select_family(QStringLiteral("Select"));
    // The header's combo where the strip is built, else the Tools tab's: both
    // are wired to the preset handler.
    QComboBox* combo = open().header_brush_combo ? open().header_brush_combo : panel().preset_combo;
    // setCurrentText emits signals here, unlike the blocked changes in other tests, so the choice
    // travels the same way as one made by the user.
    combo->setCurrentText(QStringLiteral("Studio Eraser"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Studio Eraser"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
    open()._select_family(QStringLiteral("Pencil"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Pencil Rough"));
    // Pencil was used in between, so Studio Eraser can come back just from what was remembered for
    // Brush.
    open()._select_family(QStringLiteral("Brush"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Studio Eraser"));
    EXPECT_EQ(*open().last_preset.find(QStringLiteral("Brush")), QStringLiteral("Studio Eraser"));
    EXPECT_EQ(*open().last_preset.find(QStringLiteral("Pencil")), QStringLiteral("Pencil Rough"));

    // Blend is not the selected family at this point. The preset is still filed under it, and
    // after a detour through Eraser Hard, selecting Blend brings it back.
    open()._set_preset(QStringLiteral("Smudge Blender"));
    open()._select_family(QStringLiteral("Eraser Hard"));
    open()._select_family(QStringLiteral("Blend"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Smudge Blender"));
}

TEST_F(ToolsFamilies, UnknownPresetChangesNothing) {
    // Gives the canvas a known preset first, so keeping it can be told apart from falling back to
    // some default.
    open()._set_preset(QStringLiteral("Ink Brush"));
    open()._set_preset(QStringLiteral("No Such Brush"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Ink Brush"));
    EXPECT_FALSE(open().last_preset.contains(QStringLiteral("No Such Brush")));
    // The size check also catches an entry added under a key other than the unknown name.
    EXPECT_EQ(open().last_preset.size(), 5u);
}

TEST_F(ToolsFamilies, ColourMixerPresetOpensTheMixer) {
    // The mixer must be hidden beforehand, otherwise finding it visible later would prove nothing.
    ASSERT_FALSE(open().color_mixer_dock->isVisible());
    open()._set_preset(QStringLiteral("Colour Mixer"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Colour Mixer"));
    EXPECT_TRUE(open().color_mixer_dock->isVisible());
    EXPECT_EQ(*open().last_preset.find(QStringLiteral("Blend")), QStringLiteral("Colour Mixer"));
}

// Pairs a family with the mode string the canvas must report. The two names need not match: Hand
// gives "move", and Select gives the mode of the currently chosen selection shape.
struct ModeCase {
    const char* family;
    const char* mode;
    const char* status;  // "" where the canvas's own report is the last
};

// The window fixture combined with one ModeCase row, so each family runs on its own window.
class ToolsFamilyModes : public ToolsTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ToolsFamilyModes, SelectingSetsTheToolMode) {
    // Puts the canvas into draw mode with a known preset. The mode then has to change on
    // selection, while the preset must not.
    open()._set_preset(QStringLiteral("Ink Brush"));
    open()._select_family(QString::fromUtf8(GetParam().family));
    EXPECT_EQ(canvas().tool_mode(), QString::fromUtf8(GetParam().mode));
    // Looks at the first character of the text, so the status line is compared just for rows that
    // give one.
    if (*GetParam().status) {
        EXPECT_EQ(status(), QString::fromUtf8(GetParam().status));
    }
    // The brush preset stays what it was.
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Ink Brush"));
}

// Holds the families that select a tool mode. "select_rect" and "Shape: Line" follow from the
// combos' defaults in a fresh window, so a changed default changes these rows. Guides is absent
// because it toggles and keeps the current tool.
INSTANTIATE_TEST_SUITE_P(
    Table, ToolsFamilyModes,
    ::testing::Values(ModeCase{"Pen Curve", "pen_curve",
                               "Pen Curve: click anchors, drag handles, Shift+RMB ends, click first point closes"},
                      ModeCase{"Polyline", "polyline",
                               "Polyline: click points, Shift constrains, Shift+RMB ends, click first point closes"},
                      ModeCase{"Select", "select_rect", ""}, ModeCase{"Transform", "transform", ""},
                      ModeCase{"Shape", "shape", "Shape: Line"}, ModeCase{"Fill", "fill", ""},
                      ModeCase{"Text", "text", ""},
                      ModeCase{"Gradient", "gradient",
                               "Drag on the canvas to apply the gradient. Active selections constrain the result."},
                      ModeCase{"Eyedropper", "eyedropper", ""}, ModeCase{"Hand", "move", ""}),
    [](const auto& info) {
        // Spaces are not allowed in GoogleTest parameter names: "Pen Curve" is reported as
        // "PenCurve".
        QString name = QString::fromUtf8(info.param.family);
        name.remove(QLatin1Char(' '));
        return name.toStdString();
    });

TEST_F(ToolsFamilies, SelectShapeAndGradientReadTheToolsTab) {
    {
        // Each blocker lives in its own block and ends with it. The combos change without running
        // a handler, so the canvas still has the old choices until a family is selected and reads
        // them.
        const QSignalBlocker b(panel().selection_combo);
        set_combo_source_text(panel().selection_combo, QStringLiteral("Lasso Select"));
    }
    {
        const QSignalBlocker b(panel().shape_combo);
        set_combo_source_text(panel().shape_combo, QStringLiteral("Speech Bubble"));
    }
    {
        const QSignalBlocker b(panel().gradient_style_combo);
        set_combo_source_text(panel().gradient_style_combo, QStringLiteral("Radial Gradient"));
    }
    open()._select_family(QStringLiteral("Select"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("select_lasso"));
    open()._select_family(QStringLiteral("Shape"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("shape"));
    EXPECT_EQ(canvas().shape_type, QStringLiteral("Speech Bubble"));
    // The secondary colour is a field of the window, not of a combo. Selecting Gradient has to
    // pass it on to the canvas together with the style.
    open().secondary_color = QColor(QStringLiteral("#123456"));
    open()._select_family(QStringLiteral("Gradient"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("gradient"));
    EXPECT_EQ(canvas().gradient_style, QStringLiteral("radial"));
    EXPECT_EQ(canvas().gradient_secondary_color, QColor(QStringLiteral("#123456")));
}

TEST_F(ToolsFamilies, UnknownFamilyChangesNothing) {
    open()._set_preset(QStringLiteral("Ink Brush"));
    // A name that is no family and a null string are both ignored, leaving mode and preset as they
    // were.
    open()._select_family(QStringLiteral("Pick"));
    open()._select_family(QString());
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
    EXPECT_EQ(canvas().brush_preset(), QStringLiteral("Ink Brush"));
    // No MenuCloser is waiting in this test, so if the last call did open a menu, its modal loop
    // would hold the test up.
    EXPECT_EQ(open()._build_tool_context_menu(QStringLiteral("Pick")), nullptr);
    // Nothing to show, so nothing is run modally.
    open()._show_tool_context_menu(QStringLiteral("Pick"), QPoint(10, 10));
}

TEST_F(ToolsFamilies, GuidesTwiceTogglesAndSavesAndKeepsTheTool) {
    // Sets a mode other than draw, so that "keeps the tool" can be seen in both directions of the
    // toggle.
    open()._select_family(QStringLiteral("Fill"));
    // The toggle depends on the current state, so the test makes sure it starts from off.
    ASSERT_FALSE(canvas().guides_enabled);
    open()._select_family(QStringLiteral("Guides"));
    EXPECT_TRUE(canvas().guides_enabled);
    EXPECT_TRUE(panel().guides_enabled_check->isChecked());
    EXPECT_TRUE(stored(QStringLiteral("creative/perspectiveGuides")).toBool());
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("fill"));
    open()._select_family(QStringLiteral("Guides"));
    EXPECT_FALSE(canvas().guides_enabled);
    EXPECT_FALSE(panel().guides_enabled_check->isChecked());
    // The setting was true a few lines above, so reading false means the second toggle was saved
    // too.
    EXPECT_FALSE(stored(QStringLiteral("creative/perspectiveGuides")).toBool());
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("fill"));
}

TEST_F(ToolsFamilies, GuidesOffWhileEditingTheGuideReturnsToDraw) {
    // Guide editing is a tool mode that makes sense while the guide is shown. Switching the guide
    // off therefore has to leave it, in contrast to the test above, where Fill is kept.
    open()._edit_guides();
    ASSERT_EQ(canvas().tool_mode(), QStringLiteral("guide_edit"));
    open()._select_family(QStringLiteral("Guides"));
    EXPECT_FALSE(canvas().guides_enabled);
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("draw"));
}

TEST_F(ToolsFamilies, TextOnALockedTextLayerReportsTheLock) {
    ASSERT_TRUE(open().project->add_text_layer());
    // A reference to the project's own layer: setting locked through it is what the window sees.
    // The new text layer has become the active one, which the type check confirms.
    Layer& layer = open().project->active_layer();
    ASSERT_EQ(layer.layer_type, QStringLiteral("text"));
    layer.locked = true;
    open()._select_family(QStringLiteral("Text"));
    // The tool switches even though the layer cannot be edited. The lock shows in the status line
    // and in the absence of an editor.
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("text"));
    EXPECT_EQ(status(), QStringLiteral("Select an unlocked text layer"));
    EXPECT_EQ(canvas().findChild<QPlainTextEdit*>(), nullptr);
}

TEST_F(ToolsFamilies, TextOnAnUnlockedTextLayerOpensTheEditor) {
    ASSERT_TRUE(open().project->add_text_layer());
    open()._select_family(QStringLiteral("Text"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("text"));
    // The inline editor is a child of the canvas, so finding a QPlainTextEdit below it means that
    // editing has started.
    EXPECT_NE(canvas().findChild<QPlainTextEdit*>(), nullptr);
}

TEST_F(ToolsFamilies, TextOnARasterLayerOnlySwitchesTheTool) {
    open()._select_family(QStringLiteral("Text"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("text"));
    // The active layer of a fresh window is no text layer. That is not reported as a lock problem.
    EXPECT_NE(status(), QStringLiteral("Select an unlocked text layer"));
}

TEST_F(ToolsFamilies, SelectionCommandsSetComboModeAndStatus) {
    // Both commands have to update three places: canvas mode, combo and status line. Going to
    // lasso first and then to rectangle makes sure that each of them really changes.
    open()._activate_lasso_selection();
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("select_lasso"));
    EXPECT_EQ(combo_source_text(panel().selection_combo), QStringLiteral("Lasso Select"));
    EXPECT_EQ(status(), QStringLiteral("Lasso Select (L)"));
    open()._activate_rectangle_selection();
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("select_rect"));
    EXPECT_EQ(combo_source_text(panel().selection_combo), QStringLiteral("Rectangle Select"));
    EXPECT_EQ(status(), QStringLiteral("Rectangle Select (Shift+L)"));
    // The menu's short names leave the combo alone.
    open()._selection_mode_changed(QStringLiteral("Lasso"));
    // Mode and combo differ after this call: the canvas is in "select_lasso" while the combo still
    // reads "Rectangle Select".
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("select_lasso"));
    EXPECT_EQ(combo_source_text(panel().selection_combo), QStringLiteral("Rectangle Select"));
    open()._clear_canvas_selection();
    EXPECT_EQ(status(), QStringLiteral("Selection cleared"));
}

TEST_F(ToolsFamilies, ShapeChangeSelectsTheComboSilently) {
    // The spy is attached before the call, so a request sent during it would be counted.
    QSignalSpy requests(&panel(), &PropertiesPanel::shape_requested);
    open()._shape_changed(QStringLiteral("Comic Burst"));
    EXPECT_EQ(combo_source_text(panel().shape_combo), QStringLiteral("Comic Burst"));
    EXPECT_EQ(canvas().shape_type, QStringLiteral("Comic Burst"));
    EXPECT_EQ(canvas().tool_mode(), QStringLiteral("shape"));
    // Zero means the combo was updated with its signal held back. An echoed request would ask for
    // the shape a second time.
    EXPECT_EQ(requests.count(), 0);
}

TEST_F(ToolsFamilies, SizeSliderSetsBrushAndLabel) {
    panel().size_slider->setValue(500);  // wired to the size handler
    // The expected size comes from the same conversion function the label check uses, so the test
    // pins the wiring and not the curve itself.
    EXPECT_NEAR(canvas().brush.size(), slider_to_brush(500), 1e-9);
    EXPECT_EQ(panel().size_label->text(), brush_size_label(slider_to_brush(500)));
    // The lowest slider position gives the smallest brush, 0.05 px, not zero.
    open()._size_changed(0);
    EXPECT_EQ(panel().size_label->text(), QStringLiteral("0.05 px"));
    if (open().header_size_spin) {
        // The tolerance of 0.051 around 0.1 accepts both the exact 0.05 and a box that shows it
        // rounded to one decimal as 0.1.
        EXPECT_NEAR(open().header_size_spin->value(), 0.1, 0.051);
    }
}

TEST_F(ToolsFamilies, SizeFromTheMenuSnapsToTheSliderStep) {
    open()._set_preset(QStringLiteral("Ink Brush"));
    ASSERT_TRUE(trigger(QStringLiteral("Brush"), {QStringLiteral("Brush Size"), QStringLiteral("100 px")}));
    // The slider has whole steps, so 100 px lands on step 890. Converting that step back gives
    // 100.0507, and the label shows 100.1. The brush takes the size of the step and not the number
    // in the menu entry, which keeps slider and brush in agreement.
    EXPECT_EQ(panel().size_slider->value(), 890);
    EXPECT_NEAR(canvas().brush.size(), 100.0507, 1e-4);
    EXPECT_EQ(panel().size_label->text(), QStringLiteral("100.1 px"));
    if (open().header_size_spin) {
        EXPECT_DOUBLE_EQ(open().header_size_spin->value(), 100.1);
    } else {
        GTEST_LOG_(INFO) << "header strip not built: its size box is not checked";
    }
    ASSERT_TRUE(trigger(QStringLiteral("Brush"), {QStringLiteral("Brush Size"), QStringLiteral("10 px")}));
    // The same snapping can go downwards: 10 px becomes about 9.97.
    EXPECT_NEAR(canvas().brush.size(), 9.97, 0.005);
}

TEST_F(ToolsFamilies, AttachedButtonGetsOneContextConnection) {
    QToolButton button;
    open()._attach_tool_context_button(&button, QStringLiteral("Fill"));
    // Attaching the same button again replaces its family and must not add a second connection. A
    // null button is accepted and ignored.
    open()._attach_tool_context_button(&button, QStringLiteral("Shape"));
    open()._attach_tool_context_button(nullptr, QStringLiteral("Shape"));
    // Qt emits customContextMenuRequested just under this policy, so attaching has to set it as
    // well.
    EXPECT_EQ(button.contextMenuPolicy(), Qt::CustomContextMenu);
    // With two connections, one right click would open two menus one after the other.
    EXPECT_EQ(ReceiverCount::of(&button, QMetaMethod::fromSignal(&QWidget::customContextMenuRequested)), 1);
}

// Closes the option menu of the window as soon as its modal loop runs, and
// keeps its title.
struct MenuCloser {
    // Must be created before the call that opens the menu, because that call does not return until
    // the menu is closed. The zero timer fires once an event loop runs, which is then the menu's
    // own. The callback writes to this object, so it has to stay alive until then.
    explicit MenuCloser(MainWindow& window) {
        QTimer::singleShot(0, &window, [this, &window] {
            for (QMenu* menu : window.findChildren<QMenu*>()) {
                // The window may have other menus among its children. The title ending singles out
                // the option menu.
                if (!menu->title().endsWith(QLatin1String(" Options"))) continue;
                title = menu->title();
                // Visibility is read before close(), since afterwards it would be false.
                shown = menu->isVisible();
                menu->close();
            }
        });
    }
    // Stays empty when no option menu was found, so a comparison with the expected title fails.
    QString title;
    bool shown = false;
};

TEST_F(ToolsFamilies, OptionMenuRunsModallyAndGoes) {
    MenuCloser closer(open());
    // Returns after the closer has shut the menu. By then the menu object must be gone from the
    // window's children, or each request would leave one behind.
    open()._show_tool_context_menu(QStringLiteral("Fill"), QPoint(40, 50));
    EXPECT_EQ(closer.title, QStringLiteral("Fill Options"));
    EXPECT_TRUE(closer.shown);
    // Built anew for every request.
    for (QMenu* menu : open().findChildren<QMenu*>()) EXPECT_NE(menu->title(), QStringLiteral("Fill Options"));
}

TEST_F(ToolsFamilies, AttachedButtonOpensItsFamilysMenu) {
    QToolButton button;
    open()._attach_tool_context_button(&button, QStringLiteral("Fill"));
    open()._attach_tool_context_button(&button, QStringLiteral("Shape"));
    MenuCloser closer(open());
    // Emitting the signal by hand stands in for a right click. The handler runs the menu inside
    // this statement, so the title is already recorded on the next line. Shape is expected because
    // the last attachment counts.
    Q_EMIT button.customContextMenuRequested(QPoint(3, 4));
    EXPECT_EQ(closer.title, QStringLiteral("Shape Options"));
}

// ---- The silent widget update ---------------------------------------------------

TEST(ToolsSilentWidgetValue, SetsButtonsAndValuesWithoutSignals) {
    QCheckBox check;
    QSlider slider;
    slider.setRange(0, 100);
    QSpinBox spin;
    QDoubleSpinBox real;
    real.setDecimals(2);
    QComboBox combo;
    combo.addItems({QStringLiteral("a"), QStringLiteral("b")});
    // The spies are attached after the setup, so signals from filling the combo and setting ranges
    // are not counted.
    QSignalSpy toggled(&check, &QCheckBox::toggled);
    QSignalSpy moved(&slider, &QSlider::valueChanged);
    QSignalSpy spun(&spin, &QSpinBox::valueChanged);
    QSignalSpy reals(&real, &QDoubleSpinBox::valueChanged);
    QSignalSpy picked(&combo, &QComboBox::currentIndexChanged);

    // The value is a number for each kind of widget, and a check box takes 1 as checked.
    MainWindow::_set_widget_value_safely(&check, 1);
    MainWindow::_set_widget_value_safely(&slider, 42);
    MainWindow::_set_widget_value_safely(&spin, 7);
    MainWindow::_set_widget_value_safely(&real, 2.5);
    MainWindow::_set_widget_value_safely(&combo, 1);  // neither kind: left alone
    MainWindow::_set_widget_value_safely(nullptr, 1);

    EXPECT_TRUE(check.isChecked());
    EXPECT_EQ(slider.value(), 42);
    EXPECT_EQ(spin.value(), 7);
    EXPECT_DOUBLE_EQ(real.value(), 2.5);
    // Adding the items made index 0 current, and the request for index 1 must not have moved it.
    EXPECT_EQ(combo.currentIndex(), 0);
    // Counts cannot be negative, so a sum of zero means that none of the five widgets sent its
    // signal.
    EXPECT_EQ(toggled.count() + moved.count() + spun.count() + reals.count() + picked.count(), 0);
    // The list type is written out because the five pointers have different types and need a
    // common base. Each widget must be able to send signals again afterwards.
    for (QObject* object : std::initializer_list<QObject*>{&check, &slider, &spin, &real, &combo})
        EXPECT_FALSE(object->signalsBlocked());
}

TEST(ToolsSilentWidgetValue, KeepsAnEarlierBlock) {
    QSlider slider;
    // The caller has already blocked the slider. The helper has to restore the state it found,
    // since simply unblocking at the end would lift the caller's block too early.
    slider.blockSignals(true);
    MainWindow::_set_widget_value_safely(&slider, 3);
    EXPECT_TRUE(slider.signalsBlocked());
}

}  // namespace
}  // namespace ov::test
