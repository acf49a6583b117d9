// RasterProject: the timing state's signature, its snapshot for undo, and the
// restore of a snapshot onto the layers that exist now.

#include <QHash>
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/constants.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Flattens the nested maps into lists in map order. States are normalized on the way, so two
// tracks whose states normalize alike give the same lists.
template <class State>
std::vector<std::pair<QString, std::vector<std::pair<int, State>>>> track_signature(
    const std::map<QString, std::map<int, State>>& tracks) {
    std::vector<std::pair<QString, std::vector<std::pair<int, State>>>> out;
    out.reserve(tracks.size());
    for (const auto& [id, track] : tracks) {
        std::vector<std::pair<int, State>> frames;
        frames.reserve(track.size());
        for (const auto& [frame, state] : track) frames.emplace_back(frame, state.normalized());
        out.emplace_back(id, std::move(frames));
    }
    return out;
}

template <class State>
std::map<QString, std::map<int, State>> normalized_tracks(const std::map<QString, std::map<int, State>>& tracks) {
    std::map<QString, std::map<int, State>> out;
    for (const auto& [id, track] : tracks) {
        // Indexing creates the entry before any state is added, so an id with an empty track is
        // kept.
        std::map<int, State>& copy = out[id];
        for (const auto& [frame, state] : track) copy.emplace(frame, state.normalized());
    }
    return out;
}

std::map<QString, QString> sanitized_easing(const std::map<QString, QString>& names) {
    std::map<QString, QString> out;
    for (const auto& [id, name] : names) out.emplace(id, sanitize_interpolation(name));
    return out;
}

// The set's keys as a list: `last` again while the set is unchanged since.
template <class List>
const std::shared_ptr<const std::vector<FrameKey>>& key_list(const FrameKeySet& keys, List& last) {
    // The version tells whether the set has changed since the list was built. The returned
    // reference points into `last` and changes with the next rebuild, so a caller that keeps the
    // keys has to copy them.
    if (!last.items || last.version != keys.version()) {
        last = {keys.version(), std::make_shared<const std::vector<FrameKey>>(keys.begin(), keys.end())};
    }
    return last.items;
}

TimelineSignature::LayerFrames layer_frames(const FrameKeySet& keys) {
    TimelineSignature::LayerFrames out;
    out.reserve(keys.layer_frames().size());
    for (const auto& [id, frames] : keys.layer_frames()) out.emplace_back(id, SharedList<int>{frames});
    return out;
}

}  // namespace

std::shared_ptr<const std::vector<int>> RasterProject::_shared_layer_keys(const QString& layer_id) {
    // Both a missing layer and a null set give a null pointer, which _layer_key_revisions reads as
    // having no keys.
    if (!keys.count(layer_id) || !keys.at(layer_id)) return {};
    // Called for its effect on _key_index_cache. Without it, at() on the next line would throw for
    // a layer that is not indexed yet.
    _sorted_layer_keys(layer_id);
    return _key_index_cache.at(layer_id).frames;
}

// Returns the same list object for as long as the layer's revision version and key frames stay the
// same, so signatures taken in between can share it.
std::shared_ptr<const std::vector<std::pair<int, int>>> RasterProject::_layer_key_revisions(const QString& layer_id) {
    std::shared_ptr<const std::vector<int>> frames = _shared_layer_keys(layer_id);
    if (!frames) {
        _key_revisions_cache.erase(layer_id);
        // An empty list and not null, so the caller can use the result without a check.
        return std::make_shared<const std::vector<std::pair<int, int>>>();
    }
    const std::uint64_t revision_version = frame_revisions.layer_version(layer_id);
    KeyRevisions& cached = _key_revisions_cache[layer_id];
    if (cached.list && cached.revision_version == revision_version) {
        // Comparing pointers is the cheap test and comes first; the frames themselves are compared
        // only when it fails.
        if (cached.keys == frames) return cached.list;
        // A key list built again with the same frames, as after a restore.
        if (*cached.keys == *frames) {
            // Adopts the new pointer, so the next call succeeds on the pointer test alone.
            cached.keys = std::move(frames);
            return cached.list;
        }
    }
    auto list =
        std::make_shared<const std::vector<std::pair<int, int>>>(frame_revisions.layer_revisions(layer_id, *frames));
    // The frames are moved only here, after the revision list has been built from them.
    cached = {std::move(frames), revision_version, std::move(list)};
    return cached.list;
}

TimelineSignature RasterProject::timeline_state_signature() {
    TimelineSignature signature;
    signature.fps = fps;
    signature.frame_start = frame_start;
    signature.frame_end = frame_end;
    signature.playback_start = playback_start;
    signature.playback_end = playback_end;
    signature.current_frame = current_frame;
    signature.playback_mode = playback_mode;

    // This step can refresh cached revision lists, which is why taking a signature is not a const
    // operation.
    signature.keys.reserve(keys.size());
    for (const auto& [id, set] : keys)
        signature.keys.emplace_back(id, SharedList<std::pair<int, int>>{_layer_key_revisions(id)});
    // Lists of layers that no longer have keys or a key set go.
    for (auto it = _key_revisions_cache.begin(); it != _key_revisions_cache.end();) {
        // erase returns the following iterator, so both branches advance the loop without touching
        // an erased node.
        it = keys.count(it->first) ? std::next(it) : _key_revisions_cache.erase(it);
    }
    for (const QString& id : encoded.layer_ids())
        signature.stored_keys.emplace_back(id, SharedList<int>{encoded.layer_frames(id)});
    signature.dirty_keys = layer_frames(dirty);
    signature.nonempty_keys = layer_frames(nonempty);

    signature.camera_keys.reserve(camera_keys.size());
    for (const auto& [frame, state] : camera_keys) signature.camera_keys.emplace_back(frame, state.normalized());
    signature.camera_interpolation = camera_interpolation;
    signature.layer_tracks = track_signature(layer_transform_keys);
    signature.layer_interpolation.assign(layer_interpolation.begin(), layer_interpolation.end());
    signature.group_tracks = track_signature(group_transform_keys);
    signature.group_interpolation.assign(group_interpolation.begin(), group_interpolation.end());

    // nlohmann::json keeps object keys sorted, nested objects included.
    nlohmann::json loops = nlohmann::json::object();
    for (const auto& [key, loop] : animation_loops) loops[to_std(key)] = nlohmann::json(loop);
    // Dumped to text, so loops of any JSON shape become one comparable string.
    signature.loops = loops.dump();
    return signature;
}

TimelineSnapshot RasterProject::snapshot_timeline_state() {
    // Runs before the stores are read, so that whatever it changes in them is part of the
    // snapshot.
    _settle_evicted_encodes();
    TimelineSnapshot state;
    state.fps = fps;
    state.frame_start = frame_start;
    state.frame_end = frame_end;
    state.playback_start = playback_start;
    state.playback_end = playback_end;
    state.current_frame = current_frame;
    state.playback_mode = playback_mode;

    // A null key set is recorded as an empty list, and the restore turns that into a single key at
    // the start frame.
    for (const auto& [id, set] : keys) state.keys[id] = set ? _sorted_layer_keys(id) : std::vector<int>{};
    state.encoded_store = encoded.snapshot();
    // Value copies of the images share their pixels until either side paints.
    for (const FrameKey& key : dirty) {
        // Dirty images are newer than their stored bytes, so their pixels travel with the
        // snapshot. Clean ones are left out, since the encoded store covers them.
        if (const ImageHandle* image = decoded.peek(key); image && *image) state.dirty_images.emplace(key, **image);
    }
    state.dirty_keys = *key_list(dirty, _dirty_keys_list);

    // The path travels with the entries because member names mean something only within their own
    // archive.
    state.offcanvas_store.archive_path = offcanvas_archive_path;
    state.offcanvas_store.archive_entries = offcanvas_archive_entries;
    state.offcanvas_store.memory = offcanvas_encoded;
    for (const OffCanvasKey& key : offcanvas_dirty) {
        if (const ImageHandle* image = offcanvas_decoded.peek(key); image && *image) {
            state.dirty_offcanvas_images.emplace(key, **image);
        }
    }
    state.dirty_offcanvas_keys.assign(offcanvas_dirty.begin(), offcanvas_dirty.end());
    state.nonempty = MarkedKeys::of(nonempty);

    state.camera_keys = camera_keys;
    state.camera_interpolation = camera_interpolation;
    state.layer_transform_keys = layer_transform_keys;
    state.layer_interpolation = layer_interpolation;
    state.group_transform_keys = group_transform_keys;
    state.group_interpolation = group_interpolation;
    state.animation_loops = animation_loops;

    for (const auto& [id, mask] : layer_masks) {
        if (!mask.isNull()) state.layer_masks.emplace(id, mask);
    }
    state.layer_mask_store.archive_path = layer_mask_archive_path;
    state.layer_mask_store.archive_entries = layer_mask_archive_entries;
    state.layer_mask_revisions = layer_mask_revisions;
    return state;
}

// Applies the snapshot to the layers that exist now, without adding or removing any. Keys and
// masks of layers that have since gone are dropped, and a layer added since gets default keys.
void RasterProject::restore_timeline_state(const TimelineSnapshot& state) {
    fps = clamp(state.fps, 1, MAX_FPS);
    frame_start = state.frame_start;
    frame_end = state.frame_end;
    current_frame = state.current_frame;
    playback_start = state.playback_start;
    playback_end = state.playback_end;
    playback_mode = state.playback_mode;

    // A layer whose keys are those of the snapshot keeps its set and index.
    std::map<QString, std::shared_ptr<KeyframeSet>> restored_keys;
    bool replaced = false;
    for (const auto& item : layers) {
        auto listed = state.keys.find(item->id);
        if (listed != state.keys.end() && !listed->second.empty()) {
            auto current = keys.find(item->id);
            // The frames are compared by value. On a match the current set object is kept along
            // with its index, which spares rebuilding both.
            if (current != keys.end() && current->second && _sorted_layer_keys(item->id) == listed->second) {
                restored_keys.emplace(item->id, current->second);
                continue;
            }
        }
        auto set = listed == state.keys.end() ? std::make_shared<KeyframeSet>()
                                              : std::make_shared<KeyframeSet>(listed->second);
        // No layer may end up without a key. With a restored start frame of 5, a layer missing
        // from the snapshot gets one key at 5, which is why frame_start is assigned before this
        // loop.
        if (set->empty()) set->add(frame_start);
        // The cached index describes the replaced set, and _shared_layer_keys would otherwise go
        // on returning its frames.
        _key_index_cache.erase(item->id);
        restored_keys.emplace(item->id, std::move(set));
        replaced = true;
    }
    keys = std::move(restored_keys);
    for (auto it = _key_index_cache.begin(); it != _key_index_cache.end();) {
        it = keys.count(it->first) ? std::next(it) : _key_index_cache.erase(it);
    }
    if (replaced) _union_keys_cache = {};

    encoded = LazyFrameStore::from_snapshot(state.encoded_store);

    // Cached images belong to the state being left. Only the snapshot's dirty images return to the
    // cache, and the restored encoded store supplies the rest.
    decoded.clear();
    dirty.clear();
    for (const auto& [key, image] : state.dirty_images) {
        if (image.isNull()) continue;
        auto handle = std::make_shared<QImage>(image);
        decoded.put(key, handle, handle->sizeInBytes());
    }
    for (const FrameKey& key : state.dirty_keys) {
        // A dirty mark without a decoded image could not be encoded, so only keys whose image is
        // back in the cache are marked.
        if (decoded.contains(key)) dirty.insert(key);
    }

    offcanvas_encoded = state.offcanvas_store.memory;
    // The open reader needs no reset, because _offcanvas_payload compares its path with this one
    // before reading.
    offcanvas_archive_path = state.offcanvas_store.archive_path;
    offcanvas_archive_entries.clear();
    for (const auto& [key, name] : state.offcanvas_store.archive_entries) {
        if (!name.isEmpty()) offcanvas_archive_entries.emplace(key, name);
    }
    offcanvas_decoded.clear();
    offcanvas_dirty.clear();
    for (const auto& [key, image] : state.dirty_offcanvas_images) {
        if (image.isNull()) continue;
        auto handle = std::make_shared<QImage>(image);
        offcanvas_decoded.put(key, handle, handle->sizeInBytes());
    }
    for (const OffCanvasKey& key : state.dirty_offcanvas_keys) {
        if (offcanvas_decoded.contains(key)) offcanvas_dirty.insert(key);
    }
    // The counter moves forward and does not return to an earlier value, so a cached result tagged
    // with an old revision cannot match the restored tiles.
    ++offcanvas_revision;

    nonempty.assign_layers(state.nonempty.layer_frames());

    camera_keys.clear();
    // The snapshot holds camera states as they were, so they are normalized on the way in, as are
    // the layer and group tracks below.
    for (const auto& [frame, value] : state.camera_keys) camera_keys.emplace(frame, value.normalized());
    camera_interpolation = sanitize_interpolation(state.camera_interpolation);
    layer_transform_keys = normalized_tracks(state.layer_transform_keys);
    layer_interpolation = sanitized_easing(state.layer_interpolation);
    group_transform_keys = normalized_tracks(state.group_transform_keys);
    group_interpolation = sanitized_easing(state.group_interpolation);

    animation_loops.clear();
    for (const auto& [key, loop] : state.animation_loops) {
        // Loop entries that are not JSON objects are dropped.
        if (loop.is_object()) animation_loops.emplace(key, loop);
    }

    layer_masks.clear();
    for (const auto& [id, mask] : state.layer_masks) {
        if (layer(id) && !mask.isNull()) layer_masks.emplace(id, mask.convertToFormat(QImage::Format_Grayscale8));
    }
    layer_mask_archive_path = state.layer_mask_store.archive_path;
    layer_mask_archive_entries.clear();
    for (const auto& [id, name] : state.layer_mask_store.archive_entries) {
        // A mask in memory takes precedence over an archive entry for the same layer, so
        // layer_masks has to be filled before this loop.
        if (layer(id) && !name.isEmpty() && !layer_masks.count(id)) layer_mask_archive_entries.emplace(id, name);
    }
    layer_mask_revisions.clear();
    for (const auto& item : layers) {
        if (!layer_masks.count(item->id) && !layer_mask_archive_entries.count(item->id)) continue;
        auto revision = state.layer_mask_revisions.find(item->id);
        // Only layers that have a mask get a revision, and it is at least 1: a saved 7 stays 7,
        // while a missing one counts as 0 and becomes 1.
        layer_mask_revisions[item->id] =
            std::max(1, revision == state.layer_mask_revisions.end() ? 0 : revision->second);
    }

    // Placed after the tracks are replaced, so that it works on the restored ones.
    _normalize_animation_tracks();

    filter_cache.clear();
    // The restore does not track which layers and groups it really changed, so every one of them
    // is touched.
    for (const auto& item : layers) item->touch();
    for (const auto& item : groups) item->touch();
    modified = true;
}

}  // namespace ov
