/*
 * Checks the automatic adjustments and the dominant palette on small generated images whose
 * statistics can be worked out by hand. Both analyses read pixels at a step that depends on image
 * size, skip faint ones, undo the premultiplied alpha and give up below eight visible samples. The
 * adjustments then come back as optional fields, set according to the mode, while the palette is a
 * list of #AARRGGBB texts with the most frequent colour first. The helpers at the top only build
 * the images.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>

#include "core/color_processing/color_adjustments.h"
#include "core/layers/helpers.h"

namespace ov {
namespace {

// The pixel value is stored as given, so the caller multiplies the colour by its alpha beforehand:
// (50, 65, 80, 128) stands for about (100, 130, 160) at half alpha.
QImage filled(int width, int height, QRgb premultiplied) {
    QImage image(width, height, argb32());
    image.fill(premultiplied);
    return image;
}

// `visible` opaque pixels of `colour` on an otherwise faint (alpha 8) image.
QImage with_visible_pixels(int visible, QRgb colour) {
    // The image has 100 pixels, filled row by row from the top left, so `visible` must not exceed
    // 100.
    QImage image = filled(10, 10, qRgba(8, 8, 8, 8));
    for (int i = 0; i < visible; ++i) image.setPixel(i % 10, i / 10, colour);
    return image;
}

// Stripes of whole rows, each row in one colour, `rows[i]` rows of `colours[i]`.
QImage stripes(const std::vector<std::pair<QRgb, int>>& bands, int width = 10) {
    int height = 0;
    for (const auto& band : bands) height += band.second;
    QImage image(width, height, argb32());
    int y = 0;
    for (const auto& [colour, rows] : bands) {
        // `y` runs on from band to band, which stacks them from the top. All rows are equally
        // wide, so the row counts are also the ratios of the colour frequencies.
        for (int i = 0; i < rows; ++i, ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(row, row + width, colour);
        }
    }
    return image;
}

TEST(ColorAnalysis, NeedsEightVisibleSamples) {
    const QRgb red = qRgba(255, 0, 0, 255);
    EXPECT_FALSE(analyze_auto_adjustments(QImage(), QStringLiteral("enhance")).has_value());
    EXPECT_TRUE(extract_dominant_palette(QImage()).isEmpty());
    // All 400 pixels are fully transparent: it is the number of visible samples that counts, not
    // the image size.
    EXPECT_FALSE(analyze_auto_adjustments(filled(20, 20, 0), QStringLiteral("enhance")).has_value());

    // The other 93 pixels have alpha 8. If they counted as visible, this image would pass the
    // limit.
    const QImage seven = with_visible_pixels(7, red);
    EXPECT_FALSE(analyze_auto_adjustments(seven, QStringLiteral("enhance")).has_value());
    EXPECT_TRUE(extract_dominant_palette(seven).isEmpty());

    const QImage eight = with_visible_pixels(8, red);
    EXPECT_TRUE(analyze_auto_adjustments(eight, QStringLiteral("enhance")).has_value());
    EXPECT_EQ(extract_dominant_palette(eight), QStringList{QStringLiteral("#FFFF0000")});
}

// 1400 x 1000 pixels give a sampling step of 2 for both analyses: only pixels
// with both coordinates even are read.
TEST(ColorAnalysis, SamplesEveryStepthPixel) {
    QImage image = filled(1400, 1000, qRgba(0, 0, 255, 255));
    // Only a quarter of the pixels turns red, the ones a step of 2 lands on. Any other pixel read
    // would bring blue into the palette and pull the temperature.
    for (int y = 0; y < image.height(); y += 2) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 2) row[x] = qRgba(255, 0, 0, 255);
    }
    EXPECT_EQ(extract_dominant_palette(image), QStringList{QStringLiteral("#FFFF0000")});
    const auto values = analyze_auto_adjustments(image, QStringLiteral("white_balance"));
    ASSERT_TRUE(values.has_value());
    EXPECT_DOUBLE_EQ(*values->temperature, -0.55);  // (0 - 255) / 180, clamped

    // Now the sampled pixels are transparent while three quarters of the image is still opaque
    // blue, yet both analyses must find nothing.
    for (int y = 0; y < image.height(); y += 2) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); x += 2) row[x] = 0;
    }
    EXPECT_FALSE(analyze_auto_adjustments(image, QStringLiteral("levels")).has_value());
    EXPECT_TRUE(extract_dominant_palette(image).isEmpty());
}

TEST(AnalyzeAutoAdjustments, ModesOnKnownImages) {
    // Greys 0, 2, ..., 198, one per pixel.
    QImage ramp(10, 10, argb32());
    for (int i = 0; i < 100; ++i) ramp.setPixel(i % 10, i / 10, qRgba(2 * i, 2 * i, 2 * i, 255));

    // The spaces and the capital letter show that mode names are trimmed and matched without
    // regard to case.
    const auto levels = analyze_auto_adjustments(ramp, QStringLiteral(" Levels "));
    ASSERT_TRUE(levels.has_value());
    // The 1% position among 100 sorted values is 0.01 * 99 = 0.99, so black is 0 + 0.99 * 2 =
    // 1.98. White mirrors it at position 98.01: 196 + 0.01 * 2 = 196.02.
    EXPECT_NEAR(*levels->black_point, 1.98, 1e-4);  // between the 1st and 2nd of 100 values
    EXPECT_NEAR(*levels->white_point, 196.02, 1e-4);
    // Merged over the defaults, nothing but the two points may differ.
    EXPECT_EQ(levels->merged_over({}), (ColorAdjustments{.black_point = *levels->black_point,
                                                         .white_point = *levels->white_point}));

    // The ramp deviates by about 57.7, more than the target of 52, so the suggested contrast is
    // slightly negative, about -0.046.
    const auto contrast = analyze_auto_adjustments(ramp, QStringLiteral("contrast"));
    ASSERT_TRUE(contrast.has_value());
    // Population deviation of the ramp: 2 * sqrt((100^2 - 1) / 12).
    EXPECT_NEAR(*contrast->contrast, (52.0 - 2.0 * std::sqrt(9999.0 / 12.0)) / 125.0, 1e-5);
    EXPECT_FALSE(contrast->black_point.has_value());
    EXPECT_FALSE(contrast->vibrance.has_value());

    // Half (100, 130, 160) opaque, half the same colour at half alpha.
    const QImage cool = stripes({{qRgba(100, 130, 160, 255), 5}, {qRgba(50, 65, 80, 128), 5}});
    const auto balance = analyze_auto_adjustments(cool, QStringLiteral("WHITE_BALANCE"));
    ASSERT_TRUE(balance.has_value());
    // Undoing the alpha gives 50 / (128 / 255) = 99.61, not 100. The expected means keep that
    // fraction, and rounding the samples to whole numbers would miss the tolerance of 1e-5.
    const double r = (100.0 + 50.0 / (128.0 / 255.0)) / 2.0;
    const double g = (130.0 + 65.0 / (128.0 / 255.0)) / 2.0;
    const double b = (160.0 + 80.0 / (128.0 / 255.0)) / 2.0;
    // A bluish image asks for a warmer temperature: (159.69 - 99.80) / 180 is about 0.333. Green
    // lies midway between red and blue, so the tint is practically 0.
    EXPECT_NEAR(*balance->temperature, (b - r) / 180.0, 1e-5);
    EXPECT_NEAR(*balance->tint, (g - (r + b) / 2.0) / 180.0, 1e-5);
    EXPECT_FALSE(balance->contrast.has_value());

    const auto dull = analyze_auto_adjustments(filled(8, 8, qRgba(100, 130, 160, 255)), QStringLiteral("saturation"));
    ASSERT_TRUE(dull.has_value());
    // Saturation is (max - min) / max = 60 / 160 = 0.375, just above the target of 0.34, so
    // vibrance drops by about 0.05.
    EXPECT_NEAR(*dull->vibrance, (0.34 - 60.0 / 160.0) * 1.45, 1e-6);
    EXPECT_FALSE(dull->temperature.has_value());

    const auto vivid = analyze_auto_adjustments(filled(8, 8, qRgba(200, 100, 50, 255)), QStringLiteral("enhance"));
    ASSERT_TRUE(vivid.has_value());
    EXPECT_DOUBLE_EQ(*vivid->vibrance, -0.3);     // -0.59, clamped
    EXPECT_DOUBLE_EQ(*vivid->temperature, -0.55);  // -0.83, clamped
    EXPECT_NEAR(*vivid->tint, -25.0 / 180.0, 1e-6);

    // An unknown mode gives a result with no field set. That differs from the missing result for
    // too few samples, though merging it changes nothing either.
    const auto unknown = analyze_auto_adjustments(ramp, QStringLiteral("sharpen"));
    ASSERT_TRUE(unknown.has_value());
    EXPECT_TRUE(unknown->empty());
}

TEST(AnalyzeAutoAdjustments, EnhanceOnFlatGrey) {
    // With a single grey both percentiles are 128, the deviation is 0 and the saturation is 0.
    // Contrast is therefore 52 / 125 = 0.416, and vibrance would be 0.34 * 1.45 = 0.493 before its
    // limit.
    const auto values = analyze_auto_adjustments(filled(64, 64, qRgba(128, 128, 128, 255)), QStringLiteral("enhance"));
    ASSERT_TRUE(values.has_value());
    EXPECT_NEAR(*values->black_point, 64.0, 1e-9);  // 128, clamped to 64
    EXPECT_NEAR(*values->white_point, 128.0, 1e-3);
    EXPECT_NEAR(*values->contrast, 0.416, 1e-9);
    EXPECT_NEAR(*values->temperature, 0.0, 1e-9);
    EXPECT_NEAR(*values->tint, 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(*values->vibrance, 0.48);  // 0.493, clamped
    // Unset fields let the base keep its own gamma and enabled flag when these values are merged
    // over it.
    EXPECT_FALSE(values->gamma.has_value());
    EXPECT_FALSE(values->enabled.has_value());
}

TEST(ExtractDominantPalette, OrdersMergesAndLimits) {
    const QRgb red = qRgba(255, 0, 0, 255), blue = qRgba(0, 0, 255, 255);
    // Blue comes first in the image but has fewer rows, so the order follows frequency and not
    // position.
    EXPECT_EQ(extract_dominant_palette(stripes({{blue, 4}, {red, 6}})),
              (QStringList{QStringLiteral("#FFFF0000"), QStringLiteral("#FF0000FF")}));
    // 18, 52 and 86 are 12, 34 and 56 in hexadecimal, so swapped channels would show in the text.
    EXPECT_EQ(extract_dominant_palette(filled(5, 5, qRgba(18, 52, 86, 255))), QStringList{QStringLiteral("#FF123456")});

    // Squared distance 500: the rarer colour merges into the first.
    EXPECT_EQ(extract_dominant_palette(stripes({{qRgba(120, 110, 100, 255), 4}, {qRgba(100, 100, 100, 255), 6}})),
              QStringList{QStringLiteral("#FF646464")});
    // Squared distance 34^2 is far enough.
    EXPECT_EQ(extract_dominant_palette(stripes({{qRgba(134, 100, 100, 255), 4}, {qRgba(100, 100, 100, 255), 6}})),
              (QStringList{QStringLiteral("#FF646464"), QStringLiteral("#FF866464")}));

    // One bin holding 96 and 101 in equal numbers: the mean 98.5 goes to 98.
    EXPECT_EQ(extract_dominant_palette(stripes({{qRgba(96, 96, 96, 255), 5}, {qRgba(101, 101, 101, 255), 5}})),
              QStringList{QStringLiteral("#FF626262")});
    // Samples are un-premultiplied first: 50 / (128 / 255) = 99.6 gives 100.
    EXPECT_EQ(extract_dominant_palette(filled(4, 4, qRgba(50, 50, 50, 128))), QStringList{QStringLiteral("#FF646464")});

    // 64 colours at least 85 apart, the first most frequent.
    std::vector<std::pair<QRgb, int>> bands;
    // The three base-4 digits of `i` pick red, green and blue from 0, 85, 170 and 255. Row counts
    // fall from 100 to 37 without a tie, so the order is fixed, and the colours are too far apart
    // to merge.
    for (int i = 0; i < 64; ++i) bands.push_back({qRgba((i % 4) * 85, (i / 4 % 4) * 85, (i / 16) * 85, 255), 100 - i});
    const QImage many = stripes(bands, 2);
    const QStringList palette = extract_dominant_palette(many, 12);
    ASSERT_EQ(palette.size(), 12);
    EXPECT_EQ(palette.front(), QStringLiteral("#FF000000"));
    EXPECT_EQ(palette.at(1), QStringLiteral("#FF550000"));
    // The twelfth colour is i = 11: red 3 * 85 = 255, green 2 * 85 = 170, blue 0.
    EXPECT_EQ(palette.back(), QStringLiteral("#FFFFAA00"));
    EXPECT_EQ(extract_dominant_palette(many).size(), 8);
    // The requested count is held between 2 and 32, so 100 gives 32, and both 1 and -5 give 2.
    EXPECT_EQ(extract_dominant_palette(many, 100).size(), 32);
    EXPECT_EQ(extract_dominant_palette(many, 1).size(), 2);
    EXPECT_EQ(extract_dominant_palette(many, -5).size(), 2);
    const QStringList all = extract_dominant_palette(many, 32);
    // A set drops duplicates, so 32 entries left means that no colour was listed twice.
    EXPECT_EQ(std::set<QString>(all.begin(), all.end()).size(), 32u);
}

}  // namespace
}  // namespace ov
