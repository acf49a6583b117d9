// The adjustment pipeline: each scan line is un-premultiplied into float
// channel rows, every active step runs over them in order, and the row is
// written back premultiplied. Large images are split into row bands.

#include <QColorSpace>
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/color_processing/color_adjustments.h"
#include "core/layers/helpers.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

constexpr double kActive = 1e-6;
// Below this many pixels the rows are processed on the calling thread.
constexpr qint64 kParallelPixels = 1 << 16;
// Rows per task when the image is split.
constexpr int kBandRows = 16;

// Scratch rows of one worker.
struct RowBuffers {
    explicit RowBuffers(int width)
        : r(static_cast<size_t>(width)), g(r.size()), b(r.size()), alpha(r.size()), luma(r.size()),
          factor(r.size()) {}
    std::vector<float> r, g, b, alpha, luma, factor;
};

// Per-image constants, in float, with a flag for each optional step.
struct Pipeline {
    float black_point = 0.0f;
    float level_range = 255.0f;
    float exposure_gain = 1.0f;
    bool gamma = false;
    float inverse_gamma = 1.0f;
    bool hue = false;
    float hue_matrix[3][3] = {};
    bool saturation = false;
    float saturation_factor = 1.0f;
    bool vibrance = false;
    bool vibrance_positive = false;
    float vibrance_amount = 0.0f;
    float vibrance_factor = 1.0f;
    bool temperature = false;
    float temperature_shift = 0.0f;
    bool tint = false;
    float tint_red_blue = 0.0f;
    float tint_green = 0.0f;
    bool brightness = false;
    float brightness_shift = 0.0f;
    bool contrast = false;
    float contrast_factor = 1.0f;
    bool grayscale = false;
    bool invert = false;

    explicit Pipeline(const ColorAdjustments& n) {
        black_point = static_cast<float>(n.black_point);
        level_range = static_cast<float>(std::max(1.0, n.white_point - n.black_point));
        exposure_gain = static_cast<float>(std::pow(2.0, n.exposure));
        gamma = std::abs(n.gamma - 1.0) > kActive;
        inverse_gamma = static_cast<float>(1.0 / n.gamma);
        hue = std::abs(n.hue_shift) > kActive;
        if (hue) {
            // feColorMatrix hueRotate.
            const double angle = n.hue_shift * (std::numbers::pi / 180.0);
            const double c = std::cos(angle);
            const double s = std::sin(angle);
            const double m[3][3] = {
                {0.213 + c * 0.787 - s * 0.213, 0.715 - c * 0.715 - s * 0.715, 0.072 - c * 0.072 + s * 0.928},
                {0.213 - c * 0.213 + s * 0.143, 0.715 + c * 0.285 + s * 0.140, 0.072 - c * 0.072 - s * 0.283},
                {0.213 - c * 0.213 - s * 0.787, 0.715 - c * 0.715 + s * 0.715, 0.072 + c * 0.928 + s * 0.072},
            };
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k) hue_matrix[r][k] = static_cast<float>(m[r][k]);
        }
        saturation = std::abs(n.saturation) > kActive;
        saturation_factor = static_cast<float>(1.0 + n.saturation);
        vibrance = std::abs(n.vibrance) > kActive;
        vibrance_positive = n.vibrance >= 0.0;
        vibrance_amount = static_cast<float>(n.vibrance);
        vibrance_factor = static_cast<float>(1.0 + n.vibrance);
        temperature = std::abs(n.temperature) > kActive;
        temperature_shift = static_cast<float>(42.0 * n.temperature);
        tint = std::abs(n.tint) > kActive;
        tint_red_blue = static_cast<float>(20.0 * n.tint);
        tint_green = static_cast<float>(32.0 * n.tint);
        brightness = std::abs(n.brightness) > kActive;
        brightness_shift = static_cast<float>(255.0 * n.brightness);
        contrast = std::abs(n.contrast) > kActive;
        contrast_factor = static_cast<float>((1.0 + n.contrast) / std::max(0.05, 1.0 - n.contrast));
        grayscale = n.grayscale;
        invert = n.invert;
    }

    // a > b for finite floats and b > 0, as an integer comparison of the bit
    // patterns: unlike a float comparison it lets the loop below vectorise
    // with trapping math on.
    static bool greater(float a, float b) { return std::bit_cast<qint32>(a) > std::bit_cast<qint32>(b); }

    // Adjusts one row. The channels are held as separate float arrays and
    // each step is a plain loop over them, so that the compiler can use SIMD;
    // every operation is still an exact IEEE float operation in step order.
    void run_row(const QRgb* in, QRgb* out, int width, RowBuffers& buf) const {
        float* __restrict r = buf.r.data();
        float* __restrict g = buf.g.data();
        float* __restrict b = buf.b.data();
        float* __restrict alpha = buf.alpha.data();

        // Branch-free so that it vectorises: where alpha is 0 the channels are
        // divided by 1 and then multiplied by 0.
        for (int i = 0; i < width; ++i) {
            const QRgb p = in[i];
            const int a = qAlpha(p);
            const float al = static_cast<float>(a) / 255.0f;
            const float visible = static_cast<float>(a > 0);
            const float divisor = al + (1.0f - visible);
            alpha[i] = al;
            r[i] = static_cast<float>(qRed(p)) / divisor * visible;
            g[i] = static_cast<float>(qGreen(p)) / divisor * visible;
            b[i] = static_cast<float>(qBlue(p)) / divisor * visible;
        }

        for (float* ch : {r, g, b}) {
            for (int i = 0; i < width; ++i) {
                const float x = (ch[i] - black_point) * 255.0f / level_range * exposure_gain;
                ch[i] = std::max(0.0f, std::min(255.0f, x));
            }
        }
        if (gamma) {
            for (float* ch : {r, g, b}) {
                for (int i = 0; i < width; ++i) {
                    const float unit = std::max(0.0f, std::min(1.0f, ch[i] / 255.0f));
                    // pow(0, y) and pow(1, y) are exact; skip the call for clipped values.
                    const float curved = unit == 0.0f ? 0.0f : unit == 1.0f ? 1.0f : std::pow(unit, inverse_gamma);
                    ch[i] = 255.0f * curved;
                }
            }
        }
        if (hue) {
            const auto& m = hue_matrix;
            for (int i = 0; i < width; ++i) {
                const float x = r[i], y = g[i], z = b[i];
                r[i] = m[0][0] * x + m[0][1] * y + m[0][2] * z;
                g[i] = m[1][0] * x + m[1][1] * y + m[1][2] * z;
                b[i] = m[2][0] * x + m[2][1] * y + m[2][2] * z;
            }
        }
        float* __restrict luma = buf.luma.data();
        if (saturation || vibrance) {
            for (int i = 0; i < width; ++i) luma[i] = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
        }
        if (saturation) {
            for (float* ch : {r, g, b})
                for (int i = 0; i < width; ++i) ch[i] = luma[i] + (ch[i] - luma[i]) * saturation_factor;
        }
        if (vibrance) {
            float* __restrict factor = buf.factor.data();
            if (vibrance_positive) {
                for (int i = 0; i < width; ++i) {
                    const float hi = std::max(r[i], std::max(g[i], b[i]));
                    const float lo = std::min(r[i], std::min(g[i], b[i]));
                    // As in the first loop: divide by 1 and drop the result when unlit.
                    const float lit = static_cast<float>(greater(hi, 1e-5f));
                    const float s = (hi - lo) / (hi * lit + (1.0f - lit)) * lit;
                    factor[i] = 1.0f + vibrance_amount * (1.0f - s);
                }
            } else {
                std::fill(factor, factor + width, vibrance_factor);
            }
            for (float* ch : {r, g, b})
                for (int i = 0; i < width; ++i) ch[i] = luma[i] + (ch[i] - luma[i]) * factor[i];
        }
        if (temperature) {
            for (int i = 0; i < width; ++i) {
                r[i] += temperature_shift;
                b[i] -= temperature_shift;
            }
        }
        if (tint) {
            for (int i = 0; i < width; ++i) {
                r[i] += tint_red_blue;
                b[i] += tint_red_blue;
                g[i] -= tint_green;
            }
        }
        if (brightness) {
            for (float* ch : {r, g, b})
                for (int i = 0; i < width; ++i) ch[i] += brightness_shift;
        }
        if (contrast) {
            for (float* ch : {r, g, b})
                for (int i = 0; i < width; ++i) ch[i] = (ch[i] - 127.5f) * contrast_factor + 127.5f;
        }
        if (grayscale) {
            for (int i = 0; i < width; ++i) {
                const float grey = 0.2126f * r[i] + 0.7152f * g[i] + 0.0722f * b[i];
                r[i] = g[i] = b[i] = grey;
            }
        }
        if (invert) {
            for (float* ch : {r, g, b})
                for (int i = 0; i < width; ++i) ch[i] = 255.0f - ch[i];
        }

        for (int i = 0; i < width; ++i) {
            out[i] = qRgba(to_byte(r[i], alpha[i]), to_byte(g[i], alpha[i]), to_byte(b[i], alpha[i]),
                           qAlpha(in[i]));
        }
    }

    // clamp, scale by alpha, round half to even, clamp. Adding and removing
    // 2^23 rounds a float in [0, 2^23) to an integer in the default rounding
    // mode, exactly as nearbyint does, but in a form that vectorises.
    static int to_byte(float x, float alpha) {
        const float scaled = std::max(0.0f, std::min(255.0f, x)) * alpha;
        const float rounded = (scaled + 8388608.0f) - 8388608.0f;
        return std::max(0, std::min(255, static_cast<int>(rounded)));
    }
};

void carry_metadata(const QImage& from, QImage& to) {
    to.setDotsPerMeterX(from.dotsPerMeterX());
    to.setDotsPerMeterY(from.dotsPerMeterY());
    to.setDevicePixelRatio(from.devicePixelRatio());
    to.setOffset(from.offset());
    if (from.colorSpace().isValid()) to.setColorSpace(from.colorSpace());
    for (const QString& key : from.textKeys()) to.setText(key, from.text(key));
}

}  // namespace

QImage apply_color_adjustments(const QImage& image, const ColorAdjustments& adjustments) {
    const ColorAdjustments n = adjustments.normalized();
    if (image.isNull() || n.is_identity()) return image;

    const QImage source = image.format() == argb32() ? image : image.convertToFormat(argb32());
    QImage result(source.size(), argb32());
    if (result.isNull()) return QImage();  // out of memory, as a failed copy would be
    carry_metadata(source, result);

    const Pipeline pipeline(n);
    const int width = source.width();
    // Raw row pointers: scanLine() on the result would touch its shared data
    // from every worker.
    const uchar* in_base = source.constBits();
    uchar* out_base = result.bits();
    const qsizetype in_stride = source.bytesPerLine();
    const qsizetype out_stride = result.bytesPerLine();
    const auto run_rows = [&](int first, int last) {
        RowBuffers buffers(width);
        for (int y = first; y < last; ++y) {
            pipeline.run_row(reinterpret_cast<const QRgb*>(in_base + y * in_stride),
                             reinterpret_cast<QRgb*>(out_base + y * out_stride), width, buffers);
        }
    };

    const int height = source.height();
    if (static_cast<qint64>(width) * height < kParallelPixels) {
        run_rows(0, height);
    } else {
        for_each_band(0, height, kBandRows, run_rows);
    }
    return result;
}

}  // namespace ov
