/*
 * Works out which pixels a fill covers by turning a seed's colour into a candidate mask and taking
 * a region from it. build_region_mask drives the steps: a contiguous fill erodes the candidates to
 * close gaps, floods from a surviving pixel near the seed, then grows the region back without
 * leaving the candidates. Otherwise the whole candidate mask is the region. Regions are ORed into
 * one result, and masks are cached by exact seed colour because they depend only on that colour
 * and on settings fixed for the call.
 */
#include "core/fill_kernel/fill_kernel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/layers/helpers.h"
#include "core/numeric.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// Seeds with alpha up to this value are matched by alpha alone, whatever their colour.
constexpr int TRANSPARENT_SEED_ALPHA = 16;
// A cached colour holds up to two full-size masks, so this bounds the memory kept for a call with
// many seeds.
constexpr int MAX_CACHED_COLORS = 8;
constexpr int MAX_GAP_CLOSE = 8;
constexpr int MAX_GROW_STEPS = 16;
// Below this many rows a candidate mask is built on the calling thread.
constexpr int CANDIDATE_BAND_ROWS = 64;

uint32_t color_key(const uchar* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Toward zero; nullopt for a value that is not finite.
std::optional<int> truncated(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    // Casting a double outside int's range is undefined, so it is clamped first. The low end only
    // has to stay negative, since the caller rejects negatives; -0.5 truncates to 0 and is
    // accepted.
    v = std::clamp(v, -2.0, static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(v);
}

// Mask bits of word `word` that lie within columns left..right.
uint64_t range_bits(int word, int left, int right) {
    const int lo = word * 64;
    uint64_t bits = ~uint64_t{0};
    // For word 1 (columns 64..127) and columns 70..80, this clears bits 0..5 and the next line
    // keeps bits 0..16, leaving 6..16. The word must overlap the range, or a shift count would
    // reach 64.
    if (left > lo) bits &= ~uint64_t{0} << (left - lo);
    if (right < lo + 63) bits &= ~uint64_t{0} >> (lo + 63 - right);
    return bits;
}

// Set bits of `mask` that are not yet in `selected`, for one row word.
inline uint64_t free_word(const uint64_t* mask, const uint64_t* selected, int i) { return mask[i] & ~selected[i]; }

// Last column >= x such that every column x..end is free; x itself must be free.
int run_end(const uint64_t* mask, const uint64_t* selected, int x, int words) {
    int i = x >> 6;
    int b = x & 63;
    while (true) {
        // The shift puts column x at bit 0, so the trailing zeros count the free columns from x
        // on: b = 10 with bits 10..14 free gives 5, and the run ends at 14. Zero means free up to
        // the word's end, so the search goes on in the next word.
        const uint64_t stops = ~free_word(mask, selected, i) >> b;
        if (stops != 0) return i * 64 + b + std::countr_zero(stops) - 1;
        if (++i == words) return words * 64 - 1;  // unreachable: padding bits are clear
        b = 0;
    }
}

// First column <= x such that every column start..x is free; x itself must be free.
int run_start(const uint64_t* mask, const uint64_t* selected, int x) {
    int i = x >> 6;
    int b = x & 63;
    while (true) {
        // The mirror of run_end: column x moves to bit 63 and the leading zeros count free columns
        // leftwards. With b = 14 and bits 10..14 free that is 5, so the run starts at 10.
        const uint64_t stops = ~free_word(mask, selected, i) << (63 - b);
        if (stops != 0) return i * 64 + b - std::countl_zero(stops) + 1;
        if (--i < 0) return 0;
        b = 63;
    }
}

}  // namespace

const uchar* _straight_row(const RgbaView& rgba, int y, QImage& scratch) {
    if (!rgba.premultiplied_argb) return rgba.pixel(0, y);
    // This image only wraps the view's memory. The converted pixels belong to scratch, so the
    // returned pointer is good only until scratch is reused or destroyed.
    const QImage row(rgba.pixel(0, y), rgba.width, 1, rgba.stride, QImage::Format_ARGB32_Premultiplied);
    scratch = row.convertToFormat(QImage::Format_RGBA8888);
    return scratch.constBits();
}

CandidateMask _candidate_mask(const RgbaView& rgba, int x, int y, int threshold) {
    const int t = clamp(threshold, 0, 100);
    QImage seed_row;
    const uchar* seed = _straight_row(rgba, y, seed_row) + static_cast<qsizetype>(x) * 4;
    const int R = seed[0], G = seed[1], B = seed[2], A = seed[3];
    CandidateMask out{BitMask(rgba.width, rgba.height), A <= TRANSPARENT_SEED_ALPHA};
    const int words = out.mask.words_per_row();

    // Each row's words depend on that row's pixels alone: row bands on the pool.
    BitMask& mask = out.mask;
    if (out.transparent) {
        // The limit comes from the threshold, not from the seed's own alpha: threshold 20 accepts
        // alpha up to 15, and 100 accepts up to 75.
        const int limit = std::min(round_half_even(0.75 * t), 80);
        for_each_band(0, rgba.height, CANDIDATE_BAND_ROWS, [&](int first, int end) {
            QImage scratch;
            for (int row = first; row < end; ++row) {
                const uchar* p = _straight_row(rgba, row, scratch);
                uint64_t* bits = mask.row(row);
                for (int i = 0; i < words; ++i) {
                    // A 70-pixel row takes 64 pixels for word 0 and 6 for word 1, so the padding
                    // bits stay clear.
                    const int n = std::min(64, rgba.width - i * 64);
                    uint64_t word = 0;
                    for (int k = 0; k < n; ++k, p += 4) word |= uint64_t{p[3] <= limit} << k;
                    bits[i] = word;
                }
            }
        });
        return out;
    }

    // Threshold 20 gives a colour distance of 51 and an alpha difference of 40.
    const int L = round_half_even(2.55 * t);
    const int M = round_half_even(2.0 * t);
    const int L2 = L * L;
    for_each_band(0, rgba.height, CANDIDATE_BAND_ROWS, [&](int first, int end) {
        QImage scratch;
        for (int row = first; row < end; ++row) {
            const uchar* p = _straight_row(rgba, row, scratch);
            uint64_t* bits = mask.row(row);
            for (int i = 0; i < words; ++i) {
                const int n = std::min(64, rgba.width - i * 64);
                uint64_t word = 0;
                for (int k = 0; k < n; ++k, p += 4) {
                    const int dr = p[0] - R, dg = p[1] - G, db = p[2] - B;
                    // The weights add up to 100, and comparing with L2 avoids a square root. Black
                    // against white gives 65025, which equals L2 at threshold 100, so every colour
                    // passes there. The division drops fractions: a blue difference of 3 gives 99
                    // / 100 = 0 and matches even at threshold 0.
                    const int d = (30 * dr * dr + 59 * dg * dg + 11 * db * db) / 100;
                    const bool match = d <= L2 && std::abs(p[3] - A) <= M;
                    word |= uint64_t{match} << k;
                }
                bits[i] = word;
            }
        }
    });
    return out;
}

BitMask _erode_against_barriers(const BitMask& candidate, int radius) {
    const int r = clamp(radius, 0, MAX_GAP_CLOSE);
    if (r == 0) return candidate;
    // Grows the non-candidates instead of shrinking the candidates. Since nothing enters from
    // beyond the edges, the picture's border is no barrier. A passage two pixels wide closes at
    // radius 1, because each of its pixels touches a barrier.
    BitMask blocked = candidate;
    blocked.invert();
    for (int step = 0; step < r; ++step) {
        if (!blocked.dilate4()) break;  // stable: further steps change nothing
    }
    BitMask safe = candidate;
    safe.and_not(blocked);
    return safe;
}

std::optional<QPoint> _nearest_true(const BitMask& mask, int x, int y, int radius) {
    if (mask.test(x, y)) return QPoint(x, y);
    const int limit = clamp(radius, 1, 24);
    const int w = mask.width(), h = mask.height();
    for (int d = 1; d <= limit; ++d) {
        // Near a border the sides are clipped onto the picture, so some pixels are tested again;
        // earlier rings already found those clear. A null mask leaves an empty range and is
        // skipped.
        const int left = std::max(0, x - d), right = std::min(w - 1, x + d);
        const int top = std::max(0, y - d), bottom = std::min(h - 1, y + d);
        if (left > right || top > bottom) continue;
        for (int row : {top, bottom}) {
            for (int c = left; c <= right; ++c) {
                if (mask.test(c, row)) return QPoint(c, row);
            }
        }
        // The corners were tested with the two rows, so the side columns cover only the rows
        // between.
        if (bottom - top > 1) {
            for (int col : {left, right}) {
                for (int r = top + 1; r <= bottom - 1; ++r) {
                    if (mask.test(col, r)) return QPoint(col, r);
                }
            }
        }
    }
    return std::nullopt;
}

BitMask _connected_component(const BitMask& mask, int x, int y) {
    BitMask selected(mask.width(), mask.height());
    if (!mask.test(x, y)) return selected;
    const int words = mask.words_per_row();
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(x, y);
    while (!stack.empty()) {
        const auto [px, py] = stack.back();
        stack.pop_back();
        const uint64_t* m = mask.row(py);
        const uint64_t* s = selected.row(py);
        // Another run may have covered this pixel since it was pushed. run_start and run_end need
        // a free pixel, so stale entries are dropped here.
        if (((free_word(m, s, px >> 6) >> (px & 63)) & 1u) == 0) continue;
        const int left = run_start(m, s, px);
        const int right = run_end(m, s, px, words);
        selected.set_run(py, left, right);
        for (int ny : {py - 1, py + 1}) {
            if (ny < 0 || ny >= mask.height()) continue;
            const uint64_t* nm = mask.row(ny);
            const uint64_t* ns = selected.row(ny);
            uint64_t carry = 0;  // bits left of `left` do not join a run inside left..right
            for (int i = left >> 6; i <= (right >> 6); ++i) {
                const uint64_t w = free_word(nm, ns, i) & range_bits(i, left, right);
                // Keeps free bits whose left neighbour is not free: 01110110 gives 00010010, one
                // start per run. One is enough, as the run is widened both ways when popped. carry
                // brings bit 63 into the next word, so a run crossing the boundary is not pushed
                // twice.
                uint64_t starts = w & ~((w << 1) | carry);
                carry = w >> 63;
                while (starts != 0) {
                    stack.emplace_back(i * 64 + std::countr_zero(starts), ny);
                    starts &= starts - 1;
                }
            }
        }
    }
    return selected;
}

BitMask _grow_within(const BitMask& selected, const BitMask& allowed, int steps) {
    const int n = clamp(steps, 0, MAX_GROW_STEPS);
    BitMask grown = selected;
    if (n == 0) return grown;
    const QRect box = grown.bounding_rect();
    if (box.isEmpty()) return grown;
    // Every set pixel stays inside the window, which widens by one pixel (and
    // so at most one word) per round; rounds outside it would change nothing.
    int top = box.top(), bottom = box.bottom();
    int first_word = box.left() >> 6, last_word = box.right() >> 6;
    for (int step = 0; step < n; ++step) {
        // The window may pass the picture's edges, because dilate4 clips it.
        --top;
        ++bottom;
        --first_word;
        ++last_word;
        if (!grown.dilate4(top, bottom, first_word, last_word, &allowed)) break;
    }
    return grown;
}

std::optional<FillKernelResult> build_region_mask(const RgbaView& rgba, std::span<const QPointF> seeds, int threshold,
                                                  int gap_close, bool contiguous, int expand) {
    if (!rgba.is_valid()) return std::nullopt;
    const int t = clamp(threshold, 0, 100);
    const int gap = clamp(gap_close, 0, MAX_GAP_CLOSE);
    // The sum is taken in long long so that a large expand cannot overflow before the clamp. gap
    // is included to win back what the erosion took: gap 3 with expand 1 allows 4 rounds.
    const int steps = static_cast<int>(clamp(static_cast<long long>(gap) + expand, 0, MAX_GROW_STEPS));

    // safe stays null for a non-contiguous fill, which does not read it.
    struct CacheEntry {
        uint32_t key;
        CandidateMask candidate;
        BitMask safe;
    };
    std::vector<CacheEntry> cache;
    cache.reserve(MAX_CACHED_COLORS);
    std::unordered_set<uint32_t> processed;

    FillKernelResult result{BitMask(rgba.width, rgba.height), false, 0};
    for (const QPointF& seed : seeds) {
        const std::optional<int> sx = truncated(seed.x()), sy = truncated(seed.y());
        if (!sx || !sy || *sx < 0 || *sy < 0 || *sx >= rgba.width || *sy >= rgba.height) continue;
        const int x = *sx, y = *sy;
        // A seed inside an earlier region is neither filled again nor counted, so the order of the
        // seeds can change the result.
        if (result.selected.test(x, y)) continue;
        QImage seed_row;
        const uint32_t key = color_key(_straight_row(rgba, y, seed_row) + static_cast<qsizetype>(x) * 4);
        // Without contiguous the region depends on colour alone, so a repeated colour would only
        // give the same region. A contiguous seed of that colour may lie in a separate area and
        // still needs its own flood.
        if (!contiguous && processed.contains(key)) continue;
        processed.insert(key);

        // A colour past the cache's capacity is computed for this seed only.
        CacheEntry scratch;
        CacheEntry* entry = nullptr;
        for (CacheEntry& e : cache) {
            if (e.key == key) entry = &e;
        }
        if (!entry) {
            CacheEntry fresh{key, _candidate_mask(rgba, x, y, t), {}};
            // Only the contiguous flood starts from the eroded mask.
            if (contiguous) fresh.safe = _erode_against_barriers(fresh.candidate.mask, gap);
            if (static_cast<int>(cache.size()) < MAX_CACHED_COLORS) {
                cache.push_back(std::move(fresh));
                entry = &cache.back();
            } else {
                scratch = std::move(fresh);
                entry = &scratch;
            }
        }
        const BitMask& candidate = entry->candidate.mask;

        BitMask component;
        if (contiguous) {
            // The erosion may have removed the seed's own pixel, so the flood starts from the
            // nearest one left within gap + 2 rings.
            if (const auto start = _nearest_true(entry->safe, x, y, std::max(2, gap + 2))) {
                component = _connected_component(entry->safe, start->x(), start->y());
            }
            // In a spot too narrow to survive the erosion the plain candidates are flooded
            // instead. The seed must be tested, as it need not match itself: alpha 16 counts as
            // transparent, yet threshold 20 accepts only up to 15.
            if ((component.is_null() || !component.any()) && candidate.test(x, y)) {
                component = _connected_component(candidate, x, y);
            }
        } else {
            // Growth adds nothing to this one, since it already fills all that _grow_within
            // allows.
            component = candidate;
        }
        if (component.is_null() || !component.any()) continue;

        component = _grow_within(component, candidate, steps);
        result.selected.or_with(component);
        result.transparent_target = result.transparent_target || entry->candidate.transparent;
        ++result.accepted_seed_count;
    }
    if (!result.selected.any()) return std::nullopt;
    return result;
}

}  // namespace ov
