/*
 * Checks which edits of a project make its timeline_state_signature unequal and which leave it
 * equal. Each table row starts from a new two-layer scene, takes the signature, runs its edit and
 * compares a second signature with the first. The last test edits the stores and marks directly,
 * then restores a snapshot and expects the first signature again.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/layers/raster_project.h"
#include "two_layer_keys_scene.h"

namespace ov {
namespace {

using Scene = test::TwoLayerKeysScene;
const auto filled = test::filled32;

// A touch counts only where a key exists: frame 3 of the first layer and the layer "gone" have
// none, so touching them changes nothing.
TEST(TimelineSignature, EachKindOfChangeFlipsItAndNoOpsKeepIt) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) {}, false},
        {"signature taken again", [](Scene& s) { s.project.timeline_state_signature(); }, false},
        {"key decoded", [](Scene& s) { s.project.decode(8, s.a); }, false},
        {"drawing replaced in place", [](Scene& s) { s.project.set_frame_image(8, s.b, filled(Qt::cyan)); }, true},
        {"bytes set without a touch",
         [](Scene& s) {
             // Puts the stored bytes of frame 8 under frame 1. The signature must differ even with
             // defer_touch set.
             s.project.set_frame_encoded(1, s.a, s.project.encoded.read({8, s.a}), {.defer_touch = true});
         },
         true},
        {"revision of one layer's key", [](Scene& s) { s.project.touch_frame(1, s.b); }, true},
        {"revision of a frame that is no key", [](Scene& s) { s.project.touch_frame(3, s.a); }, false},
        {"revision of a layer with no key set", [](Scene& s) { s.project.touch_frame(1, QStringLiteral("gone")); },
         false},
        {"stored bytes replaced",
         [](Scene& s) {
             // The key stays and only its bytes change. The signature does not look at the bytes,
             // so a direct write to the store goes unnoticed, unlike set_frame_image.
             s.project.encoded.set({8, s.a}, QByteArray("x"));
         },
         false},
        {"stored key added",
         [](Scene& s) {
             // Empty bytes still make a stored key, and its presence alone is enough.
             s.project.encoded.set({5, s.a}, QByteArray());
         },
         true},
        {"stored key removed",
         [](Scene& s) {
             s.project.encoded.remove({8, s.b});
         },
         true},
        {"archive entry registered",
         [](Scene& s) {
             s.project.encoded.register_archive_entry({6, s.b}, QStringLiteral("frames/b/6.png"));
         },
         true},
        {"dirty key committed",
         [](Scene& s) {
             // Frame 4 is the scene's dirty key, so the commit has something to do.
             s.project.commit({4, s.b});
         },
         true},
        {"dirty mark",
         [](Scene& s) {
             // This relies on frame 1 not being dirty in a new scene, since inserting a mark twice
             // would change nothing.
             s.project.dirty.insert({1, s.a});
         },
         true},
        {"nonempty mark",
         [](Scene& s) {
             s.project.nonempty.erase({1, s.b});
         },
         true},
        {"key added", [](Scene& s) { s.project._keyframe_set(s.a).add(3); }, true},
        {"key removed", [](Scene& s) { s.project.clear_frame_key(8, s.a); }, true},
        {"key moved", [](Scene& s) { s.project.move_keys({8}, 2, s.b); }, true},
        {"range", [](Scene& s) { s.project.set_playback_range(1, 9); }, true},
        {"layer track key", [](Scene& s) { s.project.set_layer_transform_key(s.b, 3, LayerTransformState(2.0)); },
         true},
        {"loop", [](Scene& s) { s.project.set_animation_loop(QStringLiteral("layer"), s.a, 1, 8); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new scene for each row keeps one edit from hiding or causing the difference seen in
        // the next.
        Scene s;
        const TimelineSignature before = s.project.timeline_state_signature();
        c.edit(s);
        EXPECT_EQ(!(s.project.timeline_state_signature() == before), c.differs);
    }
}

// Restoring rebuilds the stores and the marks: the signature must compare
// them by content, so that the state after an undo equals the one before.
TEST(TimelineSignature, RestoredStoresEqualTheStateTheyWereTakenFrom) {
    Scene s;
    const TimelineSignature before = s.project.timeline_state_signature();
    const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();

    // One change of each kind: a stored key removed, an entry added, a nonempty mark erased and a
    // dirty mark inserted.
    s.project.encoded.remove({8, s.b});
    s.project.encoded.register_archive_entry({20, s.b}, QStringLiteral("frames/b/20.png"));
    s.project.nonempty.erase({1, s.a});
    s.project.dirty.insert({1, s.a});
    const TimelineSignature edited = s.project.timeline_state_signature();
    EXPECT_FALSE(edited == before);

    s.project.restore_timeline_state(snapshot);
    EXPECT_TRUE(s.project.timeline_state_signature() == before);
    // The edited signature is a value of its own and does not follow the project back.
    EXPECT_FALSE(s.project.timeline_state_signature() == edited);
}

}  // namespace
}  // namespace ov
