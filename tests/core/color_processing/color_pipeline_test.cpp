/*
 * Checks apply_color_adjustments on single pixels with known results, on settings that change
 * nothing, on formats it must convert, and on an image large enough to be split between threads.
 * The table cases run from one_pixel through the adjustment to rgba_text, so they compare raw
 * premultiplied channels exactly, with no tolerance. The split test has no worked-out colours: it
 * takes the same function on single rows as its reference, so it relies on the table for the
 * arithmetic.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "core/color_processing/color_adjustments.h"
#include "core/layers/helpers.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// setPixel stores the value as it is in a 32-bit format, so the caller must pass channels already
// multiplied by alpha, none above it.
QImage one_pixel(QRgb premultiplied) {
    QImage image(1, 1, argb32());
    image.setPixel(0, 0, premultiplied);
    return image;
}

// Comparing text makes a failure print four channels rather than one packed integer.
std::string rgba_text(QRgb p) {
    return "(" + std::to_string(qRed(p)) + ", " + std::to_string(qGreen(p)) + ", " + std::to_string(qBlue(p)) +
           ", " + std::to_string(qAlpha(p)) + ")";
}

// Inputs and outputs are premultiplied; the outputs were worked out by hand
// from the step formulas in 32-bit float.
struct PixelCase {
    const char* name;
    // Fields a row leaves out keep their defaults, which change nothing, so a row with one field
    // tests one step alone.
    ColorAdjustments adjustments;
    QRgb input;
    QRgb expected;
};

// Saturation and vibrance move channels away from or towards the pixel's grey, 114 for (200, 100,
// 0): saturation 1 doubles the distance, so 200 gives 286, clamped to 255, and 100 gives 86.
// Contrast works around 127.5: with factor 40, 130 becomes 127.5 + 2.5 * 40 = 227.5, a tie to 228.
// For translucent pixels the ceiling is alpha, not 255: inverting 50 at alpha 128 gives 128 - 50 =
// 78.
const PixelCase PIXEL_CASES[] = {
    // (125 - 50) * 255 / 150 = 127.5, a tie that goes to the even 128.
    {"levels", {.black_point = 50.0, .white_point = 200.0}, qRgba(125, 50, 200, 255), qRgba(128, 0, 255, 255)},
    {"exposure clamps", {.exposure = 1.0}, qRgba(100, 200, 30, 255), qRgba(200, 255, 60, 255)},
    {"gamma", {.gamma = 2.0}, qRgba(64, 128, 200, 255), qRgba(128, 181, 226, 255)},
    {"hue 180", {.hue_shift = 180.0}, qRgba(200, 100, 0, 255), qRgba(28, 128, 228, 255)},
    {"hue 90", {.hue_shift = 90.0}, qRgba(200, 100, 0, 255), qRgba(0, 157, 28, 255)},
    {"saturation up", {.saturation = 1.0}, qRgba(200, 100, 0, 255), qRgba(255, 86, 0, 255)},
    {"saturation off", {.saturation = -1.0}, qRgba(200, 100, 0, 255), qRgba(114, 114, 114, 255)},
    {"vibrance dull colour", {.vibrance = 0.5}, qRgba(120, 100, 80, 255), qRgba(126, 99, 72, 255)},
    {"vibrance spares full colour", {.vibrance = 0.5}, qRgba(200, 100, 0, 255), qRgba(200, 100, 0, 255)},
    {"vibrance down halves", {.vibrance = -0.5}, qRgba(200, 100, 0, 255), qRgba(157, 107, 57, 255)},
    // 100 + 10.5 and 100 - 10.5: both ties, to 110 and 90 (half-up would give 111).
    {"temperature", {.temperature = 0.25}, qRgba(100, 100, 100, 255), qRgba(110, 100, 90, 255)},
    {"tint", {.tint = 0.5}, qRgba(100, 100, 100, 255), qRgba(110, 84, 110, 255)},
    {"brightness opaque", {.brightness = 1.0}, qRgba(10, 20, 30, 255), qRgba(255, 255, 255, 255)},
    {"brightness half transparent", {.brightness = 1.0}, qRgba(10, 10, 10, 128), qRgba(128, 128, 128, 128)},
    // Factor 2 / 0.05 = 40.
    {"contrast full", {.contrast = 1.0}, qRgba(130, 128, 125, 255), qRgba(228, 148, 28, 255)},
    {"contrast down", {.contrast = -0.5}, qRgba(200, 100, 0, 255), qRgba(152, 118, 85, 255)},
    {"grayscale", {.grayscale = true}, qRgba(200, 100, 0, 255), qRgba(114, 114, 114, 255)},
    {"invert", {.invert = true}, qRgba(10, 20, 30, 255), qRgba(245, 235, 225, 255)},
    {"invert half transparent", {.invert = true}, qRgba(50, 40, 10, 128), qRgba(78, 88, 118, 128)},
    {"transparent stays empty", {.brightness = 0.5, .invert = true}, qRgba(0, 0, 0, 0), qRgba(0, 0, 0, 0)},
    {"levels and exposure half transparent", {.black_point = 20.0, .white_point = 220.0, .exposure = -0.5},
     qRgba(60, 30, 100, 128), qRgba(45, 18, 81, 128)},
    {"hue, saturation, brightness", {.brightness = -0.1, .hue_shift = -60.0, .saturation = 0.3},
     qRgba(180, 90, 40, 255), qRgba(202, 40, 121, 255)},
    {"warm then grey", {.temperature = 0.5, .grayscale = true}, qRgba(100, 150, 200, 255),
     qRgba(146, 146, 146, 255)},
    {"every step",
     {.black_point = 10.0, .white_point = 240.0, .gamma = 1.4, .exposure = 0.3, .brightness = 0.05,
      .contrast = 0.2, .hue_shift = 25.0, .saturation = 0.2, .vibrance = 0.3, .temperature = 0.1, .tint = -0.1,
      .invert = true},
     qRgba(150, 90, 60, 200), qRgba(0, 20, 158, 200)},
};

TEST(ApplyColorAdjustments, PixelTable) {
    for (const PixelCase& c : PIXEL_CASES) {
        const QImage result = apply_color_adjustments(one_pixel(c.input), c.adjustments);
        // The format comes first because the channel values below only mean the same thing in the
        // premultiplied format.
        ASSERT_EQ(result.format(), argb32()) << c.name;
        EXPECT_EQ(rgba_text(result.pixel(0, 0)), rgba_text(c.expected)) << c.name;
    }
}

TEST(ApplyColorAdjustments, IdentityGivesBackTheSameImage) {
    // Straight alpha on purpose: a needless conversion would change both the format and the cache
    // key.
    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 40));
    for (const ColorAdjustments& a :
         {ColorAdjustments{}, ColorAdjustments{.enabled = false, .contrast = 0.8, .grayscale = true},
          ColorAdjustments{.gamma = 1.0000004}}) {
        const QImage result = apply_color_adjustments(image, a);
        // QImage copies share their data and key until one is written to, so equal keys show that
        // no pixels were copied.
        EXPECT_EQ(result.cacheKey(), image.cacheKey());
        EXPECT_EQ(result.format(), QImage::Format_ARGB32);
    }
    EXPECT_TRUE(apply_color_adjustments(QImage(), ColorAdjustments{.invert = true}).isNull());
}

TEST(ApplyColorAdjustments, LeavesTheInputAloneAndConvertsOtherFormats) {
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(200, 100, 0, 255));
    // White at alpha 0 premultiplies to all zeros, and inverting within alpha 0 leaves zeros.
    straight.setPixel(1, 0, qRgba(255, 255, 255, 0));
    // copy() gives separate pixels; a plain assignment would share them and could hide a write in
    // place.
    const QImage before = straight.copy();
    const qint64 key = straight.cacheKey();

    const QImage result = apply_color_adjustments(straight, ColorAdjustments{.invert = true});
    EXPECT_NE(result.cacheKey(), key);
    EXPECT_EQ(straight.cacheKey(), key);
    EXPECT_IMAGES_EQ(before, straight);
    ASSERT_EQ(result.format(), argb32());
    EXPECT_EQ(rgba_text(result.pixel(0, 0)), rgba_text(qRgba(55, 155, 255, 255)));
    EXPECT_EQ(rgba_text(result.pixel(1, 0)), rgba_text(qRgba(0, 0, 0, 0)));

    QImage opaque(1, 1, QImage::Format_RGB32);
    opaque.setPixel(0, 0, qRgb(10, 20, 30));
    EXPECT_EQ(rgba_text(apply_color_adjustments(opaque, ColorAdjustments{.invert = true}).pixel(0, 0)),
              rgba_text(qRgba(245, 235, 225, 255)));
}

// Large images are split over worker threads; every row must come out as it
// does when that row is adjusted on its own.
TEST(ApplyColorAdjustments, SplitRowsMatchSingleRows) {
    // 257 is prime, so several workers cannot get equal shares of the rows.
    const int width = 331, height = 257;
    QImage image(width, height, argb32());
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = (x * 13 + y * 7) % 256;
            // Scaling by a / 255 keeps each channel at or below alpha. At x = 10, y = 10, a is 200
            // and red is 200 * 50 / 255 = 39.
            row[x] = qRgba(a * ((x * 5) % 256) / 255, a * ((y * 3) % 256) / 255, a * ((x + y) % 256) / 255, a);
        }
    }
    // Grayscale stays off because it would make the three channels equal and hide a mix-up between
    // them.
    const ColorAdjustments every{.black_point = 8.0, .white_point = 230.0, .gamma = 0.8, .exposure = 0.2,
                                 .brightness = -0.05, .contrast = 0.3, .hue_shift = 70.0, .saturation = -0.2,
                                 .vibrance = 0.4, .temperature = -0.3, .tint = 0.2, .grayscale = false,
                                 .invert = true};
    const QImage whole = apply_color_adjustments(image, every);
    ASSERT_EQ(whole.size(), image.size());
    for (int y = 0; y < height; ++y) {
        const QImage row = apply_color_adjustments(image.copy(0, y, width, 1), every);
        ASSERT_IMAGES_EQ(row, whole.copy(0, y, width, 1)) << "row " << y;
    }
}

}  // namespace
}  // namespace ov
