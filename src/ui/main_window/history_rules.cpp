/*
 * Bounds the undo and redo lists and works out which of their entries depend on snapshots.
 * history_limits() turns memory pressure into limits, and trim_history() applies them from the
 * oldest end, using sizes that PayloadWalk estimates and that are then kept in each command. The
 * second half names what an entry touches with strings such as "keys:", "track:" and "record:"
 * plus an id. discard_snapshot_entries() matches those strings to remove snapshot entries together
 * with the entries that would be applied after them on the same target. The next entry to apply is
 * at the back of both lists.
 */
#include "ui/main_window/history_rules.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

#include "core/constants.h"
#include "core/design_studio/design_snapshot.h"
#include "core/layers/timeline_snapshot.h"

namespace ov {

// The pressure level, compared without case, outranks low_memory_mode; a level other than the two
// named ones leaves the choice to that flag. The three reduced cases share one step count but have
// separate byte budgets.
HistoryLimits history_limits(const QString& pressure_level, bool low_memory_mode) {
    const QString level = pressure_level.toLower();
    HistoryLimits limits;
    if (level == QStringLiteral("critical")) {
        limits = {LOW_MEMORY_UNDO, 0, CRITICAL_UNDO_BYTES};
    } else if (level == QStringLiteral("constrained")) {
        limits = {LOW_MEMORY_UNDO, 0, CONSTRAINED_UNDO_BYTES};
    } else if (low_memory_mode) {
        limits = {LOW_MEMORY_UNDO, 0, LOW_MEMORY_UNDO_BYTES};
    } else {
        limits = {MAX_UNDO, 0, MAX_UNDO_BYTES};
    }
    limits.step_limit = std::max(MIN_UNDO, limits.step_limit);
    // Derived from the raised step limit, so the floor replaces the provisional zero above and
    // cannot exceed that limit. trim_history() stops dropping for size once this many entries are
    // left.
    limits.floor = std::min(MIN_UNDO, limits.step_limit);
    return limits;
}

// ---- Byte estimate ----------------------------------------------------------

namespace {

// One walk over an entry as its map form: every map counts its key names and
// its values. Identity of shared data is its pixels' cache key or its bytes'
// address, so data shared twice in one entry counts once.
class PayloadWalk {
public:
    std::int64_t total = 0;

    void scalar() { total += 64; }
    void name(const char* key) { total += static_cast<std::int64_t>(std::strlen(key)); }
    void text(const QString& value) { total += utf8_length(value); }
    void bytes(const QByteArray& value) {
        // An empty array adds nothing, and skipping it keeps an address that unrelated empty
        // arrays may share out of the set.
        if (value.isEmpty()) return;
        // Copies of a QByteArray share one buffer until one is written to, so the address
        // identifies shared data. Equal bytes in separate buffers count twice.
        if (_bytes.insert(value.constData()).second) total += value.size();
    }
    void image(const QImage& value) {
        if (value.isNull()) return;
        // cacheKey() is the same for implicit copies of a QImage and changes when pixels are
        // modified, so an image kept in both the before and the after state is paid for once.
        if (_images.insert(value.cacheKey()).second) total += std::max<qsizetype>(0, value.sizeInBytes());
    }
    // False when the object was met before in this walk.
    bool first_visit(const void* object) { return _objects.insert(object).second; }

    // Recurses through the value: object keys and strings cost their UTF-8 bytes, an array costs
    // its items alone, and anything else, null included, costs a flat 64. For example {"a": [1,
    // "xy"]} gives 1 + 64 + 2 = 67.
    void json(const Json& value) {
        if (value.is_object()) {
            for (auto it = value.begin(); it != value.end(); ++it) {
                total += static_cast<std::int64_t>(it.key().size());
                json(it.value());
            }
        } else if (value.is_array()) {
            for (const Json& item : value) json(item);
        } else if (value.is_string()) {
            total += static_cast<std::int64_t>(value.get_ref<const std::string&>().size());
        } else {
            scalar();
        }
    }
    void frame_key(const FrameKey& key) {
        scalar();
        text(key.layer_id);
    }
    void tile_key(const OffCanvasKey& key) {
        scalar();
        text(key.layer_id);
        scalar();
        scalar();
    }
    void frames(const std::vector<int>& list) { total += 64 * static_cast<std::int64_t>(list.size()); }
    void camera(const CameraState&) {
        // pan x, pan y, zoom, rotation
        total += 4 * 64 + 15;
    }
    void transform(const LayerTransformState&) {
        // translate x and y, scale x and y, rotation, opacity
        total += 6 * 64 + 48;
    }
    template <class Value, class Each>
    void text_map(const std::map<QString, Value>& map, Each each) {
        for (const auto& [key, value] : map) {
            text(key);
            each(value);
        }
    }

    void tiles(const TileMap& map) {
        for (const auto& [at, tile] : map) {
            scalar();
            scalar();
            if (const QImage* value = std::get_if<QImage>(&tile)) {
                image(*value);
            } else {
                bytes(std::get<QByteArray>(tile));
            }
        }
    }
    void offcanvas(const OffcanvasTileMap& map) {
        for (const auto& [at, tile] : map) {
            scalar();
            scalar();
            // An absent tile still costs 64, which makes 192 with its two coordinates.
            if (tile) {
                image(*tile);
            } else {
                scalar();
            }
        }
    }

    void timeline(const TimelineSnapshot& state) {
        // Before and after may point at one snapshot object, and a repeat adds nothing beyond the
        // name its caller counted. This holds within one walk: two commands that share a snapshot
        // each count it in full.
        if (!first_visit(&state)) return;
        // Each pair costs its name's length plus 64: "fps" adds 67, and the six together add 441.
        for (const char* key : {"fps", "frameStart", "frameEnd", "playbackStart", "playbackEnd", "currentFrame"}) {
            name(key);
            scalar();
        }
        name("playbackMode");
        text(state.playback_mode);
        name("keys");
        text_map(state.keys, [&](const std::vector<int>& list) { frames(list); });
        name("encodedStore");
        text(state.encoded_store.archive_path);
        for (const auto& [key, member] : state.encoded_store.archive_entries) {
            frame_key(key);
            text(member);
        }
        for (const auto& [key, data] : state.encoded_store.memory) {
            frame_key(key);
            bytes(data);
        }
        name("dirtyImages");
        for (const auto& [key, value] : state.dirty_images) {
            frame_key(key);
            image(value);
        }
        name("dirtyKeys");
        for (const FrameKey& key : state.dirty_keys) frame_key(key);
        name("offcanvasStore");
        text(state.offcanvas_store.archive_path);
        for (const auto& [key, member] : state.offcanvas_store.archive_entries) {
            tile_key(key);
            text(member);
        }
        for (const auto& [key, data] : state.offcanvas_store.memory) {
            tile_key(key);
            bytes(data);
        }
        name("dirtyOffcanvasImages");
        for (const auto& [key, value] : state.dirty_offcanvas_images) {
            tile_key(key);
            image(value);
        }
        name("dirtyOffcanvasKeys");
        for (const OffCanvasKey& key : state.dirty_offcanvas_keys) tile_key(key);
        name("nonempty");
        for (const FrameKey& key : state.nonempty) frame_key(key);
        name("cameraKeys");
        for (const auto& [frame, value] : state.camera_keys) {
            scalar();
            camera(value);
        }
        name("cameraInterpolation");
        text(state.camera_interpolation);
        for (const auto* tracks : {&state.layer_transform_keys, &state.group_transform_keys}) {
            name("transformKeys");
            text_map(*tracks, [&](const std::map<int, LayerTransformState>& track) {
                for (const auto& [frame, value] : track) {
                    scalar();
                    transform(value);
                }
            });
        }
        for (const auto* names : {&state.layer_interpolation, &state.group_interpolation}) {
            name("interpolation");
            text_map(*names, [&](const QString& value) { text(value); });
        }
        name("animationLoops");
        text_map(state.animation_loops, [&](const Json& loop) { json(loop); });
        masks(state.layer_masks, state.layer_mask_store.archive_path, state.layer_mask_store.archive_entries,
              state.layer_mask_revisions);
    }

    // Shared by the timeline and design walks. A mask image held by both a design and its timeline
    // counts its pixels once, through the common image set, while names and revisions count both
    // times.
    void masks(const std::map<QString, QImage>& images, const QString& archive_path,
               const std::map<QString, QString>& entries, const std::map<QString, int>& revisions) {
        name("layerMasks");
        text_map(images, [&](const QImage& mask) { image(mask); });
        name("layerMaskStore");
        name("archivePath");
        text(archive_path);
        name("archiveEntries");
        text_map(entries, [&](const QString& member) { text(member); });
        name("layerMaskRevisions");
        text_map(revisions, [&](int) { scalar(); });
    }

    void design(const DesignSnapshot& state) {
        if (!first_visit(&state)) return;
        for (const char* key : {"width", "height", "transparentBackground"}) {
            name(key);
            scalar();
        }
        name("backgroundColor");
        text(state.background_color);
        name("projectPalette");
        for (const QString& colour : state.project_palette) text(colour);
        name("colorHistory");
        for (const QString& colour : state.color_history) text(colour);
        name("layers");
        json(state.layers);
        name("groups");
        json(state.groups);
        name("activeLayer");
        text(state.active_layer);
        name("activeGroup");
        text(state.active_group);
        // Without a mask store an empty one stands in, so the key names still count but no path or
        // entry does.
        const DesignSnapshot::MaskStore store = state.layer_mask_store.value_or(DesignSnapshot::MaskStore{});
        masks(state.layer_masks, store.archive_path, store.archive_entries, state.layer_mask_revisions);
        name("timeline");
        if (state.timeline) timeline(*state.timeline);
    }

private:
    // Finds the UTF-8 length without making a converted copy. One character each of one, two and
    // three bytes plus a surrogate pair makes five QChars and gives 1 + 2 + 3 + 4 = 10. An
    // unpaired surrogate counts 3.
    static std::int64_t utf8_length(const QString& value) {
        std::int64_t length = 0;
        const QChar* chars = value.constData();
        const qsizetype size = value.size();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t c = chars[i].unicode();
            if (c < 0x80) {
                length += 1;
            } else if (c < 0x800) {
                length += 2;
            } else if (QChar::isHighSurrogate(c) && i + 1 < size && chars[i + 1].isLowSurrogate()) {
                // The pair is one character, so its low half must be skipped here or the next
                // round would add another 3.
                length += 4;
                ++i;
            } else {
                length += 3;
            }
        }
        return length;
    }

    std::unordered_set<qint64> _images;
    // Raw addresses identify data only while the walked command stays alive and unchanged, so a
    // walk must not be reused after an edit.
    std::unordered_set<const void*> _bytes;
    std::unordered_set<const void*> _objects;
};

// Visitor that adds one step's own fields to the walk it refers to. std::visit needs a call
// operator for each step type, so a type added to the variant will not compile until this and the
// two visitors further down handle it.
struct StepWalk {
    PayloadWalk& walk;

    void optional_frame(const std::optional<int>& frame) {
        if (!frame) return;
        walk.name("frame");
        walk.scalar();
    }
    void operator()(const RasterStep& step) {
        walk.name("frame");
        walk.scalar();
        walk.name("layer");
        walk.text(step.layer);
        walk.name("before");
        walk.tiles(step.before);
        walk.name("after");
        walk.tiles(step.after);
        if (step.offcanvas_before) {
            walk.name("offcanvas_before");
            walk.offcanvas(*step.offcanvas_before);
        }
        if (step.offcanvas_after) {
            walk.name("offcanvas_after");
            walk.offcanvas(*step.offcanvas_after);
        }
        for (const auto& [key, flag] :
             {std::pair{"created_key", step.created_key}, std::pair{"duplicate_held", step.duplicate_held},
              std::pair{"held_tiles_copied", step.held_tiles_copied}}) {
            // Only flags that are set take part; a set created_key adds 11 + 64 = 75.
            if (!flag) continue;
            walk.name(key);
            walk.scalar();
        }
    }
    void operator()(const TextStep& step) {
        walk.name("layer");
        walk.text(step.layer);
        walk.name("before");
        walk.json(step.before);
        walk.name("after");
        walk.json(step.after);
    }
    void operator()(const DesignStep& step) {
        optional_frame(step.frame);
        walk.name("before");
        if (step.before) walk.design(*step.before);
        walk.name("after");
        if (step.after) walk.design(*step.after);
    }
    void operator()(const TimelineStep& step) {
        optional_frame(step.frame);
        walk.name("before");
        if (step.before) walk.timeline(*step.before);
        walk.name("after");
        if (step.after) walk.timeline(*step.after);
    }
    void operator()(const AnimationStep& step) {
        walk.name("target");
        walk.text(step.target);
        walk.name("layer");
        walk.text(step.layer);
        optional_frame(step.frame);
        walk.name("before");
        walk.json(step.before);
        walk.name("after");
        walk.json(step.after);
        walk.name("beforeInterpolation");
        walk.text(step.before_interpolation);
        walk.name("afterInterpolation");
        walk.text(step.after_interpolation);
    }
    void operator()(const ColourStep& step) {
        walk.name("layer");
        walk.text(step.layer);
        optional_frame(step.frame);
        walk.name("before");
        walk.json(step.before);
        walk.name("after");
        walk.json(step.after);
    }
};

}  // namespace

std::int64_t history_payload_bytes(const HistoryCommand& command) {
    PayloadWalk walk;
    const QString type = command.type();
    if (!type.isEmpty()) {
        walk.name("type");
        walk.text(type);
    }
    if (command.label) {
        walk.name("label");
        walk.text(*command.label);
    }
    std::visit(StepWalk{walk}, command.step);
    return walk.total;
}

std::int64_t history_command_bytes(HistoryCommand& command) {
    // A stored estimate is used without a new walk; a missing or negative one counts as unknown.
    // Code that changes a command's payload must clear estimated_bytes, or trimming goes on with
    // the old size.
    if (command.estimated_bytes && *command.estimated_bytes >= 0) return *command.estimated_bytes;
    const std::int64_t bytes = history_payload_bytes(command);
    command.estimated_bytes = bytes;
    return bytes;
}

int trim_history(std::vector<HistoryCommand>& stack, const HistoryLimits& limits) {
    const auto size = static_cast<std::int64_t>(stack.size());
    // Signed arithmetic matters here: 3 entries against a limit of 50 give -47, which becomes 0,
    // where an unsigned difference would wrap to a huge count.
    std::int64_t drop = std::max<std::int64_t>(0, size - limits.step_limit);
    std::int64_t sum = 0;
    for (auto it = stack.begin() + drop; it != stack.end(); ++it) sum += history_command_bytes(*it);
    // Drops the oldest survivor until the budget is met or the floor is reached, so the newest
    // entries stay even when they exceed the budget. With step limit 4, floor 2, budget 100 and
    // sizes 10, 50, 60, 30, 40 from the oldest, the limit drops one and leaves 180; then 50 and 60
    // go, two entries of 70 remain, and the result is 3.
    while (size - drop > limits.floor && sum > limits.byte_budget) {
        sum -= history_command_bytes(stack[static_cast<std::size_t>(drop)]);
        ++drop;
    }
    stack.erase(stack.begin(), stack.begin() + drop);
    return static_cast<int>(drop);
}

std::optional<int> history_entry_frame(const HistoryCommand& command) {
    struct Frame {
        std::optional<int> operator()(const RasterStep& step) const { return step.frame; }
        std::optional<int> operator()(const TextStep&) const { return std::nullopt; }
        std::optional<int> operator()(const DesignStep& step) const { return step.frame; }
        std::optional<int> operator()(const TimelineStep& step) const { return step.frame; }
        std::optional<int> operator()(const AnimationStep& step) const { return step.frame; }
        std::optional<int> operator()(const ColourStep& step) const { return step.frame; }
    };
    return std::visit(Frame{}, command.step);
}

// ---- Entries that depend on snapshot entries -------------------------------

namespace {

// Builds the string for animation steps and for snapshot differences alike, so the two can be
// matched. An empty kind means the camera, which has one track and ignores the id; an unknown kind
// is taken as a layer.
QString track_target(const QString& target, const QString& id) {
    const QString kind = target.toLower();
    if (kind.isEmpty() || kind == QStringLiteral("camera")) return QStringLiteral("track:camera");
    if (kind == QStringLiteral("group")) return QStringLiteral("track:group:") + id;
    return QStringLiteral("track:layer:") + id;
}

// Calls `changed` with each key whose value differs between the two sorted
// maps, or that only one holds.
template <class Map, class Equal, class Changed>
void diff_sorted(const Map& a, const Map& b, Equal equal, Changed changed) {
    // Walks both maps in step, which works only because their keys are in order: the smaller key
    // cannot occur later in the other map. With {1: x, 3: y} and {1: z, 2: w} it reports 1 as
    // different, then 2 and 3 as held by one side. The end checks come first, since an end
    // iterator must not be read.
    auto left = a.begin();
    auto right = b.begin();
    while (left != a.end() || right != b.end()) {
        if (right == b.end() || (left != a.end() && left->first < right->first)) {
            changed(left->first);
            ++left;
        } else if (left == a.end() || right->first < left->first) {
            changed(right->first);
            ++right;
        } else {
            if (!equal(left->second, right->second)) changed(left->first);
            ++left;
            ++right;
        }
    }
}

template <class Key>
void diff_sorted_keys(const std::vector<Key>& a, const std::vector<Key>& b,
                      const std::function<void(const Key&)>& changed) {
    std::vector<Key> only;
    // Both vectors must already be in ascending order, as set_symmetric_difference requires; what
    // comes out are the keys found on one side only.
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only));
    for (const Key& key : only) changed(key);
}

template <class K, class V>
std::map<K, V> sorted(const OrderedMap<K, V>& map) {
    std::map<K, V> out;
    for (const auto& [key, value] : map) out.emplace(key, value);
    return out;
}

// Compares identity, not pixels. Equal pictures in separate images count as changed, which can
// make discarding remove more entries but not fewer.
bool same_image(const QImage& a, const QImage& b) { return a.cacheKey() == b.cacheKey(); }
bool identical_bytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
}

// Adds to out the targets that differ between the snapshots: "keys:" with a layer id for frame and
// off-canvas data, "track:" for motion. The set is not cleared first, and it absorbs the repeated
// reports that one layer can cause.
void timeline_changes(const TimelineSnapshot& a, const TimelineSnapshot& b, std::set<QString>& out) {
    const auto layer_keys = [&](const QString& id) { out.insert(QStringLiteral("keys:") + id); };
    const auto by_frame = [&](const FrameKey& key) { layer_keys(key.layer_id); };
    const auto by_tile = [&](const OffCanvasKey& key) { layer_keys(key.layer_id); };
    const auto equal = [](const auto& x, const auto& y) { return x == y; };

    diff_sorted(a.keys, b.keys, equal, layer_keys);
    // Most edits leave the store alone; its keys are sorted only when it changed.
    if (!(a.encoded_store == b.encoded_store)) {
        const auto a_entries = sorted(a.encoded_store.archive_entries);
        const auto b_entries = sorted(b.encoded_store.archive_entries);
        // Entries name members inside the archive, so under another archive path equal names no
        // longer mean equal data. Each layer with an entry on either side is then reported.
        if (a.encoded_store.archive_path != b.encoded_store.archive_path) {
            for (const auto& [key, member] : a_entries) by_frame(key);
            for (const auto& [key, member] : b_entries) by_frame(key);
        }
        diff_sorted(a_entries, b_entries, equal, by_frame);
        diff_sorted(sorted(a.encoded_store.memory), sorted(b.encoded_store.memory), identical_bytes, by_frame);
    }
    diff_sorted(a.dirty_images, b.dirty_images, same_image, by_frame);
    diff_sorted_keys<FrameKey>(a.dirty_keys, b.dirty_keys, by_frame);
    diff_sorted_keys<FrameKey>(a.nonempty, b.nonempty, by_frame);

    if (a.offcanvas_store.archive_path != b.offcanvas_store.archive_path) {
        for (const auto& [key, member] : a.offcanvas_store.archive_entries) by_tile(key);
        for (const auto& [key, member] : b.offcanvas_store.archive_entries) by_tile(key);
    }
    diff_sorted(a.offcanvas_store.archive_entries, b.offcanvas_store.archive_entries, equal, by_tile);
    diff_sorted(a.offcanvas_store.memory, b.offcanvas_store.memory, identical_bytes, by_tile);
    diff_sorted(a.dirty_offcanvas_images, b.dirty_offcanvas_images, same_image, by_tile);
    diff_sorted_keys<OffCanvasKey>(a.dirty_offcanvas_keys, b.dirty_offcanvas_keys, by_tile);

    // A missing loop reads as null JSON, so adding or removing one shows up as a change and two
    // missing ones compare equal.
    const auto loop = [](const TimelineSnapshot& state, const QString& key) {
        auto found = state.animation_loops.find(key);
        return found == state.animation_loops.end() ? Json() : found->second;
    };
    if (a.camera_keys != b.camera_keys || a.camera_interpolation != b.camera_interpolation ||
        loop(a, QStringLiteral("camera")) != loop(b, QStringLiteral("camera"))) {
        out.insert(QStringLiteral("track:camera"));
    }
    for (const QString& kind : {QStringLiteral("layer"), QStringLiteral("group")}) {
        const bool layers = kind == QStringLiteral("layer");
        const auto& a_tracks = layers ? a.layer_transform_keys : a.group_transform_keys;
        const auto& b_tracks = layers ? b.layer_transform_keys : b.group_transform_keys;
        const auto& a_easing = layers ? a.layer_interpolation : a.group_interpolation;
        const auto& b_easing = layers ? b.layer_interpolation : b.group_interpolation;
        const auto track = [&](const QString& id) { out.insert(track_target(kind, id)); };
        diff_sorted(a_tracks, b_tracks, equal, track);
        diff_sorted(a_easing, b_easing, equal, track);
        // Loops of all kinds share one map, told apart by the start of the key. The prefix is cut
        // off so that "layer:L1" is compared as "L1" and reported as "track:layer:L1", the form an
        // animation step gets.
        const QString prefix = kind + QLatin1Char(':');
        std::map<QString, Json> a_loops;
        std::map<QString, Json> b_loops;
        for (const auto& [key, value] : a.animation_loops) {
            if (key.startsWith(prefix)) a_loops.emplace(key.mid(prefix.size()), value);
        }
        for (const auto& [key, value] : b.animation_loops) {
            if (key.startsWith(prefix)) b_loops.emplace(key.mid(prefix.size()), value);
        }
        diff_sorted(a_loops, b_loops, equal, track);
    }
}

std::map<QString, Json> records_by_id(const Json& list) {
    std::map<QString, Json> out;
    if (!list.is_array()) return out;
    for (const Json& record : list) {
        // Items that are not objects are left out, and of two records with one id the first stays,
        // because emplace() does not overwrite.
        if (record.is_object()) out.emplace(json_text_or(record, "id", QString()), record);
    }
    return out;
}

}  // namespace

// Snapshot steps have no single target and give nullopt; history_changed_targets() serves them
// instead. The prefixes must stay equal to those written there and in timeline_changes(), because
// discard_from() compares whole strings.
std::optional<QString> history_entry_target(const HistoryCommand& command) {
    struct Target {
        std::optional<QString> operator()(const RasterStep& step) const { return QStringLiteral("keys:") + step.layer; }
        std::optional<QString> operator()(const TextStep& step) const { return QStringLiteral("record:") + step.layer; }
        std::optional<QString> operator()(const DesignStep&) const { return std::nullopt; }
        std::optional<QString> operator()(const TimelineStep&) const { return std::nullopt; }
        std::optional<QString> operator()(const AnimationStep& step) const {
            return track_target(step.target, step.layer);
        }
        std::optional<QString> operator()(const ColourStep& step) const {
            return QStringLiteral("record:") + step.layer;
        }
    };
    return std::visit(Target{}, command.step);
}

std::set<QString> history_changed_targets(const HistoryCommand& command) {
    std::set<QString> out;
    // Stands in for an absent snapshot, so a step with one side missing reports what the other
    // side holds beyond the defaults.
    static const TimelineSnapshot NO_TIMELINE;
    if (const auto* step = std::get_if<TimelineStep>(&command.step)) {
        timeline_changes(step->before ? *step->before : NO_TIMELINE, step->after ? *step->after : NO_TIMELINE, out);
    } else if (const auto* step = std::get_if<DesignStep>(&command.step)) {
        static const DesignSnapshot NO_DESIGN;
        const DesignSnapshot& before = step->before ? *step->before : NO_DESIGN;
        const DesignSnapshot& after = step->after ? *step->after : NO_DESIGN;
        timeline_changes(before.timeline ? *before.timeline : NO_TIMELINE,
                         after.timeline ? *after.timeline : NO_TIMELINE, out);
        // A layer record that was added, removed or edited yields "record:" and its id, the target
        // of text and colour steps. The records are compared by id, so a mere change of layer
        // order is not reported.
        diff_sorted(
            records_by_id(before.layers), records_by_id(after.layers),
            [](const Json& x, const Json& y) { return x == y; },
            [&](const QString& id) { out.insert(QStringLiteral("record:") + id); });
    }
    return out;
}

namespace {

bool is_snapshot_entry(const HistoryCommand& command) {
    return std::holds_alternative<TimelineStep>(command.step) || std::holds_alternative<DesignStep>(command.step);
}

// The next entry to apply is the last in both lists, so the walk runs from the
// end: an entry met after a removed one would be applied after it.
int discard_from(std::vector<HistoryCommand>& stack) {
    std::set<QString> changed;
    std::vector<bool> remove(stack.size(), false);
    // Snapshot entries always go, and the targets they changed then condemn entries nearer the
    // front. Take a raster step on L1, one on L2, a timeline step that changes the keys of L1, and
    // another raster step on L1 at the back. The last is kept because nothing has changed yet, the
    // timeline step goes, L2 stays, and the first L1 step goes, so two are removed.
    for (std::size_t i = stack.size(); i-- > 0;) {
        const HistoryCommand& entry = stack[i];
        if (is_snapshot_entry(entry)) {
            remove[i] = true;
            changed.merge(history_changed_targets(entry));
        } else if (const auto target = history_entry_target(entry); target && changed.count(*target)) {
            remove[i] = true;
        }
    }
    std::vector<HistoryCommand> kept;
    kept.reserve(stack.size());
    for (std::size_t i = 0; i < stack.size(); ++i) {
        if (!remove[i]) kept.push_back(std::move(stack[i]));
    }
    // Must be counted before the assignment below replaces the old stack.
    const int removed = static_cast<int>(stack.size() - kept.size());
    stack = std::move(kept);
    return removed;
}

}  // namespace

int discard_snapshot_entries(std::vector<HistoryCommand>& undo_stack, std::vector<HistoryCommand>& redo_stack) {
    // Each list is walked with its own set of changed targets, so a snapshot in the undo list
    // removes nothing from the redo list.
    return discard_from(undo_stack) + discard_from(redo_stack);
}

}  // namespace ov
