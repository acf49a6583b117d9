/*
 * Runs the timing edits of a raster project (delete, copy, paste, move, hold, retime, cycle,
 * exposure and range changes) and checks where keys, drawings, tiles, transform keys and loops end
 * up. Each test builds a Scene, whose helpers place stored or unsaved content and then clear the
 * modified flag, so that a later check of the flag reflects the edit alone. A drawing's fill
 * colour is computed from the frame it was made at, so one pixel read back tells which drawing
 * arrived at a frame. Table tests also include edits that must be refused, where the keys and the
 * flag have to stay as they were.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>
#include <functional>
#include <map>
#include <set>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"
#include "support/zip_fixture.h"

namespace ov {
namespace {

// A colour that tells the drawing first made at `frame` apart from the others.
QColor colour_for(int frame) { return QColor::fromRgb((frame * 53) % 256, (frame * 29 + 40) % 256, 90, 255); }

// The side defaults to the canvas size used by Scene, so the image can be stored as a whole
// drawing and also compared directly with one decoded from PNG.
QImage filled(QColor colour, int side = 64) {
    QImage image(side, side, argb32());
    image.fill(colour);
    return image;
}

// Looks the entry up without inserting it and reads a missing one as 0. A caller can thus take the
// number before an edit and test with > afterwards, even for a frame that had no entry yet.
int revision_of(const RasterProject& scene, int frame, const QString& layer_id) {
    auto it = scene.frame_revisions.find(FrameKey{frame, layer_id});
    return it == scene.frame_revisions.end() ? 0 : it->second;
}

// Equal layer ids give equal keys, so a key built after an edit finds the entry put in under one
// built before it. The source frame is fixed because the tests tell entries apart by layer alone.
FilterCacheKey filter_key(const QString& layer_id) {
    FilterCacheKey key;
    key.source_frame = 1;
    key.layer_id = layer_id;
    return key;
}

using test::write_zip;

// One raster layer on a 64 x 64 canvas, frames 1..120. Every key drawn by the
// fixture is filled with colour_for(the frame it was drawn at).
struct Scene {
    // Must stay declared before id: members are initialised in declaration order, and id is read
    // from the project's first layer.
    RasterProject project{64, 64};
    QString id = project.layers.front()->id;

    // Replaces the layer's keys with stored (committed) drawings.
    void stored_keys(const std::vector<int>& frames, const QString& layer_id = {}) {
        // An empty id stands for the fixture's own layer; the other helpers with a layer_id
        // parameter follow the same rule.
        const QString target = layer_id.isEmpty() ? id : layer_id;
        // The list is taken by value before the loop, because clearing keys changes the set it was
        // built from. Clearing first also removes the key a new layer starts with at frame 1, so
        // stored_keys({5}) leaves 5 as the only key.
        const std::vector<int> old = project._sorted_layer_keys(target);
        for (int frame : old) project.clear_frame_key(frame, target);
        for (int frame : frames) project.set_frame_image(frame, target, filled(colour_for(frame)));
        // Clearing and storing count as edits, so the flag is reset to let a test see only what
        // its own edit does.
        project.modified = false;
    }
    // A key whose drawing exists only decoded and dirty.
    void dirty_key(int frame, const QString& layer_id = {}) {
        const QString target = layer_id.isEmpty() ? id : layer_id;
        // The fill writes straight into the decoded image, so the mark_dirty call after it is what
        // records the drawing as unsaved. No PNG exists for it until something encodes it.
        project.edit_image(frame, target)->fill(colour_for(frame));
        project.mark_dirty(frame, target);
        project.modified = false;
    }
    // A tile left of the canvas holding one colour.
    void tile(int frame, int tile_x, int tile_y, QColor colour) {
        // Works like dirty_key: the pixels are written directly, then the tile is marked unsaved.
        // Its position is counted in tiles, so tile_x -1 is the first column left of the canvas.
        project.edit_offcanvas_tile(frame, id, tile_x, tile_y)->fill(colour);
        project.mark_offcanvas_dirty(frame, id, tile_x, tile_y);
        project.modified = false;
    }
    std::vector<int> keys(const QString& layer_id = {}) {
        return project._sorted_layer_keys(layer_id.isEmpty() ? id : layer_id);
    }
    QColor colour(int frame, const QString& layer_id = {}) {
        // Drawings here are filled with one colour, so any pixel would do. A frame without a
        // stored drawing decodes to a transparent image, which is why some tests check for alpha
        // 0.
        return project.decode(frame, layer_id.isEmpty() ? id : layer_id)->pixelColor(3, 3);
    }
    QColor tile_colour(int frame, int tile_x, int tile_y) {
        return project.decode_offcanvas_tile(frame, id, tile_x, tile_y)->pixelColor(5, 5);
    }
    // Asks the stores that hold or describe pixels, not the key set. A blank key can therefore be
    // listed by keys() while this returns false, and a deleted key must make it false in every
    // store at once.
    bool has_record(int frame) {
        const FrameKey key{frame, id};
        return project.encoded.contains(key) || project.decoded.contains(key) || project.dirty.count(key) ||
               project.nonempty.count(key) || !project._offcanvas_keys_for_frame_layer(frame, id).empty();
    }
};

// ---- Delete ------------------------------------------------------------------

TEST(KeyEdits, DeleteKeysOverTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> frames;
        // The expected return value, which counts keys that really went: frames without a key and
        // repeated frames add nothing.
        int deleted;
        std::vector<int> left;
    };
    // Frame 1 keeps its key only when that is the layer's sole key. Deleting {5, 1, 5} from {1, 5}
    // must still remove both: taken in the given order, 5 would go first and leave 1 as the
    // protected sole key. The expected count of 2 also shows that the repeated 5 counts once.
    const std::vector<Case> cases = {
        {"only key at the first frame is kept", {1}, {1}, 0, {1}},
        {"only key elsewhere goes", {5}, {5}, 1, {}},
        {"first frame goes while others remain", {1, 5}, {1}, 1, {5}},
        {"the last key after the first frame went", {1, 5}, {5, 1, 5}, 2, {}},
        {"frames without keys are skipped", {1, 5, 9}, {2, 5, 7}, 1, {1, 9}},
        {"nothing given", {1, 5}, {}, 0, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        // Read after stored_keys, which may raise revisions itself, and before the edit, so the
        // later comparison covers delete_keys alone.
        std::map<int, int> before;
        for (int frame : c.frames) before[frame] = revision_of(s.project, frame, s.id);

        EXPECT_EQ(s.project.delete_keys(c.frames, s.id), c.deleted);
        EXPECT_EQ(s.keys(), c.left);
        EXPECT_EQ(s.project.modified, c.deleted > 0);
        for (int frame : c.frames) {
            // Only frames that no longer have a key must be free of records; a protected key at
            // frame 1 keeps its drawing.
            if (std::find(c.left.begin(), c.left.end(), frame) == c.left.end()) {
                EXPECT_FALSE(s.has_record(frame));
            }
            // Every given frame is touched once something went, the skipped ones too.
            EXPECT_EQ(revision_of(s.project, frame, s.id) > before[frame], c.deleted > 0) << frame;
        }
    }
}

TEST(KeyEdits, DeleteClearsEveryStoreOfTheKey) {
    Scene s;
    s.stored_keys({1});
    s.dirty_key(4);
    s.tile(4, -1, 0, Qt::red);
    const int tiles_before = s.project.offcanvas_revision;
    // With no layer given, the edit applies to the active layer, here the only one. Key 4 has an
    // unsaved drawing and an unsaved tile, so deletion has to clear decoded images, dirty marks
    // and tiles, not just encoded data.
    EXPECT_EQ(s.project.delete_keys({4}), 1);
    EXPECT_FALSE(s.has_record(4));
    EXPECT_GT(s.project.offcanvas_revision, tiles_before);
    EXPECT_EQ(s.keys(), std::vector<int>{1});
}

// ---- Copy and paste ----------------------------------------------------------

TEST(KeyEdits, CopyGivesOffsetsAndCommitsWithoutModifying) {
    Scene s;
    s.stored_keys({1, 4, 9});
    s.dirty_key(6);
    s.tile(9, -1, 0, Qt::blue);
    // The frames are given unsorted, and 7 has no key, so it is skipped. Offsets count from the
    // lowest copied key, 4: key 4 gives 0, key 6 gives 2 and key 9 gives 5.
    const KeyClipboard copied = s.project.copy_keys({9, 4, 6, 7}, s.id);

    ASSERT_EQ(copied.size(), 3u);
    std::vector<int> offsets;
    for (const auto& [offset, entry] : copied) offsets.push_back(offset);
    EXPECT_EQ(offsets, (std::vector<int>{0, 2, 5}));
    // Key 6 existed only as decoded pixels, so a PNG at offset 2 shows that copying encoded it
    // first. Without that step the clipboard would miss unsaved work.
    ASSERT_TRUE(copied.at(2).encoded.has_value());
    EXPECT_IMAGES_EQ(filled(colour_for(6)), image_from_png(*copied.at(2).encoded, 64, 64));
    // A key without tiles carries no tile map at all, rather than an empty one.
    EXPECT_FALSE(copied.at(0).offcanvas.has_value());
    ASSERT_TRUE(copied.at(5).offcanvas.has_value());
    EXPECT_EQ(copied.at(5).offcanvas->size(), 1u);
    EXPECT_FALSE(copied.at(5).offcanvas->at({-1, 0}).isEmpty());

    // The unsaved drawing and tile were encoded; no key changed.
    EXPECT_TRUE(s.project.dirty.empty());
    EXPECT_TRUE(s.project.offcanvas_dirty.empty());
    EXPECT_TRUE(s.project.encoded.contains({6, s.id}));
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 4, 6, 9}));
    EXPECT_FALSE(s.project.modified);

    // When none of the frames has a key there is no lowest key to count from, and the clipboard
    // comes back empty.
    EXPECT_TRUE(s.project.copy_keys({2, 3}, s.id).empty());
}

TEST(KeyEdits, PasteWritesAtOffsetsAndReplacesKeys) {
    Scene s;
    s.stored_keys({1, 4, 6, 9, 22});
    s.tile(9, -1, 0, Qt::blue);
    const KeyClipboard copied = s.project.copy_keys({4, 6, 9});
    // Written directly, because set_frame_range would delete the key at 22. The range now ends
    // before two of the paste targets, so pasting has to extend it.
    s.project.frame_end = 21;
    s.project.modified = false;
    // Key 22 already has a drawing, so its revision must rise when the paste replaces it;
    // otherwise images cached for the old drawing could still be taken as current.
    const int revision_22 = revision_of(s.project, 22, s.id);
    const int tiles_before = s.project.offcanvas_revision;

    // The offsets 0, 2 and 5 from keys 4, 6 and 9 are added to 20. That gives 20, 22 and 25, where
    // 22 replaces a key and 25 extends the range.
    EXPECT_EQ(s.project.paste_keys(20, copied), (std::vector<int>{20, 22, 25}));
    EXPECT_GT(s.project.offcanvas_revision, tiles_before);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 4, 6, 9, 20, 22, 25}));
    EXPECT_EQ(s.colour(20), colour_for(4));
    EXPECT_EQ(s.colour(22), colour_for(6));  // replaced
    EXPECT_EQ(s.colour(25), colour_for(9));
    EXPECT_EQ(s.tile_colour(25, -1, 0), QColor(Qt::blue));
    EXPECT_TRUE(s.project.nonempty.count({25, s.id}));
    EXPECT_EQ(s.project.frame_end, 25);
    EXPECT_GT(revision_of(s.project, 22, s.id), revision_22);
    EXPECT_TRUE(s.project.modified);

    // Pasting does not consume the payload, and targets before the first
    // frame land on it.
    EXPECT_EQ(s.project.paste_keys(-5, copied), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(s.colour(1), colour_for(9));
}

TEST(KeyEdits, PasteOfAKeyWithoutPngLeavesABlankKey) {
    Scene s;
    s.stored_keys({1, 30});
    KeyClipboard blank;
    // An entry with neither PNG nor tiles still counts as a key. Pasting it must clear the old
    // drawing at 30 instead of leaving that drawing in place.
    blank[0] = KeyClipEntry{};
    EXPECT_EQ(s.project.paste_keys(30, blank), std::vector<int>{30});
    EXPECT_FALSE(s.has_record(30));
    EXPECT_EQ(s.colour(30).alpha(), 0);
}

// ---- Move --------------------------------------------------------------------

TEST(KeyEdits, MoveKeysOverTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> frames;
        int delta;
        // The frames where the selected keys end up, in ascending order. It is empty when the move
        // is refused or nothing was selected, and equals the old frames when nothing had to move.
        std::vector<int> result;
        std::vector<int> after;
    };
    // The selection moves as one block, so a limit shortens the delta for all of it: {3, 4} by -10
    // becomes -2 and gives {1, 2}. At the other end, MAX_FRAME - 2 has room for 2 frames, so 3
    // moves to 5 as well. Landing on an unselected key refuses the whole move, but frames left by
    // other selected keys count as free.
    const std::vector<Case> cases = {
        {"limited at the first frame", {3, 4}, {3, 4}, -10, {1, 2}, {1, 2}},
        {"onto an unselected key", {3, 5}, {3}, 2, {}, {3, 5}},
        {"through a selected key", {3, 4}, {3, 4}, 1, {4, 5}, {4, 5}},
        {"delta zero", {3, 4}, {4, 3, 8}, 0, {3, 4}, {3, 4}},
        {"already at the first frame", {1, 5}, {1}, -3, {1}, {1, 5}},
        {"limited at the last frame", {3, MAX_FRAME - 2}, {3, MAX_FRAME - 2}, 10, {5, MAX_FRAME}, {5, MAX_FRAME}},
        {"no key selected", {3}, {4}, 1, {}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        // Built from c.keys, which is in ascending order, so entry i lines up with entry i of the
        // result even when c.frames is unsorted or names frames without keys.
        std::vector<int> sources;
        for (int frame : c.keys) {
            if (std::find(c.frames.begin(), c.frames.end(), frame) != c.frames.end()) sources.push_back(frame);
        }
        EXPECT_EQ(s.project.move_keys(c.frames, c.delta), c.result);
        EXPECT_EQ(s.keys(), c.after);
        // An empty result is a refusal, and a result equal to the sources is a move by zero.
        // Neither may set the modified flag.
        const bool moved = !c.result.empty() && c.result != sources;
        if (moved) {
            // In the case {3, 4} by 1 the target of 3 is the old place of 4. The colours show that
            // no drawing was overwritten before it had been moved itself.
            for (std::size_t i = 0; i < sources.size(); ++i) EXPECT_EQ(s.colour(c.result[i]), colour_for(sources[i]));
        }
        EXPECT_EQ(s.project.modified, moved);
    }
}

TEST(KeyEdits, MoveCarriesEveryStoreAndMovesThePlayhead) {
    Scene s;
    s.stored_keys({1});
    s.dirty_key(3);
    s.tile(3, -1, 0, Qt::green);
    // The playhead stands on the key about to move, and is expected to go along with it.
    s.project.current_frame = 3;
    const int revision_5 = revision_of(s.project, 5, s.id);

    EXPECT_EQ(s.project.move_keys({3}, 2), std::vector<int>{5});
    EXPECT_FALSE(s.has_record(3));
    // The moved drawing has no PNG yet, so its dirty mark has to move with it; a mark left at
    // frame 3 would no longer point at the unsaved pixels.
    EXPECT_TRUE(s.project.dirty.count({5, s.id}));
    EXPECT_TRUE(s.project.nonempty.count({5, s.id}));
    EXPECT_EQ(s.colour(5), colour_for(3));
    EXPECT_EQ(s.tile_colour(5, -1, 0), QColor(Qt::green));
    EXPECT_EQ(s.project.current_frame, 5);
    EXPECT_GT(revision_of(s.project, 5, s.id), revision_5);

    // Moved past the end of the timeline, the range grows.
    EXPECT_EQ(s.project.move_keys({5}, 200), std::vector<int>{205});
    EXPECT_EQ(s.project.frame_end, 205);
    EXPECT_EQ(s.project.current_frame, 205);
}

// ---- Hold --------------------------------------------------------------------

TEST(KeyEdits, ExtendHoldOverTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int frame;
        // The last frame the key should be held for, so the next key belongs at end + 1.
        int end;
        bool result;
        std::vector<int> after;
        int frame_end;
    };
    // With keys 10 and 12, holding 10 through 14 puts the next key at 15. An end before the frame
    // is raised to the frame itself: 3 becomes 10 and the next key lands at 11. The last key has
    // no follower to move, so only the end of the range grows. With keys 10, 12 and 15, key 12
    // would need frame 15, which is taken.
    const std::vector<Case> cases = {
        {"lengthens", {10, 12}, 10, 14, true, {10, 15}, 120},
        {"shortens", {10, 20}, 10, 12, true, {10, 13}, 120},
        {"last key grows the range", {1, 10}, 10, 150, true, {1, 10}, 150},
        {"end before the frame", {10, 20}, 10, 3, true, {10, 11}, 120},
        {"not a key", {10, 20}, 11, 14, false, {10, 20}, 120},
        // A move blocked by a further key refuses the whole edit.
        {"blocked by a further key", {10, 12, 15}, 10, 14, false, {10, 12, 15}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        EXPECT_EQ(s.project.extend_hold(c.frame, c.end), c.result);
        EXPECT_EQ(s.keys(), c.after);
        EXPECT_EQ(s.project.frame_end, c.frame_end);
        EXPECT_EQ(s.project.modified, c.result);
    }
}

// ---- Retime ------------------------------------------------------------------

TEST(KeyEdits, RetimeKeysOverTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::vector<int> frames;
        // Distances from the pivot are multiplied by this, after it is limited to 100: with 1e9,
        // key 2 lands at 1 + 100 = 101.
        double scale;
        // The frame that stays fixed. Left unset, it is the first of the retimed keys: {10, 11,
        // 12} doubled gives 10, 12 and 14.
        std::optional<int> pivot;
        // Shifts the keys after the retimed ones by as much as the last retimed key moved. With 11
        // going to 14, the later keys 14 and 20 move by 3 to 17 and 23.
        bool ripple;
        // True rounds to the nearest frame with halves going to the even one, false cuts the
        // fraction off: 11.5 becomes 12 or 11.
        bool snapping;
        std::vector<int> result;
        std::vector<int> after;
    };
    // Keys that would share a frame are pushed apart in order. Halving {10, 13, 15} about 10 gives
    // 11.5 and 12.5, which both round to 12, so the later key goes on to 13. Positions before
    // frame 1 are raised to it: 5 scaled by 3 about 10 would be -5. Collisions with keys that stay
    // still, and results that do not fit before the last frame, refuse the whole edit.
    const std::vector<Case> cases = {
        {"halved keys are pushed apart", {10, 11, 12}, {10, 11, 12}, 0.5, 10, false, true, {10, 11, 12}, {10, 11, 12}},
        {"doubled", {10, 11, 12}, {10, 11, 12}, 2.0, {}, false, true, {10, 12, 14}, {10, 12, 14}},
        {"halves round to even", {10, 13, 15}, {10, 13, 15}, 0.5, 10, false, true, {10, 12, 13}, {10, 12, 13}},
        {"a half rounds down to even", {10, 15}, {10, 15}, 0.5, 10, false, true, {10, 12}, {10, 12}},
        {"truncated without snapping", {10, 13, 15}, {10, 13, 15}, 0.5, 10, false, false, {10, 11, 12}, {10, 11, 12}},
        {"pivot at the end", {10, 20}, {10, 20}, 0.5, 20, false, true, {15, 20}, {15, 20}},
        {"scale limited to 100", {1, 2}, {1, 2}, 1e9, {}, false, true, {1, 101}, {1, 101}},
        {"limited at the first frame", {5, 10}, {5, 10}, 3.0, 10, false, true, {1, 10}, {1, 10}},
        {"collides with a still key", {10, 11, 14}, {10, 11}, 4.0, {}, false, true, {}, {10, 11, 14}},
        {"ripple moves the later keys", {10, 11, 14, 20}, {10, 11}, 4.0, {}, true, true, {10, 14}, {10, 14, 17, 23}},
        {"ripple earlier", {10, 14, 20}, {10, 14}, 0.5, {}, true, true, {10, 12}, {10, 12, 18}},
        {"ripple past the last frame", {10, 11, MAX_FRAME}, {10, 11}, 3.0, {}, true, true, {}, {10, 11, MAX_FRAME}},
        {"pushed past the last frame",
         {10, MAX_FRAME - 1, MAX_FRAME},
         {MAX_FRAME - 1, MAX_FRAME},
         100.0,
         MAX_FRAME - 2,
         false,
         true,
         {},
         {10, MAX_FRAME - 1, MAX_FRAME}},
        {"no key", {10}, {11}, 2.0, {}, false, true, {}, {10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        // Retiming reports its change through the layer's revision, not through the revisions of
        // single frames.
        const int revision = s.project.layers.front()->revision;
        EXPECT_EQ(s.project.retime_keys(c.frames, c.scale, s.id, c.pivot, c.ripple, c.snapping), c.result);
        EXPECT_EQ(s.keys(), c.after);
        const bool done = !c.result.empty();
        EXPECT_EQ(s.project.layers.front()->revision > revision, done);
        EXPECT_EQ(s.project.modified, done);
        if (done) {
            // Retiming keeps the order of the keys, so the i-th key afterwards must show the
            // drawing of the i-th key before.
            for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(s.colour(c.after[i]), colour_for(c.keys[i]));
        }
    }
}

TEST(KeyEdits, RetimeRefusesTextLayersAndGrowsTheRange) {
    Scene s;
    ASSERT_TRUE(s.project.add_text_layer());
    // Adding a layer makes it the active one, which is how its id is obtained here.
    const QString text = s.project.active_layer_id;
    EXPECT_TRUE(s.project.retime_keys({1}, 2.0, text).empty());

    s.stored_keys({100, 110});
    // Key 110 lies 10 frames after the pivot 100, so it moves to 130, beyond the default end of
    // 120.
    EXPECT_EQ(s.project.retime_keys({100, 110}, 3.0, s.id), (std::vector<int>{100, 130}));
    EXPECT_EQ(s.project.frame_end, 130);
    EXPECT_TRUE(s.project.filter_cache.empty());
}

// ---- Cycles ------------------------------------------------------------------

TEST(KeyEdits, CycleKeysCopiesDrawingsAndTransforms) {
    Scene s;
    s.stored_keys({1, 3});
    s.project.set_layer_transform_key(s.id, 2, LayerTransformState(5.0));
    s.project.playback_end = 10;
    s.project.modified = false;

    // The span 1..4 is 4 frames long, so the two repeats add 4 and 8 to its keys: 1 and 3 become
    // 5, 7, 9 and 11. The transform key at 2 is likewise copied to 6 and 10.
    EXPECT_EQ(s.project.cycle_keys(1, 4, 2, s.id), (std::vector<int>{5, 7, 9, 11}));
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 3, 5, 7, 9, 11}));
    for (int frame : {5, 9}) EXPECT_EQ(s.colour(frame), colour_for(1));
    for (int frame : {7, 11}) EXPECT_EQ(s.colour(frame), colour_for(3));
    const auto& track = s.project.layer_transform_keys.at(s.id);
    EXPECT_EQ(track.at(6), LayerTransformState(5.0));
    EXPECT_EQ(track.at(10), LayerTransformState(5.0));
    // Comes from the default transform key the layer has at frame 1, which lies in the span and is
    // repeated too.
    EXPECT_EQ(track.at(5), LayerTransformState());
    // Playback ended at 10, so it is extended to the last copied key, 11.
    EXPECT_EQ(s.project.playback_end, 11);
    EXPECT_TRUE(s.project.modified);

    // Copies share pixels but not handles: painting one leaves the others.
    s.project.edit_image(5, s.id)->fill(Qt::black);
    EXPECT_EQ(s.colour(9), colour_for(1));
}

TEST(KeyEdits, CycleKeysRefusals) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int transform_key;  // 0 for none
        int start;
        int end;
        int repeats;
        bool include_transform;
        std::vector<int> result;
    };
    // One occupied target refuses every copy: 3 + 4 hits the drawing at 7, and the layer's
    // transform key at 1 plus 8 hits the one at 9. With transforms left out, that second case
    // succeeds. A repeat count below 1 is raised to 1, so -5 gives a single round with 5 and 7.
    const std::vector<Case> cases = {
        {"drawing copy on a key", {1, 3, 7}, 0, 1, 4, 2, true, {}},
        {"transform copy on a key", {1, 3}, 9, 1, 4, 2, true, {}},
        {"transform keys left out", {1, 3}, 9, 1, 4, 2, false, {5, 7, 9, 11}},
        {"empty span", {1, 3}, 0, 5, 4, 2, true, {}},
        {"no drawing in the span", {1, 3}, 0, 4, 6, 2, true, {}},
        {"repeats limited to 1", {1, 3}, 0, 1, 4, -5, true, {5, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        if (c.transform_key) s.project.set_layer_transform_key(s.id, c.transform_key, LayerTransformState(1.0));
        s.project.modified = false;
        EXPECT_EQ(s.project.cycle_keys(c.start, c.end, c.repeats, s.id, c.include_transform), c.result);
        if (c.result.empty()) {
            EXPECT_EQ(s.keys(), c.keys);
            EXPECT_FALSE(s.project.modified);
        }
    }

    Scene past_end;
    past_end.stored_keys({MAX_FRAME - 3});
    past_end.project.frame_end = MAX_FRAME;
    // The span is 4 frames long, so the first copy of MAX_FRAME - 3 would land at MAX_FRAME + 1
    // and the edit is refused.
    EXPECT_TRUE(past_end.project.cycle_keys(MAX_FRAME - 3, MAX_FRAME, 1).empty());
}

TEST(KeyEdits, BreakCycleMakesAKeyAndBakesTheTransform) {
    Scene s;
    s.stored_keys({1, 10});
    ASSERT_TRUE(s.project.set_layer_transform_key(s.id, 20, LayerTransformState(20.0)));
    s.project.modified = false;
    // Taken before the edit, because frame 15 has no transform key yet and its state comes from
    // the keys around it. The baked key must equal this value, whatever it is, so that the picture
    // does not jump.
    const LayerTransformState held = s.project.layer_transform_state(s.id, 15);

    // Frame 15 shows the drawing held from key 10. Breaking the hold makes a key there with its
    // own copy, still unsaved, hence the dirty mark.
    EXPECT_TRUE(s.project.break_cycle(15));
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 10, 15}));
    EXPECT_TRUE(s.project.dirty.count({15, s.id}));
    EXPECT_TRUE(s.project.nonempty.count({15, s.id}));
    EXPECT_EQ(s.colour(15), colour_for(10));
    EXPECT_EQ(s.project.layer_transform_keys.at(s.id).at(15), held);
    // The copy is independent of the held drawing.
    s.project.edit_image(15, s.id)->fill(Qt::black);
    EXPECT_EQ(s.colour(10), colour_for(10));

    // On a key with a transform key there is nothing left to break.
    s.project.modified = false;
    EXPECT_FALSE(s.project.break_cycle(15));
    EXPECT_FALSE(s.project.modified);
}

TEST(KeyEdits, BreakCycleBreaksTheLayerLoop) {
    Scene s;
    s.stored_keys({1});
    ASSERT_TRUE(s.project.set_layer_transform_key(s.id, 2, LayerTransformState(20.0)));
    ASSERT_TRUE(s.project.set_animation_loop(QStringLiteral("layer"), s.id, 1, 2));
    // Frame 5 lies outside the looped span 1..2, so its state depends on the loop. It is read
    // first because the loop is gone after the edit and the value could no longer be worked out.
    const LayerTransformState looped = s.project.layer_transform_state(s.id, 5);

    EXPECT_TRUE(s.project.break_cycle(5));
    EXPECT_TRUE(s.project.animation_loop(QStringLiteral("layer"), s.id).empty());
    EXPECT_EQ(s.project.layer_transform_keys.at(s.id).at(5), looped);
    EXPECT_EQ(s.colour(5).alpha(), 255);
}

// ---- Exposure time -----------------------------------------------------------

TEST(ExposureEdits, InsertMovesOneLayerOnly) {
    Scene s;
    s.stored_keys({1, 5, 9});
    // The second layer becomes active when added. The active layer is set back below so that the
    // calls without a layer id act on the first one.
    ASSERT_TRUE(s.project.add_layer());
    const QString other = s.project.active_layer_id;
    s.stored_keys({1, 9}, other);
    s.project.active_layer_id = s.id;
    ASSERT_TRUE(s.project.set_layer_transform_key(s.id, 9, LayerTransformState(9.0)));
    ASSERT_TRUE(s.project.set_animation_loop(QStringLiteral("layer"), s.id, 10, 12));
    // The camera belongs to the whole project, so its key at 9 must stay there while the layer's
    // key at 9 moves.
    s.project.set_camera_key(9, CameraState(3.0));
    s.tile(9, -1, 0, Qt::red);
    const int revision = s.project.layers.front()->revision;
    s.project.modified = false;

    // The new frames come after frame 5, and the first of them, 6, is returned. What the layer has
    // later moves by 2: the drawing, tile and transform key from 9 to 11, and the loop from 10..12
    // to 12..14.
    EXPECT_EQ(s.project.insert_exposure_time(5, 2), 6);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 5, 11}));
    EXPECT_EQ(s.colour(11), colour_for(9));
    // The unsaved tile moved with its mark, so a save still writes it.
    EXPECT_EQ(s.project.offcanvas_dirty, (std::set<OffCanvasKey>{{11, s.id, -1, 0}}));
    EXPECT_EQ(s.tile_colour(11, -1, 0), QColor(Qt::red));
    EXPECT_FALSE(s.has_record(9));
    EXPECT_EQ(s.keys(other), (std::vector<int>{1, 9}));
    EXPECT_EQ(s.project.layer_transform_keys.at(s.id).count(11), 1u);
    const LoopInfo loop = s.project.animation_loop(QStringLiteral("layer"), s.id);
    EXPECT_EQ(loop.value("start", 0), 12);
    EXPECT_EQ(loop.value("end", 0), 14);
    EXPECT_EQ(s.project.camera_keys.count(9), 1u);
    EXPECT_EQ(s.project.frame_end, 122);
    EXPECT_GT(s.project.layers.front()->revision, revision);
    EXPECT_TRUE(s.project.modified);
}

TEST(ExposureEdits, InsertAtTheEndsOfTheRange) {
    Scene s;
    s.stored_keys({1, 120});
    // Frame 500 is limited to the end of the range, 120, so the new frame is 121. No key lies
    // after it, and only the range grows.
    EXPECT_EQ(s.project.insert_exposure_time(500), 121);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 120}));
    EXPECT_EQ(s.project.frame_end, 121);

    // The frame is raised to 1 and the count of 0 to 1. The new frame is 2, and the key at 120
    // moves to 121.
    EXPECT_EQ(s.project.insert_exposure_time(-40, 0), 2);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 121}));

    s.project.frame_end = MAX_FRAME;
    s.project.modified = false;
    // A range already ending at MAX_FRAME has no room for another frame, so no value is returned
    // and nothing changes.
    EXPECT_EQ(s.project.insert_exposure_time(1), std::nullopt);
    EXPECT_EQ(s.project.insert_exposure_time(1, 1, QStringLiteral("missing")), std::nullopt);
    EXPECT_FALSE(s.project.modified);
}

TEST(ExposureEdits, RemoveOverTable) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        int transform_key;  // 0 for none
        int frame_end;
        int frame;
        int count;
        // On success the frame is the first one removed. On a refusal caused by a key or by the
        // end of the range, it is the frame where the removal was stopped.
        ExposureRemoval result;
        std::vector<int> after;
    };
    const QString next_key =
        QStringLiteral("The selected layer has a key in the next frame; no exposure time can be removed.");
    // On a frame without a key, removal starts there: taking 3 frames from 2 removes 2 to 4, so 5
    // moves to 2 and 9 to 6. On a key it starts one frame later, so the key itself is kept.
    // Transform keys count as keys for both rules. A stretch that would reach a key is refused as
    // a whole, not shortened: 5 frames from 2 would include key 5.
    const std::vector<Case> cases = {
        {"held frame", {1, 5, 9}, 0, 120, 3, 1, {true, "", 3}, {1, 4, 8}},
        {"on a key, the next frame goes", {1, 5, 9}, 0, 120, 5, 1, {true, "", 6}, {1, 5, 8}},
        {"several frames, limited to the stretch", {1, 5, 9}, 0, 120, 2, 3, {true, "", 2}, {1, 2, 6}},
        {"stretch stops at a key", {1, 5, 9}, 0, 120, 2, 5, {false, next_key, 2}, {1, 5, 9}},
        {"key followed by a key", {1, 5, 6}, 0, 120, 5, 1, {false, next_key, 6}, {1, 5, 6}},
        {"transform key next", {1, 5}, 6, 120, 5, 1, {false, next_key, 6}, {1, 5}},
        {"transform key on the frame", {1, 9}, 5, 120, 5, 1, {true, "", 6}, {1, 8}},
        {"key on the last frame",
         {1, 120},
         0,
         120,
         120,
         1,
         {false, "There is no exposure time after the selected layer key.", 120},
         {1, 120}},
        {"one-frame timeline", {1}, 0, 1, 1, 1, {false, "The timeline must keep at least one frame.", 1}, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys(c.keys);
        if (c.transform_key) {
            ASSERT_TRUE(s.project.set_layer_transform_key(s.id, c.transform_key, LayerTransformState(1.0)));
        }
        s.project.frame_end = c.frame_end;
        s.project.modified = false;
        const ExposureRemoval got = s.project.remove_exposure_time(c.frame, c.count, s.id);
        EXPECT_EQ(got.ok, c.result.ok);
        EXPECT_EQ(got.reason, c.result.reason);
        EXPECT_EQ(got.frame, c.result.frame);
        EXPECT_EQ(s.keys(), c.after);
        EXPECT_EQ(s.project.modified, c.result.ok);
        if (c.result.ok) {
            for (std::size_t i = 0; i < c.after.size(); ++i) EXPECT_EQ(s.colour(c.after[i]), colour_for(c.keys[i]));
        }
    }

    Scene s;
    const ExposureRemoval missing = s.project.remove_exposure_time(3, 1, QStringLiteral("missing"));
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.reason, QStringLiteral("No editable layer is selected."));
    // Without a valid layer the playhead's frame is reported, not the requested frame 3.
    EXPECT_EQ(missing.frame, s.project.current_frame);
}

TEST(ExposureEdits, RemoveTrimsTheTailAndMovesTheLoop) {
    Scene s;
    s.stored_keys({1, 5, 120});
    ASSERT_TRUE(s.project.set_animation_loop(QStringLiteral("layer"), s.id, 10, 12));
    s.project.current_frame = 120;

    // The removed frame 3 lies before everything checked here, so keys 5 and 120 and the loop
    // 10..12 each move one frame earlier. The playhead stood on the old last frame and is brought
    // back to the new one, 119.
    const ExposureRemoval removed = s.project.remove_exposure_time(3, 1);
    EXPECT_TRUE(removed.ok);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 4, 119}));
    EXPECT_EQ(s.project.frame_end, 119);
    EXPECT_EQ(s.project.current_frame, 119);
    const LoopInfo loop = s.project.animation_loop(QStringLiteral("layer"), s.id);
    EXPECT_EQ(loop.value("start", 0), 9);
    EXPECT_EQ(loop.value("end", 0), 11);
}

// The exposure edits read every archived drawing they move before moving
// any, so an archive that vanished or was damaged leaves the layer whole.
// Keys 5 and 13 are in memory: each edit moves one of them first (inserting
// goes from the highest key, removing from the lowest), before the first
// archived key is due.
TEST(ExposureEdits, ArchiveFailureLeavesTheLayerAsItWas) {
    // The undamaged run is a control: it shows that the hand-built archive can be read, so the
    // failures in the other two runs come from the damage.
    enum class Damage { none, vanished, garbled };
    for (Damage damage : {Damage::none, Damage::vanished, Damage::garbled}) {
        for (bool inserting : {true, false}) {
            SCOPED_TRACE(testing::Message() << "damage " << int(damage) << (inserting ? " insert" : " remove"));
            test::TempDir dir;
            const QString archive = dir.file("scene.ombrevale2d");
            Scene s;
            std::map<QString, QByteArray> members;
            FrameEntryMap entries;
            for (int frame : {1, 9}) {
                const QString name = QStringLiteral("frames/%1.png").arg(frame);
                members[name] = png_bytes(filled(colour_for(frame)));
                entries.insert_or_assign(FrameKey{frame, s.id}, name);
            }
            write_zip(archive, members);
            // The key set is replaced directly, because storing through set_frame_image would put
            // the drawings in memory. Frames 1 and 9 must exist only in the archive for the test
            // to mean anything.
            s.project.keys[s.id] = std::make_shared<KeyframeSet>(std::vector<int>{1, 5, 9, 13});
            s.project.encoded.rebind_archive(archive, entries);
            for (int frame : {5, 13}) s.project.encoded.set({frame, s.id}, png_bytes(filled(colour_for(frame))));
            // Bypassing the normal edits also bypasses this bookkeeping, so the frames are marked
            // as having content by hand.
            for (int frame : {1, 5, 9, 13}) s.project.nonempty.insert({frame, s.id});
            ASSERT_TRUE(s.project.set_layer_transform_key(s.id, 9, LayerTransformState(9.0)));
            ASSERT_TRUE(s.project.set_animation_loop(QStringLiteral("layer"), s.id, 6, 8));
            s.project.modified = false;
            const TimelineSignature before = s.project.timeline_state_signature();
            // Copies, not references, so that they still hold the old tracks and loops after the
            // edit is tried.
            const auto tracks = s.project.layer_transform_keys;
            const auto loops = s.project.animation_loops;

            if (damage == Damage::vanished) {
                ASSERT_TRUE(QFile::remove(archive));
            }
            if (damage == Damage::garbled) {
                QFile file(archive);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                // The path still exists and opens, but its content is not a zip archive. This
                // tests a failed read rather than a missing file.
                file.write(QByteArray(300, 'x'));
            }

            // Either edit leaves key 1 in place and moves 5, 9 and 13 by one frame, later or
            // earlier. The lambda returns nothing, as the ASSERT macros inside it require, and an
            // exception from the edit passes through to EXPECT_THROW.
            auto edit = [&] {
                if (inserting) {
                    ASSERT_EQ(s.project.insert_exposure_time(1), 2);
                } else {
                    ASSERT_TRUE(s.project.remove_exposure_time(2).ok);
                }
            };
            if (damage == Damage::none) {
                edit();
                const std::vector<int> expected =
                    inserting ? std::vector<int>{1, 6, 10, 14} : std::vector<int>{1, 4, 8, 12};
                const std::vector<int> drawn{1, 5, 9, 13};
                EXPECT_EQ(s.keys(), expected);
                // Starts at index 1 because key 1 does not move and can stay in the archive. The
                // moved drawings are expected in memory, including the one from frame 9 that had
                // to be read first.
                for (std::size_t i = 1; i < expected.size(); ++i) {
                    EXPECT_TRUE(s.project.encoded.memory().contains({expected[i], s.id}));
                    EXPECT_EQ(s.colour(expected[i]), colour_for(drawn[i]));
                }
                continue;
            }
            EXPECT_THROW(edit(), FileError);
            EXPECT_EQ(s.keys(), (std::vector<int>{1, 5, 9, 13}));
            EXPECT_TRUE(s.project.timeline_state_signature() == before);
            // Two entries still in the archive and two drawings still in memory show that nothing
            // was shifted or loaded halfway before the error.
            EXPECT_EQ(s.project.encoded.archive_entries().size(), 2u);
            EXPECT_EQ(s.project.encoded.memory().size(), 2u);
            for (int frame : {5, 13}) EXPECT_TRUE(s.project.encoded.memory().contains({frame, s.id}));
            EXPECT_EQ(s.project.layer_transform_keys, tracks);
            EXPECT_EQ(s.project.animation_loops, loops);
            EXPECT_EQ(s.project.frame_end, 120);
            EXPECT_FALSE(s.project.modified);
        }
    }
}

// ---- What each edit changes besides the keys ---------------------------------

TEST(KeyEdits, SideEffectsOverTable) {
    // What happens to the two cached filter images, one per layer: both stay, only the edited
    // layer's goes, or the whole cache is emptied. The last value skips the check.
    enum class Filters { kept, layer_dropped, emptied, unchecked };
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        // The frames of the edited layer whose own revision must rise. In this table a change
        // shows up either here or in the layer's revision, never in both.
        std::set<int> touched;
        bool revision_bumped;
        Filters filters;
        int frame_end;
        bool modified;
    };
    // The keys are 1, 5 and 9. Deleting {5, 6} touches 6 although it has no key. Pasting 5 and 9
    // at 130 writes 130 and 134 and extends the range to 134. Holding 5 through 10 moves 9 to 11,
    // so both the frame it left and the one it reached are touched.
    const std::vector<Case> cases = {
        {"delete",
         [](Scene& s) {
             s.project.delete_keys({5, 6});
         },
         {5, 6},
         false,
         Filters::layer_dropped,
         120,
         true},
        {"copy", [](Scene& s) { s.project.copy_keys({5}); }, {}, false, Filters::kept, 120, false},
        {"paste",
         [](Scene& s) {
             s.project.paste_keys(130, s.project.copy_keys({5, 9}));
         },
         {130, 134},
         false,
         Filters::layer_dropped,
         134,
         true},
        {"move", [](Scene& s) { s.project.move_keys({5}, 2); }, {5, 7}, false, Filters::layer_dropped, 120, true},
        {"extend hold",
         [](Scene& s) { s.project.extend_hold(5, 10); },
         {9, 11},
         false,
         Filters::layer_dropped,
         120,
         true},
        {"retime",
         [](Scene& s) {
             s.project.retime_keys({5, 9}, 2.0);
         },
         {},
         true,
         Filters::emptied,
         120,
         true},
        {"cycle", [](Scene& s) { s.project.cycle_keys(1, 9, 1, {}, false); }, {}, true, Filters::kept, 120, true},
        // Baking the transform key retires the layer's filtered images by its revision.
        {"break cycle", [](Scene& s) { s.project.break_cycle(3); }, {}, true, Filters::unchecked, 120, true},
        {"insert exposure",
         [](Scene& s) { s.project.insert_exposure_time(5, 3); },
         {},
         true,
         Filters::emptied,
         123,
         true},
        {"remove exposure", [](Scene& s) { s.project.remove_exposure_time(3); }, {}, true, Filters::emptied, 119, true},
        {"frame range", [](Scene& s) { s.project.set_frame_range(1, 60); }, {}, false, Filters::emptied, 60, true},
        {"playback range", [](Scene& s) { s.project.set_playback_range(10, 20); }, {}, false, Filters::kept, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        s.stored_keys({1, 5, 9});
        ASSERT_TRUE(s.project.add_layer());
        const QString other = s.project.active_layer_id;
        s.project.active_layer_id = s.id;
        // One entry for each layer makes it possible to tell an edit that drops only its own
        // layer's images from one that empties the cache.
        s.project.filter_cache.put(filter_key(s.id), filled(Qt::red), 1);
        s.project.filter_cache.put(filter_key(other), filled(Qt::red), 1);
        std::map<int, int> before;
        // Runs past the default end of 120 so that the pasted frames 130 and 134 are covered.
        for (int frame = 1; frame <= 140; ++frame) before[frame] = revision_of(s.project, frame, s.id);
        const int revision = s.project.layer(s.id)->revision;
        s.project.modified = false;

        c.edit(s);
        std::set<int> touched;
        for (int frame = 1; frame <= 140; ++frame) {
            if (revision_of(s.project, frame, s.id) > before[frame]) touched.insert(frame);
        }
        EXPECT_EQ(touched, c.touched);
        EXPECT_EQ(s.project.layer(s.id)->revision > revision, c.revision_bumped);
        const bool own = s.project.filter_cache.contains(filter_key(s.id));
        const bool others = s.project.filter_cache.contains(filter_key(other));
        switch (c.filters) {
            case Filters::kept:
                EXPECT_TRUE(own && others);
                break;
            case Filters::layer_dropped:
                EXPECT_TRUE(!own && others);
                break;
            case Filters::emptied:
                EXPECT_TRUE(s.project.filter_cache.empty());
                break;
            case Filters::unchecked:
                break;
        }
        EXPECT_EQ(s.project.frame_end, c.frame_end);
        EXPECT_EQ(s.project.modified, c.modified);
    }
}

// ---- Neighbours --------------------------------------------------------------

TEST(KeyEdits, NeighbourKeysOverTable) {
    struct Case {
        int frame;
        int pre;
        int post;
        std::vector<int> earlier;
        std::vector<int> later;
    };
    // Keys of both layers are merged into 2, 5, 12, 14, 20. Up to pre keys before the frame and
    // post keys after it are returned, nearest ones chosen but listed in ascending order: from 10
    // with pre 2 this gives {2, 5}. A key on the frame itself is left out, as 12 shows, and a
    // negative count gives none.
    const std::vector<Case> cases = {
        {10, 0, 2, {}, {12, 14}}, {10, 2, 0, {2, 5}, {}}, {12, 1, 1, {5}, {14}}, {12, 9, 9, {2, 5}, {14, 20}},
        {1, 3, 1, {}, {2}},       {25, 1, 3, {20}, {}},   {10, -1, -1, {}, {}},
    };
    Scene s;
    s.stored_keys({2, 12, 20});
    ASSERT_TRUE(s.project.add_layer());
    s.stored_keys({5, 14}, s.project.active_layer_id);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const auto [earlier, later] = s.project.neighbour_keys(c.frame, c.pre, c.post);
        EXPECT_EQ(earlier, c.earlier);
        EXPECT_EQ(later, c.later);
    }
}

// ---- Ranges ------------------------------------------------------------------

TEST(RangeEdits, FrameRangeLimitsOverTable) {
    struct Case {
        int start;
        int end;
        int frame_start;
        int frame_end;
        // The layer's key afterwards. The first key at 1 stays while the range includes it;
        // otherwise the layer gets a key at the new start, so it is never left without one.
        int key;
    };
    // An end before the start is raised to the start, so 10..5 becomes the single frame 10. A
    // start beyond MAX_FRAME is limited first, and the end follows it. Negative starts are
    // allowed: -20..40 still contains 1, so the key does not move.
    const std::vector<Case> cases = {
        {10, 5, 10, 10, 10},
        {MIN_FRAME - 5, MAX_FRAME + 5, MIN_FRAME, 900000, 1},
        {MAX_FRAME + 1, 3, MAX_FRAME, MAX_FRAME, MAX_FRAME},
        {-20, 40, -20, 40, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        Scene s;
        s.project.set_frame_range(c.start, c.end);
        EXPECT_EQ(s.project.frame_start, c.frame_start);
        EXPECT_EQ(s.project.frame_end, c.frame_end);
        EXPECT_EQ(s.keys(), std::vector<int>{c.key});
        EXPECT_TRUE(s.project.modified);
    }
}

TEST(RangeEdits, ShrinkingDeletesWhatFallsOutside) {
    Scene s;
    s.stored_keys({1, 50, 100});
    s.tile(100, -1, 0, Qt::red);
    s.project.current_frame = 100;
    ASSERT_TRUE(s.project.add_layer());
    const QString lonely = s.project.active_layer_id;
    // Both keys of this layer, 100 and the unsaved 90, lie outside the coming range, so the shrink
    // removes them all and a replacement key is needed.
    s.stored_keys({100}, lonely);
    s.dirty_key(90, lonely);
    ASSERT_TRUE(s.project.add_text_layer());
    const QString text = s.project.active_layer_id;
    s.project.playback_start = 10;
    s.project.playback_end = 100;
    // Holding the old set keeps it alive, so its address cannot be reused and the later inequality
    // really means a new object.
    const auto lonely_set = s.project.keys.at(lonely);

    s.project.set_frame_range(1, 60);
    EXPECT_EQ(s.keys(), (std::vector<int>{1, 50}));
    EXPECT_FALSE(s.has_record(100));
    EXPECT_TRUE(s.project.offcanvas_decoded.empty());
    EXPECT_TRUE(s.project.offcanvas_encoded.empty());
    EXPECT_EQ(s.keys(lonely), std::vector<int>{1});
    EXPECT_NE(s.project.keys.at(lonely), lonely_set);
    // The replacement key is blank; no drawing from the deleted keys is carried over to it.
    EXPECT_EQ(s.colour(1, lonely).alpha(), 0);
    EXPECT_TRUE(s.project.dirty.empty());
    EXPECT_EQ(s.keys(text), std::vector<int>{1});
    EXPECT_EQ(s.project.current_frame, 60);
    EXPECT_EQ(s.project.playback_start, 10);
    EXPECT_EQ(s.project.playback_end, 60);
    for (const auto& item : s.project.layers) EXPECT_EQ(s.project.layer_transform_keys.at(item->id).begin()->first, 1);

    // Now the start moves past the keys at 1. The first layer still has 50 and needs nothing more,
    // while the other two layers get a key at the new first frame, 20. Playback started at 10 and
    // is raised to 20 as well.
    s.project.set_frame_range(20, 60);
    EXPECT_EQ(s.keys(), std::vector<int>{50});
    EXPECT_EQ(s.keys(lonely), std::vector<int>{20});
    EXPECT_EQ(s.keys(text), std::vector<int>{20});
    EXPECT_EQ(s.project.playback_start, 20);
}

TEST(RangeEdits, PlaybackAndLength) {
    struct Case {
        int playback_start;
        int playback_end;
        int length;
        int expect_start;
        int expect_end;
    };
    // A playback range partly outside is cut to fit, and one wholly beyond the end collapses onto
    // the last frame: 70..100 in 60 frames becomes 60..60. A length of 0 is raised to 1.
    const std::vector<Case> cases = {
        {10, 100, 60, 10, 60},
        {70, 100, 60, 60, 60},
        {1, 120, 0, 1, 1},
    };
    for (const Case& c : cases) {
        Scene s;
        s.project.playback_start = c.playback_start;
        s.project.playback_end = c.playback_end;
        s.project.set_timeline_length(c.length);
        EXPECT_EQ(s.project.frame_end, std::max(1, c.length));
        EXPECT_EQ(s.project.playback_start, c.expect_start);
        EXPECT_EQ(s.project.playback_end, c.expect_end);
    }

    Scene s;
    // An end before the start is raised to the start, giving a playback range of one frame.
    s.project.set_playback_range(50, 20);
    EXPECT_EQ(s.project.playback_start, 50);
    EXPECT_EQ(s.project.playback_end, 50);
    // Each side is limited to the frame range, here 1 and 120.
    s.project.set_playback_range(-10, 500);
    EXPECT_EQ(s.project.playback_start, 1);
    EXPECT_EQ(s.project.playback_end, 120);
    EXPECT_TRUE(s.project.modified);

    // The length counts from the first frame. Starting 10 frames before the limit, the longest
    // length would run past it, so the end stops at MAX_FRAME.
    s.project.frame_start = MAX_FRAME - 10;
    s.project.set_timeline_length(MAX_TIMELINE_LENGTH);
    EXPECT_EQ(s.project.frame_end, MAX_FRAME);
}

}  // namespace
}  // namespace ov
