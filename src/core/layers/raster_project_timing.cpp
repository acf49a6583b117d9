// RasterProject: key edits of one layer (delete, copy, paste, move, hold,
// retime, cycle), held exposure time, and the frame and playback ranges.

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"

namespace ov {

namespace {

// Edits the timing of one layer's keys and the ranges of the timeline. A key is a frame number in
// the layer's key set plus a record under the same frame: PNG bytes, decoded image, dirty and
// nonempty marks, and off-canvas tiles. The edits therefore change set and records together,
// checking limits and collisions before they write. Moves, retimes and cycles lift records out as
// payloads and write them back elsewhere, while inserting or removing time shifts records in
// place, in an order that keeps them from overwriting one another.
const QString RASTER = QStringLiteral("raster");

std::vector<int> unique_sorted(const std::vector<int>& frames) {
    std::vector<int> out(frames);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The given frames that are keys of the set, unique and ascending.
std::vector<int> keys_among(const KeyframeSet* set, const std::vector<int>& frames) {
    // A null set, meaning a layer without a key set, gives an empty list, so callers can pass the
    // result of existing_set unchecked.
    std::vector<int> out;
    if (!set) return out;
    for (int frame : unique_sorted(frames)) {
        if (set->contains(frame)) out.push_back(frame);
    }
    return out;
}

// Takes a long long so that callers can add an offset to a frame without overflowing int before
// the limit is applied.
int limit_frame(long long frame, int low, int high) {
    return static_cast<int>(std::max<long long>(low, std::min<long long>(high, frame)));
}

// An empty id names the active layer.
QString timing_layer(RasterProject& scene, const QString& layer_id) {
    return layer_id.isEmpty() ? scene.active_layer().id : layer_id;
}

// Uses find, so asking about an unknown layer adds no entry to the map. The pointer is not an
// owner: it goes stale once the map's set is replaced, as set_frame_range does.
KeyframeSet* existing_set(RasterProject& scene, const QString& layer_id) {
    auto it = scene.keys.find(layer_id);
    return it == scene.keys.end() ? nullptr : it->second.get();
}

bool has_transform_key(const RasterProject& scene, const QString& layer_id, int frame) {
    auto track = scene.layer_transform_keys.find(layer_id);
    return track != scene.layer_transform_keys.end() && track->second.count(frame) != 0;
}

}  // namespace

// ---- Key records -------------------------------------------------------------

void RasterProject::_clear_frame_record(const QString& layer_id, int frame) {
    // Drops the drawing but leaves the frame in the key set; callers change the set themselves.
    // Every store has to be cleared, since a leftover decoded image or tile would show up under
    // the next key placed on this frame.
    const FrameKey key{frame, layer_id};
    encoded.remove(key);
    decoded.erase(key);
    dirty.erase(key);
    nonempty.erase(key);
    clear_offcanvas_frame(frame, layer_id);
}

// Gathers what is needed to rebuild the frame elsewhere, without changing the key set. The result
// stays usable after _clear_frame_record, which lets the callers read the sources first, clear
// them, and then write the targets.
FramePayload RasterProject::_frame_payload(const QString& layer_id, int frame) {
    _settle_evicted_encodes();
    const FrameKey key{frame, layer_id};
    FramePayload payload;
    payload.dirty = dirty.count(key) != 0;
    payload.nonempty = nonempty.count(key) != 0;
    // A dirty frame's PNG is older than its decoded image, so it is left out and the pixels travel
    // instead.
    if (!payload.dirty && encoded.contains(key)) {
        try {
            payload.encoded = encoded.read(key);
        } catch (const MissingEntryError&) {
            // An archive entry whose member is gone holds no drawing.
        }
    }
    if (const ImageHandle* image = decoded.peek(key); image && *image) payload.decoded = **image;
    for (const OffCanvasKey& tile : _offcanvas_keys_for_frame_layer(frame, layer_id)) {
        QImage copy;
        if (const ImageHandle* cached = offcanvas_decoded.peek(tile); cached && *cached) {
            // Deep copy, so the payload's tile does not depend on the cached image, which may be
            // cleared before the payload is written.
            copy = (*cached)->copy();
        } else {
            copy = image_from_png(_offcanvas_payload(tile), TILE_SIZE, TILE_SIZE);
        }
        payload.offcanvas.emplace_back(QPoint(tile.tile_x, tile.tile_y), std::move(copy));
    }
    return payload;
}

void RasterProject::_write_frame_payload(const QString& layer_id, int frame, const FramePayload& payload) {
    const FrameKey key{frame, layer_id};
    // Clearing first means that parts absent from the payload end up absent on the frame as well,
    // instead of surviving from an earlier drawing.
    _clear_frame_record(layer_id, frame);
    if (payload.encoded && !payload.encoded->isEmpty()) encoded.set(key, *payload.encoded);
    if (!payload.decoded.isNull()) {
        // QImage shares its pixels until one side is written to, so a payload written to many
        // frames, as in cycle_keys, costs no pixel copy at this point.
        auto image = std::make_shared<QImage>(payload.decoded);
        decoded.put(key, image, image->sizeInBytes());
        // Only a decoded image can hold changes newer than the PNG.
        if (payload.dirty) dirty.insert(key);
    }
    if (payload.nonempty) nonempty.insert(key);
    if (!payload.offcanvas.empty()) restore_offcanvas_tiles(frame, layer_id, payload.offcanvas);
}

void RasterProject::_move_frame_record(const QString& layer_id, int old_frame, int new_frame) {
    // Needed for correctness, not just speed: with equal frames, clearing the target's tiles
    // further down would delete the very tiles to be moved.
    if (old_frame == new_frame) return;
    _settle_evicted_encodes();
    const FrameKey from{old_frame, layer_id};
    const FrameKey to{new_frame, layer_id};

    // For each store the target either receives the source's entry or loses its own, so nothing of
    // an older drawing on new_frame mixes with the moved one. The key set is not changed here;
    // callers update it after their loop.
    std::optional<QByteArray> bytes;
    if (encoded.contains(from)) {
        try {
            bytes = encoded.take(from);
        } catch (const MissingEntryError&) {
            encoded.remove(from);
        }
    }
    if (bytes) {
        encoded.set(to, std::move(*bytes));
    } else {
        encoded.remove(to);
    }

    if (std::optional<ImageHandle> image = decoded.take(from); image && *image) {
        // Read before the handle is moved from, because afterwards *image no longer points to a
        // picture.
        const auto size = (*image)->sizeInBytes();
        decoded.put(to, std::move(*image), size);
    } else {
        decoded.erase(to);
    }
    if (dirty.erase(from)) {
        dirty.insert(to);
    } else {
        dirty.erase(to);
    }
    if (nonempty.erase(from)) {
        nonempty.insert(to);
    } else {
        nonempty.erase(to);
    }

    // The target's tiles go first, since the loop below merely adds tiles: one at a position that
    // the source lacks would otherwise remain.
    clear_offcanvas_frame(new_frame, layer_id);
    const std::vector<OffCanvasKey> tiles = _offcanvas_keys_for_frame_layer(old_frame, layer_id);
    for (const OffCanvasKey& tile : tiles) {
        const OffCanvasKey target{new_frame, layer_id, tile.tile_x, tile.tile_y};
        if (auto png = offcanvas_encoded.find(tile); png != offcanvas_encoded.end()) {
            offcanvas_encoded[target] = std::move(png->second);
            offcanvas_encoded.erase(png);
        }
        if (auto member = offcanvas_archive_entries.find(tile); member != offcanvas_archive_entries.end()) {
            offcanvas_archive_entries[target] = std::move(member->second);
            offcanvas_archive_entries.erase(member);
        }
        if (std::optional<ImageHandle> image = offcanvas_decoded.take(tile); image && *image) {
            const auto size = (*image)->sizeInBytes();
            offcanvas_decoded.put(target, std::move(*image), size);
        }
        if (offcanvas_dirty.erase(tile)) offcanvas_dirty.insert(target);
    }
    if (!tiles.empty()) {
        ++offcanvas_revision;
        touch_frame(old_frame, layer_id);
        touch_frame(new_frame, layer_id);
    }
}

// Reads the archived drawings of the frames in one batch and stores them as bytes in memory. The
// time shifts call it before their loops, so that _move_frame_record finds the bytes already
// loaded rather than taking entries from the archive one at a time.
void RasterProject::_load_archived_frames(const QString& layer_id, const std::vector<int>& frames) {
    std::vector<FrameKey> archived;
    for (int frame : frames) {
        const FrameKey key{frame, layer_id};
        if (encoded.archive_entries().contains(key)) archived.push_back(key);
    }
    if (archived.empty()) return;
    const std::vector<std::optional<QByteArray>> bytes = encoded.read_many(archived);
    // The results run parallel to archived, so index i links a key to its bytes.
    for (std::size_t i = 0; i < archived.size(); ++i) {
        if (bytes[i]) {
            encoded.set(archived[i], *bytes[i]);
        } else {
            // The member is missing: the key reads as blank either way.
            encoded.remove(archived[i]);
        }
    }
}

// ---- Deleting, copying and pasting -------------------------------------------

int RasterProject::delete_keys(const std::vector<int>& frames, const QString& layer_id) {
    // An empty layer id is resolved once and the copy is used throughout, so later steps refer to
    // the same layer whatever is active.
    const QString id = timing_layer(*this, layer_id);
    KeyframeSet* set = existing_set(*this, id);
    if (!set) return 0;
    const std::vector<int> wanted = unique_sorted(frames);
    int deleted = 0;
    for (int frame : wanted) {
        if (!set->contains(frame)) continue;
        // A lone key on the first frame is kept and not counted in the result.
        if (frame == frame_start && set->size() == 1) continue;
        set->discard(frame);
        _clear_frame_record(id, frame);
        ++deleted;
    }
    if (deleted > 0) {
        for (int frame : wanted) touch_frame(frame, id);
        modified = true;
    }
    return deleted;
}

KeyClipboard RasterProject::copy_keys(const std::vector<int>& frames, const QString& layer_id) {
    const QString id = timing_layer(*this, layer_id);
    const std::vector<int> selected = keys_among(existing_set(*this, id), frames);
    KeyClipboard out;
    if (selected.empty()) return out;
    // Offsets count from the earliest copied key: keys 4, 7 and 12 are stored as 0, 3 and 8, and
    // pasting at 20 puts them on 20, 23 and 28.
    const int anchor = selected.front();
    for (int frame : selected) {
        const FrameKey key{frame, id};
        // The clipboard carries PNG bytes and no decoded images, so the frame and its tiles are
        // committed before their bytes are read. The tiles are listed afresh afterwards for the
        // same reason.
        commit(key);
        for (const OffCanvasKey& tile : _offcanvas_keys_for_frame_layer(frame, id)) commit_offcanvas(tile);

        KeyClipEntry entry;
        if (encoded.contains(key)) {
            try {
                entry.encoded = encoded.read(key);
            } catch (const MissingEntryError&) {
            }
        }
        const std::vector<OffCanvasKey> tiles = _offcanvas_keys_for_frame_layer(frame, id);
        if (!tiles.empty()) {
            std::map<std::pair<int, int>, QByteArray> pngs;
            for (const OffCanvasKey& tile : tiles) pngs[{tile.tile_x, tile.tile_y}] = _offcanvas_payload(tile);
            entry.offcanvas = std::move(pngs);
        }
        out[frame - anchor] = std::move(entry);
    }
    return out;
}

std::vector<int> RasterProject::paste_keys(int anchor_frame, const KeyClipboard& payload, const QString& layer_id) {
    const QString id = timing_layer(*this, layer_id);
    std::vector<int> written;
    if (!layer(id) || payload.empty()) return written;
    bool tiles_written = false;
    for (const auto& [offset, entry] : payload) {
        // Frames past either limit are pulled onto the limit. Several offsets can then meet on one
        // frame, where the entry handled last replaces the earlier ones and the frame appears more
        // than once in the result.
        const int frame = limit_frame(static_cast<long long>(anchor_frame) + offset, frame_start, MAX_FRAME);
        const FrameKey key{frame, id};
        _keyframe_set(id).add(frame);
        // The old decoded image must go as well as the PNG, or the cache would keep showing the
        // drawing that the paste replaces.
        decoded.erase(key);
        dirty.erase(key);
        clear_offcanvas_frame(frame, id);
        if (entry.encoded && !entry.encoded->isEmpty()) {
            encoded.set(key, *entry.encoded);
            nonempty.insert(key);
        } else {
            // A copied blank key replaces the target with a blank; it does not leave the existing
            // drawing in place. Tiles below can still mark the frame as nonempty.
            encoded.remove(key);
            nonempty.erase(key);
        }
        if (entry.offcanvas) {
            for (const auto& [position, bytes] : *entry.offcanvas) {
                if (bytes.isEmpty()) continue;
                offcanvas_encoded[OffCanvasKey{frame, id, position.first, position.second}] = bytes;
                nonempty.insert(key);
                tiles_written = true;
            }
        }
        written.push_back(frame);
    }
    // written has at least one frame here because an empty payload returned earlier, so
    // max_element is valid to dereference.
    frame_end = std::max(frame_end, *std::max_element(written.begin(), written.end()));
    if (tiles_written) ++offcanvas_revision;
    for (int frame : written) touch_frame(frame, id);
    modified = true;
    return written;
}

// ---- Moving and holding ------------------------------------------------------

std::vector<int> RasterProject::move_keys(const std::vector<int>& frames, int delta, const QString& layer_id) {
    const QString id = timing_layer(*this, layer_id);
    KeyframeSet* set = existing_set(*this, id);
    const std::vector<int> sources = keys_among(set, frames);
    if (sources.empty() || delta == 0) return sources;

    // Limits the shift for the group as a whole, so the gaps between keys survive. With keys 3 and
    // 6, a first frame of 1 and a delta of -5, the shift becomes -2 and the keys land on 1 and 4.
    const long long applied =
        std::max<long long>(static_cast<long long>(frame_start) - sources.front(),
                            std::min<long long>(static_cast<long long>(MAX_FRAME) - sources.back(), delta));
    if (applied == 0) return sources;

    std::vector<int> targets;
    targets.reserve(sources.size());
    const std::set<int> source_set(sources.begin(), sources.end());
    for (int frame : sources) {
        const int target = static_cast<int>(frame + applied);
        // A target held by another selected key is no collision, because that key leaves too. This
        // check runs before any change, so a refusal leaves the layer as it was.
        if (set->contains(target) && !source_set.count(target)) return {};
        targets.push_back(target);
    }

    // Sources and targets may overlap: moving 3 and 4 by one writes to 4 while 4 is still a
    // source. Reading all payloads before clearing keeps that drawing from being lost.
    std::vector<FramePayload> payloads;
    payloads.reserve(sources.size());
    for (int frame : sources) payloads.push_back(_frame_payload(id, frame));

    set->difference_update(sources);
    for (int frame : sources) _clear_frame_record(id, frame);
    set->update(targets);
    for (std::size_t i = 0; i < targets.size(); ++i) _write_frame_payload(id, targets[i], payloads[i]);

    // frame_end grows first, so the playhead, which follows the keys by the same shift, is limited
    // against the new end.
    frame_end = std::max(frame_end, targets.back());
    current_frame = limit_frame(static_cast<long long>(current_frame) + applied, frame_start, frame_end);
    for (int frame : sources) touch_frame(frame, id);
    for (int frame : targets) touch_frame(frame, id);
    modified = true;
    return targets;
}

// Sets the last frame on which the key at `frame` is held by moving the next key to the frame
// after it. With keys 3 and 8, an end of 10 moves 8 to 11, and an end of 5 moves it back to 6.
// Without a next key only the range grows.
bool RasterProject::extend_hold(int frame, int end_frame, const QString& layer_id) {
    const QString id = timing_layer(*this, layer_id);
    end_frame = clamp(end_frame, frame, MAX_FRAME);
    if (!exact(id, frame)) return false;
    if (const std::optional<int> next = next_key_frame(id, frame)) {
        const int start = std::min(MAX_FRAME, end_frame + 1);
        // A move blocked by a further key refuses the whole edit.
        if (move_keys({*next}, start - *next, id).empty()) return false;
    }
    frame_end = std::max(frame_end, end_frame);
    modified = true;
    return true;
}

// ---- Retiming and cycles -----------------------------------------------------

std::vector<int> RasterProject::retime_keys(const std::vector<int>& frames, double scale, const QString& layer_id,
                                            std::optional<int> pivot, bool ripple, bool snapping) {
    const QString id = timing_layer(*this, layer_id);
    Layer* target_layer = layer(id);
    if (!target_layer || target_layer->layer_type != RASTER) return {};
    KeyframeSet* set = existing_set(*this, id);
    const std::vector<int> selected = keys_among(set, frames);
    if (selected.empty()) return {};

    scale = clamp(scale, 0.01, 100.0);
    // Without a pivot the first selected key stays put, as long as it lies within the limits. Keys
    // 1, 5 and 9 at scale 2 become 1, 9 and 17.
    const double origin = pivot ? *pivot : selected.front();
    std::vector<int> targets;
    targets.reserve(selected.size());
    for (int frame : selected) {
        const double raw = origin + (frame - origin) * scale;
        const double whole = snapping ? std::nearbyint(raw) : std::trunc(raw);
        // Clamped while still a double, so the cast cannot overflow.
        long long target =
            static_cast<long long>(clamp(whole, static_cast<double>(frame_start), static_cast<double>(MAX_FRAME)));
        // Keeps keys distinct and in order when shrinking rounds them together. Keys 1, 2 and 3 at
        // scale 0.5 with snapping round to 1, 2 and 2, and the last is pushed to 3. A push past
        // MAX_FRAME refuses the edit.
        if (!targets.empty() && target <= targets.back()) target = targets.back() + 1LL;
        if (target > MAX_FRAME) return {};
        targets.push_back(static_cast<int>(target));
    }

    std::vector<int> rippled;
    std::vector<int> rippled_targets;
    // Later keys follow the last selected key: if it goes from 9 to 17 the shift is 8, and a key
    // on 12 moves to 20. Keys lying between selected ones do not ripple.
    const long long shift = static_cast<long long>(targets.back()) - selected.back();
    if (ripple && shift != 0) {
        for (int frame : _sorted_layer_keys(id)) {
            if (frame <= selected.back()) continue;
            const long long moved = frame + shift;
            if (moved < frame_start || moved > MAX_FRAME) return {};
            rippled.push_back(frame);
            rippled_targets.push_back(static_cast<int>(moved));
        }
    }

    std::set<int> moving(selected.begin(), selected.end());
    moving.insert(rippled.begin(), rippled.end());
    std::set<int> placed;
    for (const std::vector<int>* list : {&targets, &rippled_targets}) {
        for (int frame : *list) {
            // Refuses two moved keys on one frame, or a moved key on one that stays. Frames in
            // `moving` are free to land on because their keys are taken out first.
            if (!placed.insert(frame).second) return {};
            if (set->contains(frame) && !moving.count(frame)) return {};
        }
    }

    std::vector<FramePayload> payloads;
    payloads.reserve(moving.size());
    for (int frame : selected) payloads.push_back(_frame_payload(id, frame));
    for (int frame : rippled) payloads.push_back(_frame_payload(id, frame));

    set->difference_update(moving);
    for (int frame : moving) _clear_frame_record(id, frame);
    set->update(targets, rippled_targets);
    // One index runs through both lists, so the targets must be written in the order in which the
    // payloads were gathered: selected keys, then rippled ones.
    std::size_t next = 0;
    for (int frame : targets) _write_frame_payload(id, frame, payloads[next++]);
    for (int frame : rippled_targets) _write_frame_payload(id, frame, payloads[next++]);

    frame_end = std::max(frame_end, _sorted_layer_keys(id).back());
    target_layer->touch();
    filter_cache.clear();
    modified = true;
    return targets;
}

// Repeats the keys between start and end directly after that range. With a range of 1 to 4, keys
// on 1 and 3 and two repeats, the span is 4 and the copies land on 5, 7, 9 and 11. The return
// value lists the drawing copies, not the transform ones.
std::vector<int> RasterProject::cycle_keys(int start, int end, int repeats, const QString& layer_id,
                                           bool include_transform) {
    const QString id = timing_layer(*this, layer_id);
    Layer* target_layer = layer(id);
    if (!target_layer) return {};
    const int first = std::max(frame_start, start);
    const int last = std::min(frame_end, end);
    const int count = clamp(repeats, 1, 1000);
    if (first > last) return {};
    const long long span = static_cast<long long>(last) - first + 1;

    KeyframeSet* set = existing_set(*this, id);
    std::vector<int> sources;
    for (int frame : _sorted_layer_keys(id)) {
        if (frame >= first && frame <= last) sources.push_back(frame);
    }
    // Transform keys by themselves are not cycled: the range needs at least one drawing key.
    if (!set || sources.empty()) return {};

    std::vector<std::pair<int, LayerTransformState>> transform_sources;
    const auto track = layer_transform_keys.find(id);
    if (include_transform && track != layer_transform_keys.end()) {
        for (auto it = track->second.lower_bound(first); it != track->second.end() && it->first <= last; ++it) {
            transform_sources.emplace_back(*it);
        }
    }

    // This pass only checks and records the furthest copy. A collision or a frame past MAX_FRAME
    // in the last repeat thus refuses the edit before the first copy is written.
    long long greatest = LLONG_MIN;
    for (int i = 1; i <= count; ++i) {
        for (const auto& [frame, state] : transform_sources) {
            const long long copy = frame + i * span;
            if (copy > MAX_FRAME) return {};
            // Copies land after `last`, so any key found there is no source.
            if (track->second.count(static_cast<int>(copy))) return {};
            greatest = std::max(greatest, copy);
        }
        for (int frame : sources) {
            const long long copy = frame + i * span;
            if (copy > MAX_FRAME) return {};
            if (set->contains(static_cast<int>(copy))) return {};
            greatest = std::max(greatest, copy);
        }
    }

    std::vector<FramePayload> payloads;
    payloads.reserve(sources.size());
    for (int frame : sources) payloads.push_back(_frame_payload(id, frame));

    std::vector<int> written;
    written.reserve(sources.size() * static_cast<std::size_t>(count));
    for (int i = 1; i <= count; ++i) {
        for (std::size_t s = 0; s < sources.size(); ++s) {
            const int copy = static_cast<int>(sources[s] + i * span);
            set->add(copy);
            _write_frame_payload(id, copy, payloads[s]);
            written.push_back(copy);
        }
    }
    if (!transform_sources.empty()) {
        std::map<int, LayerTransformState>& keys_of_track = layer_transform_keys[id];
        for (int i = 1; i <= count; ++i) {
            for (const auto& [frame, state] : transform_sources)
                keys_of_track[static_cast<int>(frame + i * span)] = state;
        }
    }

    frame_end = static_cast<int>(std::max<long long>(frame_end, greatest));
    playback_end = static_cast<int>(std::max<long long>(playback_end, std::min<long long>(frame_end, greatest)));
    target_layer->touch();
    modified = true;
    std::sort(written.begin(), written.end());
    return written;
}

// Gives the layer its own keys at `frame`, so that later changes there do not depend on the held
// drawing or the loop. Returns false when nothing had to be added.
bool RasterProject::break_cycle(int frame, const QString& layer_id) {
    const QString id = timing_layer(*this, layer_id);
    Layer* target_layer = layer(id);
    if (!target_layer) return false;
    frame = clamp(frame, frame_start, frame_end);
    bool changed = false;

    if (target_layer->layer_type == RASTER && !exact(id, frame)) {
        QImage copy;
        bool held_nonempty = false;
        if (const std::optional<int> held = source_frame(id, frame)) {
            const FrameKey held_key{*held, id};
            // A deep copy, because the new key must be paintable without altering the held
            // drawing.
            copy = decode(*held, id)->copy();
            held_nonempty = nonempty.count(held_key) != 0 || !encoded.get(held_key, QByteArray()).isEmpty();
        } else {
            copy = empty_image(width, height);
        }
        _clear_frame_record(id, frame);
        _keyframe_set(id).add(frame);
        const FrameKey key{frame, id};
        auto image = std::make_shared<QImage>(std::move(copy));
        decoded.put(key, image, image->sizeInBytes());
        // The new key exists just as a decoded image with no PNG behind it, so it has to be marked
        // dirty.
        dirty.insert(key);
        if (held_nonempty) nonempty.insert(key);
        changed = true;
    }

    if (animation_loops.count(_loop_key(QStringLiteral("layer"), id))) {
        // The call stands left of || so that it runs even when a drawing key was already added.
        // The same holds in the branch below.
        changed = break_animation_loop(QStringLiteral("layer"), id, frame) || changed;
    } else if (!has_transform_key(*this, id, frame)) {
        changed = set_layer_transform_key(id, frame, layer_transform_state(id, frame)) || changed;
    }

    if (changed) {
        target_layer->touch();
        modified = true;
    }
    return changed;
}

// ---- Exposure time -----------------------------------------------------------

std::optional<int> RasterProject::insert_exposure_time(int after_frame, int count, const QString& layer_id) {
    count = std::max(1, count);
    const QString id = timing_layer(*this, layer_id);
    Layer* target_layer = layer(id);
    if (!target_layer) return std::nullopt;
    // Time goes in after the given frame. With a range of 1 to 10, after_frame 4 inserts at 5, and
    // 20 is limited to 10 and inserts at 11, where it simply lengthens the end.
    const int insertion = clamp(after_frame, frame_start, frame_end) + 1;
    if (static_cast<long long>(frame_end) + count > MAX_FRAME) return std::nullopt;

    const std::vector<int>& sorted = _sorted_layer_keys(id);
    // A copy, taken before the key set is changed below. The key that is held across the insertion
    // point stays where it is, which is what lengthens its exposure.
    std::vector<int> moving(std::lower_bound(sorted.begin(), sorted.end(), insertion), sorted.end());
    // Keys may stand past frame_end after a paste; none may leave the timeline.
    if (!moving.empty() && static_cast<long long>(moving.back()) + count > MAX_FRAME) return std::nullopt;

    _load_archived_frames(id, moving);
    std::vector<int> moved;
    moved.reserve(moving.size());
    // Runs from the last key to the first so that a record lands on a frame already vacated.
    // Shifting 5 and 6 by one the other way round would overwrite 6 with 5.
    for (auto it = moving.rbegin(); it != moving.rend(); ++it) _move_frame_record(id, *it, *it + count);
    for (int frame : moving) moved.push_back(frame + count);
    KeyframeSet& set = _keyframe_set(id);
    // Old frames must leave the set before new ones enter. For 5 and 6 shifted to 6 and 7, adding
    // first and then removing would leave just 7.
    set.difference_update(moving);
    set.update(moved);
    _shift_layer_animation_track(id, insertion, count);

    target_layer->touch();
    filter_cache.clear();
    frame_end += count;
    modified = true;
    evict_around(std::min(frame_end, insertion));
    return insertion;
}

// Closes the gap from start to start + count - 1 by moving later keys left. Keys after start but
// inside that gap are neither moved nor dropped, so the caller must make sure there are none;
// remove_exposure_time checks this first.
int RasterProject::_remove_layer_frames(const QString& layer_id, int start, int count, bool drop_key_at_start) {
    const int stop = start + count - 1;
    const std::vector<int>& sorted = _sorted_layer_keys(layer_id);
    const std::vector<int> moving(std::upper_bound(sorted.begin(), sorted.end(), stop), sorted.end());

    _load_archived_frames(layer_id, moving);
    KeyframeSet& set = _keyframe_set(layer_id);
    if (drop_key_at_start && set.contains(start)) {
        set.discard(start);
        _clear_frame_record(layer_id, start);
    }
    std::vector<int> moved;
    moved.reserve(moving.size());
    // Ascending order, the reverse of the insertion: moving left, the earliest key has to clear
    // its frame before the next one arrives.
    for (int frame : moving) {
        _move_frame_record(layer_id, frame, frame - count);
        moved.push_back(frame - count);
    }
    set.difference_update(moving);
    set.update(moved);
    _remove_layer_animation_time(layer_id, start, stop);
    _trim_timeline_tail_after_layer_edit(count);

    if (Layer* target_layer = layer(layer_id)) target_layer->touch();
    filter_cache.clear();
    // Comes after the tail trim, so the playhead is limited by the end which that step leaves
    // behind.
    current_frame = clamp(current_frame, frame_start, frame_end);
    modified = true;
    const int playhead = std::min(start, frame_end);
    evict_around(playhead);
    return playhead;
}

ExposureRemoval RasterProject::remove_exposure_time(int frame, int count, const QString& layer_id) {
    if (frame_end <= frame_start)
        return {false, QStringLiteral("The timeline must keep at least one frame."), frame_start};
    count = std::max(1, count);
    const QString id = timing_layer(*this, layer_id);
    if (!layer(id)) return {false, QStringLiteral("No editable layer is selected."), current_frame};

    frame = clamp(frame, frame_start, frame_end);
    // A frame that holds a drawing or transform key is kept and removal starts behind it; on a
    // held frame it starts right there.
    const int start = exact(id, frame) || has_transform_key(*this, id, frame) ? frame + 1 : frame;
    if (start > frame_end) {
        return {false, QStringLiteral("There is no exposure time after the selected layer key."), frame_end};
    }
    // With a key on 5, the next on 8 and the timeline ending at 12, frame 5 and count 2 remove 6
    // to 7 and bring 8 to 6. A count of 3 would reach 8 itself and is refused.
    const int stop = static_cast<int>(std::min<long long>(frame_end, static_cast<long long>(start) + count - 1));

    const std::vector<int>& sorted = _sorted_layer_keys(id);
    auto drawing = std::lower_bound(sorted.begin(), sorted.end(), start);
    bool blocked = drawing != sorted.end() && *drawing <= stop;
    // Transform keys block removal as drawing keys do, even on frames without a drawing key.
    if (auto track = layer_transform_keys.find(id); !blocked && track != layer_transform_keys.end()) {
        auto key = track->second.lower_bound(start);
        blocked = key != track->second.end() && key->first <= stop;
    }
    if (blocked) {
        return {false,
                QStringLiteral("The selected layer has a key in the next frame; no exposure time can be removed."),
                start};
    }
    return {true, QString(), _remove_layer_frames(id, start, stop - start + 1, false)};
}

// ---- Neighbours --------------------------------------------------------------

std::pair<std::vector<int>, std::vector<int>> RasterProject::neighbour_keys(int frame, int pre, int post) {
    const std::vector<int> all = union_keys();
    // The two bounds leave out `frame` itself when it is a key. For keys 1, 4, 8 and 12 around
    // frame 8, pre 1 and post 5 give 4 and 12; counts beyond what exists are cut to the available
    // keys.
    const auto split_low = std::lower_bound(all.begin(), all.end(), frame);
    const auto split_high = std::upper_bound(all.begin(), all.end(), frame);
    std::vector<int> earlier;
    std::vector<int> later;
    if (pre > 0) {
        const auto count = std::min<std::ptrdiff_t>(pre, split_low - all.begin());
        earlier.assign(split_low - count, split_low);
    }
    if (post > 0) {
        const auto count = std::min<std::ptrdiff_t>(post, all.end() - split_high);
        later.assign(split_high, split_high + count);
    }
    return {std::move(earlier), std::move(later)};
}

// ---- Frame and playback ranges -----------------------------------------------

void RasterProject::set_frame_range(int start, int end) {
    start = clamp(start, MIN_FRAME, MAX_FRAME);
    end = clamp(end, start, MAX_FRAME);
    // An overlong range keeps its start and gives up its end.
    if (static_cast<long long>(end) - start + 1 > MAX_TIMELINE_LENGTH) end = start + MAX_TIMELINE_LENGTH - 1;
    frame_start = start;
    frame_end = end;
    // Used to purge every store by the same limits; a store left out would keep drawings or tiles
    // for frames that no longer exist.
    auto outside = [&](int frame) { return frame < start || frame > end; };

    for (const FrameKey& key : encoded.keys()) {
        if (outside(key.frame)) encoded.remove(key);
    }
    decoded.remove_if([&](const FrameKey& key, const ImageHandle&) { return outside(key.frame); });
    dirty.erase_if([&](const FrameKey& key) { return outside(key.frame); });
    nonempty.erase_if([&](const FrameKey& key) { return outside(key.frame); });
    std::erase_if(offcanvas_encoded, [&](const auto& entry) { return outside(entry.first.frame); });
    std::erase_if(offcanvas_archive_entries, [&](const auto& entry) { return outside(entry.first.frame); });
    offcanvas_decoded.remove_if([&](const OffCanvasKey& key, const ImageHandle&) { return outside(key.frame); });
    std::erase_if(offcanvas_dirty, [&](const OffCanvasKey& key) { return outside(key.frame); });

    // New sets, so that every cache keyed on a set's identity sees the change.
    for (auto& [id, set] : keys) {
        std::vector<int> inside;
        if (set) {
            for (int frame : *set) {
                if (!outside(frame)) inside.push_back(frame);
            }
        }
        set = std::make_shared<KeyframeSet>(inside);
    }
    for (const auto& item : layers) {
        // Creates an entry for a layer that had none, so each layer leaves here with a set. Layers
        // that are not raster get a single key on the first frame, whatever they had before.
        std::shared_ptr<KeyframeSet>& set = keys[item->id];
        if (item->layer_type != RASTER) {
            set = std::make_shared<KeyframeSet>(std::vector<int>{frame_start});
        } else if (!set || set->empty()) {
            // The frame was no key until now, so leftover data on it is cleared and the layer's
            // replacement key starts blank.
            _clear_frame_record(item->id, frame_start);
            set = std::make_shared<KeyframeSet>(std::vector<int>{frame_start});
        }
    }

    current_frame = clamp(current_frame, start, end);
    // The start is limited first because the end is then clamped against it, which keeps the
    // playback range from turning inside out.
    playback_start = clamp(playback_start, start, end);
    playback_end = clamp(playback_end, playback_start, end);
    _normalize_animation_tracks();
    filter_cache.clear();
    modified = true;
}

void RasterProject::set_timeline_length(int length) {
    length = clamp(length, 1, MAX_TIMELINE_LENGTH);
    // set_frame_range limits the end to MAX_FRAME.
    set_frame_range(frame_start, frame_start + length - 1);
}

void RasterProject::set_playback_range(int start, int end) {
    // A start outside the timeline is pulled in before the end is checked. In a timeline of 1 to
    // 10, a request for 8 to 3 gives 8 to 8.
    playback_start = clamp(start, frame_start, frame_end);
    playback_end = clamp(end, playback_start, frame_end);
    modified = true;
}

}  // namespace ov
