/*
 * Captures a project's design state as a value, puts such a state back, and carries one history
 * entry's change over to a project that has moved on since. The merge is three-way: `other` is the
 * state on the side being left, `target` the state on the side being entered, and what differs
 * between them is written onto the current state while the rest stays. apply_design_change chains
 * snapshot, merge and restore. refreshed_design_side reads the live project, so it has to run
 * before records leave the scene. Drawings and masks move as whole units, layer and group records
 * field by field.
 */
#include "core/design_studio/design_snapshot.h"

#include <QColor>
#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Id of the layer a restore makes when the snapshot holds none.
const char* const RESTORED_LAYER_ID = "layer_design_restore";

// Keeps the list's order and skips entries that are not objects. Anything but an array gives an
// empty result, which restore_design_state then handles.
template <class Record>
std::vector<std::unique_ptr<Record>> read_records(const Json& list) {
    std::vector<std::unique_ptr<Record>> out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (item.is_object()) out.push_back(std::make_unique<Record>(Record::from_json(item)));
    }
    return out;
}

// Restored records start above the revisions their predecessors reached, so
// no cache keyed on an old revision can answer for them.
template <class Record>
void carry_revisions(std::vector<std::unique_ptr<Record>>& restored,
                     const std::vector<std::unique_ptr<Record>>& current) {
    std::map<QString, int> revisions;
    for (const auto& item : current) revisions[item->id] = item->revision;
    // A layer now at revision 7 comes back as 8, whatever its stored record said. A record whose
    // id is not in the project keeps the revision it was read with.
    for (auto& item : restored) {
        auto found = revisions.find(item->id);
        if (found != revisions.end()) item->revision = found->second + 1;
    }
}

}  // namespace

DesignSnapshot snapshot_design_state(RasterProject& project) {
    DesignSnapshot state;
    state.width = project.width;
    state.height = project.height;
    state.background_color = project.background_color;
    state.transparent_background = project.transparent_background;
    state.project_palette = project.project_palette;
    state.color_history = project.color_history;
    // Records are held as JSON rather than as copies of the objects, which lets merge_records
    // compare and combine them field by field.
    for (const auto& layer : project.layers) state.layers.push_back(layer->to_json());
    for (const auto& group : project.groups) state.groups.push_back(group->to_json());
    state.active_layer = project.active_layer_id;
    state.active_group = project.active_group_id;
    for (const auto& [id, mask] : project.layer_masks) {
        // A null image carries no mask, so it is left out; otherwise it would show up as a
        // difference between two snapshots that hold the same masks.
        if (!mask.isNull()) state.layer_masks.emplace(id, mask);
    }
    state.layer_mask_store =
        DesignSnapshot::MaskStore{project.layer_mask_archive_path, project.layer_mask_archive_entries};
    state.layer_mask_revisions = project.layer_mask_revisions;
    state.timeline = project.snapshot_timeline_state();
    return state;
}

// Parses the records first, while the project still has its old ones, because carry_revisions
// needs both. The new lists are installed before the active ids, masks and mask entries, since
// those are checked against the layers and groups now present.
void restore_design_state(RasterProject& project, const DesignSnapshot& state) {
    auto layers = read_records<Layer>(state.layers);
    auto groups = read_records<LayerGroup>(state.groups);
    // Guarantees at least one layer, which the call to layers.back() below depends on.
    if (layers.empty()) {
        auto layer = std::make_unique<Layer>();
        layer->id = QString::fromLatin1(RESTORED_LAYER_ID);
        layer->name = QStringLiteral("Drawing 1");
        layers.push_back(std::move(layer));
    }
    carry_revisions(layers, project.layers);
    carry_revisions(groups, project.groups);

    // An absent size leaves the project's own. A present one is raised to at least 64, so 20
    // becomes 64 and 1080 stays.
    if (state.width) project.width = std::max(64, *state.width);
    if (state.height) project.height = std::max(64, *state.height);
    const QColor background(state.background_color);
    // Normalizes to upper-case "#RRGGBB", which drops an alpha part; text that QColor cannot parse
    // becomes white.
    project.background_color =
        background.isValid() ? background.name(QColor::HexRgb).toUpper() : QStringLiteral("#FFFFFF");
    project.transparent_background = state.transparent_background;
    project.project_palette = state.project_palette;
    project.color_history = state.color_history;

    project.layers = std::move(layers);
    project.groups = std::move(groups);
    // An active layer that did not come back is replaced by the last one in the list. A missing
    // active group simply becomes no group.
    project.active_layer_id = project.layer(state.active_layer) ? state.active_layer : project.layers.back()->id;
    project.active_group_id = project.group(state.active_group) ? state.active_group : QString();

    project.layer_masks.clear();
    for (const auto& [id, mask] : state.layer_masks) {
        // Masks of layers that are gone are dropped, and the rest are brought to 8-bit greyscale
        // whatever format the snapshot held.
        if (project.layer(id) && !mask.isNull()) {
            project.layer_masks.emplace(id, mask.convertToFormat(QImage::Format_Grayscale8));
        }
    }
    project.layer_mask_archive_entries.clear();
    if (state.layer_mask_store) {
        project.layer_mask_archive_path = state.layer_mask_store->archive_path;
        for (const auto& [id, name] : state.layer_mask_store->archive_entries) {
            // Runs after the masks are in, so that a layer with its mask in memory does not also
            // get an archive entry for it.
            if (project.layer(id) && !name.isEmpty() && !project.layer_masks.count(id)) {
                project.layer_mask_archive_entries.emplace(id, name);
            }
        }
    } else {
        project.layer_mask_archive_path.clear();
    }
    project.layer_mask_revisions.clear();
    for (const auto& [id, revision] : state.layer_mask_revisions) {
        // Asked after masks and archive entries are both in place. Revisions below 1 are raised to
        // 1, and those of layers without a mask are dropped.
        if (project.has_layer_mask(id)) project.layer_mask_revisions[id] = std::max(1, revision);
    }

    if (state.timeline) project.restore_timeline_state(*state.timeline);

    // The caches may hold results made from the state before the restore, so they are emptied once
    // all of it has been replaced.
    project.scene_cache.clear();
    project.filter_cache.clear();
    project.text_cache.clear();
    project.modified = true;
}

// ---- One entry's change ------------------------------------------------------

namespace {

// The general case compares with ==. The QByteArray overload below is an exact non-template match,
// so byte arrays go through same_bytes instead.
template <class T>
bool same_value(const T& a, const T& b) {
    return a == b;
}
bool same_value(const QByteArray& a, const QByteArray& b) { return same_bytes(a, b); }

// The two find_in overloads give std::map and OrderedMap one interface: a pointer to the value, or
// null when the key is missing. The pointer refers into the map and must not outlive a change to
// it.
template <class K, class V, class Less>
const V* find_in(const std::map<K, V, Less>& map, const K& key) {
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}
template <class K, class V, class Hash>
const V* find_in(const OrderedMap<K, V, Hash>& map, const K& key) {
    return map.find(key);
}

// Calls `visit` with each key that one map holds and the other does not, or
// holds with another value.
template <class Map, class Visit>
void for_each_difference(const Map& a, const Map& b, Visit&& visit) {
    // The first pass covers keys of `a` that `b` lacks or holds with another value, the second
    // those found in `b` alone, so no key is visited twice.
    for (const auto& entry : a) {
        const auto* theirs = find_in(b, entry.first);
        if (!theirs || !same_value(entry.second, *theirs)) visit(entry.first);
    }
    for (const auto& entry : b) {
        if (!find_in(a, entry.first)) visit(entry.first);
    }
}

template <class T>
std::vector<T> sorted_unique(std::vector<T> items) {
    // Checks first because the lists are often expected in order already; std::unique drops
    // neighbours only, so the order has to be there before it runs.
    if (!std::is_sorted(items.begin(), items.end())) std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    return items;
}

// Calls `visit` with each item that only one of the lists holds.
template <class T, class Visit>
void for_each_membership_difference(const std::vector<T>& a, const std::vector<T>& b, Visit&& visit) {
    if (a == b) return;
    // Duplicates must go as well as the order being set: the symmetric difference counts copies,
    // so {3, 3} against {3} would report 3 as differing. With {1, 5, 9} and {1, 9, 12} the visitor
    // hears 5 and 12.
    const std::vector<T> x = sorted_unique(a);
    const std::vector<T> y = sorted_unique(b);
    std::vector<T> differing;
    std::set_symmetric_difference(x.begin(), x.end(), y.begin(), y.end(), std::back_inserter(differing));
    for (const T& item : differing) visit(item);
}

// The merged entry becomes the target's, or goes where the target has none.
template <class Map, class Key>
void take_entry(Map& merged, const Map& target, const Key& key) {
    if (const auto* value = find_in(target, key)) {
        merged.insert_or_assign(key, *value);
    } else {
        merged.erase(key);
    }
}

// The entries the two sides differ in take the target's; `changed` hears each key.
template <class Map, class Changed>
void merge_entries(Map& merged, const Map& other, const Map& target, Changed&& changed) {
    // With `other` {A:1, B:2}, `target` {A:1, B:5} and `merged` {A:9, B:2}, B alone differs
    // between the sides, so the result is {A:9, B:5}; the later edit of A survives.
    for_each_difference(other, target, [&](const auto& key) {
        take_entry(merged, target, key);
        changed(key);
    });
}
template <class Map>
void merge_entries(Map& merged, const Map& other, const Map& target) {
    merge_entries(merged, other, target, [](const auto&) {});
}

// The current value is not consulted: where the sides differ the target wins, even over a later
// edit, and where they agree the current value stays.
template <class T>
void merge_value(T& merged, const T& other, const T& target) {
    if (!(other == target)) merged = target;
}

// merge_value for each member named.
template <class State, class... Members>
void merge_members(State& merged, const State& other, const State& target, Members... members) {
    (merge_value(merged.*members, other.*members, target.*members), ...);
}

// What the entry changed besides the records, by the layer or group it belongs to.
struct EntryChanges {
    // Filled by the mask and timeline merges and handed to merge_records, which refuses the change
    // if one of these layers or groups has gone, even when its own record did not change.
    std::set<QString> layers;
    std::set<QString> groups;
};

// Namespace-scope so that key_frames can return a reference to it when a layer has no list.
const std::vector<int> NO_FRAMES;
// Stands in for the mask entries of a side in merge_design_change when the mask stores cannot be
// merged one by one; ConstMaskMaps holds references and needs something to refer to.
const std::map<QString, QString> NO_MASK_ENTRIES;

const std::vector<int>& key_frames(const TimelineSnapshot& state, const QString& layer_id) {
    const auto found = state.keys.find(layer_id);
    return found == state.keys.end() ? NO_FRAMES : found->second;
}

// The drawings (a key with its bytes, image, marks and off-canvas tiles) that
// the two sides hold differently.
std::set<FrameKey> changed_drawings(const TimelineSnapshot& other, const TimelineSnapshot& target) {
    std::set<FrameKey> out;
    const auto add = [&](const FrameKey& key) { out.insert(key); };
    const auto add_tile = [&](const OffCanvasKey& key) { out.insert(key.frame_key()); };
    std::set<QString> layer_ids;
    for (const auto& entry : other.keys) layer_ids.insert(entry.first);
    for (const auto& entry : target.keys) layer_ids.insert(entry.first);
    // Takes the layers of both sides. A layer known to one side compares against an empty list, so
    // all its keyed frames count as changed.
    for (const QString& id : layer_ids) {
        const std::vector<int>& a = key_frames(other, id);
        const std::vector<int>& b = key_frames(target, id);
        if (a == b) continue;
        for_each_membership_difference(a, b, [&](int frame) { out.insert(FrameKey{frame, id}); });
    }
    for_each_difference(other.encoded_store.memory, target.encoded_store.memory, add);
    for_each_difference(other.encoded_store.archive_entries, target.encoded_store.archive_entries, add);
    for_each_difference(other.dirty_images, target.dirty_images, add);
    for_each_membership_difference(other.dirty_keys, target.dirty_keys, add);
    if (!(other.nonempty == target.nonempty)) {
        for_each_membership_difference(other.nonempty.list(), target.nonempty.list(), add);
    }
    // An off-canvas tile has a finer key than a drawing, so a difference in one tile marks the
    // whole drawing it belongs to.
    for_each_difference(other.offcanvas_store.memory, target.offcanvas_store.memory, add_tile);
    for_each_difference(other.offcanvas_store.archive_entries, target.offcanvas_store.archive_entries, add_tile);
    for_each_difference(other.dirty_offcanvas_images, target.dirty_offcanvas_images, add_tile);
    for_each_membership_difference(other.dirty_offcanvas_keys, target.dirty_offcanvas_keys, add_tile);
    return out;
}

// The items `chosen` picks come from the target; the list stays sorted.
template <class T, class Chosen>
void take_members(std::vector<T>& merged, const std::vector<T>& target, Chosen&& chosen) {
    // Dropping the chosen items first lets the target remove as well as add. With merged {1, 4,
    // 7}, target {4, 9} and 4 and 7 chosen, the result is {1, 4}: 7 goes, and 9 stays out because
    // it was not chosen.
    std::erase_if(merged, chosen);
    std::copy_if(target.begin(), target.end(), std::back_inserter(merged), chosen);
    merged = sorted_unique(std::move(merged));
}

template <class Map>
void take_tiles(Map& merged, const Map& target, const std::set<FrameKey>& drawings) {
    // All tiles of the listed drawings go before the target's are copied in. A FrameKey does not
    // tell which tiles exist, so copying alone would leave behind tiles that the target lacks.
    std::erase_if(merged, [&](const auto& entry) { return drawings.count(entry.first.frame_key()) != 0; });
    for (const auto& entry : target) {
        if (drawings.count(entry.first.frame_key())) merged.insert_or_assign(entry.first, entry.second);
    }
}

// Each drawing listed is taken whole from the target, so no key mixes the
// bytes of one side with the image or marks of the other.
void take_drawings(TimelineSnapshot& merged, const TimelineSnapshot& target, const std::set<FrameKey>& drawings) {
    if (drawings.empty()) return;
    for (const FrameKey& key : drawings) {
        const std::vector<int>& wanted = key_frames(target, key.layer_id);
        // The binary searches here and below need the frame lists of both snapshots in ascending
        // order; inserting at the lower bound keeps the merged list that way.
        const bool keyed = std::binary_search(wanted.begin(), wanted.end(), key.frame);
        auto listed = merged.keys.find(key.layer_id);
        if (listed == merged.keys.end()) {
            if (keyed) merged.keys.emplace(key.layer_id, std::vector<int>{key.frame});
        } else {
            std::vector<int>& frames = listed->second;
            const auto at = std::lower_bound(frames.begin(), frames.end(), key.frame);
            const bool present = at != frames.end() && *at == key.frame;
            // At most one of these two lines acts, so `at` is still valid for the second. Erasing
            // the last frame leaves an empty list, which key_frames makes equal to having no list.
            if (present && !keyed) frames.erase(at);
            if (!present && keyed) frames.insert(at, key.frame);
        }
        take_entry(merged.encoded_store.memory, target.encoded_store.memory, key);
        take_entry(merged.encoded_store.archive_entries, target.encoded_store.archive_entries, key);
        take_entry(merged.dirty_images, target.dirty_images, key);
    }
    const auto listed = [&](const FrameKey& key) { return drawings.count(key) != 0; };
    take_members(merged.dirty_keys, target.dirty_keys, listed);
    // The member has its own type, so the work is done on a plain vector that is assigned back.
    std::vector<FrameKey> nonempty = merged.nonempty;
    take_members(nonempty, target.nonempty.list(), listed);
    merged.nonempty = nonempty;
    take_tiles(merged.offcanvas_store.memory, target.offcanvas_store.memory, drawings);
    take_tiles(merged.offcanvas_store.archive_entries, target.offcanvas_store.archive_entries, drawings);
    take_tiles(merged.dirty_offcanvas_images, target.dirty_offcanvas_images, drawings);
    take_members(merged.dirty_offcanvas_keys, target.dirty_offcanvas_keys,
                 [&](const OffCanvasKey& key) { return listed(key.frame_key()); });
}

// References into a snapshot's three mask maps, so the same functions serve DesignSnapshot and
// TimelineSnapshot. Writing through it changes the snapshot, and it must not outlive that
// snapshot.
struct MaskMaps {
    std::map<QString, QImage>& masks;
    std::map<QString, QString>& entries;
    std::map<QString, int>& revisions;
};
struct ConstMaskMaps {
    const std::map<QString, QImage>& masks;
    const std::map<QString, QString>& entries;
    const std::map<QString, int>& revisions;
};

// The mask, mask member and mask revision of each layer listed become the source's.
void take_masks(MaskMaps merged, ConstMaskMaps source, const std::set<QString>& layers) {
    for (const QString& id : layers) {
        take_entry(merged.masks, source.masks, id);
        take_entry(merged.entries, source.entries, id);
        take_entry(merged.revisions, source.revisions, id);
    }
}

// A layer whose mask, mask member or mask revision the sides differ in takes
// all three from the target.
void merge_masks(MaskMaps merged, ConstMaskMaps other, ConstMaskMaps target, std::set<QString>& changed) {
    std::set<QString> ids;
    const auto add = [&](const QString& id) { ids.insert(id); };
    for_each_difference(other.masks, target.masks, add);
    for_each_difference(other.entries, target.entries, add);
    for_each_difference(other.revisions, target.revisions, add);
    // Ids are gathered from all three maps before anything is copied. A layer whose revision alone
    // differs still gets its mask and entry from the target, so the three keep describing one
    // state.
    take_masks(merged, target, ids);
    changed.insert(ids.begin(), ids.end());
}

// Returns references into `state`, so do not pass a temporary that ends before the result is used.
ConstMaskMaps mask_maps(const TimelineSnapshot& state) {
    return {state.layer_masks, state.layer_mask_store.archive_entries, state.layer_mask_revisions};
}

// Merges the timeline part by part and reports the layers and groups touched in `changes`. Both
// sets must be complete before merge_records uses them, so merge_design_change calls this first.
void merge_timeline(TimelineSnapshot& merged, const TimelineSnapshot& other, const TimelineSnapshot& target,
                    EntryChanges& changes) {
    using T = TimelineSnapshot;
    merge_members(merged, other, target, &T::fps, &T::frame_start, &T::frame_end, &T::playback_start, &T::playback_end,
                  &T::current_frame, &T::playback_mode, &T::camera_interpolation);
    merge_value(merged.encoded_store.archive_path, other.encoded_store.archive_path, target.encoded_store.archive_path);
    merge_value(merged.offcanvas_store.archive_path, other.offcanvas_store.archive_path,
                target.offcanvas_store.archive_path);

    const std::set<FrameKey> drawings = changed_drawings(other, target);
    take_drawings(merged, target, drawings);
    for (const FrameKey& key : drawings) changes.layers.insert(key.layer_id);

    merge_value(merged.layer_mask_store.archive_path, other.layer_mask_store.archive_path,
                target.layer_mask_store.archive_path);
    merge_masks({merged.layer_masks, merged.layer_mask_store.archive_entries, merged.layer_mask_revisions},
                mask_maps(other), mask_maps(target), changes.layers);

    const auto layer = [&](const QString& id) { changes.layers.insert(id); };
    const auto group = [&](const QString& id) { changes.groups.insert(id); };
    // Camera keys belong to no layer or group, so nothing is added to `changes`.
    merge_entries(merged.camera_keys, other.camera_keys, target.camera_keys);
    merge_entries(merged.layer_transform_keys, other.layer_transform_keys, target.layer_transform_keys, layer);
    merge_entries(merged.layer_interpolation, other.layer_interpolation, target.layer_interpolation, layer);
    merge_entries(merged.group_transform_keys, other.group_transform_keys, target.group_transform_keys, group);
    merge_entries(merged.group_interpolation, other.group_interpolation, target.group_interpolation, group);
    merge_entries(merged.animation_loops, other.animation_loops, target.animation_loops, [&](const QString& key) {
        static const QString layer_token = QStringLiteral("layer:");
        static const QString group_token = QStringLiteral("group:");
        // Loop keys carry their owner as a prefix: "layer:abc" drops its first six characters and
        // reports layer abc. A key with neither prefix is merged without reporting an owner.
        if (key.startsWith(layer_token)) layer(key.mid(layer_token.size()));
        if (key.startsWith(group_token)) group(key.mid(group_token.size()));
    });
}

// The records of a list by id, and their order; records without an id are left out.
struct RecordIndex {
    std::vector<QString> order;
    // Points into the list that was indexed, so that list has to outlive the index and stay
    // unmodified.
    std::map<QString, const Json*> records;

    const Json* find(const QString& id) const {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : found->second;
    }
    bool has(const QString& id) const { return records.count(id) != 0; }
};

RecordIndex index_records(const Json& list) {
    RecordIndex index;
    if (!list.is_array()) return index;
    for (const Json& record : list) {
        if (!record.is_object()) continue;
        const Json* id = json_find(record, "id");
        if (!id || !id->is_string()) continue;
        const QString key = QString::fromStdString(id->get<std::string>());
        // On a repeated id the first record wins and later ones are left out of both the map and
        // the order, which keeps `order` free of duplicates.
        if (index.records.emplace(key, &record).second) index.order.push_back(key);
    }
    return index;
}

// The ids both orders hold that sit elsewhere among the others: those outside
// a longest run of ids the two orders share.
std::set<QString> moved_ids(const std::vector<QString>& other, const std::vector<QString>& target) {
    // Reduces both orders to the ids they share, so that adding or removing a record does not make
    // its neighbours look moved.
    const std::set<QString> in_other(other.begin(), other.end());
    const std::set<QString> in_target(target.begin(), target.end());
    std::vector<QString> a;
    std::vector<QString> b;
    std::copy_if(other.begin(), other.end(), std::back_inserter(a),
                 [&](const QString& id) { return in_target.count(id); });
    std::copy_if(target.begin(), target.end(), std::back_inserter(b),
                 [&](const QString& id) { return in_other.count(id); });
    if (a == b) return {};
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // run[i][j]: the longest shared run of a[i..] and b[j..].
    std::vector<std::vector<int>> run(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end because each cell reads the ones after it; the extra zero row and column
    // spare a bounds check. Time and memory grow with the square of the number of shared ids.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            run[i][j] = a[i] == b[j] ? run[i + 1][j + 1] + 1 : std::max(run[i + 1][j], run[i][j + 1]);
        }
    }
    std::set<QString> moved(a.begin(), a.end());
    // Walks the table along one longest run and strikes its ids from the set. From [A, B, C, D] to
    // [B, C, D, A] the run is B, C, D and only A counts as moved. On a tie the walk skips in `a`,
    // so swapping [A, B] reports A.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (a[i] == b[j]) {
            moved.erase(a[i]);
            ++i;
            ++j;
        } else if (run[i + 1][j] >= run[i][j + 1]) {
            ++i;
        } else {
            ++j;
        }
    }
    return moved;
}

// Puts each of `ids`, taken in the reference order from the bottom, right
// above its nearest neighbour below in the reference that `order` holds, or
// at the bottom.
void place_as_in(std::vector<QString>& order, const std::set<QString>& ids, const std::vector<QString>& reference) {
    // None of `ids` may already be in `order`, or it would appear twice; ids missing from the
    // reference are ignored. Going from the bottom up lets a placed id serve as neighbour for the
    // next: with order [A, X], ids B and C and reference [A, B, C], B goes above A, then C above
    // B, giving [A, B, C, X].
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (!ids.count(reference[i])) continue;
        std::size_t at = 0;
        for (std::size_t j = i; j-- > 0;) {
            const auto below = std::find(order.begin(), order.end(), reference[j]);
            if (below != order.end()) {
                at = static_cast<std::size_t>(below - order.begin()) + 1;
                break;
            }
        }
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), reference[i]);
    }
}

// The fields the two sides differ in take the target's.
void merge_fields(Json& record, const Json* other, const Json* target) {
    // A missing side counts as a record without fields, so an id the target alone holds takes all
    // of the target's fields.
    const Json none = Json::object();
    const Json& a = other ? *other : none;
    const Json& b = target ? *target : none;
    for (auto field = a.begin(); field != a.end(); ++field) {
        const auto theirs = b.find(field.key());
        if (theirs == b.end()) {
            record.erase(field.key());
        } else if (*theirs != field.value()) {
            // Values are replaced whole, nested ones included. If the sides change `name` from "A"
            // to "B" and agree on another field, the current record takes "B" and keeps its own
            // value of that other field.
            record[field.key()] = *theirs;
        }
    }
    for (auto field = b.begin(); field != b.end(); ++field) {
        if (!a.contains(field.key())) record[field.key()] = field.value();
    }
}

// The current records with what the entry changed, in the merged order; none
// when a record the entry changed is gone. `changed` brings the ids whose
// other parts (drawings, masks, tracks) the entry changed.
std::optional<Json> merge_records(const Json& current, const Json& other, const Json& target,
                                  std::set<QString> changed) {
    const RecordIndex now = index_records(current);
    const RecordIndex before = index_records(other);
    const RecordIndex after = index_records(target);
    // Adds ids whose record was added, removed or altered between the sides to those the caller
    // passed in.
    for (const RecordIndex* side : {&before, &after}) {
        for (const QString& id : side->order) {
            const Json* a = before.find(id);
            const Json* b = after.find(id);
            if (!a || !b || *a != *b) changed.insert(id);
        }
    }
    const std::set<QString> moved = moved_ids(before.order, after.order);
    changed.insert(moved.begin(), moved.end());
    for (const QString& id : changed) {
        // An id that the left side had but the current list lacks was removed later, so the change
        // has nothing to apply to. An id missing from the left side is not a conflict, since the
        // entry may be bringing it back.
        if (before.has(id) && !now.has(id)) return std::nullopt;
    }

    // What the entry removed or moved leaves its place; what it brought back
    // or moved goes to its place in the target.
    std::vector<QString> order;
    std::set<QString> placed(moved);
    for (const QString& id : now.order) {
        const bool removed = before.has(id) && !after.has(id);
        if (!removed && !moved.count(id)) order.push_back(id);
    }
    for (const QString& id : after.order) {
        // A record already present in the current list keeps its place; one that is absent is
        // placed by its neighbours. From [A, B] to [A, B, C] with [A, B, X] current, C lands right
        // above B: [A, B, C, X].
        if (!before.has(id) && !now.has(id)) placed.insert(id);
    }
    place_as_in(order, placed, after.order);

    Json out = Json::array();
    for (const QString& id : order) {
        const Json* kept = now.find(id);
        // An id without a current record can come only from `placed`, which place_as_in takes from
        // after.order, so the lookup in `after` finds it.
        Json record = kept ? *kept : *after.find(id);
        if (kept && changed.count(id)) merge_fields(record, before.find(id), after.find(id));
        out.push_back(std::move(record));
    }
    return out;
}

// A layer whose group is not among the groups leaves it.
void leave_missing_groups(Json& layers, const Json& groups) {
    std::set<std::string> known;
    for (const Json& group : groups) {
        const Json* id = json_find(group, "id");
        if (id && id->is_string()) known.insert(id->get<std::string>());
    }
    for (Json& layer : layers) {
        const auto group = layer.find("groupId");
        if (group == layer.end() || !group->is_string()) continue;
        const std::string id = group->get<std::string>();
        // An empty group id means the layer is in no group, so it is left alone. The case arises
        // when the change removes a group that a layer joined later.
        if (!id.empty() && !known.count(id)) *group = std::string();
    }
}

// The ids `other` holds that `target` does not and the scene still does.
template <class Record>
std::set<QString> leaving_ids(const std::vector<std::unique_ptr<Record>>& scene, const Json& other,
                              const Json& target) {
    // Checks the live scene too, because a record already removed has no current content to save.
    const RecordIndex before = index_records(other);
    const RecordIndex after = index_records(target);
    std::set<QString> out;
    for (const QString& id : before.order) {
        if (after.has(id)) continue;
        const bool present =
            std::any_of(scene.begin(), scene.end(), [&](const auto& record) { return record->id == id; });
        if (present) out.insert(id);
    }
    return out;
}

// `other`'s records, with those of `ids` and their places as `current` has them.
Json records_with_current(const Json& other, const Json& current, const std::set<QString>& ids) {
    const RecordIndex kept = index_records(other);
    const RecordIndex now = index_records(current);
    std::vector<QString> order;
    for (const QString& id : kept.order) {
        if (!ids.count(id)) order.push_back(id);
    }
    place_as_in(order, ids, now.order);
    Json out = Json::array();
    // Ids in `ids` reached `order` by way of now.order and the others by way of kept.order, so
    // neither lookup gives null.
    for (const QString& id : order) out.push_back(ids.count(id) ? *now.find(id) : *kept.find(id));
    return out;
}

// Every drawing of the layers that the state holds.
void add_layer_drawings(const TimelineSnapshot& state, const std::set<QString>& layers, std::set<FrameKey>& out) {
    // Visits the same places as changed_drawings and take_drawings. A new per-drawing store in
    // TimelineSnapshot has to be added to all three, or its data would be left behind when a
    // drawing moves.
    const auto add = [&](const FrameKey& key) {
        if (layers.count(key.layer_id)) out.insert(key);
    };
    const auto add_tile = [&](const OffCanvasKey& key) { add(key.frame_key()); };
    for (const auto& [id, frames] : state.keys) {
        for (int frame : frames) add(FrameKey{frame, id});
    }
    for (const auto& entry : state.encoded_store.memory) add(entry.first);
    for (const auto& entry : state.encoded_store.archive_entries) add(entry.first);
    for (const auto& entry : state.dirty_images) add(entry.first);
    for (const FrameKey& key : state.dirty_keys) add(key);
    for (const FrameKey& key : state.nonempty) add(key);
    for (const auto& entry : state.offcanvas_store.memory) add_tile(entry.first);
    for (const auto& entry : state.offcanvas_store.archive_entries) add_tile(entry.first);
    for (const auto& entry : state.dirty_offcanvas_images) add_tile(entry.first);
    for (const OffCanvasKey& key : state.dirty_offcanvas_keys) add_tile(key);
}

}  // namespace

// Gives a copy of `other` in which the records about to leave hold their present content, place,
// drawings, masks and tracks. A later merge with this copy as target then brings them back as they
// were when they left, not as the entry first recorded them. Call it before the change is applied,
// while the project still holds those records.
std::optional<DesignSnapshot> refreshed_design_side(RasterProject& project, const DesignSnapshot& other,
                                                    const DesignSnapshot& target) {
    const std::set<QString> layers = leaving_ids(project.layers, other.layers, target.layers);
    const std::set<QString> groups = leaving_ids(project.groups, other.groups, target.groups);
    // Nothing leaves, so `other` is still good as it is and the cost of a full snapshot is
    // avoided.
    if (layers.empty() && groups.empty()) return std::nullopt;
    const DesignSnapshot current = snapshot_design_state(project);
    DesignSnapshot side = other;
    side.layers = records_with_current(other.layers, current.layers, layers);
    side.groups = records_with_current(other.groups, current.groups, groups);
    if (side.layer_mask_store && current.layer_mask_store) {
        take_masks({side.layer_masks, side.layer_mask_store->archive_entries, side.layer_mask_revisions},
                   {current.layer_masks, current.layer_mask_store->archive_entries, current.layer_mask_revisions},
                   layers);
    }
    if (side.timeline && current.timeline) {
        TimelineSnapshot& timeline = *side.timeline;
        const TimelineSnapshot& now = *current.timeline;
        std::set<FrameKey> drawings;
        // The union of both states is needed. If the side has frames 1 and 5 and the project now
        // has 5 and 8, listing 1 as well is what lets take_drawings remove it; the result is 5 and
        // 8.
        add_layer_drawings(timeline, layers, drawings);
        add_layer_drawings(now, layers, drawings);
        take_drawings(timeline, now, drawings);
        take_masks({timeline.layer_masks, timeline.layer_mask_store.archive_entries, timeline.layer_mask_revisions},
                   mask_maps(now), layers);
        for (const QString& id : layers) {
            take_entry(timeline.layer_transform_keys, now.layer_transform_keys, id);
            take_entry(timeline.layer_interpolation, now.layer_interpolation, id);
            // Uses the same prefixed key that merge_timeline splits into kind and id.
            take_entry(timeline.animation_loops, now.animation_loops, QStringLiteral("layer:") + id);
        }
        for (const QString& id : groups) {
            take_entry(timeline.group_transform_keys, now.group_transform_keys, id);
            take_entry(timeline.group_interpolation, now.group_interpolation, id);
            take_entry(timeline.animation_loops, now.animation_loops, QStringLiteral("group:") + id);
        }
    }
    return side;
}

// Works on a copy of `current`, so an empty result leaves the caller's state as it was. The
// records come last because they depend on the ids that the mask and timeline merges collect.
std::optional<DesignSnapshot> merge_design_change(const DesignSnapshot& current, const DesignSnapshot& other,
                                                  const DesignSnapshot& target) {
    DesignSnapshot merged = current;
    EntryChanges changes;
    using D = DesignSnapshot;
    merge_members(merged, other, target, &D::width, &D::height, &D::background_color, &D::transparent_background,
                  &D::project_palette, &D::color_history, &D::active_layer, &D::active_group);

    // Merging entry by entry needs a store on all three states. Otherwise the store is treated as
    // one value, and the mask images and revisions are still merged by layer.
    if (merged.layer_mask_store && other.layer_mask_store && target.layer_mask_store) {
        merge_value(merged.layer_mask_store->archive_path, other.layer_mask_store->archive_path,
                    target.layer_mask_store->archive_path);
        merge_masks({merged.layer_masks, merged.layer_mask_store->archive_entries, merged.layer_mask_revisions},
                    {other.layer_masks, other.layer_mask_store->archive_entries, other.layer_mask_revisions},
                    {target.layer_masks, target.layer_mask_store->archive_entries, target.layer_mask_revisions},
                    changes.layers);
    } else {
        merge_value(merged.layer_mask_store, other.layer_mask_store, target.layer_mask_store);
        // Scratch map that fills the reference slot in MaskMaps; it is discarded, since the store
        // was already settled as a whole.
        std::map<QString, QString> unbound;
        merge_masks({merged.layer_masks, unbound, merged.layer_mask_revisions},
                    {other.layer_masks, NO_MASK_ENTRIES, other.layer_mask_revisions},
                    {target.layer_masks, NO_MASK_ENTRIES, target.layer_mask_revisions}, changes.layers);
    }
    if (merged.timeline && other.timeline && target.timeline) {
        merge_timeline(*merged.timeline, *other.timeline, *target.timeline, changes);
    } else {
        // Without a timeline on all three states there is nothing to merge by key, so the target's
        // whole timeline is taken if the sides differ.
        merge_value(merged.timeline, other.timeline, target.timeline);
    }

    std::optional<Json> groups = merge_records(current.groups, other.groups, target.groups, changes.groups);
    if (!groups) return std::nullopt;
    std::optional<Json> layers = merge_records(current.layers, other.layers, target.layers, changes.layers);
    if (!layers) return std::nullopt;
    // Needs both merged lists, since whether a layer's group survives is known only after the
    // groups are merged.
    leave_missing_groups(*layers, *groups);
    merged.layers = std::move(*layers);
    merged.groups = std::move(*groups);
    return merged;
}

// Takes `target` before `other`, the reverse of merge_design_change; swapping them would apply the
// change backwards. On false the merge was refused and the restore did not run.
bool apply_design_change(RasterProject& project, const DesignSnapshot& target, const DesignSnapshot& other) {
    const std::optional<DesignSnapshot> merged = merge_design_change(snapshot_design_state(project), other, target);
    if (!merged) return false;
    restore_design_state(project, *merged);
    // Comes after the restore because the merge places layers by their neighbours and pays no
    // attention to group membership.
    project._coalesce_group_members();
    return true;
}

}  // namespace ov
