// Brush Studio on its own: the controls, the whole-group signals, set_state's
// silent load and its conversions, the diameter coupling, the category and
// preset lists, the texture setters and the coalesced preview.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/brushes/brush_presets.h"
#include "core/localization/localization.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/tool_rules.h"
#include "ui/toolbar/signal_recorder.h"

namespace ov {
namespace {

// Builds a FloatingBrushPanel for each scenario, drives its widgets or loads a state, and compares
// what the widgets show, what a SignalRecorder caught and what the preview was given. User edits
// go from widget to a signal carrying the complete group of related values; set_state goes the
// other way, from state to widgets, without a signal. Both routes mark the preview dirty, and a
// single-shot timer later copies the widget values into it, but only while the panel is shown.
// Tests that look at the preview therefore stop the timer and call _refresh_preview themselves, so
// nothing depends on timing.
QString first_preset_of(const QString& category) { return brush_categories().find(category)->front(); }

// Pins the state of a freshly built panel that was never shown. The signal tests below rely on
// these defaults: their expected argument lists are these values with one of them changed.
TEST(BrushStudioControls, RangesDefaultsAndTooltips) {
    FloatingBrushPanel panel;
    struct Row {
        const char* name;
        QSlider* slider;
        int minimum, maximum, value;
        const char* tooltip;
    };
    // Most sliders hold whole percentages, so 55 on streamline stands for 0.55; the two rotations
    // hold degrees. size_slider is a position on a logarithmic scale from 0.05 to 256: the default
    // size of 4 lies at ln(4 / 0.05) / ln(256 / 0.05) = 4.382 / 8.541 = 0.513 of the way, hence
    // 513 of 1000.
    const std::vector<Row> rows = {
        {"size_slider", panel.size_slider, 0, 1000, 513, "Realtime logarithmic brush diameter"},
        {"streamline", panel.streamline, 0, 95, 55, "Stroke stabilization"},
        {"spacing", panel.spacing, 25, 400, 100, "Stamp spacing multiplier"},
        {"scatter", panel.scatter, 0, 200, 0, "Random offset around the stroke path"},
        {"brush_opacity", panel.brush_opacity, 1, 100, 100, "Final brush opacity"},
        {"flow", panel.flow, 1, 100, 100, "Paint deposited by each stamp"},
        {"rotation", panel.rotation, 0, 180, 0, "Random stamp rotation"},
        {"pressure_smoothing", panel.pressure_smoothing, 0, 92, 18, "Pressure packet smoothing"},
        {"minimum_size", panel.minimum_size, 0, 100, 2, "Minimum pressure thickness"},
        {"minimum_opacity", panel.minimum_opacity, 0, 100, 5, "Minimum pressure opacity"},
        {"taper_length", panel.taper_length, 5, 200, 100, "Pressure taper length"},
        {"pressure_sensitivity", panel.pressure_sensitivity, 50, 200, 115, "Pressure response sensitivity"},
        {"size_jitter", panel.size_jitter, 0, 95, 0, "Random size variation"},
        {"opacity_jitter", panel.opacity_jitter, 0, 95, 0, "Random opacity variation"},
        {"tilt_influence", panel.tilt_influence, 0, 150, 28, "Tablet tilt influence"},
        {"texture_scale", panel.texture_scale, 25, 400, 100, "Texture scale"},
        {"texture_strength", panel.texture_strength, 5, 200, 100, "Texture alpha strength"},
        {"texture_contrast", panel.texture_contrast, 25, 300, 100, "Texture alpha contrast"},
        {"texture_rotation", panel.texture_rotation, 0, 359, 0, "Texture rotation"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A failed ASSERT leaves the whole test, not just this row, so a null slider is never
        // dereferenced below. The trace above names the row that failed.
        ASSERT_NE(row.slider, nullptr);
        EXPECT_EQ(row.slider->orientation(), Qt::Horizontal);
        EXPECT_EQ(row.slider->minimum(), row.minimum);
        EXPECT_EQ(row.slider->maximum(), row.maximum);
        EXPECT_EQ(row.slider->value(), row.value);
        EXPECT_EQ(row.slider->toolTip(), QString::fromUtf8(row.tooltip));
        // With tracking on, a slider reports its value during a drag and not only on release,
        // which is what lets a drag update the brush live.
        EXPECT_TRUE(row.slider->hasTracking());
        EXPECT_EQ(row.slider->minimumWidth(), 68);
    }

    struct Check {
        QCheckBox* box;
        const char* text;
        bool checked;
    };
    for (const Check& c : std::vector<Check>{{panel.follow, "Rotate tip along stroke", true},
                                             {panel.recolor_stamp, "Recolor Stamp With Brush Color", false},
                                             {panel.tilt_enabled, "Tablet tilt enabled", true},
                                             {panel.size_pressure, "Pressure controls thickness", true},
                                             {panel.opacity_pressure, "Pressure controls opacity", true},
                                             {panel.start_taper, "Thin stroke start", false},
                                             {panel.end_taper, "Thin stroke end", false}}) {
        EXPECT_EQ(c.box->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.box->isChecked(), c.checked) << c.text;
    }

    EXPECT_DOUBLE_EQ(panel.size->value(), 4.0);
    // The spin box rounds its value to this many decimals. Three are needed for a typed 3.333 to
    // survive; Qt's default of two would turn it into 3.33.
    EXPECT_EQ(panel.size->decimals(), 3);
    EXPECT_DOUBLE_EQ(panel.size->minimum(), 0.05);
    EXPECT_DOUBLE_EQ(panel.size->maximum(), 256.0);
    EXPECT_EQ(panel.size->suffix(), QStringLiteral(" px"));
    EXPECT_DOUBLE_EQ(panel.pressure_curve->value(), 1.0);
    EXPECT_DOUBLE_EQ(panel.pressure_curve->minimum(), 0.35);
    EXPECT_DOUBLE_EQ(panel.pressure_curve->maximum(), 2.5);
    EXPECT_DOUBLE_EQ(panel.pressure_curve->singleStep(), 0.05);

    EXPECT_EQ(panel.streamline_value->text(), QStringLiteral("55%"));
    EXPECT_EQ(panel.spacing_value->text(), QStringLiteral("100%"));
    EXPECT_EQ(panel.scatter_value->text(), QStringLiteral("0%"));
    // Both names must point at the same label, so a text set through one is seen through the
    // other.
    EXPECT_EQ(panel.texture_status, panel.custom_texture_label);
    EXPECT_EQ(panel.texture_status->text(), QStringLiteral("No custom grain texture loaded"));
    // isHidden() reads the widget's own hidden flag. isVisible() would be false for any child
    // here, because the panel itself is not shown, and so would prove nothing.
    EXPECT_TRUE(panel.advanced_controls->isHidden());
    EXPECT_EQ(panel.advanced_button->arrowType(), Qt::RightArrow);

    // Stops the test before the loop if the count differs, since the loop reads TEXTURES at the
    // same indices as the combo rows.
    ASSERT_EQ(panel.texture_override->count(), 19);
    for (int row = 0; row < 19; ++row) {
        EXPECT_EQ(panel.texture_override->itemText(row), QString::fromLatin1(FloatingBrushPanel::TEXTURES[row].label));
        EXPECT_EQ(panel.texture_override->itemData(row).toString(),
                  QString::fromLatin1(FloatingBrushPanel::TEXTURES[row].key));
    }
    EXPECT_EQ(panel.texture_override->currentIndex(), 0);
    EXPECT_EQ(panel.texture_override->itemData(18).toString(), QStringLiteral("custom"));

    // The order of the categories is part of the check as well as their names: the lists are
    // compared element by element, so a reordered category fails too.
    QStringList categories;
    for (int row = 0; row < panel.category_combo->count(); ++row) categories << panel.category_combo->itemText(row);
    EXPECT_EQ(categories,
              (QStringList{"Painting", "Pencils", "Inking", "Erasers", "Basic", "Drawing", "Dry Media", "Paint",
                           "Texture", "Medium Styles", "Utility", "Background Paint", "Textures", "Blend", "Stamps"}));
    EXPECT_EQ(panel.preset_combo->count(), int(brush_categories().find(QStringLiteral("Painting"))->size()));
    // The comparison goes through combo_source_text rather than currentText(), because preset
    // names act as keys into brush_categories() and are matched there by their source text.
    EXPECT_EQ(combo_source_text(panel.preset_combo), first_preset_of(QStringLiteral("Painting")));

    EXPECT_EQ(panel.stamp_button->text(), QStringLiteral("Import Stamp…"));
    EXPECT_EQ(panel.stamp_button->toolTip(), QStringLiteral("Import custom stamp"));
    EXPECT_EQ(panel.grain_button->text(), QStringLiteral("Grain…"));
    EXPECT_EQ(panel.grain_button->toolTip(), QStringLiteral("Import custom grain texture"));
    EXPECT_EQ(panel.clear_grain_button->text(), QStringLiteral("Clear"));
    EXPECT_EQ(panel.clear_grain_button->toolTip(), QStringLiteral("Remove custom grain texture"));

    // A new panel already needs a preview refresh, but the timer stays idle until the panel is
    // shown. The first show then finds the mark and starts the timer.
    EXPECT_TRUE(panel._preview_dirty);
    EXPECT_TRUE(panel._preview_timer->isSingleShot());
    EXPECT_EQ(panel._preview_timer->interval(), 24);
    EXPECT_FALSE(panel._preview_timer->isActive());
    EXPECT_EQ(panel.preview->height(), 120);
    EXPECT_EQ(panel.minimumWidth(), 226);
}

// One user edit and the single signal it must cause. args lists the arguments of the complete
// group in signal order, so values that were not touched must appear at their defaults.
struct GroupCase {
    const char* name;
    std::function<void(FloatingBrushPanel&)> change;
    QByteArray signal;
    QVariantList args;
};

TEST(BrushStudioSignals, EachChangeSendsItsWholeGroup) {
    // dynamics_requested carries flow, spacing, streamline, scatter, rotation and follow. Percent
    // sliders are divided by 100 (spacing 250 gives 2.5) while rotation stays in degrees (90 gives
    // 90.0). pressure_requested carries curve, smoothing as a fraction, and tilt. The pressure
    // dynamics, taper and brush opacity signals send the slider integers undivided. Each edit must
    // differ from the default, because Qt sends no change signal when a widget is set to the value
    // it already has.
    const std::vector<GroupCase> cases = {
        {"streamline",
         [](auto& p) { p.streamline->setValue(30); },
         "dynamics_requested",
         {1.0, 1.0, 0.3, 0.0, 0.0, true}},
        {"spacing", [](auto& p) { p.spacing->setValue(250); }, "dynamics_requested", {1.0, 2.5, 0.55, 0.0, 0.0, true}},
        {"scatter", [](auto& p) { p.scatter->setValue(150); }, "dynamics_requested", {1.0, 1.0, 0.55, 1.5, 0.0, true}},
        {"flow", [](auto& p) { p.flow->setValue(40); }, "dynamics_requested", {0.4, 1.0, 0.55, 0.0, 0.0, true}},
        {"rotation",
         [](auto& p) { p.rotation->setValue(90); },
         "dynamics_requested",
         {1.0, 1.0, 0.55, 0.0, 90.0, true}},
        {"follow",
         [](auto& p) { p.follow->setChecked(false); },
         "dynamics_requested",
         {1.0, 1.0, 0.55, 0.0, 0.0, false}},
        {"opacity", [](auto& p) { p.brush_opacity->setValue(40); }, "brush_opacity_requested", {40}},
        {"recolour", [](auto& p) { p.recolor_stamp->setChecked(true); }, "stamp_recolor_requested", {true}},
        {"curve", [](auto& p) { p.pressure_curve->setValue(1.5); }, "pressure_requested", {1.5, 0.18, true}},
        {"smoothing", [](auto& p) { p.pressure_smoothing->setValue(50); }, "pressure_requested", {1.0, 0.5, true}},
        {"tilt", [](auto& p) { p.tilt_enabled->setChecked(false); }, "pressure_requested", {1.0, 0.18, false}},
        {"thickness check",
         [](auto& p) { p.size_pressure->setChecked(false); },
         "pressure_dynamics_requested",
         {false, true, 2, 5}},
        {"opacity check",
         [](auto& p) { p.opacity_pressure->setChecked(false); },
         "pressure_dynamics_requested",
         {true, false, 2, 5}},
        {"minimum thickness",
         [](auto& p) { p.minimum_size->setValue(100); },
         "pressure_dynamics_requested",
         {true, true, 100, 5}},
        {"minimum opacity",
         [](auto& p) { p.minimum_opacity->setValue(40); },
         "pressure_dynamics_requested",
         {true, true, 2, 40}},
        {"start", [](auto& p) { p.start_taper->setChecked(true); }, "stroke_taper_requested", {true, false, 100, 115}},
        {"end", [](auto& p) { p.end_taper->setChecked(true); }, "stroke_taper_requested", {false, true, 100, 115}},
        {"taper length",
         [](auto& p) { p.taper_length->setValue(5); },
         "stroke_taper_requested",
         {false, false, 5, 115}},
        {"sensitivity",
         [](auto& p) { p.pressure_sensitivity->setValue(200); },
         "stroke_taper_requested",
         {false, false, 100, 200}},
        {"preset",
         [](auto& p) { p.preset_combo->setCurrentIndex(1); },
         "preset_requested",
         {brush_categories().find(QStringLiteral("Painting"))->at(1)}},
        {"typed size", [](auto& p) { p.size->setValue(3.333); }, "size_requested", {3.333}},
        {"stamp", [](auto& p) { p.stamp_button->click(); }, "custom_stamp_requested", {}},
        {"grain", [](auto& p) { p.grain_button->click(); }, "custom_texture_requested", {}},
        {"clear", [](auto& p) { p.clear_grain_button->click(); }, "custom_texture_clear_requested", {}},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new panel for each case keeps the previous edit out of the expected defaults. The
        // recorder is attached after construction, so only the edit itself can be recorded.
        FloatingBrushPanel panel;
        SignalRecorder recorder(&panel);
        c.change(panel);
        const std::vector<Emission> sent = recorder.take();
        // Exactly one emission is the point of the test: a second one would mean that a coupled
        // widget had also reported the change. The ASSERT also guards the sent[0] accesses below.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, c.signal);
        EXPECT_EQ(sent[0].args, c.args);
    }
}

// The advanced values travel in one struct of optionals instead of a list of arguments. Pointers
// to members let each case name both the slider to move and the field that must change; the
// texture key is not a number, so it is checked separately after the loop.
TEST(BrushStudioSignals, DynamicsAndTextureSendAllEightAdvancedValues) {
    using Field = std::optional<double> AdvancedDynamicsOptions::*;
    struct Case {
        QSlider* FloatingBrushPanel::*slider;
        int position;
        Field field;
        double sent;
    };
    // The percent sliders are divided by 100, so 30 becomes 0.3 and 300 becomes 3.0.
    // texture_rotation is in degrees and goes out unscaled, 359 as 359.0.
    const std::vector<Case> cases = {
        {&FloatingBrushPanel::size_jitter, 30, &AdvancedDynamicsOptions::size_jitter, 0.3},
        {&FloatingBrushPanel::opacity_jitter, 95, &AdvancedDynamicsOptions::opacity_jitter, 0.95},
        {&FloatingBrushPanel::tilt_influence, 150, &AdvancedDynamicsOptions::tilt_influence, 1.5},
        {&FloatingBrushPanel::texture_scale, 25, &AdvancedDynamicsOptions::texture_scale, 0.25},
        {&FloatingBrushPanel::texture_strength, 200, &AdvancedDynamicsOptions::texture_strength, 2.0},
        {&FloatingBrushPanel::texture_contrast, 300, &AdvancedDynamicsOptions::texture_contrast, 3.0},
        {&FloatingBrushPanel::texture_rotation, 359, &AdvancedDynamicsOptions::texture_rotation, 359.0},
    };
    for (const Case& c : cases) {
        FloatingBrushPanel panel;
        SignalRecorder recorder(&panel);
        (panel.*c.slider)->setValue(c.position);
        const std::vector<Emission> sent = recorder.take();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].name, QByteArray("advanced_dynamics_requested"));
        const auto values = sent[0].args.at(0).value<AdvancedDynamicsOptions>();
        EXPECT_DOUBLE_EQ(*(values.*c.field), c.sent);
        // An optional converts to true when it holds a value, whatever that value is, so a jitter
        // of 0.0 still counts as sent. The check is that no field was left unset, not that the
        // fields are non-zero.
        EXPECT_TRUE(values.size_jitter && values.opacity_jitter && values.tilt_influence && values.texture_override &&
                    values.texture_scale && values.texture_strength && values.texture_contrast &&
                    values.texture_rotation);
    }

    FloatingBrushPanel panel;
    SignalRecorder recorder(&panel);
    // Choosing a row sends the key stored with it, not the label on display. The sliders were not
    // touched, so the tilt influence still goes out as its default, 28 / 100 = 0.28.
    panel.texture_override->setCurrentIndex(3);
    const std::vector<Emission> sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    const auto values = sent[0].args.at(0).value<AdvancedDynamicsOptions>();
    EXPECT_EQ(*values.texture_override, QStringLiteral("charcoal"));
    EXPECT_DOUBLE_EQ(*values.tilt_influence, 0.28);
    EXPECT_DOUBLE_EQ(*values.texture_rotation, 0.0);
}

// The labels repeat the slider positions as percentages, without the division by 100 that the
// signals apply: 400 reads "400%" although 4.0 is sent.
TEST(BrushStudioSignals, QuickStrokeLabelsFollowTheirSliders) {
    FloatingBrushPanel panel;
    panel.streamline->setValue(12);
    panel.spacing->setValue(400);
    panel.scatter->setValue(7);
    EXPECT_EQ(panel.streamline_value->text(), QStringLiteral("12%"));
    EXPECT_EQ(panel.spacing_value->text(), QStringLiteral("400%"));
    EXPECT_EQ(panel.scatter_value->text(), QStringLiteral("7%"));
}

// A state whose shown values differ from the panel's defaults, so a field that set_state forgot
// would be noticed; the exception is texture_rotation, where 360 wraps to the default 0. Most
// strengths are fractions, but brush_opacity, the two minimums, taper_length and
// pressure_sensitivity are already whole percentages. 45.4, 0.065 and 0.035 are there to exercise
// the rounding.
BrushStudioState full_state() {
    BrushStudioState s;
    s.preset = QStringLiteral("Leaf Stamp");
    s.size = 12.5;
    s.flow = 0.4;
    s.spacing = 2.5;
    s.streamline = 0.3;
    s.scatter = 1.2;
    s.rotation_jitter = 45.4;
    s.follow_stroke_rotation = false;
    s.size_jitter = 0.065;
    s.opacity_jitter = 0.035;
    s.tilt_influence = 1.1;
    s.texture_override = QStringLiteral("chalk");
    s.texture_scale = 0.5;
    s.texture_strength = 1.5;
    s.texture_contrast = 2.0;
    s.texture_rotation = 360.0;
    s.brush_opacity = 62;
    s.stamp_recolor = true;
    s.pressure_curve = 1.75;
    s.pressure_smoothing = 0.5;
    s.tilt_enabled = false;
    s.size_pressure = false;
    s.opacity_pressure = false;
    s.minimum_size = 12;
    s.minimum_opacity = 40;
    s.start_taper = true;
    s.end_taper = true;
    s.taper_length = 150;
    s.pressure_sensitivity = 75;
    s.color = QColor(QStringLiteral("#336699"));
    return s;
}

TEST(BrushStudioSetState, SetStateShowsEverythingSilentlyWithOneRefreshPending) {
    FloatingBrushPanel panel;
    panel.show();
    // Showing the panel started the timer for the initial dirty mark. Stopping it and refreshing
    // by hand clears that mark, so the dirty flag and the running timer seen after set_state can
    // only come from set_state.
    panel._preview_timer->stop();
    panel._refresh_preview();
    ASSERT_FALSE(panel._preview_dirty);

    SignalRecorder recorder(&panel);
    panel.set_state(full_state());
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_FALSE(panel._syncing);
    EXPECT_TRUE(panel._preview_dirty);
    EXPECT_TRUE(panel._preview_timer->isActive());
    // The panel hands back the state as it was loaded, not one rebuilt from the widgets.
    // Rebuilding would return 45 for a rotation jitter of 45.4 and 0 for a texture rotation of
    // 360.
    EXPECT_EQ(panel.state(), full_state());

    EXPECT_EQ(combo_source_text(panel.category_combo), QStringLiteral("Stamps"));
    EXPECT_EQ(combo_source_text(panel.preset_combo), QStringLiteral("Leaf Stamp"));
    EXPECT_DOUBLE_EQ(panel.size->value(), 12.5);
    EXPECT_EQ(panel.size_slider->value(), brush_to_slider(12.5));
    struct Shown {
        QSlider* slider;
        int value;
    };
    // Each fraction is multiplied by 100 and rounded with ties going to the even number: 0.065
    // gives 6.5 and shows 6, 0.035 gives 3.5 and shows 4. Texture rotation wraps at a full turn,
    // so 360 shows 0.
    for (const Shown& s : std::vector<Shown>{{panel.flow, 40},
                                             {panel.spacing, 250},
                                             {panel.streamline, 30},
                                             {panel.scatter, 120},
                                             {panel.rotation, 45},
                                             {panel.size_jitter, 6},
                                             {panel.opacity_jitter, 4},
                                             {panel.tilt_influence, 110},
                                             {panel.texture_scale, 50},
                                             {panel.texture_strength, 150},
                                             {panel.texture_contrast, 200},
                                             {panel.texture_rotation, 0},
                                             {panel.brush_opacity, 62},
                                             {panel.pressure_smoothing, 50},
                                             {panel.minimum_size, 12},
                                             {panel.minimum_opacity, 40},
                                             {panel.taper_length, 150},
                                             {panel.pressure_sensitivity, 75}})
        EXPECT_EQ(s.slider->value(), s.value) << s.slider->toolTip().toStdString();
    EXPECT_FALSE(panel.follow->isChecked());
    EXPECT_TRUE(panel.recolor_stamp->isChecked());
    EXPECT_FALSE(panel.tilt_enabled->isChecked());
    EXPECT_FALSE(panel.size_pressure->isChecked());
    EXPECT_FALSE(panel.opacity_pressure->isChecked());
    EXPECT_TRUE(panel.start_taper->isChecked());
    EXPECT_TRUE(panel.end_taper->isChecked());
    EXPECT_DOUBLE_EQ(panel.pressure_curve->value(), 1.75);
    EXPECT_EQ(panel.texture_override->currentData().toString(), QStringLiteral("chalk"));
    EXPECT_EQ(panel.spacing_value->text(), QStringLiteral("250%"));
    EXPECT_EQ(panel.scatter_value->text(), QStringLiteral("120%"));
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#336699")));

    // The timer hands the values shown to the preview.
    panel._refresh_preview();
    const BrushDesign& design = panel.preview->design();
    EXPECT_EQ(design.preset, QStringLiteral("Leaf Stamp"));
    EXPECT_DOUBLE_EQ(design.size, 12.5);
    EXPECT_EQ(design.color, QColor(QStringLiteral("#336699")));
    EXPECT_DOUBLE_EQ(design.flow, 0.4);
    // The preview is fed from the widgets, so it gets the rounded 6 / 100 = 0.06 and not the 0.065
    // that was loaded.
    EXPECT_DOUBLE_EQ(design.size_jitter, 0.06);
    EXPECT_EQ(design.texture, QStringLiteral("chalk"));
    // The preview takes fractions even where the state holds whole percentages: 40 becomes 0.4
    // here and a sensitivity of 75 becomes 0.75.
    EXPECT_DOUBLE_EQ(design.minimum_opacity, 0.4);
    EXPECT_DOUBLE_EQ(design.pressure_sensitivity, 0.75);
    EXPECT_FALSE(design.follow);
    EXPECT_TRUE(design.end_taper);
    EXPECT_FALSE(panel._preview_dirty);
}

TEST(BrushStudioSetState, ConversionsRoundHalvesToEvenAndStayInRange) {
    struct Case {
        const char* name;
        std::function<void(BrushStudioState&)> set;
        QSlider* FloatingBrushPanel::*slider;
        int shown;
    };
    // Rounding has to come before the wrap: 359.5 rounds to 360 and then wraps to 0, whereas
    // wrapping first would leave 360 to be clamped to 359. Negative angles wrap upwards, -10 to
    // 350. The jitter cases tell ties-to-even from rounding halves up, which would show 3 for
    // 0.025 and 7 for 0.065. Values outside a slider's range stop at its end, so a spacing of
    // 10.0, or 1000 percent, shows 400.
    const std::vector<Case> cases = {
        {"full turn", [](auto& s) { s.texture_rotation = 360.0; }, &FloatingBrushPanel::texture_rotation, 0},
        {"negative turn", [](auto& s) { s.texture_rotation = -10.0; }, &FloatingBrushPanel::texture_rotation, 350},
        {"rounds up to a full turn", [](auto& s) { s.texture_rotation = 359.5; }, &FloatingBrushPanel::texture_rotation,
         0},
        {"tie down", [](auto& s) { s.texture_rotation = 12.5; }, &FloatingBrushPanel::texture_rotation, 12},
        {"0.025", [](auto& s) { s.size_jitter = 0.025; }, &FloatingBrushPanel::size_jitter, 2},
        {"0.035", [](auto& s) { s.size_jitter = 0.035; }, &FloatingBrushPanel::size_jitter, 4},
        {"0.065", [](auto& s) { s.size_jitter = 0.065; }, &FloatingBrushPanel::size_jitter, 6},
        {"rotation tie", [](auto& s) { s.rotation_jitter = 44.5; }, &FloatingBrushPanel::rotation, 44},
        {"spacing above range", [](auto& s) { s.spacing = 10.0; }, &FloatingBrushPanel::spacing, 400},
        {"rotation below range", [](auto& s) { s.rotation_jitter = -5.0; }, &FloatingBrushPanel::rotation, 0},
        {"taper below range", [](auto& s) { s.taper_length = 1; }, &FloatingBrushPanel::taper_length, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatingBrushPanel panel;
        BrushStudioState state;
        state.preset = QStringLiteral("Pencil Rough");
        state.size = 4.0;
        c.set(state);
        panel.set_state(state);
        EXPECT_EQ((panel.*c.slider)->value(), c.shown);
    }

    // The window's state of an engine minimum thickness of 0.025.
    BrushEngine brush;
    // The engine holds the minimums as fractions and brush_studio_state turns them into whole
    // percentages. 0.025 is the tie 2.5, which must go to the even 2 just as in the panel; 0.05
    // becomes 5.
    brush.set_pressure_dynamics(true, true, 0.025, 0.05);
    FloatingBrushPanel panel;
    panel.set_state(brush_studio_state(brush));
    EXPECT_EQ(panel.minimum_size->value(), 2);
    EXPECT_EQ(panel.minimum_opacity->value(), 5);
}

// Covers both outcomes of the fallback for an unknown preset. The category goes to Pencils in
// either case, but the preset shown depends on which category was listed before.
TEST(BrushStudioSetState, UnknownPresetShowsPencilsAndUnknownTextureThePresetsOwn) {
    FloatingBrushPanel panel;
    SignalRecorder recorder(&panel);
    BrushStudioState state = full_state();
    state.preset = QStringLiteral("Pencil Clean");
    panel.set_state(state);
    state.preset = QStringLiteral("No Such Brush");
    state.texture_override = QStringLiteral("halftone");
    panel.set_state(state);
    // Pencils was already the category on show, so the unknown name leaves its selected preset,
    // Pencil Clean, in place. A texture key without a row selects row 0, the preset's own texture.
    EXPECT_EQ(combo_source_text(panel.category_combo), QStringLiteral("Pencils"));
    EXPECT_EQ(combo_source_text(panel.preset_combo), QStringLiteral("Pencil Clean"));
    EXPECT_EQ(panel.texture_override->currentIndex(), 0);
    EXPECT_EQ(panel.texture_override->currentText(), QStringLiteral("Preset texture"));

    // Leaf Stamp moves the panel to the Stamps category first. The fallback then has to list
    // Pencils anew, which selects the first preset of that list.
    state.preset = QStringLiteral("Leaf Stamp");
    panel.set_state(state);
    state.preset = QStringLiteral("No Such Brush");
    panel.set_state(state);
    EXPECT_EQ(combo_source_text(panel.category_combo), QStringLiteral("Pencils"));
    EXPECT_EQ(combo_source_text(panel.preset_combo), first_preset_of(QStringLiteral("Pencils")));
    EXPECT_TRUE(recorder.take().empty());
}

// The spin box and the slider show the same diameter, and each moves the other. The edit must
// still send one signal, carrying the value from the widget the user touched.
TEST(BrushStudioDiameter, TypedSizesGoAsTypedAndDraggedOnesOnTheLogScale) {
    FloatingBrushPanel panel;
    SignalRecorder recorder(&panel);
    panel.size->setValue(3.333);
    EXPECT_EQ(panel.size_slider->value(), brush_to_slider(3.333));
    std::vector<Emission> sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    // The comparison is exact on purpose. The slider position nearest to 3.333 is 492, which
    // stands for about 3.34, so a size read back from the slider would not match what was typed.
    EXPECT_EQ(sent[0].args.at(0).toDouble(), 3.333);

    // The two ends of the slider map to the ends of the size range, 1000 to 256 and 0 to 0.05. The
    // spin box follows without sending a second size_requested.
    panel.size_slider->setValue(1000);
    sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].args.at(0).toDouble(), 256.0);
    EXPECT_DOUBLE_EQ(panel.size->value(), 256.0);
    panel.size_slider->setValue(0);
    sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_DOUBLE_EQ(sent[0].args.at(0).toDouble(), 0.05);
    EXPECT_DOUBLE_EQ(panel.size->value(), 0.05);

    // Moving the slider for a typed size leaves its blocking as it was.
    panel.size_slider->blockSignals(true);
    panel.size->setValue(20.0);
    // Code that ended with an unconditional blockSignals(false) would fail here. The earlier
    // blocking state has to be restored, because a caller may already be blocking the slider.
    EXPECT_TRUE(panel.size_slider->signalsBlocked());
    EXPECT_EQ(panel.size_slider->value(), brush_to_slider(20.0));
}

// Browsing a category selects its first preset in the list and in the preview, but no
// preset_requested goes out. Picking a preset row is what sends that signal. The panel is shown
// first because the refresh timer does not start on a hidden one.
TEST(BrushStudioLists, ChangingTheCategoryListsItsPresetsWithoutAnEmission) {
    FloatingBrushPanel panel;
    panel.show();
    SignalRecorder recorder(&panel);
    ASSERT_TRUE(set_combo_source_text(panel.category_combo, QStringLiteral("Inking")));
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(panel.preset_combo->count(), int(brush_categories().find(QStringLiteral("Inking"))->size()));
    EXPECT_EQ(combo_source_text(panel.preset_combo), first_preset_of(QStringLiteral("Inking")));
    EXPECT_TRUE(panel._preview_timer->isActive());
    panel._refresh_preview();
    EXPECT_EQ(panel.preview->design().preset, first_preset_of(QStringLiteral("Inking")));
}

TEST(BrushStudioTexture, OverrideEmitsOnARowChangeAndStatusShowsTheFileName) {
    FloatingBrushPanel panel;
    SignalRecorder recorder(&panel);
    panel.set_texture_override(QStringLiteral("custom"));
    std::vector<Emission> sent = recorder.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, QByteArray("advanced_dynamics_requested"));
    EXPECT_EQ(*sent[0].args.at(0).value<AdvancedDynamicsOptions>().texture_override, QStringLiteral("custom"));

    // Neither call changes the row, so neither sends anything: "custom" is already selected and
    // "halftone" has no row. Unlike set_state, which falls back to row 0 for an unknown key, this
    // setter keeps the current selection.
    panel.set_texture_override(QStringLiteral("custom"));
    panel.set_texture_override(QStringLiteral("halftone"));
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(panel.texture_override->currentData().toString(), QStringLiteral("custom"));
    // A null string selects the preset's own texture. That is a real change from row 18 to row 0,
    // so it is sent like a choice made by the user.
    panel.set_texture_override(QString());
    EXPECT_EQ(panel.texture_override->currentIndex(), 0);
    EXPECT_EQ(recorder.take().size(), 1u);

    // Only the file name reaches the label, not the directories. Calling the setter without an
    // argument brings back the text for no texture.
    panel.set_custom_texture_status(QStringLiteral("/home/artist/grains/rough paper.png"));
    EXPECT_EQ(panel.texture_status->text(), QStringLiteral("Custom grain: rough paper.png"));
    panel.set_custom_texture_status();
    EXPECT_EQ(panel.texture_status->text(), QStringLiteral("No custom grain texture loaded"));
}

TEST(BrushStudioPreview, HiddenChangesPaintNothingAndShowingPaintsOnce) {
    FloatingBrushPanel panel;
    panel.resize(300, 500);
    // Fifty edits on a hidden panel only set the dirty mark: no timer runs, and the preview keeps
    // its default design.
    for (int i = 1; i <= 50; ++i) panel.size_jitter->setValue(i);
    EXPECT_EQ(panel.preview->paint_count(), 0);
    EXPECT_EQ(panel.preview->design(), BrushDesign{});
    EXPECT_FALSE(panel._preview_timer->isActive());
    EXPECT_TRUE(panel._preview_dirty);

    panel.show();
    ASSERT_TRUE(panel._preview_timer->isActive());
    // The design is handed over before the window is first exposed, so its repaint request merges
    // with the initial paint. That is why the count below is 1 and not 2.
    panel._preview_timer->stop();
    panel._refresh_preview();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    QApplication::processEvents();
    EXPECT_EQ(panel.preview->paint_count(), 1);
    EXPECT_DOUBLE_EQ(panel.preview->design().size_jitter, 0.5);

    // A burst while shown: the timer is started once and not restarted.
    panel.flow->setValue(50);
    ASSERT_TRUE(panel._preview_timer->isActive());
    // Restarting a QTimer gives it a new id, so an unchanged id shows that later edits joined the
    // pending refresh. If each edit restarted the 24 ms interval, a steady drag could hold the
    // preview back until it ended.
    const int timer = panel._preview_timer->timerId();
    panel.flow->setValue(60);
    panel.spacing->setValue(300);
    EXPECT_EQ(panel._preview_timer->timerId(), timer);
    panel._preview_timer->stop();
    panel._refresh_preview();
    // Delivers the queued repaint directly instead of waiting for the event loop, so the three
    // edits account for exactly one more paint.
    QCoreApplication::sendPostedEvents(&panel, QEvent::UpdateRequest);
    EXPECT_EQ(panel.preview->paint_count(), 2);
    EXPECT_DOUBLE_EQ(panel.preview->design().spacing, 3.0);

    // Hiding stops a pending refresh; the mark stays for the next show.
    panel.scatter->setValue(20);
    panel.hide();
    EXPECT_FALSE(panel._preview_timer->isActive());
    EXPECT_TRUE(panel._preview_dirty);
    // A refresh on a hidden panel must do nothing, even when called directly: the preview still
    // has scatter 0.0 although the slider is at 20. The mark therefore survives, and the next show
    // starts the timer again.
    panel._refresh_preview();
    EXPECT_DOUBLE_EQ(panel.preview->design().scatter, 0.0);
    panel.show();
    EXPECT_TRUE(panel._preview_timer->isActive());
}

// An invalid QColor means no new colour, whether it comes through the setter or inside a state. In
// both cases the last valid colour stays, and it is also the one handed to the preview.
TEST(BrushStudioPreview, PreviewColourTakesOnlyValidColours) {
    FloatingBrushPanel panel;
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#2F7FD3")));
    panel.set_preview_color(QColor(QStringLiteral("#112233")));
    panel.set_preview_color(QColor());
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#112233")));
    BrushStudioState state = full_state();
    state.color = QColor();
    panel.set_state(state);
    EXPECT_EQ(panel.preview_color(), QColor(QStringLiteral("#112233")));
    EXPECT_EQ(*panel.preview_values().color, QColor(QStringLiteral("#112233")));
}

// The panel is never shown here, so the check again reads the hidden flag of the controls
// themselves. Two clicks must bring back the starting state, with the arrow turning along with the
// controls.
TEST(BrushStudioAdvanced, ToggleShowsTheControlsAndTurnsTheArrow) {
    FloatingBrushPanel panel;
    panel.advanced_button->click();
    EXPECT_FALSE(panel.advanced_controls->isHidden());
    EXPECT_EQ(panel.advanced_button->arrowType(), Qt::DownArrow);
    panel.advanced_button->click();
    EXPECT_TRUE(panel.advanced_controls->isHidden());
    EXPECT_EQ(panel.advanced_button->arrowType(), Qt::RightArrow);
}

}  // namespace
}  // namespace ov
