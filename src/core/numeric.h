#pragma once
// Rounding and integer helpers with the semantics the model relies on.

#include <cmath>
#include <concepts>

namespace ov {

// Rounds ties to the even integer (110.5 -> 110); uses the default rounding mode.
inline double round_half_even_d(double value) { return std::nearbyint(value); }
inline int round_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }

// Integer division that rounds toward negative infinity (-1 / 128 -> -1).
template <std::integral T>
constexpr T floor_div(T a, T b) {
    T q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Modulo whose result takes the sign of the divisor (-160 mod 360 -> 200).
template <std::integral T>
constexpr T floor_mod(T a, T b) {
    T m = a % b;
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

inline double floor_mod(double a, double b) {
    double m = std::fmod(a, b);
    if (m != 0 && ((m < 0) != (b < 0))) m += b;
    return m;
}

}  // namespace ov
