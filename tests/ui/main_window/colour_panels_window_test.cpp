// The colour panels driven by the workspace window: the mixer's repeated
// use, a history swatch rebuilding its own grid, and the wheel panel's
// dialogs through the window's seam.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QSlider>

#include "colours_fixture.h"
#include "ui/color_dialog/professional_color_dialog.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/creative_panels/color_buttons.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_color_panel.h"

namespace ov::test {
namespace {

using ColourPanelsWindow = ColoursTest;

// Each click mixes the current primary with white at 50 percent and makes the result the new
// primary, so the steps shrink: 0 goes to about 128, then 191, then 223. The tolerance of 1
// absorbs rounding.
TEST_F(ColourPanelsWindow, MixerClicksMoveThePrimaryHalfWayEachTime) {
    w().canvas->set_color(QColor(0, 0, 0));
    w()._set_secondary_color(QColor(255, 255, 255));
    ColorMixerPanel& mixer = *w().color_mixer_panel;
    w()._show_color_mixer();
    ASSERT_EQ(mixer.mix->value(), 50);
    const int expected[] = {128, 191, 223};
    for (int red : expected) {
        mixer.preview->click();
        EXPECT_NEAR(w().canvas->color().red(), red, 1);
        // The mixer has to follow the canvas after each click, because the next mix starts from
        // its primary.
        EXPECT_EQ(mixer.primary_color().rgb(), w().canvas->color().rgb());
    }
}

// Clicking a swatch changes the history, and the history change rebuilds the grid that holds the
// swatch. The test carries this through to the deferred deletions.
TEST_F(ColourPanelsWindow, HistorySwatchClickRebuildsItsGridSafely) {
    FloatingColorPanel& wheel = *w().floating_color_panel;
    for (const QColor& c : {QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9)}) {
        w().canvas->set_color(c);
        // A colour enters the history when the timer fires, so it is fired after each one.
        // Otherwise the next colour would replace the one still waiting.
        fire(w()._color_history_timer);
    }
    ASSERT_EQ(wheel.history().mid(0, 3), (QStringList{"#FF070809", "#FF040506", "#FF010203"}));
    // The newest colour comes first, so column 2 holds the oldest of the three, 1, 2, 3.
    auto* swatch = qobject_cast<SwatchButton*>(wheel.history_grid->itemAtPosition(0, 2)->widget());
    ASSERT_NE(swatch, nullptr);
    swatch->click();
    fire(w()._color_history_timer);  // the history takes the colour first and rebuilds the grid
    // Deletions requested with deleteLater wait for the event loop, which does not run here, so
    // they are carried out by hand. The old swatch pointer must not be used after this, and the
    // next lookup goes through the grid again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w().canvas->color().rgb(), QColor(1, 2, 3).rgb());
    EXPECT_EQ(wheel.history().first(), "#FF010203");
    auto* first = qobject_cast<SwatchButton*>(wheel.history_grid->itemAtPosition(0, 0)->widget());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->color(), QColor(1, 2, 3));
}

TEST_F(ColourPanelsWindow, WheelPanelDialogsRunThroughTheWindowsSeam) {
    FloatingColorPanel& wheel = *w().floating_color_panel;
    w().canvas->set_color(QColor(10, 20, 30));
    // The callback acts on the dialog in place of the user, and the queued result says how the
    // dialog closes. The static_cast relies on the panel opening a ProfessionalColorDialog.
    seam->on_exec = [](QDialog* dialog) {
        static_cast<ProfessionalColorDialog*>(dialog)->_set_color(QColor(90, 0, 0));
    };
    seam->exec_results.push_back(QDialog::Accepted);
    wheel.primary_button->click();
    ASSERT_EQ(seam->requests.size(), 1u);
    EXPECT_EQ(seam->requests[0].kind, "exec");
    EXPECT_EQ(w().canvas->color().rgb(), QColor(90, 0, 0).rgb());

    seam->exec_results.push_back(QDialog::Accepted);
    // The callback is replaced before the second click, as the first would pick the primary's red
    // again.
    seam->on_exec = [](QDialog* dialog) {
        static_cast<ProfessionalColorDialog*>(dialog)->_set_color(QColor(0, 90, 0));
    };
    wheel.secondary_button->click();
    EXPECT_EQ(w().secondary_color, QColor(0, 90, 0));
    EXPECT_EQ(wheel.secondary_color(), QColor(0, 90, 0));
}

// A key press has no mouse press or release around it, so the panel itself has to turn the step
// into a complete edit.
TEST_F(ColourPanelsWindow, KeyStepOnAnAdjustmentSliderIsOneColourEntryThatUndoes) {
    paint({{QRect(0, 0, 96, 64), QColor(70, 70, 70)}});
    ColourAdjustmentsPanel& panel = *w().colour_panel;
    w()._sync_colour_panel();
    const std::size_t entries = w().undo_stack.size();
    QSlider* exposure = panel.controls.value(QStringLiteral("exposure"));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QCoreApplication::sendEvent(exposure, &key);
    // Nothing is recorded yet: the slider has moved, but its values wait on the pending timer.
    EXPECT_EQ(w().undo_stack.size(), entries);
    ASSERT_TRUE(panel._pending_emit.isActive());
    // Called directly instead of waiting for the timer, which makes the single new entry appear at
    // a known point.
    panel._emit_values();
    ASSERT_EQ(w().undo_stack.size(), entries + 1);
    EXPECT_TRUE(std::holds_alternative<ColourStep>(w().undo_stack.back().step));
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 0.01);
    // The edit must also close the preview that it opened, or the scene would stay in preview
    // mode.
    EXPECT_FALSE(scene().colour_preview_active);
    w()._undo();
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 0.0);
}

}  // namespace
}  // namespace ov::test
