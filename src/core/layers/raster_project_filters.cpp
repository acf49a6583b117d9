// RasterProject: layer filters over colour-adjusted images, their cache, and the
// reduced-resolution colour preview.

#include <QColor>
#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>

#include "core/layers/nearest_stretch.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Runs a layer's colour adjustments and then its filter over an image, and keeps the results in
// filter_cache under keys that carry the layer's and drawing's revisions. While a colour preview
// is active for the layer, a shrunken image is filtered instead. _apply_filter then stretches that
// result back to full size into a recycled buffer, while _reduced_colour_preview hands it out
// unstretched. NearestStretch holds the row and column maps of the same stretch, so a reduced
// image can be written strip by strip. The buffer pool relies on QImage's reference counts: a
// buffer is painted again only once nothing else holds it.
constexpr int NOISE_TILE_SIZE = 64;
constexpr std::uint32_t NOISE_SEED = 184189;
constexpr int LOW_MEMORY_PREVIEW_LIMIT = 640;

// Lets values that differ only by rounding noise share a cache key: 0.33333333 becomes 3333.3333,
// then 3333, then 0.3333.
double rounded4(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

// A deep copy in the working format, safe to paint into.
QImage paintable_copy(const QImage& image) {
    return image.format() == argb32() ? image.copy() : image.convertToFormat(argb32());
}

// A new QImage has undefined pixels, so it must be filled before anything is blended onto it.
QImage transparent_like(const QImage& image) {
    QImage out(image.size(), argb32());
    out.fill(Qt::transparent);
    return out;
}

// The given alpha replaces whatever alpha the named colour had; it is clamped because Qt accepts
// only 0 to 1.
QColor colour_with_alpha(const QString& name, double alpha) {
    QColor colour(_valid_color(name, QStringLiteral("#F3B43F")));
    colour.setAlphaF(static_cast<float>(clamp(alpha, 0.0, 1.0)));
    return colour;
}

// The painter detaches the image first, so other QImages that shared its pixels keep theirs
// unchanged.
void fill_in_mode(QImage& image, const QBrush& brush, QPainter::CompositionMode mode, double opacity = 1.0) {
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.fillRect(image.rect(), brush);
}

}  // namespace

// Cleared, then drawn under the true matrix by one painter (clipped bands
// would round the nearest sample differently at their edges).
void fast_scale_into(QImage& target, const QImage& source) {
    // The source is blended over the target, so old pixels of a reused buffer would show through
    // its transparent parts without this.
    target.fill(0);
    // The casts keep the division from truncating. The source must not be empty, since its sides
    // are the divisors.
    const QTransform scaling = QTransform::fromScale(static_cast<double>(target.width()) / source.width(),
                                                     static_cast<double>(target.height()) / source.height());
    QPainter painter(&target);
    painter.setTransform(QImage::trueMatrix(scaling, source.width(), source.height()));
    // No smoothing hint is set, so each sample is taken whole and never mixed with its neighbours;
    // stretch_indices depends on that to read its indices back.
    painter.drawImage(QPoint(0, 0), source);
}

namespace {

// The source index each target pixel of a one-pixel-thin stretch takes:
// opaque probe pixels carry their own index, and a drawn opaque pixel
// arrives unchanged.
std::vector<int> stretch_indices(int source_length, int target_length, bool along_rows) {
    QImage probe(along_rows ? QSize(source_length, 1) : QSize(1, source_length), argb32());
    for (int i = 0; i < source_length; ++i) {
        // The index sits in the 24 colour bits under a full alpha: source pixel 300 is stored as
        // 0xff00012c.
        probe.setPixel(along_rows ? i : 0, along_rows ? 0 : i, 0xff000000u | static_cast<quint32>(i));
    }
    QImage target(along_rows ? QSize(target_length, 1) : QSize(1, target_length), argb32());
    fast_scale_into(target, probe);
    std::vector<int> indices(static_cast<std::size_t>(target_length));
    for (int i = 0; i < target_length; ++i) {
        const QRgb pixel = target.pixel(along_rows ? i : 0, along_rows ? 0 : i);
        const int index = static_cast<int>(pixel & 0xffffffu);
        // A target pixel the drawing did not reach is still cleared, so its alpha is 0 and it
        // becomes -1. The range check keeps a bad index from ever reaching the source rows.
        indices[static_cast<std::size_t>(i)] = qAlpha(pixel) == 255 && index < source_length ? index : -1;
    }
    return indices;
}

// The layer's colour adjustments and filter over `source`, never painting into it.
QImage filtered_pixels(RasterProject& project, const QImage& source, const Layer& layer) {
    // A stored strength outside 0 to 1 is pulled back, so the opacities computed from it below
    // stay in range.
    const double s = clamp(layer.filter_strength, 0.0, 1.0);

    QImage adjusted = apply_color_adjustments(source, layer.color_adjustments);
    const QString& name = layer.filter_name;
    // Blur, Glow and Shadow only read the adjusted image; every other filter
    // paints into it or gives it back, so it must not be the caller's.
    const bool reads_only =
        name == QLatin1String("Blur") || name == QLatin1String("Glow") || name == QLatin1String("Shadow");
    // Equal cache keys mean both QImages share the same pixel data, so the adjustments gave the
    // source itself back.
    if (!reads_only && adjusted.cacheKey() == source.cacheKey()) adjusted = paintable_copy(source);

    // Shares the adjusted pixels until a painter opens on the result and detaches it.
    QImage result = adjusted;
    if (name == QLatin1String("Blur")) {
        result = RasterProject::_blur_image(adjusted, s);
    } else if (name == QLatin1String("Glow")) {
        // The floor keeps a halo at strength 0, where the blur would otherwise return a plain
        // copy.
        QImage glow = RasterProject::_blur_image(adjusted, std::max(0.15, s));
        // SourceIn swaps the blurred colours for the filter colour and keeps the blurred coverage.
        // The alpha runs from 0.25 to 0.8, with 0.525 at half strength.
        fill_in_mode(glow, colour_with_alpha(layer.filter_color, 0.25 + 0.55 * s), QPainter::CompositionMode_SourceIn);
        // A fresh canvas lets the halo go down first and the drawing on top of it.
        result = transparent_like(adjusted);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(0, 0, glow);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, adjusted);
    } else if (name == QLatin1String("Shadow")) {
        QImage shadow = RasterProject::_blur_image(adjusted, std::max(0.12, 0.8 * s));
        // The blurred shape turns black with an alpha from 80 to 200; half strength gives 140.
        fill_in_mode(shadow, QColor(0, 0, 0, static_cast<int>(80.0 + 120.0 * s)), QPainter::CompositionMode_SourceIn);
        // The shift grows from 3 pixels at strength 0 through 11 at one half to 19 at full
        // strength. The canvas keeps its size, so a shadow pushed past the right or bottom edge is
        // cut off.
        const int offset = std::max(2, round_half_even(3.0 + 16.0 * s));
        result = transparent_like(adjusted);
        QPainter painter(&result);
        painter.drawImage(offset, offset, shadow);
        painter.drawImage(0, 0, adjusted);
    } else if (name == QLatin1String("Color Tint")) {
        // SourceAtop leaves the alpha of the drawing as it is, so transparent areas take no tint.
        // The tint's own alpha runs from 0.1 to 0.9.
        fill_in_mode(result, colour_with_alpha(layer.filter_color, 0.1 + 0.8 * s),
                     QPainter::CompositionMode_SourceAtop);
    } else if (name == QLatin1String("Noise")) {
        // The tile belongs to the project and is built once, which is why the project is passed
        // in. Half strength lays it on at an opacity of 0.11.
        fill_in_mode(result, project._noise_brush(), QPainter::CompositionMode_Overlay, 0.22 * s);
    } else if (name == QLatin1String("Line Sharpen")) {
        // Multiplying the drawing by itself darkens its middle tones and leaves opaque white
        // alone. Both passes read this untouched copy, so the second does not pick up what the
        // first painted.
        const QImage base = adjusted.copy();
        const QImage soft = RasterProject::_blur_image(base, 0.1 + 0.2 * s);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setOpacity(0.15 + 0.35 * s);
        painter.drawImage(0, 0, base);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(0.08 + 0.18 * s);
        painter.drawImage(0, 0, soft);
    }
    // "Opacity FX" acts on the layer's opacity, and unknown names do nothing.
    return result;
}

// The same over the image shrunk by `preview_scale` with a fast scale.
QImage reduced_filtered_pixels(RasterProject& project, const QImage& image, const Layer& layer, double preview_scale) {
    // The sides are rounded separately and never fall below one pixel, so a very thin image still
    // gives a valid size.
    const int w = std::max(1, round_half_even(image.width() * preview_scale));
    const int h = std::max(1, round_half_even(image.height() * preview_scale));
    return filtered_pixels(project, image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation), layer);
}

// Full-size images the pool may hold at once; beyond this the one kept longest is let go.
constexpr std::size_t COLOUR_PREVIEW_BUFFERS = 4;

}  // namespace

// The maps are read off probes drawn by fast_scale_into itself, so they repeat its rounding
// exactly instead of computing it a second way. The cost follows the side lengths, not the area.
NearestStretch NearestStretch::between(const QSize& source, const QSize& target) {
    NearestStretch stretch;
    stretch.source_size = source;
    stretch.target_size = target;
    // A pure scale samples columns and rows independently of each other.
    stretch.columns = stretch_indices(source.width(), target.width(), true);
    stretch.rows = stretch_indices(source.height(), target.height(), false);
    return stretch;
}

// Writes the part of the stretched image whose top left corner is at (left, first). The strip must
// lie inside target_size, the source must have source_size, and both must hold 32-bit pixels, as
// the rows are read as QRgb.
void NearestStretch::write_rows(const QImage& source, int first, int left, QImage& strip) const {
    const int count = strip.width();
    const int* columns_from = columns.data() + left;
    for (int y = 0; y < strip.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(strip.scanLine(y));
        const int row = rows[static_cast<std::size_t>(first + y)];
        // When enlarging, neighbouring rows often share a source row: for a row map of 0, 0, 1, 1
        // the second and fourth rows are copies of the one above. The strip's first row has none
        // above it to copy.
        if (y > 0 && row == rows[static_cast<std::size_t>(first + y - 1)]) {
            std::copy_n(reinterpret_cast<const QRgb*>(strip.constScanLine(y - 1)), count, out);
            continue;
        }
        // Unmapped rows and columns become transparent, as the cleared target of fast_scale_into
        // would leave them.
        if (row < 0) {
            std::fill_n(out, count, QRgb(0));
            continue;
        }
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(row));
        for (int x = 0; x < count; ++x) {
            const int column = columns_from[x];
            out[x] = column < 0 ? QRgb(0) : in[column];
        }
    }
}

// The pixels of the returned image are undefined or left from an earlier preview, so the caller
// must overwrite them all.
QImage RasterProject::_take_colour_preview_buffer(const QSize& size) {
    for (auto it = _colour_preview_buffers.begin(); it != _colour_preview_buffers.end(); ++it) {
        // Detached: nothing outside the pool holds it, so painting it changes no one's image.
        if (it->size() != size || it->format() != argb32() || !it->isDetached()) continue;
        // Moved out rather than copied: a second reference in the pool would make the first
        // painter detach and copy the whole image.
        QImage buffer = std::move(*it);
        _colour_preview_buffers.erase(it);
        return buffer;
    }
    return QImage(size, argb32());
}

// Keeps a reference, not a copy. The image usually is still in the filter cache and with the
// caller at this point, and becomes reusable once they let it go.
void RasterProject::_keep_colour_preview_buffer(const QImage& image) {
    if (!colour_preview_active || image.isNull()) return;
    if (_colour_preview_buffers.size() >= COLOUR_PREVIEW_BUFFERS)
        _colour_preview_buffers.erase(_colour_preview_buffers.begin());
    _colour_preview_buffers.push_back(image);
}

// Frees only what the pool alone holds; an image still used elsewhere lives on through its other
// references.
void RasterProject::_release_colour_preview_buffers() {
    _colour_preview_buffers.clear();
    _colour_preview_scene_key.reset();
}

QImage RasterProject::_blur_image(const QImage& image, double amount) {
    // Written as a negated comparison so that a NaN amount also ends here. The deep copy gives
    // callers pixels of their own to paint into.
    if (image.isNull() || !(amount > 0.01)) return image.copy();
    // Shrinking and enlarging again with smoothing does the blur. An amount of 0.5 gives 1/6, so
    // 1920 pixels shrink to 320; the lower bound 0.08 takes over for amounts above 1.15.
    const double factor = clamp(1.0 / (1.0 + 10.0 * amount), 0.08, 0.85);
    const int small_width = std::max(1, static_cast<int>(image.width() * factor));
    const int small_height = std::max(1, static_cast<int>(image.height() * factor));
    const QImage small = image.scaled(small_width, small_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(argb32());
}

// The fixed seed gives the same grain in each run, and the brush repeats the tile across the whole
// area it fills.
QBrush RasterProject::_noise_brush() {
    if (_noise_tile.isNull()) {
        QImage tile(NOISE_TILE_SIZE, NOISE_TILE_SIZE, argb32());
        // The engine's output is fixed by the standard; a distribution's is not.
        std::mt19937 generator(NOISE_SEED);
        for (int y = 0; y < NOISE_TILE_SIZE; ++y) {
            auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < NOISE_TILE_SIZE; ++x) {
                // The top eight of the generator's 32 bits give a grey from 0 to 255.
                const int grey = static_cast<int>(generator() >> 24);
                row[x] = qRgb(grey, grey, grey);
            }
        }
        _noise_tile = tile;
    }
    // An image brush needs no window system, unlike a pixmap brush.
    return QBrush(_noise_tile);
}

// An empty id means the layer already being previewed. Repeated calls with the same state change
// nothing and leave the filter cache alone.
void RasterProject::set_colour_preview(bool active, const QString& layer_id) {
    const QString target = layer_id.isEmpty() ? colour_preview_layer_id : layer_id;
    const bool change = active != colour_preview_active || (active && target != colour_preview_layer_id);
    colour_preview_active = active;
    colour_preview_layer_id = active ? target : QString();
    if (!active) _release_colour_preview_buffers();
    if (!change) return;
    // The target was read before the stored id was cleared, so switching off with an empty id
    // still drops the entries of the layer that was previewed.
    if (!target.isEmpty())
        invalidate_layer_filter_cache(target);
    else
        filter_cache.clear();
}

double RasterProject::_colour_preview_scale(const QImage& image, const Layer& layer) const {
    if (!colour_preview_active || colour_preview_layer_id != layer.id || layer.color_adjustments.is_identity())
        return 1.0;
    // With a limit of 640, a 1920 by 1080 image gives 1/3 and is filtered at 640 by 360. A
    // 500-pixel image would give 1.28 and is capped at 1, so the preview never enlarges.
    const int limit = low_memory_mode ? LOW_MEMORY_PREVIEW_LIMIT : colour_preview_max_dimension;
    return std::min(1.0, limit / static_cast<double>(std::max({1, image.width(), image.height()})));
}

// Holds what the filtered pixels depend on, so an edit that raises either revision misses the old
// entry. Strength and scale are rounded for the key only; the filter works with the unrounded
// values.
FilterCacheKey RasterProject::_filter_cache_key(const QImage& image, const Layer& layer, int source_frame,
                                                double preview_scale, const QString& cache_suffix) {
    return FilterCacheKey{source_frame,
                          layer.id,
                          layer.revision,
                          _frame_revision(FrameKey{source_frame, layer.id}),
                          image.width(),
                          image.height(),
                          layer.filter_name,
                          rounded4(layer.filter_strength),
                          layer.filter_color,
                          layer.color_adjustments.cache_key(),
                          rounded4(preview_scale),
                          cache_suffix};
}

// Gives a null image when the caller has nothing to stretch itself. The "reduced" suffix keeps
// these small images apart from full-size results for the same layer and frame.
QImage RasterProject::_reduced_colour_preview(const QImage& image, const Layer& layer, int source_frame) {
    if (image.isNull() || (layer.filter_name == QLatin1String("None") && layer.color_adjustments.is_identity()))
        return {};
    const double preview_scale = _colour_preview_scale(image, layer);
    // The same threshold as in _apply_filter, so both agree on when a preview is reduced.
    if (!(preview_scale < 0.999)) return {};
    const FilterCacheKey key = _filter_cache_key(image, layer, source_frame, preview_scale, QStringLiteral("reduced"));
    QImage result;
    if (const QImage* cached = filter_cache.get(key)) {
        result = *cached;
    } else {
        result = reduced_filtered_pixels(*this, image, layer, preview_scale);
        // The local image holds its own reference, so the result stays valid even if the trim
        // drops the entry just added.
        filter_cache.put(key, result, result.sizeInBytes());
        _trim_filter_cache();
    }
    // Other forms are stretched by QImage::scaled, whose rows are not ours to draw.
    if (result.size() == image.size() || result.format() != argb32() || result.devicePixelRatio() != 1.0) return {};
    return result;
}

// A layer with no filter and no adjustments gets its input back, sharing pixels and using no cache
// space.
QImage RasterProject::_apply_filter(const QImage& image, const Layer& layer, int source_frame,
                                    const QString& cache_suffix) {
    if (image.isNull() || (layer.filter_name == QLatin1String("None") && layer.color_adjustments.is_identity()))
        return image;
    const double preview_scale = _colour_preview_scale(image, layer);
    const FilterCacheKey key = _filter_cache_key(image, layer, source_frame, preview_scale, cache_suffix);
    if (const QImage* cached = filter_cache.get(key)) return *cached;

    QImage result;
    if (preview_scale < 0.999) {
        result = reduced_filtered_pixels(*this, image, layer, preview_scale);
    } else {
        result = filtered_pixels(*this, image, layer);
    }
    // Only the reduced path is expected to change the size; a full-size result goes straight to
    // the cache.
    if (result.size() != image.size()) {
        if (result.format() == argb32() && result.devicePixelRatio() == 1.0) {
            // Each update of a live preview fills a full-size image again:
            // painting into a kept one spares mapping fresh memory.
            QImage full = _take_colour_preview_buffer(image.size());
            fast_scale_into(full, result);
            full.setColorSpace(result.colorSpace());
            result = full;
            // The pool, the cache and the caller now share this image, and the detached check
            // keeps it from being painted over until the other two release it.
            _keep_colour_preview_buffer(result);
        } else {
            result =
                result.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(argb32());
        }
    }

    filter_cache.put(key, result, result.sizeInBytes());
    _trim_filter_cache();
    return result;
}

}  // namespace ov
