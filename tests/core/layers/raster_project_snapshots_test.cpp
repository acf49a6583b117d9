/*
 * Tests that a snapshot of the timeline can undo timing edits, and that the signature tells
 * whether there is anything to undo. Scene builds a project in which stored, unencoded and
 * off-canvas drawings sit beside transform tracks, a loop and a mask; digest reduces it to plain
 * values that compare with ==. The usual order is signature and snapshot first, then the edit,
 * then restore_timeline_state and a second look at the scene. Other tests cover pixels shared
 * between snapshot and live scene, and restoring after layers have come or gone or the snapshot
 * was altered by hand.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <map>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Gives the frames used here different colours, so a drawing that lands on the wrong key shows.
// Frame 1 gives (53, 69, 90); frame 10 gives (530 % 256, 330 % 256, 90) = (18, 74, 90).
QColor colour_for(int frame) { return QColor::fromRgb((frame * 53) % 256, (frame * 29 + 40) % 256, 90, 255); }

QImage filled(QColor colour, int side = 64) {
    QImage image(side, side, argb32());
    image.fill(colour);
    return image;
}

// Two layers on a 64 x 64 canvas with stored keys, a dirty key with a tile,
// layer, group and camera tracks, a loop and a mask.
struct Scene {
    RasterProject project{64, 64};
    // Members are initialized in declaration order, so project must stay declared before a, which
    // reads its first layer.
    QString a = project.layers.front()->id;
    QString b;
    QString group;

    Scene() {
        project.set_frame_image(1, a, filled(colour_for(1)));
        project.set_frame_image(10, a, filled(colour_for(10)));
        project.set_frame_image(100, a, filled(colour_for(100)));
        // Frame 20 is painted through the live handle and only marked dirty, so it has pixels but
        // no encoded bytes, unlike the keys set above.
        project.edit_image(20, a)->fill(colour_for(20));
        project.mark_dirty(20, a);
        project.edit_offcanvas_tile(100, a, -1, 0)->fill(Qt::red);
        project.mark_offcanvas_dirty(100, a, -1, 0);
        // Committing takes this tile out of the dirty ones. The tile at frame 20 below stays
        // uncommitted, so both kinds are present.
        project.commit_offcanvas({100, a, -1, 0});
        project.edit_offcanvas_tile(20, a, 0, -1)->fill(Qt::blue);
        project.mark_offcanvas_dirty(20, a, 0, -1);
        project.add_layer();
        b = project.active_layer_id;
        project.set_frame_image(5, b, filled(colour_for(5)));
        group = project.create_group(QStringLiteral("Rig"));
        project.set_group_transform_key(group, 30, LayerTransformState(4.0));
        project.set_layer_transform_key(a, 40, LayerTransformState(8.0));
        project.set_camera_key(50, CameraState(2.0));
        project.set_animation_loop(QStringLiteral("layer"), a, 10, 20);
        QImage mask(64, 64, QImage::Format_Grayscale8);
        mask.fill(128);
        project.layer_masks[b] = mask;
        project.layer_mask_revisions[b] = 3;
        // add_layer made b the active layer. The edits start from a, in a project that counts as
        // unmodified.
        project.active_layer_id = a;
        project.modified = false;
    }
};

// Everything a timing edit can change, with the pixels of every key.
struct Digest {
    int frame_start, frame_end, playback_start, playback_end, current_frame, fps;
    QString playback_mode;
    std::map<QString, std::vector<int>> keys;
    std::map<FrameKey, QRgb> pixels;
    std::set<FrameKey> dirty, nonempty;
    std::map<OffCanvasKey, QRgb> tiles;
    std::map<int, CameraState> camera;
    std::map<QString, std::map<int, LayerTransformState>> layer_tracks, group_tracks;
    std::map<QString, LoopInfo> loops;
    std::map<QString, int> mask_values;

    // Compares member by member, so a new field takes part in the tests as soon as digest fills
    // it.
    bool operator==(const Digest&) const = default;
};

// The initializers are positional and must follow the order of the fields in Digest. The empty
// braces hold the places of the maps filled further down.
Digest digest(RasterProject& scene) {
    Digest d{scene.frame_start,
             scene.frame_end,
             scene.playback_start,
             scene.playback_end,
             scene.current_frame,
             scene.fps,
             scene.playback_mode,
             {},
             {},
             scene.dirty,
             scene.nonempty,
             {},
             scene.camera_keys,
             scene.layer_transform_keys,
             scene.group_transform_keys,
             scene.animation_loops,
             {}};
    for (const auto& [id, set] : scene.keys) {
        d.keys[id] = set->sorted();
        // One pixel stands for the whole image, since the drawings in these tests are fills of a
        // single colour.
        for (int frame : set->sorted()) d.pixels[{frame, id}] = scene.decode(frame, id)->pixel(3, 3);
    }
    std::set<OffCanvasKey> tiles;
    // An uncommitted tile may exist only as a decoded image and a committed one only as bytes, so
    // the keys of both stores are joined. The set keeps a tile found in both from counting twice.
    for (const auto& [key, bytes] : scene.offcanvas_encoded) tiles.insert(key);
    for (const auto& node : scene.offcanvas_decoded) tiles.insert(node.key);
    for (const OffCanvasKey& key : tiles) {
        d.tiles[key] = scene.decode_offcanvas_tile(key.frame, key.layer_id, key.tile_x, key.tile_y)->pixel(5, 5);
    }
    // The masks are Format_Grayscale8, one byte a pixel, so this reads the grey value at (1, 1).
    for (const auto& [id, mask] : scene.layer_masks) d.mask_values[id] = mask.constScanLine(1)[1];
    return d;
}

// Each row starts from its own Scene, so the edits do not build on one another. An edit must
// change the signature, and the restore must then bring back a digest equal to the first.
TEST(TimelineSnapshots, RoundTripOverEveryKindOfEdit) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
    };
    const std::vector<Case> cases = {
        {"delete",
         [](Scene& s) {
             s.project.delete_keys({10, 20}, s.a);
         }},
        {"paste over keys",
         [](Scene& s) {
             s.project.paste_keys(9, s.project.copy_keys({1, 20}, s.a), s.a);
         }},
        {"move",
         [](Scene& s) {
             s.project.move_keys({10, 20}, 3, s.a);
         }},
        {"extend hold", [](Scene& s) { s.project.extend_hold(10, 15, s.a); }},
        {"retime with ripple",
         [](Scene& s) {
             s.project.retime_keys({10, 20}, 2.0, s.a, {}, true);
         }},
        {"cycle", [](Scene& s) { s.project.cycle_keys(1, 25, 3, s.a); }},
        {"break cycle", [](Scene& s) { s.project.break_cycle(25, s.a); }},
        {"insert exposure", [](Scene& s) { s.project.insert_exposure_time(5, 4, s.a); }},
        {"remove exposure", [](Scene& s) { s.project.remove_exposure_time(3, 2, s.a); }},
        {"shrink range", [](Scene& s) { s.project.set_frame_range(15, 60); }},
        {"playback range and mode",
         [](Scene& s) {
             s.project.set_playback_range(20, 30);
             s.project.playback_mode = QStringLiteral("Ping Pong");
         }},
        {"paint after a cut",
         [](Scene& s) {
             s.project.delete_keys({20}, s.a);
             // Frame 1 is clean when the snapshot is taken and becomes dirty here. The restore has
             // to bring back its pixels and its clean state, along with the cut key 20 and the
             // grey 128 of the mask.
             s.project.edit_image(1, s.a)->fill(Qt::black);
             s.project.mark_dirty(1, s.a);
             s.project.layer_masks[s.b].fill(7);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const Digest before = digest(s.project);
        const TimelineSignature signature = s.project.timeline_state_signature();
        const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();
        c.edit(s);
        EXPECT_FALSE(s.project.timeline_state_signature() == signature);
        // Cleared so that the last check proves that the restore itself marks the project as
        // modified.
        s.project.modified = false;
        s.project.restore_timeline_state(snapshot);
        EXPECT_TRUE(digest(s.project) == before);
        EXPECT_TRUE(s.project.modified);
    }
}

// The refused move would carry key 1 by 9 frames onto 10, which already holds a key, so nothing
// changes. Filling a mask in place leaves layer_mask_revisions as it was, and the signature does
// not notice the new pixels.
TEST(TimelineSnapshots, SignatureChangesExactlyWithTheTimingState) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"copy of keys",
         [](Scene& s) {
             // Frame 20 is the dirty key. Copying it changes the signature although no timing is
             // edited, while the next row, which leaves it out, does not.
             s.project.copy_keys({1, 10, 20}, s.a);
         },
         true},
        {"copy of clean keys",
         [](Scene& s) {
             s.project.copy_keys({1, 10}, s.a);
         },
         false},
        {"refused move", [](Scene& s) { s.project.move_keys({1}, 9, s.a); }, false},
        {"mask changed", [](Scene& s) { s.project.layer_masks[s.b].fill(9); }, false},
        {"moved key", [](Scene& s) { s.project.move_keys({10}, 1, s.a); }, true},
        {"playback mode", [](Scene& s) { s.project.playback_mode = QStringLiteral("Once"); }, true},
        {"loop toggled", [](Scene& s) { s.project.animation_loops[QStringLiteral("layer:") + s.a]["enabled"] = false; },
         true},
        {"camera key", [](Scene& s) { s.project.set_camera_key(60, CameraState(1.0)); }, true},
        {"easing", [](Scene& s) { s.project.layer_interpolation[s.a] = QStringLiteral("Linear"); }, true},
        {"current frame", [](Scene& s) { s.project.current_frame = 7; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        const TimelineSignature before = s.project.timeline_state_signature();
        c.edit(s);
        EXPECT_EQ(!(s.project.timeline_state_signature() == before), c.differs);
    }
}

// Pasting a clean key over a clean key with the same marks changes only the
// frame revision; it must still count, so that undo brings the overwritten
// drawing back.
TEST(TimelineSnapshots, PasteOverAKeyWithTheSameMarksIsAChange) {
    Scene s;
    // Frames 1 and 10 are both clean keys, so after the paste the key list and the dirty marks
    // look as before and only the picture on 10 differs.
    const KeyClipboard copied = s.project.copy_keys({1}, s.a);
    const TimelineSignature before = s.project.timeline_state_signature();
    const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();

    EXPECT_EQ(s.project.paste_keys(10, copied, s.a), std::vector<int>{10});
    EXPECT_EQ(s.project.decode(10, s.a)->pixelColor(3, 3), colour_for(1));
    EXPECT_FALSE(s.project.timeline_state_signature() == before);

    s.project.restore_timeline_state(snapshot);
    EXPECT_EQ(s.project.decode(10, s.a)->pixelColor(3, 3), colour_for(10));
}

TEST(TimelineSnapshots, SnapshotSharesDirtyImagesWithoutEncoding) {
    Scene s;
    for (int frame : {30, 31}) {
        s.project.edit_image(frame, s.a)->fill(colour_for(frame));
        s.project.mark_dirty(frame, s.a);
    }
    const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();

    // Three: frames 30 and 31 painted above and frame 20 from Scene.
    ASSERT_EQ(snapshot.dirty_images.size(), 3u);
    EXPECT_EQ(snapshot.dirty_keys.size(), 3u);
    for (int frame : {20, 30, 31}) {
        const FrameKey key{frame, s.a};
        // Taking the snapshot must not encode a dirty key; the snapshot holds its image instead.
        EXPECT_FALSE(s.project.encoded.contains(key));
        const ImageHandle* live = s.project.decoded.peek(key);
        ASSERT_NE(live, nullptr);
        // Equal addresses mean one shared pixel buffer. constBits() matters here, because bits()
        // would detach the image and return a different address.
        EXPECT_EQ(snapshot.dirty_images.at(key).constBits(), (*live)->constBits());
    }
    // Only the tile at frame 20 counts, since the one at frame 100 was committed in Scene.
    EXPECT_EQ(snapshot.dirty_offcanvas_images.size(), 1u);
    EXPECT_TRUE(snapshot.encoded_store.memory.find({1, s.a})->isSharedWith(*s.project.encoded.memory().find({1, s.a})));

    // Painting the live key afterwards leaves the snapshot's image as it was.
    s.project.edit_image(20, s.a)->fill(Qt::black);
    s.project.edit_offcanvas_tile(20, s.a, 0, -1)->fill(Qt::black);
    EXPECT_IMAGES_EQ(filled(colour_for(20)), snapshot.dirty_images.at({20, s.a}));
    EXPECT_EQ(snapshot.dirty_offcanvas_images.at({20, s.a, 0, -1}).pixelColor(5, 5), QColor(Qt::blue));
    // The live key did turn black, so the checks above do not pass merely because the painting was
    // lost.
    EXPECT_IMAGES_EQ(filled(Qt::black), *s.project.decode(20, s.a));
}

TEST(TimelineSnapshots, RestoreAppliesToTheLayersThatExistNow) {
    Scene s;
    const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();
    // After the snapshot the scene gains one layer and loses b, so the snapshot names a layer that
    // is gone and knows nothing of one that is present.
    ASSERT_TRUE(s.project.add_layer());
    const QString added = s.project.active_layer_id;
    s.project.set_frame_image(7, added, filled(Qt::green));
    ASSERT_EQ(s.project.delete_layers({s.b}), QStringList{s.b});
    const int revision_a = s.project.layer(s.a)->revision;
    const int group_revision = s.project.group(s.group)->revision;

    s.project.restore_timeline_state(snapshot);
    // The snapshot has no keys for the added layer, so its key at 7 goes and it is left with the
    // single key 1.
    EXPECT_EQ(s.project._sorted_layer_keys(added), std::vector<int>{1});
    // The restore does not recreate b, and its keys, mask and transform track must not come back
    // without it.
    EXPECT_EQ(s.project.layer(s.b), nullptr);
    EXPECT_EQ(s.project.keys.count(s.b), 0u);
    EXPECT_EQ(s.project.layer_masks.count(s.b), 0u);
    EXPECT_EQ(s.project.layer_transform_keys.count(s.b), 0u);
    EXPECT_EQ(s.project.layer_transform_keys.at(added).count(1), 1u);
    EXPECT_EQ(s.project._sorted_layer_keys(s.a), (std::vector<int>{1, 10, 20, 100}));
    // The revisions move forward although the keys of a are the same as before, so whatever
    // compares revisions sees the restore as a change.
    EXPECT_GT(s.project.layer(s.a)->revision, revision_a);
    EXPECT_GT(s.project.group(s.group)->revision, group_revision);
}

TEST(TimelineSnapshots, RestoreKeepsOnlyConsistentMarksAndMasks) {
    Scene s;
    TimelineSnapshot snapshot = s.project.snapshot_timeline_state();
    // A dirty key without its image, a tile named dirty without one, an
    // archive name that is empty, a mask of another format.
    snapshot.dirty_keys.push_back({10, s.a});
    snapshot.dirty_offcanvas_keys.push_back({10, s.a, 3, -1});
    snapshot.offcanvas_store.archive_entries[{10, s.a, 5, -1}] = QString();
    // This image is ARGB; the restore has to turn it into the one-byte grey format used for masks.
    snapshot.layer_masks[s.b] = filled(QColor(255, 255, 255));
    // A mask revision of 0 comes back as 1, and the 900 frames a second set below are held to
    // MAX_FPS.
    snapshot.layer_mask_revisions[s.b] = 0;
    snapshot.fps = 900;

    s.project.restore_timeline_state(snapshot);
    // Frame 10 loses its dirty mark because dirty_images has nothing for it. Frame 20 keeps both
    // its mark and its image.
    EXPECT_EQ(s.project.dirty, (std::set<FrameKey>{{20, s.a}}));
    EXPECT_EQ(s.project.offcanvas_dirty, (std::set<OffCanvasKey>{{20, s.a, 0, -1}}));
    EXPECT_TRUE(s.project.offcanvas_archive_entries.empty());
    EXPECT_EQ(s.project.layer_masks.at(s.b).format(), QImage::Format_Grayscale8);
    EXPECT_EQ(s.project.layer_mask_revisions.at(s.b), 1);
    EXPECT_EQ(s.project.fps, MAX_FPS);
    EXPECT_IMAGES_EQ(filled(colour_for(20)), *s.project.decode(20, s.a));
}

}  // namespace
}  // namespace ov
