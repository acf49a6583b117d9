// RasterProject: layer filters over colour-adjusted images, their cache, and the
// reduced-resolution colour preview.

#include <QColor>
#include <QColorSpace>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <random>

#include "core/layers/raster_project.h"
#include "core/numeric.h"

namespace ov {

namespace {

constexpr int NOISE_TILE_SIZE = 64;
constexpr std::uint32_t NOISE_SEED = 184189;
constexpr int LOW_MEMORY_PREVIEW_LIMIT = 640;

double rounded4(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

// A deep copy in the working format, safe to paint into.
QImage paintable_copy(const QImage& image) {
    return image.format() == argb32() ? image.copy() : image.convertToFormat(argb32());
}

QImage transparent_like(const QImage& image) {
    QImage out(image.size(), argb32());
    out.fill(Qt::transparent);
    return out;
}

QColor colour_with_alpha(const QString& name, double alpha) {
    QColor colour(_valid_color(name, QStringLiteral("#F3B43F")));
    colour.setAlphaF(static_cast<float>(clamp(alpha, 0.0, 1.0)));
    return colour;
}

void fill_in_mode(QImage& image, const QBrush& brush, QPainter::CompositionMode mode, double opacity = 1.0) {
    QPainter painter(&image);
    painter.setCompositionMode(mode);
    painter.setOpacity(opacity);
    painter.fillRect(image.rect(), brush);
}

// The source stretched over the whole target exactly as QImage::scaled does
// with FastTransformation for a paintable format: cleared, then drawn under
// the same true matrix by one painter (clipped bands would round the nearest
// sample differently at their edges).
void fast_scale_into(QImage& target, const QImage& source) {
    target.fill(0);
    const QTransform scaling = QTransform::fromScale(static_cast<double>(target.width()) / source.width(),
                                                     static_cast<double>(target.height()) / source.height());
    QPainter painter(&target);
    painter.setTransform(QImage::trueMatrix(scaling, source.width(), source.height()));
    painter.drawImage(QPoint(0, 0), source);
}

constexpr std::size_t COLOUR_PREVIEW_BUFFERS = 4;

}  // namespace

QImage RasterProject::_take_colour_preview_buffer(const QSize& size) {
    for (auto it = _colour_preview_buffers.begin(); it != _colour_preview_buffers.end(); ++it) {
        // Detached: nothing outside the pool holds it, so painting it changes no one's image.
        if (it->size() != size || it->format() != argb32() || !it->isDetached()) continue;
        QImage buffer = std::move(*it);
        _colour_preview_buffers.erase(it);
        return buffer;
    }
    return QImage(size, argb32());
}

void RasterProject::_keep_colour_preview_buffer(const QImage& image) {
    if (!colour_preview_active || image.isNull()) return;
    if (_colour_preview_buffers.size() >= COLOUR_PREVIEW_BUFFERS)
        _colour_preview_buffers.erase(_colour_preview_buffers.begin());
    _colour_preview_buffers.push_back(image);
}

void RasterProject::_release_colour_preview_buffers() {
    _colour_preview_buffers.clear();
    _colour_preview_scene_key.reset();
}

QImage RasterProject::_blur_image(const QImage& image, double amount) {
    if (image.isNull() || !(amount > 0.01)) return image.copy();
    const double factor = clamp(1.0 / (1.0 + 10.0 * amount), 0.08, 0.85);
    const int small_width = std::max(1, static_cast<int>(image.width() * factor));
    const int small_height = std::max(1, static_cast<int>(image.height() * factor));
    const QImage small = image.scaled(small_width, small_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(argb32());
}

QBrush RasterProject::_noise_brush() {
    if (_noise_tile.isNull()) {
        QImage tile(NOISE_TILE_SIZE, NOISE_TILE_SIZE, argb32());
        // The engine's output is fixed by the standard; a distribution's is not.
        std::mt19937 generator(NOISE_SEED);
        for (int y = 0; y < NOISE_TILE_SIZE; ++y) {
            auto* row = reinterpret_cast<QRgb*>(tile.scanLine(y));
            for (int x = 0; x < NOISE_TILE_SIZE; ++x) {
                const int grey = static_cast<int>(generator() >> 24);
                row[x] = qRgb(grey, grey, grey);
            }
        }
        _noise_tile = tile;
    }
    // An image brush needs no window system, unlike a pixmap brush.
    return QBrush(_noise_tile);
}

void RasterProject::set_colour_preview(bool active, const QString& layer_id) {
    const QString target = layer_id.isEmpty() ? colour_preview_layer_id : layer_id;
    const bool change = active != colour_preview_active || (active && target != colour_preview_layer_id);
    colour_preview_active = active;
    colour_preview_layer_id = active ? target : QString();
    if (!active) _release_colour_preview_buffers();
    if (!change) return;
    if (!target.isEmpty())
        invalidate_layer_filter_cache(target);
    else
        filter_cache.clear();
}

QImage RasterProject::_apply_filter(const QImage& image, const Layer& layer, int source_frame,
                                    const QString& cache_suffix) {
    const ColorAdjustments& adjustments = layer.color_adjustments;
    const bool identity = adjustments.is_identity();
    if (image.isNull() || (layer.filter_name == QLatin1String("None") && identity)) return image;

    double preview_scale = 1.0;
    if (colour_preview_active && colour_preview_layer_id == layer.id && !identity) {
        const int limit = low_memory_mode ? LOW_MEMORY_PREVIEW_LIMIT : colour_preview_max_dimension;
        preview_scale = std::min(1.0, limit / static_cast<double>(std::max({1, image.width(), image.height()})));
    }

    const FilterCacheKey key{source_frame,
                             layer.id,
                             layer.revision,
                             _frame_revision(FrameKey{source_frame, layer.id}),
                             image.width(),
                             image.height(),
                             layer.filter_name,
                             rounded4(layer.filter_strength),
                             layer.filter_color,
                             adjustments.cache_key(),
                             rounded4(preview_scale),
                             cache_suffix};
    if (const QImage* cached = filter_cache.get(key)) return *cached;

    const bool reduced = preview_scale < 0.999;
    QImage source = image;
    if (reduced) {
        const int w = std::max(1, round_half_even(image.width() * preview_scale));
        const int h = std::max(1, round_half_even(image.height() * preview_scale));
        source = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    const double s = clamp(layer.filter_strength, 0.0, 1.0);

    QImage adjusted = apply_color_adjustments(source, adjustments);
    const QString& name = layer.filter_name;
    // Blur, Glow and Shadow only read the adjusted image; every other filter
    // paints into it or gives it back, so it must not be the caller's.
    const bool reads_only =
        name == QLatin1String("Blur") || name == QLatin1String("Glow") || name == QLatin1String("Shadow");
    if (!reads_only && adjusted.cacheKey() == source.cacheKey()) adjusted = paintable_copy(source);

    QImage result = adjusted;
    if (name == QLatin1String("Blur")) {
        result = _blur_image(adjusted, s);
    } else if (name == QLatin1String("Glow")) {
        QImage glow = _blur_image(adjusted, std::max(0.15, s));
        fill_in_mode(glow, colour_with_alpha(layer.filter_color, 0.25 + 0.55 * s), QPainter::CompositionMode_SourceIn);
        result = transparent_like(adjusted);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(0, 0, glow);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(0, 0, adjusted);
    } else if (name == QLatin1String("Shadow")) {
        QImage shadow = _blur_image(adjusted, std::max(0.12, 0.8 * s));
        fill_in_mode(shadow, QColor(0, 0, 0, static_cast<int>(80.0 + 120.0 * s)), QPainter::CompositionMode_SourceIn);
        const int offset = std::max(2, round_half_even(3.0 + 16.0 * s));
        result = transparent_like(adjusted);
        QPainter painter(&result);
        painter.drawImage(offset, offset, shadow);
        painter.drawImage(0, 0, adjusted);
    } else if (name == QLatin1String("Color Tint")) {
        fill_in_mode(result, colour_with_alpha(layer.filter_color, 0.1 + 0.8 * s),
                     QPainter::CompositionMode_SourceAtop);
    } else if (name == QLatin1String("Noise")) {
        fill_in_mode(result, _noise_brush(), QPainter::CompositionMode_Overlay, 0.22 * s);
    } else if (name == QLatin1String("Line Sharpen")) {
        const QImage base = adjusted.copy();
        const QImage soft = _blur_image(base, 0.1 + 0.2 * s);
        QPainter painter(&result);
        painter.setCompositionMode(QPainter::CompositionMode_Multiply);
        painter.setOpacity(0.15 + 0.35 * s);
        painter.drawImage(0, 0, base);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(0.08 + 0.18 * s);
        painter.drawImage(0, 0, soft);
    }
    // "Opacity FX" acts on the layer's opacity, and unknown names do nothing.

    if (reduced && result.size() != image.size()) {
        if (result.format() == argb32() && result.devicePixelRatio() == 1.0) {
            // Each update of a live preview fills a full-size image again:
            // painting into a kept one spares mapping fresh memory.
            QImage full = _take_colour_preview_buffer(image.size());
            fast_scale_into(full, result);
            full.setColorSpace(result.colorSpace());
            result = full;
            _keep_colour_preview_buffer(result);
        } else {
            result = result.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
                         .convertToFormat(argb32());
        }
    }

    filter_cache.put(key, result, result.sizeInBytes());
    _trim_filter_cache();
    return result;
}

}  // namespace ov
