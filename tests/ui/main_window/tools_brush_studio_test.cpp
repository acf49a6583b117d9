// Brush Studio in the window: the tool synchronisation loads it without an
// emission, the engine's limits come back on its sliders, and its preset
// list works by English names under another interface language.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QSlider>
#include <QTimer>

#include "core/brushes/brush_engine.h"
#include "core/localization/localization.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/tool_rules.h"
#include "ui/main_window/tools_fixture.h"
#include "ui/toolbar/signal_recorder.h"

namespace ov::test {
namespace {

// The tests work the brush studio inside a main window and compare its controls with the brush of
// the canvas. Data runs both ways: after a change on the canvas, _sync_tools() loads the panel
// silently, while a moved slider writes to the brush and then shows the value the brush kept. They
// call open() repeatedly and count on getting the same window each time.
class ToolsBrushStudio : public ToolsTest {
protected:
    FloatingBrushPanel& studio() { return *open().floating_brush_panel; }
};

TEST_F(ToolsBrushStudio, SynchronisationShowsTheBrushWithoutAnEmission) {
    // Attached before the first change, so that an emission during any of the following steps is
    // caught.
    SignalRecorder recorder(&studio());
    open()._set_preset(QStringLiteral("Leaf Stamp"));
    // 2.5 lies halfway between two slider steps, so the rounding shows: the slider must read 2,
    // where rounding halves up would give 3.
    canvas().set_pressure_dynamics(true, true, 2.5, 5.0);
    AdvancedDynamicsOptions advanced;
    advanced.texture_rotation = 359.6;
    advanced.texture_override = QStringLiteral("chalk");
    canvas().set_brush_advanced_dynamics(advanced);
    open()._sync_tools();
    EXPECT_TRUE(recorder.take().empty());
    EXPECT_EQ(combo_source_text(studio().category_combo), QStringLiteral("Stamps"));
    EXPECT_EQ(combo_source_text(studio().preset_combo), QStringLiteral("Leaf Stamp"));
    EXPECT_EQ(studio().minimum_size->value(), 2);  // 0.025, ties to even
    // 359.6 rounds to 360, a full turn, which is shown as 0.
    EXPECT_EQ(studio().texture_rotation->value(), 0);
    EXPECT_EQ(studio().texture_override->currentData().toString(), QStringLiteral("chalk"));
    // Compares the whole state, so it also covers controls not checked one by one above.
    EXPECT_EQ(studio().state(), brush_studio_state(canvas().brush));
}

TEST_F(ToolsBrushStudio, ShownStudioRefreshesItsPreviewOnceAfterABrushChange) {
    open().floating_brush_dock->show_panel();
    FloatingBrushPanel& panel = studio();
    ASSERT_TRUE(panel.isVisible());
    // Clears a refresh still pending from showing the panel. Only then does an active timer below
    // prove that the brush change started it.
    panel._preview_timer->stop();
    panel._refresh_preview();
    canvas().set_brush_dynamics(0.5, 1.0, 0.55, 0.0, 0.0, true);
    open()._sync_tools();
    open()._sync_tools();
    EXPECT_TRUE(panel._preview_timer->isActive());
    // Called directly instead of waiting for the timer.
    panel._refresh_preview();
    EXPECT_DOUBLE_EQ(panel.preview->design().flow, 0.5);
    EXPECT_EQ(panel.preview->design().preset, canvas().brush_preset());
    open().floating_brush_dock->hide();
    EXPECT_FALSE(panel._preview_timer->isActive());
}

TEST_F(ToolsBrushStudio, EngineLimitsComeBackOnTheSliders) {
    // The brush does not go below 0.25, so the slider set to 5 must jump to 25; otherwise it would
    // show a value that is not in use.
    studio().taper_length->setValue(5);
    EXPECT_DOUBLE_EQ(canvas().brush.taper_length_scale(), 0.25);
    EXPECT_EQ(studio().taper_length->value(), 25);
    studio().minimum_size->setValue(100);
    EXPECT_DOUBLE_EQ(canvas().brush.minimum_size_ratio(), 0.95);
    EXPECT_EQ(studio().minimum_size->value(), 95);
    // The same limit must also reach the matching slider of the other panel.
    EXPECT_EQ(panel().minimum_pressure_size->value(), 95);
}

TEST_F(ToolsBrushStudio, PresetChosenUnderFrenchReachesTheBrushByItsEnglishName) {
    MainWindow& w = open();
    w._set_interface_language(QStringLiteral("fr"));
    FloatingBrushPanel& panel = studio();
    ASSERT_TRUE(set_combo_source_text(panel.category_combo, QStringLiteral("Pencils")));
    QComboBox* presets = panel.preset_combo;
    int row = -1;
    // Looks for a row that is not current, so that choosing it is a real change, and whose shown
    // text differs from its English source, so that a mix-up of the two would be noticed. The last
    // such row is taken.
    for (int r = 0; r < presets->count(); ++r)
        if (r != presets->currentIndex() && presets->itemText(r) != combo_source_text(presets, r)) row = r;
    ASSERT_GE(row, 0) << "the rebuilt list is shown translated";
    // Read before the choice, so that the expected name does not depend on what the selection does
    // to the list.
    const QString english = combo_source_text(presets, row);
    presets->setCurrentIndex(row);
    EXPECT_EQ(canvas().brush_preset(), english);
    EXPECT_EQ(combo_source_text(presets), english);
    w._set_interface_language(QStringLiteral("en"));
}

}  // namespace
}  // namespace ov::test
