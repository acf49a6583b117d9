/*
 * Checks small helpers for clamping, images, PNG bytes, ids, colours and keys, each with ordinary
 * input and with the odd input it has to absorb. The tests share no state and can run in any
 * order. Many of them pin a fallback: unreadable image bytes give a transparent image, an invalid
 * colour gives the default, and an absent seed gives one fixed colour.
 */
#include "core/layers/helpers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <QBuffer>

#include "support/image_assert.h"

namespace ov {
namespace {

// With the bounds reversed, as in clamp(5, 10, 0), the lower bound argument wins and the result is
// 10. NaN comes back as the upper bound instead of spreading.
TEST(Clamp, KeepsTypeOrderAndNaNRule) {
    EXPECT_EQ(clamp(5, 10, 0), 10);
    static_assert(std::is_same_v<decltype(clamp(7, 0, 10)), int>);
    EXPECT_EQ(clamp(7, 0, 10), 7);
    EXPECT_EQ(clamp(-3, 0, 10), 0);
    EXPECT_EQ(clamp(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0), 1.0);
    EXPECT_DOUBLE_EQ(clamp(0.25, 0.0, 1.0), 0.25);
}

TEST(EmptyImage, TruncatesRaisesAndFills) {
    struct Case { double w, h; int ew, eh; };
    // Fractions are cut off, so 2.9 by 3.9 becomes 2 by 3, and a side of zero or less becomes 1,
    // so the image is never null.
    for (const Case& c : {Case{0, 0, 1, 1}, Case{2.9, 3.9, 2, 3}, Case{-5, 4, 1, 4}, Case{16, 8, 16, 8}}) {
        const QImage image = empty_image(c.w, c.h);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.ew, c.eh)) << c.w << "x" << c.h;
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, so reading each one shows that the helper cleared
        // them.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixel(x, y), 0u);
    }
}

TEST(PngBytes, RoundTripsPartlyTransparentPixelsExactly) {
    QImage image(37, 23, argb32());
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // At x = 36, y = 22 this gives 494 % 256 = 238, with red 231, green 227 and blue 119,
            // all within alpha.
            const int a = (x * 7 + y * 11) % 256;
            // Premultiplied values stay at or below alpha.
            row[x] = qRgba(a * x / 37, a * y / 23, a / 2, a);
        }
    }
    const QByteArray png = png_bytes(image);
    ASSERT_FALSE(png.isEmpty());
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // The 1 by 1 fallback differs from the real size, so a failed decode cannot pass unnoticed.
    const QImage back = image_from_png(png, 1, 1);
    EXPECT_EQ(back.format(), argb32());
    // Premultiplied storage loses precision at low alpha, so compare the
    // image Qt itself writes: the straight-alpha form of the input.
    EXPECT_IMAGES_EQ(image.convertToFormat(QImage::Format_ARGB32).convertToFormat(argb32()), back);

    // At full alpha, premultiplying changes nothing, so the image can be compared directly.
    QImage opaque(9, 9, argb32());
    opaque.fill(QColor(12, 200, 77));
    EXPECT_IMAGES_EQ(opaque, image_from_png(png_bytes(opaque), 1, 1));
}

TEST(PngBytes, NullImageGivesEmptyBytes) { EXPECT_TRUE(png_bytes(QImage()).isEmpty()); }

TEST(ImageFromPng, FallsBackToTransparentImageOfGivenSize) {
    const QImage empty = image_from_png(QByteArray(), 1920, 1080);
    EXPECT_EQ(empty.size(), QSize(1920, 1080));
    EXPECT_FALSE(image_has_visible_alpha(empty));

    QImage ten(10, 10, argb32());
    ten.fill(Qt::red);
    // Bytes that decode keep their own size; the size passed in is used just for the fallback.
    EXPECT_EQ(image_from_png(png_bytes(ten), 1920, 1080).size(), QSize(10, 10));

    // Only the PNG reader is tried: JPEG bytes do not decode.
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // JPEG stores no alpha, so the image is converted to an opaque format first.
        ten.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG");
    }
    // Without a JPEG writer the bytes would be empty, and the checks below would pass without
    // testing a JPEG.
    ASSERT_FALSE(jpeg.isEmpty());
    const QImage from_jpeg = image_from_png(jpeg, 1920, 1080);
    EXPECT_EQ(from_jpeg.size(), QSize(1920, 1080));
    EXPECT_FALSE(image_has_visible_alpha(from_jpeg));
    EXPECT_EQ(image_from_png(QByteArray("not a png"), 3, 4).size(), QSize(3, 4));
}

TEST(ImageHasVisibleAlpha, Cases) {
    EXPECT_FALSE(image_has_visible_alpha(QImage()));
    QImage tile = empty_image(128, 128);
    EXPECT_FALSE(image_has_visible_alpha(tile));
    // Sets the very last pixel to the lowest nonzero alpha with black colour, so the scan must
    // reach the far corner and look at alpha, not colour.
    reinterpret_cast<QRgb*>(tile.scanLine(127))[127] = qRgba(0, 0, 0, 1);
    EXPECT_TRUE(image_has_visible_alpha(tile));
    // RGB32 has no alpha channel, so even a black image counts as visible.
    QImage opaque(4, 4, QImage::Format_RGB32);
    opaque.fill(Qt::black);
    EXPECT_TRUE(image_has_visible_alpha(opaque));
}

TEST(NewId, PrefixAndTwelveHexDigits) {
    const QString a = new_id("layer_");
    const QString b = new_id("layer_");
    EXPECT_NE(a, b);
    const QRegularExpression re("^layer_[0-9a-f]{12}$");
    EXPECT_TRUE(re.match(a).hasMatch()) << a.toStdString();
    // Six characters of prefix plus twelve digits.
    EXPECT_EQ(a.size(), 18);
    EXPECT_TRUE(new_id("group_").startsWith("group_"));
}

TEST(ValidColor, Cases) {
    struct Case { const char* in; const char* out; };
    // Qt reads eight digits as alpha first, so #80ff0000 loses its 80 and becomes #FF0000. Three
    // digits are doubled, while five match no accepted form and give the default.
    const Case cases[] = {
        {"#80ff0000", "#FF0000"}, {"red", "#FF0000"}, {"#abc", "#AABBCC"}, {"#12ab34", "#12AB34"},
        {"", "#202020"}, {"notacolour", "#202020"}, {"#12345", "#202020"},
    };
    for (const Case& c : cases) EXPECT_EQ(_valid_color(QString(c.in), "#202020"), c.out) << c.in;
    EXPECT_EQ(_valid_color(Json(nullptr), "#202020"), "#202020");
    EXPECT_EQ(_valid_color(Json("#00ff00"), "#202020"), "#00FF00");
}

TEST(TimelineColorForSeed, FnvHueSaturationValue) {
    // QColor::name() returns lower-case hex, hence the conversion to upper case.
    auto hsv = [](int h, int s, int v) { return QColor::fromHsv(h, s, v).name().toUpper(); };
    const QString layer = timeline_color_for_seed(QStringLiteral("layer"));
    EXPECT_EQ(layer, "#B6DF55");
    EXPECT_EQ(layer, hsv(78, 158, 223));
    const QString abc = timeline_color_for_seed(QStringLiteral("abc"));
    EXPECT_EQ(abc, "#654BD7");
    EXPECT_EQ(abc, hsv(251, 166, 215));
    // Absent seeds count as "layer".
    EXPECT_EQ(timeline_color_for_seed(QString()), layer);
    EXPECT_EQ(timeline_color_for_seed(nullptr), layer);
    // Null, an empty string, zero and false all count as an absent seed.
    for (const Json& j : {Json(nullptr), Json(""), Json(0), Json(false)}) EXPECT_EQ(timeline_color_for_seed(&j), layer);
    const Json text("abc");
    EXPECT_EQ(timeline_color_for_seed(&text), abc);
}

TEST(Keys, CompareAndHash) {
    const FrameKey a{3, "layer_a"};
    const FrameKey b{3, "layer_b"};
    EXPECT_LT(a, b);
    // The frame is compared before the layer id, so -1 sorts first although "z" comes after
    // "layer_a".
    EXPECT_LT((FrameKey{-1, "z"}), a);
    // The second id is joined at run time, which shows that the hash depends on the text and not
    // on a shared buffer.
    EXPECT_EQ(std::hash<FrameKey>{}(a), std::hash<FrameKey>{}(FrameKey{3, QString("layer_") + "a"}));
    const OffCanvasKey t{3, "layer_a", -1, 2};
    EXPECT_EQ(t.frame_key(), a);
    EXPECT_LT(t, (OffCanvasKey{3, "layer_a", 0, 0}));
    // The repeated t collapses into one entry, leaving two.
    std::unordered_set<OffCanvasKey> set{t, t, OffCanvasKey{3, "layer_a", 0, 0}};
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace ov
