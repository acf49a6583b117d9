/*
 * Checks that undoing or redoing a design step reverses that step alone and keeps edits made to
 * the scene since without a history entry. A named scene is built and snapshotted once, then
 * loaded into the window before a run, so runs that are compared begin alike. The tests call the
 * window's own commands for recorded steps, change the project directly for unrecorded edits, and
 * compare scene fingerprints. Layers are looked up by name because the same edit has to work on
 * separate scenes. Later tests cover dropped entries, project-wide values and the selected rows of
 * the layer list.
 */
#include <gtest/gtest.h>

#include <QListWidgetItem>
#include <functional>

#include "core/design_studio/design_snapshot.h"
#include "core/timeline/timeline_engine.h"
#include "support/raster_history.h"
#include "ui/main_window/history_fixture.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/properties_panel.h"

namespace ov::test {
namespace {

const QString BACK = QStringLiteral("Back");
const QString LOWER = QStringLiteral("Lower");
const QString UPPER = QStringLiteral("Upper");
const QString TOP = QStringLiteral("Top");
const QString PICTURE = QStringLiteral("Picture");
const QString SET = QStringLiteral("Set");

// Returns the first match in stack order, or null when no layer has the name, as after a rename or
// for a layer a step has not added yet. The project keeps ownership, so the pointer must not be
// used after that layer is deleted.
Layer* named_layer(RasterProject& project, const QString& name) {
    for (const auto& layer : project.layers) {
        if (layer->name == name) return layer.get();
    }
    return nullptr;
}

LayerGroup* named_group(RasterProject& project, const QString& name) {
    for (const auto& group : project.groups) {
        if (group->name == name) return group.get();
    }
    return nullptr;
}

// Bottom to top "Back", "Lower", "Upper" (active, with a track) and "Top" in
// the group "Set", each with drawings; the design steps below act on them.
class DesignHistory : public HistoryWindowTest {
public:
    // Builds the scene in a throwaway project and returns its snapshot. No window is involved, so
    // nothing done here, including the work of prepare, can appear on the undo stack.
    static DesignSnapshot start_state(const std::function<void(RasterProject&)>& prepare) {
        RasterProject project(192, 128);
        project.background_encodes = false;
        project.layers.front()->name = BACK;
        for (const QString& name : {LOWER, UPPER, TOP}) {
            project.add_layer();
            // Relies on add_layer making the new layer the active one.
            project.active_layer().name = name;
        }
        int shade = 0;
        for (const auto& layer : project.layers) {
            // Gives the layers different pixels, so a mixed-up layer shows in the fingerprint:
            // shade runs 50, 100, 150, 200, which puts the rectangles at x 10, 20, 30, 40 and
            // brings blue down from 150 to 0. A fifth layer would make blue negative.
            shade += 50;
            paint_key_rect(project, 1, layer->id, QRect(shade / 5, 10, 40, 30), QColor(shade, 90, 200 - shade));
        }
        paint_key_rect(project, 5, named_layer(project, LOWER)->id, QRect(60, 40, 30, 30), Qt::darkCyan);
        const QString upper = named_layer(project, UPPER)->id;
        paint_key_rect(project, 5, upper, QRect(20, 60, 50, 20), Qt::darkMagenta);
        EXPECT_TRUE(
            project.set_layer_transform_key(upper, 5, LayerTransformState::from_json(Json{{"translateX", 12.0}})));
        const QString set = project.create_group(SET);
        project.assign_layers_to_group({named_layer(project, TOP)->id}, set);
        // Top was added last and is still active at this point, so the layer the steps work on has
        // to be chosen explicitly.
        project.active_layer_id = upper;
        project.active_group_id.clear();
        // Runs last, so it finds the names, the group and the active layer in place, and what it
        // changes belongs to the starting state.
        if (prepare) prepare(project);
        return snapshot_design_state(project);
    }

    // The window on a new scene holding exactly that state, ids included.
    void start_from(const DesignSnapshot& state) {
        // The project is filled before the window receives it, and its size matches the one in
        // start_state. Callers run this repeatedly in one window and then expect a single undo
        // entry, so replacing the project must also leave the history empty.
        auto project = std::make_unique<RasterProject>(192, 128);
        project->background_encodes = false;
        restore_design_state(*project, state);
        w()._replace_project(std::move(project));
        w()._sync_layers();
    }

    // The fingerprint with every layer and group id named by its layer's or
    // group's name, so scenes built apart compare; tracks and loops, listed
    // by id, are sorted again.
    QString portable_fingerprint() {
        // Needed because a group such as "Made" is created separately in the two runs and need not
        // get the same id. With the ids replaced, a track of Upper reads "track <layer Upper>" in
        // both. Names must be distinct within the scene, or two layers would become
        // indistinguishable.
        QString text = fingerprint();
        for (const auto& layer : scene().layers) text.replace(layer->id, QStringLiteral("<layer %1>").arg(layer->name));
        for (const auto& group : scene().groups) text.replace(group->id, QStringLiteral("<group %1>").arg(group->name));
        QStringList lines = text.split(QLatin1Char('\n'));
        QStringList by_id;
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1String("track ")) || line.startsWith(QLatin1String("loop "))) by_id << line;
        }
        lines.removeIf([](const QString& line) {
            return line.startsWith(QLatin1String("track ")) || line.startsWith(QLatin1String("loop "));
        });
        // These lines came out in id order, which means nothing once ids are names. The other
        // lines keep their order, since the order of layer lines is the stack order under test.
        by_id.sort();
        return (lines + by_id).join(QLatin1Char('\n'));
    }

    LayerListWidget& list() { return *w().properties->layer_list; }
    // Tokens come in the order selectedItems gives, so a caller expecting several rows has to sort
    // them first.
    QStringList selected_tokens() {
        QStringList out;
        for (const QListWidgetItem* item : list().selectedItems())
            out << item->data(LayerListWidget::TOKEN_ROLE).toString();
        return out;
    }
    // Matches the "layer:" token, so rows with another kind of token are passed over. Returns -1
    // when the layer has no row.
    int row_of(const QString& layer_id) {
        for (int row = 0; row < list().count(); ++row) {
            if (list().item(row)->data(LayerListWidget::TOKEN_ROLE).toString() == "layer:" + layer_id) return row;
        }
        return -1;
    }
};

// The layers an unrecorded edit acts on, found by name in the scene it edits.
struct EditTargets {
    QString changed;  // the layer the design step changes or adds
    QString below;    // the layer under it once the step is done
};

// An edit takes names instead of pointers because it is applied once to a scene without the design
// step and once to a scene with it.
struct LaterEdit {
    const char* name;
    // Whether the edit removes the layer the step changed.
    bool deletes_changed;
    std::function<void(RasterProject&, const EditTargets&)> apply;
};

// Property edits go straight to the changed layer's record; none of the edits
// picks another active layer or group, which the design step may set.
std::vector<LaterEdit> later_edits() {
    // Turns a setter into an edit of the changed layer. If that layer does not exist the edit does
    // nothing: before the picture is inserted there is no "Picture" to change, and the undo must
    // lead back to exactly that scene. The setter is captured by value because the returned
    // function outlives this call.
    const auto property = [](std::function<void(Layer&)> set) {
        return [set](RasterProject& p, const EditTargets& t) {
            if (Layer* layer = named_layer(p, t.changed)) {
                set(*layer);
                p.touch_layer(layer->id);
            }
        };
    };
    // A null name stands for the changed layer, which is known only when the edit runs and its
    // targets are passed in.
    const auto delete_named = [](const QString& name) {
        return [name](RasterProject& p, const EditTargets& t) {
            const QString target = name.isEmpty() ? t.changed : name;
            if (Layer* layer = named_layer(p, target)) p.delete_layers({layer->id});
        };
    };
    return {
        {"opacity", false, property([](Layer& l) { l.opacity = 0.4; })},
        {"lock", false, property([](Layer& l) { l.locked = true; })},
        {"alpha lock", false, property([](Layer& l) { l.alpha_locked = true; })},
        {"blend mode", false, property([](Layer& l) { l.blend_mode = QStringLiteral("Multiply"); })},
        {"filter", false, property([](Layer& l) {
             l.filter_name = QStringLiteral("Blur");
             l.filter_strength = 0.8;
         })},
        {"visibility", false, property([](Layer& l) { l.visible = false; })},
        {"rename", false, property([](Layer& l) { l.name = QStringLiteral("Renamed"); })},
        {"reorder: the bottom layer to the top", false,
         [](RasterProject& p, const EditTargets&) {
             QStringList tokens;
             for (const LayerBlock& block : p._top_level_layer_blocks()) tokens << block.token;
             const QString back = "layer:" + named_layer(p, BACK)->id;
             // The list runs from the top of the stack down, so the front is the top: Set, Upper,
             // Lower, Back becomes Back, Set, Upper, Lower. Top is inside Set and has no entry of
             // its own. Removing the token first keeps it from being listed twice.
             tokens.removeAll(back);
             tokens.prepend(back);
             EXPECT_TRUE(p.reorder_layer_stack(tokens));
         }},
        {"group the layer with the one below", false,
         [](RasterProject& p, const EditTargets& t) {
             // Missing layers are skipped. For the picture step, the scene without the picture
             // groups Top alone, and that is also what must remain when the undo takes the picture
             // out of the group.
             QStringList ids;
             for (const QString& name : {t.changed, t.below}) {
                 if (Layer* layer = named_layer(p, name)) ids << layer->id;
             }
             p.assign_layers_to_group(ids, p.create_group(QStringLiteral("Made")));
         }},
        {"ungroup", false,
         [](RasterProject& p, const EditTargets&) {
             // The id is copied out so that nothing refers into the group while it is being
             // deleted.
             const QString set = named_group(p, SET)->id;
             EXPECT_TRUE(p.delete_group(set, true));
         }},
        {"delete another layer", false, delete_named(BACK)},
        {"delete the changed layer", true, delete_named(QString())},
    };
}

// The edit as the artist makes it: the stack and records change, the active
// layer and group stay as they were where they still exist.
void run_edit(RasterProject& project, const LaterEdit& edit, const EditTargets& targets) {
    // Both ids are noted before the edit, since deleting or grouping may move them. If the active
    // layer itself was deleted, the choice the edit left stands; a group that no longer exists
    // becomes no active group.
    const QString active = project.active_layer_id;
    const QString active_group = project.active_group_id;
    edit.apply(project, targets);
    if (project.layer(active)) project.active_layer_id = active;
    project.active_group_id = project.group(active_group) ? active_group : QString();
    project.modified = true;
}

// The prepare function shapes the starting snapshot and may be null, while step runs against the
// window and has to record exactly one undo entry. For "merge down" the changed layer is Lower,
// because Upper is gone once it has been merged.
struct DesignStepRow {
    const char* name;
    std::function<void(RasterProject&)> prepare;
    std::function<void(DesignHistory&)> step;
    EditTargets targets;
};

// Crosses the design steps with the later edits. The expected result of an undo comes from a
// separate run in which the edit is applied and the step never happened; the expected result of a
// redo is the scene as it stood just before the undo.
TEST_F(DesignHistory, UndoAndRedoOfADesignStepKeepEveryLaterUnrecordedEdit) {
    using F = DesignHistory;
    // Removing or disabling a mask needs one to exist. A failed assertion here leaves this lambda
    // only, not the whole test.
    const auto with_mask = [](RasterProject& p) { ASSERT_TRUE(p.add_layer_mask(named_layer(p, UPPER)->id)); };
    const std::vector<DesignStepRow> steps = {
        {"add mask", nullptr, [](F& f) { f.w()._add_layer_mask(); }, {UPPER, LOWER}},
        {"remove mask", with_mask, [](F& f) { f.w()._remove_layer_mask(); }, {UPPER, LOWER}},
        {"disable mask", with_mask, [](F& f) { f.w()._toggle_layer_mask(); }, {UPPER, LOWER}},
        {"merge down", nullptr, [](F& f) { f.w()._merge_layer_down(); }, {LOWER, BACK}},
        {"insert a picture as a layer",
         nullptr,
         [](F& f) {
             QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
             picture.fill(QColor(250, 200, 0));
             ASSERT_TRUE(f.w()._insert_canvas_image_as_layer(picture, QPointF(50, 50), PICTURE));
         },
         {PICTURE, TOP}},
    };
    for (const DesignStepRow& step : steps) {
        const DesignSnapshot start = start_state(step.prepare);
        for (const LaterEdit& edit : later_edits()) {
            SCOPED_TRACE(std::string(step.name) + " x " + edit.name);
            // The scene before the step with the edit applied.
            start_from(start);
            run_edit(scene(), edit, step.targets);
            // Taken in portable form because it is compared with a scene from another run.
            const QString edited_before = portable_fingerprint();

            start_from(start);
            const QString untouched = fingerprint();
            step.step(*this);
            ASSERT_EQ(w().undo_stack.size(), 1u);
            // Proves that the step had an effect; otherwise the undo check below could pass
            // without anything being undone.
            ASSERT_NE(fingerprint(), untouched);
            run_edit(scene(), edit, step.targets);
            // The edit went straight to the project, so the window has to catch up before the
            // undo.
            w()._sync_layers();
            const QString edited_after = fingerprint();

            w()._undo();
            // With its layer gone the step cannot be undone. The entry is discarded, not moved to
            // the redo stack, and the scene stays as the edit left it.
            if (edit.deletes_changed) {
                EXPECT_EQ(status(), "Nothing to undo");
                EXPECT_EQ(fingerprint(), edited_after);
                EXPECT_TRUE(w().undo_stack.empty());
                EXPECT_TRUE(w().redo_stack.empty());
                continue;
            }
            EXPECT_EQ(status(), "Undo complete");
            EXPECT_EQ(portable_fingerprint(), edited_before);
            w()._redo();
            EXPECT_EQ(status(), "Redo complete");
            // Compared with raw ids, unlike the undo above: a picture layer brought back by the
            // redo must return under its old id and with the later edit still on it, such as
            // opacity 0.4.
            EXPECT_EQ(fingerprint(), edited_after);
        }
    }
}

// The mirror of the dropped undo: Lower, which the merge writes into, is deleted between undo and
// redo. The redo must then change nothing and leave both stacks empty.
TEST_F(DesignHistory, RedoOfAStepWhoseLayerWasDeletedAfterTheUndoIsDropped) {
    start_from(start_state(nullptr));
    const QString lower = named_layer(scene(), LOWER)->id;
    w()._merge_layer_down();
    w()._undo();
    // Deleted through the project and not through a window command, so no history entry is
    // recorded for it.
    scene().delete_layers({lower});
    const QString edited = fingerprint();
    w()._redo();
    EXPECT_EQ(status(), "Nothing to redo");
    EXPECT_EQ(fingerprint(), edited);
    EXPECT_TRUE(w().redo_stack.empty());
    EXPECT_TRUE(w().undo_stack.empty());
}

// The redo of a merge removes Upper again, so the next undo has to restore it as it was just
// before that redo. Restoring the copy from the first merge would lose the opacity and the name
// set in between.
TEST_F(DesignHistory, ALayerTheRedoRemovesAgainReturnsWithItsLaterEdits) {
    start_from(start_state(nullptr));
    const QString upper = named_layer(scene(), UPPER)->id;
    w()._merge_layer_down();
    w()._undo();
    ASSERT_NE(scene().layer(upper), nullptr);
    scene().layer(upper)->opacity = 0.4;
    scene().layer(upper)->name = QStringLiteral("Edited");
    const QString edited = fingerprint();
    w()._redo();
    ASSERT_EQ(scene().layer(upper), nullptr);
    w()._undo();
    ASSERT_NE(scene().layer(upper), nullptr);
    EXPECT_DOUBLE_EQ(scene().layer(upper)->opacity, 0.4);
    EXPECT_EQ(scene().layer(upper)->name, "Edited");
    EXPECT_EQ(fingerprint(), edited);
}

// The colour history is not part of the scene fingerprint, so the values are checked one by one
// here.
TEST_F(DesignHistory, ProjectWideValuesChangeOnlyWhereTheStepChangedThem) {
    start_from(start_state(nullptr));
    const QString upper = named_layer(scene(), UPPER)->id;
    const QStringList palette{QStringLiteral("#FF102030")};
    w()._design_transaction(QStringLiteral("palette"), [&] {
        scene().project_palette = palette;
        return true;
    });
    w()._add_layer_mask();
    // Unrecorded since: the colour history, the frame and the background.
    scene().color_history = QStringList{QStringLiteral("#FF445566")};
    scene().background_color = QStringLiteral("#202020");
    w().timeline_engine->set_frame(7);
    // The first undo takes back the mask and the second the palette. Neither step touched the
    // frame, the background or the colour history, so those keep their newer values.
    w()._undo();
    w()._undo();
    EXPECT_TRUE(scene().project_palette.isEmpty());
    EXPECT_FALSE(scene().has_layer_mask(upper));
    EXPECT_EQ(scene().color_history, QStringList{QStringLiteral("#FF445566")});
    EXPECT_EQ(scene().background_color, "#202020");
    EXPECT_EQ(scene().current_frame, 7);
    // Replays the palette step alone; the mask step is still waiting on the redo stack.
    w()._redo();
    EXPECT_EQ(scene().project_palette, palette);
    EXPECT_EQ(scene().current_frame, 7);
}

// Undo and redo can change the active layer, and a selection left over from before would make the
// next layer command act on the wrong rows.
TEST_F(DesignHistory, AfterUndoAndRedoOnlyTheActiveLayersRowIsSelected) {
    start_from(start_state(nullptr));
    const QString upper = named_layer(scene(), UPPER)->id;
    const QString lower = named_layer(scene(), LOWER)->id;
    const QString back = named_layer(scene(), BACK)->id;
    w()._merge_layer_down();
    ASSERT_EQ(scene().active_layer_id, lower);

    // The artist picks another row; the undo brings the merged layer back as the active one.
    list().setCurrentRow(row_of(back), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(scene().active_layer_id, back);
    w()._undo();
    ASSERT_EQ(scene().active_layer_id, upper);
    EXPECT_EQ(selected_tokens(), QStringList{"layer:" + upper});
    EXPECT_EQ(list().currentRow(), row_of(upper));

    list().setCurrentRow(row_of(back), QItemSelectionModel::ClearAndSelect);
    w()._redo();
    ASSERT_EQ(scene().active_layer_id, lower);
    EXPECT_EQ(selected_tokens(), QStringList{"layer:" + lower});

    // Shows why the selection matters: had the row of Back stayed selected beside Lower, the
    // delete would have taken both layers.
    const std::size_t layers = scene().layers.size();
    w()._delete_layer();
    EXPECT_EQ(status(), "Deleted 1 layer");
    EXPECT_EQ(scene().layers.size(), layers - 1);
    EXPECT_EQ(scene().layer(lower), nullptr);
    EXPECT_NE(scene().layer(back), nullptr);
}

// A mask step neither adds, removes nor moves layers, so a selection of several rows has to
// survive its undo.
TEST_F(DesignHistory, AnUndoThatLeavesTheStackAloneKeepsTheSelectedRows) {
    start_from(start_state(nullptr));
    const QString upper = named_layer(scene(), UPPER)->id;
    const QString lower = named_layer(scene(), LOWER)->id;
    w()._add_layer_mask();
    {
        // Adds a second row to the selection without the list announcing it, so the active layer
        // stays Upper. The block ends before the undo, which then runs with signals on.
        const QSignalBlocker blocker(&list());
        list().item(row_of(lower))->setSelected(true);
    }
    w()._undo();
    EXPECT_EQ(scene().active_layer_id, upper);
    QStringList selected = selected_tokens();
    selected.sort();
    QStringList expected{"layer:" + upper, "layer:" + lower};
    expected.sort();
    EXPECT_EQ(selected, expected);
}

}  // namespace
}  // namespace ov::test
