// The panel's setters: colour texts and styles, silent writes, mask button
// states, onion tints and the text-layer controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "core/layers/layer.h"
#include "signal_recorder.h"
#include "support/canvas_helpers.h"
#include "ui/toolbar/color_drop_button.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {
namespace {

// One colour with what the button must show for it: text is the upper-case hex, two spaces and the
// alpha in percent; style is the lower-case hex without alpha, plus a dark or white text colour.
struct DrawingColorCase {
    const char* name;
    QColor color;
    QString text;
    QString style;
};

// googletest finds this by argument type and prints the case name in failure messages instead of
// the raw bytes of the struct.
void PrintTo(const DrawingColorCase& c, std::ostream* out) { *out << c.name; }

// The text colour follows lightness, the mean of the largest and smallest channel. For #123456
// that is (18 + 86) / 2 = 52, so white text. Red gives 127.5 and already counts as light. Alpha
// 128 of 255 is 50.2 percent, shown as 50%, and plays no part in the style: transparent white
// keeps a solid white background.
const DrawingColorCase DRAWING_COLOR_CASES[] = {
    {"opaque_red", QColor(255, 0, 0), "#FF0000  100%", "background:#ff0000;color:#111111;"},
    {"half_alpha", QColor(18, 52, 86, 128), "#123456  50%", "background:#123456;color:#FFFFFF;"},
    {"transparent_white", QColor(255, 255, 255, 0), "#FFFFFF  0%", "background:#ffffff;color:#111111;"},
    // HSL lightness 127 and 128 on either side of the text-colour switch.
    {"lightness_127", QColor(127, 127, 127), "#7F7F7F  100%", "background:#7f7f7f;color:#FFFFFF;"},
    {"lightness_128", QColor(128, 128, 128), "#808080  100%", "background:#808080;color:#111111;"},
};

class DrawingColorTest : public ::testing::TestWithParam<DrawingColorCase> {};

TEST_P(DrawingColorTest, ButtonTextStyleAndDragColour) {
    const DrawingColorCase& c = GetParam();
    PropertiesPanel panel;
    // Attached after construction, so only signals sent by the calls below are recorded.
    SignalRecorder recorder(&panel);
    panel.set_color(c.color);
    EXPECT_EQ(panel.color_button->text(), c.text);
    EXPECT_EQ(panel.color_button->styleSheet(), c.style);
    // Unlike the style sheet, the drag colour keeps its alpha, so half_alpha must come back with
    // 128.
    EXPECT_EQ(panel.color_button->drag_color(), c.color);
    EXPECT_TRUE(recorder.take().empty());
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Setters, DrawingColorTest, ::testing::ValuesIn(DRAWING_COLOR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelSetters, InvalidColourKeepsTheDragColour) {
    PropertiesPanel panel;
    panel.set_color(QColor(10, 20, 30));
    // Goes to the button directly, past set_color(), so it is the button itself that must ignore
    // an invalid colour.
    panel.color_button->set_drag_color(QColor());
    EXPECT_EQ(panel.color_button->drag_color(), QColor(10, 20, 30));
}

TEST(PanelSetters, ColourButtonsOfFilterKeyAndCanvas) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    panel.set_filter_color(QColor("#F3B43F"));
    EXPECT_EQ(panel.filter_color_button->text(), QStringLiteral("Filter Color"));
    // #F3B43F has lightness (243 + 63) / 2 = 153, hence dark text; #102030 below has (16 + 48) / 2
    // = 32, hence white.
    EXPECT_EQ(panel.filter_color_button->styleSheet(), QStringLiteral("background:#f3b43f;color:#111111;"));

    // Spoils the label first, so the expected text can only come from the setter writing it again.
    panel.layer_timeline_color_button->setText(QStringLiteral("changed"));
    panel.set_layer_timeline_color(QColor("#102030"));
    EXPECT_EQ(panel.layer_timeline_color_button->text(), QStringLiteral("Key Color"));
    EXPECT_EQ(panel.layer_timeline_color_button->styleSheet(), QStringLiteral("background:#102030;color:#FFFFFF;"));

    panel.set_canvas_color(QColor("#fafafa"));
    // The canvas button shows the bare hex value, without the percentage that set_color() adds.
    EXPECT_EQ(panel.canvas_color_button->text(), QStringLiteral("#FAFAFA"));
    EXPECT_EQ(panel.canvas_color_button->styleSheet(), QStringLiteral("background:#fafafa;color:#111111;"));
    EXPECT_TRUE(recorder.take().empty());

    // An invalid colour leaves either button's look as it was.
    panel.set_filter_color(QColor());
    panel.set_layer_timeline_color(QColor());
    EXPECT_EQ(panel.filter_color_button->styleSheet(), QStringLiteral("background:#f3b43f;color:#111111;"));
    EXPECT_EQ(panel.layer_timeline_color_button->styleSheet(), QStringLiteral("background:#102030;color:#FFFFFF;"));
}

TEST(PanelSetters, ShapeFillColourIsStoredAndSent) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    // An invalid colour must neither be sent nor style the button.
    panel.set_shape_fill_color(QColor());
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_TRUE(panel.shape_fill_button->styleSheet().isEmpty());

    panel.set_shape_fill_color(QColor("#204080"));
    // The colour is kept as a dynamic property of the button, so the property name is part of what
    // other code may rely on.
    EXPECT_EQ(panel.shape_fill_button->property("shapeColor").value<QColor>(), QColor("#204080"));
    EXPECT_EQ(panel.shape_fill_button->styleSheet(), QStringLiteral("background:#204080;color:#FFFFFF;"));
    EXPECT_EQ(panel.shape_fill_button->text(), QStringLiteral("Fill Color"));
    std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    EXPECT_EQ(emissions[0].name, "shape_options_requested");
    // The arguments are stroke, fill and colour: a new panel has stroke on and fill off. This
    // setter does send a signal, unlike the other colour setters tested here.
    EXPECT_EQ(emissions[0].args, (QVariantList{true, false, QColor("#204080")}));

    // The stored colour travels with the next toggle.
    panel.shape_fill_check->click();
    emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    // Only the fill flag has changed. Without a stored colour the third argument would be white,
    // as the signal tests show for a new panel.
    EXPECT_EQ(emissions[0].args, (QVariantList{true, true, QColor("#204080")}));
}

TEST(PanelSetters, TransparentAndPivotAreWrittenSilently) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    panel.set_transparent(true);
    panel.set_pivot_edit_checked(true);
    EXPECT_TRUE(panel.transparent_check->isChecked());
    EXPECT_TRUE(panel.pivot_edit_button->isChecked());
    EXPECT_TRUE(recorder.take().empty());
    // The setter may block signals only while it writes. A block left on would swallow the user's
    // click below.
    EXPECT_FALSE(panel.transparent_check->signalsBlocked());

    // A user click afterwards sends the new state.
    panel.transparent_check->click();
    const std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    // The silent write left the box checked, so the click unchecks it and false is sent.
    EXPECT_EQ(emissions[0].args, QVariantList{false});
}

TEST(PanelSetters, PivotKeepsABlockTheButtonAlreadyHad) {
    PropertiesPanel panel;
    // The block set here belongs to the caller. The setter has to put back the state it found;
    // simply unblocking at the end would end the caller's block too early.
    panel.pivot_edit_button->blockSignals(true);
    panel.set_pivot_edit_checked(true);
    EXPECT_TRUE(panel.pivot_edit_button->signalsBlocked());
    panel.pivot_edit_button->blockSignals(false);
    panel.set_pivot_edit_checked(false);
    // The other half of the rule: with no block beforehand, none may remain.
    EXPECT_FALSE(panel.pivot_edit_button->signalsBlocked());
    EXPECT_FALSE(panel.pivot_edit_button->isChecked());
}

struct MaskCase {
    const char* name;
    // The inputs, in the order in which set_layer_mask_state() takes them.
    bool raster, has_mask, enabled, can_merge;
    // The expected results: add_enabled holds for the three buttons that create a mask,
    // edit_enabled for toggle, invert and remove.
    bool add_enabled, edit_enabled, toggle_checked;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

// Creating needs a raster layer, even one that already has a mask. Editing needs a raster layer
// with a mask. The toggle is checked when there is a mask and it is enabled, whatever the layer
// type: the last case shows a checked but disabled button, the second an enabled flag ignored for
// lack of a mask.
const MaskCase MASK_CASES[] = {
    {"raster_without_mask", true, false, false, true, true, false, false},
    {"raster_without_mask_but_enabled_flag", true, false, true, false, true, false, false},
    {"raster_with_enabled_mask", true, true, true, true, true, true, true},
    {"raster_with_disabled_mask", true, true, false, false, true, true, false},
    {"text_or_group", false, true, true, false, false, false, true},
};

class MaskStateTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskStateTest, ButtonsFollowTheFlags) {
    const MaskCase& c = GetParam();
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    panel.set_layer_mask_state(c.raster, c.has_mask, c.enabled, c.can_merge);
    for (QToolButton* button : {panel.add_mask_button, panel.mask_alpha_button, panel.mask_selection_button})
        EXPECT_EQ(button->isEnabled(), c.add_enabled) << button->toolTip().toStdString();
    for (QToolButton* button : {panel.toggle_mask_button, panel.invert_mask_button, panel.remove_mask_button})
        EXPECT_EQ(button->isEnabled(), c.edit_enabled) << button->toolTip().toStdString();
    EXPECT_EQ(panel.toggle_mask_button->isChecked(), c.toggle_checked);
    EXPECT_EQ(panel.merge_down_button->isEnabled(), c.can_merge);
    // Setting the toggle's check state must not look like a user's click, which would ask for the
    // mask to be toggled.
    EXPECT_TRUE(recorder.take().empty());
}

INSTANTIATE_TEST_SUITE_P(Setters, MaskStateTest, ::testing::ValuesIn(MASK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

QStringList entries_of(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out.append(combo->itemText(i));
    return out;
}

TEST(PanelSetters, OnionColoursSelectPresetsOrOneCustomEntry) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    // Taken before the first call, as the reference for entries added later; its last entry is
    // "Custom…".
    const QStringList presets = entries_of(panel.pre_tint);

    panel.set_onion_colors(QStringLiteral("#f28c45"), QStringLiteral("#38b8c8"));
    // The colours were given in lower case, so matching a preset ignores case, and the remembered
    // value below is in upper case.
    EXPECT_EQ(panel.pre_tint->currentText(), QStringLiteral("Orange"));
    EXPECT_EQ(panel.post_tint->currentText(), QStringLiteral("Cyan"));
    EXPECT_EQ(panel.pre_tint->property("lastGhostColor").toString(), QStringLiteral("#F28C45"));
    EXPECT_EQ(entries_of(panel.pre_tint), presets);

    // The two sides are handled apart: an unknown but valid colour becomes an entry, while an
    // unreadable one leaves its combo on the tint it had.
    panel.set_onion_colors(QStringLiteral("#123abc"), QStringLiteral("not a colour"));
    EXPECT_EQ(panel.pre_tint->currentText(), QStringLiteral("Custom #123ABC"));
    EXPECT_EQ(panel.pre_tint->currentData().toString(), QStringLiteral("#123ABC"));
    EXPECT_EQ(panel.post_tint->currentText(), QStringLiteral("Cyan"));

    // A second custom colour replaces the first, just before "Custom…".
    panel.set_onion_colors(QStringLiteral("#00FF00"), QStringLiteral("#38B8C8"));
    QStringList with_custom = presets;
    with_custom.insert(with_custom.size() - 1, QStringLiteral("Custom #00FF00"));
    EXPECT_EQ(entries_of(panel.pre_tint), with_custom);
    // If the presets had 8 entries, the custom one would take index 7 and "Custom…" would move to
    // 8, so the index is the old size minus one.
    EXPECT_EQ(panel.pre_tint->currentIndex(), presets.size() - 1);
    EXPECT_TRUE(recorder.take().empty());

    // The custom tint is what the group then sends.
    panel.pre_spin->setValue(2);
    const std::vector<Emission> emissions = recorder.take();
    ASSERT_EQ(emissions.size(), 1u);
    // Argument 4 is the previous-frame tint; the two counts and two opacities come before it.
    EXPECT_EQ(emissions[0].args.at(4).toString(), QStringLiteral("#00FF00"));
}

TEST(PanelSetters, PickingATintRemembersIt) {
    PropertiesPanel panel;
    // A key press counts as a pick by the user and emits activated(), which setCurrentIndex() does
    // not.
    QTest::keyClick(panel.post_tint, Qt::Key_Down);
    EXPECT_EQ(panel.post_tint->property("lastGhostColor").toString(), QStringLiteral("#4A8FE7"));
}

Layer text_layer() {
    Layer layer;
    layer.id = QStringLiteral("layer_000000000001");
    layer.name = QStringLiteral("Title");
    layer.layer_type = QStringLiteral("text");
    layer.text_data.font_size = 2000.0;  // beyond the control's range
    layer.text_data.letter_spacing = 3.5;
    layer.text_data.line_spacing = 1.25;
    // 0.504 is 50.4 percent, so the whole-number opacity control has to show 50.
    layer.text_data.opacity = 0.504;
    layer.text_data.alignment = QStringLiteral("Center");
    return layer;
}

// The controls that are switched on and off together, the two buttons included.
QList<QWidget*> text_controls(const PropertiesPanel& p) {
    return {p.text_font,    p.text_size,      p.text_letter,      p.text_line,
            p.text_opacity, p.text_alignment, p.edit_text_button, p.rasterize_text_button};
}

TEST(PanelSetters, TextControlsShowATextLayerSilently) {
    PropertiesPanel panel;
    SignalRecorder recorder(&panel);
    const Layer layer = text_layer();
    panel.set_text_controls(&layer);
    for (QWidget* control : text_controls(panel)) EXPECT_TRUE(control->isEnabled());
    // The spin box limits the 2000 of the layer to its maximum of 1000; limiting it must not send
    // a style change back.
    EXPECT_DOUBLE_EQ(panel.text_size->value(), 1000.0);
    EXPECT_DOUBLE_EQ(panel.text_letter->value(), 3.5);
    EXPECT_DOUBLE_EQ(panel.text_line->value(), 1.25);
    EXPECT_EQ(panel.text_opacity->value(), 50);
    EXPECT_EQ(panel.text_alignment->currentText(), QStringLiteral("Center"));
    EXPECT_TRUE(recorder.take().empty());

    // An alignment that matches no entry leaves the current one.
    Layer other = layer;
    other.text_data.alignment = QStringLiteral("Justify");
    panel.set_text_controls(&other);
    EXPECT_EQ(panel.text_alignment->currentText(), QStringLiteral("Center"));
}

TEST(PanelSetters, TextControlsOffForRasterLayersAndNothing) {
    PropertiesPanel panel;
    const Layer text = text_layer();
    panel.set_text_controls(&text);
    Layer raster;
    raster.id = QStringLiteral("layer_000000000002");
    raster.name = QStringLiteral("Ink");
    // Differs from the 1.25 of the text layer, so copying values from a raster layer would show up
    // below.
    raster.text_data.line_spacing = 4.0;
    // The casts give both entries the same type, which the braced list needs; a bare nullptr would
    // not fit.
    for (const Layer* layer : {static_cast<const Layer*>(&raster), static_cast<const Layer*>(nullptr)}) {
        panel.set_text_controls(layer);
        for (QWidget* control : text_controls(panel)) EXPECT_FALSE(control->isEnabled());
        // The values shown stay those of the last text layer.
        EXPECT_DOUBLE_EQ(panel.text_line->value(), 1.25);
    }
}

}  // namespace
}  // namespace ov
