// Colour adjustments through the window: live slider values, one history entry
// per drag, the commands with their labels, the automatic modes and the
// palette built from the active layer.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/constants.h"
#include "ui/main_window/app_context.h"

#include "colours_fixture.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/creative_panels/floating_tool_window.h"

namespace ov::test {
namespace {

// Drives the adjustments mostly by emitting the panel's own signals, so the tests cover the
// window's handling of them without moving real sliders.
class ColourAdjustments : public ColoursTest {
protected:
    ColourAdjustmentsPanel& panel() { return *w().colour_panel; }

    // Sets the exposure alone and leaves the other values at their defaults.
    static ColorAdjustmentValues exposure(double value) {
        ColorAdjustmentValues values;
        values.exposure = value;
        return values;
    }
    // Gives null both for an empty stack and for a last entry of another kind. The pointer leads
    // into the undo stack, so read it before the stack changes again.
    const ColourStep* last_colour_step() {
        if (w().undo_stack.empty()) return nullptr;
        return std::get_if<ColourStep>(&w().undo_stack.back().step);
    }
    // Uses at, so a field missing from the stored JSON throws instead of reading as zero.
    static double field(const Json& stored, const char* key) { return stored.at(key).get<double>(); }

    // Opaque pixels of one grey level band per row range, so the analysis has
    // something to read.
    void paint_dim_greys() {
        paint({{QRect(0, 0, 96, 32), QColor(70, 70, 70)}, {QRect(0, 32, 96, 32), QColor(170, 170, 170)}});
    }
};

// Follows one drag from press to release: the press opens a preview, the moves change the layer
// live, and the release turns the whole drag into one history entry.
TEST_F(ColourAdjustments, ExposureDragIsOneEntryThatUndoesToZero) {
    paint_dim_greys();
    const QString id = active().id;
    const std::size_t entries = w().undo_stack.size();
    // Taken before the drag, so the undo can be compared with the exact original pixel.
    const QRgb before_pixel = scene().composite(scene().current_frame).pixel(10, 10);

    Q_EMIT panel().edit_started();
    EXPECT_TRUE(scene().colour_preview_active);
    EXPECT_EQ(scene().colour_preview_layer_id, id);
    EXPECT_FALSE(w()._thumbnail_timer->isActive());
    // The values reach the layer at once, while the undo stack stays as it was until the release.
    for (double ev : {0.5, 1.0, 1.5}) Q_EMIT panel().values_changed(exposure(ev));
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 1.5);
    EXPECT_TRUE(scene().modified);
    EXPECT_EQ(w().undo_stack.size(), entries);
    // The preview holds the thumbnails back until the drag ends.
    EXPECT_FALSE(w()._thumbnail_timer->isActive());

    Q_EMIT panel().edit_finished();
    ASSERT_EQ(w().undo_stack.size(), entries + 1);
    const ColourStep* step = last_colour_step();
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->layer, id);
    EXPECT_EQ(step->frame, scene().current_frame);
    // The entry spans the whole drag, from 0.0 at the press to 1.5 at the release. The stops at
    // 0.5 and 1.0 leave no trace in it.
    EXPECT_DOUBLE_EQ(field(step->before, "exposure"), 0.0);
    EXPECT_DOUBLE_EQ(field(step->after, "exposure"), 1.5);
    // A drag is stored without a label, unlike the commands further down, which name themselves.
    EXPECT_FALSE(w().undo_stack.back().label.has_value());
    EXPECT_FALSE(scene().colour_preview_active);
    EXPECT_FALSE(w()._colour_edit_before.has_value());
    EXPECT_TRUE(w()._thumbnail_timer->isActive());
    // The red value is enough here: the sampled pixel is grey, and more exposure must brighten it.
    EXPECT_GT(qRed(scene().composite(scene().current_frame).pixel(10, 10)), qRed(before_pixel));

    w()._undo();
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 0.0);
    EXPECT_EQ(scene().composite(scene().current_frame).pixel(10, 10), before_pixel);
    w()._redo();
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 1.5);
}

// The release compares the values with those kept at the press. When they are equal there is no
// entry and the scene stays unmodified, but the preview still has to end.
TEST_F(ColourAdjustments, PressAndReleaseWithoutMovingRecordsNothing) {
    const std::size_t entries = w().undo_stack.size();
    Q_EMIT panel().edit_started();
    Q_EMIT panel().values_changed(exposure(0.0));
    Q_EMIT panel().edit_finished();
    EXPECT_EQ(w().undo_stack.size(), entries);
    EXPECT_FALSE(scene().modified);
    EXPECT_FALSE(scene().colour_preview_active);
}

// Values that arrive without a press are still applied, limited to 4.0 here, but there is no
// starting state to record and so no history entry.
TEST_F(ColourAdjustments, ValuesOutsideADragMarkModifiedAndStartThumbnails) {
    // Stopped first, so that an active timer afterwards can only come from the change.
    w()._thumbnail_timer->stop();
    Q_EMIT panel().values_changed(exposure(9.0));
    EXPECT_DOUBLE_EQ(active().color_adjustments.exposure, 4.0);
    EXPECT_TRUE(scene().modified);
    EXPECT_TRUE(w()._thumbnail_timer->isActive());
    EXPECT_TRUE(w().undo_stack.empty());
}

// The preview is switched on by hand, with no state kept from a press. The release must clear it
// without inventing an entry.
TEST_F(ColourAdjustments, ReleaseWithoutPressOnlyEndsThePreview) {
    scene().set_colour_preview(true, active().id);
    Q_EMIT panel().edit_finished();
    EXPECT_FALSE(scene().colour_preview_active);
    EXPECT_TRUE(w().undo_stack.empty());
}

// With a group selected there is no single layer to adjust. The drag signals are ignored silently,
// while the commands refuse with a message.
TEST_F(ColourAdjustments, GroupSelectionIgnoresValuesAndRefusesCommands) {
    paint_dim_greys();
    w().selected_group_id = scene().create_group(QStringLiteral("G"));
    // Creating the group may mark the scene, so the flag is cleared to let the later check speak
    // for the refused commands alone.
    scene().modified = false;
    w()._sync_colour_panel();
    EXPECT_FALSE(panel().available());
    const Json stored = active().color_adjustments.to_json();

    Q_EMIT panel().edit_started();
    EXPECT_FALSE(w()._colour_edit_before.has_value());
    EXPECT_FALSE(scene().colour_preview_active);
    Q_EMIT panel().values_changed(exposure(2.0));
    Q_EMIT panel().edit_finished();
    EXPECT_EQ(active().color_adjustments.to_json(), stored);

    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"reset", [&] { w()._reset_colour_adjustments(); }},
        {"grayscale", [&] { w()._toggle_grayscale(); }},
        {"invert", [&] { w()._toggle_invert(); }},
        {"levels", [&] { w()._auto_colour(QStringLiteral("levels")); }},
    };
    for (const auto& [name, run] : commands) {
        // Cleared before each command, so the message must come from this command and not from the
        // one before.
        w()._status_bar->clearMessage();
        run();
        EXPECT_EQ(status(), "Select an individual layer before changing colour adjustments") << name;
    }
    EXPECT_EQ(active().color_adjustments.to_json(), stored);
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_FALSE(scene().modified);

    // The palette belongs to the scene, not to the layer: it is built anyway.
    w()._auto_colour(QStringLiteral("palette"));
    // The two grey bands give one palette colour each.
    EXPECT_EQ(scene().project_palette.size(), 2);
}

// Black and white already fill the whole range, so the computed levels equal the current ones. An
// unchanged result adds no entry and shows no message.
TEST_F(ColourAdjustments, AutoLevelsOnALevelledLayerRecordsNothing) {
    paint({{QRect(0, 0, 48, 64), Qt::black}, {QRect(48, 0, 48, 64), Qt::white}});
    w()._auto_colour(QStringLiteral("levels"));
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_TRUE(status().isEmpty()) << status().toStdString();
    EXPECT_TRUE(active().color_adjustments.is_identity());
}

// The mode name is matched without regard to case: "Levels" works like "levels".
TEST_F(ColourAdjustments, AutoLevelsStretchesADimLayer) {
    paint_dim_greys();
    w()._auto_colour(QStringLiteral("Levels"));
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("auto levels"));
    // The darkest band is 70, which lies above the cap, so the black point stops at 64. The white
    // point has no such obstacle and follows the bright band at 170.
    EXPECT_NEAR(active().color_adjustments.black_point, 64.0, 1e-9);  // the analysis's cap
    EXPECT_NEAR(active().color_adjustments.white_point, 170.0, 1.0);
    EXPECT_EQ(status(), "Levels applied non-destructively to the active layer");
    EXPECT_TRUE(w().colour_dock->isVisible());
    // The panel must show the new values too, or the next slider move would start from old ones.
    EXPECT_EQ(panel().adjustments(), active().color_adjustments);
}

// The other fields start away from their defaults, so a command that rebuilt the adjustments from
// scratch would be caught.
TEST_F(ColourAdjustments, AutoWhiteBalanceChangesOnlyTemperatureAndTint) {
    paint({{QRect(0, 0, 96, 40), QColor(40, 90, 210)}, {QRect(0, 40, 96, 24), QColor(60, 120, 230)}});
    ColorAdjustments start;
    start.exposure = 0.5;
    start.hue_shift = 30;
    start.contrast = 0.1;
    start.black_point = 10;
    start.grayscale = true;
    set_adjustments(start);
    const Json before = active().color_adjustments.to_json();

    w()._auto_colour(QStringLiteral("white_balance"));
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("auto white balance"));
    const Json after = active().color_adjustments.to_json();
    // Walks the stored keys instead of naming fields, so an adjustment added later is covered as
    // well.
    for (const auto& [key, value] : before.items()) {
        if (key == "temperature" || key == "tint") {
            EXPECT_NE(after.at(key), value) << key;
        } else {
            EXPECT_EQ(after.at(key), value) << key;
        }
    }
    EXPECT_EQ(status(), "White Balance applied non-destructively to the active layer");
}

// Without visible pixels there is nothing to analyse, and the command says so instead of recording
// an empty change.
TEST_F(ColourAdjustments, AutoColourWithoutPixelsIsRefused) {
    paint({});
    w()._auto_colour(QStringLiteral("enhance"));
    EXPECT_EQ(status(), "Auto colour requires visible pixels on the active layer");
    EXPECT_TRUE(w().undo_stack.empty());
}

// The bands are 32, 20 and 12 rows high, and the palette lists them by area: blue, red, green. The
// earlier palette entry is replaced, not kept alongside.
TEST_F(ColourAdjustments, BuildPaletteFromThreeFlatColours) {
    scene().project_palette = {QStringLiteral("#FF123456")};
    paint({{QRect(0, 0, 96, 32), QColor(0, 0, 255)},
           {QRect(0, 32, 96, 20), QColor(255, 0, 0)},
           {QRect(0, 52, 96, 12), QColor(0, 255, 0)}});
    w()._auto_colour(QStringLiteral("palette"));
    EXPECT_EQ(scene().project_palette, (QStringList{"#FF0000FF", "#FFFF0000", "#FF00FF00"}));
    EXPECT_TRUE(scene().modified);
    // Building the palette marks the scene modified but adds nothing to the undo stack.
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_TRUE(w().floating_color_dock->isVisible());
}

// A failed extraction must leave the old palette in place instead of clearing it.
TEST_F(ColourAdjustments, BuildPaletteOnAnEmptyFrameKeepsThePalette) {
    scene().project_palette = {QStringLiteral("#FF123456")};
    paint({});
    w()._auto_colour(QStringLiteral("palette"));
    EXPECT_EQ(scene().project_palette, QStringList{"#FF123456"});
    EXPECT_FALSE(scene().modified);
    EXPECT_EQ(status(), "Palette extraction requires visible coloured pixels on the active layer");
}

// One toggle command, given as a member pointer together with the flag it flips, so that one test
// body serves each case.
struct ToggleCase {
    const char* name;
    void (MainWindow::*command)();
    bool ColorAdjustments::*field;
    const char* label;
    const char* on;
    const char* off;
};

class ColourToggles : public ColourAdjustments, public ::testing::WithParamInterface<ToggleCase> {};

// Presses twice, on and then off, and expects an entry for each press.
TEST_P(ColourToggles, EachPressIsOneLabelledEntry) {
    const ToggleCase& c = GetParam();
    (w().*c.command)();
    EXPECT_TRUE(active().color_adjustments.*c.field);
    EXPECT_EQ(status(), c.on);
    EXPECT_TRUE(w().colour_dock->isVisible());
    (w().*c.command)();
    EXPECT_FALSE(active().color_adjustments.*c.field);
    EXPECT_EQ(status(), c.off);
    ASSERT_EQ(w().undo_stack.size(), 2u);
    for (const HistoryCommand& entry : w().undo_stack) EXPECT_EQ(entry.label, QString::fromLatin1(c.label));
    // Undoing the second press brings back the state between the two, which is on.
    w()._undo();
    EXPECT_TRUE(active().color_adjustments.*c.field);
}

INSTANTIATE_TEST_SUITE_P(Cases, ColourToggles,
                         ::testing::Values(ToggleCase{"grayscale", &MainWindow::_toggle_grayscale,
                                                      &ColorAdjustments::grayscale, "toggle grayscale",
                                                      "Grayscale enabled", "Grayscale disabled"},
                                           ToggleCase{"invert", &MainWindow::_toggle_invert, &ColorAdjustments::invert,
                                                      "toggle invert", "Invert enabled", "Invert disabled"}),
                         [](const ::testing::TestParamInfo<ToggleCase>& info) { return std::string(info.param.name); });

// Starts with two fields changed, so the reset has to clear more than one. A second reset finds
// nothing to change and stays silent.
TEST_F(ColourAdjustments, ResetRecordsOnlyWhenSomethingChanges) {
    ColorAdjustments start;
    start.saturation = -0.5;
    start.invert = true;
    set_adjustments(start);
    Q_EMIT panel().reset_requested();
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("reset colour adjustments"));
    EXPECT_EQ(active().color_adjustments, ColorAdjustments{});
    EXPECT_EQ(status(), "Active layer colour adjustments reset");

    // The message of the first reset is cleared, or the silence of the second could not be seen.
    w()._status_bar->clearMessage();
    w()._reset_colour_adjustments();
    EXPECT_EQ(w().undo_stack.size(), 1u);
    EXPECT_TRUE(status().isEmpty());
}

}  // namespace
}  // namespace ov::test

namespace ov::test {
namespace {

// A drawing that can no longer be read from the scene's file shows empty:
// the commands find nothing to adjust, no command fails, and the window says
// once that the drawing could not be read.
TEST_F(ColourAdjustments, UnreadableDrawingIsToldOnceAndNothingFails) {
    // A second seam is installed for the whole application, apart from the window's own. It must
    // stay empty, which shows that the message went through the window.
    auto fake = std::make_unique<FakeDialogSeam>();
    FakeDialogSeam* last_line = fake.get();
    AppContext::instance().set_dialog_seam(std::move(fake));
    paint_dim_greys();
    // Hidden, so that nothing reads it back before the command does.
    active().visible = false;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.ombrevale2d"));
    // Saving and loading again gives a project whose drawings are read from the file when needed,
    // so removing the file makes the next read fail.
    scene().save(path);
    w()._replace_project(RasterProject::load(path));
    ASSERT_TRUE(QFile::remove(path));
    // The copy with the .bak ending goes as well, so the drawing cannot come from there. The
    // result is not checked, since that file may not exist.
    QFile::remove(path + QStringLiteral(".bak"));

    EXPECT_NO_THROW(w()._auto_colour(QStringLiteral("levels")));
    EXPECT_NO_THROW(w()._auto_colour(QStringLiteral("palette")));
    // Lets queued work run before the messages are counted.
    QCoreApplication::processEvents();
    EXPECT_TRUE(last_line->of_kind(QStringLiteral("message")).empty());
    // Put back before the assertion below, which leaves the test at once on failure and would keep
    // this seam for later tests. last_line is not used from here on, as the application owned its
    // object.
    AppContext::instance().set_dialog_seam(nullptr);
    const auto told = seam->of_kind(QStringLiteral("message"));
    // Two commands met the same unreadable drawing, and still there is one message.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told.front().icon, QMessageBox::Information);
    EXPECT_TRUE(told.front().text.startsWith(QStringLiteral("The drawing at frame 1 of layer")))
        << told.front().text.toStdString();
    EXPECT_TRUE(w().undo_stack.empty());
}

}  // namespace
}  // namespace ov::test
