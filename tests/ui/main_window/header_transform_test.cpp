// Onion skin, selection warp and transform commands on an unshown window, and
// the numeric transform dialog answered through the seam.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>

#include "core/localization/localization.h"
#include "ui/main_window/header_fixture.h"
#include "ui/main_window/menu_table.h"
#include "ui/main_window/transform_dialog.h"
#include "ui/toolbar/ghosting_panel.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

using TransformCommandsTest = HeaderWindowTest;

// Gives the first entry with exactly this text, or null, so callers assert before they trigger it.
// Actions that open a submenu are passed over, as a submenu's title could equal an entry's text.
QAction* menu_entry(MainWindow& w, const QString& text) {
    for (QAction* action : menu_actions_in_order(w.menuBar()))
        if (!action->menu() && action->text() == text) return action;
    return nullptr;
}

// pre and post are the tint texts sent in; stored_pre and stored_post are what the project, the
// canvas and the Tools tab must hold afterwards. modified tells whether the scene counts as
// changed.
struct TintCase {
    const char* name;
    const char* pre;
    const char* post;
    const char* stored_pre;
    const char* stored_post;
    bool modified;
};

TEST_F(TransformCommandsTest, GhostTintsAreNormalisedAndMarkTheSceneOnlyWhenTheyChange) {
    const TintCase cases[] = {
        {"invalid texts give the defaults", "not a colour", "", "#D94B50", "#3E9B72", false},
        {"the same tints in lower case", "#d94b50", "#3e9b72", "#D94B50", "#3E9B72", false},
        {"a new previous tint", "#4a8fe7", "#3E9B72", "#4A8FE7", "#3E9B72", true},
        {"a named colour", "#D94B50", "cyan", "#D94B50", "#00FFFF", true},
    };
    MainWindow& w = window();
    for (const TintCase& c : cases) {
        // Each case starts from the default tints and a clean flag. Without this, the tint set by
        // the third case would still be there in the fourth and would itself count as a change.
        w.project->onion_pre_color = QStringLiteral("#D94B50");
        w.project->onion_post_color = QStringLiteral("#3E9B72");
        w.project->modified = false;
        // Emitting the panel's signal tests the connection as well as the handler behind it. The
        // counts and opacities sent along are not checked here, and they must not mark the scene
        // either.
        Q_EMIT w.ghosting_panel->config_requested(2, 3, 40, 60, QString::fromLatin1(c.pre), QString::fromLatin1(c.post),
                                                  QStringLiteral("Line-only ghost"), true, false);
        EXPECT_EQ(w.project->onion_pre_color, QString::fromLatin1(c.stored_pre)) << c.name;
        EXPECT_EQ(w.project->onion_post_color, QString::fromLatin1(c.stored_post)) << c.name;
        // The comparison has to come after normalising: "#d94b50" becomes "#D94B50", equals the
        // stored tint and leaves the flag alone, while "cyan" becomes "#00FFFF" and sets it.
        EXPECT_EQ(w.project->modified, c.modified) << c.name;
        EXPECT_EQ(w.canvas->onion_pre_tint, QString::fromLatin1(c.stored_pre)) << c.name;
        EXPECT_EQ(w.canvas->onion_post_tint, QString::fromLatin1(c.stored_post)) << c.name;
        // The tint boxes are read by their data, which must be the same normalised text as in the
        // project, so a tint in another spelling would not match.
        EXPECT_EQ(w.properties->pre_tint->currentData().toString(), QString::fromLatin1(c.stored_pre)) << c.name;
        EXPECT_EQ(w.properties->post_tint->currentData().toString(), QString::fromLatin1(c.stored_post)) << c.name;
    }
}

TEST_F(TransformCommandsTest, OnionValuesReachTheCanvasTheToolsTabAndTheGhostingWindow) {
    MainWindow& w = window();
    w.project->modified = false;
    // Set up before the call, so that it counts a signal sent while the handler is still updating
    // the tab.
    QSignalSpy tools_tab(w.properties, &PropertiesPanel::onion_requested);
    // Two values are out of range on purpose: 9 previous frames end as 4, and 150 percent as an
    // opacity of 1.0. Zero next frames is valid and stays zero, and 25 percent becomes 0.25.
    w._onion_config_changed(9, 0, 150, 25, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                            QStringLiteral("Line-only ghost"), false, true);
    EXPECT_EQ(w.canvas->onion_pre, 4);  // the canvas clamps the counts
    EXPECT_EQ(w.canvas->onion_post, 0);
    EXPECT_DOUBLE_EQ(w.canvas->onion_pre_opacity, 1.0);
    EXPECT_DOUBLE_EQ(w.canvas->onion_post_opacity, 0.25);
    // The handler receives the mode as its English label, while the canvas keeps a short key:
    // "Line-only ghost" is "line" and "Filled ghost", further down, is "filled".
    EXPECT_EQ(w.canvas->onion_mode, QStringLiteral("line"));
    EXPECT_FALSE(w.canvas->onion_previous_enabled);
    EXPECT_TRUE(w.canvas->onion_next_enabled);
    EXPECT_FALSE(w.project->modified) << "counts, opacities and modes are not part of the scene";

    const PropertiesPanel& p = *w.properties;
    // The tab shows the 4 that the canvas uses, not the 9 that was asked for, and so does the
    // ghosting window below; otherwise the next change there would send a count not in effect.
    EXPECT_EQ(p.pre_spin->value(), 4);
    EXPECT_EQ(p.post_opacity->value(), 25);
    EXPECT_EQ(combo_source_text(p.onion_mode), QStringLiteral("Line-only ghost"));
    EXPECT_FALSE(p.onion_previous_enabled->isChecked());
    // The tab reports changes to its fields through this signal. If filling the fields sent it,
    // the handler would run again with a tab only partly updated.
    EXPECT_EQ(tools_tab.count(), 0) << "bringing the Tools tab in line sends nothing back";
    EXPECT_EQ(w.ghosting_panel->pre_spin->value(), 4);
    EXPECT_EQ(combo_source_text(w.ghosting_panel->onion_mode), QStringLiteral("Line-only ghost"));

    w._onion_config_changed(1, 1, 100, 100, QStringLiteral("#D94B50"), QStringLiteral("#3E9B72"),
                            QStringLiteral("Filled ghost"), true, true);
    EXPECT_EQ(w.canvas->onion_mode, QStringLiteral("filled"));
    EXPECT_EQ(combo_source_text(p.onion_mode), QStringLiteral("Filled ghost"));

    // A change on the Tools tab arrives with the tab's whole onion state.
    w.properties->post_spin->setValue(3);
    EXPECT_EQ(w.canvas->onion_post, 3);
    // The change travels from the tab through the window to the other panel, so the two views of
    // the onion settings agree whichever one was used.
    EXPECT_EQ(w.ghosting_panel->post_spin->value(), 3);
    EXPECT_FALSE(w.project->modified);
}

TEST_F(TransformCommandsTest, OnionSwitchFollowsTheMenuEntryAndReportsItsState) {
    MainWindow& w = window();
    // The test relies on onion skin being on at the start, so that switching it off is a real
    // change.
    ASSERT_TRUE(w.onion_action->isChecked());
    w._set_onion_enabled(false);
    EXPECT_FALSE(w.canvas->onion_enabled);
    // The call goes to the window, not to the menu entry, so the entry and the ghosting window's
    // check box must be brought in line by the handler.
    EXPECT_FALSE(w.onion_action->isChecked());
    EXPECT_FALSE(w.ghosting_panel->enabled_check->isChecked());
    EXPECT_EQ(statuses.last(), QStringLiteral("Onion Skin disabled - previous and next ghosts are hidden"));
    // The toggle takes no argument and must work from the current state; after the switch-off
    // above it can only turn the ghosts on again.
    w._toggle_onion();
    EXPECT_TRUE(w.canvas->onion_enabled);
    EXPECT_TRUE(w.onion_action->isChecked());
    EXPECT_EQ(statuses.last(), QStringLiteral("Onion Skin enabled"));
}

TEST(TransformDialogTest, FormHasTheSevenValuesWithTheirRangesAndInitialValues) {
    // The key names the box in dialog.boxes and the label is what the form shows. The other
    // numbers are the box's limits, starting value and step.
    struct Row {
        const char* key;
        const char* label;
        double low, high, initial, step;
    };
    const Row rows[] = {
        {"translate_x", "Translate X", -4096, 4096, 0, 1}, {"translate_y", "Translate Y", -4096, 4096, 0, 1},
        {"rotation", "Rotate", -360, 360, 0, 1},           {"scale_x", "Scale X", -10, 10, 1, 0.05},
        {"scale_y", "Scale Y", -10, 10, 1, 0.05},          {"pivot_x", "Pivot X", -4096, 8192, 12.5, 1},
        {"pivot_y", "Pivot Y", -4096, 8192, 40, 1},
    };
    // The point passed in becomes the starting pivot. Together with zero translation, zero
    // rotation and a scale of 1, an untouched dialog therefore describes no change at all.
    TransformDialog dialog(QPointF(12.5, 40));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Transform Selection - Independent Axes"));
    auto* form = qobject_cast<QFormLayout*>(dialog.layout());
    ASSERT_NE(form, nullptr);
    // The note spans the whole first row of the form, which is why the value rows below are read
    // from i + 1.
    auto* note = qobject_cast<QLabel*>(form->itemAt(0, QFormLayout::SpanningRole)->widget());
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->wordWrap());
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Translate and scale each axis independently")));
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const Row& r = rows[i];
        auto* label = qobject_cast<QLabel*>(form->itemAt(i + 1, QFormLayout::LabelRole)->widget());
        auto* box = qobject_cast<QDoubleSpinBox*>(form->itemAt(i + 1, QFormLayout::FieldRole)->widget());
        ASSERT_NE(label, nullptr) << r.key;
        ASSERT_NE(box, nullptr) << r.key;
        EXPECT_EQ(label->text(), QString::fromLatin1(r.label)) << r.key;
        // The box in the form must be the very one the map holds under this key; otherwise the
        // user would type into one field while another was read.
        EXPECT_EQ(box, dialog.boxes.at(QString::fromLatin1(r.key))) << r.key;
        EXPECT_EQ(box->decimals(), 3) << r.key;
        EXPECT_DOUBLE_EQ(box->minimum(), r.low) << r.key;
        EXPECT_DOUBLE_EQ(box->maximum(), r.high) << r.key;
        EXPECT_DOUBLE_EQ(box->value(), r.initial) << r.key;
        EXPECT_DOUBLE_EQ(box->singleStep(), r.step) << r.key;
    }
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    // The button keeps its Ok identity, and with it the accepting role; only its text is "Apply".
    EXPECT_EQ(buttons->button(QDialogButtonBox::Ok)->text(), QStringLiteral("Apply"));
    EXPECT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
}

TEST(TransformDialogTest, PivotOutsideTheRangeShowsClampedAndOnlyAnAcceptedDialogGivesValues) {
    FakeDialogSeam seam;
    // The hook gets the dialog while it is open, which is the only time its boxes can be
    // inspected, since get_values hands back plain values. A failed ASSERT in here leaves only the
    // lambda, not the test.
    seam.on_exec = [](QDialog* dialog) {
        auto* d = qobject_cast<TransformDialog*>(dialog);
        ASSERT_NE(d, nullptr);
        // A spin box limits what it is given: 9000 becomes 8192 and -5000 becomes -4096.
        EXPECT_DOUBLE_EQ(d->boxes.at(QStringLiteral("pivot_x"))->value(), 8192.0);
        EXPECT_DOUBLE_EQ(d->boxes.at(QStringLiteral("pivot_y"))->value(), -4096.0);
    };
    // One answer for each of the two calls below, in that order: the first must give no values,
    // the second all seven.
    seam.exec_results = {QDialog::Rejected, QDialog::Accepted};
    EXPECT_FALSE(TransformDialog::get_values(QPointF(9000, -5000), nullptr, seam).has_value());
    const auto values = TransformDialog::get_values(QPointF(9000, -5000), nullptr, seam);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->size(), 7u);
    EXPECT_DOUBLE_EQ(values->at(QStringLiteral("scale_x")), 1.0);
    // The result is read from the box, so it carries the limited 8192 and not the 9000 passed in.
    EXPECT_DOUBLE_EQ(values->at(QStringLiteral("pivot_x")), 8192.0);
    EXPECT_EQ(seam.of_kind(QStringLiteral("exec")).size(), 2u);
}

TEST_F(TransformCommandsTest, NumericDialogAtItsDefaultsChangesNothing) {
    MainWindow& w = window();
    // With paint and a selection in place there is something to transform, so the missing undo
    // step comes from the unchanged values and not from an empty canvas.
    paint_active(QRect(100, 100, 20, 20), Qt::red);
    select_rect(QRectF(90, 90, 40, 40));
    seam->exec_results = {QDialog::Accepted};
    // Counted after the setup, so that any steps recorded by it are left out.
    const std::size_t undo_before = w.undo_stack.size();
    w._transform_selection();
    EXPECT_EQ(seam->of_kind(QStringLiteral("exec")).size(), 1u);
    EXPECT_EQ(statuses, QStringList{QStringLiteral("No transform change")});
    EXPECT_EQ(w.undo_stack.size(), undo_before);
}

TEST_F(TransformCommandsTest, CancelledNumericDialogAsksTheCanvasNothing) {
    MainWindow& w = window();
    paint_active(QRect(100, 100, 20, 20), Qt::red);
    seam->exec_results = {QDialog::Rejected};
    w._transform_selection();
    // Even a message about nothing to do would mean that the command went on after the dialog was
    // cancelled.
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_EQ(active_pixel(QPoint(110, 110)), QColor(Qt::red));
}

// transformed tells whether the canvas should accept the scale. A scale of zero flattens the
// selection to no width and cannot be undone by an inverse; a negative one mirrors it.
struct ScaleCase {
    const char* name;
    double scale_x;
    bool transformed;
};

// The handles' limits do not apply to typed values: the canvas gets them as
// typed and refuses a singular one itself.
TEST_F(TransformCommandsTest, TypedScalesReachTheCanvasUnchanged) {
    const ScaleCase cases[] = {
        {"zero scale", 0.0, false},
        {"negative scale", -1.0, true},
    };
    MainWindow& w = window();
    // Fills only the left half of the selection, 10 of its 20 pixels, so that a mirror image can
    // be told from the original. The refused case runs first and leaves these pixels as they are
    // for the second.
    paint_active(QRect(100, 100, 10, 20), Qt::red);
    for (const ScaleCase& c : cases) {
        statuses.clear();
        select_rect(QRectF(100, 100, 20, 20));
        // Set anew in each round because it captures the current case by reference.
        seam->on_exec = [&](QDialog* dialog) {
            auto* d = qobject_cast<TransformDialog*>(dialog);
            ASSERT_NE(d, nullptr);
            d->boxes.at(QStringLiteral("scale_x"))->setValue(c.scale_x);
            // The pivot is the middle of the selection, 100 + 20 / 2 = 110, so mirroring maps the
            // selection onto itself: x becomes 220 - x, and 105 goes to 115.
            d->boxes.at(QStringLiteral("pivot_x"))->setValue(110);
            d->boxes.at(QStringLiteral("pivot_y"))->setValue(110);
        };
        seam->exec_results = {QDialog::Accepted};
        const std::size_t undo_before = w.undo_stack.size();
        w._transform_selection();
        EXPECT_EQ(statuses.contains(QStringLiteral("Selection transformed")), c.transformed) << c.name;
        // A refused transform must leave no undo step, or the user would undo a change that never
        // happened.
        EXPECT_EQ(w.undo_stack.size(), undo_before + (c.transformed ? 1 : 0)) << c.name;
        if (c.transformed) {
            // Mirrored about x = 110: the left half moved to the right.
            EXPECT_EQ(active_pixel(QPoint(115, 110)), QColor(Qt::red)) << c.name;
            EXPECT_EQ(active_pixel(QPoint(105, 110)).alpha(), 0) << c.name;
        } else {
            EXPECT_FALSE(statuses.isEmpty()) << c.name << ": the canvas gives its reason";
            EXPECT_EQ(active_pixel(QPoint(105, 110)), QColor(Qt::red)) << c.name;
        }
    }
}

TEST_F(TransformCommandsTest, RotateClockwiseTurnsAboutThePivotOnScreen) {
    MainWindow& w = window();
    paint_active(QRect(120, 98, 5, 5), Qt::red);  // right of the pivot
    // Large enough to hold the painted square both before and after the turn.
    select_rect(QRectF(80, 80, 50, 50));
    // A half-pixel pivot is the centre of pixel (100, 100), so pixels land on pixels. The square's
    // middle pixel (122, 100) lies 22 to the right of it and turns to 22 below it, at (100, 122).
    w.canvas->transform_pivot = QPointF(100.5, 100.5);
    QAction* entry = menu_entry(w, QStringLiteral("Rotate Selection 90 CW"));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(statuses.last(), QStringLiteral("Selection rotated clockwise"));
    // Right of the pivot turns to below it (y grows downwards on screen).
    EXPECT_EQ(active_pixel(QPoint(100, 122)), QColor(Qt::red));
    EXPECT_EQ(active_pixel(QPoint(122, 100)).alpha(), 0);

    // Turns back without setting the selection or the pivot again, so both must have come through
    // the first turn in a usable state.
    w._rotate_selection(false);
    EXPECT_EQ(statuses.last(), QStringLiteral("Selection rotated counterclockwise"));
    EXPECT_EQ(active_pixel(QPoint(122, 100)), QColor(Qt::red));
    EXPECT_EQ(active_pixel(QPoint(100, 122)).alpha(), 0);
}

TEST_F(TransformCommandsTest, FlipsReportTheirDirection) {
    MainWindow& w = window();
    paint_active(QRect(100, 100, 10, 5), Qt::red);  // changes under either flip
    const std::pair<bool, const char*> cases[] = {{true, "Selection flipped horizontally"},
                                                  {false, "Selection flipped vertically"}};
    for (const auto& [horizontal, text] : cases) {
        // The selection and pivot are set again for the second flip, so it does not depend on what
        // the first one left behind. The pivot is the selection's middle, which keeps the flipped
        // pixels inside it.
        select_rect(QRectF(100, 100, 20, 20));
        w.canvas->transform_pivot = QPointF(110, 110);
        w._flip_selection(horizontal);
        EXPECT_EQ(statuses.last(), QString::fromLatin1(text));
    }
}

TEST_F(TransformCommandsTest, TransformModesSelectTheirCanvasOperation) {
    // The Tools tab's label and the operation the canvas stores for it. "Shear" stands for a name
    // the window does not know, which falls back to a free move.
    const std::pair<const char*, const char*> cases[] = {
        {"Translate XY", "move"}, {"Translate X", "move_x"}, {"Translate Y", "move_y"}, {"Scale Uniform", "scale"},
        {"Scale X", "scale_x"},   {"Scale Y", "scale_y"},    {"Rotate", "rotate"},      {"Shear", "move"},
    };
    MainWindow& w = window();
    for (const auto& [name, operation] : cases) {
        // Starts each round from "rotate", so that a move or scale mode that wrote nothing would
        // be noticed.
        w.canvas->transform_operation = QStringLiteral("rotate");
        w._transform_mode_changed(QString::fromLatin1(name));
        EXPECT_EQ(w.canvas->transform_operation, QString::fromLatin1(operation)) << name;
        EXPECT_EQ(w.canvas->tool_mode(), QStringLiteral("transform")) << name;
    }
    // "Shear" was the last name tried, yet the combo still shows "Rotate", the last one it knows:
    // an unknown name changes the operation but not the choice shown.
    EXPECT_EQ(combo_source_text(w.properties->transform_mode_combo), QStringLiteral("Rotate"));
}

TEST_F(TransformCommandsTest, PivotEditNeedsASelectionAndResetReportsOnlySuccess) {
    MainWindow& w = window();
    // Nothing is selected yet, so the canvas refuses. The button must be unchecked as well, or it
    // would show a mode that is not on.
    w._set_pivot_edit_mode(true);
    EXPECT_FALSE(w.canvas->pivot_edit_mode());
    EXPECT_FALSE(w.properties->pivot_edit_button->isChecked());
    w._reset_transform_pivot();
    EXPECT_FALSE(statuses.contains(QStringLiteral("Transform pivot reset to selection center")));

    paint_active(QRect(100, 100, 10, 10), Qt::red);
    // Wider than the painted 10 x 10 square on purpose. The centre expected below, (100 + 40 / 2,
    // 100 + 20 / 2) = (120, 110), is that of the selection and not of the paint in it.
    select_rect(QRectF(100, 100, 40, 20));
    w._toggle_pivot_edit_mode();
    EXPECT_TRUE(w.canvas->pivot_edit_mode());
    EXPECT_TRUE(w.properties->pivot_edit_button->isChecked());
    // Moved away first, so that finding the pivot at the centre afterwards is the work of the
    // reset.
    w.canvas->transform_pivot = QPointF(0, 0);
    w._reset_transform_pivot();
    EXPECT_EQ(statuses.last(), QStringLiteral("Transform pivot reset to selection center"));
    EXPECT_EQ(w.canvas->transform_pivot, QPointF(120, 110));
    w._toggle_pivot_edit_mode();
    EXPECT_FALSE(w.canvas->pivot_edit_mode());
}

TEST_F(TransformCommandsTest, RadialSymmetryFromTheMenuLeavesTheToolsTabAlone) {
    MainWindow& w = window();
    PropertiesPanel& p = *w.properties;
    QAction* entry = menu_entry(w, QStringLiteral("Radial Symmetry 8"));
    ASSERT_NE(entry, nullptr);
    // The tab's state is noted before the trigger and not assumed, so the test does not depend on
    // the tab's defaults.
    const bool x_before = p.symmetry_x_check->isChecked();
    const bool radial_before = p.radial_symmetry_check->isChecked();
    const int copies_before = p.radial_copies_spin->value();
    entry->trigger();
    EXPECT_TRUE(w.canvas->radial_symmetry);
    EXPECT_EQ(w.canvas->radial_copies, 8);
    EXPECT_EQ(p.symmetry_x_check->isChecked(), x_before);
    EXPECT_EQ(p.radial_symmetry_check->isChecked(), radial_before);
    EXPECT_EQ(p.radial_copies_spin->value(), copies_before);

    // The next change on the Tools tab sends the Tools tab's own values.
    p.symmetry_x_check->setChecked(!x_before);
    EXPECT_EQ(w.canvas->symmetry_x, !x_before);
    // The tab sends its symmetry settings together, so ticking one box also replaces the radial
    // setting and the 8 copies that the menu had put on the canvas.
    EXPECT_EQ(w.canvas->radial_symmetry, radial_before);
    EXPECT_EQ(w.canvas->radial_copies, copies_before);
}

TEST_F(TransformCommandsTest, SymmetryCopiesAreClampedForTheCanvas) {
    MainWindow& w = window();
    // Copies asked for and copies used, with the limits at 2 and 24: 1 is raised to 2, 24 is the
    // highest that passes, and 40 is lowered to it.
    const std::pair<int, int> cases[] = {{1, 2}, {24, 24}, {40, 24}};
    for (const auto& [copies, expected] : cases) {
        w._symmetry_changed(false, false, true, copies);
        EXPECT_EQ(w.canvas->radial_copies, expected) << copies;
    }
}

TEST_F(TransformCommandsTest, WarpWithoutAModeUsesTheToolsTabChoice) {
    MainWindow& w = window();
    paint_active(QRect(100, 100, 200, 200), Qt::red);
    {
        // Keeps the combo's change from running its handler, so the warp is started by the command
        // below and by nothing else. The inner block ends the blocking before that command runs.
        const QSignalBlocker blocker(w.properties->warp_mode_combo);
        ASSERT_TRUE(set_combo_source_text(w.properties->warp_mode_combo, QStringLiteral("Lattice 5 x 5")));
    }
    w._activate_selection_warp();
    ASSERT_TRUE(w.canvas->warp_active());
    EXPECT_EQ(w.canvas->warp_rows, 5);
    EXPECT_EQ(w.canvas->warp_columns, 5);
    EXPECT_EQ(statuses.last(), QStringLiteral("Selection Warp active: Lattice 5 x 5"));

    w._cancel_selection_warp();
    EXPECT_FALSE(w.canvas->warp_active());
    EXPECT_EQ(statuses.last(), QStringLiteral("Selection Warp cancelled"));

    // A deformed lattice applies as one undo step: the centre point drags
    // the edge between the two colours.
    paint_active(QRect(200, 100, 100, 200), Qt::blue);
    select_rect(QRectF(100, 100, 200, 200));
    w._activate_selection_warp();
    ASSERT_TRUE(w.canvas->warp_active());
    // Points of a 5 x 5 lattice count from 0 to 24, so 12 is the middle one, 2 * 5 + 2. It lies at
    // (200, 200), on the line where red meets blue; moving it within a single colour would alter
    // no pixel.
    CanvasProbe::warp(*w.canvas).warp_selected_index = 12;
    // Asserted because the commit depends on it: a lattice that was not deformed is declined, as
    // the end of this test shows.
    ASSERT_TRUE(w.canvas->nudge_selection_warp(30, 10));
    const std::size_t undo_before = w.undo_stack.size();
    w._commit_selection_warp();
    EXPECT_FALSE(w.canvas->warp_active());
    EXPECT_EQ(statuses.last(), QStringLiteral("Selection Warp applied"));
    EXPECT_EQ(w.undo_stack.size(), undo_before + 1);

    // A given mode is also shown on the Tools tab.
    w._activate_selection_warp(QStringLiteral("Free Warp 2 x 2"));
    // The argument wins over the 5 x 5 still chosen on the tab, and the combo then follows it.
    EXPECT_EQ(w.canvas->warp_rows, 2);
    EXPECT_EQ(combo_source_text(w.properties->warp_mode_combo), QStringLiteral("Free Warp 2 x 2"));
    // The earlier commit left the same message in the list, and the check below searches the whole
    // list.
    statuses.clear();
    w._commit_selection_warp();  // nothing deformed: the canvas declines
    EXPECT_FALSE(statuses.contains(QStringLiteral("Selection Warp applied")));
}

TEST_F(TransformCommandsTest, WarpRefusedOnALockedLayerPostsNoWindowStatus) {
    MainWindow& w = window();
    paint_active(QRect(100, 100, 200, 200), Qt::red);
    // Locked only once the layer has content, so the refusal is due to the lock and not to an
    // empty layer.
    w.project->active_layer().locked = true;
    w._activate_selection_warp(QStringLiteral("Lattice 3 x 3"));
    EXPECT_FALSE(w.canvas->warp_active());
    // Looks at the beginning of the text only, so it holds for any mode name, and it leaves room
    // for a message that explains the refusal.
    for (const QString& text : statuses) EXPECT_FALSE(text.startsWith(QStringLiteral("Selection Warp active")));
}

TEST_F(TransformCommandsTest, ResetViewClearsTheFlipAndUnchecksItsEntry) {
    MainWindow& w = window();
    // Goes through the window so that the canvas flag and the menu entry are both on, which gives
    // the reset two things to clear.
    w._toggle_view_flip();
    EXPECT_TRUE(w.canvas->view_flip_x);
    EXPECT_TRUE(w.flip_view_action->isChecked());
    w.canvas->zoom = 3.0;
    w.canvas->pan = QPointF(40, -12);
    w.canvas->view_rotation = 45.0;
    statuses.clear();
    w._reset_view();
    EXPECT_DOUBLE_EQ(w.canvas->zoom, 1.0);
    EXPECT_EQ(w.canvas->pan, QPointF(0, 0));
    EXPECT_DOUBLE_EQ(w.canvas->view_rotation, 0.0);
    EXPECT_FALSE(w.canvas->view_flip_x);
    EXPECT_FALSE(w.flip_view_action->isChecked());
    // The reset is silent: the list was emptied just before it and must still be empty.
    EXPECT_TRUE(statuses.isEmpty());
    // Two more toggles bring the flip back to off. Had the reset cleared only the canvas or only
    // the entry, the two could disagree from here on.
    w._toggle_view_flip();
    w._toggle_view_flip();
    EXPECT_FALSE(w.canvas->view_flip_x);
    EXPECT_FALSE(w.flip_view_action->isChecked());
}

}  // namespace
}  // namespace ov::test
