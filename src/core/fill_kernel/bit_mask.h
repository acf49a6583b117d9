#pragma once
// A width x height boolean mask packed 64 pixels to a word, row by row.
// Bit k of word i in a row is pixel x = 64 * i + k. Bits beyond the width in
// the last word of a row are always clear.

#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ov {

class BitMask {
public:
    BitMask() = default;
    // All clear; a non-positive side gives a null mask.
    BitMask(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    bool is_null() const { return _width <= 0 || _height <= 0; }
    int words_per_row() const { return _words; }
    // The last word of a row ANDed with this keeps only pixels inside the width.
    uint64_t tail_mask() const { return _tail; }
    size_t byte_size() const { return _bits.size() * sizeof(uint64_t); }

    uint64_t* row(int y) { return _bits.data() + static_cast<size_t>(y) * _words; }
    const uint64_t* row(int y) const { return _bits.data() + static_cast<size_t>(y) * _words; }

    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < _width && y < _height; }
    // False outside the mask.
    bool test(int x, int y) const {
        return contains(x, y) && ((row(y)[x >> 6] >> (x & 63)) & 1u);
    }
    void set(int x, int y) { row(y)[x >> 6] |= uint64_t{1} << (x & 63); }
    // Sets pixels left..right (inclusive) of row y; both inside the width.
    void set_run(int y, int left, int right);

    void fill(bool value);
    void or_with(const BitMask& other);
    void and_with(const BitMask& other);
    void and_not(const BitMask& other);
    void invert();

    bool any() const;
    long long count() const;
    // Smallest rectangle holding every set pixel; empty when none is set.
    QRect bounding_rect() const;

    // One 4-dilation step (the mask OR its one-pixel shifts up, down, left and
    // right, nothing entering from beyond the edges), ANDed with allowed when
    // given. Only rows top..bottom and words first_word..last_word are
    // rewritten; the caller keeps every set pixel and its 4-neighbours inside
    // that window. Returns whether any bit changed.
    bool dilate4(int top, int bottom, int first_word, int last_word, const BitMask* allowed = nullptr);
    // The same over the whole mask.
    bool dilate4(const BitMask* allowed = nullptr);

    bool operator==(const BitMask& other) const = default;

private:
    int _width = 0;
    int _height = 0;
    int _words = 0;
    uint64_t _tail = 0;
    std::vector<uint64_t> _bits;
};

}  // namespace ov
