// The fill mask built in bands on the pool equals the one-thread mask byte
// for byte, for each option of the fill.
#include <gtest/gtest.h>

#include <QPainter>
#include <optional>
#include <string>
#include <vector>

#include "core/fill_brush/fill_brush_mask.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Used for the banded run only; the reference run is fixed at one thread.
constexpr int THREADS = 6;

// Antialiased rings and a gap-broken box on transparency over a coloured
// half: transparent and coloured seeds both find regions with soft edges.
// An odd width puts column bands across word borders.
QImage line_art() {
    // Built once on the first call and then shared, so both runs of a case read the same picture.
    // The width of 1031 is 16 * 64 + 7, which leaves a last word of only 7 used bits.
    static const QImage image = [] {
        QImage img(1031, 777, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRect(0, 400, 1031, 377), QColor(200, 120, 60));
        p.setPen(QPen(Qt::black, 3));
        // Centres at y 90 to 630 and x 90 to 990 give 24 rings, some above the coloured half and
        // some on it.
        for (int y = 90; y < 777; y += 180) {
            for (int x = 90; x < 1031; x += 180) p.drawEllipse(QPointF(x, y), 60.5, 55.0);
        }
        p.setPen(QPen(QColor(20, 20, 140), 2));
        p.drawPolyline(
            QPolygonF({QPointF(300, 300), QPointF(700, 300), QPointF(700, 600), QPointF(300, 600), QPointF(300, 303)}));
        return img;
    }();
    return image;
}

// The fields after the name keep the order of the fill's own arguments, and the braces in
// fill_cases depend on that order.
struct FillCase {
    std::string name;
    QList<QPointF> seeds;
    int threshold;
    int gap_close;
    bool contiguous;
    int expand;
    int feather;
};

const std::vector<FillCase>& fill_cases() {
    static const std::vector<FillCase> cases = [] {
        const QList<QPointF> transparent{QPointF(10, 10)};
        const QList<QPointF> coloured{QPointF(500.4, 700.6)};
        // These seeds cover open transparency, a ring on the coloured half, the inside of the
        // first ring and the very last pixel of the picture.
        const QList<QPointF> several{QPointF(10, 10), QPointF(500, 450), QPointF(90, 90), QPointF(1030, 776)};
        std::vector<FillCase> out;
        // Each feather runs with all six option sets, 24 cases in total. The suffix keeps the
        // names distinct, as the test framework rejects duplicate parameter names.
        for (int feather : {0, 1, 4, 12}) {
            const std::string f = "_feather" + std::to_string(feather);
            auto add = [&](const char* base, const QList<QPointF>& seeds, int threshold, int gap, bool contiguous,
                           int expand) {
                out.push_back({base + f, seeds, threshold, gap, contiguous, expand, feather});
            };
            add("transparent_seed", transparent, 18, 0, true, 1);
            add("coloured_seed", coloured, 30, 0, true, 1);
            add("gap_close", transparent, 18, 3, true, 1);
            add("not_contiguous", coloured, 18, 0, false, 0);
            add("wide_expand", several, 60, 2, true, 4);
            add("exact_colour", several, 0, 0, true, 0);
        }
        return out;
    }();
    return cases;
}

std::optional<FillBrushResult> fill_with(const FillCase& c, int threads) {
    // The scope must be a named local: it then lives until the return expression has been
    // evaluated, so the thread count holds for the whole fill. An unnamed temporary would end
    // before the fill began.
    const BandThreadsScope scope(threads);
    return build_fill_brush_mask(line_art(), c.seeds, c.threshold, c.gap_close, c.contiguous, c.expand, c.feather);
}

class ParallelFillMask : public ::testing::TestWithParam<FillCase> {};

TEST_P(ParallelFillMask, BandsEqualOneThread) {
    const std::optional<FillBrushResult> one = fill_with(GetParam(), 1);
    const std::optional<FillBrushResult> banded = fill_with(GetParam(), THREADS);
    // Both results are checked for a value before being dereferenced. Two empty results would
    // agree without proving anything.
    ASSERT_TRUE(one.has_value());
    ASSERT_TRUE(banded.has_value());
    EXPECT_EQ(one->dirty, banded->dirty);
    EXPECT_EQ(one->pixel_count, banded->pixel_count);
    EXPECT_EQ(one->transparent_target, banded->transparent_target);
    EXPECT_EQ(one->seed_count, banded->seed_count);
    // Byte for byte, not through premultiplied values.
    ASSERT_EQ(one->mask.format(), banded->mask.format());
    EXPECT_EQ(one->mask, banded->mask);
    EXPECT_IMAGES_EQ(one->mask, banded->mask);
}

INSTANTIATE_TEST_SUITE_P(Options, ParallelFillMask, ::testing::ValuesIn(fill_cases()),
                         [](const ::testing::TestParamInfo<FillCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ov
