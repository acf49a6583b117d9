// RasterProject: exposure keys, decoding, reduced decoding, in-place edits,
// live edits, commits and stored frames.

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// Holds each drawing as a decoded image, as PNG bytes, or both, and moves it between the two
// forms. A lookup finds the key that a frame shows, then decode takes the image from the cache,
// from an encode still waiting, or from the stored bytes. An edit gets its image from edit_image,
// paints it and calls mark_dirty; a commit later encodes it and makes the key clean. The dirty set
// names the keys whose image is newer than their bytes, so it must change together with the
// stores. Frame revisions tell the caches and the background encodes that a drawing has changed.
constexpr std::int64_t PROXY_CACHE_BYTES = 134217728;
constexpr std::int64_t LOW_MEMORY_PROXY_CACHE_BYTES = 50331648;

// Static, so the reference handed out by _sorted_layer_keys stays valid after the call.
const std::vector<int>& no_frames() {
    static const std::vector<int> empty;
    return empty;
}

ImageHandle make_handle(QImage image) { return std::make_shared<QImage>(std::move(image)); }

}  // namespace

// ---- Keys --------------------------------------------------------------------

KeyframeSet& RasterProject::_keyframe_set(const QString& layer_id) {
    // Creates the set on first use and replaces a null entry. The cached index is dropped because
    // it described whatever set was there before.
    auto it = keys.find(layer_id);
    if (it == keys.end() || !it->second) {
        _key_index_cache.erase(layer_id);
        it = keys.insert_or_assign(layer_id, std::make_shared<KeyframeSet>()).first;
    }
    return *it->second;
}

const std::vector<int>& RasterProject::_sorted_layer_keys(const QString& layer_id) {
    // A lookup for an id without a key set (a deleted layer, say) adds no entry.
    auto set_it = keys.find(layer_id);
    // A null pointer counts as having no keys.
    if (set_it == keys.end() || !set_it->second) return no_frames();
    const KeyframeSet& set = *set_it->second;
    auto cached = _key_index_cache.find(layer_id);
    // The serial tells one set object from another and the revision tells its states apart. Both
    // must match, or a replaced set that happened to reach the same revision would be served the
    // old frames.
    if (cached != _key_index_cache.end() && cached->second.identity == set.serial() &&
        cached->second.revision == set.revision()) {
        return *cached->second.frames;
    }
    KeyIndexEntry entry{set.serial(), set.revision(), std::make_shared<const std::vector<int>>(set.sorted())};
    // The caller gets a reference into the cached vector, which may go when this layer's index is
    // rebuilt. Copy values out before changing its keys.
    return *_key_index_cache.insert_or_assign(layer_id, std::move(entry)).first->second.frames;
}

// Finds the key whose drawing a frame shows. With keys 1, 5 and 9, frame 7 finds 9 as the first
// later key and steps back to 5; frame 0 has nothing before it and gives no value.
std::optional<int> RasterProject::source_frame(const QString& layer_id, int frame) {
    const std::vector<int>& frames = _sorted_layer_keys(layer_id);
    auto after = std::upper_bound(frames.begin(), frames.end(), frame);
    if (after == frames.begin()) return std::nullopt;
    return *std::prev(after);
}

bool RasterProject::exact(const QString& layer_id, int frame) {
    const std::vector<int>& frames = _sorted_layer_keys(layer_id);
    return std::binary_search(frames.begin(), frames.end(), frame);
}

// Strictly later: with keys 1, 5 and 9, frame 5 gives 9, not 5.
std::optional<int> RasterProject::next_key_frame(const QString& layer_id, int frame) {
    const std::vector<int>& frames = _sorted_layer_keys(layer_id);
    auto after = std::upper_bound(frames.begin(), frames.end(), frame);
    if (after == frames.end()) return std::nullopt;
    return *after;
}

// Two equal signatures mean the same sets in the same states, so union_keys can compare them
// instead of merging the frames again.
UnionKeysSignature RasterProject::union_keys_signature() const {
    UnionKeysSignature signature;
    signature.reserve(keys.size());
    for (const auto& [layer_id, set] : keys) {
        if (!set) continue;
        signature.push_back({layer_id, set->serial(), set->revision()});
    }
    return signature;
}

std::vector<int> RasterProject::union_keys() {
    UnionKeysSignature signature = union_keys_signature();
    if (signature != _union_keys_cache.signature) {
        std::vector<int> frames;
        for (const auto& [layer_id, set] : keys) {
            if (!set) continue;
            const std::vector<int>& sorted = _sorted_layer_keys(layer_id);
            frames.insert(frames.end(), sorted.begin(), sorted.end());
        }
        // Sorting brings equal frames together for unique to remove: layers with keys 1, 5 and 5,
        // 9 give 1, 5, 9.
        std::sort(frames.begin(), frames.end());
        frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
        _union_keys_cache = {std::move(signature), std::move(frames)};
    }
    return _union_keys_cache.frames;
}

// A key that was never raised counts as revision 0, and asking adds no entry.
int RasterProject::_frame_revision(const FrameKey& key) const {
    auto it = frame_revisions.find(key);
    return it == frame_revisions.end() ? 0 : it->second;
}

// ---- Decoding ----------------------------------------------------------------

ImageHandle RasterProject::decode(int frame, const QString& layer_id) {
    return _decode_with(FrameKey{frame, layer_id}, {});
}

// The ready image is used only if neither the cache nor a waiting encode has the key, since those
// may hold newer pixels than the stored bytes it was decoded from.
ImageHandle RasterProject::_decode_with(const FrameKey& key, ImageHandle ready) {
    ImageHandle image;
    if (ImageHandle* hit = decoded.get(key)) {
        image = *hit;
    } else if (ImageHandle waiting = _evicted_encode_image(key)) {
        // Its bytes have not landed: the image comes back as it is.
        _encodes->pending[key].evicted = false;
        image = waiting;
        decoded.put(key, image, image->sizeInBytes());
    } else {
        image = ready ? std::move(ready) : make_handle(_decode_stored_frame(key, _stored_frame_bytes(key)));
        decoded.put(key, image, image->sizeInBytes());
    }
    // Inside a batch the cache is trimmed only once per interval, so it may grow past its limit
    // for a while. The key just decoded is passed along each time as one to protect.
    if (_decode_batch_depth == 0) {
        _trim_decoded_cache(current_frame, {key});
    } else if (++_decode_batch_count >= _decode_batch_trim_interval()) {
        _trim_decoded_cache(current_frame, {key});
        _decode_batch_count = 0;
    }
    return image;
}

namespace {
// Upper limit for the pixels that parallel decodes hold at the same moment.
constexpr qint64 DECODE_TRANSIENT_BYTES = 512LL * 1024 * 1024;
}  // namespace

int RasterProject::side_by_side_decodes() const {
    // Under memory pressure, one at a time.
    if (low_memory_mode || memory_pressure_level != QLatin1String("normal")) return 1;
    // Each decode briefly holds two canvas-size images: at most about
    // DECODE_TRANSIENT_BYTES of them at once.
    const qint64 image_bytes = std::max<qint64>(1, qint64(width) * height * 4);
    // A 1920 by 1080 canvas takes 8294400 bytes, so two images per decode allow 32 at once; at
    // 3840 by 2160 it is 8. A huge canvas still gets one.
    return static_cast<int>(std::clamp<qint64>(DECODE_TRANSIENT_BYTES / (2 * image_bytes), 1, 64));
}

// Decodes drawings ahead of use without putting them in the cache. An empty result is normal, and
// the caller then decodes each key by itself.
std::map<FrameKey, ImageHandle> RasterProject::_decode_side_by_side(const std::vector<FrameKey>& keys) {
    std::map<FrameKey, ImageHandle> out;
    const int at_once = side_by_side_decodes();
    if (at_once < 2) return out;
    std::vector<FrameKey> todo;
    // Keys that already have an image in memory are left out, and so are repeats within the list.
    for (const FrameKey& key : keys) {
        if (decoded.peek(key) || _evicted_encode_image(key) || std::find(todo.begin(), todo.end(), key) != todo.end())
            continue;
        todo.push_back(key);
    }
    // A single drawing is read by its own decode, once.
    if (todo.size() < 2) return out;
    std::vector<QByteArray> bytes;
    bytes.reserve(todo.size());
    // Read here rather than in the bands, because a failed read records the frame in the project's
    // own lists.
    for (const FrameKey& key : todo) bytes.push_back(_stored_frame_bytes(key));
    const int count = static_cast<int>(todo.size());
    std::vector<QImage> images(todo.size());
    // Chars rather than bools: vector<bool> packs its flags into shared words, and threads setting
    // neighbouring flags would race.
    std::vector<char> undecodable(todo.size(), 0);
    // Decoding touches nothing of the project: bytes in, image out.
    for_each_band(0, count, (count + at_once - 1) / at_once, [&](int first, int last) {
        for (int i = first; i < last; ++i) {
            const auto at = static_cast<std::size_t>(i);
            bool failed = false;
            images[at] = image_from_png(bytes[at], width, height, failed);
            undecodable[at] = failed;
        }
    });
    for (std::size_t i = 0; i < todo.size(); ++i) {
        // Reported only after the parallel part, since noting a frame changes project state and
        // may call unreadable_found.
        if (undecodable[i]) _note_unreadable_frame(todo[i]);
        out.emplace(todo[i], make_handle(std::move(images[i])));
    }
    return out;
}

// Makes a small image of a drawing without adding its full-size image to the decoded cache.
QImage RasterProject::decode_proxy(int frame, const QString& layer_id, double scale) {
    scale = clamp(scale, 0.08, 1.0);
    const QSize target(std::max(1, round_half_even(width * scale)), std::max(1, round_half_even(height * scale)));
    const FrameKey key{frame, layer_id};
    const Layer* owner = layer(layer_id);
    // The scale is kept in thousandths, so 0.25 becomes 250. Changes to the drawing or to the
    // layer raise a revision and miss the old entry.
    const RasterProxyKey cache_key{frame, layer_id, round_half_even(scale * 1000.0), _frame_revision(key),
                                   owner ? owner->revision : 0};
    if (QImage* hit = raster_proxy_cache.get(cache_key)) return *hit;

    QImage result;
    // An image in memory comes first, as it may hold edits that the stored bytes do not have yet.
    const ImageHandle* full = decoded.peek(key);
    const ImageHandle waiting = full ? nullptr : _evicted_encode_image(key);
    if (full || waiting) {
        result = (full ? **full : *waiting).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        QByteArray bytes = _stored_frame_bytes(key);
        if (!bytes.isEmpty()) {
            // Reads the PNG directly at the small size where possible. A null result falls back to
            // a full decode, which also records the frame if its bytes cannot be decoded.
            result = read_scaled_png(bytes, target);
            if (result.isNull()) {
                result =
                    _decode_stored_frame(key, bytes).scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            }
        } else {
            result = empty_image(target.width(), target.height());
        }
    }
    result = result.convertToFormat(argb32());
    _store_raster_proxy(cache_key, result);
    return result;
}

// Critical pressure decides the entry count before low memory mode is looked at, while the byte
// limit depends on low memory mode alone.
std::pair<std::int64_t, std::int64_t> RasterProject::raster_proxy_cache_limits() const {
    const std::int64_t max_entries = memory_pressure_level == QLatin1String("critical") ? 10
                                     : low_memory_mode                                  ? 18
                                                                                        : 36;
    const std::int64_t max_bytes = low_memory_mode ? LOW_MEMORY_PROXY_CACHE_BYTES : PROXY_CACHE_BYTES;
    return {max_entries, max_bytes};
}

void RasterProject::_store_raster_proxy(const RasterProxyKey& key, const QImage& image) {
    raster_proxy_cache.put(key, image, image.sizeInBytes());
    // Trimmed after the new entry is in, so that it counts towards the limits.
    const auto [max_entries, max_bytes] = raster_proxy_cache_limits();
    raster_proxy_cache.trim(max_entries, max_bytes);
}

// Null means the layer has no key at or before this frame, which is different from a key with an
// empty drawing.
ImageHandle RasterProject::display_image(int frame, const QString& layer_id) {
    const std::optional<int> held = source_frame(layer_id, frame);
    if (!held) return nullptr;
    return decode(*held, layer_id);
}

// ---- Stored artwork that cannot be read ---------------------------------------

bool RasterProject::_note_unreadable_frame(const FrameKey& key) {
    // Reports each drawing once however often it is read; the return value tells whether it was
    // new.
    if (!unreadable_frames.insert(key).second) return false;
    unreported_unreadable.push_back({key, false});
    // Called after the entry is queued, so the callback can already collect it with
    // take_unreported_unreadable.
    if (unreadable_found) unreadable_found();
    return true;
}

bool RasterProject::_note_unreadable_mask(const QString& layer_id) {
    if (!unreadable_masks.insert(layer_id).second) return false;
    // Masks belong to a layer and not to a frame, so the 0 only fills the field; the flag tells
    // the two kinds apart.
    unreported_unreadable.push_back({FrameKey{0, layer_id}, true});
    if (unreadable_found) unreadable_found();
    return true;
}

std::vector<RasterProject::UnreadableArtwork> RasterProject::take_unreported_unreadable() {
    // Empties the list of news but not the sets of known failures, so the same artwork is not
    // reported again later.
    return std::exchange(unreported_unreadable, {});
}

// A file that cannot be read gives empty bytes, as a key without stored bytes does; only the note
// tells them apart.
QByteArray RasterProject::_stored_frame_bytes(const FrameKey& key) {
    try {
        return encoded.get(key, QByteArray());
    } catch (const FileError&) {
        _note_unreadable_frame(key);
        return {};
    }
}

QImage RasterProject::_decode_stored_frame(const FrameKey& key, const QByteArray& bytes) {
    bool undecodable = false;
    QImage image = image_from_png(bytes, width, height, undecodable);
    if (undecodable) _note_unreadable_frame(key);
    return image;
}

// ---- Editing -----------------------------------------------------------------

ImageHandle RasterProject::edit_image(int frame, const QString& layer_id, bool duplicate_held) {
    // The checks come before any change, so a refused edit leaves keys and caches as they were.
    Layer* target = layer(layer_id);
    if (!target) throw InvalidValueError("Unknown layer");
    if (target->layer_type != QLatin1String("raster")) {
        throw WrongTypeError("Text layers must be edited with the Text tool or rasterized first");
    }
    if (effective_layer_locked(*target)) throw PermissionError("The active layer or its group is locked");

    if (exact(layer_id, frame)) return decode(frame, layer_id);

    std::optional<int> previous;
    // Guards the subtraction, which would overflow for the smallest int.
    if (frame > INT_MIN) previous = source_frame(layer_id, frame - 1);
    const FrameKey key{frame, layer_id};
    // The held drawing is read before the key is added, so a failing read
    // leaves the key set as it was.
    ImageHandle start;
    bool start_nonempty = false;
    if (duplicate_held && previous.has_value()) {
        const FrameKey held{previous.value_or(frame), layer_id};
        // A QImage of its own over shared pixels: painting into it detaches, so the held drawing
        // stays as it was.
        start = make_handle(QImage(*decode(held.frame, layer_id)));
        start_nonempty = nonempty.count(held) != 0 || !_stored_frame_bytes(held).isEmpty();
    } else {
        start = make_handle(empty_image(width, height));
    }
    _keyframe_set(layer_id).add(frame);
    // Put in the cache before the decode below, which would otherwise look for stored bytes this
    // key does not have. The key is not dirty yet, and eviction drops clean images, so mark_dirty
    // must follow once it is painted.
    decoded.put(key, start, start->sizeInBytes());
    if (start_nonempty) nonempty.insert(key);
    return decode(frame, layer_id);
}

// To be called after painting. The nonempty mark is only ever added here, never taken away.
void RasterProject::mark_dirty(int frame, const QString& layer_id, bool nonempty_mark) {
    const FrameKey key{frame, layer_id};
    dirty.insert(key);
    if (nonempty_mark) nonempty.insert(key);
    // While this key is in a live edit the touch is left out for each stroke step; begin_live_edit
    // has touched it and closing will touch it again.
    if (!(_live_edit_depth > 0 && _live_edit_key == key)) touch_frame(frame, layer_id);
    modified = true;
}

// ---- Live edits --------------------------------------------------------------

void RasterProject::_close_live_edit() {
    // The state is copied and cleared before the touch, so anything the touch reaches already sees
    // the edit as closed.
    const std::optional<FrameKey> key = _live_edit_key;
    const bool offcanvas_changed = _live_offcanvas_changed;
    _live_edit_key.reset();
    _live_edit_depth = 0;
    _live_offcanvas_changed = false;
    if (!key) return;
    // Off-canvas changes raise the revision once per edit, however many there were.
    if (offcanvas_changed) ++offcanvas_revision;
    touch_frame(key->frame, key->layer_id);
}

// Calls for the same key nest, and each needs its own end_live_edit: two begins and two ends take
// the depth through 1, 2, 1, 0, and only the last end closes the edit.
void RasterProject::begin_live_edit(int frame, const QString& layer_id) {
    const FrameKey key{frame, layer_id};
    if (_live_edit_depth > 0 && _live_edit_key) {
        if (*_live_edit_key == key) {
            ++_live_edit_depth;
            return;
        }
        // The abandoned key still gets its closing touch, so no cache keeps
        // showing the drawing from before its stroke.
        _close_live_edit();
    }
    _live_edit_key = key;
    _live_edit_depth = 1;
    _live_offcanvas_changed = false;
    touch_frame(frame, layer_id);
}

void RasterProject::end_live_edit(int frame, const QString& layer_id) {
    const FrameKey key{frame, layer_id};
    if (_live_edit_depth > 0 && _live_edit_key && *_live_edit_key == key) {
        if (--_live_edit_depth == 0) {
            _close_live_edit();
            // The drawing may now be one nobody is working on, so dirty keys that are not
            // protected start encoding in the background.
            _queue_left_keys();
        }
        return;
    }
    // Another key, or nothing open: close whatever is open; only an open key
    // gets its closing touch.
    if (_live_edit_depth > 0 && _live_edit_key) {
        _close_live_edit();
    } else {
        _live_edit_key.reset();
        _live_edit_depth = 0;
        _live_offcanvas_changed = false;
    }
}

// ---- Commits -----------------------------------------------------------------

ImageHandle RasterProject::_image_to_commit(const FrameKey& key) {
    // Settles any background encode of the key first and returns the image still left to encode.
    // Null means the key is clean or has no image in memory.
    if (dirty.count(key) == 0) return nullptr;
    ImageHandle image;
    if (auto it = _encodes->pending.find(key); it != _encodes->pending.end()) {
        // Succeeds only while the job is still queued. A running or finished one is waited for
        // instead, so the same pixels are not encoded twice.
        if (it->second.job->claim()) {
            // Not started: encoded by the caller instead.
            image = _evicted_encode_image(key);
            // Erased only after the evicted image has been taken out, because the entry may hold
            // its last reference.
            _encodes->pending.erase(it);
        } else {
            it->second.job->wait();
            _resolve_encode(key);
            // The bytes were still current and have been stored, so nothing is left to do.
            // Otherwise an evicted image is back in the decoded cache, where the lookup below
            // finds it.
            if (dirty.count(key) == 0) return nullptr;
        }
    }
    if (!image) {
        const ImageHandle* cached = decoded.peek(key);
        if (cached && *cached) image = *cached;
    }
    return image;
}

void RasterProject::commit(const FrameKey& key) {
    if (dirty.count(key) == 0) return;
    const ImageHandle image = _image_to_commit(key);
    // Without an image there is nothing to encode, and the key stays dirty.
    if (!image) return;
    encoded.set(key, png_bytes(*image));
    // Cleared last: if encoding or storing throws, the key is still marked dirty.
    dirty.erase(key);
}

void RasterProject::commit_all() { commit_all({}); }

void RasterProject::commit_all(const std::function<void(std::size_t, std::size_t)>& batch_done) {
    // The finished results first; the running ones are waited for and what has
    // not started is encoded with the rest.
    _take_finished_encodes();
    // A batch keeps every encode thread busy and stays short enough to report.
    constexpr std::size_t batch = 32;
    // A copy of the set, because each commit removes keys from it during the loop.
    const std::vector<FrameKey> keys(dirty.begin(), dirty.end());
    for (std::size_t start = 0; start < keys.size(); start += batch) {
        const std::size_t end = std::min(keys.size(), start + batch);
        _commit_frames(std::vector<FrameKey>(keys.begin() + static_cast<std::ptrdiff_t>(start),
                                             keys.begin() + static_cast<std::ptrdiff_t>(end)));
        // Not called after the last batch: with 70 keys it reports 32 of 70 and 64 of 70, and the
        // final 6 end without a call.
        if (batch_done && end < keys.size()) batch_done(end, keys.size());
    }
    _commit_offcanvas_tiles(std::vector<OffCanvasKey>(offcanvas_dirty.begin(), offcanvas_dirty.end()));
    _trim_offcanvas_cache(current_frame);
}

// ---- Stored frames -----------------------------------------------------------

int RasterProject::_store_frame_checked(int frame, const QString& layer_id) {
    // The frame is pulled into the allowed range and returned, so callers must go on with the
    // returned number and not their own.
    frame = clamp(frame, frame_start, MAX_FRAME);
    const Layer* target = layer(layer_id);
    if (!target) throw InvalidValueError("Unknown layer");
    if (target->layer_type != QLatin1String("raster")) {
        throw WrongTypeError("Images can only be assigned to raster layers");
    }
    return frame;
}

void RasterProject::_store_frame_bytes(int frame, const QString& layer_id, const QByteArray& bytes, bool defer_touch) {
    const FrameKey key{frame, layer_id};
    clear_offcanvas_frame(frame, layer_id);
    _keyframe_set(layer_id).add(frame);
    encoded.set(key, bytes);
    // The cached image and the dirty mark belong to the replaced drawing. Left in place, decode
    // would show the old pixels and a commit would write them over the new bytes. Clearing the
    // mark also makes a pending encode of them no longer current.
    decoded.erase(key);
    dirty.erase(key);
    if (bytes.isEmpty()) {
        nonempty.erase(key);
    } else {
        nonempty.insert(key);
    }
    // The deferred form updates only this key's revision and proxies; after the last frame the
    // caller must run finalize_frame_batch for the rest.
    if (defer_touch) {
        frame_revisions.raise(key);
        _invalidate_raster_proxy_cache(frame, layer_id);
    } else {
        touch_frame(frame, layer_id);
    }
    // The range only grows here; storing a frame never shortens it.
    if (frame > frame_end) frame_end = frame;
    modified = true;
}

void RasterProject::set_frame_encoded(int frame, const QString& layer_id, const QByteArray& encoded_png,
                                      FrameEncodedOptions options) {
    frame = _store_frame_checked(frame, layer_id);
    _store_frame_bytes(frame, layer_id, encoded_png.isNull() ? QByteArray("") : encoded_png, options.defer_touch);
}

// Does once for a whole batch what would be costly per frame, and so completes stores made with
// defer_touch.
void RasterProject::finalize_frame_batch(const QString& layer_id) {
    _invalidate_raster_proxy_cache(std::nullopt, layer_id);
    filter_cache.clear();
    modified = true;
}

QImage RasterProject::_fitted_to_canvas(const QImage& image) const {
    QImage fitted = image.convertToFormat(argb32());
    const QSize canvas(width, height);
    if (fitted.size() == canvas) return fitted;
    // The image is scaled to fit inside the canvas, smaller ones being enlarged, and centred on
    // transparency: 1000 by 1000 on a 1920 by 1080 canvas becomes 1080 by 1080 at x 420.
    const QImage scaled = fitted.scaled(canvas, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage placed = empty_image(width, height);
    QPainter painter(&placed);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(floor_div(width - scaled.width(), 2), floor_div(height - scaled.height(), 2), scaled);
    // Ended before the return so that no painter is still active on the image when it is handed
    // over.
    painter.end();
    return placed;
}

// Encodes on the calling thread before it returns, so the key is clean at once;
// set_frame_image_deferred leaves that work for later.
void RasterProject::set_frame_image(int frame, const QString& layer_id, const QImage& image) {
    frame = _store_frame_checked(frame, layer_id);
    _store_frame_bytes(frame, layer_id, png_bytes(_fitted_to_canvas(image)), false);
}

void RasterProject::set_frame_image_deferred(int frame, const QString& layer_id, const QImage& image) {
    frame = _store_frame_checked(frame, layer_id);
    // Prepared before any state changes, so a failure here leaves the old drawing in place.
    const ImageHandle fitted = make_handle(_fitted_to_canvas(image));
    const FrameKey key{frame, layer_id};
    clear_offcanvas_frame(frame, layer_id);
    _keyframe_set(layer_id).add(frame);
    // Stored bytes of an earlier drawing stay until the encode lands; the dirty mark tells that
    // this image is the newer one.
    decoded.put(key, fitted, fitted->sizeInBytes());
    dirty.insert(key);
    nonempty.insert(key);
    // Must come before the encode is queued, because the job's entry records the current frame
    // revision and counts as outdated once that changes.
    touch_frame(frame, layer_id);
    if (frame > frame_end) frame_end = frame;
    modified = true;
    if (background_encodes) _queue_encode(key, fitted);
    _trim_decoded_cache(current_frame, {key});
}

void RasterProject::clear_frame_key(int frame, const QString& layer_id) {
    const FrameKey key{frame, layer_id};
    auto set_it = keys.find(layer_id);
    // Looks the set up directly rather than through _keyframe_set, which would create one for a
    // layer without keys.
    if (set_it != keys.end() && set_it->second) set_it->second->discard(frame);
    encoded.remove(key);
    decoded.erase(key);
    // Also makes a pending encode of this key drop its bytes instead of bringing the drawing back.
    dirty.erase(key);
    nonempty.erase(key);
    clear_offcanvas_frame(frame, layer_id);
    // Frames that held this drawing now fall back to the previous key, if there is one.
    touch_frame(frame, layer_id);
    modified = true;
}

}  // namespace ov
