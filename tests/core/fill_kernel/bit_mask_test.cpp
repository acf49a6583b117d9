/*
 * Tests the packed bit mask against a plain grid that holds one char per pixel. Random grids are
 * converted to masks, the packed operation runs, and the result is converted back and compared
 * with a slow, obvious version of the same operation. Hand-counted cases cover what random data
 * may miss: row ends, unused bits in the last word, runs and windows.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "core/fill_kernel/bit_mask.h"
#include "core/fill_kernel/fill_kernel.h"

namespace ov {
namespace {

// Plain boolean grid used as the reference for the packed operations.
struct Grid {
    int w, h;
    std::vector<char> v;
    Grid(int width, int height) : w(width), h(height), v(static_cast<size_t>(width) * height, 0) {}
    // Reads outside the grid give 0, so the naive versions need no border cases. The call operator
    // below has no such check and needs valid coordinates.
    char at(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h ? v[y * w + x] : 0; }
    char& operator()(int x, int y) { return v[y * w + x]; }
};

// A fixed seed makes the grid repeatable, so a failing width and seed can be run again.
Grid random_grid(int w, int h, double density, unsigned seed) {
    std::mt19937 gen(seed);
    std::bernoulli_distribution bit(density);
    Grid g(w, h);
    for (char& c : g.v) c = bit(gen) ? 1 : 0;
    return g;
}

BitMask to_mask(const Grid& g) {
    BitMask m(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x)
            if (g.at(x, y)) m.set(x, y);
    return m;
}

Grid to_grid(const BitMask& m) {
    Grid g(m.width(), m.height());
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) g(x, y) = m.test(x, y) ? 1 : 0;
    return g;
}

// Reads come from g and writes go to a separate grid, so growth is one step and cannot cascade
// along a row.
Grid naive_dilate(const Grid& g, const Grid* allowed) {
    Grid out(g.w, g.h);
    for (int y = 0; y < g.h; ++y)
        for (int x = 0; x < g.w; ++x) {
            char on = g.at(x, y) | g.at(x - 1, y) | g.at(x + 1, y) | g.at(x, y - 1) | g.at(x, y + 1);
            // The limit also applies to pixels that were already set: one outside allowed is
            // cleared, not kept.
            if (allowed) on &= allowed->at(x, y);
            out(x, y) = on;
        }
    return out;
}

Grid naive_component(const Grid& g, int sx, int sy) {
    Grid out(g.w, g.h);
    if (!g.at(sx, sy)) return out;
    std::deque<std::pair<int, int>> queue{{sx, sy}};
    out(sx, sy) = 1;
    while (!queue.empty()) {
        // The pair is copied out because pop_front destroys the element on the next line.
        auto [x, y] = queue.front();
        queue.pop_front();
        const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            const int nx = x + dx[k], ny = y + dy[k];
            if (g.at(nx, ny) && !out.at(nx, ny)) {
                // Marking on entry, not on removal, keeps a pixel from being queued twice.
                out(nx, ny) = 1;
                queue.emplace_back(nx, ny);
            }
        }
    }
    return out;
}

// Widths on and around word boundaries.
const int WIDTHS[] = {1, 63, 64, 65, 130, 200};

TEST(BitMask, DilationMatchesPlainGridAcrossWordBoundaries) {
    for (int w : WIDTHS) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "width " << w << " seed " << seed);
            const Grid g = random_grid(w, 9, 0.08, seed);
            const Grid allowed = random_grid(w, 9, 0.7, seed + 100);

            BitMask m = to_mask(g);
            m.dilate4();
            EXPECT_EQ(to_grid(m).v, naive_dilate(g, nullptr).v);

            BitMask limited = to_mask(g);
            const BitMask allowed_mask = to_mask(allowed);
            limited.dilate4(&allowed_mask);
            EXPECT_EQ(to_grid(limited).v, naive_dilate(g, &allowed).v);
        }
    }
}

TEST(BitMask, EdgesDoNotWrapAndPaddingStaysClear) {
    BitMask m(65, 3);
    m.set(64, 0);  // last pixel of row 0: must not reach row 1's first pixel
    m.set(30, 2);
    m.dilate4();
    EXPECT_FALSE(m.test(0, 1));
    EXPECT_TRUE(m.test(64, 1));
    EXPECT_TRUE(m.test(63, 0));
    EXPECT_FALSE(m.test(64, 2));
    EXPECT_FALSE(m.test(0, 2));
    // (64, 0) grows to itself, its left neighbour and the pixel below, 3 in all. (30, 2) has no
    // row below it and gives 4.
    EXPECT_EQ(m.count(), 3 + 4);
    EXPECT_EQ(m.row(0)[1] & ~m.tail_mask(), 0u);

    m.invert();
    // Inverting whole words would also set the 63 unused bits of each row's second word; the count
    // of 188 holds only if they are cleared again.
    EXPECT_EQ(m.count(), 65 * 3 - 7);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(m.row(y)[1] & ~m.tail_mask(), 0u);
    m.fill(true);
    EXPECT_EQ(m.count(), 65 * 3);
}

TEST(BitMask, RunsAndBoundingRect) {
    BitMask m(200, 5);
    EXPECT_TRUE(m.bounding_rect().isEmpty());
    // Both ends are inclusive. The run 60..130 ends the first word, fills the second and begins
    // the third, 71 pixels in all.
    m.set_run(1, 60, 130);
    m.set_run(3, 5, 5);
    EXPECT_EQ(m.count(), 71 + 1);
    EXPECT_FALSE(m.test(59, 1));
    EXPECT_TRUE(m.test(60, 1));
    EXPECT_TRUE(m.test(130, 1));
    EXPECT_FALSE(m.test(131, 1));
    EXPECT_EQ(m.bounding_rect(), QRect(QPoint(5, 1), QPoint(130, 3)));
}

TEST(BitMask, WindowedDilationEqualsFullDilation) {
    BitMask full(300, 40);
    full.set_run(20, 100, 140);
    full.set(128, 10);
    BitMask windowed = full;
    const BitMask allowed = to_mask(random_grid(300, 40, 0.9, 7));
    for (int step = 0; step < 5; ++step) {
        full.dilate4(&allowed);
        // Window: rows 10..20 and words 1..2, widened by one per round.
        windowed.dilate4(9 - step, 21 + step, 0 - step, 3 + step, &allowed);
    }
    EXPECT_EQ(full, windowed);
}

TEST(BitMask, ConnectedComponentMatchesBreadthFirstSearch) {
    for (int w : {64, 65, 130, 257}) {
        for (double density : {0.45, 0.6, 0.75}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " density " << density);
            Grid g = random_grid(w, 60, density, static_cast<unsigned>(w * 10 + density * 100));
            // The start pixel is forced on, otherwise a random 0 there would make both results
            // empty.
            g(w / 2, 30) = 1;
            const BitMask got = _connected_component(to_mask(g), w / 2, 30);
            EXPECT_EQ(to_grid(got).v, naive_component(g, w / 2, 30).v);
        }
    }
}

}  // namespace
}  // namespace ov
