// RasterProject: frame compositing. The scene composite, the camera-ready
// frame, direct painting with off-canvas tiles, single-layer bakes, merge-down
// and the background.

#include <QPainterPath>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "core/constants.h"
#include "core/layers/nearest_stretch.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// composite and frame_image both limit the scale to this range before they use it, so their cache
// keys and output sizes are formed from the limited value.
constexpr double MIN_SCALE = 0.02;
constexpr double MAX_SCALE = 4.0;
// The number of finished output images that composite remembers for reuse; the oldest gives way
// when another is added.
constexpr std::size_t SPARE_COMPOSITES = 2;

const QString TEXT_TYPE = QStringLiteral("text");
const QString NO_FILTER = QStringLiteral("None");
const QString OPACITY_FX = QStringLiteral("Opacity FX");

// The value times 10^digits, rounded half to even: a float quantised for a key.
qint64 places(double value, int digits) {
    // The table reaches 10^6, so digits must lie between 0 and 6. As an example, 1.23456 with 4
    // digits scales to 12345.6 and gives 12346.
    static constexpr double powers[] = {1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
    const double scaled = std::nearbyint(value * powers[digits]);
    // Converting NaN or a value beyond 64 bits to an integer is undefined. NaN therefore becomes
    // 0, and the limit of 9.0e18 stays just inside the qint64 range.
    if (std::isnan(scaled)) return 0;
    return static_cast<qint64>(clamp(scaled, -9.0e18, 9.0e18));
}

// One side of an image times the scale: rounded half to even, at least 1.
int scaled_side(int side, double scale) { return std::max(1, round_half_even(side * scale)); }

// A drawing with no entry counts as revision 0, so it needs no record until it is first changed.
int frame_revision_of(const RasterProject& project, const FrameKey& key) {
    auto it = project.frame_revisions.find(key);
    return it == project.frame_revisions.end() ? 0 : it->second;
}

// A cache key written part by part; every part is typed explicitly, so that a
// number never turns into a flag or a text.
class KeyWriter {
public:
    explicit KeyWriter(std::size_t reserve = 0) { _key.parts.reserve(reserve); }
    void text(const QString& value) { _key.parts.emplace_back(value); }
    void number(qint64 value) { _key.parts.emplace_back(value); }
    void flag(bool value) { _key.parts.emplace_back(value); }
    // The absence of a value, told apart from any number by its type.
    void none() { _key.parts.emplace_back(QString()); }
    // Writes six numbers, rounded by _transform_signature, so that differences too small to matter
    // do not make a new key.
    void transform(const LayerTransformState& state) {
        for (qint64 part : RasterProject::_transform_signature(state)) number(part);
    }
    // Moves the parts out, so it is the last call on a writer.
    SceneCacheKey take() { return std::move(_key); }

private:
    SceneCacheKey _key;
};

// A layer that passed the selection rules, with what drawing it needs.
struct SelectedLayer {
    // Points into the project's layer list and owns nothing. A selection must not outlive a change
    // to that list.
    Layer* layer = nullptr;
    // Its existing group, or null.
    const LayerGroup* group = nullptr;
    // The key frame whose drawing is shown, which may differ from the frame asked for; text layers
    // use the project's first frame.
    int source_frame = 0;
    LayerTransformState layer_state;
    LayerTransformState group_state;
    double opacity = 1.0;  // effective_layer_opacity
    // Leaves out the filter and colour adjustments only; the layer mask is still applied.
    bool bypassed = false;
    // False when its key has no content anywhere; it is then not drawn.
    bool drawable = true;
    bool is_text = false;
};

// Callers fill this by position in braces, so the order of the fields matters. A null set means
// that its rule is not applied.
struct SelectionRules {
    const QSet<QString>* exclude = nullptr;
    const QSet<QString>* bypass = nullptr;
    bool include_text = true;
    // composite alone leaves out layers whose effective opacity is 0.
    bool require_opacity = false;
    // "reference" keeps only layers marked as reference and "current" only the active one; any
    // other text keeps all.
    QString reference_mode;
};

bool has_offcanvas_tiles_of(RasterProject& project, const FrameKey& key) {
    return !project._offcanvas_keys_for_frame_layer(key.frame, key.layer_id).empty();
}

bool key_has_content(RasterProject& project, const FrameKey& key) {
    // Asks the stores and sets whether they know the key and decodes nothing. The tile lookup
    // comes last, so it is reached only when none of the other tests finds the key.
    return project.encoded.contains(key) || project.decoded.contains(key) || project.dirty.count(key) != 0 ||
           project.nonempty.count(key) != 0 || has_offcanvas_tiles_of(project, key);
}

// The layers from the bottom up that pass every rule, each marked drawable or not.
std::vector<SelectedLayer> select_layers(RasterProject& project, int frame, const SelectionRules& rules) {
    std::vector<SelectedLayer> selected;
    selected.reserve(project.layers.size());
    const bool only_reference = rules.reference_mode == QLatin1String("reference");
    const bool only_current = rules.reference_mode == QLatin1String("current");
    const QString active_id = only_current ? project.active_layer().id : QString();
    for (const auto& item : project.layers) {
        Layer& layer = *item;
        if (rules.exclude && rules.exclude->contains(layer.id)) continue;
        const bool is_text = layer.layer_type == TEXT_TYPE;
        if (is_text && !rules.include_text) continue;
        if (!project.effective_layer_visible(layer)) continue;
        const double opacity = project.effective_layer_opacity(layer);
        // Written as a negated comparison so that a NaN opacity is rejected too.
        if (rules.require_opacity && !(opacity > 0.0)) continue;
        if (only_reference && !layer.reference) continue;
        if (only_current && layer.id != active_id) continue;

        SelectedLayer entry;
        entry.layer = &layer;
        entry.is_text = is_text;
        entry.opacity = opacity;
        if (is_text) {
            entry.source_frame = project.frame_start;
        } else {
            const std::optional<int> held = project.source_frame(layer.id, frame);
            // A layer with no drawing held at this frame is left out altogether. One whose held
            // key has no content stays in the list as not drawable, so composite still writes it
            // into the cache key.
            if (!held) continue;
            entry.source_frame = *held;
        }
        entry.layer_state = project.layer_transform_state(layer.id, frame);
        // A group id that names no existing group gives null, and the layer is drawn as ungrouped
        // with the default group state.
        entry.group = layer.group_id.isEmpty() ? nullptr : project.group(layer.group_id);
        if (entry.group) entry.group_state = project.group_transform_state(entry.group->id, frame);
        entry.bypassed = rules.bypass && rules.bypass->contains(layer.id);
        // Text layers have no stored drawing to look for, so they count as drawable without the
        // test.
        entry.drawable = is_text || key_has_content(project, FrameKey{entry.source_frame, layer.id});
        selected.push_back(entry);
    }
    return selected;
}

double drawing_opacity(const SelectedLayer& item) {
    // item.opacity already holds the fixed opacity of layer and group; the two states add the
    // animated part. With 0.8 fixed, 0.5 on the layer track and 1.0 on the group track, the result
    // is 0.4.
    return item.opacity * item.layer_state.opacity() * item.group_state.opacity();
}

// The group's transform and then the layer's, each put before `base`, so
// that the layer's acts on points first. The products are those a painter
// forms when each is combined into its transform in turn.
QTransform combined_layer_transform(const SelectedLayer& item, int width, int height, QTransform base) {
    // In Qt a product A * B applies A first, so a point passes through the layer's transform, then
    // the group's, then `base`. Identity states are skipped, which leaves `base` exactly as it was
    // and keeps whole-pixel moves recognisable to moves_by_whole_pixels.
    if (item.group && !identity_layer_transform(item.group_state)) {
        base = layer_transform(item.group_state, width, height) * base;
    }
    if (!identity_layer_transform(item.layer_state)) base = layer_transform(item.layer_state, width, height) * base;
    return base;
}

void combine_layer_transforms(QPainter& painter, const SelectedLayer& item, int width, int height) {
    // The painter's present transform serves as the base, so a view or camera transform set
    // earlier still acts after those of the layer and group.
    painter.setTransform(combined_layer_transform(item, width, height, painter.transform()));
}

// One layer of a composite, ready to draw: worked out on the calling thread,
// drawn on each band's painter.
struct LayerDraw {
    QImage image;
    double opacity = 1.0;
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    // The complete mapping to output pixels, with the view included; it replaces the band
    // painter's transform instead of being combined with it.
    QTransform transform;
    // Stretched over the canvas rectangle rather than drawn at its own size.
    bool stretched = false;
    // Set for a live colour preview kept at its reduced size in `image`: its
    // full-size rows are made as they are drawn, with `mask` (full-size
    // Alpha8, or null) applied to them.
    std::shared_ptr<const NearestStretch> stretch;
    QImage mask;
};
constexpr int COMPOSITE_BAND_ROWS = 16;
// Full-size rows of a reduced preview made at a time: a strip that stays in the cache.
constexpr int PREVIEW_STRIP_ROWS = 16;

bool moves_by_whole_pixels(const QTransform& transform) {
    // True for the identity and for shifts such as 3.0, -2.0, but not for 3.5 or for any scaling
    // or rotation. Only then do image pixels fall exactly on output pixels.
    return transform.type() <= QTransform::TxTranslate && transform.dx() == std::floor(transform.dx()) &&
           transform.dy() == std::floor(transform.dy());
}

QPoint whole_pixel_offset(const QTransform& transform) {
    // The cast loses nothing as long as moves_by_whole_pixels holds for the transform, which
    // composite makes sure of before it sets up a stretched draw.
    return {static_cast<int>(transform.dx()), static_cast<int>(transform.dy())};
}

// The pixels of a reduced preview's full-size image that land in `area` of
// the output, in the image's coordinates.
QRect stretched_pixels_in(const LayerDraw& draw, const QRect& area) {
    // The area is shifted back by the draw's offset and cut to the image. With an offset of 10,
    // output columns 0 to 99 become -10 to 89, of which 0 to 89 remain.
    return QRect(QPoint(0, 0), draw.stretch->target_size) & area.translated(-whole_pixel_offset(draw.transform));
}

// Those pixels of the full-size image, its mask applied, written into
// `piece` of their size.
void write_stretched_piece(const LayerDraw& draw, const QRect& pixels, QImage& piece) {
    draw.stretch->write_rows(draw.image, pixels.top(), pixels.left(), piece);
    if (draw.mask.isNull()) return;
    // A header over part of the mask's own memory, without a copy. Alpha8 has one byte per pixel,
    // so the left offset is added directly, and the row length must stay that of the whole mask.
    const QImage alpha(draw.mask.constBits() + pixels.top() * draw.mask.bytesPerLine() + pixels.left(), pixels.width(),
                       pixels.height(), draw.mask.bytesPerLine(), QImage::Format_Alpha8);
    QPainter masking(&piece);
    // DestinationIn multiplies the piece by the mask's alpha: 255 keeps a pixel and 0 clears it.
    masking.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    masking.drawImage(0, 0, alpha);
}

// The output pixels in `area` of a reduced preview's full-size image, drawn
// strip by strip on a painter already holding the draw's translation,
// opacity and mode: each pixel gets what drawing the whole image gives it.
void draw_stretched_rows(QPainter& painter, const LayerDraw& draw, const QRect& area) {
    const QRect pixels = stretched_pixels_in(draw, area);
    if (pixels.isEmpty()) return;
    QImage strip(pixels.width(), std::min(PREVIEW_STRIP_ROWS, pixels.height()), argb32());
    // Each pass takes up to 16 rows, so 40 rows are drawn as 16, 16 and 8. QRect::bottom() is the
    // last row itself, hence the + 1 in the height of the final strip.
    for (int top = pixels.top(); top <= pixels.bottom(); top += PREVIEW_STRIP_ROWS) {
        const QRect rows(pixels.left(), top, pixels.width(), std::min(PREVIEW_STRIP_ROWS, pixels.bottom() + 1 - top));
        // A header over the strip's rows: the strip itself is never shared, so never copied.
        QImage part(strip.bits(), rows.width(), rows.height(), strip.bytesPerLine(), argb32());
        write_stretched_piece(draw, rows, part);
        // Placed in the coordinates of the full-size image; the painter's translation moves the
        // strip to its place in the output.
        painter.drawImage(rows.topLeft(), part);
    }
}

// Drawn normally at full opacity onto transparent pixels, a pixel arrives
// unchanged: the output pixels in `area` are written in place. Gives the
// output rectangle written.
QRect write_stretched_rows(uchar* output_bits, qsizetype stride, const LayerDraw& draw, const QRect& area) {
    const QRect pixels = stretched_pixels_in(draw, area);
    if (pixels.isEmpty()) return {};
    const QRect written = pixels.translated(whole_pixel_offset(draw.transform));
    // A header straight onto the output's memory at 4 bytes per pixel, so the rows are made in
    // their final place. The rectangle lies within `area`, which keeps bands working side by side
    // off each other's rows.
    QImage piece(output_bits + written.top() * stride + written.left() * 4, written.width(), written.height(), stride,
                 argb32());
    write_stretched_piece(draw, pixels, piece);
    return written;
}

bool needs_filter(const Layer& layer) {
    // Either a named filter or a colour adjustment is enough.
    return layer.filter_name != NO_FILTER || !layer.color_adjustments.is_identity();
}

// Keeps the decode counters of one composite; closes the batch on every exit.
class DecodeBatch {
public:
    // Batches can nest. Only the outermost one resets the count, so an inner batch goes on with
    // the decodes already counted.
    explicit DecodeBatch(RasterProject& project) : _project(project) {
        if (_project._decode_batch_depth == 0) _project._decode_batch_count = 0;
        ++_project._decode_batch_depth;
    }
    ~DecodeBatch() {
        _project._decode_batch_depth = std::max(0, _project._decode_batch_depth - 1);
        if (_project._decode_batch_depth == 0) _project._decode_batch_count = 0;
    }
    // Not copyable, because each copy would lower the depth once more when destroyed.
    DecodeBatch(const DecodeBatch&) = delete;
    DecodeBatch& operator=(const DecodeBatch&) = delete;

private:
    RasterProject& _project;
};

// save() now, restore() on every exit, so that a read error thrown while
// painting leaves the caller's painter as it was.
class PainterState {
public:
    // Saves and restores must nest, which scopes give by themselves: objects are destroyed in the
    // reverse order of their creation.
    explicit PainterState(QPainter& painter) : _painter(painter) { _painter.save(); }
    ~PainterState() { _painter.restore(); }
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter& _painter;
};

QImage transparent_canvas(int width, int height) {
    QImage image(width, height, argb32());
    // A new QImage holds uninitialised pixels, so it has to be filled before anything is blended
    // onto it.
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

// ---- Small pieces ------------------------------------------------------------

QPainter::CompositionMode RasterProject::_composition_mode(const QString& blend_mode) {
    // Any other name, "Normal" among them, falls through to plain SourceOver.
    if (blend_mode == QLatin1String("Multiply")) return QPainter::CompositionMode_Multiply;
    if (blend_mode == QLatin1String("Screen")) return QPainter::CompositionMode_Screen;
    if (blend_mode == QLatin1String("Overlay")) return QPainter::CompositionMode_Overlay;
    return QPainter::CompositionMode_SourceOver;
}

std::array<qint64, 6> RasterProject::_transform_signature(const LayerTransformState& state) {
    // The state is normalised first, so that two forms of the same state give one signature. Each
    // part has its own precision: a scale of 1.5 becomes 1500000, while a shift of 1.5 becomes
    // 15000.
    const LayerTransformState s = state.normalized();
    return {places(s.translate_x(), 4), places(s.translate_y(), 4), places(s.scale_x(), 6),
            places(s.scale_y(), 6),     places(s.rotation(), 5),    places(s.opacity(), 6)};
}

double RasterProject::effective_layer_opacity(const Layer& target) const {
    // Multiplies the layer's own opacity by its group's and, for the opacity effect, by the filter
    // strength: 0.8, 0.5 and 0.5 give 0.2. Animated opacity is not included; drawing_opacity adds
    // it.
    double opacity = target.opacity;
    if (!target.group_id.isEmpty()) {
        if (const LayerGroup* owner = group(target.group_id)) opacity *= owner->opacity;
    }
    if (target.filter_name == OPACITY_FX) opacity *= clamp(target.filter_strength, 0.0, 1.0);
    return clamp(opacity, 0.0, 1.0);
}

void RasterProject::set_background(const QColor& color, std::optional<bool> transparent) {
    // An invalid colour leaves the old one in place, just as an empty `transparent` leaves that
    // setting. The HexRgb form drops any alpha the colour carries.
    if (color.isValid()) background_color = color.name(QColor::HexRgb).toUpper();
    if (transparent) transparent_background = *transparent;
    modified = true;
}

// ---- Composite ---------------------------------------------------------------

QImage RasterProject::composite(int frame, double scale, const CompositeOptions& options) {
    // Selects the layers, looks for a finished image in scene_cache, and otherwise prepares a
    // LayerDraw for each layer and paints them all. The result has a transparent background and no
    // camera; frame_image adds both. An empty work area gives a null image.
    scale = clamp(scale, MIN_SCALE, MAX_SCALE);
    const QRect canvas(0, 0, width, height);
    const QRect work = options.source_rect ? options.source_rect->intersected(canvas) : canvas;
    if (work.isEmpty()) return {};

    const QSet<QString>* exclude = options.exclude_layer_ids ? &*options.exclude_layer_ids : nullptr;
    const QSet<QString>* bypass = options.bypass_filter_layer_ids ? &*options.bypass_filter_layer_ids : nullptr;
    const std::vector<SelectedLayer> selected =
        select_layers(*this, frame, {exclude, bypass, options.include_text, true, options.reference_mode});

    // A live stroke changes its key without raising revisions, so a render
    // that shows it cannot be kept.
    const bool live_edit = _live_edit_depth > 0 && _live_edit_key.has_value();
    // Renders of a part of the canvas or with bypassed filters are not kept either, as the key has
    // no field for the rectangle. During a live stroke the result can still be kept if the
    // stroke's layer is excluded from it.
    const bool cacheable = !options.source_rect && !(bypass && !bypass->isEmpty()) &&
                           (!live_edit || (exclude && exclude->contains(_live_edit_key->layer_id)));

    SceneCacheKey key;
    if (cacheable) {
        // Each layer writes 26 parts: 14 single values and two transforms of six. The fixed fields
        // take 12, which leaves room for a few excluded ids. This only saves reallocations; a
        // longer key still works.
        KeyWriter writer(16 + selected.size() * 26);
        writer.number(places(scale, 4));
        writer.text(options.reference_mode);
        writer.flag(options.include_text);
        QStringList excluded = exclude ? QStringList(exclude->begin(), exclude->end()) : QStringList();
        // A QSet has no fixed order, so the ids are sorted to make equal sets give equal keys. The
        // count goes in front so that an excluded id cannot be mistaken for the field after it.
        excluded.sort();
        writer.number(excluded.size());
        for (const QString& id : excluded) writer.text(id);
        writer.number(static_cast<qint64>(selected.size()));
        // The frame number itself is not written, only the source frames and transforms it leads
        // to. Frames that show the same held drawings in the same places therefore share one
        // cached image.
        for (const SelectedLayer& item : selected) {
            const Layer& layer = *item.layer;
            writer.text(layer.id);
            writer.number(layer.revision);
            writer.number(frame_revision_of(*this, FrameKey{item.source_frame, layer.id}));
            writer.number(item.source_frame);
            writer.text(layer.layer_type);
            writer.number(places(item.opacity, 6));
            writer.text(layer.blend_mode);
            writer.text(layer.filter_name);
            writer.number(places(layer.filter_strength, 5));
            writer.text(layer.filter_color);
            writer.text(layer.color_adjustments.cache_key());
            writer.flag(item.bypassed);
            writer.transform(item.layer_state);
            writer.text(item.group ? item.group->id : QString());
            writer.number(item.group ? item.group->revision : 0);
            writer.transform(item.group_state);
        }
        writer.number(width);
        writer.number(height);
        writer.flag(low_memory_mode);
        writer.text(memory_pressure_level);
        writer.flag(colour_preview_active);
        writer.text(colour_preview_layer_id);
        writer.flag(options.interactive);
        key = writer.take();
        if (const QImage* hit = scene_cache.get(key)) return *hit;
    }

    // The size follows the work area, not the whole canvas. An area of 100 by 50 at scale 0.25
    // gives 25 by 12, since 12.5 is rounded to the even number.
    const QSize output_size(scaled_side(work.width(), scale), scaled_side(work.height(), scale));
    QImage output;
    if (colour_preview_active) {
        // A live preview replaces its last frame on every update: that entry
        // goes, and a frame no one holds any more is painted again.
        if (cacheable && _colour_preview_scene_key && !(*_colour_preview_scene_key == key))
            scene_cache.erase(*_colour_preview_scene_key);
        output = _take_colour_preview_buffer(output_size);
    } else {
        // A spare nobody else holds: painting it changes no image handed out.
        const auto spare = std::find_if(_spare_composites.begin(), _spare_composites.end(), [&](const QImage& image) {
            return image.size() == output_size && image.format() == argb32() && image.isDetached();
        });
        if (spare != _spare_composites.end()) {
            // Moved out and removed from the list, so that `output` is the only holder and
            // painting does not make Qt copy the pixels. Its old picture is still in there and is
            // cleared by the bands.
            output = std::move(*spare);
            _spare_composites.erase(spare);
        } else {
            output = QImage(output_size, argb32());
        }
    }
    const bool smooth = options.interactive || scale >= 0.75;
    const QSize canvas_size(width, height);
    const QRectF canvas_rectangle(0, 0, width, height);
    // Qt puts each later call before the earlier ones, so a point is first moved by the work
    // area's corner and then scaled. At scale 0.5 with the area starting at x = 100, canvas x =
    // 120 lands on (120 - 100) * 0.5 = 10.
    QTransform view;
    view.scale(scale, scale);
    view.translate(-work.x(), -work.y());
    // Every layer is made ready first (decodes, filters and masks use the
    // project's caches), then all are drawn in row bands of the output, each
    // band drawing the layers in order; the band clips keep the geometry.
    std::vector<LayerDraw> draws;
    draws.reserve(selected.size());
    {
        const DecodeBatch batch(*this);
        // Drawings not decoded yet are decoded side by side first; each
        // reaches the cache when its turn comes, as its own decode would.
        std::vector<FrameKey> full_keys;
        for (const SelectedLayer& item : selected) {
            // Must mirror the choice made in the loop below: text is rendered and interactive
            // reduced views use proxies, so neither needs a full-size decode.
            if (item.drawable && !item.is_text && !(options.interactive && scale < 0.98)) {
                full_keys.push_back(FrameKey{item.source_frame, item.layer->id});
            }
        }
        std::map<FrameKey, ImageHandle> ready = _decode_side_by_side(full_keys);
        for (const SelectedLayer& item : selected) {
            if (!item.drawable) continue;
            const Layer& layer = *item.layer;
            QImage image;
            bool reduced = false;
            if (item.is_text) {
                image = render_text_layer(layer, scale < 0.999 ? scale : 1.0);
            } else if (options.interactive && scale < 0.98) {
                image = decode_proxy(item.source_frame, layer.id, scale);
                reduced = true;
            } else {
                const FrameKey key{item.source_frame, layer.id};
                const auto found = ready.find(key);
                // If the drawing was not decoded ahead, an empty handle is passed and _decode_with
                // has to obtain the image itself.
                ImageHandle decoded_now = found != ready.end() ? std::move(found->second) : ImageHandle();
                if (const ImageHandle handle = _decode_with(key, std::move(decoded_now))) image = *handle;
            }
            if (image.isNull()) continue;
            // Only an image still at canvas size is reduced here; a proxy is already small. Being
            // reduced, it is later stretched over the canvas rectangle, which brings it back to
            // its proper place and size.
            if (!item.bypassed && needs_filter(layer) && scale < 0.999 && image.size() == canvas_size) {
                // The filter runs at output resolution.
                image = image
                            .scaled(scaled_side(width, scale), scaled_side(height, scale), Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation)
                            .convertToFormat(argb32());
                reduced = true;
            }
            const QTransform transform = combined_layer_transform(item, width, height, view);
            // Tried only where pixels map one to one, since the preview's rows are written at
            // whole-pixel positions. A null preview means that this way is not available, and the
            // layer goes on through the ordinary filter below.
            if (!item.bypassed && !reduced && colour_preview_direct_draw && moves_by_whole_pixels(transform)) {
                QImage preview = _reduced_colour_preview(image, layer, item.source_frame);
                if (!preview.isNull()) {
                    const double opacity = drawing_opacity(item);
                    if (!(opacity > 0.0)) continue;
                    // Worked out before the preview is moved into the draw, as its size is needed
                    // here.
                    auto stretch =
                        std::make_shared<const NearestStretch>(NearestStretch::between(preview.size(), image.size()));
                    draws.push_back({std::move(preview), opacity, _composition_mode(layer.blend_mode), transform, false,
                                     std::move(stretch), _mask_alpha_image(layer, image.size())});
                    continue;
                }
            }
            if (!item.bypassed) image = _apply_filter(image, layer, item.source_frame);
            // The mask comes after the filter, so it cuts the filtered picture and is not itself
            // altered by the filter.
            image = _apply_layer_mask(image, layer);
            if (image.isNull()) continue;
            const double opacity = drawing_opacity(item);
            if (!(opacity > 0.0)) continue;
            // The stretched flag is set for images smaller than the canvas: proxies, drawings
            // reduced for filtering, and text rendered below full scale.
            draws.push_back({std::move(image), opacity, _composition_mode(layer.blend_mode), transform,
                             reduced || (item.is_text && scale < 0.999), nullptr, QImage()});
        }
    }
    // Scaled and turned layers are filled with edges the rasterizer clips
    // to the band, which moves their antialiased edge by a level: those
    // composites stay on one painter.
    const bool whole_pixels = std::all_of(draws.begin(), draws.end(), [](const LayerDraw& draw) {
        return !draw.stretched && moves_by_whole_pixels(draw.transform);
    });
    // An unlimited row count keeps the whole output in one band. With no draws at all the test
    // above is true, and the bands merely clear the image.
    const int band_rows = whole_pixels ? COMPOSITE_BAND_ROWS : std::numeric_limits<int>::max();
    const QRect output_rect = output.rect();
    // Only the bottom draw can be written straight into the output, because nothing lies beneath
    // it to blend with. Any other mode or opacity has to go through the painter.
    const bool write_first = !draws.empty() && draws.front().stretch &&
                             draws.front().mode == QPainter::CompositionMode_SourceOver && draws.front().opacity == 1.0;
    // Taken once: bands share the pixels, and bits() is no call for several threads.
    uchar* const output_bits = write_first ? output.bits() : nullptr;
    const qsizetype stride = output.bytesPerLine();
    paint_in_bands(output, output_rect, band_rows, BandDevice::Clipped, [&](QPainter& painter) {
        // A painter with a clip has been given one band; without one it covers the whole output.
        // The rectangle is cut to the output because raw memory is written from it.
        const QRect band =
            painter.hasClipping() ? painter.clipBoundingRect().toAlignedRect() & output_rect : output_rect;
        // Each band clears its own rows: the frame starts transparent.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        std::size_t first_draw = 0;
        if (write_first) {
            const QRect written = write_stretched_rows(output_bits, stride, draws.front(), band);
            // Clears what the first draw did not cover. The painter is in Source mode here, which
            // replaces pixels; in SourceOver a transparent fill would leave the old picture of a
            // reused image standing.
            for (const QRect& rest : QRegion(band).subtracted(written)) painter.fillRect(rest, Qt::transparent);
            first_draw = 1;
        } else {
            painter.fillRect(output_rect, Qt::transparent);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        // Starts after the draw already written, if there was one. The order of the list is the
        // stacking order, so every band must keep to it.
        for (std::size_t i = first_draw; i < draws.size(); ++i) {
            const LayerDraw& draw = draws[i];
            painter.save();
            painter.setOpacity(draw.opacity);
            painter.setCompositionMode(draw.mode);
            painter.setTransform(draw.transform);
            if (draw.stretch) {
                draw_stretched_rows(painter, draw, band);
            } else if (draw.stretched) {
                painter.drawImage(canvas_rectangle, draw.image);
            } else {
                painter.drawImage(QPoint(0, 0), draw.image);
            }
            painter.restore();
        }
    });
    // Drops the references to the layer images first, so that trimming the decoded cache can
    // really free their memory.
    draws.clear();
    _trim_decoded_cache(frame);

    if (colour_preview_active) {
        _keep_colour_preview_buffer(output);
    } else {
        if (_spare_composites.size() >= SPARE_COMPOSITES) _spare_composites.erase(_spare_composites.begin());
        // The spare shares its pixels with the returned image and perhaps with the cache entry. It
        // can be reused only once those have gone, which is what the isDetached test above waits
        // for.
        _spare_composites.push_back(output);
    }
    if (cacheable) {
        // Remembered so that the next preview update can remove this entry before it takes the
        // buffer again.
        if (colour_preview_active) _colour_preview_scene_key = key;
        scene_cache.put(key, output, output.sizeInBytes());
        _trim_scene_cache();
    }
    return output;
}

// ---- Camera-ready frames -----------------------------------------------------

QImage RasterProject::frame_image(int frame, double scale, bool force_background, const FrameImageOptions& options) {
    // Has two ways to a finished frame. With off-canvas content the layers are painted straight
    // through the camera, because tiles beyond the canvas may come into view; otherwise the
    // canvas-sized result of composite is reused and only background and camera are added. Both
    // keep their output in scene_cache.
    scale = clamp(scale, MIN_SCALE, MAX_SCALE);
    const QString reference_mode = options.reference_mode.isEmpty() ? QStringLiteral("all") : options.reference_mode;
    const int output_width = scaled_side(width, scale);
    const int output_height = scaled_side(height, scale);
    const bool transparent = transparent_background && !force_background;
    auto filled_output = [&] {
        QImage output(output_width, output_height, argb32());
        if (transparent) {
            output.fill(Qt::transparent);
        } else {
            output.fill(QColor(_valid_color(background_color, QStringLiteral("#FFFFFF"))));
        }
        return output;
    };
    const CameraState camera = (camera_enabled ? camera_state(frame) : CameraState()).normalized();
    // Shared by both cache keys, so a new setting that affects the output needs to be added in one
    // place only.
    auto write_output_fields = [&](KeyWriter& writer) {
        writer.number(output_width);
        writer.number(output_height);
        writer.flag(force_background);
        writer.flag(transparent_background);
        writer.text(background_color);
        writer.text(reference_mode);
        writer.flag(options.include_text);
        writer.flag(options.interactive);
        writer.flag(camera_enabled);
        writer.number(places(camera.pan_x(), 4));
        writer.number(places(camera.pan_y(), 4));
        writer.number(places(camera.zoom(), 6));
        writer.number(places(camera.rotation(), 5));
    };

    if (has_offcanvas(frame)) {
        // The layers are painted directly, so the key covers what they show.
        KeyWriter writer(24 + layers.size() * 16);
        // The leading text keeps the two kinds of output key apart within the one cache.
        writer.text(QStringLiteral("frame-output-offcanvas"));
        writer.number(frame);
        writer.number(places(scale, 4));
        write_output_fields(writer);
        writer.number(offcanvas_revision);
        writer.flag(colour_preview_active);
        writer.text(colour_preview_layer_id);
        for (const auto& item : layers) {
            const Layer& layer = *item;
            if (!effective_layer_visible(layer)) continue;
            const std::optional<int> held = source_frame(layer.id, frame);
            writer.text(layer.id);
            writer.number(layer.revision);
            // A layer that holds no drawing writes an empty text instead of a number, so it cannot
            // match a layer that holds some frame.
            if (held) {
                writer.number(*held);
            } else {
                writer.none();
            }
            writer.number(frame_revision_of(*this, FrameKey{held.value_or(frame), layer.id}));
            writer.transform(layer_transform_state(layer.id, frame));
            writer.text(layer.group_id);
            const LayerGroup* owner = layer.group_id.isEmpty() ? nullptr : group(layer.group_id);
            writer.number(owner ? owner->revision : 0);
            writer.transform(owner ? group_transform_state(owner->id, frame) : LayerTransformState());
        }
        SceneCacheKey key = writer.take();
        if (const QImage* hit = scene_cache.get(key)) return *hit;

        QImage output = filled_output();
        {
            QPainter painter(&output);
            const bool smooth = scale >= 0.75;
            painter.setRenderHint(QPainter::Antialiasing, smooth);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
            painter.setClipRect(output.rect());
            painter.scale(scale, scale);
            // Combined with the scale already set, the camera acts first, in canvas pixels, and
            // the result is then scaled to the output.
            if (camera_enabled) painter.setTransform(camera_qtransform(frame), true);
            paint_scene_layers(painter, frame, {reference_mode, options.include_text, std::nullopt, std::nullopt});
        }
        scene_cache.put(key, output, output.sizeInBytes());
        _trim_scene_cache();
        return output;
    }

    CompositeOptions scene_options;
    scene_options.reference_mode = reference_mode;
    scene_options.include_text = options.include_text;
    scene_options.interactive = options.interactive;
    const QImage scene = composite(frame, scale, scene_options);

    // An unchanged scene is the same cached image with the same cache key.
    KeyWriter writer(16);
    writer.text(QStringLiteral("frame-output"));
    writer.number(scene.cacheKey());
    write_output_fields(writer);
    SceneCacheKey key = writer.take();
    if (const QImage* hit = scene_cache.get(key)) return *hit;

    QImage output = filled_output();
    {
        QPainter painter(&output);
        const bool smooth = options.interactive || scale >= 0.75;
        painter.setRenderHint(QPainter::Antialiasing, smooth);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        painter.setClipRect(output.rect());
        if (camera_enabled) {
            // The camera is defined in canvas pixels and acts on the scaled scene.
            painter.scale(scale, scale);
            // Between the two scalings the camera sees canvas pixels. At scale 0.5 a scene pixel
            // at 50 becomes 100, a camera that shifts it by 10 makes it 110, and it lands at 55 in
            // the output.
            painter.setTransform(camera_qtransform(frame), true);
            painter.scale(1.0 / scale, 1.0 / scale);
        }
        painter.drawImage(QPoint(0, 0), scene);
    }
    scene_cache.put(key, output, output.sizeInBytes());
    _trim_scene_cache();
    return output;
}

QImage RasterProject::export_frame_image(int frame, bool force_background) {
    return frame_image(frame, 1.0, force_background, {QStringLiteral("all"), true, false});
}

// ---- Direct painting ---------------------------------------------------------

void RasterProject::paint_scene_layers(QPainter& painter, int frame, const PaintSceneOptions& options) {
    // Paints onto the caller's painter without building a scene image, so each layer blends
    // directly with what is already there. Each layer's changes to the painter are undone before
    // the next. Without an exposed rectangle nothing is left out for lying outside the view.
    std::optional<QRectF> exposed;
    if (options.exposed_rect) exposed = options.exposed_rect->intersected(workspace_rect());
    const QSet<QString>* bypass = options.bypass_filter_layer_ids ? &*options.bypass_filter_layer_ids : nullptr;
    const std::vector<SelectedLayer> selected =
        select_layers(*this, frame, {nullptr, bypass, options.include_text, false, options.reference_mode});

    const QRectF canvas = canvas_rect();
    std::optional<QPainterPath> outside;
    auto outside_path = [&]() -> const QPainterPath& {
        // Built on first use and then shared by all layers: the workspace with the canvas cut out,
        // so that tiles draw only around the canvas and do not cover the canvas image.
        if (!outside) {
            QPainterPath workspace;
            workspace.addRect(workspace_rect());
            QPainterPath inner;
            inner.addRect(canvas);
            outside = workspace.subtracted(inner);
        }
        return *outside;
    };

    for (const SelectedLayer& item : selected) {
        if (!item.drawable) continue;
        const double opacity = drawing_opacity(item);
        if (!(opacity > 0.0)) continue;
        const Layer& layer = *item.layer;

        bool draw_canvas = true;
        std::optional<QRectF> tile_area;
        if (exposed) {
            const QTransform mapping = effective_layer_qtransform(layer.id, frame);
            // The canvas image is skipped when its transformed outline misses the exposed area;
            // its tiles may still be visible and are looked up separately.
            draw_canvas = mapping.mapRect(canvas).intersects(*exposed);
            if (mapping.isIdentity()) {
                tile_area = *exposed;
            } else {
                bool invertible = false;
                // Tiles are chosen in the layer's own coordinates, so the exposed area is mapped
                // back. If the transform has no inverse, for instance with a scale of zero, no
                // area is passed.
                const QTransform inverse = mapping.inverted(&invertible);
                if (invertible) tile_area = inverse.mapRect(*exposed);
            }
        }

        // Also restores the painter when the loop moves on early or a decode throws. The tile
        // state further down is nested in this one and ends first.
        const PainterState layer_state(painter);
        painter.setOpacity(opacity);
        painter.setCompositionMode(_composition_mode(layer.blend_mode));
        combine_layer_transforms(painter, item, width, height);

        if (item.is_text) {
            if (draw_canvas) painter.drawImage(QPoint(0, 0), render_text_layer(layer, 1.0));
            continue;
        }
        if (draw_canvas) {
            QImage image;
            if (const ImageHandle handle = decode(item.source_frame, layer.id)) image = *handle;
            if (!item.bypassed) image = _apply_filter(image, layer, item.source_frame);
            image = _apply_layer_mask(image, layer);
            if (!image.isNull()) painter.drawImage(QPoint(0, 0), image);
        }
        const std::vector<OffcanvasTileImage> tiles = display_offcanvas_tiles(frame, layer.id, tile_area);
        if (tiles.empty()) continue;
        const PainterState tile_state(painter);
        // Set after the layer's transform, so the hole follows the canvas as this layer sees it.
        // Intersecting keeps any clip the caller has set.
        painter.setClipPath(outside_path(), Qt::IntersectClip);
        for (const OffcanvasTileImage& tile : tiles) {
            QImage image = tile.image;
            if (!item.bypassed) {
                // The extra text names the tile, such as "offcanvas:-1:0", because layer and
                // source frame alone are the same for all tiles of one drawing.
                image = _apply_filter(image, layer, item.source_frame,
                                      QStringLiteral("offcanvas:%1:%2").arg(tile.tile_x).arg(tile.tile_y));
            }
            // Tile numbers count from the canvas origin and may be negative: with 256-pixel tiles,
            // tile -1 starts at -256.
            painter.drawImage(QPointF(double(tile.tile_x) * TILE_SIZE, double(tile.tile_y) * TILE_SIZE), image);
        }
    }
    _trim_offcanvas_cache(frame);
}

// ---- Single layers -----------------------------------------------------------

QImage RasterProject::render_single_layer_frame(int frame, const QString& layer_id) {
    // Returned by every exit, so the caller gets an image of canvas size even for an unknown layer
    // or a frame with no drawing. Blend mode and the layer's fixed opacity are left to the caller;
    // filter, mask and transforms are applied here.
    QImage output = transparent_canvas(width, height);
    Layer* target = layer(layer_id);
    if (!target) return output;
    SelectedLayer item;
    item.layer = target;
    item.is_text = target->layer_type == TEXT_TYPE;
    if (item.is_text) {
        item.source_frame = frame_start;
    } else {
        const std::optional<int> held = source_frame(layer_id, frame);
        if (!held) return output;
        item.source_frame = *held;
    }
    item.layer_state = layer_transform_state(layer_id, frame);
    item.group = target->group_id.isEmpty() ? nullptr : group(target->group_id);
    if (item.group) item.group_state = group_transform_state(item.group->id, frame);

    QImage image;
    if (item.is_text) {
        image = render_text_layer(*target, 1.0);
    } else {
        if (const ImageHandle handle = decode(item.source_frame, layer_id)) image = *handle;
        image = _apply_layer_mask(_apply_filter(image, *target, item.source_frame), *target);
    }
    if (image.isNull()) return output;
    QPainter painter(&output);
    painter.setRenderHint(QPainter::Antialiasing, true);
    combine_layer_transforms(painter, item, width, height);
    painter.drawImage(QPoint(0, 0), image);
    // Ended explicitly, because the painter's own destructor would run only after the return value
    // has been formed.
    painter.end();
    return output;
}

bool RasterProject::merge_layer_down(const QString& layer_id) {
    Layer* top = layer(layer_id.isEmpty() ? active_layer_id : layer_id);
    if (!top) return false;
    const int index = layer_index(top->id);
    // The bottom layer has nothing beneath it to merge into, and an unknown index is refused by
    // the same test.
    if (index <= 0) return false;
    Layer* bottom = layers[static_cast<std::size_t>(index - 1)].get();
    if (top->layer_type != QLatin1String("raster") || bottom->layer_type != QLatin1String("raster")) return false;
    // The ids are copied because delete_layers removes the upper layer below, after which `top`
    // must not be used.
    const QString top_id = top->id;
    const QString bottom_id = bottom->id;

    std::vector<int> frames = _sorted_layer_keys(bottom_id);
    const std::vector<int>& top_frames = _sorted_layer_keys(top_id);
    // The merged layer needs a key wherever either layer changes: keys 1 and 5 below with 3 above
    // give 1, 3 and 5.
    frames.insert(frames.end(), top_frames.begin(), top_frames.end());
    std::sort(frames.begin(), frames.end());
    frames.erase(std::unique(frames.begin(), frames.end()), frames.end());
    if (frames.empty()) frames.push_back(current_frame);

    // Latest first: a merged key is written only after every frame that could
    // still read the lower layer's original drawing through it is rendered.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        // Take a lower key at 1 and upper keys at 1 and 3. Frame 3 still shows the lower drawing
        // of 1, so it is rendered first. Had frame 1 been written first, frame 3 would contain the
        // upper drawing of frame 1 as well.
        const int frame = *it;
        const QImage lower = render_single_layer_frame(frame, bottom_id);
        const QImage upper = render_single_layer_frame(frame, top_id);
        auto merged = std::make_shared<QImage>(transparent_canvas(width, height));
        {
            QPainter painter(merged.get());
            painter.setOpacity(clamp(bottom->opacity, 0.0, 1.0));
            painter.setCompositionMode(_composition_mode(bottom->blend_mode));
            painter.drawImage(QPoint(0, 0), lower);
            painter.setOpacity(clamp(top->opacity, 0.0, 1.0));
            painter.setCompositionMode(_composition_mode(top->blend_mode));
            painter.drawImage(QPoint(0, 0), upper);
        }
        const FrameKey key{frame, bottom_id};
        _keyframe_set(bottom_id).add(frame);
        const bool visible = image_has_visible_alpha(*merged);
        // Visibility and size are read before the move, since `merged` is empty afterwards.
        const std::int64_t bytes = merged->sizeInBytes();
        decoded.put(key, std::move(merged), bytes);
        // The stored drawing is out of date from here on. It is removed from the encoded store,
        // and the key is marked dirty because its current pixels are now in the decoded cache.
        encoded.remove(key);
        dirty.insert(key);
        if (visible) {
            nonempty.insert(key);
        } else {
            nonempty.erase(key);
        }
        touch_frame(frame, bottom_id);
    }

    // Filter, mask and transforms of layer and group, along with opacity and blend mode, are reset
    // because the new drawings already contain them; leaving them set would apply them a second
    // time.
    bottom->opacity = 1.0;
    bottom->blend_mode = QStringLiteral("Normal");
    bottom->filter_name = NO_FILTER;
    bottom->color_adjustments = ColorAdjustments();
    layer_transform_keys[bottom_id] = {{frame_start, LayerTransformState()}};
    layer_interpolation[bottom_id] = QString::fromLatin1(DEFAULT_INTERPOLATION);
    bottom->group_id.clear();
    // Looked up before the entries are erased. The revision is raised only if there was a mask, so
    // that results made with it are no longer matched.
    const bool had_mask = layer_masks.count(bottom_id) != 0 || layer_mask_archive_entries.count(bottom_id) != 0;
    layer_masks.erase(bottom_id);
    layer_mask_archive_entries.erase(bottom_id);
    if (had_mask) ++layer_mask_revisions[bottom_id];
    bottom->mask_enabled = true;
    bottom->mask_inverted = false;
    touch_layer(bottom_id);

    // Comes after the loop, which still needs the upper layer's drawings. The lower layer is then
    // made active, as the upper one may have been the active layer.
    delete_layers({top_id});
    active_layer_id = bottom_id;
    active_group_id.clear();
    scene_cache.clear();
    modified = true;
    return true;
}

}  // namespace ov
