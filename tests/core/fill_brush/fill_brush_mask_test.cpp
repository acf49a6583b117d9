/*
 * Checks how stroke points and a picture become a fill mask, from the thinning of the points to
 * the feathered edge. The small builders make point rows and pictures whose regions can be counted
 * by hand, so the expected numbers can be worked out without the code under test. A mask covers
 * just the dirty rectangle, so alpha_at shifts picture coordinates before it reads a pixel. The
 * last two tests call the mask and blur helpers directly: one compares a feathered mask with a
 * blur of the same selection, the other pins the blur itself to sums worked out by hand.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "core/fill_brush/fill_brush_mask.h"
#include "support/image_assert.h"

namespace ov {
namespace {

QList<QPointF> row_points(int n) {
    QList<QPointF> points;
    for (int i = 0; i < n; ++i) points.append(QPointF(i, 0));
    return points;
}

QList<int> xs(const QList<QPointF>& points) {
    QList<int> out;
    for (const QPointF& p : points) out.append(static_cast<int>(p.x()));
    return out;
}

QList<int> even_up_to(int last) {
    QList<int> out;
    for (int x = 0; x <= last; x += 2) out.append(x);
    return out;
}

TEST(FillBrushSeedsTest, LongTrailsKeepTheirEnd) {
    // A step of 2 over 96 points keeps x 0, 2, ... 94, which is 48 points. The last of them gives
    // way to the true end, so 94 becomes 95 and the count stays at 48.
    QList<int> expected96 = even_up_to(92);
    expected96.append(95);
    EXPECT_EQ(xs(_bounded_seed_points(row_points(96), 200, 1)), expected96);

    // One point more needs a step of 3: 0, 3, ... 96 makes 33 points and lands on the end by
    // itself.
    const QList<QPointF> seeds97 = _bounded_seed_points(row_points(97), 200, 1);
    EXPECT_EQ(seeds97.size(), 33);
    EXPECT_EQ(seeds97.last(), QPointF(96, 0));

    QList<int> expected50 = even_up_to(48);
    expected50.append(49);  // fewer than 48 kept: the end is appended
    EXPECT_EQ(xs(_bounded_seed_points(row_points(50), 200, 1)), expected50);

    // The end dropped as outside: the trail simply stops earlier.
    EXPECT_EQ(xs(_bounded_seed_points(row_points(96), 95, 1)), even_up_to(92));
    // Exactly 48 points pass through with none thinned out.
    EXPECT_EQ(xs(_bounded_seed_points(row_points(48), 200, 1)).size(), 48);
}

TEST(FillBrushSeedsTest, RoundingDuplicatesAndOutsidePoints) {
    struct Case {
        const char* name;
        QList<QPointF> points;
        QList<QPointF> seeds;
    };
    // The bounds are 10 x 5 and apply after rounding: -0.6 becomes -1 and (9.4, 4.6) becomes (9,
    // 5), both outside, while -0.4 becomes 0 and stays. With ties to even, 1.5 and 2.5 both give 2
    // and merge into one seed.
    const Case cases[] = {
        {"none", {}, {}},
        {"same pixel after rounding", {{0.4, 0}, {0.5, 0}}, {{0, 0}}},
        {"ties go to even", {{1.5, 0}, {2.5, 0}, {3.5, 1.5}}, {{2, 0}, {4, 2}}},
        {"outside dropped", {{-0.6, 0}, {10, 0}, {9.4, 4.6}, {3, 3}}, {{3, 3}}},
        {"negative zero is inside", {{-0.4, -0.2}}, {{0, 0}}},
        {"not finite", {{std::nan(""), 1}, {1, INFINITY}, {1, 1}}, {{1, 1}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(_bounded_seed_points(c.points, 10, 5), c.seeds) << c.name;
    }
}

// size x size transparent with a one-pixel opaque black square outline.
QImage outlined(int size, int x0, int y0, int x1, int y1) {
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Without a pen, drawRect covers exactly the given width and height; an outline pen would add
    // to it.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRect(x0, y0, x1 - x0 + 1, 1);
    p.drawRect(x0, y1, x1 - x0 + 1, 1);
    p.drawRect(x0, y0, 1, y1 - y0 + 1);
    p.drawRect(x1, y0, 1, y1 - y0 + 1);
    return img;
}

// The mask starts at the dirty corner, so picture coordinates are shifted first. Pixels outside
// the mask read as 0, which lets a test scan the whole picture. Byte 3 is alpha in RGBA8888.
int alpha_at(const FillBrushResult& r, int x, int y) {
    const QPoint local = QPoint(x, y) - r.dirty.topLeft();
    if (!QRect(QPoint(0, 0), r.mask.size()).contains(local)) return 0;
    return r.mask.constScanLine(local.y())[local.x() * 4 + 3];
}

TEST(FillBrushMaskTest, TransparentTargetBleedsOnePixelUnderTheLine) {
    const QImage art = outlined(20, 5, 5, 14, 14);
    const auto r = build_fill_brush_mask(art, {QPointF(10, 10)});
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->transparent_target);
    // The interior runs from 6 to 13 on both axes, so 8 * 8 = 64. The count leaves out the bleed
    // pixels, although dirty includes them.
    EXPECT_EQ(r->pixel_count, 64);
    EXPECT_EQ(r->seed_count, 1);
    EXPECT_EQ(r->threshold, 18);
    EXPECT_EQ(r->dirty, QRect(5, 5, 10, 10));
    EXPECT_EQ(r->mask.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(r->mask.size(), r->dirty.size());
    int full = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 6 && x <= 13 && y >= 6 && y <= 13;
            // The inequality of the two tests drops the four corners: (5, 5) meets both and fails.
            // That leaves 8 pixels on each of 4 sides, the 32 added below.
            const bool edge = (x == 5 || x == 14) != (y == 5 || y == 14) && x >= 5 && x <= 14 && y >= 5 && y <= 14;
            const int a = alpha_at(*r, x, y);
            EXPECT_EQ(a, inside || edge ? 255 : 0) << x << "," << y;
            full += a == 255;
        }
    }
    EXPECT_EQ(full, 64 + 32);
    // This is the corner (5, 5), where alpha is 0. Its colour must still be white, and the AND
    // gives 255 only if all three channels are 255.
    const uchar* first = r->mask.constScanLine(0);
    EXPECT_EQ(first[0] & first[1] & first[2], 255);
}

TEST(FillBrushMaskTest, ColourTargetHasNoBleed) {
    QImage art = outlined(20, 5, 5, 14, 14);
    {
        // The painter is scoped so that it has finished with the image before the fill reads it.
        QPainter p(&art);
        p.fillRect(6, 6, 8, 8, Qt::red);
    }
    const auto r = build_fill_brush_mask(art, {QPointF(9, 9)}, 50, 0, true, 1, 0);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->transparent_target);
    EXPECT_EQ(r->threshold, 50);
    // The rectangle stays at the red square despite expand 1; a one-pixel bleed would have given
    // (5, 5, 10, 10).
    EXPECT_EQ(r->dirty, QRect(6, 6, 8, 8));
    EXPECT_EQ(r->pixel_count, 64);
}

// A 20 x 20 red square (40..59) on blue, in a 100 x 100 image.
QImage red_square() {
    QImage img(100, 100, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::blue);
    QPainter p(&img);
    p.fillRect(40, 40, 20, 20, Qt::red);
    return img;
}

TEST(FillBrushMaskTest, FeatherRampsAcrossAStraightEdge) {
    const auto r = build_fill_brush_mask(red_square(), {QPointF(50, 50)}, 18, 0, true, 1, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->pixel_count, 400);
    EXPECT_EQ(r->dirty, QRect(37, 37, 26, 26));
    // Feather 3 averages over 2 * 3 + 1 = 7 pixels. At x 37 the window 34..40 holds one selected
    // column, 255 / 7 = 36.4, and each step inward adds another until x 43 has all seven. Row 50
    // is far enough from the top and bottom edges for the vertical pass to change nothing.
    const int ramp[] = {36, 73, 109, 146, 182, 219, 255, 255};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(alpha_at(*r, 37 + i, 50), ramp[i]) << "left edge x " << 37 + i;
        EXPECT_EQ(alpha_at(*r, 62 - i, 50), ramp[i]) << "right edge x " << 62 - i;
        EXPECT_EQ(alpha_at(*r, 50, 37 + i), ramp[i]) << "top edge y " << 37 + i;
    }
    EXPECT_EQ(alpha_at(*r, 37, 37), 5);  // (1/7)^2 * 255 in the corner
}

TEST(FillBrushMaskTest, FeatherFadesAtTheImageEdge) {
    QImage flat(100, 100, QImage::Format_ARGB32_Premultiplied);
    flat.fill(QColor(30, 90, 200));
    const auto r = build_fill_brush_mask(flat, {QPointF(50, 50)}, 18, 0, true, 1, 3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->dirty, QRect(0, 0, 100, 100));
    // Beyond the picture counts as unselected: the window -3..3 has 4 of 7 columns inside, and 255
    // * 4 / 7 rounds to 146. In the corner both axes lose the same share, so 255 * 16 / 49 gives
    // 83. At x 3 the window 0..6 fits and alpha is full.
    EXPECT_EQ(alpha_at(*r, 0, 50), 146);
    EXPECT_EQ(alpha_at(*r, 0, 0), 83);
    EXPECT_EQ(alpha_at(*r, 3, 50), 255);
    EXPECT_EQ(alpha_at(*r, 99, 99), 83);
}

TEST(FillBrushMaskTest, ReferenceFormatDoesNotChangeTheResult) {
    QImage art = outlined(33, 4, 4, 28, 28);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        // A half-transparent, antialiased line gives pixels whose straight and premultiplied
        // values differ, so the formats really store different bytes.
        p.setPen(QPen(QColor(200, 40, 40, 160), 2));
        p.drawLine(QPointF(6, 20), QPointF(26, 9));
    }
    const auto base = build_fill_brush_mask(art, {QPointF(8, 8)}, 30, 1, true, 2, 2);
    ASSERT_TRUE(base);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied}) {
        const auto other = build_fill_brush_mask(art.convertToFormat(format), {QPointF(8, 8)}, 30, 1, true, 2, 2);
        ASSERT_TRUE(other) << format;
        EXPECT_EQ(other->dirty, base->dirty) << format;
        EXPECT_EQ(other->pixel_count, base->pixel_count) << format;
        EXPECT_IMAGES_EQ(base->mask, other->mask);
    }
}

TEST(FillBrushMaskTest, NothingToFillGivesNoValue) {
    QImage hazy(8, 8, QImage::Format_ARGB32_Premultiplied);
    hazy.fill(QColor(0, 0, 0, 10));  // transparent seed but no pixel within threshold 0
    EXPECT_FALSE(build_fill_brush_mask(QImage(), {QPointF(1, 1)}));
    EXPECT_FALSE(build_fill_brush_mask(hazy, {}));
    // Both seeds lie outside the picture, the second because x 8 equals the width.
    EXPECT_FALSE(build_fill_brush_mask(hazy, {QPointF(-3, 1), QPointF(8, 1)}));
    EXPECT_FALSE(build_fill_brush_mask(hazy, {QPointF(1, 1)}, 0));
    // The same seed and picture do fill once the threshold admits alpha 10, so the refusal above
    // comes from the threshold alone.
    EXPECT_TRUE(build_fill_brush_mask(hazy, {QPointF(1, 1)}, 18));
}

TEST(FillBrushMaskTest, FeatheredMaskEqualsTheBlurOfTheSelection) {
    // An irregular selection spanning several mask words, off the origin.
    BitMask selected(150, 40);
    for (int y = 3; y < 37; ++y)
        for (int x = 10 + (y * 7) % 23; x < 140 - (y * 5) % 17; ++x)
            if ((x * 3 + y) % 11 != 0) selected.set(x, y);
    for (int feather : {1, 5, 12}) {
        SCOPED_TRACE(testing::Message() << "feather " << feather);
        const MaskImage got = _mask_image(selected, feather, 0);
        ASSERT_FALSE(got.mask.isNull());
        EXPECT_EQ(got.count, selected.count());
        // The selection spans x 10..139 and y 3..36. Feather 12 would reach -2..151 and -9..48, so
        // that round also checks clipping on all four sides.
        EXPECT_EQ(got.dirty, selected.bounding_rect().adjusted(-feather, -feather, feather, feather) &
                                 QRect(0, 0, 150, 40));
        AlphaPlane plane{got.dirty.width(), got.dirty.height(), {}};
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x)
                plane.values.push_back(selected.test(got.dirty.x() + x, got.dirty.y() + y) ? 255.0f : 0.0f);
        _box_blur_alpha(plane, feather);
        int mismatches = 0;
        for (int y = 0; y < plane.height; ++y)
            for (int x = 0; x < plane.width; ++x) {
                // The blur yields floats while the mask stores bytes, so the reference is rounded
                // and clamped before the exact comparison.
                const double want = std::clamp(std::nearbyint(plane.values[y * plane.width + x]), 0.0f, 255.0f);
                mismatches += got.mask.constScanLine(y)[x * 4 + 3] != static_cast<int>(want);
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(FillBrushMaskTest, BoxBlurSumsWithZeroBeyondTheEdges) {
    AlphaPlane plane{7, 5, std::vector<float>(35, 0.0f)};
    plane.values[2 * 7 + 3] = 255.0f;
    AlphaPlane unchanged = plane;
    _box_blur_alpha(unchanged, 0);
    EXPECT_EQ(unchanged.values, plane.values);

    _box_blur_alpha(plane, 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            const bool near = std::abs(x - 3) <= 1 && std::abs(y - 2) <= 1;
            EXPECT_NEAR(plane.values[y * 7 + x], near ? 255.0f / 9 : 0.0f, 1e-4) << x << "," << y;
        }

    AlphaPlane corner{3, 3, std::vector<float>(9, 255.0f)};
    // A radius of 12 gives a 25 x 25 window, of which only the 9 plane pixels count. The divisor
    // stays 625, so the result is about 3.67 and not 255.
    _box_blur_alpha(corner, 12);  // the window is far wider than the plane
    EXPECT_NEAR(corner.values[0], 255.0f * 9 / (25 * 25), 1e-3);
}

}  // namespace
}  // namespace ov
