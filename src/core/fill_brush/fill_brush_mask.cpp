#include "core/fill_brush/fill_brush_mask.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/fill_kernel/fill_kernel.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

constexpr int MAX_EDGE_BLEED = 4;
constexpr int MAX_FEATHER = 12;
// Below these a mask is built on the calling thread.
constexpr int MASK_BAND_ROWS = 64;
constexpr int MASK_BAND_COLUMNS = 256;

// Rounds to the nearest integer, ties to even, as std::nearbyint does under
// the default rounding mode: adding and removing 2^23 leaves no fraction bits
// for values in 0..255, without a library call per pixel. (Exact under IEEE
// single precision; the build allows no value-changing float optimisation.)
uchar to_alpha(float value) {
    const float v = clamp(value, 0.0f, 255.0f);
    return static_cast<uchar>((v + 8388608.0f) - 8388608.0f);
}

// The n pixels of row y from column x0 on, as 0 or 1 bytes.
void unpack_bits(const BitMask& mask, int y, int x0, int n, uchar* out) {
    const uint64_t* row = mask.row(y);
    for (int i = 0; i < n; i += 64) {
        const int x = x0 + i;
        const int j = x >> 6, s = x & 63;
        uint64_t word = row[j] >> s;
        if (s != 0 && j + 1 < mask.words_per_row()) word |= row[j + 1] << (64 - s);
        const int m = std::min(64, n - i);
        for (int k = 0; k < m; ++k) out[i + k] = static_cast<uchar>((word >> k) & 1u);
    }
}

// Horizontal box sum of radius r over one row, divided by 2r + 1, with a
// single-precision running sum and zero beyond the ends.
void blur_line(const float* line, int w, int r, float* dst) {
    const float size = static_cast<float>(2 * r + 1);
    float sum = 0.0f;
    for (int i = 0; i <= std::min(r, w - 1); ++i) sum += line[i];
    for (int x = 0; x < w; ++x) {
        dst[x] = sum / size;
        if (x + 1 + r < w) sum += line[x + 1 + r];
        if (x - r >= 0) sum -= line[x - r];
    }
}

// blur_line's values for columns c0..c1-1 of a row of 0 and 255 given as 0/1
// bytes; `on` holds the row from column `first` on, as far as the window
// reaches. Every partial float sum of blur_line there is a whole multiple of
// 255 below 2^24, so counting in integers gives exactly the same values
// without the float add chain, and a span starts anywhere in the row.
void blur_binary_span(const uchar* on, int first, int w, int r, int c0, int c1, float* dst) {
    const float size = static_cast<float>(2 * r + 1);
    int count = 0;
    for (int i = std::max(0, c0 - r); i <= std::min(c0 + r, w - 1); ++i) count += on[i - first];
    for (int x = c0; x < c1; ++x) {
        dst[x - c0] = static_cast<float>(255 * count) / size;
        if (x + 1 + r < w) count += on[x + 1 + r - first];
        if (x - r >= 0) count -= on[x - r - first];
    }
}

// Vertical pass of the box blur, streamed: horizontal(y, dst) gives the
// horizontally blurred row y, sink(y, values) takes the finished row y. Rows
// are requested in order, and row y is sunk before row y + r + 1 is requested.
template <class Horizontal, class Sink>
void box_blur_rows(int w, int h, int r, Horizontal&& horizontal, Sink&& sink) {
    const float size = static_cast<float>(2 * r + 1);
    // Rows y - r .. y + r + 1 of the horizontal pass live in a ring.
    const int ring_rows = 2 * r + 2;
    std::vector<float> ring(static_cast<size_t>(ring_rows) * w);
    std::vector<float> sums(w, 0.0f), out(w);
    auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % ring_rows) * w; };
    auto load = [&](int y) {
        float* dst = slot(y);
        horizontal(y, dst);
        return dst;
    };
    for (int y = 0; y <= std::min(r, h - 1); ++y) {
        const float* row = load(y);
        for (int x = 0; x < w; ++x) sums[x] += row[x];
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) out[x] = sums[x] / size;
        sink(y, out.data());
        if (y + 1 + r < h) {
            const float* entering = load(y + 1 + r);
            for (int x = 0; x < w; ++x) sums[x] += entering[x];
        }
        if (y - r >= 0) {
            const float* leaving = slot(y - r);
            for (int x = 0; x < w; ++x) sums[x] -= leaving[x];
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
    // In place: row y is written only after every row the window still needs
    // from the input has been read.
    auto row = [&](int y) { return alpha.values.data() + static_cast<size_t>(y) * w; };
    box_blur_rows(
        w, h, r, [&](int y, float* dst) { blur_line(row(y), w, r, dst); },
        [&](int y, const float* values) { std::copy_n(values, w, row(y)); });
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

    const int ox = dirty.x(), oy = dirty.y(), w = dirty.width(), h = dirty.height();
    // Rows are addressed from here: scanLine() would detach from every band.
    uchar* const bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    if (f > 0 && w > 2 && h > 2) {
        // The new image's pages are touched in row bands first: column bands
        // would all fault the same pages at once and queue on the kernel's
        // page-table locks (a third of the time at 4096 x 4096).
        for_each_band(0, h, MASK_BAND_ROWS, [&](int first, int end) {
            std::memset(bits + first * stride, 0, static_cast<std::size_t>(end - first) * stride);
        });
        // Column bands: each column's vertical running sum adds and drops the
        // same rows in the same order as over the whole width.
        for_each_band(0, w, MASK_BAND_COLUMNS, [&](int c0, int c1) {
            const int lo = std::max(0, c0 - f), hi = std::min(w, c1 + f + 1);
            std::vector<uchar> on(static_cast<size_t>(hi - lo));
            box_blur_rows(
                c1 - c0, h, f,
                [&](int y, float* dst) {
                    unpack_bits(working, oy + y, ox + lo, hi - lo, on.data());
                    blur_binary_span(on.data(), lo, w, f, c0, c1, dst);
                },
                [&](int y, const float* values) {
                    uchar* p = bits + y * stride + static_cast<qsizetype>(c0) * 4;
                    for (int x = 0; x < c1 - c0; ++x, p += 4) {
                        p[0] = p[1] = p[2] = 255;
                        p[3] = to_alpha(values[x]);
                    }
                });
        });
    } else {
        for_each_band(0, h, MASK_BAND_ROWS, [&](int first, int end) {
            std::vector<uchar> on(w);
            for (int y = first; y < end; ++y) {
                unpack_bits(working, oy + y, ox, w, on.data());
                uchar* p = bits + y * stride;
                for (int x = 0; x < w; ++x, p += 4) {
                    p[0] = p[1] = p[2] = 255;
                    p[3] = static_cast<uchar>(-on[x]);
                }
            }
        });
    }
    return {mask, dirty, static_cast<int>(count)};
}

std::optional<FillBrushResult> build_fill_brush_mask(const QImage& reference, const QList<QPointF>& points,
                                                     int threshold, int gap_close, bool contiguous, int expand,
                                                     int feather) {
    if (reference.isNull()) return std::nullopt;
    const QList<QPointF> seeds = _bounded_seed_points(points, reference.width(), reference.height());
    if (seeds.isEmpty()) return std::nullopt;
    // The kernel reads the image's memory directly; it stays alive until the
    // kernel returns. The canvas's premultiplied images are read as they
    // are, without a converted copy.
    QImage rgba;
    RgbaView view;
    if (reference.format() == QImage::Format_ARGB32_Premultiplied) {
        view = {reference.constBits(), reference.width(), reference.height(), reference.bytesPerLine(), true};
    } else {
        rgba = reference.convertToFormat(QImage::Format_RGBA8888);
        if (rgba.isNull()) return std::nullopt;
        view = {rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine(), false};
    }
    std::optional<FillKernelResult> kernel = build_region_mask(view, seeds, threshold, gap_close, contiguous, expand);
    if (!kernel) return std::nullopt;
    MaskImage image = _mask_image(kernel->selected, feather, kernel->transparent_target ? 1 : 0);
    if (image.mask.isNull() || image.dirty.isEmpty() || image.count == 0) return std::nullopt;
    return FillBrushResult{std::move(image.mask),      image.dirty,
                           kernel->transparent_target, image.count,
                           clamp(threshold, 0, 100),   kernel->accepted_seed_count};
}

}  // namespace ov
