/*
 * Tests taking, comparing and restoring snapshots of a project, and undo and redo built on pairs
 * of them. snapshot_design_state copies the state out, and restore_design_state puts it back
 * whole, with fallbacks for values that no longer fit. For undo, record takes a snapshot on either
 * side of an edit, and apply_design_change moves the project from one to the other, setting only
 * what differs between them. Edits made after the entry must therefore survive. Many checks rest
 * on snapshot equality, so nothing may change the project unnoticed between two snapshots.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "core/design_studio/design_snapshot.h"
#include "core/layers/raster_project.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// Two raster layers, one with a mask and a drawn key, and a group.
class DesignSnapshots : public ::testing::Test {
protected:
    void SetUp() override {
        // Encodes finishing between two snapshots would count as changes.
        project.background_encodes = false;
        // A new project already has one raster layer, so this makes two: lower at the front of the
        // list and upper at the back, on top.
        project.add_layer();
        lower = project.layers.front()->id;
        upper = project.layers.back()->id;
        paint_key_rect(project, 1, lower, QRect(10, 10, 20, 20), Qt::red);
        ASSERT_TRUE(project.add_layer_mask(upper));
        group = project.create_group(QStringLiteral("Title"));
        project.project_palette = QStringList{QStringLiteral("#FF112233")};
    }

    RasterProject project{160, 120};
    QString lower;
    QString upper;
    QString group;
};

TEST_F(DesignSnapshots, RestoringASnapshotGivesAnEqualSnapshot) {
    const DesignSnapshot before = snapshot_design_state(project);
    const QString name = project.layers.back()->name;
    project.layers.back()->name = QStringLiteral("Changed");
    project.project_palette.clear();
    project.remove_layer_mask(upper);
    restore_design_state(project, before);
    EXPECT_EQ(snapshot_design_state(project), before);
    EXPECT_EQ(project.layers.back()->name, name);
    EXPECT_TRUE(project.has_layer_mask(upper));
    EXPECT_TRUE(project.modified);
}

TEST_F(DesignSnapshots, EditsThatChangeSomethingGiveUnequalSnapshots) {
    struct Case {
        const char* name;
        std::function<void(RasterProject&)> edit;
        bool changes;
    };
    // Equality goes by content: assigning an equal palette is no change, and neither is
    // touch_layer, which raises the layer's revision. A single pixel in a mask or a drawing is
    // enough to make a difference.
    const std::vector<Case> cases = {
        {"nothing", [](RasterProject&) {}, false},
        {"the same palette again", [](RasterProject& p) { p.project_palette = QStringList{"#FF112233"}; }, false},
        {"touching a layer", [this](RasterProject& p) { p.touch_layer(lower); }, false},
        {"renaming a layer", [](RasterProject& p) { p.layers.front()->name = QStringLiteral("Renamed"); }, true},
        {"the background", [](RasterProject& p) { p.background_color = QStringLiteral("#000000"); }, true},
        {"a mask pixel", [this](RasterProject& p) { p.layer_masks[upper].setPixel(3, 3, 0); }, true},
        {"a drawing pixel",
         [this](RasterProject& p) {
             p.edit_image(1, lower)->setPixelColor(50, 50, Qt::blue);
             p.mark_dirty(1, lower);
         },
         true},
        {"the frame range", [](RasterProject& p) { p.set_frame_range(1, 60); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject scene(160, 120);
        scene.add_layer();
        // The edits read these ids through the captured fixture, so the members have to name the
        // layers of the new scene before the edit runs.
        lower = scene.layers.front()->id;
        upper = scene.layers.back()->id;
        paint_key_rect(scene, 1, lower, QRect(10, 10, 20, 20), Qt::red);
        ASSERT_TRUE(scene.add_layer_mask(upper));
        scene.project_palette = QStringList{QStringLiteral("#FF112233")};
        const DesignSnapshot before = snapshot_design_state(scene);
        c.edit(scene);
        EXPECT_EQ(!(snapshot_design_state(scene) == before), c.changes);
    }
}

TEST_F(DesignSnapshots, MaskPaintedLaterLeavesTheSnapshotAsTaken) {
    const DesignSnapshot before = snapshot_design_state(project);
    // The call to copy gives this image pixels of its own. A plain QImage copy would share them
    // with the snapshot, and damage to the snapshot could then go unseen.
    const QImage kept = before.layer_masks.at(upper).copy();
    QPainter painter(&project.layer_masks[upper]);
    painter.fillRect(QRect(0, 0, 40, 40), Qt::black);
    // The painter has to be finished before the restore replaces the mask, because Qt doesn't
    // allow an image to be destroyed while it is being painted on.
    painter.end();
    EXPECT_EQ(before.layer_masks.at(upper), kept);
    restore_design_state(project, before);
    EXPECT_EQ(project.layer_masks.at(upper), kept);
}

TEST_F(DesignSnapshots, RestoreFallsBackForMissingAndStaleValues) {
    DesignSnapshot state = snapshot_design_state(project);
    // Both sides are below the minimum of 64 and each is raised on its own, so 12 x 40 becomes 64
    // x 64 and the proportions are not kept.
    state.width = 12;
    state.height = 40;
    state.background_color = QStringLiteral("not a colour");
    state.active_layer = QStringLiteral("layer_gone");
    state.active_group = QStringLiteral("group_gone");
    state.layer_masks.emplace(QStringLiteral("layer_gone"), QImage(160, 120, QImage::Format_Grayscale8));
    state.layer_mask_revisions[QStringLiteral("layer_gone")] = 7;
    state.layer_mask_revisions[upper] = 0;
    state.layer_mask_store = DesignSnapshot::MaskStore{QStringLiteral("/nowhere.ombrevale2d"),
                                                       {{upper, QStringLiteral("masks/upper.png")},
                                                        {lower, QStringLiteral("masks/lower.png")},
                                                        {QStringLiteral("layer_gone"), QStringLiteral("masks/x.png")}}};
    state.timeline.reset();
    restore_design_state(project, state);

    EXPECT_EQ(project.width, 64);
    EXPECT_EQ(project.height, 64);
    EXPECT_EQ(project.background_color, "#FFFFFF");
    // A stale active layer falls back to the top of the stack, while a stale active group leaves
    // no group active.
    EXPECT_EQ(project.active_layer_id, project.layers.back()->id);
    EXPECT_TRUE(project.active_group_id.isEmpty());
    EXPECT_FALSE(project.layer_masks.count(QStringLiteral("layer_gone")));
    EXPECT_FALSE(project.layer_mask_revisions.count(QStringLiteral("layer_gone")));
    EXPECT_EQ(project.layer_mask_revisions.at(upper), 1);
    // The upper layer keeps its mask in memory, so only the lower one is bound.
    EXPECT_EQ(project.layer_mask_archive_entries,
              (std::map<QString, QString>{{lower, QStringLiteral("masks/lower.png")}}));
    EXPECT_EQ(project.layer_mask_archive_path, "/nowhere.ombrevale2d");
    EXPECT_EQ(project.layer_masks.at(upper).format(), QImage::Format_Grayscale8);

    // Without a store the path and entries set by the restore just before have to be cleared, not
    // carried over.
    state.layer_mask_store.reset();
    restore_design_state(project, state);
    EXPECT_TRUE(project.layer_mask_archive_path.isEmpty());
    EXPECT_TRUE(project.layer_mask_archive_entries.empty());
}

TEST_F(DesignSnapshots, AnEmptyLayerListRestoresOneDrawingLayer) {
    DesignSnapshot state = snapshot_design_state(project);
    // Neither element is a record, so both are skipped and no layer is left. Groups given as an
    // object instead of a list likewise count as none, although the fixture made one.
    state.layers = Json::array({Json(3), Json("not a record")});
    state.groups = Json::object();
    restore_design_state(project, state);
    ASSERT_EQ(project.layers.size(), 1u);
    EXPECT_EQ(project.layers.front()->id, "layer_design_restore");
    EXPECT_EQ(project.layers.front()->name, "Drawing 1");
    EXPECT_EQ(project.layers.front()->layer_type, "raster");
    EXPECT_EQ(project.active_layer_id, "layer_design_restore");
    EXPECT_TRUE(project.groups.empty());
    // The timing gives the new layer its key at the first frame.
    EXPECT_TRUE(project.exact(QStringLiteral("layer_design_restore"), project.frame_start));
}

TEST_F(DesignSnapshots, RestoredRecordsStartAboveTheRevisionsOfTheLayersTheyReplace) {
    const DesignSnapshot state = snapshot_design_state(project);
    // The snapshot was taken before these five touches. Restoring its revision as it stood would
    // give the older content a number that is already used.
    for (int i = 0; i < 5; ++i) project.touch_layer(lower);
    const int reached = project.layer(lower)->revision;
    restore_design_state(project, state);
    EXPECT_GT(project.layer(lower)->revision, reached);
}

// An entry as the design transaction records it: the state before and after the edit.
struct Entry {
    DesignSnapshot before;
    DesignSnapshot after;
};

// The first snapshot is taken while the entry is built, so this has to come before the edit runs.
// A failed ASSERT inside the edit leaves only the lambda, and the second snapshot is still taken.
Entry record(RasterProject& project, const std::function<void()>& edit) {
    Entry entry{snapshot_design_state(project), {}};
    edit();
    entry.after = snapshot_design_state(project);
    return entry;
}

// The state to reach comes first and the state to leave second; redo swaps the two.
bool undo(RasterProject& project, const Entry& entry) {
    return apply_design_change(project, entry.before, entry.after);
}
bool redo(RasterProject& project, const Entry& entry) {
    return apply_design_change(project, entry.after, entry.before);
}

QStringList stack_ids(const RasterProject& project) {
    QStringList ids;
    for (const auto& layer : project.layers) ids << layer->id;
    return ids;
}

TEST_F(DesignSnapshots, UndoAndRedoSetOnlyTheFieldsTheEntryChanged) {
    // The entry differs in one field, mask_enabled of the upper layer. The opacity changed below
    // belongs to the same layer, so putting back the whole record would undo it too; fields have
    // to be merged one by one.
    const Entry entry = record(project, [&] { ASSERT_TRUE(project.set_layer_mask_enabled(upper, false)); });
    // Unrecorded since: a field of the same layer, another layer, the colour history, a new group.
    project.layer(upper)->opacity = 0.3;
    project.layer(lower)->name = QStringLiteral("Renamed");
    project.color_history = QStringList{QStringLiteral("#FF0000FF")};
    const QString later_group = project.create_group(QStringLiteral("Later"));

    ASSERT_TRUE(undo(project, entry));
    EXPECT_TRUE(project.layer(upper)->mask_enabled);
    EXPECT_DOUBLE_EQ(project.layer(upper)->opacity, 0.3);
    EXPECT_EQ(project.layer(lower)->name, "Renamed");
    EXPECT_EQ(project.color_history, QStringList{QStringLiteral("#FF0000FF")});
    EXPECT_NE(project.group(later_group), nullptr);
    EXPECT_TRUE(project.has_layer_mask(upper));

    ASSERT_TRUE(redo(project, entry));
    EXPECT_FALSE(project.layer(upper)->mask_enabled);
    EXPECT_DOUBLE_EQ(project.layer(upper)->opacity, 0.3);
    EXPECT_EQ(project.layer(lower)->name, "Renamed");
}

TEST_F(DesignSnapshots, ALayerTheEntryRemovedComesBackAboveItsNeighbour) {
    project.add_layer();
    const QString top = project.active_layer_id;
    // Adding the top layer made that one active. Setting it back here puts upper into the entry as
    // the active layer, which undo has to bring back.
    project.active_layer_id = upper;
    // This rectangle lies clear of the red one, which ends at 29. The pixel at 45, 45 is therefore
    // blue only where the upper layer's drawing is: on upper before the merge, on lower after it.
    paint_key_rect(project, 1, upper, QRect(40, 40, 20, 20), Qt::blue);
    const Entry entry = record(project, [&] { ASSERT_TRUE(project.merge_layer_down(upper)); });
    ASSERT_EQ(project.layer(upper), nullptr);
    // Unrecorded since: the top layer goes to the bottom.
    ASSERT_TRUE(project.reorder_layers({lower, top}));
    // reorder_layers takes the ids from the top down, while stack_ids lists them from the bottom
    // up, so the two lists run in opposite order.
    ASSERT_EQ(stack_ids(project), (QStringList{top, lower}));

    ASSERT_TRUE(undo(project, entry));
    // The layer returns by its neighbour and not by its index: it was second, at index 1, which
    // would now put it between top and lower, but it has to stand above lower.
    EXPECT_EQ(stack_ids(project), (QStringList{top, lower, upper}));
    EXPECT_TRUE(project.has_layer_mask(upper));
    EXPECT_EQ(project.active_layer_id, upper);
    EXPECT_EQ(QColor(project.decode(1, upper)->pixel(45, 45)), QColor(Qt::blue));
    EXPECT_EQ(qAlpha(project.decode(1, lower)->pixel(45, 45)), 0);

    ASSERT_TRUE(redo(project, entry));
    EXPECT_EQ(stack_ids(project), (QStringList{top, lower}));
    EXPECT_EQ(QColor(project.decode(1, lower)->pixel(45, 45)), QColor(Qt::blue));
}

TEST_F(DesignSnapshots, AnEntryWhoseLayerIsGoneChangesNothing) {
    const Entry entry = record(project, [&] { ASSERT_TRUE(project.invert_layer_mask(upper)); });
    project.delete_layers({upper});
    // Taken after the deletion, so the last check shows that neither refusal leaves a partial
    // change behind.
    const DesignSnapshot edited = snapshot_design_state(project);
    EXPECT_FALSE(undo(project, entry));
    EXPECT_FALSE(redo(project, entry));
    EXPECT_EQ(snapshot_design_state(project), edited);
}

TEST_F(DesignSnapshots, AMovedLayerGoesBackAmongTheNeighboursLeft) {
    project.add_layer();
    const QString top = project.active_layer_id;
    const Entry entry = record(project, [&] { ASSERT_TRUE(project.reorder_layers({upper, lower, top})); });
    ASSERT_EQ(stack_ids(project), (QStringList{top, lower, upper}));
    project.delete_layers({upper});

    ASSERT_TRUE(undo(project, entry));
    // The old order was lower, upper, top, and the entry moved it to top, lower, upper. With upper
    // deleted, undo and redo apply these orders to the two layers left, giving lower, top and then
    // top, lower.
    EXPECT_EQ(stack_ids(project), (QStringList{lower, top}));
    ASSERT_TRUE(redo(project, entry));
    EXPECT_EQ(stack_ids(project), (QStringList{top, lower}));
}

TEST_F(DesignSnapshots, UndoOfAGroupTheEntryMadeTakesItsLaterMembersOutOfIt) {
    QString made;
    const Entry entry = record(project, [&] {
        made = project.create_group(QStringLiteral("Made"));
        project.assign_layers_to_group({upper}, made);
    });
    // This layer joins after the entry was recorded, so neither of its snapshots shows it in the
    // group. Its group_id still has to be cleared on undo, or it would name a group that no longer
    // exists.
    project.assign_layers_to_group({lower}, made);

    ASSERT_TRUE(undo(project, entry));
    EXPECT_EQ(project.group(made), nullptr);
    EXPECT_NE(project.group(group), nullptr);
    EXPECT_TRUE(project.layer(upper)->group_id.isEmpty());
    EXPECT_TRUE(project.layer(lower)->group_id.isEmpty());
}

}  // namespace
}  // namespace ov::test
