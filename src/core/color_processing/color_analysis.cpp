// Automatic colour suggestions and dominant palettes, from a sparse grid of
// samples of a layer image.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/color_processing/color_adjustments.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Targets rather than hard caps: the step is rounded down, so nearly four times as many pixels can
// be read.
constexpr qint64 kAutoSampleBudget = 350000;
constexpr qint64 kPaletteSampleBudget = 240000;
// The comparison is inclusive, so alpha 9 is the lowest that counts.
constexpr int kVisibleAlpha = 8;
// Also guarantees that the means never divide by zero and that percentile() never sees an empty
// vector.
constexpr size_t kMinimumSamples = 8;
// Kept squared to avoid a square root per comparison.
constexpr int kPaletteMergeDistanceSquared = 34 * 34;

// Straight colour channels, each within 0 to 255.
struct Sample {
    float r, g, b;
};

// Un-premultiplied colours of the visible pixels on every step-th column of
// every step-th row, the step chosen so that about `budget` pixels are read.
std::vector<Sample> sample_visible(const QImage& image, qint64 budget) {
    std::vector<Sample> samples;
    if (image.isNull()) return samples;
    // The rows are read as QRgb below, which is only valid once the pixels are in this format.
    const QImage source = image.format() == argb32() ? image : image.convertToFormat(argb32());
    // Widened before multiplying, so that large dimensions do not overflow int.
    const qint64 total = std::max<qint64>(1, static_cast<qint64>(source.width()) * source.height());
    // For 1920 x 1080 and a budget of 350000 the ratio is about 5.9 and its root 2.4, so the step
    // is 2 and 960 x 540 pixels are visited.
    const int step = std::max(
        1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(total) / static_cast<double>(budget)))));
    const int width = source.width();
    // Rounds up because column and row 0 are always taken: width 5 with step 2 visits columns 0, 2
    // and 4. This is an upper bound, as faint pixels are skipped.
    samples.reserve(static_cast<size_t>((width + step - 1) / step) *
                    static_cast<size_t>((source.height() + step - 1) / step));
    // A stored 64 at alpha 128 becomes 127.5. The clamp covers a channel stored larger than its
    // alpha. Alpha cannot be zero here, since the loop skips such pixels first.
    const auto unpremultiply = [](int channel, float alpha) {
        return std::max(0.0f, std::min(255.0f, static_cast<float>(channel) / alpha));
    };
    for (int y = 0; y < source.height(); y += step) {
        const QRgb* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < width; x += step) {
            const QRgb pixel = row[x];
            const int a = qAlpha(pixel);
            if (a <= kVisibleAlpha) continue;
            const float alpha = static_cast<float>(a) / 255.0f;
            samples.push_back({unpremultiply(qRed(pixel), alpha), unpremultiply(qGreen(pixel), alpha),
                               unpremultiply(qBlue(pixel), alpha)});
        }
    }
    return samples;
}

// The same weights as the pipeline uses; they add up to 1, so a grey keeps its value.
float luma_of(const Sample& s) { return 0.2126f * s.r + 0.7152f * s.g + 0.0722f * s.b; }

// 0 for a grey and 1 when some channel is 0; (200, 100, 50) gives 150 / 200 = 0.75. The threshold
// avoids dividing by zero on black.
float saturation_of(const Sample& s) {
    const float hi = std::max(s.r, std::max(s.g, s.b));
    const float lo = std::min(s.r, std::min(s.g, s.b));
    return hi > 1e-5f ? (hi - lo) / hi : 0.0f;
}

// The q-th percentile with linear interpolation between order statistics.
// Reorders `values`.
double percentile(std::vector<float>& values, double q) {
    // Needs a non-empty vector, as size() - 1 would wrap. With 8 values and q = 99 the position is
    // 6.93, so the result lies 93% of the way from the seventh smallest value to the largest.
    const double position = q / 100.0 * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(position));
    const size_t above = std::min(values.size() - 1, below + 1);
    // Places just this one order statistic, which is cheaper than a full sort.
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(below), values.end());
    const double low = values[below];
    double high = low;
    if (above != below) {
        // After nth_element everything past `below` is at least as large; the
        // next order statistic is the smallest of them.
        high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(above), values.end());
    }
    return low + (high - low) * (position - static_cast<double>(below));
}

}  // namespace

std::optional<ColorAdjustmentValues> analyze_auto_adjustments(const QImage& image, const QString& mode) {
    const std::vector<Sample> samples = sample_visible(image, kAutoSampleBudget);
    // Checked before the mode is looked at, so a nearly transparent image gives no value even for
    // an unknown mode.
    if (samples.size() < kMinimumSamples) return std::nullopt;

    const QString key = mode.trimmed().toLower();
    // "enhance" switches on all four groups. Fields of inactive groups stay unset, so
    // merged_over() keeps the layer's own values for them.
    const bool levels = key == QLatin1String("levels") || key == QLatin1String("enhance");
    const bool contrast = key == QLatin1String("contrast") || key == QLatin1String("enhance");
    const bool white_balance = key == QLatin1String("white_balance") || key == QLatin1String("enhance");
    const bool saturation = key == QLatin1String("saturation") || key == QLatin1String("enhance");

    const double count = static_cast<double>(samples.size());
    std::vector<float> lumas;
    lumas.reserve(samples.size());
    double sum_r = 0.0, sum_g = 0.0, sum_b = 0.0, sum_saturation = 0.0, sum_luma = 0.0;
    for (const Sample& s : samples) {
        const float luma = luma_of(s);
        lumas.push_back(luma);
        sum_luma += luma;
        sum_r += s.r;
        sum_g += s.g;
        sum_b += s.b;
        sum_saturation += saturation_of(s);
    }
    const double mean_luma = sum_luma / count;
    // A second pass, because the deviation needs the finished mean.
    double squares = 0.0;
    for (float luma : lumas) {
        const double d = luma - mean_luma;
        squares += d * d;
    }
    const double luma_deviation = std::sqrt(squares / count);
    const double mean_r = sum_r / count;
    const double mean_g = sum_g / count;
    const double mean_b = sum_b / count;
    const double mean_saturation = sum_saturation / count;

    ColorAdjustmentValues values;
    if (levels) {
        // Reorders lumas, which is harmless now that the deviation is computed and the second call
        // does not depend on order.
        const double low = percentile(lumas, 1.0);
        const double high = percentile(lumas, 99.0);
        // The cap of 64 keeps a bright image from being crushed: a low of 90 still gives 64. White
        // is then held at least 1 above it.
        const double black_point = clamp(low, 0.0, 64.0);
        values.black_point = black_point;
        values.white_point = clamp(high, black_point + 1.0, 255.0);
    }
    // A deviation of 52 is left alone; 27 suggests +0.2 and 77 or more suggests -0.2.
    if (contrast) values.contrast = clamp((52.0 - luma_deviation) / 125.0, -0.2, 0.42);
    if (white_balance) {
        // Positive when blue outweighs red, since the pipeline adds temperature to red and takes
        // it from blue. Means of 100 red and 145 blue give 0.25, a shift of 10.5 per channel.
        values.temperature = clamp((mean_b - mean_r) / 180.0, -0.55, 0.55);
        // Excess green gives a positive tint, which the pipeline subtracts from green and adds to
        // red and blue.
        values.tint = clamp((mean_g - (mean_r + mean_b) / 2.0) / 180.0, -0.45, 0.45);
    }
    // Mean saturation 0.34 is neutral; 0.14 suggests +0.29, and a fully grey image reaches the
    // 0.48 cap.
    if (saturation) values.vibrance = clamp((0.34 - mean_saturation) * 1.45, -0.3, 0.48);
    return values;
}

QStringList extract_dominant_palette(const QImage& image, int count) {
    const std::vector<Sample> samples = sample_visible(image, kPaletteSampleBudget);
    if (samples.size() < kMinimumSamples) return {};

    // Five bits per channel, so each bin covers an 8 x 8 x 8 cube of colours.
    constexpr int kBins = 1 << 15;
    struct Bin {
        qint64 count = 0;
        std::array<qint64, 3> sums{};
    };
    std::vector<Bin> bins(kBins);
    const auto channel = [](float value) { return std::max(0, std::min(255, round_half_even(value))); };
    for (const Sample& s : samples) {
        const int r = channel(s.r), g = channel(s.g), b = channel(s.b);
        // (255, 128, 0) falls into 31 << 10 | 16 << 5 | 0 = 32256.
        Bin& bin = bins[static_cast<size_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3))];
        ++bin.count;
        // Sums the full 8-bit values, so the reported colour is the mean of the bin's pixels and
        // not the centre of its cube.
        bin.sums[0] += r;
        bin.sums[1] += g;
        bin.sums[2] += b;
    }

    std::vector<int> order;
    for (int code = 0; code < kBins; ++code)
        if (bins[static_cast<size_t>(code)].count > 0) order.push_back(code);
    // Equal counts keep ascending bin order, so the result is deterministic.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return bins[static_cast<size_t>(a)].count > bins[static_cast<size_t>(b)].count;
    });

    // A count of zero or less still asks for 2 colours. It is an upper limit; similar colours may
    // leave fewer.
    const int limit = std::max(2, std::min(32, count));
    std::vector<std::array<int, 3>> chosen;
    QStringList palette;
    for (int code : order) {
        if (static_cast<int>(chosen.size()) >= limit) break;
        const Bin& bin = bins[static_cast<size_t>(code)];
        std::array<int, 3> colour;
        for (int k = 0; k < 3; ++k)
            colour[k] = round_half_even(static_cast<double>(bin.sums[k]) / static_cast<double>(bin.count));
        // Neighbouring bins often hold nearly the same colour. A difference of 33 in one channel
        // (1089) is dropped, while 34 (1156) is kept. The dropped bin's pixels are not added to
        // the colour it resembles.
        const bool too_close = std::any_of(chosen.begin(), chosen.end(), [&](const std::array<int, 3>& other) {
            int distance = 0;
            for (int k = 0; k < 3; ++k) distance += (colour[k] - other[k]) * (colour[k] - other[k]);
            return distance < kPaletteMergeDistanceSquared;
        });
        if (too_close) continue;
        chosen.push_back(colour);
        palette.append(QStringLiteral("#FF%1%2%3")
                           .arg(colour[0], 2, 16, QLatin1Char('0'))
                           .arg(colour[1], 2, 16, QLatin1Char('0'))
                           .arg(colour[2], 2, 16, QLatin1Char('0'))
                           .toUpper());
    }
    return palette;
}

}  // namespace ov
