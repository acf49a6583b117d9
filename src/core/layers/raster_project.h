#pragma once
// RasterProject: one scene in memory. Its public fields are read and written
// directly by the canvas, the painting engine, the main window, playback,
// export and the design studio; the methods are grouped by role below and
// implemented in raster_project_<role>.cpp.

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <QVariant>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/animation/animation.h"
#include "core/json_util.h"
#include "core/layers/cache_keys.h"
#include "core/layers/frame_decode_ahead.h"
#include "core/layers/helpers.h"
#include "core/layers/keyframe_set.h"
#include "core/layers/layer.h"
#include "core/layers/lazy_frame_store.h"
#include "core/layers/raster_project_encodes.h"
#include "core/layers/timeline_snapshot.h"
#include "core/lru_map.h"

namespace ov {

// A cached image handed out by reference: painting into *handle changes the
// cache entry itself.
using ImageHandle = std::shared_ptr<QImage>;

// A loop record ("enabled", "start", "end", "mode"), kept as stored.
using LoopInfo = Json;

// (layer id, identity of its key set, the set's revision) per entry of `keys`.
struct KeySetSignatureEntry {
    QString layer_id;
    std::uint64_t identity = 0;
    int revision = 0;

    bool operator==(const KeySetSignatureEntry&) const = default;
};
using UnionKeysSignature = std::vector<KeySetSignatureEntry>;

// The key of one block of the layer stack: "group:<id>" or "layer:<id>"; the
// layers panel's rows carry the same tokens.
using LayerStackToken = QString;

// One block of the layer stack seen from the top: "group:<id>" with the group's
// members, or "layer:<id>" with that one layer; members top to bottom.
struct LayerBlock {
    LayerStackToken token;
    std::vector<Layer*> members;
};

// Options of set_frame_encoded, given by name: {.defer_touch = true}.
struct FrameEncodedOptions {
    bool defer_touch = false;
};

// ---- Filters and text layers -------------------------------------------------

// New values for a text layer by snake-case TextData field name, applied in
// order; other names are ignored. A null QVariant is a missing value.
using TextLayerValues = std::vector<std::pair<QString, QVariant>>;

// ---- Compositing -------------------------------------------------------------

// Options of composite, given by name: {.source_rect = rect, .interactive = true}.
struct CompositeOptions {
    // Canvas pixels; none renders the whole canvas.
    std::optional<QRect> source_rect;
    // "reference" keeps the layers flagged as reference, "current" the active
    // layer; anything else keeps all.
    QString reference_mode = QStringLiteral("all");
    bool include_text = true;
    // Layers drawn without their colour adjustments and filter.
    std::optional<QSet<QString>> bypass_filter_layer_ids;
    // Layers left out.
    std::optional<QSet<QString>> exclude_layer_ids;
    // Reduced proxies for raster layers when scaled down, and smooth hints.
    bool interactive = false;
};

// Options of frame_image, given by name. An empty reference mode is "all".
struct FrameImageOptions {
    QString reference_mode = QStringLiteral("all");
    bool include_text = true;
    bool interactive = false;
};

// Options of paint_scene_layers, given by name.
struct PaintSceneOptions {
    QString reference_mode = QStringLiteral("all");
    bool include_text = true;
    std::optional<QSet<QString>> bypass_filter_layer_ids;
    // Scene coordinates: only layers and tiles that can meet it are drawn; it
    // never clips what is drawn.
    std::optional<QRectF> exposed_rect;
};

// ---- Off-canvas tiles --------------------------------------------------------

// One tile of a key at its place; the image is shared with the tile cache.
struct OffcanvasTileImage {
    int tile_x = 0;
    int tile_y = 0;
    QImage image;
};

// (tile x, tile y) -> an independent copy of that tile's image, or none where
// no tile exists; in row order. Undo keeps one before and one after an edit.
using OffcanvasTileCapture = std::vector<std::pair<QPoint, std::optional<QImage>>>;

// ---- Memory and caches -------------------------------------------------------

// Options of maybe_evict_around, given by name: {.frame_stride = 8}.
struct EvictOptions {
    // Seconds since the last pass after which a pass is due (at least 0.02).
    double minimum_interval = 0.1;
    // Frames from the last pass's centre at which a pass is due (at least 1).
    int frame_stride = 3;
    bool force = false;
};

// ---- Key and timing edits ---------------------------------------------------

// The detached content of one key, moved or copied as a whole.
struct FramePayload {
    // The stored PNG; none when the key is dirty (the PNG is stale) or has none.
    std::optional<QByteArray> encoded;
    // A sharing copy of the decoded image; null when the key is not decoded.
    QImage decoded;
    bool dirty = false;
    bool nonempty = false;
    // An independent copy of each off-canvas tile, in row order.
    OffcanvasTileCapture offcanvas;
};

// One copied key: encoded data only, so later painting on the source leaves
// it as it was.
struct KeyClipEntry {
    // None for a key without a PNG.
    std::optional<QByteArray> encoded;
    // Present when the key had off-canvas tiles: (tile x, tile y) -> PNG bytes.
    std::optional<std::map<std::pair<int, int>, QByteArray>> offcanvas;

    bool operator==(const KeyClipEntry&) const = default;
};
// Offset from the first copied key (offset 0) -> that key.
using KeyClipboard = std::map<int, KeyClipEntry>;

// The outcome of remove_exposure_time: on refusal `reason` is the user text;
// `frame` is where the playhead belongs either way.
struct ExposureRemoval {
    bool ok = false;
    QString reason;
    int frame = 0;
};

// ---- Project file ------------------------------------------------------------

// Progress of a save or a load: (percent 0..100, label), called on the calling
// thread with percentages that never decrease.
using ProgressCallback = std::function<void(int percent, const QString& label)>;

class RasterProject {
public:
    // ---- Construction and the basic accessors --------------------------------

    // Each argument is truncated toward zero; width and height are limited to
    // 64..4096 and fps to 1..240.
    explicit RasterProject(double width = 1920, double height = 1080, double fps = 24);
    RasterProject(const RasterProject&) = delete;
    RasterProject& operator=(const RasterProject&) = delete;

    // The layer named by active_layer_id; a stale id is repaired to the top layer.
    Layer& active_layer();
    QRectF canvas_rect() const;
    // The canvas grown by one canvas size on every side.
    QRectF workspace_rect() const;
    // The first layer with that id, or null.
    Layer* layer(const QString& layer_id);
    const Layer* layer(const QString& layer_id) const;

    // ---- Exposure keys and frame images --------------------------------------

    // The layer's key set; a layer without one gets a new empty set.
    KeyframeSet& _keyframe_set(const QString& layer_id);
    // The layer's key frames in ascending order, cached per set identity and
    // revision. The reference stays valid until the layer's keys next change.
    const std::vector<int>& _sorted_layer_keys(const QString& layer_id);
    // The same list, kept as it is by its holders when the keys change; null
    // for a layer without a key set.
    std::shared_ptr<const std::vector<int>> _shared_layer_keys(const QString& layer_id);
    // The greatest key not after `frame`: the drawing the layer shows there.
    std::optional<int> source_frame(const QString& layer_id, int frame);
    bool exact(const QString& layer_id, int frame);
    // The smallest key after `frame`.
    std::optional<int> next_key_frame(const QString& layer_id, int frame);
    // Every frame that is a key of any layer, ascending, without repeats.
    std::vector<int> union_keys();
    UnionKeysSignature union_keys_signature() const;

    // The cached image of the key; bytes are decoded on a miss. A key without
    // bytes gives a transparent canvas-size image.
    ImageHandle decode(int frame, const QString& layer_id);
    // decode(), with `ready` (when given) standing in for the key's bytes decoded.
    ImageHandle _decode_with(const FrameKey& key, ImageHandle ready);
    // Decodes side by side the keys among these that a decode() would read
    // from bytes, in the order given; a key whose bytes cannot be read is
    // noted and given a transparent image.
    std::map<FrameKey, ImageHandle> _decode_side_by_side(const std::vector<FrameKey>& keys);
    // How many drawings may decode at once while their transient images stay
    // within a fixed budget; 1 under memory pressure or in low-memory mode.
    int side_by_side_decodes() const;
    // The key's drawing scaled to `scale` (0.08..1) of the canvas; never fills
    // the full-size cache.
    QImage decode_proxy(int frame, const QString& layer_id, double scale);
    // The entry and byte limits of the drawings' proxy cache.
    std::pair<std::int64_t, std::int64_t> raster_proxy_cache_limits() const;
    // Puts a drawing's proxy into its cache and trims the cache to its limits.
    void _store_raster_proxy(const RasterProxyKey& key, const QImage& image);
    // Decodes the drawings of the frames about to be shown on a pool.
    FrameDecodeAhead& decode_ahead() { return *_decode_ahead; }
    // decode() of the layer's source frame at `frame`; null when there is none.
    ImageHandle display_image(int frame, const QString& layer_id);
    // The image to paint into for the layer at `frame`, making `frame` a key
    // first. Raises InvalidValueError, WrongTypeError or PermissionError.
    ImageHandle edit_image(int frame, const QString& layer_id, bool duplicate_held = false);
    // Bracket one continuous stroke on one key; the key's revision rises at
    // the start and at the end only.
    void begin_live_edit(int frame, const QString& layer_id);
    void end_live_edit(int frame, const QString& layer_id);
    void mark_dirty(int frame, const QString& layer_id, bool nonempty = true);
    // Encodes a dirty decoded image into `encoded`; raises no revision.
    void commit(const FrameKey& key);
    void commit_all();
    // commit_all in batches, `batch_done(done, total)` called after each batch
    // but the last, so a long commit can report progress.
    void commit_all(const std::function<void(std::size_t, std::size_t)>& batch_done);
    // Stores ready PNG bytes as the key at `frame` without decoding them.
    void set_frame_encoded(int frame, const QString& layer_id, const QByteArray& encoded_png,
                           FrameEncodedOptions options = {});
    // Ends a run of set_frame_encoded calls with defer_touch.
    void finalize_frame_batch(const QString& layer_id);
    // Stores an image as the key at `frame`, fitted and centred in the canvas.
    void set_frame_image(int frame, const QString& layer_id, const QImage& image);
    // set_frame_image without the encode on the calling thread: the fitted
    // image becomes the key's decoded, dirty drawing and its PNG (the same
    // bytes) is made on the background encode queue.
    void set_frame_image_deferred(int frame, const QString& layer_id, const QImage& image);
    void clear_frame_key(int frame, const QString& layer_id);

    // ---- Layers and groups ---------------------------------------------------

    // Position in `layers` (0 is the bottom), or -1.
    int layer_index(const QString& layer_id) const;
    LayerGroup* group(const QString& group_id);
    const LayerGroup* group(const QString& group_id) const;
    LayerGroup* active_group();
    // The group's members, bottom to top.
    std::vector<Layer*> group_layers(const QString& group_id);
    bool effective_layer_visible(const Layer& layer) const;
    bool effective_layer_locked(const Layer& layer) const;

    std::vector<LayerBlock> _top_level_layer_blocks();
    // Sets the stack from blocks listed from the top when they hold exactly the
    // scene's layers; gives whether it did.
    bool _apply_top_level_layer_blocks(const std::vector<LayerBlock>& blocks);
    // Gathers each group's members directly under its topmost member.
    void _coalesce_group_members();

    bool add_layer(const QString& layer_type = QStringLiteral("raster"), std::optional<QPointF> position = {},
                   const QString& group_id = {});
    bool add_text_layer(std::optional<QPointF> position = {}, const QString& group_id = {});
    QStringList duplicate_layers(const QStringList& layer_ids);
    // An empty id means the active layer.
    bool rasterize_text_layer(const QString& layer_id = {});
    QStringList delete_layers(const QStringList& layer_ids);
    bool move_layer(int direction);
    bool reorder_layers(const QStringList& top_to_bottom_ids);
    bool reorder_layer_stack(const QStringList& top_to_bottom_tokens);

    QString create_group(const QString& name = {});
    bool delete_group(const QString& group_id, bool keep_layers = true);
    int assign_layers_to_group(const QStringList& layer_ids, const QString& group_id);
    int remove_layers_from_group(const QStringList& layer_ids);
    bool move_group(const QString& group_id, int direction);

    // "Drawing N" / "Text N" with the smallest free N.
    QString _next_layer_name(const QString& layer_type) const;
    // The first timeline colour unused by the stack and by `reserved`.
    QString _next_timeline_color(const QStringList& reserved = {}) const;

    // ---- Key and timing edits ------------------------------------------------

    // An empty layer id means the active layer. A refused edit changes nothing
    // and gives an empty result or false. Reading archived drawings can raise
    // FileError, always before anything has changed.
    int delete_keys(const std::vector<int>& frames, const QString& layer_id = {});
    // Commits the keys' unsaved drawings and tiles first; sets no `modified`.
    KeyClipboard copy_keys(const std::vector<int>& frames, const QString& layer_id = {});
    // Replaces whatever keys stand on the target frames. Gives the written
    // frames in payload order.
    std::vector<int> paste_keys(int anchor_frame, const KeyClipboard& payload, const QString& layer_id = {});
    std::vector<int> move_keys(const std::vector<int>& frames, int delta, const QString& layer_id = {});
    // Moves the next key so that the hold of `frame` ends at `end_frame`.
    bool extend_hold(int frame, int end_frame, const QString& layer_id = {});
    std::vector<int> retime_keys(const std::vector<int>& frames, double scale, const QString& layer_id = {},
                                 std::optional<int> pivot = {}, bool ripple = false, bool snapping = true);
    std::vector<int> cycle_keys(int start, int end, int repeats, const QString& layer_id = {},
                                bool include_transform = true);
    bool break_cycle(int frame, const QString& layer_id = {});
    // Held time on one layer only; gives the first inserted frame.
    std::optional<int> insert_exposure_time(int after_frame, int count = 1, const QString& layer_id = {});
    ExposureRemoval remove_exposure_time(int frame, int count = 1, const QString& layer_id = {});
    // The last `pre` key frames of any layer before `frame` and the first
    // `post` after it, both ascending.
    std::pair<std::vector<int>, std::vector<int>> neighbour_keys(int frame, int pre, int post);
    // Deletes everything outside the new range and keeps every layer keyed.
    void set_frame_range(int start, int end);
    void set_timeline_length(int length);
    void set_playback_range(int start, int end);

    FramePayload _frame_payload(const QString& layer_id, int frame);
    // Clears the key's record, then stores the payload; the key set is left alone.
    void _write_frame_payload(const QString& layer_id, int frame, const FramePayload& payload);
    // Relocates every store of one key; the key set is left alone.
    void _move_frame_record(const QString& layer_id, int old_frame, int new_frame);
    // Removes the key's PNG, decoded image, both marks and its tiles.
    void _clear_frame_record(const QString& layer_id, int frame);
    // Reads the archived PNGs of the keys into memory through one opening, so
    // that moving them afterwards needs no reading. Raises before any change.
    void _load_archived_frames(const QString& layer_id, const std::vector<int>& frames);
    // Takes `count` frames of one layer's timing out from `start` (optionally
    // dropping the key at `start`), pulling its later keys in. Gives the frame
    // for the playhead.
    int _remove_layer_frames(const QString& layer_id, int start, int count, bool drop_key_at_start);

    // ---- Timeline snapshots --------------------------------------------------

    TimelineSignature timeline_state_signature();
    TimelineSnapshot snapshot_timeline_state();
    // Applies the captured timing to the layers that exist now.
    void restore_timeline_state(const TimelineSnapshot& state);

    // ---- Camera, transform tracks and loops ----------------------------------
    //
    // An absent frame means current_frame. Targets are compared in lower case:
    // "camera", "group", and anything else names a layer. Evaluation applies the
    // target's enabled loop; a layer or group without a track is the identity.
    // Layer keys bump the layer's revision and group keys the group's; camera
    // keys, easing and loops only set `modified`. Nothing here raises.

    CameraState camera_state(std::optional<int> frame = {}) const;
    // The identity while camera_enabled is false.
    QTransform camera_qtransform(std::optional<int> frame = {}) const;
    // Stores the normalized state at the frame limited to the frame range.
    void set_camera_key(int frame, const CameraState& state);
    // False when the frame holds no key or the track's only key.
    bool delete_camera_key(int frame);

    LayerTransformState layer_transform_state(const QString& layer_id, std::optional<int> frame = {}) const;
    QTransform layer_qtransform(const QString& layer_id, std::optional<int> frame = {}) const;
    LayerTransformState group_transform_state(const QString& group_id, std::optional<int> frame = {}) const;
    QTransform group_qtransform(const QString& group_id, std::optional<int> frame = {}) const;
    // The layer's own transform, then its group's (layer x group in Qt's order).
    QTransform effective_layer_qtransform(const QString& layer_id, std::optional<int> frame = {}) const;

    // False when the id names no layer; else stores the normalized state at the
    // frame limited to the frame range.
    bool set_layer_transform_key(const QString& layer_id, int frame, const LayerTransformState& state);
    bool delete_layer_transform_key(const QString& layer_id, int frame);
    bool set_group_transform_key(const QString& group_id, int frame, const LayerTransformState& state);
    bool delete_group_transform_key(const QString& group_id, int frame);

    // Key frames, ascending. For "group" and layers an empty id means the
    // active group or layer.
    std::vector<int> animation_keys(const QString& target = QStringLiteral("camera"),
                                    const QString& layer_id = {}) const;
    void set_animation_interpolation(const QString& target, const QString& mode, const QString& layer_id = {});

    // A copy of the target's loop record, or an empty map.
    LoopInfo animation_loop(const QString& target, const QString& target_id = {}) const;
    // False when the loop would cover fewer than two frames.
    bool set_animation_loop(const QString& target, const QString& target_id, int start, int end,
                            const QString& mode = QStringLiteral("Cycle"), bool enabled = true);
    // Bakes the looped value at the frame into the target's track and removes
    // the loop; false when the target has none.
    bool break_animation_loop(const QString& target, const QString& target_id, std::optional<int> frame = {});

    // "camera", or "<lower-case target>:<id>".
    static QString _loop_key(const QString& target, const QString& target_id);
    // The frame whose value `frame` shows under the target's enabled loop.
    int _looped_frame(const QString& target, const QString& target_id, int frame) const;

    // Timing of one layer's track and loop, for exposure edits.
    void _shift_layer_animation_track(const QString& layer_id, int start_frame, int delta);
    void _remove_layer_animation_time(const QString& layer_id, int start_frame, int end_frame);
    // The last frame that holds a drawing key, a transform key or a loop end.
    int _highest_existing_animation_frame() const;
    // Pulls frame_end in by `count`, never past the last occupied frame.
    void _trim_timeline_tail_after_layer_edit(int count);
    // Keeps every track and loop inside the frame range with a key at its
    // start, and drops tracks, easing names and loops of vanished ids.
    void _normalize_animation_tracks();

    // ---- Off-canvas tiles ----------------------------------------------------
    // Tiles are TILE_SIZE squares in scene coordinates; tile (x, y) covers
    // (x * TILE_SIZE, y * TILE_SIZE). Methods taking a frame address the key at
    // exactly that frame, except display_offcanvas_tiles, has_offcanvas and
    // render_layer_workspace_region, which use the key the layer holds there.

    static QRectF _tile_scene_rect(int tile_x, int tile_y);
    // The tiles meeting the rectangle inside the workspace, leaving out those
    // wholly inside the canvas; rows top to bottom, each left to right.
    std::vector<QPoint> offcanvas_tile_coordinates(const QRectF& rect) const;
    // The existing tiles of one key, ordered by tile y, then tile x.
    std::vector<OffCanvasKey> _offcanvas_keys_for_frame_layer(int frame, const QString& layer_id) const;
    bool has_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y) const;
    // The tile's PNG bytes from memory or the project file; empty when it has
    // neither. Raises FileError when its project file is unavailable.
    QByteArray _offcanvas_payload(const OffCanvasKey& key) const;
    // The cached tile image, decoded on a miss (a tile without data decodes
    // transparent and then exists while it stays decoded).
    ImageHandle decode_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y);
    // The held key's tiles in row order, only those meeting `region` when one
    // is given; tiles outside it are not decoded.
    std::vector<OffcanvasTileImage> display_offcanvas_tiles(int frame, const QString& layer_id,
                                                            const std::optional<QRectF>& region = {});
    // Any tile at all, or with a frame, whether some raster layer's held key
    // there has tiles.
    bool has_offcanvas(std::optional<int> frame = {});
    void clear_offcanvas_frame(int frame, const QString& layer_id);
    // Replaces the target key's tiles with copies of the source key's (none
    // with no source).
    void duplicate_offcanvas_frame(std::optional<int> source_frame, int target_frame, const QString& layer_id);
    // The cached tile image to paint into, transparent for a new tile; follow
    // painting with mark_offcanvas_dirty.
    ImageHandle edit_offcanvas_tile(int frame, const QString& layer_id, int tile_x, int tile_y);
    // Inside a live edit of the same key only notes the change; the edit's end
    // raises offcanvas_revision once.
    void mark_offcanvas_dirty(int frame, const QString& layer_id, int tile_x, int tile_y);
    // Encodes a dirty decoded tile, or deletes it when it has no visible pixel.
    void commit_offcanvas(const OffCanvasKey& key);
    OffcanvasTileCapture capture_offcanvas_tiles(int frame, const QString& layer_id, const QRectF& rect);
    // Each entry replaces its tile: an image with a visible pixel becomes the
    // dirty decoded tile, anything else deletes the tile.
    void restore_offcanvas_tiles(int frame, const QString& layer_id, const OffcanvasTileCapture& capture);
    // The layer's own pixels (canvas image and tiles) over a workspace region
    // widened to whole pixels; null for an empty region.
    QImage render_layer_workspace_region(int frame, const QString& layer_id, const QRectF& rect);
    // Writes the patch (its pixel (0, 0) at the region's top-left) into the
    // key's canvas image and tiles, transparent pixels erasing. Raises as
    // edit_image does.
    void write_layer_workspace_region(int frame, const QString& layer_id, const QRectF& rect, const QImage& patch);

    // ---- Layer masks ---------------------------------------------------------
    // One canvas-sized Format_Grayscale8 mask per raster layer, 255 showing the
    // layer and 0 hiding it, in the layer's own coordinates. The change
    // operations give false when refused.

    // Reads nothing from the project file.
    bool has_layer_mask(const QString& layer_id) const;
    // The mask image, or a null image for none. A mask still in the project
    // file is read now and kept in memory; any failure to read it gives null.
    QImage layer_mask(const QString& layer_id);
    // The bytes to save: the mask as greyscale PNG, else its member's bytes,
    // else empty. Raises FileError when its project file has vanished.
    QByteArray _layer_mask_payload(const QString& layer_id) const;
    QImage _blank_layer_mask(int value = 255) const;
    // A copy of `mask` scaled to the canvas, or a white mask for a null one.
    bool add_layer_mask(const QString& layer_id, const QImage& mask = QImage());
    // The alpha of the key the layer holds at `frame` (the current frame by
    // default); white when it holds none.
    bool add_layer_mask_from_alpha(const QString& layer_id, std::optional<int> frame = {});
    // White inside the path (canvas coordinates), black outside.
    bool add_layer_mask_from_path(const QString& layer_id, const QPainterPath& path);
    bool remove_layer_mask(const QString& layer_id);
    bool set_layer_mask_enabled(const QString& layer_id, bool enabled);
    // Toggles mask_inverted; the mask pixels stay as they are.
    bool invert_layer_mask(const QString& layer_id);
    // The mask as a Format_Alpha8 image of `target_size`, inverted when the
    // layer says so; null when the layer has no readable, enabled mask.
    QImage _mask_alpha_image(const Layer& layer, const QSize& target_size);
    // A premultiplied copy of the image with the mask applied, or the image
    // itself when no mask applies.
    QImage _apply_layer_mask(const QImage& image, const Layer& layer);

    // ---- Filters and text layers ---------------------------------------------

    // The image with the layer's colour adjustments and filter applied. The
    // result is cached under everything it depends on and handed out shared
    // with the cache; `image` itself is given back when there is nothing to
    // apply, and is never painted into. `source_frame` is the key the image
    // came from; `cache_suffix` tells several images of one key apart.
    QImage _apply_filter(const QImage& image, const Layer& layer, int source_frame, const QString& cache_suffix = {});
    // A downscale-and-upscale blur; amount 0..1, at or below 0.01 a plain copy.
    static QImage _blur_image(const QImage& image, double amount);
    // A brush tiling the fixed 64 x 64 grey noise tile from the painter's origin.
    QBrush _noise_brush();
    // Colour preview on for one layer (empty: the current one) or off; a change
    // drops that layer's filtered images, or all of them without a layer.
    void set_colour_preview(bool active, const QString& layer_id = {});

    // (x, y, box width x scale x, box height x scale y); rotation ignored.
    QRectF text_bounds(const Layer& layer) const;
    // The text drawn on a transparent canvas-size image times `scale`
    // (0.02..4), shared with the text cache.
    QImage render_text_layer(const Layer& layer, double scale = 1.0);
    // Applies the values, each converted and limited, then touches the layer.
    // False, changing nothing, for an unknown id, a raster layer or a locked
    // layer or group. A value that is no number where one is needed raises
    // InvalidValueError (a null value WrongTypeError), before anything changes.
    bool update_text_layer(const QString& layer_id, const TextLayerValues& values);

    // ---- Compositing ---------------------------------------------------------
    // Every layer is drawn the same way: its image through its colour
    // adjustments and filter, its mask, its opacity times its tracks' opacity,
    // its blend mode, and its own transform, then its group's. Reading a
    // stored drawing can raise FileError; nothing else raises.

    // The layer's opacity times its group's, times the "Opacity FX" strength,
    // within 0..1. The tracks' opacity is not part of it.
    double effective_layer_opacity(const Layer& layer) const;
    // The chosen layers over the source rectangle (the canvas by default) at
    // `scale` (0.02..4), with no background and no camera; null when the
    // rectangle misses the canvas. Whole-canvas renders are cached and handed
    // out shared with the scene cache.
    QImage composite(int frame, double scale = 1.0, const CompositeOptions& options = {});
    // The camera-ready frame at `scale` (0.02..4) over the background, which is
    // transparent when transparent_background is set and not forced, else
    // background_color. Shared with the scene cache.
    QImage frame_image(int frame, double scale = 1.0, bool force_background = false,
                       const FrameImageOptions& options = {});
    // The full-size frame with every layer, for export.
    QImage export_frame_image(int frame, bool force_background = true);
    // Paints the layers with their off-canvas tiles into a painter that already
    // maps scene coordinates to its device; tiles never land on the canvas.
    void paint_scene_layers(QPainter& painter, int frame, const PaintSceneOptions& options = {});
    // One layer at canvas size with its group's and its own transform baked
    // in, and for a raster layer its colour adjustments, filter and mask; no
    // opacity, blend mode or tiles. Transparent for an unknown layer or a
    // raster layer without a key at the frame.
    QImage render_single_layer_frame(int frame, const QString& layer_id);
    // Bakes the raster layer (an empty id: the active layer) and the raster
    // layer beneath it into the lower one at every key of either, then deletes
    // the upper one. False, changing nothing, when refused.
    bool merge_layer_down(const QString& layer_id = {});
    // A valid colour becomes background_color ("#RRGGBB"), a given flag
    // transparent_background; modified is set either way.
    void set_background(const QColor& color, std::optional<bool> transparent = {});

    // SourceOver for "Normal" and any unknown name.
    static QPainter::CompositionMode _composition_mode(const QString& blend_mode);
    // The normalized state's translation to 4 decimal places, scales to 6,
    // rotation to 5 and opacity to 6, each as the value times 10^places.
    static std::array<qint64, 6> _transform_signature(const LayerTransformState& state);

    // ---- Memory and caches ---------------------------------------------------

    // The limits of the caches under one pressure level and low-memory mode.
    // Byte limits count the images' sizeInBytes().
    struct CacheBudgets {
        std::int64_t decoded_bytes = 0;
        std::int64_t decoded_entries = 0;
        // Frames kept decoded on each side of the playhead by an eviction pass.
        int radius = 0;
        // Decodes between two trims of the decoded frames inside a decode batch.
        int decode_trim_interval = 1;
        std::int64_t offcanvas_bytes = 0;
        std::int64_t offcanvas_entries = 0;
        std::int64_t filter_entries = 0;
        std::int64_t filter_bytes = 0;
        std::int64_t scene_entries = 0;
        std::int64_t scene_bytes = 0;
        std::int64_t text_entries = 0;
        std::int64_t text_bytes = 0;
    };
    // "critical" wins over "constrained", which wins over low-memory mode.
    static CacheBudgets cache_budgets_for(const QString& level, bool low_memory, int canvas_width, int canvas_height);
    CacheBudgets cache_budgets() const;
    int cache_radius() const;
    std::int64_t decoded_cache_budget() const;
    std::int64_t offcanvas_cache_budget() const;
    int _decode_batch_trim_interval() const;

    // Stores the level in lower case, anything but "constrained" and "critical"
    // counting as "normal"; a change runs a clean-up. Gives whether it changed.
    bool set_memory_pressure(const QString& level);
    // Keeps decoded only the keys held within the radius of `center_frame`
    // (and the protected ones), then trims every cache to its budget.
    void evict_around(int center_frame);
    // evict_around when a pass is due; gives whether one ran.
    bool maybe_evict_around(int center_frame, EvictOptions options = {});
    void cleanup_memory(std::optional<int> center_frame = {}, bool aggressive = false);

    // Evicts oldest first down to the budget, committing dirty frames first.
    // Never evicts the given keys, the active layer's held key at the centre
    // or the key under a live edit; those may keep the cache over budget.
    void _trim_decoded_cache(std::optional<int> center_frame = {}, const std::set<FrameKey>& protected_keys = {});
    // As above for decoded tiles, protecting the tiles of the active layer's
    // held key and of the live-edited key.
    void _trim_offcanvas_cache(std::optional<int> center_frame = {});
    void _trim_filter_cache();
    void _trim_scene_cache();
    void _trim_text_cache();
    // Removes the oldest entries while the cache holds more than `max_entries`
    // entries or its images more than `max_bytes` bytes.
    template <class K, class H>
    static void _trim_image_cache(LruMap<K, QImage, H>& cache, std::int64_t max_entries, std::int64_t max_bytes) {
        std::int64_t total = 0;
        for (const auto& node : cache) total += node.value.sizeInBytes();
        while (!cache.empty() && (static_cast<std::int64_t>(cache.size()) > max_entries || total > max_bytes)) {
            const K oldest = cache.begin()->key;
            total -= cache.begin()->value.sizeInBytes();
            cache.erase(oldest);
        }
    }

    // Raises the key's frame revision and drops the layer's filtered images
    // (every frame) and the key's proxies.
    void touch_frame(int frame, const QString& layer_id);
    // touch() of the layer, and its filtered, proxy and text images dropped.
    void touch_layer(const QString& layer_id);
    void invalidate_layer_filter_cache(const QString& layer_id);
    // Drops the proxies matching the frame and the layer id, each when given.
    void _invalidate_raster_proxy_cache(std::optional<int> frame = {}, const std::optional<QString>& layer_id = {});

    // ---- Background encodes --------------------------------------------------
    // A dirty key nobody edits any more (not the live edit, not the active
    // layer's key at the current frame) is encoded on a pool; its bytes are
    // taken as commit would store them while the key's frame revision and
    // image are unchanged, else dropped. An evicted dirty image waits for its
    // bytes outside the decoded cache. Off: every encode runs on the calling
    // thread, as a commit.
    bool background_encodes = true;
    // Waits for every queued and running encode and takes the results.
    void wait_for_encodes();
    // Queued and running encodes.
    int pending_encode_count() const;
    // Every key's background encode, finished or not, until its result is taken.
    const std::map<FrameKey, PendingFrameEncode>& pending_encodes() const { return _encodes->pending; }
    // The image of a dirty key that left the decoded cache and waits for its
    // bytes; null for any other key.
    ImageHandle _evicted_encode_image(const FrameKey& key) const;
    // The image a commit of a dirty key encodes, after settling its background
    // encode (one not started is claimed, a running one waited for); null when
    // the key became clean or has no image.
    ImageHandle _image_to_commit(const FrameKey& key);
    // Queues the encodes of the dirty keys nobody edits, within the bound.
    void _queue_left_keys();
    // Takes the results of the finished encodes.
    void _take_finished_encodes();
    // Puts every image that waits for its bytes back into the decoded cache,
    // for the edits that read dirty keys' images from it.
    void _settle_evicted_encodes();

    // ---- Project file --------------------------------------------------------

    // PNG bytes of the current frame over the forced background, fitted within
    // the maxima (each 64..1024); empty when it cannot be rendered.
    QByteArray gallery_thumbnail_png(int max_width = 512, int max_height = 320);
    // Writes the scene to `path` through a verified temporary sibling, keeps
    // the previous file as path + ".bak", and binds the stores to the new
    // file. Raises FileError (or the error of reading the previous file) and
    // leaves the file on disk and the scene as they were.
    void save(const QString& path, const ProgressCallback& progress = {});
    // A new scene bound to the file, drawings left in it until used. Raises
    // FileError, MissingEntryError or InvalidValueError.
    static std::unique_ptr<RasterProject> load(const QString& path, const ProgressCallback& progress = {});
    // Layer and group ids a project file may hold: ASCII letters, digits, "_",
    // "-" and ".", not empty and without "..".
    static bool _valid_archive_id(const QString& id);
    // Fault injection for tests: called during save with "flush", "verify" and
    // "replace" and the temporary file's path as the save reaches flushing,
    // verifying and (after the backup is made) renaming it onto the target;
    // a throw fails the save at that point.
    std::function<void(const QString& step, const QString& temporary_path)> _save_step_hook;

    // ---- Stored artwork that cannot be read -----------------------------------
    // A drawing or off-canvas tile whose stored bytes cannot be read (a damaged
    // member, a vanished file) or do not decode is shown empty, and a mask in
    // that state is not applied. The stored bytes stay as they are, and a save
    // writes them back, until the key or mask is edited. Each key and mask is
    // noted once, so it is reported once.

    struct UnreadableArtwork {
        FrameKey key;  // the drawing's key; for a mask, the layer (frame unused)
        bool mask = false;
    };
    // Keys whose drawing or one of whose tiles could not be read.
    std::set<FrameKey> unreadable_frames;
    // Layers whose mask could not be read.
    std::set<QString> unreadable_masks;
    // Noted since the last take, in the order found.
    std::vector<UnreadableArtwork> unreported_unreadable;
    // Called after each newly noted key or mask.
    std::function<void()> unreadable_found;
    std::vector<UnreadableArtwork> take_unreported_unreadable();
    // Give whether the key or mask was new.
    bool _note_unreadable_frame(const FrameKey& key);
    bool _note_unreadable_mask(const QString& layer_id);
    // The key's stored bytes, empty when it has none; a read failure notes the
    // key and gives empty bytes.
    QByteArray _stored_frame_bytes(const FrameKey& key);
    // The stored bytes decoded at canvas size; bytes that do not decode note
    // the key and give a transparent image.
    QImage _decode_stored_frame(const FrameKey& key, const QByteArray& bytes);

    // ---- Canvas and time -----------------------------------------------------

    int width = 1920;
    int height = 1080;
    int fps = 24;
    int frame_start = 1;
    int frame_end = 120;
    int playback_start = 1;
    int playback_end = 120;
    int current_frame = 1;
    QString playback_mode = QStringLiteral("Cycle");

    // ---- Layers and groups ---------------------------------------------------

    // Bottom first; never empty. Records keep their address across reorders.
    std::vector<std::unique_ptr<Layer>> layers;
    QString active_layer_id;
    // In creation order.
    std::vector<std::unique_ptr<LayerGroup>> groups;
    QString active_group_id;

    // ---- Exposure keys and frame images --------------------------------------

    std::map<QString, std::shared_ptr<KeyframeSet>> keys;
    LazyFrameStore encoded;
    LruMap<FrameKey, ImageHandle> decoded;
    FrameKeySet dirty;
    FrameKeySet nonempty;
    FrameRevisions frame_revisions;

    struct KeyIndexEntry {
        std::uint64_t identity = 0;
        int revision = 0;
        // Shared with the timing signatures taken since.
        std::shared_ptr<const std::vector<int>> frames;
    };
    std::map<QString, KeyIndexEntry> _key_index_cache;
    struct UnionKeysCache {
        UnionKeysSignature signature;
        std::vector<int> frames;
    };
    UnionKeysCache _union_keys_cache;

    int _live_edit_depth = 0;
    std::optional<FrameKey> _live_edit_key;
    bool _live_offcanvas_changed = false;
    int _decode_batch_depth = 0;
    int _decode_batch_count = 0;

    // ---- Layer masks ---------------------------------------------------------

    // Format_Grayscale8 images of canvas size.
    std::map<QString, QImage> layer_masks;
    QString layer_mask_archive_path;
    std::map<QString, QString> layer_mask_archive_entries;
    std::map<QString, int> layer_mask_revisions;

    // ---- Off-canvas tiles ----------------------------------------------------

    std::map<OffCanvasKey, QByteArray> offcanvas_encoded;
    QString offcanvas_archive_path;
    std::map<OffCanvasKey, QString> offcanvas_archive_entries;
    LruMap<OffCanvasKey, ImageHandle> offcanvas_decoded;
    std::set<OffCanvasKey> offcanvas_dirty;
    int offcanvas_revision = 0;

    // ---- Render caches -------------------------------------------------------

    LruMap<FilterCacheKey, QImage> filter_cache;
    LruMap<RasterProxyKey, QImage> raster_proxy_cache;
    LruMap<SceneCacheKey, QImage> scene_cache;
    LruMap<TextCacheKey, QImage> text_cache;
    QImage _noise_tile;
    bool colour_preview_active = false;
    QString colour_preview_layer_id;
    int colour_preview_max_dimension = 768;
    // On: a composite draws the reduced preview of a layer whose draw moves
    // it by whole pixels straight into the frame, row by row, with the
    // pixels its stretched full-size image would give. Off: it is stretched
    // into a full-size image first.
    bool colour_preview_direct_draw = true;

    // ---- Memory --------------------------------------------------------------

    bool low_memory_mode = false;
    // "normal", "constrained" or "critical".
    QString memory_pressure_level = QStringLiteral("normal");
    int _last_evict_center = 1;
    // Seconds of a monotonic clock.
    double _last_evict_time = 0.0;

    // ---- Camera, transforms and loops ----------------------------------------

    bool camera_enabled = true;
    QString camera_interpolation = QStringLiteral("Ease In Out");
    std::map<int, CameraState> camera_keys;
    std::map<QString, std::map<int, LayerTransformState>> layer_transform_keys;
    std::map<QString, QString> layer_interpolation;
    std::map<QString, std::map<int, LayerTransformState>> group_transform_keys;
    std::map<QString, QString> group_interpolation;
    // "camera", "layer:<id>" or "group:<id>" -> loop record.
    std::map<QString, LoopInfo> animation_loops;

    // ---- File, audio and colours ---------------------------------------------

    QString path;
    bool modified = false;
    QString audio_path;
    // At most 4096 values, each 0..1.
    std::vector<double> audio_waveform;
    int audio_duration_ms = 0;
    QString background_color = QStringLiteral("#FFFFFF");
    bool transparent_background = false;
    QStringList project_palette;
    QStringList color_history;
    QString onion_pre_color = QStringLiteral("#D94B50");
    QString onion_post_color = QStringLiteral("#3E9B72");

private:
    friend class FrameDecodeAhead;
    int _frame_revision(const FrameKey& key) const;
    // Steps shared by set_frame_image and set_frame_encoded once the frame is
    // limited and the layer checked.
    void _store_frame_bytes(int frame, const QString& layer_id, const QByteArray& bytes, bool defer_touch);
    int _store_frame_checked(int frame, const QString& layer_id);
    // The image in the working format at canvas size: scaled to fit with its
    // aspect kept and centred on a transparent canvas.
    QImage _fitted_to_canvas(const QImage& image) const;
    void _close_live_edit();
    // A new layer on top with one key, the identity transform and default easing.
    Layer& _insert_new_layer(const QString& layer_type, const QString& name, const QString& group_id, int key_frame);
    void _delete_layer(const QString& layer_id);
    bool _set_stack_top_first(const std::vector<Layer*>& top_first);
    std::vector<Layer*> _unique_layers(const QStringList& layer_ids);
    // Stored bytes of the layer's keys (none where a key has none or its read
    // fails), read through one opening of the archive when possible.
    std::vector<std::optional<QByteArray>> _read_stored_frames(const QString& layer_id,
                                                               const std::vector<int>& frames) const;

    // ---- Memory and caches ---------------------------------------------------

    // The given keys plus the active layer's held key at the centre and the
    // key under a live edit.
    std::set<FrameKey> _protected_frame_keys(int center_frame, const std::set<FrameKey>& given);
    // commit() of each key, the PNG encodes running side by side.
    void _commit_frames(const std::vector<FrameKey>& frame_keys);
    // Drops the keys from the decoded cache, a dirty one once its bytes exist
    // or are on their way.
    void _evict_frames(const std::vector<FrameKey>& victims);
    void _queue_encode(const FrameKey& key, const ImageHandle& image);
    bool _encode_is_current(const FrameKey& key, const PendingFrameEncode& entry) const;
    void _resolve_encode(const FrameKey& key);

    // ---- Off-canvas tiles ----------------------------------------------------

    // commit_offcanvas() of each key, the PNG encodes running side by side.
    void _commit_offcanvas_tiles(const std::vector<OffCanvasKey>& tile_keys);
    // The cached tile, or the tile read (or made transparent) and cached.
    ImageHandle _cached_offcanvas_tile(const OffCanvasKey& key);
    // Removes the tile from the PNGs, the archive index, the cache and the dirty set.
    void _erase_offcanvas_tile(const OffCanvasKey& key);
    // rect within the workspace, widened to whole pixels; empty when outside.
    QRect _workspace_region(const QRectF& rect) const;
    mutable std::shared_ptr<ArchiveReader> _offcanvas_reader;

    // ---- Layer masks ---------------------------------------------------------

    // Raises the mask revision, touches the layer, clears the filter and scene
    // caches and sets modified.
    void _touch_layer_mask(const QString& layer_id);
    bool _is_raster_layer(const QString& layer_id) const;
    mutable std::shared_ptr<ArchiveReader> _mask_reader;

    // ---- Background encodes --------------------------------------------------

    // ==== begin: timing snapshot indexes (snapshots) ====
    // The last list of the dirty keys, handed out again while the set stays
    // as it was.
    struct KeyList {
        std::uint64_t version = 0;
        std::shared_ptr<const std::vector<FrameKey>> items;
    };
    KeyList _dirty_keys_list;
    // Per layer: its keys with their revisions as last listed.
    struct KeyRevisions {
        std::shared_ptr<const std::vector<int>> keys;
        std::uint64_t revision_version = 0;
        std::shared_ptr<const std::vector<std::pair<int, int>>> list;
    };
    std::map<QString, KeyRevisions> _key_revisions_cache;
    std::shared_ptr<const std::vector<std::pair<int, int>>> _layer_key_revisions(const QString& layer_id);
    // ==== end: timing snapshot indexes (snapshots) ====
    // ==== begin: colour preview buffers (colourpreview) ====
    // Full-size images the live colour preview paints again on every update,
    // kept while the preview is on. A buffer is painted into only while the
    // pool is its sole holder, so no image handed out ever changes.
    std::vector<QImage> _colour_preview_buffers;
    // The scene cache entry of the last preview composite: superseded by the
    // next one, it is dropped so that its buffer can serve again.
    std::optional<SceneCacheKey> _colour_preview_scene_key;
    // A buffer of that size in the working format, taken out of the pool, or
    // a new one; its pixels are undefined.
    QImage _take_colour_preview_buffer(const QSize& size);
    void _keep_colour_preview_buffer(const QImage& image);
    void _release_colour_preview_buffers();
    // The factor the live colour preview shrinks the layer's image by; 1 when
    // it is filtered at full size.
    double _colour_preview_scale(const QImage& image, const Layer& layer) const;
    FilterCacheKey _filter_cache_key(const QImage& image, const Layer& layer, int source_frame, double preview_scale,
                                     const QString& cache_suffix);
    // The reduced result _apply_filter would stretch to full size with
    // fast_scale_into, cached on its own; null when it would not.
    QImage _reduced_colour_preview(const QImage& image, const Layer& layer, int source_frame);
    // ==== end: colour preview buffers (colourpreview) ====
    // ==== begin: spare composite buffer (composite) ====
    // The last two composites handed out. Once nothing else holds one (its
    // caller moved on to a newer one), the next composite of its size paints
    // into it instead of a new buffer: a 4096 x 4096 frame then costs no fresh
    // 64 MB of page faults, nor the unmapping of the old one. Two, because a
    // caller keeps showing the last composite while the next is made.
    // Dropped by an aggressive memory cleanup.
    std::vector<QImage> _spare_composites;
    // ==== end: spare composite buffer (composite) ====
    // Last, so that it goes first: no result arrives once the scene is going.
    std::unique_ptr<FrameEncodeQueue> _encodes =
        std::make_unique<FrameEncodeQueue>([this] { _take_finished_encodes(); });
    // Last, so that it goes first: no decode runs once the caches go.
    std::unique_ptr<FrameDecodeAhead> _decode_ahead = std::make_unique<FrameDecodeAhead>(*this);
};

}  // namespace ov
