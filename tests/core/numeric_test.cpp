/*
 * Checks rounding to the nearest integer with ties to even, and division and remainder that round
 * toward negative infinity, mainly against tables of worked values. The integer quotient and
 * remainder are also swept together over small dividends, so that a change to one that no longer
 * matches the other shows up. The tests share no state and can run in any order.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace ov {
namespace {

TEST(RoundHalfEven, TiesGoToTheEvenInteger) {
    struct Case {
        double value;
        int expected;
    };
    // 0.49999999999999994 is the largest double below 0.5: adding 0.5 and flooring would give 1,
    // because the sum rounds up to 1.0. 1e9 + 0.5 is exact in a double, so it is a real tie.
    const Case cases[] = {
        {110.5, 110},
        {111.5, 112},
        {2.5, 2},
        {3.5, 4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {-2.5, -2},
        {2.4999, 2},
        {2.5001, 3},
        {-2.6, -3},
        {0.49999999999999994, 0},
        {1e9 + 0.5, 1000000000},
        {7.0, 7},
        {-7.0, -7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(round_half_even(c.value), c.expected) << c.value;
        // -0.0 == 0.0 holds, so this comparison can't see the sign of a zero.
        EXPECT_EQ(round_half_even_d(c.value), static_cast<double>(c.expected)) << c.value;
    }
    // The double form keeps the sign of a negative tie; the int form is plain 0.
    EXPECT_TRUE(std::signbit(round_half_even_d(-0.5)));
    EXPECT_EQ(round_half_even(-0.5), 0);
}

TEST(FloorDivMod, RoundTowardNegativeInfinity) {
    struct Case {
        int a, b, div, mod;
    };
    // -7 / 2 is -3.5, floored to -4, which leaves -7 + 8 = 1; the built-in operators would give -3
    // and -1.
    const Case cases[] = {
        {7, 2, 3, 1},       {-7, 2, -4, 1},     {7, -2, -4, -1},      {-7, -2, 3, -1},
        {-1, 128, -1, 127}, {-128, 128, -1, 0}, {-129, 128, -2, 127}, {127, 128, 0, 127},
        {0, 5, 0, 0},       {6, 3, 2, 0},       {-6, 3, -2, 0},       {-160, 360, -1, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.div) << c.a << " / " << c.b;
        EXPECT_EQ(floor_mod(c.a, c.b), c.mod) << c.a << " mod " << c.b;
        EXPECT_EQ(floor_div<std::int64_t>(c.a, c.b), c.div) << c.a << " / " << c.b;
    }
    for (int a = -300; a <= 300; ++a) {
        for (int b : {-128, -7, -1, 1, 3, 128}) {
            ASSERT_EQ(floor_div(a, b) * b + floor_mod(a, b), a) << a << ", " << b;
            const int m = floor_mod(a, b);
            // A nonzero remainder has the divisor's sign; for 1 and -1 only 0 passes.
            ASSERT_TRUE(b > 0 ? (m >= 0 && m < b) : (m <= 0 && m > b)) << a << ", " << b;
        }
    }
    static_assert(floor_div(-1, 128) == -1 && floor_mod(-1, 128) == 127);
}

TEST(FloorMod, DoublesTakeTheSignOfTheDivisor) {
    struct Case {
        double a, b, expected;
    };
    // -450 / 360 is -1.25, floored to -2, so the remainder is -450 + 720 = 270.
    const Case cases[] = {
        {-160, 360, 200}, {520, 360, 160},  {-720, 360, 0},  {360, 360, 0},    {-0.5, 360, 359.5},
        {5.5, -2, -0.5},  {-5.5, -2, -1.5}, {0.25, 1, 0.25}, {-450, 360, 270},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(floor_mod(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

}  // namespace
}  // namespace ov
