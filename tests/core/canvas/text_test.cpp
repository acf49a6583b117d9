/*
 * Drives the text tool of a RasterCanvas over a small RasterProject and checks three things after
 * each interaction: the layer's TextData, the HistoryCommands emitted and the composited image.
 * The fixture gathers the canvas signals into plain containers that the tests read and, between
 * cases, clear. Text enters through the inline QPlainTextEdit that edit_active_text opens, and the
 * box is dragged through _begin_text, _move_text and _finish_text, in that order. Both paths
 * change the layer live and are expected to emit one command at the end, holding the state before
 * and after as JSON. CanvasProbe gives access to the canvas's internal text state.
 */
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <cmath>
#include <functional>
#include <variant>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

// A text layer at (40, 50) with a 100 x 40 box on a 320 x 240 scene, the
// canvas in the text tool. The layer's handles: rotation (90, 18), scale (140, 90).
class CanvasText : public ::testing::Test {
protected:
    // The signals are connected last, so whatever adding the layer and switching the tool emit
    // stays out of the recorded lists. A test therefore starts with empty commands, statuses and
    // changed, and a structure_changes of 0.
    void SetUp() override {
        canvas.resize(640, 480);
        ASSERT_TRUE(project.add_text_layer(QPointF(40, 50)));
        text_id = project.active_layer_id;
        TextData& data = text_layer().text_data;
        data.box_width = 100;
        data.box_height = 40;
        data.font_size = 20;
        // The fields above are written straight into the layer, so the project is told of the
        // change here. The other places in these tests that write text_data by hand do the same.
        project.touch_layer(text_id);
        canvas.set_tool_mode(QStringLiteral("text"));
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::content_changed, [this](int frame) { changed.push_back(frame); });
        QObject::connect(&canvas, &RasterCanvas::layer_structure_changed, [this] { ++structure_changes; });
    }

    // Looks the layer up by id on each call, so it still finds it after other layers are added.
    // The result is dereferenced unchecked: the layer must exist, so do not call this once a test
    // has deleted it.
    Layer& text_layer() { return *project.layer(text_id); }
    // Null when no editor is open. Ask again after each step that may close the editor instead of
    // keeping the pointer.
    QPlainTextEdit* editor() { return CanvasProbe::text(canvas).text_editor.data(); }

    // The one text step emitted so far.
    const TextStep& only_text_step() {
        // ASSERT macros need a function returning void, so these checks are non-fatal; at(0) then
        // throws on an empty list instead of reading past its end. The returned reference points
        // into commands and dies when that vector is cleared or grows.
        EXPECT_EQ(commands.size(), 1u);
        const TextStep* step = std::get_if<TextStep>(&commands.at(0).step);
        EXPECT_NE(step, nullptr);
        return *step;
    }

    // The main window's reading of one side of a text command.
    void apply_text_state(const QString& layer_id, const Json& state) {
        Layer* layer = project.layer(layer_id);
        ASSERT_NE(layer, nullptr);
        // The whole TextData is rebuilt from JSON, so a field left out of the command's state
        // would show up as a difference in the comparisons made by expect_undo_redo_exact.
        layer->text_data = TextData::from_json(state);
        project.touch_layer(layer_id);
    }

    // Undo gives back the before state exactly, redo the after state.
    void expect_undo_redo_exact(const TextStep& step) {
        // Taken from the live layer, so this must be called while the layer still holds the result
        // of the edit. The helper ends on the redo, which leaves that same state behind for later
        // composite checks.
        const Json after = text_layer().text_data.to_json();
        EXPECT_EQ(step.after, after);
        apply_text_state(step.layer, step.before);
        EXPECT_EQ(text_layer().text_data.to_json(), step.before);
        apply_text_state(step.layer, step.after);
        EXPECT_EQ(text_layer().text_data.to_json(), after);
    }

    // Declared before the canvas, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse, so the project outlives the canvas.
    RasterProject project{320, 240};
    RasterCanvas canvas{&project};
    QString text_id;
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    // The frame numbers passed to content_changed, in the order of emission.
    std::vector<int> changed;
    int structure_changes = 0;
};

TEST_F(CanvasText, TypingChangesTheLayerLiveAndCommitsOneCommand) {
    const Json initial = text_layer().text_data.to_json();
    ASSERT_TRUE(canvas.edit_active_text());
    EXPECT_EQ(statuses.back(), "Editing text. Ctrl+Enter commits; Esc cancels.");
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->parentWidget(), &canvas);
    // The editor opens with the whole text selected, so the first key replaces \"Text\" instead of
    // adding to it. That is why a single A leaves just \"a\" in the layer.
    EXPECT_EQ(editor()->textCursor().selectedText(), "Text");
    EXPECT_EQ(CanvasProbe::text(canvas)._text_layer_id, text_id);

    QTest::keyClick(editor(), Qt::Key_A);
    EXPECT_EQ(text_layer().text_data.text, "a");
    EXPECT_TRUE(project.modified);
    QTest::keyClicks(editor(), "bc");
    QTest::keyClick(editor(), Qt::Key_Return);
    QTest::keyClick(editor(), Qt::Key_D);
    EXPECT_EQ(text_layer().text_data.text, "abc\nd");
    EXPECT_TRUE(commands.empty()) << "a plain Return only starts a line";
    // The canvas must already show the typed text while the edit is still open, not just after the
    // commit.
    EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));

    // With Ctrl held, Return closes the editor and adds no line: the committed text below is still
    // \"abc\\nd\".
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(CanvasProbe::text(canvas)._text_layer_id.isEmpty());
    const TextStep& step = only_text_step();
    EXPECT_EQ(commands[0].type(), "text");
    EXPECT_FALSE(commands[0].label.has_value());
    EXPECT_EQ(step.layer, text_id);
    // The before state dates from the opening of the editor, so the whole typing session is undone
    // in one step and not key by key.
    EXPECT_EQ(step.before, initial);
    EXPECT_EQ(step.after["text"], "abc\nd");
    EXPECT_EQ(changed.back(), 1);
    expect_undo_redo_exact(step);
    EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
}

// How the editor ends: the keys that close it, the focus loss and the public close.
TEST_F(CanvasText, EditorEndsByCommitOrCancel) {
    // One way to end an edit. The end function gets both the editor and the canvas because some
    // cases act on the widget and others on the canvas.
    struct Case {
        const char* name;
        std::function<void(QPlainTextEdit*, RasterCanvas&)> end;
        bool committed;
    };
    const std::vector<Case> cases{
        {"Ctrl+Return", [](QPlainTextEdit* e, RasterCanvas&) { QTest::keyClick(e, Qt::Key_Return, Qt::ControlModifier); },
         true},
        {"Ctrl+keypad Enter",
         [](QPlainTextEdit* e, RasterCanvas&) {
             QTest::keyClick(e, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
         },
         true},
        {"focus out",
         [](QPlainTextEdit* e, RasterCanvas&) {
             // The event is sent by hand, so the case does not depend on the test window really
             // having the focus. sendEvent delivers it at once, and the commit is done when it
             // returns.
             QFocusEvent event(QEvent::FocusOut, Qt::MouseFocusReason);
             QCoreApplication::sendEvent(e, &event);
         },
         true},
        {"finish_text_edit", [](QPlainTextEdit*, RasterCanvas& c) { c.finish_text_edit(); }, true},
        {"leaving the tool", [](QPlainTextEdit*, RasterCanvas& c) { c.set_tool_mode(QStringLiteral("draw")); }, true},
        {"Escape", [](QPlainTextEdit* e, RasterCanvas&) { QTest::keyClick(e, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed on every round, since the case that leaves the tool ends with the canvas in the
        // draw tool.
        canvas.set_tool_mode(QStringLiteral("text"));
        commands.clear();
        const Json before = text_layer().text_data.to_json();
        ASSERT_TRUE(canvas.edit_active_text());
        QTest::keyClicks(editor(), "Hello");
        ASSERT_EQ(text_layer().text_data.text, "Hello");
        c.end(editor(), canvas);
        EXPECT_EQ(editor(), nullptr);
        if (c.committed) {
            ASSERT_EQ(commands.size(), 1u);
            const TextStep& step = only_text_step();
            EXPECT_EQ(step.before, before);
            EXPECT_EQ(step.after["text"], "Hello");
            expect_undo_redo_exact(step);
        } else {
            // Escape takes back the live changes as well: the layer already held \"Hello\" and
            // must return to its full earlier state, with no command to undo.
            EXPECT_TRUE(commands.empty());
            EXPECT_EQ(text_layer().text_data.to_json(), before);
        }
        EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
        // Puts \"Text\" back for the next case. Otherwise \"Hello\" would be typed over \"Hello\",
        // the edit would end as it began, and a committing case would record no command.
        apply_text_state(text_id, before);
    }
}

// Whether a command is due depends on comparing the state at the start with the state at the end,
// not on whether anything was typed in between.
TEST_F(CanvasText, TextEndingAsItBeganRecordsNothing) {
    ASSERT_TRUE(canvas.edit_active_text());
    QTest::keyClicks(editor(), "x");
    // The layer went from \"Text\" to \"x\"; this brings the editor's text back to its starting
    // value before the commit.
    editor()->setPlainText(QStringLiteral("Text"));
    canvas.finish_text_edit();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(commands.empty());
}

// Swapping the project in mid-edit acts as a cancel: \"lost\" was already in the old project's
// layer and must be rolled back there.
TEST_F(CanvasText, ReplacingTheProjectRestoresTheTextWithoutACommand) {
    ASSERT_TRUE(canvas.edit_active_text());
    QTest::keyClicks(editor(), "lost");
    RasterProject other(320, 240);
    canvas.set_project(&other);
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(text_layer().text_data.text, "Text");
    EXPECT_TRUE(commands.empty());
    // The other project is a local and dies at the end of this test, before the fixture's canvas,
    // so the canvas must not be left pointing at it.
    canvas.set_project(&project);
}

TEST_F(CanvasText, LayerDeletedWhileEditingClosesWithoutCommand) {
    ASSERT_TRUE(project.add_layer());
    // add_layer makes the new layer the active one, so the text layer is chosen again;
    // edit_active_text works on the active layer.
    project.active_layer_id = text_id;
    ASSERT_TRUE(canvas.edit_active_text());
    QTest::keyClicks(editor(), "gone");
    ASSERT_EQ(project.delete_layers({text_id}).size(), 1);
    // The edited id now leads to no layer. The commit has to close the editor all the same, with
    // nothing to compare and nothing to record.
    canvas.finish_text_edit();
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(commands.empty());
}

// Box drags by press, moves and release, each one undoable command.
TEST_F(CanvasText, BoxDragsMoveRotateAndScale) {
    // How the expected values arise. Move: (60, 60) to (80, 75) is a shift of (20, 15), so (40,
    // 50) becomes (60, 65). Rotate: the handle lies at (50, -32) from the centre and ends at (32,
    // 50), a quarter turn clockwise with y pointing down. Scale: the corner offset (100, 40)
    // becomes (300, 120), factor 3.
    struct Case {
        const char* name;
        double start_scale;
        QPointF press;
        QPointF release;
        // The limits, worked out. An offset of (0.01, 0.004) is a factor of 0.0001 and is raised
        // to 0.02; a factor of 200 is cut to 100. In the last case the factor of 80 is itself
        // allowed, but 2 x 80 = 160 exceeds the range of the stored scale, so that stops at 100.
        double x, y, rotation, scale_x, scale_y;
    };
    // Rotation centre (40, 50); rotation handle (90, 18); scale handle (140, 90)
    // at scale 1, (240, 130) at scale 2.
    const std::vector<Case> cases{
        {"move", 1.0, {60, 60}, {80, 75}, 60, 65, 0, 1, 1},
        {"rotate a quarter turn", 1.0, {90, 18}, {40 + 32, 50 + 50}, 40, 50, 90, 1, 1},
        {"scale 3x about the top-left corner", 1.0, {140, 90}, {40 + 300, 50 + 120}, 40, 50, 0, 3, 3},
        {"scale factor capped at 100", 1.0, {140, 90}, {40 + 100 * 200, 50 + 40 * 200}, 40, 50, 0, 100, 100},
        {"scale factor floored at 0.02", 1.0, {140, 90}, {40.01, 50.004}, 40, 50, 0, 0.02, 0.02},
        {"scales stay within the record's range", 2.0, {240, 130}, {40 + 200 * 80, 50 + 80 * 80}, 40, 50, 0, 100,
         100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        changed.clear();
        TextData& data = text_layer().text_data;
        // The previous case left the box moved, turned or scaled, so the placement is reset before
        // the before state is taken.
        data.x = 40;
        data.y = 50;
        data.rotation = 0;
        data.scale_x = data.scale_y = c.start_scale;
        project.touch_layer(text_id);
        const Json before = data.to_json();

        canvas._begin_text(c.press);
        ASSERT_FALSE(CanvasProbe::text(canvas)._text_interaction.isEmpty());
        // A stop halfway shows that a move is measured from the press and not from the last move;
        // otherwise the factor of the first step would be applied again in the second.
        canvas._move_text((c.press + c.release) / 2.0);
        canvas._move_text(c.release);
        EXPECT_NEAR(data.x, c.x, 1e-9);
        EXPECT_NEAR(data.y, c.y, 1e-9);
        EXPECT_NEAR(data.rotation, c.rotation, 1e-9);
        EXPECT_NEAR(data.scale_x, c.scale_x, 1e-9);
        EXPECT_NEAR(data.scale_y, c.scale_y, 1e-9);
        EXPECT_TRUE(commands.empty()) << "one command per drag, at release";
        canvas._finish_text();

        EXPECT_TRUE(CanvasProbe::text(canvas)._text_interaction.isEmpty());
        EXPECT_EQ(editor(), nullptr);
        const TextStep& step = only_text_step();
        EXPECT_EQ(step.layer, text_id);
        EXPECT_EQ(step.before, before);
        // Exactly one content_changed for the whole drag, although the layer's data changed on
        // both moves.
        EXPECT_EQ(changed, std::vector<int>{1});
        expect_undo_redo_exact(step);
        EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
    }
}

// Position, then rotation, then the text's own scale: a quarter turn with
// uneven scales puts the box and both handles where the text is rendered,
// and the handles answer presses there.
TEST_F(CanvasText, BoxGeometryFollowsTheTextPlacement) {
    TextData& data = text_layer().text_data;
    data.rotation = 90;
    data.scale_x = 2;
    data.scale_y = 0.5;
    project.touch_layer(text_id);

    const RasterCanvas::TextGeometry geometry = canvas._text_geometry(text_layer());
    // Scaled, the box is 200 x 20. A quarter turn takes (x, y) to (-y, x), so the top right corner
    // (200, 0) lands at (0, 200) from the position, which is (40, 250), and the bottom right (200,
    // 20) at (20, 250). Turning before scaling would give other corners, since the two scales
    // differ.
    const std::vector<QPointF> corners{{40, 50}, {40, 250}, {20, 250}, {20, 50}};
    // At least four, because a closed polygon may repeat its first point at the end.
    ASSERT_GE(geometry.polygon.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(geometry.polygon.at(i).x(), corners[i].x(), 1e-9) << "corner " << i;
        EXPECT_NEAR(geometry.polygon.at(i).y(), corners[i].y(), 1e-9) << "corner " << i;
    }
    EXPECT_NEAR(geometry.scale_handle.x(), 20, 1e-9);
    EXPECT_NEAR(geometry.scale_handle.y(), 250, 1e-9);
    // 32 layer pixels off the middle of the top edge (40, 150), along the text's own up.
    EXPECT_NEAR(geometry.rotation_handle.x(), 72, 1e-9);
    // The text's own up, (0, -1), turns into (1, 0), so the 32 units go to x and y stays at 150.
    // Neither scale affects that distance.
    EXPECT_NEAR(geometry.rotation_handle.y(), 150, 1e-9);

    const struct {
        QPointF press;
        const char* interaction;
    } presses[] = {{{72, 150}, "rotate"}, {{20, 250}, "scale"}, {{30, 200}, "move"}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.interaction);
        // Press and release with no move between them: the kind of drag is chosen at the press,
        // and the release must record nothing.
        canvas._begin_text(p.press);
        EXPECT_EQ(CanvasProbe::text(canvas)._text_interaction, p.interaction);
        canvas._finish_text();
    }
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(commands.empty());
}

TEST_F(CanvasText, DragThatReturnsToItsStartRecordsNothing) {
    canvas._begin_text(QPointF(60, 60));
    canvas._move_text(QPointF(90, 70));
    // Back at the press point the offset is (0, 0), so x returns from 70 to exactly 40 and the
    // release finds no change.
    canvas._move_text(QPointF(60, 60));
    canvas._finish_text();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(text_layer().text_data.x, 40);
}

TEST_F(CanvasText, RotationHandleWinsOverAnOverlappingScaleHandle) {
    // A flat, narrow box brings both handles within the tolerance of one press.
    TextData& data = text_layer().text_data;
    // The box shrinks to 5 x 2 units while the rotation handle keeps its 32 units of distance. The
    // handles then lie near (42.5, 18) and (45, 52), about 34 units apart.
    data.scale_x = 0.05;
    data.scale_y = 0.05;
    project.touch_layer(text_id);
    canvas.zoom = 0.1;
    const RasterCanvas::TextGeometry geometry = canvas._text_geometry(text_layer());
    // Ten screen pixels expressed in layer units, so zooming out widens the reach of a press. The
    // lower bound keeps the division away from zero.
    const double tolerance = 10.0 / std::max(0.02, canvas.view_scale());
    // The midpoint is equally far from both handles, so nearness cannot settle the matter and just
    // the order of the hit tests decides. One distance check below thus covers both handles.
    const QPointF press = (geometry.rotation_handle + geometry.scale_handle) / 2.0;
    ASSERT_LE(std::hypot(press.x() - geometry.scale_handle.x(), press.y() - geometry.scale_handle.y()), tolerance);
    canvas._begin_text(press);
    EXPECT_EQ(CanvasProbe::text(canvas)._text_interaction, "rotate");
    canvas._finish_text();
}

TEST_F(CanvasText, PressOutsideTheBoxOpensTheEditorOnTheLayer) {
    const size_t layers = project.layers.size();
    // The box spans 40 to 140 by 50 to 90, so this point misses it and both handles. As the active
    // layer is a text layer, it is edited and no second one is made.
    canvas._begin_text(QPointF(250, 200));
    EXPECT_TRUE(CanvasProbe::text(canvas)._text_interaction.isEmpty());
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(CanvasProbe::text(canvas)._text_layer_id, text_id);
    EXPECT_EQ(project.layers.size(), layers);
    EXPECT_EQ(structure_changes, 0);
}

TEST_F(CanvasText, PressOnARasterLayerCreatesATextLayer) {
    ASSERT_TRUE(project.add_layer());
    const QString raster_id = project.active_layer_id;
    const size_t layers = project.layers.size();
    // The half-transparent alpha must not reach the text: the layer stores \"#FF8800\", the colour
    // without it.
    canvas.set_color(QColor(0xFF, 0x88, 0x00, 0x80));
    canvas._begin_text(QPointF(100, 200));

    ASSERT_EQ(project.layers.size(), layers + 1);
    Layer& added = project.active_layer();
    EXPECT_NE(added.id, raster_id);
    EXPECT_EQ(added.layer_type, "text");
    EXPECT_EQ(added.text_data.x, 100);
    EXPECT_EQ(added.text_data.y, 200);
    EXPECT_EQ(added.text_data.color, "#FF8800");
    EXPECT_EQ(structure_changes, 1);
    // At this point the new layer has been announced through layer_structure_changed and not
    // through an undo command.
    EXPECT_TRUE(commands.empty());
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(CanvasProbe::text(canvas)._text_layer_id, added.id);
    EXPECT_EQ(editor()->textCursor().selectedText(), added.text_data.text);
    EXPECT_IMAGES_EQ(settled_composite(canvas), project.composite(1));
}

TEST_F(CanvasText, LayerLimitRefusesANewTextLayer) {
    // Adds layers until the project refuses, which leaves a raster layer active. A press there
    // would normally create a text layer.
    while (project.add_layer()) {
    }
    ASSERT_EQ(static_cast<int>(project.layers.size()), MAX_LAYERS);
    canvas._begin_text(QPointF(100, 100));
    EXPECT_EQ(statuses.back(), "Maximum layer count reached");
    EXPECT_EQ(static_cast<int>(project.layers.size()), MAX_LAYERS);
    EXPECT_EQ(project.active_layer().layer_type, "raster");
    EXPECT_EQ(structure_changes, 0);
    EXPECT_EQ(editor(), nullptr);
}

// A lock of the layer itself or of its group refuses both ways in.
TEST_F(CanvasText, LockedTextLayerRefuses) {
    for (const bool by_group : {false, true}) {
        SCOPED_TRACE(by_group ? "group locked" : "layer locked");
        if (by_group) {
            // The first round locked the layer itself. Clearing that leaves the group's lock as
            // the sole reason for a refusal in this round.
            text_layer().locked = false;
            const QString group_id = project.create_group();
            ASSERT_EQ(project.assign_layers_to_group({text_id}, group_id), 1);
            project.group(group_id)->locked = true;
        } else {
            text_layer().locked = true;
        }
        project.active_layer_id = text_id;
        const Json before = text_layer().text_data.to_json();

        EXPECT_FALSE(canvas.edit_active_text());
        EXPECT_EQ(statuses.back(), "Select an unlocked text layer");
        EXPECT_EQ(editor(), nullptr);

        canvas._begin_text(QPointF(60, 60));
        EXPECT_EQ(statuses.back(), "Active text layer is locked");
        EXPECT_TRUE(CanvasProbe::text(canvas)._text_interaction.isEmpty());
        // A refused press starts no interaction, so the move and the release that still follow it
        // must do nothing.
        canvas._move_text(QPointF(90, 90));
        canvas._finish_text();
        EXPECT_EQ(text_layer().text_data.to_json(), before);
        EXPECT_TRUE(commands.empty());
    }
}

TEST_F(CanvasText, EditorFontAndGeometryFollowTheView) {
    ASSERT_TRUE(canvas.edit_active_text());
    const double scale = canvas.view_scale();
    // The cast drops the fraction, so the pixel size is the font size times the view scale,
    // rounded down.
    EXPECT_EQ(editor()->font().pixelSize(), static_cast<int>(20 * scale));
    const QRectF box = canvas.canvas_transform().mapRect(QRectF(40, 50, 100, 40));
    // The editor sits two widget pixels inside the mapped box. toAlignedRect then grows the result
    // to whole pixels that cover it.
    EXPECT_EQ(editor()->geometry(), box.adjusted(2, 2, -2, -2).toAlignedRect());

    // Zoomed far out: the font stays readable and the editor usable.
    canvas._set_zoom_around(QPointF(320, 240), 0.1);
    EXPECT_EQ(editor()->font().pixelSize(), 10);
    EXPECT_GE(editor()->width(), 80);
    EXPECT_GE(editor()->height(), 32);

    // A box scrolled out of view keeps the editor inside the widget.
    canvas.zoom = 1.0;
    // Writing zoom and pan directly does not move the editor, hence the explicit sync_text_editor;
    // _set_zoom_around above needed no such call.
    canvas.pan = QPointF(5000, 5000);
    canvas.sync_text_editor();
    EXPECT_TRUE(canvas.rect().contains(editor()->geometry()));
    EXPECT_EQ(editor()->size(), QSize(80, 32));
}

TEST_F(CanvasText, FrameOverlayShowsInTheTextToolOnly) {
    const QColor rotation_color(0xF0, 0xC8, 0x4F);
    const QColor scale_color(0x2A, 0xC7, 0xDE);
    const RasterCanvas::TextGeometry geometry = canvas._text_geometry(text_layer());
    // The handles are given in layer coordinates and are mapped to widget pixels, so the samples
    // are taken at their centres.
    const QPoint rotation_at = canvas.canvas_transform().map(geometry.rotation_handle).toPoint();
    const QPoint scale_at = canvas.canvas_transform().map(geometry.scale_handle).toPoint();

    QImage shown = paint_viewport_image(canvas);
    EXPECT_EQ(shown.pixelColor(rotation_at), rotation_color);
    EXPECT_EQ(shown.pixelColor(scale_at), scale_color);

    canvas.set_tool_mode(QStringLiteral("draw"));
    QImage hidden = paint_viewport_image(canvas);
    EXPECT_NE(hidden.pixelColor(rotation_at), rotation_color);
    EXPECT_NE(hidden.pixelColor(scale_at), scale_color);
}

// Sends the editor a focus loss while the canvas's children are deleted, as
// moving the focus away from a dying widget does.
class FocusLossOnDestruction : public QObject {
public:
    using QObject::QObject;
    // Becomes null by itself if the editor is deleted first; the destructor then sends nothing.
    QPointer<QPlainTextEdit> editor;
    ~FocusLossOnDestruction() override {
        if (!editor) return;
        QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(editor.data(), &event);
    }
};

TEST_F(CanvasText, EditorFocusLossWhileTheCanvasIsDestroyedReachesNoCanvas) {
    auto* owned = new RasterCanvas(&project);
    owned->resize(640, 480);
    owned->set_tool_mode(QStringLiteral("text"));
    // Made before the edit opens, so it comes ahead of the editor among the canvas's children. Qt
    // deletes children in that order, and the editor is still alive when this destructor sends it
    // the event.
    auto* focus_loss = new FocusLossOnDestruction(owned);
    ASSERT_TRUE(owned->edit_active_text());
    focus_loss->editor = CanvasProbe::text(*owned).text_editor;
    QTest::keyClicks(focus_loss->editor.data(), "kept");
    // The children go after the RasterCanvas part has been destroyed, so a focus handler that
    // still called into the canvas would use a dead object.
    delete owned;
    // The typed text was already in the layer, and destroying the canvas does not roll it back as
    // a cancel would.
    EXPECT_EQ(text_layer().text_data.text, "kept");
}

}  // namespace
}  // namespace ov::test
