/*
 * Tests the region fill on small pictures in plain memory, going from the colour test through
 * flooding and gap closing to seeds and input checks. A Picture is drawn, viewed as RGBA bytes and
 * passed through the fill helper, which supplies the usual options; the returned selection is then
 * counted or probed at single pixels. Sizes are chosen so that the counts follow from simple
 * areas. Contiguous mode floods from each seed, while global mode takes matching pixels anywhere,
 * and the colour tests use it to judge separate pixels without a path between them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "core/fill_kernel/fill_kernel.h"

namespace ov {
namespace {

// A straight-RGBA picture in plain memory, transparent black to start.
struct Picture {
    int w, h;
    std::vector<uchar> px;
    Picture(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height * 4, 0) {}
    // Coordinates are not checked, so callers must stay inside the picture.
    void set(int x, int y, int r, int g, int b, int a) {
        uchar* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = static_cast<uchar>(r), p[1] = static_cast<uchar>(g), p[2] = static_cast<uchar>(b);
        p[3] = static_cast<uchar>(a);
    }
    // Both corners are inclusive: 0..3 covers four pixels.
    void fill_rect(int x0, int y0, int x1, int y1, int r, int g, int b, int a) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) set(x, y, r, g, b, a);
    }
    // A one-pixel opaque black square outline with corners (x0, y0) and (x1, y1).
    void outline(int x0, int y0, int x1, int y1) {
        fill_rect(x0, y0, x1, y0, 0, 0, 0, 255);
        fill_rect(x0, y1, x1, y1, 0, 0, 0, 255);
        fill_rect(x0, y0, x0, y1, 0, 0, 0, 255);
        fill_rect(x1, y0, x1, y1, 0, 0, 0, 255);
    }
    // The view points into px, so the Picture must outlive it. Rows are packed, giving a stride of
    // 4 bytes per pixel times the width.
    RgbaView view() const { return {px.data(), w, h, static_cast<qsizetype>(w) * 4}; }
};

std::optional<FillKernelResult> fill(const Picture& pic, std::vector<QPointF> seeds, int threshold = 18,
                                     int gap_close = 0, bool contiguous = true, int expand = 1) {
    return build_region_mask(pic.view(), seeds, threshold, gap_close, contiguous, expand);
}

long long count_in(const BitMask& m, int x0, int y0, int x1, int y1) {
    long long n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += m.test(x, y);
    return n;
}

// ---- Colour test ----

struct ThresholdRow {
    // For threshold t, limit is the highest alpha a transparent seed accepts, L the largest grey
    // difference and M the largest alpha difference for a coloured seed. The rows fit 0.75 * t,
    // 2.55 * t and 2 * t with halves going to even: t 10 gives 7.5 and 8, t 30 gives 22.5 and 22.
    int t, limit, L, M;
};
// Columns 30 and 70 catch rounding half away from zero; 50 and 90 catch
// decimal arithmetic (which would give 128 and 230).
const ThresholdRow THRESHOLD_TABLE[] = {
    {0, 0, 0, 0},       {10, 8, 26, 20},    {18, 14, 46, 36},   {30, 22, 76, 60},
    {50, 38, 127, 100}, {70, 52, 178, 140}, {90, 68, 229, 180}, {100, 75, 255, 200},
};

TEST(FillKernelColorTest, ThresholdTableBoundaries) {
    for (const ThresholdRow& row : THRESHOLD_TABLE) {
        SCOPED_TRACE(testing::Message() << "threshold " << row.t);
        // Transparent seed: alpha up to the limit matches, one more does not.
        Picture clear(3, 1);
        clear.set(1, 0, 0, 0, 0, row.limit);
        clear.set(2, 0, 0, 0, 0, row.limit + 1);
        // Global mode is needed here: in a one-pixel row, a rejected pixel would cut off those
        // behind it and hide their own result.
        auto r = fill(clear, {{0, 0}}, row.t, 0, false);
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->transparent_target);
        EXPECT_TRUE(r->selected.test(1, 0));
        EXPECT_FALSE(r->selected.test(2, 0));

        // Colour seed (0, 0, 0, 255): grey v has weighted distance v * v, so
        // grey L matches and grey L + 1 does not; alpha 255 - M matches.
        Picture colour(5, 1);
        colour.set(0, 0, 0, 0, 0, 255);
        colour.set(1, 0, row.L, row.L, row.L, 255);
        // Grey cannot exceed 255, so at threshold 100 this pixel repeats the one before it and
        // must match. The expectation on L == 255 below covers that row.
        colour.set(2, 0, std::min(row.L + 1, 255), std::min(row.L + 1, 255), std::min(row.L + 1, 255), 255);
        colour.set(3, 0, 0, 0, 0, 255 - row.M);
        // One alpha step further than the pixel before: at threshold 100, alpha 55 matches and 54
        // does not.
        colour.set(4, 0, 0, 0, 0, 254 - row.M);
        r = fill(colour, {{0, 0}}, row.t, 0, false);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->transparent_target);
        EXPECT_TRUE(r->selected.test(1, 0));
        EXPECT_EQ(r->selected.test(2, 0), row.L == 255);
        EXPECT_TRUE(r->selected.test(3, 0));
        EXPECT_FALSE(r->selected.test(4, 0));
    }
}

TEST(FillKernelColorTest, ThresholdZeroKeepsDistancesBelowOne) {
    struct Case {
        int r, g, b, a;
        bool accepted;
    };
    // One step in all three channels is a distance of exactly 1 and fails, while red and green
    // together stay below it. Blue may differ by 3 but red not by 2, which puts the blue weight
    // under 1/9 and the red one at 1/4 or more. Alpha has no slack at all at threshold 0.
    const Case cases[] = {
        {101, 100, 100, 255, true},  {100, 101, 100, 255, true},  {100, 100, 103, 255, true},
        {101, 101, 100, 255, true},  {99, 100, 100, 255, true},   {102, 100, 100, 255, false},
        {100, 100, 104, 255, false}, {100, 100, 100, 254, false}, {101, 101, 101, 255, false},
    };
    Picture pic(std::size(cases) + 1, 1);
    pic.set(0, 0, 100, 100, 100, 255);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        pic.set(static_cast<int>(i) + 1, 0, c.r, c.g, c.b, c.a);
    }
    const auto r = fill(pic, {{0, 0}}, 0, 0, false);
    ASSERT_TRUE(r);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(r->selected.test(static_cast<int>(i) + 1, 0), c.accepted)
            << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
    }
}

TEST(FillKernelColorTest, AlphaSixteenIsTransparentSeventeenIsNot) {
    for (int alpha : {16, 17}) {
        Picture pic(4, 4);
        pic.fill_rect(0, 0, 3, 3, 50, 60, 70, alpha);
        // Threshold 30: the transparent limit 22 still admits alpha 16.
        const auto r = fill(pic, {{1, 1}}, 30);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->transparent_target, alpha == 16) << alpha;
        // Both rounds select the whole 4 x 4 picture, since a coloured seed matches its own colour
        // too. Only the transparent flag tells them apart.
        EXPECT_EQ(r->selected.count(), 16);
    }
}

// ---- Flood start and connectivity ----

TEST(FillKernelFloodTest, TransparentSeedAboveLimitStartsOnFirstRingHit) {
    struct Case {
        std::vector<QPoint> clear;
        std::optional<QPoint> selected;
    };
    // The seed has alpha 10, transparent but above the limit of 0, so the flood must start from a
    // nearby clear pixel. The search goes top row, bottom row, left column, right column. The
    // clear pixels in a case touch at most diagonally, so filling just one of them shows which was
    // found first.
    const Case cases[] = {
        {{{3, 2}, {3, 4}}, QPoint(3, 2)},
        {{{3, 4}, {4, 3}}, QPoint(3, 4)},  // bottom row comes before the columns
        {{{2, 3}, {4, 3}}, QPoint(2, 3)},  // left column before the right one
        {{{6, 3}}, std::nullopt},          // ring 3 lies beyond the two-ring limit
    };
    for (const Case& c : cases) {
        Picture pic(7, 7);
        pic.fill_rect(0, 0, 6, 6, 0, 0, 0, 10);
        for (QPoint p : c.clear) pic.set(p.x(), p.y(), 0, 0, 0, 0);
        const auto r = fill(pic, {{3, 3}}, 0, 0);
        if (!c.selected) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->selected.count(), 1);
        EXPECT_TRUE(r->selected.test(c.selected->x(), c.selected->y())) << c.selected->x() << "," << c.selected->y();
        EXPECT_TRUE(r->transparent_target);
    }
}

TEST(FillKernelFloodTest, NestedOutlinesKeepEachRegionApart) {
    Picture pic(40, 40);
    pic.outline(2, 2, 37, 37);
    pic.outline(12, 12, 27, 27);
    struct Case {
        QPointF seed;
        long long count;
        QPoint inside, outside;
    };
    // The ring between the outlines is the 34 x 34 interior of the outer one less the 16 x 16
    // block of the inner one, outline included: 1156 - 256 = 900. The seed outside must travel
    // around the square to reach (39, 39).
    const Case cases[] = {
        {{5, 5}, 34 * 34 - 16 * 16, {11, 20}, {20, 20}},  // between the outlines
        {{20, 20}, 14 * 14, {13, 13}, {11, 20}},          // inner square
        {{0, 0}, 40 * 40 - 36 * 36, {39, 39}, {5, 5}},    // outside both
    };
    for (const Case& c : cases) {
        const auto r = fill(pic, {c.seed});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->selected.count(), c.count);
        EXPECT_TRUE(r->selected.test(c.inside.x(), c.inside.y()));
        EXPECT_FALSE(r->selected.test(c.outside.x(), c.outside.y()));
        EXPECT_EQ(count_in(r->selected, 2, 2, 37, 2), 0) << "the outline is never filled";
    }
}

TEST(FillKernelFloodTest, AntiAliasedOutlineStaysABarrier) {
    QImage art(64, 64, QImage::Format_ARGB32_Premultiplied);
    art.fill(Qt::transparent);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 1.5));
        p.drawEllipse(QPointF(32, 32), 20, 20);
    }
    // The view needs straight RGBA bytes, and this image must stay alive as long as the view that
    // points into it.
    const QImage rgba = art.convertToFormat(QImage::Format_RGBA8888);
    const RgbaView view{rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine()};
    const std::vector<QPointF> seed{{32, 32}};
    const auto r = build_region_mask(view, seed, 18, 0, true, 1);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->transparent_target);
    int soft = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int alpha = view.pixel(x, y)[3];
            // Distance is measured from the pixel centre. The stroke covers radii 19.25 to 20.75,
            // so the limits 18 and 22 leave room for the soft pixels on either side.
            const double d = std::hypot(x + 0.5 - 32.0, y + 0.5 - 32.0);
            // Counts partly covered pixels above the alpha limit of 14 for threshold 18. Without
            // enough of them the test would say nothing about soft edges.
            soft += alpha > 14 && alpha < 200;
            if (r->selected.test(x, y)) {
                EXPECT_LE(alpha, 14) << x << "," << y;
            }
            if (d < 18) {
                EXPECT_TRUE(r->selected.test(x, y)) << x << "," << y;
            }
            if (d > 22) {
                EXPECT_FALSE(r->selected.test(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(soft, 20) << "the fixture has anti-aliased pixels";
}

// 64 x 64 transparent, a one-pixel square outline (10,10)-(50,50) open at
// x 50 for y 28..31 (a 4-pixel gap); seed (30,30); threshold 18.
Picture gapped_square() {
    Picture pic(64, 64);
    pic.outline(10, 10, 50, 50);
    pic.fill_rect(50, 28, 50, 31, 0, 0, 0, 0);
    return pic;
}

TEST(FillKernelGapTest, GapClosingTable) {
    const Picture pic = gapped_square();
    struct Case {
        int gap, expand;
        long long count;
    };
    // The outline has 160 pixels less the 4 of the gap, so a leak fills 4096 - 156 = 3940. Closed,
    // the fill has 39 * 39 - 4 = 1517 pixels inside and 10 beyond the line, which makes 1527.
    const Case cases[] = {
        {0, 1, 3940},  // leaks out: every pixel but the outline
        {1, 1, 3940},  // a radius of 1 closes only 2-pixel gaps
        {2, 1, 1527},  // inside without its four corners, plus a 10-pixel spill
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap " << c.gap << " expand " << c.expand);
        const auto r = fill(pic, {{30, 30}}, 18, c.gap, true, c.expand);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->selected.count(), c.count);
    }
}

TEST(FillKernelGapTest, GapsOfUpToTwiceTheRadiusAreClosed) {
    struct Case {
        int gap_width, gap_close;
        bool leaks;
    };
    // A radius closes a gap from both ends. Radius 1 covers both rows of a 2-pixel gap but leaves
    // the middle row of a 3-pixel one open, so 3 needs radius 2.
    const Case cases[] = {
        {1, 0, true}, {1, 1, false}, {2, 1, false}, {3, 1, true}, {3, 2, false}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gap width " << c.gap_width << " gap_close " << c.gap_close);
        Picture pic(64, 64);
        pic.outline(10, 10, 50, 50);
        if (c.gap_width > 0) pic.fill_rect(50, 28, 50, 28 + c.gap_width - 1, 0, 0, 0, 0);
        const auto r = fill(pic, {{30, 30}}, 18, c.gap_close, true, 1);
        ASSERT_TRUE(r);
        // (0, 0) lies outside the square, so it is selected only when the fill escapes through the
        // gap.
        EXPECT_EQ(r->selected.test(0, 0), c.leaks);
        EXPECT_TRUE(r->selected.test(30, 30));
    }
}

TEST(FillKernelGapTest, ClosedGapReachesLineArtAndSpillsAtMostGrowth) {
    const Picture pic = gapped_square();
    for (int expand : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "expand " << expand);
        const auto r = fill(pic, {{30, 30}}, 18, 2, true, expand);
        ASSERT_TRUE(r);
        const BitMask& m = r->selected;
        const long long inside = count_in(m, 11, 11, 49, 49);
        const long long spill = m.count() - inside;
        // Growing back runs in 4-neighbour steps, gap plus expand of them. From (13, 13), the
        // nearest pixel clear of the closed lines, the corner (11, 11) is 4 steps away: expand 1
        // gives 3 steps and misses it, expand 2 reaches it.
        const int corners = m.test(11, 11) + m.test(49, 11) + m.test(11, 49) + m.test(49, 49);
        EXPECT_EQ(count_in(m, 12, 11, 48, 11), 37) << "the fill touches the top line";
        EXPECT_EQ(count_in(m, 0, 0, 63, 9), 0) << "nothing outside above the square";
        // The first column that must stay empty is 53 for expand 1 and 54 for expand 2, one past
        // the farthest spill tested below.
        EXPECT_EQ(count_in(m, 50 + 2 + expand, 0, 63, 63), 0) << "spill stays within gap + expand";
        if (expand == 1) {
            EXPECT_EQ(inside, 39 * 39 - 4);
            EXPECT_EQ(corners, 0);
            // The spill has 4 pixels in the gap column x 50, 4 at x 51 and 2 at x 52, narrowing as
            // the steps run out.
            EXPECT_EQ(spill, 10);
            EXPECT_TRUE(m.test(52, 29));
        } else {
            EXPECT_EQ(inside, 39 * 39);
            EXPECT_TRUE(m.test(53, 29));
        }
    }
}

// ---- Seeds and modes ----

// Two enclosed cells of one red, a loose red patch outside them, and blue elsewhere.
Picture two_red_cells() {
    Picture pic(30, 12);
    // The order matters: blue goes down first, then the outlines, then red inside them. Each cell
    // holds 8 * 8 = 64 red pixels and the loose patch 9.
    pic.fill_rect(0, 0, 29, 11, 0, 0, 255, 255);
    pic.outline(0, 0, 9, 9);
    pic.outline(10, 0, 19, 9);
    pic.fill_rect(1, 1, 8, 8, 255, 0, 0, 255);
    pic.fill_rect(11, 1, 18, 8, 255, 0, 0, 255);
    pic.fill_rect(25, 2, 27, 4, 255, 0, 0, 255);
    return pic;
}

TEST(FillKernelSeedTest, ContiguousAndGlobalModesCountSeedsDifferently) {
    const Picture pic = two_red_cells();
    const auto contiguous = fill(pic, {{4, 4}, {14, 4}});
    ASSERT_TRUE(contiguous);
    EXPECT_EQ(contiguous->accepted_seed_count, 2);
    EXPECT_EQ(contiguous->selected.count(), 2 * 64);
    EXPECT_FALSE(contiguous->selected.test(26, 3));

    const auto global = fill(pic, {{4, 4}, {14, 4}}, 18, 0, false);
    ASSERT_TRUE(global);
    // The first seed already selects all the red, 128 + 9 pixels, so the second one lands on a
    // selected pixel and is not counted.
    EXPECT_EQ(global->accepted_seed_count, 1);
    EXPECT_EQ(global->selected.count(), 2 * 64 + 9);
    EXPECT_TRUE(global->selected.test(26, 3));
}

TEST(FillKernelSeedTest, GlobalModeSelectsExactlyTheCandidatesWhateverTheGrowth) {
    const Picture pic = two_red_cells();
    const auto none = fill(pic, {{4, 4}}, 18, 0, false, 0);
    // Gap closing and growth are set high on purpose; in global mode neither may change the
    // selection.
    const auto grown = fill(pic, {{4, 4}}, 18, 4, false, 12);
    ASSERT_TRUE(none && grown);
    EXPECT_EQ(none->selected, grown->selected);
    EXPECT_EQ(none->selected, _candidate_mask(pic.view(), 4, 4, 18).mask);
}

TEST(FillKernelSeedTest, SeedsInsideTheSelectionOrOutsideThePictureAddNothing) {
    const Picture pic = two_red_cells();
    // (5.9, 6.2) falls in the first cell, which is already filled, and the next three lie outside
    // or are not a number. Only the seeds in the two cells count.
    const auto r = fill(pic, {{4, 4}, {5.9, 6.2}, {-3, 4}, {4, 40}, {std::nan(""), 1}, {14, 4}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->accepted_seed_count, 2);
    EXPECT_EQ(r->selected.count(), 2 * 64);
}

TEST(FillKernelSeedTest, CoordinatesAreTruncatedTowardZero) {
    Picture pic(3, 1);
    pic.set(0, 0, 255, 0, 0, 255);
    pic.set(1, 0, 0, 255, 0, 255);
    pic.set(2, 0, 0, 0, 255, 255);
    struct Case {
        double x;
        int filled;
    };
    // Truncation brings -0.5 to 0, inside the picture, and 2.999 to 2, where rounding would give 3
    // and miss it. The three colours are far apart, so at threshold 0 the one selected pixel shows
    // where the seed landed.
    for (const Case c : {Case{-0.5, 0}, Case{0.99, 0}, Case{1.5, 1}, Case{2.999, 2}}) {
        const auto r = fill(pic, {{c.x, 0.7}}, 0, 0, true, 0);
        ASSERT_TRUE(r) << c.x;
        EXPECT_EQ(r->selected.count(), 1);
        EXPECT_TRUE(r->selected.test(c.filled, 0)) << c.x;
    }
    // -1.0 stays -1 after truncation and 3.0 equals the width, so neither leaves a usable seed.
    EXPECT_FALSE(fill(pic, {{-1.0, 0}}));
    EXPECT_FALSE(fill(pic, {{3.0, 0}}));
}

TEST(FillKernelSeedTest, ManyColoursBeyondTheCacheAreAllFilled) {
    // Ten cells of distinct colours; the last two colours do not fit the cache.
    Picture pic(10 * 6, 6);
    std::vector<QPointF> seeds;
    for (int i = 0; i < 10; ++i) {
        pic.outline(i * 6, 0, i * 6 + 5, 5);
        // Neighbouring cells differ by 20 in red and in green, so at threshold 0 no two share a
        // colour. Each interior is 4 x 4, the 16 used in the total.
        pic.fill_rect(i * 6 + 1, 1, i * 6 + 4, 4, 20 * i + 40, 255 - 20 * i, 128, 255);
        seeds.emplace_back(i * 6 + 2, 2);
    }
    seeds.emplace_back(9 * 6 + 3, 3);  // second seed of the last, uncached colour
    const auto r = fill(pic, seeds, 0);
    ASSERT_TRUE(r);
    // Eleven seeds are given but the last one falls in a filled cell. It must be recognised as
    // such even though its colour is not cached.
    EXPECT_EQ(r->accepted_seed_count, 10);
    EXPECT_EQ(r->selected.count(), 10 * 16);
}

TEST(FillKernelSeedTest, InvalidPicturesGiveNoResult) {
    const std::vector<uchar> bytes(16 * 4, 0);
    const std::vector<QPointF> seed{{0, 0}};
    // The view fields are data, width, height and stride in bytes. Each refusal breaks one
    // condition: no data, zero width, zero height, a stride of 15 under the 16 bytes of a row, and
    // no seeds.
    EXPECT_FALSE(build_region_mask({nullptr, 4, 4, 16}, seed));
    EXPECT_FALSE(build_region_mask({bytes.data(), 0, 4, 16}, seed));
    EXPECT_FALSE(build_region_mask({bytes.data(), 4, 0, 16}, seed));
    EXPECT_FALSE(build_region_mask({bytes.data(), 4, 4, 15}, seed));
    EXPECT_FALSE(build_region_mask({bytes.data(), 4, 4, 16}, {}));
    // The same buffer with valid values fills, so the refusals above do not come from the data.
    EXPECT_TRUE(build_region_mask({bytes.data(), 4, 4, 16}, seed));
}

TEST(FillKernelSeedTest, StrideLongerThanARowIsHonoured) {
    // Rows of 3 pixels stored 5 pixels apart; the padding is opaque and must be ignored.
    std::vector<uchar> bytes(5 * 4 * 2, 255);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) bytes[(y * 5 + x) * 4 + 3] = 0;
    const std::vector<QPointF> seed{{0, 0}};
    // A stride of 20 bytes is five pixels for rows of three. Taking rows as packed would start row
    // 1 inside the opaque padding and lose pixels from the count of 6.
    const auto r = build_region_mask({bytes.data(), 3, 2, 20}, seed);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->selected.count(), 6);
}

TEST(FillKernelSeedTest, WholeLargeTransparentImageFillsWithoutRecursion) {
    // About 16.8 million pixels form a single region, so a flood that recursed per pixel would
    // exhaust the stack.
    Picture pic(4096, 4096);
    const auto r = fill(pic, {{2000, 3000}}, 18, 3, true, 1);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->transparent_target);
    // Gap closing is on with no lines in the picture. The full count shows that the picture border
    // does not act as a line and hold the fill back.
    EXPECT_EQ(r->selected.count(), 4096LL * 4096);
}

}  // namespace
}  // namespace ov
