// RasterProject: the layer stack and its groups: queries, adding, duplicating,
// rasterizing, deleting, moving and reordering layers, and group edits.

#include <QColor>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Prefixes that tell group tokens from layer tokens in the stack order. They also key
// animation_loops, so the duplicating and deleting code must build its loop keys with the same
// prefixes.
const QString GROUP_TOKEN = QStringLiteral("group:");
const QString LAYER_TOKEN = QStringLiteral("layer:");

// Case folding makes the check case-insensitive: with "drawing 1" in names, the candidate "Drawing
// 1" counts as taken.
template <class Names>
bool name_taken(const Names& names, const QString& candidate) {
    const QString folded = candidate.toCaseFolded();
    for (const QString& name : names) {
        if (name.toCaseFolded() == folded) return true;
    }
    return false;
}

}  // namespace

// ---- Queries -----------------------------------------------------------------

int RasterProject::layer_index(const QString& layer_id) const {
    // Index 0 is the bottom of the stack and the last index is the top. Callers test for -1, so an
    // unknown id is an ordinary result here.
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (layers[i]->id == layer_id) return static_cast<int>(i);
    }
    return -1;
}

LayerGroup* RasterProject::group(const QString& group_id) {
    for (auto& item : groups) {
        if (item->id == group_id) return item.get();
    }
    return nullptr;
}

const LayerGroup* RasterProject::group(const QString& group_id) const {
    for (const auto& item : groups) {
        if (item->id == group_id) return item.get();
    }
    return nullptr;
}

// An explicitly chosen group wins. If active_group_id is empty or names no existing group, the
// active layer's own group is used, and the result is null when that layer is ungrouped too.
LayerGroup* RasterProject::active_group() {
    if (LayerGroup* named = group(active_group_id)) return named;
    const Layer* active = layer(active_layer_id);
    if (active && !active->group_id.isEmpty()) return group(active->group_id);
    return nullptr;
}

// Members come back bottom first, as pointers the project still owns. The empty-id test matters
// because ungrouped layers carry an empty group_id and would otherwise all match.
std::vector<Layer*> RasterProject::group_layers(const QString& group_id) {
    std::vector<Layer*> members;
    for (auto& item : layers) {
        if (item->group_id == group_id && !group_id.isEmpty()) members.push_back(item.get());
    }
    return members;
}

// A layer shows only if its own flag and its group's flag both allow it. A group_id that matches
// no group hides nothing.
bool RasterProject::effective_layer_visible(const Layer& target) const {
    if (!target.visible) return false;
    const LayerGroup* owner = target.group_id.isEmpty() ? nullptr : group(target.group_id);
    return !owner || owner->visible;
}

// Either lock is enough, the layer's own or its group's, so unlocking a layer inside a locked
// group leaves it effectively locked.
bool RasterProject::effective_layer_locked(const Layer& target) const {
    if (target.locked) return true;
    const LayerGroup* owner = target.group_id.isEmpty() ? nullptr : group(target.group_id);
    return owner && owner->locked;
}

// ---- Blocks ------------------------------------------------------------------

std::vector<LayerBlock> RasterProject::_top_level_layer_blocks() {
    // Walks the stack from top to bottom and gives one block per ungrouped layer and one per
    // group, placed where the group's topmost member sits. For a bottom-to-top stack A(g), B,
    // C(g), D the blocks are D, g{C, A}, B. Members are top first as well.
    std::vector<LayerBlock> blocks;
    // Holds indices rather than pointers to blocks, because push_back may reallocate the vector.
    std::unordered_map<QString, std::size_t> group_block;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        Layer* item = it->get();
        // A layer whose group_id names no existing group is treated as ungrouped, so it still gets
        // a block and no layer drops out of the stack.
        if (!item->group_id.isEmpty() && group(item->group_id)) {
            auto found = group_block.find(item->group_id);
            if (found == group_block.end()) {
                group_block.emplace(item->group_id, blocks.size());
                blocks.push_back({GROUP_TOKEN + item->group_id, {item}});
            } else {
                blocks[found->second].members.push_back(item);
            }
        } else {
            blocks.push_back({LAYER_TOKEN + item->id, {item}});
        }
    }
    return blocks;
}

// Replaces the stack order, given top first, and accepts nothing but an exact permutation of the
// present layers. The checks finish before the first move, so a rejected list leaves the stack
// untouched.
bool RasterProject::_set_stack_top_first(const std::vector<Layer*>& top_first) {
    if (top_first.size() != layers.size()) return false;
    std::unordered_map<const Layer*, std::size_t> position;
    for (std::size_t i = 0; i < layers.size(); ++i) position.emplace(layers[i].get(), i);
    std::unordered_set<const Layer*> seen;
    for (const Layer* item : top_first) {
        // With the sizes already equal, known and unrepeated pointers prove that no layer is
        // missing.
        if (!position.count(item) || !seen.insert(item).second) return false;
    }
    std::vector<std::unique_ptr<Layer>> rebuilt;
    rebuilt.reserve(layers.size());
    // The input is top first but storage is bottom first, hence the reverse walk. Only the
    // unique_ptrs move, so Layer pointers and references held by callers stay valid.
    for (auto it = top_first.rbegin(); it != top_first.rend(); ++it) {
        rebuilt.push_back(std::move(layers[position.at(*it)]));
    }
    layers = std::move(rebuilt);
    return true;
}

// Flattens the blocks back into one top-first list. Together the blocks must hold each layer
// exactly once, or _set_stack_top_first refuses them and nothing changes.
bool RasterProject::_apply_top_level_layer_blocks(const std::vector<LayerBlock>& blocks) {
    std::vector<Layer*> top_first;
    for (const LayerBlock& block : blocks)
        top_first.insert(top_first.end(), block.members.begin(), block.members.end());
    return _set_stack_top_first(top_first);
}

// Makes each group's members contiguous by splitting the stack into blocks and writing it straight
// back. From bottom to top, A(g), B, C(g), D becomes B, A, C, D: the group gathers at its topmost
// member, and the order inside it is kept.
void RasterProject::_coalesce_group_members() { _apply_top_level_layer_blocks(_top_level_layer_blocks()); }

// Resolves ids to layers in the order of first mention, dropping unknown ids and repeats. The
// pointers die with their layers, so copy the ids out before deleting.
std::vector<Layer*> RasterProject::_unique_layers(const QStringList& layer_ids) {
    std::vector<Layer*> taken;
    for (const QString& id : layer_ids) {
        Layer* item = layer(id);
        if (item && std::find(taken.begin(), taken.end(), item) == taken.end()) taken.push_back(item);
    }
    return taken;
}

// ---- Names and colours -------------------------------------------------------

QString RasterProject::_next_layer_name(const QString& layer_type) const {
    const QString base = layer_type == QLatin1String("text") ? QStringLiteral("Text") : QStringLiteral("Drawing");
    QStringList names;
    for (const auto& item : layers) names << item->name;
    // Takes the lowest free number, so gaps are reused: with "Drawing 1" and "Drawing 3" present,
    // the result is "Drawing 2". The loop ends because the list of names is finite.
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char(' ') + QString::number(n);
        if (!name_taken(names, candidate)) return candidate;
    }
}

// Tries the fixed palette first, then generated hues. The reserved list carries colours already
// promised to layers that are not in the stack yet.
QString RasterProject::_next_timeline_color(const QStringList& reserved) const {
    std::unordered_set<QString> used;
    for (const auto& item : layers) used.insert(item->timeline_color.toUpper());
    for (const QString& colour : reserved) used.insert(colour.toUpper());
    for (const char* colour : LAYER_TIMELINE_COLORS) {
        if (!used.count(QString::fromLatin1(colour))) return QString::fromLatin1(colour);
    }
    const int start = static_cast<int>(layers.size()) + static_cast<int>(reserved.size());
    // Multiples of about 137.5 degrees spread successive hues around the wheel, while saturation
    // and value cycle through 3 and 2 steps. For n = 20 the product 2750.16 wraps to hue 230, with
    // saturation 214 and value 224.
    for (int n = start; n < start + 720; ++n) {
        // A hue that rounds up to 360 is the same hue as 0; QColor accepts 0..359.
        const int hue = round_half_even(floor_mod(n * 137.507764, 360.0)) % 360;
        const QString colour =
            QColor::fromHsv(hue, 170 + (n % 3) * 22, 224 + (n % 2) * 24).name(QColor::HexRgb).toUpper();
        if (!used.count(colour)) return colour;
    }
    // Reached only when all 720 generated candidates are in use. This colour is not checked
    // against the used set.
    return timeline_color_for_seed(active_layer_id + QLatin1Char(':') + QString::number(layers.size()));
}

// ---- Adding ------------------------------------------------------------------

Layer& RasterProject::_insert_new_layer(const QString& layer_type, const QString& name, const QString& group_id,
                                        int key_frame) {
    // Appends a layer on top of the stack with its key, transform and interpolation entries. It
    // checks no limit, changes no selection and gathers no group; that is left to the callers.
    auto made = std::make_unique<Layer>();
    made->id = new_id(QStringLiteral("layer_"));
    made->name = name;
    made->group_id = group_id;
    made->layer_type = layer_type;
    // Chosen before the layer joins the stack, so its own initial colour is not counted as used.
    made->timeline_color = _next_timeline_color();
    // The reference is taken before the unique_ptr is moved away. The Layer itself stays at the
    // same heap address, so it remains valid, also for the caller.
    Layer& added = *made;
    layers.push_back(std::move(made));
    keys[added.id] = std::make_shared<KeyframeSet>(std::vector<int>{key_frame});
    _key_index_cache.erase(added.id);
    // The track starts with one default state at frame_start, so a new layer has a transform key
    // from the outset.
    layer_transform_keys[added.id] = {{frame_start, LayerTransformState()}};
    layer_interpolation[added.id] = QString::fromLatin1(DEFAULT_INTERPOLATION);
    return added;
}

bool RasterProject::add_layer(const QString& layer_type, std::optional<QPointF> position, const QString& group_id) {
    if (static_cast<int>(layers.size()) >= MAX_LAYERS) return false;
    // The type is matched without regard to case, and anything other than "text" becomes a raster
    // layer.
    const bool text = layer_type.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0;
    const QString kind = text ? QStringLiteral("text") : QStringLiteral("raster");
    const LayerGroup* target = group_id.isEmpty() ? nullptr : group(group_id);
    // An unknown group id does not fail the call; the layer is simply added ungrouped.
    const QString owner = target ? target->id : QString();
    // A text layer gets its key at the first frame of the project, a raster layer at the frame
    // being viewed.
    Layer& added = _insert_new_layer(kind, _next_layer_name(kind), owner, text ? frame_start : current_frame);
    if (text && position) {
        added.text_data.x = position->x();
        added.text_data.y = position->y();
        added.text_data.color = QStringLiteral("#202020");
    }
    active_layer_id = added.id;
    active_group_id = owner;
    // The new layer is on top of the whole stack, so gathering brings the rest of its group up to
    // it. From bottom to top, A(g), B plus a new C(g) becomes B, A, C.
    if (target) _coalesce_group_members();
    scene_cache.clear();
    modified = true;
    return true;
}

bool RasterProject::add_text_layer(std::optional<QPointF> position, const QString& group_id) {
    return add_layer(QStringLiteral("text"), position, group_id);
}

// ---- Duplicating -------------------------------------------------------------

std::vector<std::optional<QByteArray>> RasterProject::_read_stored_frames(const QString& layer_id,
                                                                          const std::vector<int>& frames) const {
    // Slots follow the order of frames, because duplicate_layers pairs stored[i] with frames[i]. A
    // slot without a value means there are no bytes for that frame.
    std::vector<FrameKey> wanted;
    wanted.reserve(frames.size());
    for (int frame : frames) wanted.push_back({frame, layer_id});
    try {
        return encoded.read_many(wanted);
    } catch (const FileError&) {
    }
    // The archive failed as a whole: each key is tried on its own, and a key
    // that cannot be read is left without bytes.
    std::vector<std::optional<QByteArray>> out(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // A frame that was never stored is skipped and keeps its empty slot.
        if (!encoded.contains(wanted[i])) continue;
        try {
            out[i] = encoded.read(wanted[i]);
        } catch (const MissingEntryError&) {
        } catch (const FileError&) {
        }
    }
    return out;
}

// Works in two passes: first all copies are built with final names and colours, then each is
// inserted and its per-layer data copied. Returns the new ids in the order the sources were given,
// or an empty list when nothing was duplicated.
QStringList RasterProject::duplicate_layers(const QStringList& layer_ids) {
    const std::vector<Layer*> sources = _unique_layers(layer_ids);
    if (sources.empty() || static_cast<int>(layers.size()) >= MAX_LAYERS) return {};
    _settle_evicted_encodes();

    QStringList stack_names;
    for (const auto& item : layers) stack_names << item->name;

    std::vector<std::pair<Layer*, std::unique_ptr<Layer>>> made;
    QStringList made_names;
    QStringList reserved;
    for (Layer* source : sources) {
        // Copies not yet inserted count towards the limit too. Once it is reached, the remaining
        // sources are left out and the earlier ones are still duplicated.
        if (static_cast<int>(layers.size() + made.size()) >= MAX_LAYERS) break;
        const QString trimmed = source->name.trimmed();
        const QString base = trimmed.isEmpty() ? QStringLiteral("Layer") : trimmed;
        QString name;
        // For a layer "Sky" the candidates are "Sky Copy", "Sky Duplicate", "Sky Copy 2", "Sky
        // Copy 3" and so on, tested against the names in the stack.
        for (int n = 0;; ++n) {
            name = n == 0   ? base + QStringLiteral(" Copy")
                   : n == 1 ? base + QStringLiteral(" Duplicate")
                            : base + QStringLiteral(" Copy ") + QString::number(n);
            if (!name_taken(stack_names, name)) break;
        }
        // stack_names does not include copies made in this call, so two sources both named "Sky"
        // would each get "Sky Copy". The second pass checks both lists and gives the second one
        // "Sky Copy 2".
        if (name_taken(made_names, name)) {
            for (int n = 1;; ++n) {
                name = n == 1 ? source->name + QStringLiteral(" Copy")
                              : source->name + QStringLiteral(" Copy ") + QString::number(n);
                if (!name_taken(stack_names, name) && !name_taken(made_names, name)) break;
            }
        }
        // The copies are not in layers yet, so their colours have to be passed along or two of
        // them could receive the same one.
        const QString colour = _next_timeline_color(reserved);
        reserved << colour;
        made_names << name;

        // The JSON form carries the source's serialized settings over; id, name and colour are
        // replaced before the copy is built, so it never exists under the source's id.
        Json form = source->to_json();
        form["id"] = to_std(new_id(QStringLiteral("layer_")));
        form["name"] = to_std(name);
        form["timelineColor"] = to_std(colour);
        made.emplace_back(source, std::make_unique<Layer>(Layer::from_json(form)));
    }

    QStringList made_ids;
    for (auto& [source, duplicate] : made) {
        Layer& copy = *duplicate;
        const QString source_id = source->id;
        const QString copy_id = copy.id;
        made_ids << copy_id;
        // Puts the copy directly above its source. The index is looked up each time because
        // earlier insertions shift the layers above them.
        layers.insert(layers.begin() + layer_index(source_id) + 1, std::move(duplicate));

        std::vector<int> frames = _sorted_layer_keys(source_id);
        // A source without an entry in keys is given a single key at the first frame. An entry
        // that exists but is empty is not replaced.
        if (keys.find(source_id) == keys.end()) frames = {frame_start};
        keys[copy_id] = std::make_shared<KeyframeSet>(frames);
        _key_index_cache.erase(copy_id);

        const std::vector<std::optional<QByteArray>> stored = _read_stored_frames(source_id, frames);
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const int frame = frames[i];
            const FrameKey from{frame, source_id};
            const FrameKey to{frame, copy_id};
            bool copied_nonempty = false;
            if (stored[i]) {
                // The bytes are stored under the copy's own key, so a later change or removal of
                // the source's entry does not affect it.
                encoded.set(to, *stored[i]);
                copied_nonempty = !stored[i]->isEmpty();
            }
            if (const ImageHandle* image = decoded.peek(from); image && *image) {
                // A separate QImage object is needed because sharing the handle would let edits to
                // one layer show in the other. Qt shares the pixels until one of the two images is
                // modified.
                auto independent = std::make_shared<QImage>(**image);
                decoded.put(to, independent, independent->sizeInBytes());
            }
            for (const OffCanvasKey& tile : _offcanvas_keys_for_frame_layer(frame, source_id)) {
                const OffCanvasKey target{frame, copy_id, tile.tile_x, tile.tile_y};
                // Off-canvas tiles are taken from the first place that has them: decoded image,
                // then encoded bytes, then archive entry. The decoded one comes first, and its
                // copy is marked dirty because nothing encoded is recorded for it here.
                if (const ImageHandle* image = offcanvas_decoded.peek(tile); image && *image) {
                    auto independent = std::make_shared<QImage>(**image);
                    offcanvas_decoded.put(target, independent, independent->sizeInBytes());
                    offcanvas_dirty.insert(target);
                } else if (auto bytes = offcanvas_encoded.find(tile); bytes != offcanvas_encoded.end()) {
                    offcanvas_encoded[target] = bytes->second;
                } else if (auto member = offcanvas_archive_entries.find(tile);
                           member != offcanvas_archive_entries.end()) {
                    offcanvas_archive_entries[target] = member->second;
                }
            }
            // Either the source's flag or non-empty stored bytes marks the copy as having content,
            // so a frame whose flag was not set is still recognised.
            if (nonempty.count(from) || copied_nonempty) nonempty.insert(to);
            if (dirty.count(from)) dirty.insert(to);
        }

        std::map<int, LayerTransformState> track;
        if (auto found = layer_transform_keys.find(source_id); found != layer_transform_keys.end()) {
            // Each state is rebuilt from its JSON form, giving the copy a track of its own.
            for (const auto& [frame, state] : found->second)
                track[frame] = LayerTransformState::from_json(state.to_json());
        }
        // Keeps the rule that a layer has at least one transform key, even if the source had no
        // track.
        if (track.empty()) track[frame_start] = LayerTransformState();
        layer_transform_keys[copy_id] = std::move(track);
        auto easing = layer_interpolation.find(source_id);
        layer_interpolation[copy_id] = easing == layer_interpolation.end() ? QString::fromLatin1(DEFAULT_INTERPOLATION)
                                                                           : sanitize_interpolation(easing->second);

        if (auto loop = animation_loops.find(LAYER_TOKEN + source_id); loop != animation_loops.end()) {
            animation_loops[LAYER_TOKEN + copy_id] = loop->second;
        }

        if (has_layer_mask(source_id)) {
            const QImage mask = layer_mask(source_id);
            // A null mask gets no entry, so the copy then counts as having none in layer_masks.
            // Otherwise copy() gives it its own pixels.
            if (!mask.isNull()) {
                layer_masks[copy_id] = mask.copy();
                auto revision = layer_mask_revisions.find(source_id);
                layer_mask_revisions[copy_id] = revision == layer_mask_revisions.end() ? 0 : revision->second;
            }
        }
    }

    // made_ids cannot be empty here: there is at least one source, and the limit check at the top
    // left room for one copy.
    if (Layer* last = layer(made_ids.last())) {
        active_layer_id = last->id;
        active_group_id = last->group_id;
    }
    _coalesce_group_members();
    _union_keys_cache = {};
    filter_cache.clear();
    scene_cache.clear();
    text_cache.clear();
    modified = true;
    return made_ids;
}

// ---- Rasterizing -------------------------------------------------------------

bool RasterProject::rasterize_text_layer(const QString& layer_id) {
    // An empty id means the active layer. Locked text layers, whether locked directly or through
    // their group, are refused.
    Layer* target = layer_id.isEmpty() ? &active_layer() : layer(layer_id);
    if (!target || target->layer_type != QLatin1String("text") || effective_layer_locked(*target)) return false;

    // Rendered while the layer is still of type text, before its type and name change.
    const QImage render = render_text_layer(*target, 1.0);
    target->layer_type = QStringLiteral("raster");
    const qsizetype at = target->name.indexOf(QLatin1String("Text"), 0, Qt::CaseSensitive);
    // Replaces the first exact "Text", so "Text 3" becomes "Rasterized Text 3". A name without
    // that spelling is left alone.
    if (at >= 0) target->name.replace(at, 4, QStringLiteral("Rasterized Text"));
    target->alpha_locked = false;

    // The result is a single drawing, so the key set is replaced by one key at the current frame,
    // which is also where the image is filed below.
    keys[target->id] = std::make_shared<KeyframeSet>(std::vector<int>{current_frame});
    _key_index_cache.erase(target->id);
    const FrameKey key{current_frame, target->id};
    auto image = std::make_shared<QImage>(render);
    decoded.put(key, image, image->sizeInBytes());
    // Any bytes already stored under this key are not the new render. They are dropped and the key
    // is marked dirty, leaving the decoded image as the one to use.
    encoded.remove(key);
    dirty.insert(key);
    if (!render.isNull()) nonempty.insert(key);

    target->touch();
    scene_cache.clear();
    modified = true;
    return true;
}

// ---- Deleting ----------------------------------------------------------------

void RasterProject::_delete_layer(const QString& layer_id) {
    // Removes one layer and its per-layer records, but leaves selection and grouping to
    // delete_layers. The id must not be a reference into the layer itself, since the erase
    // destroys that string while it is still needed below.
    const int index = layer_index(layer_id);
    if (index < 0) return;
    layers.erase(layers.begin() + index);

    keys.erase(layer_id);
    layer_transform_keys.erase(layer_id);
    layer_interpolation.erase(layer_id);
    animation_loops.erase(LAYER_TOKEN + layer_id);
    layer_masks.erase(layer_id);
    layer_mask_archive_entries.erase(layer_id);
    layer_mask_revisions.erase(layer_id);

    // The matching keys are collected first so that the store is not modified while its keys are
    // being walked.
    std::vector<FrameKey> stored;
    for (const FrameKey& key : encoded.keys()) {
        if (key.layer_id == layer_id) stored.push_back(key);
    }
    for (const FrameKey& key : stored) encoded.remove(key);
    decoded.remove_if([&](const FrameKey& key, const ImageHandle&) { return key.layer_id == layer_id; });
    dirty.erase_if([&](const FrameKey& key) { return key.layer_id == layer_id; });
    nonempty.erase_if([&](const FrameKey& key) { return key.layer_id == layer_id; });

    auto of_layer = [&](const OffCanvasKey& key) { return key.layer_id == layer_id; };
    std::erase_if(offcanvas_encoded, [&](const auto& entry) { return of_layer(entry.first); });
    std::erase_if(offcanvas_archive_entries, [&](const auto& entry) { return of_layer(entry.first); });
    offcanvas_decoded.remove_if([&](const OffCanvasKey& key, const ImageHandle&) { return of_layer(key); });
    std::erase_if(offcanvas_dirty, of_layer);
    ++offcanvas_revision;

    _key_index_cache.erase(layer_id);
    _invalidate_raster_proxy_cache(std::nullopt, layer_id);
    _union_keys_cache = {};
    filter_cache.clear();
    scene_cache.clear();
    text_cache.clear();
}

// Deletes the given layers but never leaves the stack empty, then picks a new active layer and
// returns the ids that were removed.
QStringList RasterProject::delete_layers(const QStringList& layer_ids) {
    const std::vector<Layer*> taken = _unique_layers(layer_ids);
    if (taken.empty()) return {};
    QStringList ids;
    // The ids are copied because the pointers in taken become invalid as the layers are erased.
    for (const Layer* item : taken) ids << item->id;

    // The place to select next comes from the active layer if it is being deleted, otherwise from
    // the last layer requested. Its index has to be read before anything is erased.
    const QString anchor = ids.contains(active_layer_id) ? active_layer_id : ids.last();
    const int anchor_position = layer_index(anchor);

    // The replacement's colour is chosen while the old layers still stand.
    QString replacement;
    // taken has no repeats, so equal sizes mean that the whole stack is going and a blank drawing
    // must take its place.
    if (taken.size() == layers.size()) {
        replacement = _insert_new_layer(QStringLiteral("raster"), QStringLiteral("Drawing 1"), {}, current_frame).id;
    }

    for (const QString& id : ids) _delete_layer(id);

    if (!replacement.isEmpty()) {
        active_layer_id = replacement;
    } else {
        // The remembered index may lie past the end of the shorter stack. Deleting index 4 of five
        // layers gives min(4, 3) = 3, the new top layer.
        const int position = std::min(anchor_position, static_cast<int>(layers.size()) - 1);
        active_layer_id = layers[static_cast<std::size_t>(std::max(0, position))]->id;
    }
    active_group_id = active_layer().group_id;
    _coalesce_group_members();
    modified = true;
    return ids;
}

// ---- Moving and reordering ---------------------------------------------------

bool RasterProject::move_layer(int direction) {
    Layer* active = layer(active_layer_id);
    if (!active) return false;
    // Gathering first makes the next member of the same group an adjacent layer, so the swap below
    // cannot carry a layer across foreign ones.
    _coalesce_group_members();

    const bool up = direction > 0;
    if (!active->group_id.isEmpty() && group(active->group_id)) {
        const int index = layer_index(active->id);
        int other = -1;
        if (up) {
            for (int i = index + 1; i < static_cast<int>(layers.size()); ++i) {
                if (layers[static_cast<std::size_t>(i)]->group_id == active->group_id) {
                    other = i;
                    break;
                }
            }
        } else {
            for (int i = index - 1; i >= 0; --i) {
                if (layers[static_cast<std::size_t>(i)]->group_id == active->group_id) {
                    other = i;
                    break;
                }
            }
        }
        // The layer is already at the top or bottom of its group, and moving does not take it out.
        if (other < 0) return false;
        std::swap(layers[static_cast<std::size_t>(index)], layers[static_cast<std::size_t>(other)]);
    } else {
        std::vector<LayerBlock> blocks = _top_level_layer_blocks();
        // An ungrouped layer is the sole member of its block, so comparing the front member is
        // enough to find it.
        std::size_t at = 0;
        while (at < blocks.size() && blocks[at].members.front() != active) ++at;
        if (at == blocks.size()) return false;
        if (up) {
            if (at == 0) return false;
            // Blocks are listed top first, so moving up means a smaller index here, the opposite
            // of the layers vector.
            std::swap(blocks[at], blocks[at - 1]);
        } else {
            if (at + 1 >= blocks.size()) return false;
            std::swap(blocks[at], blocks[at + 1]);
        }
        _apply_top_level_layer_blocks(blocks);
    }
    scene_cache.clear();
    modified = true;
    return true;
}

// Needs the complete stack as ids. An unknown id fails here and a repeated one in
// _set_stack_top_first, both before any layer has moved.
bool RasterProject::reorder_layers(const QStringList& top_to_bottom_ids) {
    if (top_to_bottom_ids.size() != static_cast<qsizetype>(layers.size())) return false;
    std::vector<Layer*> top_first;
    for (const QString& id : top_to_bottom_ids) {
        Layer* item = layer(id);
        if (!item) return false;
        top_first.push_back(item);
    }
    if (!_set_stack_top_first(top_first)) return false;
    // The requested order may interleave group members with other layers; this gathers them again,
    // so the final order can differ from the request.
    _coalesce_group_members();
    scene_cache.clear();
    modified = true;
    return true;
}

// Accepts a partial order made of group tokens, layer tokens or bare layer ids. With g{A, B} above
// C, the tokens "layer:C", "layer:B" give C, B, A from the top: C is placed first, then g follows
// with B ahead of A.
bool RasterProject::reorder_layer_stack(const QStringList& top_to_bottom_tokens) {
    QStringList tokens;
    for (const QString& token : top_to_bottom_tokens) {
        if (!token.isEmpty()) tokens << token;
    }
    if (tokens.isEmpty()) return false;

    std::vector<LayerBlock> present = _top_level_layer_blocks();
    std::vector<QString> placed;
    // For each group, the members named in the request, in that order.
    std::map<QString, std::vector<Layer*>> requested;
    auto is_placed = [&](const QString& token) {
        return std::find(placed.begin(), placed.end(), token) != placed.end();
    };

    for (const QString& token : tokens) {
        if (token.startsWith(GROUP_TOKEN)) {
            const QString group_id = token.mid(GROUP_TOKEN.size());
            if (group(group_id) && !is_placed(token)) placed.push_back(token);
            continue;
        }
        const QString layer_id = token.startsWith(LAYER_TOKEN) ? token.mid(LAYER_TOKEN.size()) : token;
        Layer* item = layer(layer_id);
        if (!item) continue;
        // Naming a grouped layer only orders it inside its group. It does not place the group
        // among the other blocks.
        if (!item->group_id.isEmpty() && group(item->group_id)) {
            std::vector<Layer*>& order = requested[item->group_id];
            if (std::find(order.begin(), order.end(), item) == order.end()) order.push_back(item);
        } else if (!is_placed(LAYER_TOKEN + item->id)) {
            placed.push_back(LAYER_TOKEN + item->id);
        }
    }
    // Blocks the request did not mention go below the placed ones in their present order, so no
    // layer is lost.
    for (const LayerBlock& block : present) {
        if (!is_placed(block.token)) placed.push_back(block.token);
    }

    std::vector<Layer*> top_first;
    for (const QString& token : placed) {
        if (token.startsWith(LAYER_TOKEN)) {
            if (Layer* item = layer(token.mid(LAYER_TOKEN.size()))) top_first.push_back(item);
            continue;
        }
        const QString group_id = token.mid(GROUP_TOKEN.size());
        const std::vector<Layer*>& order = requested[group_id];
        top_first.insert(top_first.end(), order.begin(), order.end());
        auto block =
            std::find_if(present.begin(), present.end(), [&](const LayerBlock& b) { return b.token == token; });
        // A group without layers has no block and adds nothing to the stack.
        if (block == present.end()) continue;
        // Members that were not named follow the named ones and keep their relative order.
        for (Layer* member : block->members) {
            if (std::find(order.begin(), order.end(), member) == order.end()) top_first.push_back(member);
        }
    }

    std::vector<Layer*> current;
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) current.push_back(it->get());
    // An order equal to the present one returns false and does not mark the project as modified.
    if (top_first == current) return false;
    if (!_set_stack_top_first(top_first)) return false;
    scene_cache.clear();
    modified = true;
    return true;
}

// ---- Groups ------------------------------------------------------------------

QString RasterProject::create_group(const QString& name) {
    QString base = name.trimmed();
    if (base.isEmpty()) base = QStringLiteral("Group ") + QString::number(groups.size() + 1);
    QStringList names;
    for (const auto& item : groups) names << item->name;
    QString chosen = base;
    // Numbering of a taken name starts at 2: a second group "Sky" becomes "Sky 2". Case is
    // ignored, as for layer names.
    for (int n = 2; name_taken(names, chosen); ++n) chosen = base + QLatin1Char(' ') + QString::number(n);

    const QString id = new_id(QStringLiteral("group_"));
    auto made = std::make_unique<LayerGroup>();
    made->id = id;
    made->name = chosen;
    groups.push_back(std::move(made));
    group_transform_keys[id] = {{frame_start, LayerTransformState()}};
    group_interpolation[id] = QString::fromLatin1(DEFAULT_INTERPOLATION);
    // The new group becomes active although it has no layers yet. Until it gets one it has no
    // block, and move_group returns false for it.
    active_group_id = id;
    scene_cache.clear();
    modified = true;
    return id;
}

bool RasterProject::delete_group(const QString& id_arg, bool keep_layers) {
    // A copy: callers may pass the group's own id or active_group_id, both
    // gone or changed below.
    const QString group_id = id_arg;
    if (!group(group_id)) return false;
    // Ids rather than pointers, because delete_layers destroys the members.
    QStringList members;
    for (Layer* member : group_layers(group_id)) members << member->id;
    // Kept layers stay at their places in the stack and merely become ungrouped.
    if (keep_layers) {
        for (const QString& id : members) {
            Layer* member = layer(id);
            member->group_id.clear();
            member->touch();
        }
    } else if (!members.isEmpty()) {
        // If the group held every layer in the project, delete_layers puts a blank drawing in
        // their place.
        delete_layers(members);
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(), [&](const auto& item) { return item->id == group_id; }),
                 groups.end());
    group_transform_keys.erase(group_id);
    group_interpolation.erase(group_id);
    animation_loops.erase(GROUP_TOKEN + group_id);
    // Only a selection that still points at the deleted group is replaced, by the active layer's
    // group or by none.
    if (active_group_id == group_id) {
        const Layer* active = layer(active_layer_id);
        active_group_id = active ? active->group_id : QString();
    }
    filter_cache.clear();
    scene_cache.clear();
    text_cache.clear();
    modified = true;
    return true;
}

// Returns how many layers actually changed group. Layers already in it are not counted, and an
// unknown group gives 0.
int RasterProject::assign_layers_to_group(const QStringList& layer_ids, const QString& group_id) {
    if (!group(group_id)) return 0;
    const std::vector<Layer*> taken = _unique_layers(layer_ids);
    int changed = 0;
    for (Layer* item : taken) {
        if (item->group_id == group_id) continue;
        item->group_id = group_id;
        item->touch();
        ++changed;
    }
    // The selection follows the last layer given even when nothing changed group.
    if (!taken.empty()) {
        active_layer_id = taken.back()->id;
        active_group_id = group_id;
    }
    if (changed > 0) {
        // New members may lie far from the rest of the group. Assigning C to g in the
        // bottom-to-top stack A(g), B, C gives B, A, C.
        _coalesce_group_members();
        scene_cache.clear();
        modified = true;
    }
    return changed;
}

int RasterProject::remove_layers_from_group(const QStringList& layer_ids) {
    int changed = 0;
    for (Layer* item : _unique_layers(layer_ids)) {
        if (item->group_id.isEmpty()) continue;
        item->group_id.clear();
        item->touch();
        ++changed;
    }
    if (changed > 0) {
        const Layer* active = layer(active_layer_id);
        // The active layer may be one of those just ungrouped, so the active group is read from it
        // again.
        active_group_id = active ? active->group_id : QString();
        scene_cache.clear();
        modified = true;
    }
    return changed;
}

// Swaps the group's block with its neighbour, so the group passes a whole group or a single
// ungrouped layer in one step and its members keep their order.
bool RasterProject::move_group(const QString& group_id, int direction) {
    if (!group(group_id)) return false;
    std::vector<LayerBlock> blocks = _top_level_layer_blocks();
    const QString token = GROUP_TOKEN + group_id;
    auto found = std::find_if(blocks.begin(), blocks.end(), [&](const LayerBlock& b) { return b.token == token; });
    if (found == blocks.end()) return false;
    const std::size_t at = static_cast<std::size_t>(found - blocks.begin());
    if (direction > 0) {
        if (at == 0) return false;
        // The block list is top first, so a positive direction moves towards index 0.
        std::swap(blocks[at], blocks[at - 1]);
    } else {
        if (at + 1 >= blocks.size()) return false;
        std::swap(blocks[at], blocks[at + 1]);
    }
    _apply_top_level_layer_blocks(blocks);
    scene_cache.clear();
    modified = true;
    return true;
}

}  // namespace ov
