#include "core/fill_brush/fill_brush_mask.h"

#include <algorithm>
#include <cmath>

#include "core/fill_kernel/fill_kernel.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

constexpr int MAX_EDGE_BLEED = 4;
constexpr int MAX_FEATHER = 12;

uchar to_alpha(float value) {
    const double rounded = std::nearbyint(static_cast<double>(value));
    return static_cast<uchar>(clamp(rounded, 0.0, 255.0));
}

// Writes white with the given alpha row by row into an RGBA8888 image.
template <class AlphaOf>
void write_mask(QImage& mask, AlphaOf alpha_of) {
    for (int y = 0; y < mask.height(); ++y) {
        uchar* p = mask.scanLine(y);
        for (int x = 0; x < mask.width(); ++x, p += 4) {
            p[0] = p[1] = p[2] = 255;
            p[3] = alpha_of(x, y);
        }
    }
}

}  // namespace

QList<QPointF> _bounded_seed_points(const QList<QPointF>& points, int width, int height) {
    const qsizetype n = points.size();
    if (n == 0) return {};
    QList<QPointF> kept;
    if (n > MAX_FILL_SEEDS) {
        const qsizetype stride = (n + MAX_FILL_SEEDS - 1) / MAX_FILL_SEEDS;
        for (qsizetype i = 0; i < n; i += stride) kept.append(points[i]);
        // The end of a long drag stays among the seeds.
        if ((n - 1) % stride != 0) {
            if (kept.size() == MAX_FILL_SEEDS) {
                kept.last() = points.last();
            } else {
                kept.append(points.last());
            }
        }
    } else {
        kept = points;
    }

    QList<QPointF> seeds;
    for (const QPointF& p : kept) {
        const double x = round_half_even_d(p.x());
        const double y = round_half_even_d(p.y());
        // Comparisons are false for NaN, so such points drop out here too.
        if (!(x >= 0 && y >= 0 && x < width && y < height)) continue;
        const QPointF seed(x, y);
        if (seeds.contains(seed)) continue;
        seeds.append(seed);
        if (seeds.size() == MAX_FILL_SEEDS) break;
    }
    return seeds;
}

BitMask _grow_mask(const BitMask& selected, int steps) {
    BitMask grown = selected;
    const int n = clamp(steps, 0, MAX_EDGE_BLEED);
    for (int i = 0; i < n; ++i) {
        if (!grown.dilate4()) break;
    }
    return grown;
}

void _box_blur_alpha(AlphaPlane& alpha, int radius) {
    const int r = clamp(radius, 0, MAX_FEATHER);
    const int w = alpha.width, h = alpha.height;
    if (r == 0 || w <= 0 || h <= 0 || alpha.values.empty()) return;
    const float size = static_cast<float>(2 * r + 1);

    // Horizontal pass, in place through a copy of the row.
    std::vector<float> line(w);
    for (int y = 0; y < h; ++y) {
        float* row = alpha.values.data() + static_cast<size_t>(y) * w;
        std::copy_n(row, w, line.begin());
        float sum = 0.0f;
        for (int i = 0; i <= std::min(r, w - 1); ++i) sum += line[i];
        for (int x = 0; x < w; ++x) {
            row[x] = sum / size;
            if (x + 1 + r < w) sum += line[x + 1 + r];
            if (x - r >= 0) sum -= line[x - r];
        }
    }

    // Vertical pass, in place: per-column running sums, with the last 2r + 1
    // original rows kept in a ring for the values leaving the window.
    const int ring_rows = 2 * r + 1;
    std::vector<float> ring(static_cast<size_t>(ring_rows) * w);
    std::vector<float> sums(w, 0.0f);
    for (int j = 0; j <= std::min(r, h - 1); ++j) {
        const float* row = alpha.values.data() + static_cast<size_t>(j) * w;
        for (int x = 0; x < w; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        float* row = alpha.values.data() + static_cast<size_t>(y) * w;
        float* saved = ring.data() + static_cast<size_t>(y % ring_rows) * w;
        std::copy_n(row, w, saved);
        for (int x = 0; x < w; ++x) row[x] = sums[x] / size;
        if (y + 1 + r < h) {
            const float* entering = alpha.values.data() + static_cast<size_t>(y + 1 + r) * w;
            for (int x = 0; x < w; ++x) sums[x] += entering[x];
        }
        if (y - r >= 0) {
            const float* leaving = ring.data() + static_cast<size_t>((y - r) % ring_rows) * w;
            for (int x = 0; x < w; ++x) sums[x] -= leaving[x];
        }
    }
}

MaskImage _mask_image(const BitMask& selected, int feather, int edge_bleed) {
    const long long count = selected.is_null() ? 0 : selected.count();
    if (count == 0) return {};
    const BitMask working = _grow_mask(selected, edge_bleed);
    const int f = clamp(feather, 0, MAX_FEATHER);
    const QRect dirty = working.bounding_rect().adjusted(-f, -f, f, f) & QRect(0, 0, working.width(), working.height());
    if (dirty.isEmpty()) return {};
    QImage mask(dirty.size(), QImage::Format_RGBA8888);
    if (mask.isNull()) return {};

    const int ox = dirty.x(), oy = dirty.y();
    auto set_at = [&](int x, int y) { return working.test(ox + x, oy + y); };
    if (f > 0 && dirty.width() > 2 && dirty.height() > 2) {
        AlphaPlane plane{dirty.width(), dirty.height(), {}};
        plane.values.assign(static_cast<size_t>(plane.width) * plane.height, 0.0f);
        for (int y = 0; y < plane.height; ++y) {
            float* row = plane.values.data() + static_cast<size_t>(y) * plane.width;
            for (int x = 0; x < plane.width; ++x) row[x] = set_at(x, y) ? 255.0f : 0.0f;
        }
        _box_blur_alpha(plane, f);
        write_mask(mask, [&](int x, int y) { return to_alpha(plane.values[static_cast<size_t>(y) * plane.width + x]); });
    } else {
        write_mask(mask, [&](int x, int y) { return static_cast<uchar>(set_at(x, y) ? 255 : 0); });
    }
    return {mask, dirty, static_cast<int>(count)};
}

std::optional<FillBrushResult> build_fill_brush_mask(const QImage& reference, const QList<QPointF>& points,
                                                     int threshold, int gap_close, bool contiguous, int expand,
                                                     int feather) {
    if (reference.isNull()) return std::nullopt;
    const QList<QPointF> seeds = _bounded_seed_points(points, reference.width(), reference.height());
    if (seeds.isEmpty()) return std::nullopt;
    // The kernel reads this image's memory directly; it stays alive until the kernel returns.
    const QImage rgba = reference.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) return std::nullopt;
    const RgbaView view{rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine()};
    std::optional<FillKernelResult> kernel = build_region_mask(view, seeds, threshold, gap_close, contiguous, expand);
    if (!kernel) return std::nullopt;
    MaskImage image = _mask_image(kernel->selected, feather, kernel->transparent_target ? 1 : 0);
    if (image.mask.isNull() || image.dirty.isEmpty() || image.count == 0) return std::nullopt;
    return FillBrushResult{std::move(image.mask), image.dirty, kernel->transparent_target, image.count,
                           clamp(threshold, 0, 100), kernel->accepted_seed_count};
}

}  // namespace ov
