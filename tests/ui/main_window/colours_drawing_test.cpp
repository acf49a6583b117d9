// Drawing colours through the window: the canvas's colour shown everywhere,
// the delayed colour history, the project palette, the secondary colour, the
// colour dialogs and the background and viewport colours.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include "colours_fixture.h"
#include "ui/color_dialog/professional_color_dialog.h"
#include "ui/color_tools/colour_adjustments_panel.h"
#include "ui/creative_panels/color_mixer_panel.h"
#include "ui/creative_panels/floating_color_panel.h"
#include "ui/main_window/colour_rules.h"
#include "ui/toolbar/color_drop_button.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

using DrawingColours = ColoursTest;

// One-shot matters: each colour change starts a single delayed recording, not a repeating one.
TEST_F(DrawingColours, HistoryTimerIsOneShotOf420Milliseconds) {
    QTimer* timer = w()._color_history_timer;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 420);
    w().canvas->set_color(QColor(10, 20, 30));
    EXPECT_TRUE(timer->isActive());
}

// The second colour arrives before the timer fires and takes the place of the first, so the
// history grows by one. This keeps the colours passed over on the way to a choice out of it.
TEST_F(DrawingColours, TwoColoursWithinTheDelayRecordOnlyTheSecond) {
    const QStringList before = scene().color_history;
    w().canvas->set_color(QColor(0x11, 0x22, 0x33));
    w().canvas->set_color(QColor(0x44, 0x55, 0x66));
    fire(w()._color_history_timer);
    ASSERT_FALSE(scene().color_history.isEmpty());
    EXPECT_EQ(scene().color_history.first(), "#FF445566");
    EXPECT_FALSE(scene().color_history.contains("#FF112233"));
    EXPECT_EQ(scene().color_history.size(), before.size() + 1);
    // The history is saved with the scene's data but is not an edit, so recording a colour leaves
    // the scene unmodified.
    EXPECT_FALSE(scene().modified);
}

// Thirty reds from 0 to 29 are recorded and the newest 24 stay, so the first entry is 29, which is
// 1D in hexadecimal.
TEST_F(DrawingColours, HistoryMovesRepeatsFrontAndKeeps24) {
    for (int i = 0; i < 30; ++i) {
        w().canvas->set_color(QColor(i, 0, 0));
        fire(w()._color_history_timer);
    }
    ASSERT_EQ(scene().color_history.size(), 24);
    EXPECT_EQ(scene().color_history.first(), "#FF1D0000");

    // A stored lower-case spelling counts as the same colour.
    scene().color_history.insert(3, QStringLiteral("#ff0a0b0c"));
    w().canvas->set_color(QColor(0x0A, 0x0B, 0x0C));
    fire(w()._color_history_timer);
    EXPECT_EQ(scene().color_history.first(), "#FF0A0B0C");
    // Searched without regard to case, so a leftover lower-case entry would be counted beside the
    // new one.
    EXPECT_EQ(scene().color_history.filter("0a0b0c", Qt::CaseInsensitive).size(), 1);

    w().canvas->set_color(QColor(5, 0, 0));
    fire(w()._color_history_timer);
    EXPECT_EQ(scene().color_history.first(), "#FF050000");
    EXPECT_EQ(scene().color_history.count("#FF050000"), 1);
    EXPECT_FALSE(scene().modified);
}

// A replaced project starts with its own history, empty here, but the canvas keeps its colour. The
// timer is therefore started again to put that colour first.
TEST_F(DrawingColours, NewWindowAndNewProjectPutTheCurrentColourFirst) {
    // The fixture's scene came through a replacement: its history already starts there.
    ASSERT_FALSE(scene().color_history.isEmpty());
    EXPECT_EQ(scene().color_history.first(), argb_text(w().canvas->color()));

    w().canvas->set_color(QColor(0x31, 0x41, 0x59));
    w()._replace_project(std::make_unique<RasterProject>(64, 64));
    EXPECT_TRUE(scene().color_history.isEmpty());
    EXPECT_TRUE(w()._color_history_timer->isActive());
    fire(w()._color_history_timer);
    EXPECT_EQ(scene().color_history, QStringList{"#FF314159"});
    EXPECT_FALSE(scene().modified);
}

// The old window goes first and the settings are written before w() is called again, because the
// new window reads its primary while it is being built.
TEST_F(DrawingColours, FreshWindowStoresAndRecordsTheSavedPrimary) {
    _window.reset();
    folders.write_settings("[creative]\nprimaryColor=#ff804020\n");
    ASSERT_TRUE(w()._color_history_timer->isActive());
    fire(w()._color_history_timer);
    // The saved text was lower case, and the history holds the upper-case form.
    EXPECT_EQ(scene().color_history, QStringList{"#FF804020"});
    EXPECT_FALSE(scene().modified);
}

// A half-transparent colour shows where alpha is kept: the setting and the mixer keep it, while
// the button text begins with the plain RGB form. In the stored text alpha comes first, so 80
// leads 123456.
TEST_F(DrawingColours, PrimaryIsSavedAndShownEverywhere) {
    const QColor colour(0x12, 0x34, 0x56, 0x80);
    w().canvas->set_color(colour);
    EXPECT_EQ(stored("creative/primaryColor").toString(), "#80123456");
    EXPECT_EQ(w().color_mixer_panel->primary_color(), colour);
    EXPECT_EQ(w().color_mixer_panel->secondary_color(), w().secondary_color);
    EXPECT_TRUE(w().properties->color_button->text().startsWith("#123456"))
        << w().properties->color_button->text().toStdString();
    // The colour waits here until the history timer fires.
    EXPECT_EQ(w()._pending_history_color, colour);
}

// An invalid colour must neither overwrite the saved primary nor start the history timer, which is
// stopped beforehand so that a restart would show.
TEST_F(DrawingColours, InvalidColourIsIgnored) {
    const QString saved = stored("creative/primaryColor").toString();
    w()._color_history_timer->stop();
    w()._set_color_display(QColor());
    EXPECT_EQ(stored("creative/primaryColor").toString(), saved);
    EXPECT_FALSE(w()._color_history_timer->isActive());
}

// Of forty colours the first 32 stay. They are given as #rrggbb and stored in upper case with
// alpha, so the first one, 0, 255, 7, becomes #FF00FF07.
TEST_F(DrawingColours, PaletteChangeKeeps32AndIgnoresRepeats) {
    QStringList forty;
    for (int i = 0; i < 40; ++i) forty.append(QColor(i * 6, 255 - i * 6, 7).name());
    w()._project_palette_changed(forty);
    ASSERT_EQ(scene().project_palette.size(), 32);
    EXPECT_EQ(scene().project_palette.first(), "#FF00FF07");
    EXPECT_TRUE(scene().modified);

    // The same palette in other spellings, with junk: nothing changes.
    scene().modified = false;
    QStringList again = forty.mid(0, 32);
    // The list now has 33 entries. The invalid one has to be dropped before the limit of 32
    // applies, or the last good colour would be cut off and the palette would count as changed.
    again.insert(5, QStringLiteral("nonsense"));
    for (QString& text : again) text = text.toUpper();
    w()._project_palette_changed(again);
    EXPECT_FALSE(scene().modified);

    // An empty list is a real change and clears the palette.
    w()._project_palette_changed({});
    EXPECT_TRUE(scene().project_palette.isEmpty());
    EXPECT_TRUE(scene().modified);
}

// Checks both directions: the scene's history and palette reach the wheel, and the wheel's signals
// reach the canvas, the window and the scene.
TEST_F(DrawingColours, WheelShowsTheScenesColoursAndDrivesThem) {
    FloatingColorPanel& wheel = *w().floating_color_panel;
    w().canvas->set_color(QColor(0x0F, 0x1E, 0x2D));
    fire(w()._color_history_timer);
    EXPECT_EQ(wheel.history().first(), "#FF0F1E2D");
    EXPECT_EQ(wheel.primary_color(), QColor(0x0F, 0x1E, 0x2D));

    auto loaded = std::make_unique<RasterProject>(64, 64);
    loaded->color_history = {QStringLiteral("#FF000001")};
    loaded->project_palette = {QStringLiteral("#FF00AA00"), QStringLiteral("#FF0000AA")};
    // The wheel must show the loaded lists at once, before the history timer has added the current
    // colour.
    w()._replace_project(std::move(loaded));
    EXPECT_EQ(wheel.history(), QStringList{"#FF000001"});
    EXPECT_EQ(wheel.project_palette(), (QStringList{"#FF00AA00", "#FF0000AA"}));

    // Emitting the panel's signals by hand tests the window's connections without clicking through
    // the wheel.
    Q_EMIT wheel.primary_changed(QColor(1, 1, 1));
    EXPECT_EQ(w().canvas->color(), QColor(1, 1, 1));
    Q_EMIT wheel.secondary_changed(QColor(2, 2, 2));
    EXPECT_EQ(w().secondary_color, QColor(2, 2, 2));
    Q_EMIT wheel.swap_requested();
    EXPECT_EQ(w().canvas->color(), QColor(2, 2, 2));
    // After the swap the old primary 1, 1, 1 must be back in the wheel as its secondary, so the
    // exchange also reaches the panel.
    EXPECT_EQ(wheel.secondary_color(), QColor(1, 1, 1));
    Q_EMIT wheel.project_palette_changed({QStringLiteral("#00aa00")});
    EXPECT_EQ(scene().project_palette, QStringList{"#FF00AA00"});
}

// The stored text is compared exactly: alpha first and lower case, unlike the primary, which is
// stored in upper case.
TEST_F(DrawingColours, SecondaryIsStoredInLowerCase) {
    w()._set_secondary_color(QColor(0xAB, 0xCD, 0xEF, 0x40));
    EXPECT_EQ(stored("secondaryColor").toString(), "#40abcdef");
    EXPECT_EQ(w().color_mixer_panel->secondary_color(), QColor(0xAB, 0xCD, 0xEF, 0x40));
    // An invalid colour leaves the secondary as it was.
    w()._set_secondary_color(QColor());
    EXPECT_EQ(w().secondary_color, QColor(0xAB, 0xCD, 0xEF, 0x40));
}

// With no colour queued the seam answers like a cancelled dialog. The dialog must still open on
// the current secondary.
TEST_F(DrawingColours, SecondaryDialogCancelKeepsIt) {
    const QColor before = w().secondary_color;
    w()._choose_secondary_color();
    ASSERT_EQ(seam->of_kind("color").size(), 1u);
    EXPECT_EQ(seam->of_kind("color")[0].title, "Secondary Drawing Colour");
    EXPECT_EQ(seam->of_kind("color")[0].initial_color, before);
    EXPECT_EQ(w().secondary_color, before);

    seam->colors.push_back(QColor(1, 2, 3));
    w()._choose_secondary_color();
    EXPECT_EQ(w().secondary_color, QColor(1, 2, 3));
    EXPECT_EQ(stored("secondaryColor").toString(), "#ff010203");
}

// Both settings have to be written as well, or a restart would undo the swap. The value 200 is C8
// and 10 is 0A, which gives the two stored texts.
TEST_F(DrawingColours, SwapExchangesTheTwoColours) {
    w().canvas->set_color(QColor(200, 10, 10));
    w()._set_secondary_color(QColor(10, 10, 200));
    w()._swap_colours();
    EXPECT_EQ(w().canvas->color(), QColor(10, 10, 200));
    EXPECT_EQ(w().secondary_color, QColor(200, 10, 10));
    EXPECT_EQ(stored("secondaryColor").toString(), "#ffc80a0a");
    EXPECT_EQ(stored("creative/primaryColor").toString(), "#FF0A0AC8");
    EXPECT_EQ(w().color_mixer_panel->primary_color(), QColor(10, 10, 200));
    EXPECT_EQ(w().color_mixer_panel->secondary_color(), QColor(200, 10, 10));
}

TEST_F(DrawingColours, DefaultsAreBlueAndWhite) {
    // Both colours are moved away from the defaults first, so the command has something to
    // restore.
    w().canvas->set_color(Qt::black);
    w()._set_secondary_color(Qt::red);
    w()._default_colours();
    EXPECT_EQ(w().canvas->color(), QColor(0x2F, 0x7F, 0xD3));
    EXPECT_EQ(w().secondary_color, QColor(Qt::white));
    EXPECT_EQ(stored("creative/primaryColor").toString(), "#FF2F7FD3");
    EXPECT_EQ(stored("secondaryColor").toString(), "#FFFFFFFF");
}

// The setting must not exist after a cancelled dialog, and a chosen colour is stored as plain RGB,
// dropping its alpha of 99.
TEST_F(DrawingColours, ViewportColourIsSavedWithoutAlpha) {
    const QColor before = w().viewport_color;
    w()._choose_viewport_color();
    EXPECT_EQ(w().viewport_color, before);
    EXPECT_FALSE(w().settings->contains("view/viewportColor"));

    seam->colors.push_back(QColor(0x10, 0x20, 0x30, 0x99));
    w()._choose_viewport_color();
    const auto asked = seam->of_kind("color");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Viewport Background Color");
    // The second dialog starts from the old colour, since the first one changed nothing.
    EXPECT_EQ(asked[1].initial_color, before);
    EXPECT_EQ(stored("view/viewportColor").toString(), "#102030");
    EXPECT_EQ(status(), "Viewport background color updated");
}

// The canvas background belongs to the scene, so choosing it marks the scene modified, and the
// properties button shows the new value.
TEST_F(DrawingColours, CanvasColourMarksTheSceneModified) {
    seam->colors.push_back(QColor(0xaa, 0xbb, 0xcc));
    w()._choose_canvas_color();
    ASSERT_EQ(seam->of_kind("color").size(), 1u);
    EXPECT_EQ(seam->of_kind("color")[0].title, "Canvas Background Color");
    EXPECT_EQ(seam->of_kind("color")[0].initial_color, QColor(QStringLiteral("#FFFFFF")));
    EXPECT_EQ(scene().background_color, "#AABBCC");
    EXPECT_TRUE(scene().modified);
    EXPECT_EQ(w().properties->canvas_color_button->text(), "#AABBCC");

    scene().modified = false;
    // The one queued colour is used up, so this call is a cancel. It must leave both the colour
    // and the cleared flag alone.
    w()._choose_canvas_color();  // cancelled
    EXPECT_EQ(scene().background_color, "#AABBCC");
    EXPECT_FALSE(scene().modified);
}

// Transparency is a separate flag: the background colour stays stored beneath it. The menu action
// and the check box show the same state and have to change together.
TEST_F(DrawingColours, TransparencyReachesSceneTabAndHeader) {
    ASSERT_NE(w().transparent_action, nullptr);
    w()._transparent_changed(true);
    EXPECT_TRUE(scene().transparent_background);
    EXPECT_TRUE(scene().modified);
    EXPECT_EQ(scene().background_color, "#FFFFFF");
    EXPECT_TRUE(w().transparent_action->isChecked());
    EXPECT_TRUE(w().properties->transparent_check->isChecked());
    w()._transparent_changed(false);
    EXPECT_FALSE(scene().transparent_background);
    EXPECT_FALSE(w().transparent_action->isChecked());
}

// Until a fill has been chosen the dialog opens on the primary colour, and afterwards on the last
// fill. The second answer is an invalid colour, a cancel, so the button keeps 70, 80, 90.
TEST_F(DrawingColours, ShapeFillStartsAtPrimaryThenAtItsOwnColour) {
    w().canvas->set_color(QColor(5, 6, 7));
    seam->colors.push_back(QColor(70, 80, 90));
    w()._choose_shape_fill_color();
    seam->colors.push_back(QColor());
    w()._choose_shape_fill_color();
    const auto asked = seam->of_kind("color");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Shape Fill Color");
    EXPECT_EQ(asked[0].initial_color, QColor(5, 6, 7));
    EXPECT_EQ(asked[1].initial_color, QColor(70, 80, 90));
    EXPECT_EQ(w().properties->shape_fill_button->property("shapeColor").value<QColor>(), QColor(70, 80, 90));
}

// The colour dialog, answered through the seam: `drive` acts on the dialog
// while it is open and gives the result it closes with.
struct ChooseCase {
    const char* name;
    // Returns the dialog's result code, which the test passes on to the seam.
    std::function<int(ProfessionalColorDialog&)> drive;
    QColor expected_primary;  // invalid: the colour the dialog started from
    bool eyedropper = false;
};

class ChooseColour : public ColoursTest, public ::testing::WithParamInterface<ChooseCase> {};

// The colour is typed into the dialog while it is open, and the canvas must follow at once. After
// closing, the canvas holds the typed colour if it was accepted and the starting colour otherwise.
TEST_P(ChooseColour, PreviewsLiveAndRestoresUnlessAccepted) {
    const ChooseCase& c = GetParam();
    const QColor start(0x20, 0x40, 0x60);
    w().canvas->set_color(start);
    fire(w()._color_history_timer);
    QString title;
    QColor live;
    seam->on_exec = [&](QDialog* dialog) {
        auto* studio = qobject_cast<ProfessionalColorDialog*>(dialog);
        // A failed ASSERT leaves only this callback, not the test, so the code below still runs.
        ASSERT_NE(studio, nullptr);
        title = studio->windowTitle();
        EXPECT_EQ(studio->selected_color(), start);
        studio->hex_edit->setText(QStringLiteral("#FFC08000"));
        // Setting the text from code does not emit editingFinished, so it is emitted by hand to
        // make the dialog take the value.
        Q_EMIT studio->hex_edit->editingFinished();
        live = w().canvas->color();
        // The result is queued from inside the callback, so the seam has to read its queue after
        // the callback returns.
        seam->exec_results.push_back(c.drive(*studio));
    };
    w()._choose_color();
    EXPECT_EQ(title, "Color Studio");
    EXPECT_EQ(live, QColor(0xC0, 0x80, 0x00));
    const QColor expected = c.expected_primary.isValid() ? c.expected_primary : start;
    EXPECT_EQ(w().canvas->color(), expected);
    fire(w()._color_history_timer);
    // After a cancel the history must start with the restored colour, not with the one that was
    // only previewed.
    EXPECT_EQ(scene().color_history.first(), argb_text(expected));
    EXPECT_EQ(w().canvas->tool_mode() == QStringLiteral("eyedropper"), c.eyedropper);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseColour,
                         ::testing::Values(ChooseCase{"accepted",
                                                      [](ProfessionalColorDialog& d) {
                                                          d.ok_button->click();
                                                          return d.result();
                                                      },
                                                      QColor(0xC0, 0x80, 0x00)},
                                           ChooseCase{"cancelled",
                                                      [](ProfessionalColorDialog& d) {
                                                          d.cancel_button->click();
                                                          return d.result();
                                                      },
                                                      QColor()},
                                           ChooseCase{"eyedropper",
                                                      [](ProfessionalColorDialog& d) {
                                                          // Picking the eyedropper closes the dialog without
                                                          // accepting it: the starting colour comes back, and
                                                          // the canvas switches to the eyedropper tool.
                                                          d.eyedropper_button->click();
                                                          EXPECT_TRUE(d.eyedropper_selected);
                                                          return d.result();
                                                      },
                                                      QColor(), true}),
                         [](const ::testing::TestParamInfo<ChooseCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ov::test
