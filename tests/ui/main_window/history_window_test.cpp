/*
 * Checks that undo and redo restore the whole scene, by comparing fingerprints taken before and
 * after an edit. A table sends many kinds of edit through one routine that undoes, redoes and
 * undoes again. The remaining tests cover what a plain round trip misses: locks, deleted layers,
 * open strokes, failing entries and the removal of snapshot entries. The fixture does not build
 * its scene by itself, so a test has to call reset_scene before it uses the layer ids.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPainterPath>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "core/timeline/timeline_engine.h"
#include "support/canvas_helpers.h"
#include "support/raster_history.h"
#include "ui/main_window/history_fixture.h"

namespace ov::test {
namespace {

// The active layer keeps drawings at 1, 5 and 9; a second layer one at 1.
class HistoryRoundTrip : public HistoryWindowTest {
public:
    // Also fills in the two layer ids, which belong to the new project and are out of date after
    // the next reset.
    void reset_scene() {
        w()._replace_project(std::make_unique<RasterProject>(192, 128));
        // Encodes finishing between two snapshots would count as changes.
        scene().background_encodes = false;
        scene().add_layer();
        other = scene().layers.front()->id;
        active = scene().active_layer_id;
        paint_key_rect(scene(), 1, other, QRect(0, 0, 30, 30), Qt::darkGreen);
        for (int frame : {1, 5, 9}) {
            // Position and colour both depend on the frame (x 4, 20 and 36, red 20, 100 and 180),
            // so a drawing restored to the wrong frame can be told apart.
            paint_key_rect(scene(), frame, active, QRect(frame * 4, 10, 20, 20), QColor(20 * frame, 40, 90));
        }
        scene().commit(FrameKey{5, active});
        w().timeline_engine->set_frame(1);
        // Cleared last, so that the tests count only their own entries.
        w().undo_stack.clear();
        w().redo_stack.clear();
    }

    // A drawing at frame 1 with an off-canvas tile left of the canvas.
    void held_drawing_with_tile() {
        ImageHandle tile = scene().edit_offcanvas_tile(1, active, -1, 0);
        tile->fill(QColor(0, 0, 255));
        // The fill writes straight into the image, so the scene has to be told that the tile
        // changed.
        scene().mark_offcanvas_dirty(1, active, -1, 0);
        scene().layer(active)->alpha_locked = true;
        // Frame 3 has no key of its own and shows the drawing held from frame 1. An edit made here
        // must first copy that drawing into a new key.
        w().timeline_engine->set_frame(3);
    }

    // A null prepare means that the fresh scene is used as it is. The edit must push exactly one
    // entry and must change the fingerprint.
    struct Row {
        const char* name;
        std::function<void(HistoryRoundTrip&)> prepare;
        std::function<void(HistoryRoundTrip&)> edit;
    };

    // The second undo matters: it shows that redo left an entry that can be undone again, not just
    // a scene that looks right.
    void run_row(const Row& row) {
        SCOPED_TRACE(row.name);
        reset_scene();
        if (row.prepare) row.prepare(*this);
        const QString before = fingerprint();
        // Counted after prepare, so that entries pushed by the preparation are left out.
        const std::size_t entries = w().undo_stack.size();
        row.edit(*this);
        // A failed assertion here returns from this function only, so the rows that follow still
        // run.
        ASSERT_EQ(w().undo_stack.size(), entries + 1);
        const QString after = fingerprint();
        // Without a visible change the comparisons after undo would pass without proving anything.
        ASSERT_NE(after, before);
        w()._undo();
        EXPECT_EQ(status(), "Undo complete");
        EXPECT_EQ(fingerprint(), before);
        EXPECT_EQ(w().redo_stack.size(), 1u);
        w()._redo();
        EXPECT_EQ(status(), "Redo complete");
        EXPECT_EQ(fingerprint(), after);
        w()._undo();
        EXPECT_EQ(fingerprint(), before);
    }

    QString active;
    QString other;
};

TEST_F(HistoryRoundTrip, EveryEntryTypeUndoesAndRedoesTheWholeScene) {
    using F = HistoryRoundTrip;
    // Most rows call the window or the canvas, which record the edit themselves. The colour, text
    // and layer transform rows change the scene directly and then push a matching entry by hand,
    // so what they test is how such an entry is replayed.
    const std::vector<Row> rows = {
        {"stroke on an existing key", nullptr,
         [](F& f) {
             f.stroke({20, 40}, {150, 90});
         }},
        {"stroke creating a key", [](F& f) { f.w().timeline_engine->set_frame(3); },
         [](F& f) {
             f.stroke({20, 40}, {150, 90});
         }},
        {"stroke reaching off the canvas", nullptr,
         [](F& f) {
             // The stroke ends at x -60, past the left edge, so undo must also restore what lies
             // outside the canvas.
             f.stroke({60, 40}, {-60, 40});
         }},
        {"alpha-locked stroke copying a held drawing and its tiles", [](F& f) { f.held_drawing_with_tile(); },
         [](F& f) {
             f.stroke({10, 20}, {80, 20});
         }},
        {"crop copying a held drawing without its tiles", [](F& f) { f.held_drawing_with_tile(); },
         [](F& f) {
             QPainterPath area;
             area.addRect(QRectF(0, 0, 10, 40));
             CanvasProbe::selection(*f.w().canvas).selection_path = area;
             // An assertion inside a lambda leaves only the lambda. If the crop fails, run_row
             // then stops at its entry count, and the joined status texts tell why.
             ASSERT_TRUE(f.w().canvas->crop_active_layer_to_selection()) << f.statuses.join(" | ").toStdString();
         }},
        {"colour adjustments", nullptr,
         [](F& f) {
             Layer& layer = *f.scene().layer(f.active);
             // Taken before the field is changed, because the entry needs both states to go either
             // way.
             const Json before = layer.color_adjustments.to_json();
             layer.color_adjustments.exposure = 1.5;
             HistoryCommand entry;
             entry.step = ColourStep{f.active, 1, before, layer.color_adjustments.to_json()};
             f.w()._push_undo(entry);
         }},
        {"text", [](F& f) { ASSERT_TRUE(f.scene().add_text_layer()); },
         [](F& f) {
             const QString id = f.scene().active_layer_id;
             const Json before = f.scene().layer(id)->text_data.to_json();
             ASSERT_TRUE(f.scene().update_text_layer(id, {{QStringLiteral("text"), QStringLiteral("Changed")}}));
             HistoryCommand entry;
             entry.step = TextStep{id, before, f.scene().layer(id)->text_data.to_json()};
             f.w()._push_undo(entry);
         }},
        {"a layer transform key", nullptr,
         [](F& f) {
             LayerTransformState moved = LayerTransformState::from_json(Json{{"translateX", 30.0}});
             ASSERT_TRUE(f.scene().set_layer_transform_key(f.active, 5, moved));
             HistoryCommand entry;
             // The empty Json stands for no key at frame 5 before the edit, so undo has to remove
             // the key, not reset it.
             entry.step = AnimationStep{QStringLiteral("layer"), f.active, 5, Json(), moved.to_json(), QString(),
                                        QStringLiteral("Linear")};
             // Brings the scene to the interpolation that the entry names as its new value, so
             // that redo arrives at the same state as the edit.
             f.scene().layer_interpolation[f.active] = QStringLiteral("Linear");
             f.w()._push_undo(entry);
         }},
        {"a mask through the design transaction", nullptr,
         [](F& f) {
             f.w()._design_transaction(QStringLiteral("add layer mask"),
                                       [&] { return f.scene().add_layer_mask(f.active); });
         }},
        {"timeline range", nullptr, [](F& f) { f.w()._set_frame_range_undo(1, 7); }},
        {"timeline length", nullptr, [](F& f) { f.w()._set_timeline_length_undo(48); }},
        {"playback range", nullptr, [](F& f) { f.w()._set_playback_range_undo(5, 40); }},
        {"project rate", nullptr, [](F& f) { f.w()._set_project_fps(30); }},
        {"playback mode", nullptr, [](F& f) { f.w()._set_playback_mode(QStringLiteral("Ping Pong")); }},
        {"delete keys", [](F& f) { f.w().timeline_engine->set_frame(5); }, [](F& f) { f.w()._delete_timeline_keys(); }},
        {"extend hold", nullptr, [](F& f) { f.w()._extend_timeline_hold(7); }},
        {"cut keys", [](F& f) { f.w().timeline_engine->set_frame(5); }, [](F& f) { f.w()._cut_keys(); }},
        {"paste keys",
         [](F& f) {
             // Copying and moving to frame 20 belong to the preparation, so the fingerprint before
             // the edit is already taken at 20 and only the paste is undone.
             f.w().timeline_engine->set_frame(5);
             f.w()._copy_keys();
             f.w().timeline_engine->set_frame(20);
         },
         [](F& f) { f.w()._paste_keys(); }},
        {"move keys", nullptr, [](F& f) { f.w()._move_timeline_keys({5}, 10); }},
        {"retime selected",
         [](F& f) {
             f.w().timeline_engine->set_selection({1, 5, 9});
         },
         [](F& f) { f.w()._retime_selected(2.0, false, true); }},
        {"drag retime", nullptr,
         [](F& f) {
             f.w()._retime_timeline_keys({1, 5, 9}, 0.5, false, true, 1);
         }},
        {"add frame", nullptr, [](F& f) { f.w()._add_frame(5); }},
        {"remove frame", nullptr, [](F& f) { f.w()._remove_frame(3); }},
        {"insert in-between", nullptr, [](F& f) { f.w()._insert_blank_inbetween(5); }},
        {"remove in-between", nullptr, [](F& f) { f.w()._remove_inbetween(3); }},
        {"loop cycle", nullptr, [](F& f) { f.w()._cycle_timeline(1); }},
        {"loop break", nullptr, [](F& f) { f.w()._break_timeline_cycle(); }},
    };
    for (const Row& row : rows) run_row(row);
}

// Adding a frame at 5 moves the current frame to 6. Undo has to bring back the frame and the
// selection as well as the drawings.
TEST_F(HistoryRoundTrip, UndoOfATransactionPutsTheFrameBackAsItWas) {
    reset_scene();
    w().timeline_engine->set_frame(5);
    w()._add_frame(5);
    EXPECT_EQ(scene().current_frame, 6);
    w()._undo();
    EXPECT_EQ(scene().current_frame, 5);
    EXPECT_EQ(w().timeline_engine->selected_frames(), QList<int>{5});
}

// The lock is lifted only for the stroke and set again before undo, so both undo and redo run on a
// locked layer. Both fingerprints are taken with the lock on, which lets them be compared
// directly.
TEST_F(HistoryRoundTrip, LocksDoNotBlockRasterUndoAndStayAsTheyWere) {
    reset_scene();
    scene().layer(active)->locked = true;
    const QString before = fingerprint();
    scene().layer(active)->locked = false;
    stroke({20, 40}, {150, 90});
    scene().layer(active)->locked = true;
    const QString after = fingerprint();
    w()._undo();
    EXPECT_EQ(fingerprint(), before);
    w()._redo();
    EXPECT_EQ(fingerprint(), after);
    EXPECT_TRUE(scene().layer(active)->locked);
}

// Undoing the entry removes the key at 5 and would leave the camera without any. The scene must
// then hold a default key at the first frame instead, with the interpolation "Ease In Out".
TEST_F(HistoryRoundTrip, UndoOfTheOnlyCameraKeyLeavesAnIdentityKeyAtTheStart) {
    reset_scene();
    scene().camera_keys.clear();
    const CameraState zoomed = CameraState::from_json(Json{{"zoom", 2.0}});
    scene().camera_keys.emplace(5, zoomed);
    HistoryCommand entry;
    // The first Json is empty because no key existed at frame 5 before the edit.
    entry.step = AnimationStep{QStringLiteral("camera"), QString(), 5, Json(), zoomed.to_json(), QString(), QString()};
    w()._push_undo(entry);
    w()._undo();
    ASSERT_EQ(scene().camera_keys.size(), 1u);
    EXPECT_EQ(scene().camera_keys.begin()->first, scene().frame_start);
    EXPECT_EQ(scene().camera_keys.begin()->second, CameraState());
    EXPECT_EQ(scene().camera_interpolation, "Ease In Out");
}

// The stroke on the deleted layer is on top of the stack. A single undo drops it and goes on to
// the stroke below, so the undo stack ends empty while redo receives one entry, not two.
TEST_F(HistoryRoundTrip, AnEntryWhoseLayerIsGoneIsDroppedAndTheNextOneUndone) {
    reset_scene();
    stroke({20, 40}, {150, 90});
    scene().active_layer_id = other;
    stroke({10, 10}, {60, 60});
    ASSERT_EQ(w().undo_stack.size(), 2u);
    scene().delete_layers({other});
    const QString without_other = fingerprint();
    w()._undo();
    EXPECT_EQ(status(), "Undo complete");
    EXPECT_TRUE(w().undo_stack.empty());
    EXPECT_EQ(w().redo_stack.size(), 1u);
    // The scene must differ from the state after the deletion, which shows that the lower stroke
    // was really undone and not just removed from the stack.
    EXPECT_NE(fingerprint(), without_other);
    w()._undo();
    EXPECT_EQ(status(), "Nothing to undo");
}

// Undo during a stroke first finishes it, which pushes its entry, and then undoes that entry. The
// scene is back at its start and the stroke can still be redone.
TEST_F(HistoryRoundTrip, AnOpenStrokeIsCommittedAndIsTheEntryUndone) {
    reset_scene();
    const QString before = fingerprint();
    RasterCanvas& canvas = *w().canvas;
    canvas._begin_draw({20, 40}, mouse_sample());
    for (int i = 1; i <= 6; ++i) {
        // Time moves on by 1/120 s per point, so the six points from x 40 to x 140 do not share
        // one time.
        clock.advance(1.0 / 120);
        canvas._continue_draw(QPointF(20 + 20 * i, 40), mouse_sample());
    }
    ASSERT_TRUE(canvas.drawing());
    w()._undo();
    EXPECT_FALSE(canvas.drawing());
    EXPECT_EQ(fingerprint(), before);
    EXPECT_EQ(w().redo_stack.size(), 1u);
}

// After a new stroke the undone one can no longer be redone, since it belonged to a scene that has
// moved on. The new entry also has to carry a size estimate above zero.
TEST_F(HistoryRoundTrip, APushClearsRedo) {
    reset_scene();
    stroke({20, 40}, {150, 90});
    w()._undo();
    ASSERT_EQ(w().redo_stack.size(), 1u);
    stroke({10, 100}, {100, 100});
    EXPECT_TRUE(w().redo_stack.empty());
    ASSERT_TRUE(w().undo_stack.back().estimated_bytes.has_value());
    EXPECT_GT(*w().undo_stack.back().estimated_bytes, 0);
    w()._redo();
    EXPECT_EQ(status(), "Nothing to redo");
}

TEST_F(HistoryRoundTrip, AnEntryFailingWithAnUnnamedErrorStaysWhereItWas) {
    // A scene whose drawings stay in its file until used; the file then goes.
    reset_scene();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.ombrevale2d"));
    scene().save(path);
    w()._replace_project(RasterProject::load(path));
    // The project was replaced by the loaded one, so the id is read again.
    active = scene().active_layer_id;
    RasterStep step;
    step.frame = 5;
    step.layer = active;
    step.before.insert_or_assign(QPoint(0, 0), QImage(128, 128, QImage::Format_ARGB32_Premultiplied));
    // Both sides are equal because the entry is never meant to be applied; finding the drawing
    // fails first.
    step.after = step.before;
    HistoryCommand entry;
    entry.step = step;
    w()._push_undo(entry);
    ASSERT_TRUE(QFile::remove(path));
    // The backup goes too, so that it cannot stand in for the missing file. The result is ignored
    // because there may be no backup to remove.
    QFile::remove(path + QStringLiteral(".bak"));
    // A drawing that cannot be read shows empty; here finding one fails
    // with an error no rule names.
    scene().unreadable_found = [] { throw std::runtime_error("the drawing could not be read"); };

    w()._undo();
    // The failed entry stays on the undo stack and does not reach redo, so the history still
    // matches the scene. The user gets exactly one critical message.
    EXPECT_EQ(w().undo_stack.size(), 1u);
    EXPECT_TRUE(w().redo_stack.empty());
    const auto shown = boxes->of_kind(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().icon, QMessageBox::Critical);
    EXPECT_TRUE(shown.front().text.startsWith(QStringLiteral("Undo failed.")));
}

// The removal of snapshot entries after a save: a stroke creates key 5, key 5
// moves to 9, key 1 moves to 5. Undo must then leave the drawing that came
// from frame 1 alone, while a stroke on another layer still undoes.
TEST_F(HistoryRoundTrip, RemovedSnapshotEntriesTakeTheEntriesThatDependOnThem) {
    reset_scene();
    // Leaves only key 1 on this layer. The stroke at 5 can then create a key, and frame 9 is free
    // for the move.
    scene().delete_keys({5, 9}, active);
    scene().active_layer_id = other;
    w().timeline_engine->set_frame(3);
    stroke({10, 60}, {90, 60});
    scene().active_layer_id = active;
    w().timeline_engine->set_frame(5);
    stroke({20, 40}, {150, 90});
    // The case depends on the stroke having created key 5: undoing such an entry takes the key
    // away again.
    ASSERT_TRUE(w().undo_stack.back().raster()->created_key.value_or(false));
    w()._move_timeline_keys({5}, 4);
    // Key 5 has moved to 9 by now, so key 1 can take its place at 5. From here on, frame 5 holds a
    // different drawing from the one the stroke entry was made for.
    w()._move_timeline_keys({1}, 4);
    ASSERT_EQ(w().undo_stack.size(), 4u);
    // Sends the last move to the redo stack and back, so that the entries are removed from a
    // history that has already been replayed.
    w()._undo();
    w()._redo();

    // Of the four entries the two moves go, and with them the stroke on key 5, which makes sense
    // only if the moves are undone first. The stroke on the other layer does not depend on them
    // and stays.
    w()._discard_archive_dependent_history();
    ASSERT_EQ(w().undo_stack.size(), 1u);
    EXPECT_EQ(w().undo_stack.front().raster()->layer, other);
    // Taken before the last undo, so that the checks below can show that neither drawing on the
    // active layer was touched.
    const std::string moved = pixels_digest(*scene().decode(5, active));
    const std::string stroked = pixels_digest(*scene().decode(9, active));
    w()._undo();
    EXPECT_EQ(status(), "Undo complete");
    // The remaining stroke had created key 3 on the other layer, so undoing it removes that key.
    EXPECT_FALSE(scene().exact(other, 3));
    ASSERT_TRUE(scene().exact(active, 5));
    EXPECT_EQ(pixels_digest(*scene().decode(5, active)), moved);
    EXPECT_EQ(pixels_digest(*scene().decode(9, active)), stroked);
    w()._undo();
    EXPECT_EQ(status(), "Nothing to undo");
}

// Edits the history does not record first drop the snapshot entries, so that
// redoing a mask no longer wipes a layer added and drawn on after it.
TEST_F(HistoryRoundTrip, AnUnrecordedLayerSurvivesUndoAndRedoOnceSnapshotsAreDropped) {
    reset_scene();
    w()._design_transaction(QStringLiteral("add layer mask"), [&] { return scene().add_layer_mask(active); });
    // Drops the mask entry but not the mask itself, which must still be there at the end.
    w()._discard_archive_dependent_history();
    // Adding the layer pushes no entry, so undo and redo know nothing about it.
    ASSERT_TRUE(scene().add_layer());
    const QString added = scene().active_layer_id;
    stroke({20, 40}, {150, 90});
    const QString drawn = fingerprint();
    // Only the stroke is left to undo. The second undo and the second redo find nothing to do and
    // must not bring the removed mask entry back.
    w()._undo();
    w()._undo();
    w()._redo();
    w()._redo();
    ASSERT_NE(scene().layer(added), nullptr);
    EXPECT_EQ(fingerprint(), drawn);
    EXPECT_TRUE(scene().has_layer_mask(active));
}

}  // namespace
}  // namespace ov::test
