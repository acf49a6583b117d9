/*
 * Drives layered containers and plain reference containers through the same seeded random writes
 * and requires both sides to agree after each step. The first half covers FrameKeyMap, FrameKeySet
 * and MarkedKeys on their own, including lists they handed out earlier, which must not change
 * under later writes. The second half edits a RasterProject scene and checks its timeline
 * signature and its snapshots against a state gathered by a full walk or copied entry by entry.
 * The random loops depend on both sides being written in the same step, because later steps assume
 * equal contents.
 */
#include <gtest/gtest.h>

#include <QHashFunctions>
#include <algorithm>
#include <functional>
#include <random>

#include "core/layers/frame_key_map.h"
#include "core/layers/raster_project.h"
#include "core/ordered_map.h"
#include "two_layer_keys_scene.h"

namespace ov {
namespace {

// The plain insertion-ordered map, over a key type the layered one does not take.
using PlainKey = std::pair<int, QString>;
using PlainMap = OrderedMap<PlainKey, QByteArray>;

// Flattens the map into a vector in iteration order, so that comparing two results checks order as
// well as contents.
std::vector<std::pair<FrameKey, QByteArray>> items_of(const FrameKeyMap<QByteArray>& map) {
    std::vector<std::pair<FrameKey, QByteArray>> out;
    for (const auto& [key, bytes] : map) out.emplace_back(key, bytes);
    return out;
}

// Rebuilds a FrameKey from each pair, which gives both overloads the same return type and lets
// their results be compared directly.
std::vector<std::pair<FrameKey, QByteArray>> items_of(const PlainMap& map) {
    std::vector<std::pair<FrameKey, QByteArray>> out;
    for (const auto& [key, bytes] : map) out.emplace_back(FrameKey{key.first, key.second}, bytes);
    return out;
}

// The plain map's frames of one layer, ascending.
std::vector<int> layer_frames_of(const PlainMap& map, const QString& layer) {
    // The map is walked in insertion order, so frames written as 5, 2, 9 are collected that way
    // and need the sort below to match an ascending list.
    std::vector<int> frames;
    for (const auto& [key, bytes] : map) {
        if (key.second == layer) frames.push_back(key.first);
    }
    std::sort(frames.begin(), frames.end());
    return frames;
}

// Seeded runs of writes on a layered map and on a plain one, with copies taken
// along the way and written on apart: every map holds what its plain twin
// holds in the same order, two maps compare as their twins do, and each
// layer's frame list matches the twin's and stays as it was once handed out.
TEST(FrameKeyMap, KeepsThePlainMapsOrderAndEqualityAcrossCopies) {
    const QStringList layers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // The output of mt19937 for a given seed is fixed by the standard, so the seed shown in
        // the trace is enough to repeat a failing run.
        std::mt19937 random(seed);
        // The two vectors run in parallel: maps[i] and plain[i] are twins and must grow and be
        // written together. Both start with one empty map.
        std::vector<FrameKeyMap<QByteArray>> maps(1);
        std::vector<PlainMap> plain(1);
        // Each entry pairs a shared list with a value copy made at the same moment. Holding the
        // shared pointer keeps the list alive after its map has moved on.
        std::vector<std::pair<std::shared_ptr<const std::vector<int>>, std::vector<int>>> handed_out;
        for (int step = 0; step < 400; ++step) {
            const std::size_t which = random() % maps.size();
            const QString layer = layers[static_cast<int>(random() % layers.size())];
            // Runs of keys added after the layer's last one, as a load adds them.
            const std::vector<int> held = layer_frames_of(plain[which], layer);
            // About half the draws extend the layer: with frames {2, 5} held, the next one is 6.
            // An empty layer, or one already ending at 11, falls through to a random frame, so
            // frames stay within 0 to 11.
            const int frame =
                random() % 2 && !held.empty() && held.back() < 11 ? held.back() + 1 : static_cast<int>(random() % 12);
            const FrameKey key{frame, layer};
            const PlainKey twin{frame, layer};
            // Of seven draws, three write a value, one erases, one takes, one edits in place, and
            // the default copies a whole map.
            switch (random() % 7) {
                case 0:
                case 1:
                case 2: {
                    // With just three possible values, writing the same bytes again is common, and
                    // separate maps have a fair chance of comparing equal.
                    const QByteArray bytes = QByteArray::number(static_cast<int>(random() % 3));
                    maps[which].insert_or_assign(key, bytes);
                    plain[which].insert_or_assign(twin, bytes);
                    break;
                }
                case 3:
                    EXPECT_EQ(maps[which].erase(key), plain[which].erase(twin));
                    break;
                case 4:
                    // The key may be absent here, so the result of a failed take is compared with
                    // the twin's too.
                    EXPECT_EQ(maps[which].take(key), plain[which].take(twin));
                    break;
                case 5:
                    // Writes through the returned pointer, so a map that shares storage with a
                    // copy must part from it before handing the pointer out. The twin's find is
                    // dereferenced unchecked, which relies on the previous step having asserted
                    // equal contents.
                    if (QByteArray* bytes = maps[which].find(key)) {
                        *bytes += 'x';
                        *plain[which].find(twin) += 'x';
                    } else {
                        EXPECT_EQ(plain[which].find(twin), nullptr);
                    }
                    break;
                default:
                    // Up to four maps exist at once. Copying an element of a vector into the same
                    // vector is allowed even when push_back has to reallocate.
                    if (maps.size() < 4) {
                        maps.push_back(maps[which]);
                        plain.push_back(plain[which]);
                    } else {
                        // Overwrites a map with its neighbour, wrapping around: map 3 takes the
                        // contents of map 0. The twins use the same indices, so the pairing holds.
                        maps[which] = maps[(which + 1) % maps.size()];
                        plain[which] = plain[(which + 1) % plain.size()];
                    }
            }
            // Checks every map and not just the one written, since a write that leaked into a copy
            // would show up in another map.
            for (std::size_t i = 0; i < maps.size(); ++i) {
                ASSERT_EQ(items_of(maps[i]), items_of(plain[i])) << "map " << i << " step " << step;
                ASSERT_EQ(maps[i].size(), plain[i].size());
                // Covers both operand orders and each map against itself.
                for (std::size_t j = 0; j < maps.size(); ++j) {
                    ASSERT_EQ(maps[i] == maps[j], plain[i] == plain[j]) << i << " vs " << j << " step " << step;
                }
                for (const QString& id : layers) {
                    const std::vector<int> expected = layer_frames_of(plain[i], id);
                    const std::shared_ptr<const std::vector<int>> listed = maps[i].layer_frames(id);
                    // A layer without frames is reported as a null pointer, not as an empty list.
                    if (expected.empty()) {
                        EXPECT_EQ(listed, nullptr);
                        continue;
                    }
                    ASSERT_NE(listed, nullptr);
                    ASSERT_EQ(*listed, expected) << "map " << i << " layer " << id.toStdString() << " step " << step;
                    // Samples every sixteenth step, because each list kept here is compared again
                    // at every later step of the run.
                    if (step % 16 == 0) handed_out.emplace_back(listed, expected);
                }
            }
            for (const auto& [list, value] : handed_out) ASSERT_EQ(*list, value) << "step " << step;
        }
    }
}

// Each layer holds a single frame, so the layers taken one by one are identical in all these maps.
// What sets them apart is the order in which a1 and b1 were inserted.
TEST(FrameKeyMap, EqualityFollowsTheOrderAcrossLayers) {
    const FrameKey a1{1, QStringLiteral("a")};
    const FrameKey b1{1, QStringLiteral("b")};
    FrameKeyMap<QString> first;
    first.insert_or_assign(a1, QStringLiteral("x"));
    first.insert_or_assign(b1, QStringLiteral("y"));
    FrameKeyMap<QString> same;
    same.insert_or_assign(a1, QStringLiteral("x"));
    same.insert_or_assign(b1, QStringLiteral("y"));
    FrameKeyMap<QString> swapped;
    swapped.insert_or_assign(b1, QStringLiteral("y"));
    swapped.insert_or_assign(a1, QStringLiteral("x"));
    EXPECT_TRUE(first == same);
    EXPECT_FALSE(first == swapped);

    // A layer written back to what it held elsewhere still follows the order.
    FrameKeyMap<QString> copy = first;
    // Erasing a1 and inserting it again moves it behind b1, so the copy ends in the order b1, a1.
    // The last check also shows that first kept its own order while its copy was edited.
    copy.erase(a1);
    copy.insert_or_assign(a1, QStringLiteral("x"));
    EXPECT_TRUE(copy == swapped);
    EXPECT_FALSE(copy == first);
}

// Besides contents, this pins down the version number: it must move when a write changes the set
// and stay put when a write has no effect, such as inserting a key twice.
TEST(FrameKeySet, MatchesThePlainSetAndHandsOutLayerListsThatStayPut) {
    FrameKeySet set;
    std::set<FrameKey> plain;
    std::mt19937 random(7);
    const QStringList layers = {QStringLiteral("a"), QStringLiteral("b")};
    // Holds the latest list per layer with its expected value beside it. A layer that becomes
    // empty keeps the list it had before.
    std::map<QString, std::shared_ptr<const std::vector<int>>> handed_out;
    std::map<QString, std::vector<int>> handed_out_values;
    std::vector<std::pair<MarkedKeys, std::set<FrameKey>>> taken;
    for (int step = 0; step < 300; ++step) {
        // Braced initialisation evaluates left to right, so the frame is drawn before the layer
        // and the sequence is the same with every compiler.
        const FrameKey key{static_cast<int>(random() % 10), layers[static_cast<int>(random() % 2)]};
        const std::uint64_t version = set.version();
        bool changed = false;
        switch (random() % 4) {
            case 0:
            case 1:
                changed = set.insert(key).second;
                EXPECT_EQ(changed, plain.insert(key).second);
                break;
            case 2:
                changed = set.erase(key) != 0;
                EXPECT_EQ(changed, plain.erase(key) != 0);
                break;
            default:
                // The predicate looks at the frame alone, so one call can remove a key from both
                // layers.
                changed = set.erase_if([&](const FrameKey& k) { return k.frame == key.frame; }) != 0;
                EXPECT_EQ(changed, std::erase_if(plain, [&](const FrameKey& k) { return k.frame == key.frame; }) != 0);
        }
        ASSERT_TRUE(set == plain);
        EXPECT_EQ(set.version() != version, changed);
        // An earlier state put back layer by layer, its lists taken in and
        // left as they were by the writes that follow.
        if (step % 10 == 0) taken.emplace_back(MarkedKeys::of(set), plain);
        // First true at step 24, when taken already holds the states of steps 0, 10 and 20, so the
        // modulo below never divides by zero.
        if (step % 25 == 24) {
            // These are references into taken, valid because nothing is appended to it within this
            // block.
            const auto& [marks, was] = taken[random() % taken.size()];
            const std::uint64_t before = set.version();
            set.assign_layers(marks.layer_frames());
            // Putting back a state equal to the current one counts as no change, so the version
            // must not move.
            EXPECT_EQ(set.version() != before, plain != was);
            plain = was;
            ASSERT_TRUE(set == plain);
        }
        // Runs after both the random write and the restore, so it catches a write that reaches a
        // list shared with an earlier MarkedKeys.
        for (const auto& [marks, was] : taken) ASSERT_EQ(marks.list(), std::vector<FrameKey>(was.begin(), was.end()));
        for (const auto& [id, frames] : handed_out) EXPECT_EQ(*frames, handed_out_values[id]);
        for (const QString& id : layers) {
            std::vector<int> expected;
            for (const FrameKey& k : plain) {
                if (k.layer_id == id) expected.push_back(k.frame);
            }
            const auto listed = set.layer_frames().find(id);
            // An emptied layer must vanish from layer_frames() rather than stay behind with an
            // empty list.
            if (expected.empty()) {
                EXPECT_EQ(listed, set.layer_frames().end());
                continue;
            }
            ASSERT_NE(listed, set.layer_frames().end());
            EXPECT_EQ(*listed->second, expected);
            handed_out[id] = listed->second;
            handed_out_values[id] = expected;
        }
    }
    // Builds the set in one go from the plain one. Comparing layer counts shows that the long
    // series of erasures left no extra layer entries.
    const FrameKeySet copy = plain;
    EXPECT_TRUE(copy == set);
    EXPECT_EQ(copy.layer_frames().size(), set.layer_frames().size());
}

// The marks a snapshot holds read as the sorted list of the set's keys, and
// two of them compare as those lists do, whether taken from a set or listed.
TEST(MarkedKeys, ReadAndCompareAsTheSortedListOfTheSet) {
    std::mt19937 random(11);
    // The ids are not in alphabetical order, so sorted output cannot come from the order of this
    // list.
    const QStringList layers = {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")};
    std::vector<std::pair<MarkedKeys, std::vector<FrameKey>>> taken;
    FrameKeySet set;
    for (int step = 0; step < 120; ++step) {
        const FrameKey key{static_cast<int>(random() % 6), layers[static_cast<int>(random() % 3)]};
        // About a third of the steps erase, often a key that is not there, which must leave the
        // marks readable as before.
        if (random() % 3 == 0) {
            set.erase(key);
        } else {
            set.insert(key);
        }
        const std::vector<FrameKey> plain(set.begin(), set.end());
        const MarkedKeys marks = MarkedKeys::of(set);
        ASSERT_EQ(marks.list(), plain);
        ASSERT_EQ(marks.size(), plain.size());
        // Marks built from a listed vector must equal marks taken from the set, whichever way each
        // was made.
        ASSERT_TRUE(MarkedKeys(plain) == marks);
        ASSERT_EQ(MarkedKeys(plain).list(), plain);
        taken.emplace_back(marks, plain);
    }
    // The strides sample 18 by 24 pairs instead of all 120 by 120. Indices meet at multiples of
    // 35, so some states are compared with themselves.
    for (std::size_t i = 0; i < taken.size(); i += 7) {
        for (std::size_t j = 0; j < taken.size(); j += 5) {
            EXPECT_EQ(taken[i].first == taken[j].first, taken[i].second == taken[j].second) << i << " vs " << j;
            EXPECT_EQ(taken[i].first.list(), taken[i].second);
        }
    }
    EXPECT_TRUE(MarkedKeys() == MarkedKeys(std::vector<FrameKey>{}));
    EXPECT_TRUE(MarkedKeys().list().empty());
}

using Scene = test::TwoLayerKeysScene;
const auto filled = test::filled32;

// The key and mark part of the timing state, read by walking the whole scene.
struct KeyState {
    // Per layer, the key frames paired with their revisions.
    std::map<QString, std::vector<std::pair<int, int>>> keys;
    std::vector<FrameKey> stored, dirty, nonempty;

    bool operator==(const KeyState&) const = default;
};

// Gathers the state without using the signature, which makes it an independent reference for what
// the signature should notice.
KeyState key_state(RasterProject& p) {
    KeyState state;
    for (const auto& [id, set] : p.keys) {
        // Creates the entry before the null check, so a layer without a key set still appears,
        // with an empty list.
        auto& frames = state.keys[id];
        if (!set) continue;
        for (int frame : set->sorted()) {
            // Revisions are looked up for key frames alone, with 0 standing for a missing one. A
            // revision on a frame that is no key therefore does not show.
            const auto revision = p.frame_revisions.find(FrameKey{frame, id});
            frames.emplace_back(frame, revision == p.frame_revisions.end() ? 0 : revision->second);
        }
    }
    state.stored = p.encoded.keys();
    // Sorting takes insertion order out of the comparison, so this state records which keys are
    // stored and not when they were added.
    std::sort(state.stored.begin(), state.stored.end());
    state.dirty.assign(p.dirty.begin(), p.dirty.end());
    state.nonempty.assign(p.nonempty.begin(), p.nonempty.end());
    return state;
}

// Returns the address of a layer's shared list, or null when the layer has no entry. Comparing
// addresses tells a reused list from an equal one that was built again.
template <class List>
const void* list_of(const List& lists, const QString& id) {
    for (const auto& [owner, list] : lists) {
        if (owner == id) return list.items.get();
    }
    return nullptr;
}

// Every kind of write to layer b's keys, marks, stored keys and revisions moves
// the signature exactly when the state read by a full walk moves; layer a's
// lists are the very ones taken before.
TEST(TimelineSignatureLayers, MovesWithTheWalkedStateAndSharesUntouchedLayers) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> edit;
        bool differs;
    };
    const std::vector<Case> cases = {
        {"nothing", [](Scene&) {}, false},
        {"drawing replaced", [](Scene& s) { s.project.set_frame_image(8, s.b, filled(Qt::cyan)); }, true},
        {"bytes set without a touch",
         [](Scene& s) { s.project.set_frame_encoded(1, s.b, QByteArray("x"), {.defer_touch = true}); }, true},
        {"key touched", [](Scene& s) { s.project.touch_frame(8, s.b); }, true},
        {"frame between keys touched", [](Scene& s) { s.project.touch_frame(3, s.b); }, false},
        {"stored bytes rewritten",
         [](Scene& s) {
             // Key 8 is already stored, and the signature follows stored keys rather than their
             // bytes.
             s.project.encoded.set({8, s.b}, QByteArray("y"));
         },
         false},
        {"stored key added",
         [](Scene& s) {
             // Empty bytes still add a key, and the key is what counts.
             s.project.encoded.set({5, s.b}, QByteArray());
         },
         true},
        {"stored key removed",
         [](Scene& s) {
             s.project.encoded.remove({8, s.b});
         },
         true},
        {"absent stored key removed",
         [](Scene& s) {
             s.project.encoded.remove({9, s.b});
         },
         false},
        {"archive entry registered",
         [](Scene& s) {
             // An entry known only from the archive counts as a stored key as well.
             s.project.encoded.register_archive_entry({6, s.b}, QStringLiteral("frames/6.png"));
         },
         true},
        {"archive entry for a key in memory",
         [](Scene& s) {
             s.project.encoded.register_archive_entry({8, s.b}, QStringLiteral("frames/8.png"));
         },
         false},
        {"dirty key committed",
         [](Scene& s) {
             s.project.commit({4, s.b});
         },
         true},
        {"dirty mark",
         [](Scene& s) {
             s.project.dirty.insert({1, s.b});
         },
         true},
        {"dirty mark again",
         [](Scene& s) {
             s.project.dirty.insert({4, s.b});
         },
         false},
        {"dirty mark and its removal",
         [](Scene& s) {
             // The mark comes and goes between the two signatures, so they must compare by content
             // and not by how many writes took place.
             s.project.dirty.insert({8, s.b});
             s.project.dirty.erase({8, s.b});
         },
         false},
        {"nonempty mark removed",
         [](Scene& s) {
             s.project.nonempty.erase({1, s.b});
         },
         true},
        {"absent nonempty mark removed",
         [](Scene& s) {
             s.project.nonempty.erase({2, s.b});
         },
         false},
        {"marks of other frames dropped",
         [](Scene& s) { s.project.nonempty.erase_if([](const FrameKey& key) { return key.frame > 50; }); }, false},
        {"key added", [](Scene& s) { s.project._keyframe_set(s.b).add(3); }, true},
        {"key added again", [](Scene& s) { s.project._keyframe_set(s.b).add(8); }, false},
        {"key set replaced by an equal one",
         [](Scene& s) { s.project.keys[s.b] = std::make_shared<KeyframeSet>(s.project.keys[s.b]->sorted()); }, false},
        {"key removed", [](Scene& s) { s.project.clear_frame_key(8, s.b); }, true},
        {"key moved", [](Scene& s) { s.project.move_keys({8}, 2, s.b); }, true},
        {"same state restored", [](Scene& s) { s.project.restore_timeline_state(s.project.snapshot_timeline_state()); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets a fresh scene, so no edit carries over into the next.
        Scene s;
        const TimelineSignature before = s.project.timeline_state_signature();
        const KeyState walked = key_state(s.project);
        c.edit(s);
        const TimelineSignature after = s.project.timeline_state_signature();
        // Checks the table's own expectation against the walk. Together with the next check, it
        // ties the signature to the walked state.
        EXPECT_EQ(!(key_state(s.project) == walked), c.differs);
        EXPECT_EQ(!(after == before), c.differs);
        if (std::string(c.name) == "same state restored") continue;  // every list is built again
        // The signature taken before is still alive and owns its lists, so an equal address cannot
        // be a freed one used again.
        EXPECT_EQ(list_of(after.keys, s.a), list_of(before.keys, s.a));
        EXPECT_EQ(list_of(after.stored_keys, s.a), list_of(before.stored_keys, s.a));
        EXPECT_EQ(list_of(after.nonempty_keys, s.a), list_of(before.nonempty_keys, s.a));
        // Rules out that the key lists above matched merely because both were null.
        EXPECT_NE(list_of(after.keys, s.a), nullptr);
    }
}

// A snapshot restored after edits on other layers gives back every layer's
// stored keys and bytes in their order, and its store equals one copied entry
// by entry.
TEST(TimelineSnapshotLayers, StoreEqualsAnEntryByEntryCopyAndRestoresIt) {
    Scene s;
    const TimelineSnapshot snapshot = s.project.snapshot_timeline_state();
    FrameBytesMap copied;
    // Building from pointer and size copies the bytes into a new buffer, so the edits below cannot
    // reach this reference. Walking in store order keeps that order in the copy.
    for (const auto& [key, bytes] : s.project.encoded.memory())
        copied.insert_or_assign(key, QByteArray(bytes.constData(), bytes.size()));
    EXPECT_TRUE(snapshot.encoded_store.memory.equal(copied, same_bytes));
    const std::vector<FrameKey> order = s.project.encoded.keys();

    // The edits touch both layers: a replaced drawing, a cleared key and a newly stored key at
    // frame 12, which the restore has to remove.
    s.project.set_frame_image(8, s.a, filled(Qt::cyan));
    s.project.clear_frame_key(1, s.b);
    s.project.encoded.set({12, s.a}, QByteArray("late"));
    // Shows that the edits registered, without which the checks after the restore would prove
    // little.
    EXPECT_FALSE(s.project.snapshot_timeline_state() == snapshot);

    s.project.restore_timeline_state(snapshot);
    EXPECT_EQ(s.project.encoded.keys(), order);
    EXPECT_EQ(snapshot.nonempty.list(), std::vector<FrameKey>(s.project.nonempty.begin(), s.project.nonempty.end()));
    EXPECT_TRUE(s.project.snapshot_timeline_state() == snapshot);
    EXPECT_TRUE(s.project.encoded.memory().equal(copied, same_bytes));
}

}  // namespace
}  // namespace ov
