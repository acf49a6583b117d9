/*
 * Packs a boolean picture into 64-bit words and edits it a word at a time: runs, whole-mask logic,
 * counting and one-pixel growth. fill, invert and dilate4 cut each row's last word with _tail,
 * while set_run relies on its caller's columns. That keeps the padding clear, so any, count and
 * bounding_rect can read whole words without looking at the width.
 */
#include "core/fill_kernel/bit_mask.h"

#include <algorithm>
#include <bit>

namespace ov {

BitMask::BitMask(int width, int height) {
    if (width <= 0 || height <= 0) return;
    _width = width;
    _height = height;
    _words = (width + 63) / 64;
    const int rest = width & 63;
    // Width 70 gives two words and rest 6, so _tail is 0x3F. Width 128 gives rest 0, where the
    // shifted form would yield 0 and wipe the last word.
    _tail = rest == 0 ? ~uint64_t{0} : (uint64_t{1} << rest) - 1;
    _bits.assign(static_cast<size_t>(_words) * static_cast<size_t>(height), 0);
}

void BitMask::set_run(int y, int left, int right) {
    if (left > right) return;
    uint64_t* r = row(y);
    const int first = left >> 6;
    const int last = right >> 6;
    // For left 3 and right 66, head clears bits 0..2 of word 0 and tail keeps bits 0..2 of word 1.
    // Both shift counts stay within 0..63.
    const uint64_t head = ~uint64_t{0} << (left & 63);
    const uint64_t tail = ~uint64_t{0} >> (63 - (right & 63));
    if (first == last) {
        r[first] |= head & tail;
        return;
    }
    r[first] |= head;
    for (int i = first + 1; i < last; ++i) r[i] = ~uint64_t{0};
    r[last] |= tail;
}

void BitMask::fill(bool value) {
    if (!value) {
        std::fill(_bits.begin(), _bits.end(), 0);
        return;
    }
    for (int y = 0; y < _height; ++y) {
        uint64_t* r = row(y);
        std::fill(r, r + _words, ~uint64_t{0});
        r[_words - 1] = _tail;
    }
}

// Words are paired by index, so both masks need the same width for their pixels to line up. Words
// past the shorter mask stay as they are, in and_with too.
void BitMask::or_with(const BitMask& other) {
    const size_t n = std::min(_bits.size(), other._bits.size());
    for (size_t i = 0; i < n; ++i) _bits[i] |= other._bits[i];
}

void BitMask::and_with(const BitMask& other) {
    const size_t n = std::min(_bits.size(), other._bits.size());
    for (size_t i = 0; i < n; ++i) _bits[i] &= other._bits[i];
}

void BitMask::and_not(const BitMask& other) {
    const size_t n = std::min(_bits.size(), other._bits.size());
    for (size_t i = 0; i < n; ++i) _bits[i] &= ~other._bits[i];
}

void BitMask::invert() {
    for (int y = 0; y < _height; ++y) {
        uint64_t* r = row(y);
        for (int i = 0; i < _words; ++i) r[i] = ~r[i];
        r[_words - 1] &= _tail;
    }
}

bool BitMask::any() const {
    return std::any_of(_bits.begin(), _bits.end(), [](uint64_t w) { return w != 0; });
}

long long BitMask::count() const {
    long long total = 0;
    for (uint64_t w : _bits) total += std::popcount(w);
    return total;
}

QRect BitMask::bounding_rect() const {
    int top = -1, bottom = -1, left = _width, right = -1;
    for (int y = 0; y < _height; ++y) {
        const uint64_t* r = row(y);
        int first = -1, last = -1;
        for (int i = 0; i < _words; ++i) {
            if (r[i] == 0) continue;
            if (first < 0) first = i;
            last = i;
        }
        if (first < 0) continue;
        if (top < 0) top = y;
        bottom = y;
        // With first 1 and lowest set bit 5, the row starts at column 69.
        left = std::min(left, first * 64 + std::countr_zero(r[first]));
        right = std::max(right, last * 64 + 63 - std::countl_zero(r[last]));
    }
    if (top < 0) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

bool BitMask::dilate4(int top, int bottom, int first_word, int last_word, const BitMask* allowed) {
    top = std::max(top, 0);
    bottom = std::min(bottom, _height - 1);
    first_word = std::max(first_word, 0);
    last_word = std::min(last_word, _words - 1);
    if (top > bottom || first_word > last_word) return false;
    const int span = last_word - first_word + 1;
    // Rows are rewritten in place, so the old values of the row above and of
    // the current row are kept aside.
    std::vector<uint64_t> above(span, 0), current(span, 0);
    if (top > 0) std::copy_n(row(top - 1) + first_word, span, above.begin());
    bool changed = false;
    for (int y = top; y <= bottom; ++y) {
        uint64_t* r = row(y);
        std::copy_n(r + first_word, span, current.begin());
        const uint64_t* below = y + 1 < _height ? row(y + 1) : nullptr;
        const uint64_t* limit = allowed ? allowed->row(y) : nullptr;
        for (int i = first_word; i <= last_word; ++i) {
            const int k = i - first_word;
            const uint64_t c = current[k];
            // Words outside the window are not rewritten, so r still holds their old values;
            // inside it r[i - 1] is already new and the saved copy is needed.
            const uint64_t left_word = k > 0 ? current[k - 1] : (i > 0 ? r[i - 1] : 0);
            const uint64_t right_word = i < last_word ? current[k + 1] : (i + 1 < _words ? r[i + 1] : 0);
            uint64_t v = c | (c << 1) | (left_word >> 63) | (c >> 1) | (right_word << 63) | above[k];
            if (below) v |= below[i];
            if (i == _words - 1) v &= _tail;
            // This also clears pixels that were set outside allowed, and that counts as a change.
            if (limit) v &= limit[i];
            changed |= v != c;
            r[i] = v;
        }
        // Hands the old row y to the next row. Reading the rewritten one would let a pixel spread
        // down many rows in one step.
        above.swap(current);
    }
    return changed;
}

bool BitMask::dilate4(const BitMask* allowed) {
    if (is_null()) return false;
    return dilate4(0, _height - 1, 0, _words - 1, allowed);
}

}  // namespace ov
