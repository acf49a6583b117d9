// Row bands: every row once, errors brought back to the caller, nested and
// concurrent calls, calls after a child process, and band painters that see
// the whole image.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QThreadPool>
#include <atomic>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/layers/helpers.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

struct Split {
    const char* name;
    int top;
    int bottom;
    int min_rows;
    int threads;
    int bands;  // expected band count
};
const Split SPLITS[] = {
    {"one_thread", 0, 1000, 8, 1, 1},     {"below_two_bands", 10, 25, 8, 6, 1}, {"exactly_two", 0, 16, 8, 6, 2},
    {"uneven_rows", 3, 1004, 8, 7, 7},    {"row_bound", 0, 40, 8, 12, 5},       {"empty", 5, 5, 8, 6, 1},
    {"negative_top", -37, 200, 16, 9, 9},
};

class BandSplits : public ::testing::TestWithParam<Split> {};

TEST_P(BandSplits, EveryRowOnceInConsecutiveBands) {
    const Split& s = GetParam();
    const BandThreadsScope scope(s.threads);
    EXPECT_EQ(band_count(s.top, s.bottom, s.min_rows), s.bands);
    std::vector<std::atomic<int>> seen(static_cast<std::size_t>(std::max(0, s.bottom - s.top)));
    std::atomic<int> bands{0};
    std::atomic<int> smallest{1 << 30};
    for_each_band(s.top, s.bottom, s.min_rows, [&](int first, int end) {
        ++bands;
        int rows = end - first;
        for (int low = smallest.load(); rows < low && !smallest.compare_exchange_weak(low, rows);) {
        }
        for (int y = first; y < end; ++y) ++seen[static_cast<std::size_t>(y - s.top)];
    });
    EXPECT_EQ(bands.load(), s.top == s.bottom ? 0 : s.bands);
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "row " << s.top + int(i);
    if (s.bands > 1) {
        EXPECT_GE(smallest.load(), s.min_rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Splits, BandSplits, ::testing::ValuesIn(SPLITS),
                         [](const ::testing::TestParamInfo<Split>& info) { return std::string(info.param.name); });

TEST(Bands, ErrorOfAnyBandReachesTheCallerAfterAllBandsEnd) {
    const BandThreadsScope scope(6);
    std::atomic<int> finished{0};
    EXPECT_THROW(for_each_band(0, 600, 8,
                               [&](int first, int) {
                                   if (first >= 300) throw std::runtime_error("band failed");
                                   ++finished;
                               }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 3);
    // The crew is free again.
    std::atomic<int> rows{0};
    for_each_band(0, 600, 8, [&](int first, int end) { rows += end - first; });
    EXPECT_EQ(rows.load(), 600);
}

TEST(Bands, NestedCallRunsInsideItsBand) {
    const BandThreadsScope scope(4);
    std::atomic<int> inner_bands{0};
    for_each_band(0, 400, 8, [&](int first, int end) {
        EXPECT_EQ(band_count(first, end, 1), 1);
        for_each_band(first, end, 1, [&](int, int) { ++inner_bands; });
    });
    EXPECT_EQ(inner_bands.load(), 4);
}

TEST(Bands, TwoCallersAtOnceBothFinishEveryRow) {
    const BandThreadsScope scope(5);
    auto sum_rows = [] {
        long long total = 0;
        for (int round = 0; round < 200; ++round) {
            std::atomic<long long> rows{0};
            for_each_band(0, 512, 8, [&](int first, int end) {
                for (int y = first; y < end; ++y) rows += y;
            });
            total += rows.load();
        }
        return total;
    };
    long long other = 0;
    std::thread worker([&] { other = sum_rows(); });
    const long long mine = sum_rows();
    worker.join();
    EXPECT_EQ(mine, 200LL * (511 * 512 / 2));
    EXPECT_EQ(other, mine);
}

TEST(Bands, HeldHelpersFinishEveryRowAndLeaveAfterTheLastScope) {
    const BandThreadsScope scope(6);
    auto rows_of = [](int rounds) {
        long long total = 0;
        for (int round = 0; round < rounds; ++round) {
            std::atomic<long long> rows{0};
            for_each_band(0, 480, 8, [&](int first, int end) { rows += end - first; });
            total += rows.load();
        }
        return total;
    };
    {
        const HotBandHelpers outer;
        {
            const HotBandHelpers inner;
            EXPECT_EQ(rows_of(50), 50 * 480);
        }
        // A second caller meanwhile runs its own bands.
        long long other = 0;
        std::thread worker([&] {
            const HotBandHelpers own;
            other = rows_of(50);
        });
        EXPECT_EQ(rows_of(50), 50 * 480);
        worker.join();
        EXPECT_EQ(other, 50 * 480);
    }
    // No helper keeps a pool thread once the last scope is closed.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
}

// The sum of rows, banded from `depth` frames further down the stack, every
// frame on the way written first: band helpers read the caller's work and
// its captures at addresses that earlier calls used for other things.
long long banded_sum_at_depth(int depth, const std::vector<int>& rows) {
    volatile char frame[192];
    for (std::size_t i = 0; i < sizeof frame; ++i) frame[i] = static_cast<char>(depth);
    if (depth > 0) return banded_sum_at_depth(depth - 1, rows) + (frame[depth % sizeof frame] - depth);
    std::atomic<long long> sum{0};
    for_each_band(0, static_cast<int>(rows.size()), 8, [&](int first, int end) {
        long long part = 0;
        for (int y = first; y < end; ++y) part += rows[static_cast<std::size_t>(y)];
        sum += part;
    });
    return sum.load();
}

// A child process started from the calling thread, while no helper runs:
// the band sets after it hand their work over as before (the thread check
// sees each hand-off), from every stack depth.
TEST(Bands, CallsAfterStartingAChildProcessHandTheirWorkOver) {
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60000));
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0);
    const BandThreadsScope scope(6);
    std::vector<int> rows(480);
    std::iota(rows.begin(), rows.end(), 0);
    for (int round = 0; round < 5; ++round) {
        for (int depth = 0; depth < 20; ++depth) EXPECT_EQ(banded_sum_at_depth(depth, rows), 479LL * 480 / 2);
    }
}

TEST(Bands, BandPaintersSeeImageCoordinates) {
    // A stripe across every band, the image's edge rows and a clip path:
    // each device gives the pixels of one painter over the whole image.
    QImage reference(97, 211, argb32());
    reference.fill(QColor(10, 20, 30, 200));
    auto paint = [](QPainter& painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addEllipse(QPointF(48.5, 105.25), 45.0, 100.0);
        painter.setClipPath(clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        painter.setPen(QPen(QColor(200, 40, 90, 150), 23.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(-5.25, 3.5), QPointF(101.0, 207.75));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 200, 0, 90));
        painter.drawEllipse(QPointF(30.5, 100.25), 20.25, 140.0);
    };
    QImage one = reference.copy();
    {
        const BandThreadsScope scope(1);
        paint_in_bands(one, one.rect(), 8, BandDevice::Rows, paint);
    }
    EXPECT_NE(one, reference);
    for (BandDevice device : {BandDevice::Rows, BandDevice::Clipped}) {
        const BandThreadsScope scope(7);
        QImage banded = reference.copy();
        // The split lies inside a few rows; the outer bands reach the edges.
        paint_in_bands(banded, QRect(0, 60, 97, 80), 8, device, paint);
        EXPECT_IMAGES_EQ(one, banded);
    }
}

// A translucent round-capped line and the rectangle it paints in.
BatchPiece line_piece(QPointF a, QPointF b, double width, const QColor& color) {
    const QRect rect = QRectF(a, b).normalized().adjusted(-width, -width, width, width).toAlignedRect();
    return {rect, [a, b, width, color](QPainter& painter) {
                painter.save();
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap));
                painter.drawLine(a, b);
                painter.restore();
            }};
}

// The pieces painted one after the other on one painter.
QImage painted_in_order(const QImage& reference, const std::vector<BatchPiece>& pieces) {
    QImage one = reference.copy();
    QPainter painter(&one);
    for (const BatchPiece& piece : pieces) piece.paint(painter);
    return one;
}

// Translucent lines in rectangles that overlap in chains (so groups join,
// also through a rectangle grown by joining), stand apart, cross the image's
// edges or lie outside it; a caller's painter stays open meanwhile.
TEST(Bands, BatchEqualsPiecesPaintedInOrder) {
    struct Line {
        QPointF a;
        QPointF b;
        double width;
    };
    const std::vector<Line> lines = {
        {{20.5, 20.25}, {60.0, 35.5}, 14.0},    {{55.0, 30.0}, {70.25, 90.0}, 9.5},  // a chain
        {{150.0, 20.0}, {190.5, 24.0}, 12.0},   {{160.0, 150.0}, {180.0, 170.0}, 30.0},
        {{-10.0, 100.0}, {12.0, 120.0}, 16.0},  {{120.0, 195.0}, {140.0, 230.0}, 18.0},  // edges
        {{400.0, 400.0}, {420.0, 410.0}, 10.0},                                          // outside
        {{90.0, 60.0}, {140.0, 60.0}, 11.0},  // joins the chain's grown rectangle only
        {{22.0, 24.0}, {58.0, 33.0}, 20.0},   // over the first again: order matters
    };
    std::vector<BatchPiece> pieces;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        pieces.push_back(line_piece(l.a, l.b, l.width, QColor::fromHsv(static_cast<int>(i * 40 % 360), 200, 220, 140)));
    }
    QImage reference(201, 211, argb32());
    reference.fill(QColor(10, 20, 30, 200));
    const QImage one = painted_in_order(reference, pieces);
    ASSERT_NE(one, reference);
    for (BandDevice device : {BandDevice::Rows, BandDevice::Whole}) {
        for (int threads : {1, 2, 3, 7, 16}) {
            const BandThreadsScope scope(threads);
            QImage batched = reference.copy();
            QPainter open(&batched);
            paint_batch(batched, pieces, 4, 4, device);
            open.end();
            EXPECT_IMAGES_EQ(one, batched) << threads << " threads";
        }
    }
}

// One group of many pieces, taller than any of them, crowded in its upper
// rows (as a stroke that passes there again and again): its bands, more than
// one piece's share and cut where the pieces crowd, paint what one painter
// does for every thread count and band limit.
TEST(Bands, TallGroupInBandsEqualsPiecesPaintedInOrder) {
    std::vector<BatchPiece> pieces;
    for (int i = 0; i < 40; ++i) {
        const bool crowded = i < 28;
        const QPointF a(15.5 + 4.25 * i, crowded ? 20.0 + 9.0 * (i % 4) : 20.0 + 11.5 * (i - 27));
        const QPointF b = a + QPointF(6.5, crowded ? 3.25 : 11.0);
        pieces.push_back(line_piece(a, b, 18.0 + (i % 5) * 3.5, QColor::fromHsv(i * 23 % 360, 190, 210, 120)));
    }
    QImage reference(233, 197, argb32());
    reference.fill(QColor(30, 10, 50, 180));
    const QImage one = painted_in_order(reference, pieces);
    ASSERT_NE(one, reference);
    for (int max_bands : {1, 2, 4}) {
        for (int threads : {2, 3, 7, 16}) {
            const BandThreadsScope scope(threads);
            QImage batched = reference.copy();
            paint_batch(batched, pieces, 4, max_bands, BandDevice::Rows);
            EXPECT_IMAGES_EQ(one, batched) << threads << " threads, " << max_bands << " bands a piece";
        }
    }
}

}  // namespace
}  // namespace ov
