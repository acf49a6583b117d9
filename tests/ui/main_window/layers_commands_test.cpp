// Layer, group and mask commands through the window's dialog seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPainterPath>
#include <functional>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/history_command.h"
#include "layers_fixture.h"

namespace ov::test {
namespace {

// Runs the window's layer, group and mask commands on a live project and checks what each leaves
// in the project, the undo stack, the status bar and the recorded dialog requests. A test usually
// shapes the project through scene(), calls _sync_layers() so the list has matching rows, picks
// rows with signals blocked, and then calls the command. Dialog answers are queued on the seam
// before the command that asks, and a text prompt that finds no answer counts as cancelled. Two
// tables feed parameterized tests: one of commands that must be refused, one of ways to add a
// layer.
struct RefusalCase {
    const char* name;
    // Brings the project into the state that makes the command refuse; it runs before the list is
    // synced.
    std::function<void(LayersTest&, RasterProject&, MainWindow&)> setup;
    // Called without arguments, so only commands that take none fit this table.
    void (MainWindow::*command)();
    // The whole status text, compared for equality rather than searched for a part.
    const char* status;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// struct. A failure then shows the case name instead of raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// A newly added text layer becomes the active one, which is what the mask commands look at.
void make_text_active(LayersTest&, RasterProject& p, MainWindow&) { p.add_text_layer(); }
// Leaves the fixture's start state: one raster layer with no mask, no group and no selection.
void nothing(LayersTest&, RasterProject&, MainWindow&) {}
// Sets the selected group by hand. A raster layer is still active behind it, so a refusal here
// must come from the group selection and not from the kind of layer.
void select_new_group(LayersTest&, RasterProject& p, MainWindow& w) {
    w.selected_group_id = p.create_group(QStringLiteral("G"));
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
const RefusalCase REFUSAL_CASES[] = {
    {"mask_on_text_layer", make_text_active, &MainWindow::_add_layer_mask,
     "Layer masks require an active raster layer"},
    {"alpha_mask_on_text_layer", make_text_active, &MainWindow::_add_layer_mask_from_alpha,
     "Layer masks require an active raster layer"},
    {"selection_mask_without_selection", nothing, &MainWindow::_add_layer_mask_from_selection,
     "Create a canvas selection on a raster layer first"},
    {"toggle_without_mask", nothing, &MainWindow::_toggle_layer_mask, "The active layer has no mask"},
    {"invert_without_mask", nothing, &MainWindow::_invert_layer_mask, "The active layer has no mask"},
    {"remove_without_mask", nothing, &MainWindow::_remove_layer_mask, "The active layer has no mask"},
    {"merge_bottom_layer", nothing, &MainWindow::_merge_layer_down,
     "Select a raster layer with another raster layer below it"},
    {"merge_onto_text_layer",
     [](LayersTest&, RasterProject& p, MainWindow&) {
         // Gives the stack raster, text, raster from the bottom up, with the last one active. The
         // layer directly below is text, so the merge is refused although a raster layer lies
         // further down.
         p.add_text_layer();
         p.add_layer();
     },
     &MainWindow::_merge_layer_down, "Select a raster layer with another raster layer below it"},
    {"ungroup_ungrouped", nothing, &MainWindow::_ungroup_active_layer,
     "None of the selected layers are inside a group"},
    {"delete_group_without_group", nothing, &MainWindow::_delete_active_group, "Select a group first"},
    {"rasterize_raster_layer", nothing, &MainWindow::_rasterize_text_layer,
     "Select an unlocked text layer to rasterize"},
    {"rasterize_locked_text_layer",
     [](LayersTest&, RasterProject& p, MainWindow&) {
         // The text layer has to be added first, because active_layer() on the next line must
         // already mean that layer and not the raster one.
         p.add_text_layer();
         p.active_layer().locked = true;
     },
     &MainWindow::_rasterize_text_layer, "Select an unlocked text layer to rasterize"},
    {"reset_filters_on_group", select_new_group, &MainWindow::_reset_all_image_filters,
     "Select an individual layer before resetting filters"},
    {"reference_on_group", select_new_group, &MainWindow::_toggle_active_reference_layer,
     "Select an individual layer before changing reference mode"},
};

class RefusalTest : public LayersTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refusal must be free of side effects: one status message, no history entry, no layer added or
// removed, and no dialog opened.
TEST_P(RefusalTest, RefusedCommandReportsAndRecordsNothing) {
    const RefusalCase& c = GetParam();
    c.setup(*this, scene(), window());
    window()._sync_layers();
    // Counted after the setup, since a setup may add layers itself; merge_onto_text_layer starts
    // from three.
    const std::size_t layers = scene().layers.size();
    (window().*c.command)();
    EXPECT_EQ(status(), QString::fromUtf8(c.status));
    EXPECT_TRUE(window().undo_stack.empty());
    EXPECT_EQ(scene().layers.size(), layers);
    // These refusals speak through the status bar alone, unlike the layer limit, which opens a
    // message box.
    EXPECT_TRUE(seam->requests.empty());
}

INSTANTIATE_TEST_SUITE_P(LayerCommands, RefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Only ever adds. With one layer present and a count of 125 it makes 124 calls, and a project
// already at or above the count is left as it is.
void fill_to(RasterProject& project, int count) {
    while (static_cast<int>(project.layers.size()) < count) project.add_layer();
}

// At the limit all three ways of adding must show the same box and leave the layer count
// unchanged. The expected text and the final count spell out 128, so changing MAX_LAYERS makes
// this test fail until they are changed too.
TEST_F(LayersTest, LayerLimitBoxesForAddingAndDuplicating) {
    fill_to(scene(), MAX_LAYERS);
    window()._sync_layers();
    for (void (MainWindow::*command)() :
         {&MainWindow::_add_layer, &MainWindow::_add_text_layer, &MainWindow::_duplicate_layer}) {
        // The seam keeps requests from earlier calls, so without this the second command would
        // find two boxes and the count check would fail.
        seam->requests.clear();
        (window().*command)();
        const auto boxes = seam->of_kind(QStringLiteral("message"));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
        EXPECT_EQ(boxes[0].title, QStringLiteral("Ombrevale 2D"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("The project supports a maximum of 128 layers."));
        EXPECT_EQ(scene().layers.size(), 128u);
    }
}

// With 125 layers and a limit of 128 there is room for three copies. The command must say so in a
// box and still make those three, rather than refuse all five.
TEST_F(LayersTest, DuplicatingFiveWithRoomForThreeKeepsTheTopThree) {
    fill_to(scene(), 125);
    window()._sync_layers();
    // Rows run from the top of the stack downwards, so the first five tokens are the five top-most
    // layers.
    QStringList tokens = row_tokens().mid(0, 5);
    QStringList names;
    // mid(6) cuts off the six characters of "layer:" and leaves the id.
    for (const QString& token : tokens) names.append(scene().layer(token.mid(6))->name);
    select_rows(tokens);
    window()._duplicate_layer();
    const auto boxes = seam->of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Only 3 more layers can be duplicated before the 128-layer limit."));
    EXPECT_EQ(scene().layers.size(), 128u);
    auto named = [&](const QString& name) {
        return std::any_of(scene().layers.begin(), scene().layers.end(),
                           [&](const auto& layer) { return layer->name == name; });
    };
    // Names 0 to 2 must have a copy and names 3 and 4 must not. This can only hold while the five
    // source names differ from each other.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(named(names[i] + " Copy"), i < 3) << i;
    EXPECT_EQ(status(), QStringLiteral("Duplicated 3 layers with complete layer animation"));
    // Exactly the copies' rows are selected.
    QStringList selected;
    for (QListWidgetItem* item : list().selectedItems())
        selected.append(scene().layer(item->data(LayerListWidget::TOKEN_ROLE).toString().mid(6))->name);
    // The order of selectedItems() is not something to rely on, so both lists are sorted before
    // they are compared.
    selected.sort();
    QStringList copies{names[0] + " Copy", names[1] + " Copy", names[2] + " Copy"};
    copies.sort();
    EXPECT_EQ(selected, copies);
}

// Follows one group through its whole life in a single test. The steps build on each other: the
// seam's requests pile up, and the group made in the middle is the one moved to and deleted later.
TEST_F(LayersTest, GroupCreateMoveUngroupAndDelete) {
    MainWindow& w = window();
    const QString a = scene().layers.front()->id;
    const QString b = add_raster(QStringLiteral("B"));
    w._sync_layers();

    // With no group, moving to a group asks for a new one; a cancel changes nothing.
    w._assign_active_to_group();
    ASSERT_EQ(seam->of_kind(QStringLiteral("text")).size(), 1u);
    EXPECT_TRUE(scene().groups.empty());

    // The surrounding spaces check that the name is trimmed; the group must end up as "Trees".
    seam->texts.push_back(QStringLiteral("  Trees  "));
    select_rows({"layer:" + a, "layer:" + b});
    w._add_group();
    const auto asked = seam->of_kind(QStringLiteral("text"));
    // The cancelled prompt from the move above is still recorded as the first request, so this one
    // is at index 1.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, QStringLiteral("Create Layer Group"));
    EXPECT_EQ(asked[1].text, QStringLiteral("Group name:"));
    EXPECT_EQ(asked[1].value.toString(), QStringLiteral("Group 1"));
    ASSERT_EQ(scene().groups.size(), 1u);
    const QString trees = scene().groups.front()->id;
    EXPECT_EQ(scene().groups.front()->name, QStringLiteral("Trees"));
    EXPECT_EQ(scene().layer(a)->group_id, trees);
    EXPECT_EQ(scene().layer(b)->group_id, trees);
    EXPECT_EQ(w.selected_group_id, trees);
    EXPECT_EQ(status(), QStringLiteral("Layer group created with 2 selected layers"));
    // Creating a group rebuilds the list, and the new group's row must be the current one
    // afterwards.
    EXPECT_EQ(list().currentRow(), row_of("group:" + trees));

    // The layer rows stay selected across the rebuild.
    w._ungroup_active_layer();
    EXPECT_EQ(status(), QStringLiteral("Removed 2 selected layers from groups"));
    EXPECT_TRUE(w.selected_group_id.isEmpty());

    // Ungrouping emptied the group but did not remove it, so the next move offers a choice of
    // existing groups instead of asking for a name. The answer to that choice is taken from the
    // same texts queue.
    seam->texts.push_back(QStringLiteral("Trees"));
    w._sync_layers();
    select_rows({"layer:" + scene().active_layer_id});
    w._assign_active_to_group();
    const auto items = seam->of_kind(QStringLiteral("item"));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, QStringLiteral("Move Selected Layers to Group"));
    EXPECT_EQ(items[0].text, QStringLiteral("Group:"));
    EXPECT_EQ(items[0].items, QStringList{"Trees"});
    EXPECT_EQ(status(), QStringLiteral("Moved 1 selected layer to Trees"));
    seam->texts.push_back(QStringLiteral("Trees"));
    w._assign_active_to_group();
    // The layer joined Trees one step earlier, so choosing the same group again is reported as
    // such and not as a move.
    EXPECT_EQ(status(), QStringLiteral("Selected layers are already in Trees"));

    w.selected_group_id = trees;
    w._delete_active_group();
    EXPECT_EQ(status(), QStringLiteral("Removed 1 group; member layers were preserved"));
    EXPECT_TRUE(scene().groups.empty());
    EXPECT_EQ(scene().layers.size(), 2u);
    // Deleting the group must also clear the id held by its former member, or the layer would
    // point to a group that is gone.
    EXPECT_TRUE(scene().layer(a)->group_id.isEmpty());
}

// Group rows win over layer rows in a mixed selection. B is selected too but must survive, and so
// must a, which is only a member of the deleted group.
TEST_F(LayersTest, DeletingWithGroupAndLayerRowsSelectedDeletesOnlyTheGroups) {
    const QString a = scene().layers.front()->id;
    const QString b = add_raster(QStringLiteral("B"));
    const QString group = scene().create_group(QStringLiteral("G"));
    scene().assign_layers_to_group({a}, group);
    window()._sync_layers();
    select_rows({"group:" + group, "layer:" + b});
    window()._delete_layer();
    EXPECT_TRUE(scene().groups.empty());
    EXPECT_EQ(scene().layers.size(), 2u);
    EXPECT_EQ(status(), QStringLiteral("Removed 1 group; member layers were preserved"));
}

// A project is not left without layers: when both are deleted, a fresh "Drawing 1" takes their
// place. The message still counts the two that were removed.
TEST_F(LayersTest, DeletingEveryLayerLeavesDrawingOne) {
    add_raster(QStringLiteral("B"));
    window()._sync_layers();
    select_rows(row_tokens());
    window()._delete_layer();
    ASSERT_EQ(scene().layers.size(), 1u);
    EXPECT_EQ(scene().layers.front()->name, QStringLiteral("Drawing 1"));
    EXPECT_EQ(status(), QStringLiteral("Deleted 2 layers"));
    EXPECT_EQ(row_texts(), QStringList{"Drawing 1"});
}

// Even with a group row current and the only other layer inside that group, a new layer starts
// ungrouped and the group loses its selection.
TEST_F(LayersTest, AddedLayerJoinsNoGroupWhateverRowIsCurrent) {
    const QString group = scene().create_group(QStringLiteral("G"));
    scene().assign_layers_to_group({scene().layers.front()->id}, group);
    window().selected_group_id = group;
    window()._sync_layers();
    window()._add_layer();
    // The end of layers is the top of the stack, while the list shows the top first. That is why
    // the last layer is expected at row 0.
    const Layer& added = *scene().layers.back();
    EXPECT_EQ(scene().active_layer_id, added.id);
    EXPECT_TRUE(added.group_id.isEmpty());
    EXPECT_TRUE(window().selected_group_id.isEmpty());
    EXPECT_EQ(list().currentRow(), 0);
    EXPECT_EQ(row_tokens().front(), "layer:" + added.id);
    EXPECT_EQ(status(), QStringLiteral("Raster layer added"));
}

// Each way of adding a layer, with two other rows selected before it.
struct AddCase {
    const char* name;
    // Must leave the new layer active, because the test reads its id from active_layer_id
    // afterwards.
    std::function<void(RasterProject&, MainWindow&)> add;
};

void PrintTo(const AddCase& c, std::ostream* out) { *out << c.name; }

class AddSelectionTest : public LayersTest, public ::testing::WithParamInterface<AddCase> {};

const AddCase ADD_CASES[] = {
    {"raster_layer", [](RasterProject&, MainWindow& w) { w._add_layer(); }},
    {"text_layer", [](RasterProject&, MainWindow& w) { w._add_text_layer(); }},
    {"text_tool_on_the_canvas",
     [](RasterProject& p, MainWindow& w) {
         // Stands in for a click with the text tool: the layer is already in the project when the
         // signal tells the window to catch up. Emitting first would have the window rebuild
         // without it.
         p.add_text_layer();
         Q_EMIT w.canvas->layer_structure_changed();
     }},
};

// Guards against a stale selection: if the two old rows stayed selected, the delete that follows
// would take them along with the new layer.
TEST_P(AddSelectionTest, OnlyTheNewRowIsSelectedAndDeleteRemovesOnlyIt) {
    MainWindow& w = window();
    const QString a = scene().active_layer_id;
    const QString b = add_raster(QStringLiteral("B"));
    w._sync_layers();
    select_rows({"layer:" + a, "layer:" + b});
    // Makes sure the starting selection really holds two layers; otherwise the check after adding
    // would prove little.
    ASSERT_EQ(w._selected_layer_ids().size(), 2);

    GetParam().add(scene(), w);
    const QString added = scene().active_layer_id;
    ASSERT_NE(added, a);
    ASSERT_NE(added, b);
    EXPECT_EQ(w._selected_layer_ids(), QStringList{added});
    EXPECT_EQ(list().selectedItems().size(), 1);
    EXPECT_EQ(list().currentRow(), row_of("layer:" + added));

    // A new text layer may still be open for editing on the canvas, so the edit is ended before
    // the layer is deleted.
    if (w.canvas) w.canvas->finish_text_edit();
    w._delete_layer();
    EXPECT_EQ(scene().layer(added), nullptr);
    EXPECT_NE(scene().layer(a), nullptr);
    EXPECT_NE(scene().layer(b), nullptr);
    EXPECT_EQ(scene().layers.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(LayerCommands, AddSelectionTest, ::testing::ValuesIn(ADD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The position is relative to the scene: in one of 1000 by 800 the text would start at x 200 and y
// 200. Adding the layer also switches the canvas to the text tool.
TEST_F(LayersTest, TextLayerIsPlacedAndEdited) {
    window()._add_text_layer();
    const Layer& text = scene().active_layer();
    ASSERT_EQ(text.layer_type, QStringLiteral("text"));
    EXPECT_DOUBLE_EQ(text.text_data.x, scene().width * 0.2);
    EXPECT_DOUBLE_EQ(text.text_data.y, scene().height * 0.25);
    EXPECT_EQ(text.text_data.color, QStringLiteral("#202020"));
    EXPECT_EQ(window().canvas->tool_mode(), QStringLiteral("text"));
    EXPECT_EQ(status(), QStringLiteral("Text layer added"));
}

// Each toggle must be an entry of its own; the two must not cancel out or merge because the end
// state equals the start.
TEST_F(LayersTest, MaskToggledTwicePushesTwoEntriesAndUndoingBothRestores) {
    MainWindow& w = window();
    const QString id = scene().active_layer_id;
    // Adding the mask straight on the project records no history, so the stack later holds the two
    // toggles alone.
    scene().add_layer_mask(id);
    ASSERT_TRUE(scene().layer(id)->mask_enabled);
    w._toggle_layer_mask();
    EXPECT_EQ(status(), QStringLiteral("Layer mask disabled"));
    w._toggle_layer_mask();
    EXPECT_EQ(status(), QStringLiteral("Layer mask enabled"));
    ASSERT_EQ(w.undo_stack.size(), 2u);
    for (const HistoryCommand& entry : w.undo_stack) EXPECT_TRUE(std::holds_alternative<DesignStep>(entry.step));
    // The first undo takes back the enabling, so the mask is off; the second takes back the
    // disabling, so it is on again.
    w._undo();
    EXPECT_FALSE(scene().layer(id)->mask_enabled);
    w._undo();
    EXPECT_TRUE(scene().layer(id)->mask_enabled);
    EXPECT_TRUE(scene().has_layer_mask(id));
}

TEST_F(LayersTest, MaskAndMergeEmptyTheThumbnailCache) {
    MainWindow& w = window();
    const QString lower = scene().active_layer_id;
    add_raster(QStringLiteral("Upper"));
    w._sync_layers();
    // The cache must hold something first, or finding it emptied later would mean nothing.
    ASSERT_FALSE(w._layer_thumbnail_cache.empty());
    w._add_layer_mask();
    EXPECT_EQ(status(), QStringLiteral("White layer mask added"));
    EXPECT_TRUE(scene().has_layer_mask(scene().active_layer_id));
    w._merge_layer_down();
    EXPECT_EQ(status(), QStringLiteral("Layer merged down across animation keys"));
    EXPECT_EQ(scene().layers.size(), 1u);
    EXPECT_EQ(scene().active_layer_id, lower);
    // One entry for the mask and one for the merge.
    EXPECT_EQ(w.undo_stack.size(), 2u);
    // Only the rebuild's own thumbnail is cached again.
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 1u);
}

TEST_F(LayersTest, TextStyleWithTheSameValuesPushesNothing) {
    MainWindow& w = window();
    scene().add_text_layer();
    // Read from the layer instead of written as a number, so the first change is a true no-op
    // whatever the default size is.
    const double size = scene().active_layer().text_data.font_size;
    w._text_style_changed({{QStringLiteral("font_size"), size}});
    EXPECT_TRUE(w.undo_stack.empty());
    w._text_style_changed({{QStringLiteral("font_size"), size + 10}});
    ASSERT_EQ(w.undo_stack.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<TextStep>(w.undo_stack.back().step));
    // A locked text layer is left alone.
    scene().active_layer().locked = true;
    w._text_style_changed({{QStringLiteral("font_size"), size + 20}});
    EXPECT_EQ(w.undo_stack.size(), 1u);
}

// History from before the new layer must not be able to lose it, or the stroke painted on it, when
// the user goes back and forth.
TEST_F(LayersTest, AddingALayerKeepsItAndItsStrokesThroughUndoAndRedo) {
    MainWindow& w = window();
    w._add_layer_mask();
    ASSERT_EQ(w.undo_stack.size(), 1u);
    w._add_layer();
    const QString added = scene().active_layer_id;
    const int frame = scene().current_frame;
    draw(added, frame, QRect(10, 10, 40, 40), Qt::blue);
    ASSERT_FALSE(w.undo_stack.empty());
    // Does not assume how many entries adding a layer leaves on the stack. The result must hold
    // after four steps back and four forward, even if fewer are recorded.
    for (int i = 0; i < 4; ++i) w._undo();
    for (int i = 0; i < 4; ++i) w._redo();
    ASSERT_NE(scene().layer(added), nullptr);
    const ImageHandle image = scene().display_image(frame, added);
    ASSERT_TRUE(image);
    // The rectangle covers 10 to 49 in both directions, so (20, 20) lies well inside the stroke.
    EXPECT_EQ(QColor(image->pixel(20, 20)), QColor(Qt::blue));
}

// Starts with B on top and active, and -1 moves it one place down to the bottom. The reported
// order is top first, so "B, a" puts B back at the end of layers. Neither step writes to the
// status bar.
TEST_F(LayersTest, MoveAndReorderChangeTheStack) {
    const QString a = scene().layers.front()->id;
    const QString b = add_raster(QStringLiteral("B"));
    window()._sync_layers();
    window()._move_layer(-1);
    EXPECT_EQ(scene().layers.front()->id, b);
    // The list's drag report, as the panel relays it.
    Q_EMIT list().order_changed({"layer:" + b, "layer:" + a});
    EXPECT_EQ(scene().layers.back()->id, b);
    EXPECT_EQ(row_tokens(), (QStringList{"layer:" + b, "layer:" + a}));
    EXPECT_TRUE(status().isEmpty());
}

// The mask entry was recorded before the text layer existed. Only the canvas's signal may empty
// the stack; the plain _sync_layers() in between must not.
TEST_F(LayersTest, TextLayerAddedByTheCanvasDropsTheSnapshotEntries) {
    MainWindow& w = window();
    w._add_layer_mask();
    ASSERT_EQ(w.undo_stack.size(), 1u);
    // Other rebuilds keep the history.
    w._sync_layers();
    EXPECT_EQ(w.undo_stack.size(), 1u);
    scene().add_text_layer();
    Q_EMIT w.canvas->layer_structure_changed();
    EXPECT_TRUE(w.undo_stack.empty());
    EXPECT_EQ(row_tokens().front(), "layer:" + scene().active_layer_id);
}

// The key must act on the selected layer row and not reach the painted content of the layer below.
TEST_F(LayersTest, DeleteKeyInTheListDeletesTheLayerAndLeavesThePixels) {
    const QString base = scene().active_layer_id;
    const int frame = scene().current_frame;
    draw(base, frame, QRect(0, 0, 64, 64), Qt::green);
    const QString top = add_raster(QStringLiteral("Top"));
    window()._sync_layers();
    select_rows({"layer:" + top});
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The event goes straight to the list, since the window is never shown and focus cannot be
    // relied on. sendEvent() runs at once and does not take ownership, so an event on the stack is
    // fine.
    QApplication::sendEvent(&list(), &press);
    ASSERT_EQ(scene().layers.size(), 1u);
    EXPECT_EQ(scene().layers.front()->id, base);
    EXPECT_EQ(status(), QStringLiteral("Deleted 1 layer"));
    const ImageHandle image = scene().display_image(frame, base);
    ASSERT_TRUE(image);
    EXPECT_EQ(QColor(image->pixel(10, 10)), QColor(Qt::green));
}

}  // namespace
}  // namespace ov::test
