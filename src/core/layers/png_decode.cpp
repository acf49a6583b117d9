/*
 * Turns PNG bytes into a premultiplied ARGB32 QImage in steps that each give up on the first
 * irregularity, so the result is a complete image or nothing. parse_plain walks the chunks and
 * describes the image in a PlainPng, which points into the caller's bytes; inflate_rows then
 * expands the stream into rows of one filter byte plus pixels. Rows are unfiltered from the top
 * down, since each may need the finished bytes of the row above. RGBA rows are converted inside
 * the buffer that becomes the image's memory, while RGB rows grow from three to four bytes per
 * pixel and go through a separate buffer.
 */
#include "core/layers/png_decode.h"

#include <libdeflate.h>
#include <QImageReader>
#include <QRgb>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace ov {

namespace {

constexpr std::uint8_t SIGNATURE[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// Beyond these libpng refuses the image.
constexpr std::uint32_t MAX_DIMENSION = 1000000;
// Also bounds the pHYs values, so that they fit an int.
constexpr std::uint32_t MAX_CHUNK_LENGTH = 0x7fffffffu;

// Big-endian read: bytes 0, 0, 1, 2 give 258. The casts come before the shifts because a top byte
// of 128 or more would overflow a signed int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool is_type(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// Owns one libdeflate handle, null when its allocation failed, which inflate_rows checks. A copy
// would free the handle twice.
struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() {
        if (d) libdeflate_free_decompressor(d);
    }
};

// A PNG in the plain form, checked and ready to inflate.
struct PlainPng {
    int width = 0;
    int height = 0;
    int channels = 0;                          // 3: RGB, 4: RGBA
    const std::uint8_t* ihdr_chunk = nullptr;  // whole chunk: length, type, data, CRC
    // Non-null once a pHYs chunk was accepted; this refuses a second one and decides whether the
    // image gets a resolution.
    const std::uint8_t* phys_chunk = nullptr;
    int dots_per_meter_x = 0;
    int dots_per_meter_y = 0;
    // Points into the caller's bytes for a single IDAT, else into `joined`; those bytes must
    // outlive this struct.
    const std::uint8_t* stream = nullptr;  // the zlib stream of the image data
    std::size_t stream_size = 0;
    std::vector<std::uint8_t> joined;  // the stream when it spans several chunks
    // Bytes of one inflated row: the filter byte, then the pixels. An RGBA row 1920 wide takes
    // 7681.
    std::size_t stride() const { return 1 + std::size_t(width) * channels; }
    std::size_t raw_size() const { return stride() * std::size_t(height); }
};

// PNG's Paeth predictor: of left a, above b and upper left c, the one nearest to a + b - c. The
// distances are already simplified, and ties must go to a, then b. For a=10, b=20, c=12 they are
// 8, 2 and 6, so b is taken.
inline std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    if (pa <= pb && pa <= pc) return std::uint8_t(a);
    return std::uint8_t(pb <= pc ? b : c);
}

#ifdef __SSE2__
// The memcpy lets p have any alignment.
inline __m128i load4(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
inline void store4(std::uint8_t* p, __m128i v) {
    const std::int32_t x = _mm_cvtsi128_si32(v);
    std::memcpy(p, &x, 4);
}
// SSE2 has no 16-bit absolute value, so this takes the larger of v and -v; the Paeth differences
// stay within -510..510, where negation cannot overflow.
inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }
#endif

// Undoes one row's filter in place; `prev` holds the previous row's bytes
// (zeros above the first row).
template <int BPP>
bool unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    // The cases are PNG's None, Sub, Up, Average and Paeth; each adds a prediction modulo 256.
    // `prev` must already be unfiltered, and n a multiple of BPP, because the four-byte loops load
    // and store whole pixels.
    switch (filter) {
        case 0:
            return true;
        case 1:
#ifdef __SSE2__
            if constexpr (BPP == 4) {
                // Each pixel needs the finished one to its left, so only one pixel is handled at a
                // time, with its result carried in the register.
                __m128i left = _mm_setzero_si128();
                for (std::size_t i = 0; i < n; i += 4) {
                    left = _mm_add_epi8(left, load4(row + i));
                    store4(row + i, left);
                }
                return true;
            }
#endif
            // The first pixel has no left neighbour, which counts as zero, so its bytes are
            // already right.
            for (std::size_t i = BPP; i < n; ++i) row[i] = std::uint8_t(row[i] + row[i - BPP]);
            return true;
        case 2: {
            std::size_t i = 0;
#ifdef __SSE2__
            // Up depends on nothing within the row, so 16 bytes go at once; the loop below
            // finishes the remainder.
            for (; i + 16 <= n; i += 16) {
                const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i));
                __m128i* at = reinterpret_cast<__m128i*>(row + i);
                _mm_storeu_si128(at, _mm_add_epi8(_mm_loadu_si128(at), up));
            }
#endif
            for (; i < n; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            return true;
        }
        case 3:
#ifdef __SSE2__
            if constexpr (BPP == 4) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i low = _mm_set1_epi16(0xff);
                __m128i left = zero;  // 16-bit lanes
                for (std::size_t i = 0; i < n; i += 4) {
                    const __m128i up = _mm_unpacklo_epi8(load4(prev + i), zero);
                    // The sum can reach 510 and needs the 16-bit lanes. The shift rounds down as
                    // PNG requires: 3 and 4 average to 3, where SSE2's byte average would give 4.
                    const __m128i avg = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
                    // The mask performs the modulo 256: 200 + 100 becomes 44. Without it the
                    // saturating pack below would store 255.
                    left = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(load4(row + i), zero), avg), low);
                    store4(row + i, _mm_packus_epi16(left, left));
                }
                return true;
            }
#endif
            // Left counts as zero for the first pixel, so the average is half the byte above.
            for (std::size_t i = 0; i < BPP; ++i) row[i] = std::uint8_t(row[i] + (prev[i] >> 1));
            for (std::size_t i = BPP; i < n; ++i) row[i] = std::uint8_t(row[i] + ((row[i - BPP] + prev[i]) >> 1));
            return true;
        case 4:
#ifdef __SSE2__
            if constexpr (BPP == 4) {
                const __m128i zero = _mm_setzero_si128();
                const __m128i low = _mm_set1_epi16(0xff);
                // Left and upper left in 16-bit lanes; only the left's terms
                // wait on the previous pixel.
                __m128i a = zero, c = zero;
                for (std::size_t i = 0; i < n; i += 4) {
                    const __m128i b = _mm_unpacklo_epi8(load4(prev + i), zero);
                    // With e = b - c and d = a - c, the three distances are |e|, |d| and |d + e|,
                    // the same as in paeth().
                    const __m128i e = _mm_sub_epi16(b, c);
                    const __m128i pa = abs16(e);
                    const __m128i d = _mm_sub_epi16(a, c);
                    const __m128i pb = abs16(d);
                    const __m128i pc = abs16(_mm_add_epi16(d, e));
                    // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
                    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                    // Strictly greater, so that a tie between b and c goes to b.
                    const __m128i use_c = _mm_cmpgt_epi16(pb, pc);
                    const __m128i b_or_c = _mm_or_si128(_mm_and_si128(use_c, c), _mm_andnot_si128(use_c, b));
                    const __m128i pred = _mm_or_si128(_mm_and_si128(not_a, b_or_c), _mm_andnot_si128(not_a, a));
                    a = _mm_and_si128(_mm_add_epi16(_mm_unpacklo_epi8(load4(row + i), zero), pred), low);
                    store4(row + i, _mm_packus_epi16(a, a));
                    // The pixel above this one is the upper left of the next.
                    c = b;
                }
                return true;
            }
#endif
            // With left and upper left both zero, the Paeth prediction is just the byte above.
            for (std::size_t i = 0; i < BPP; ++i) row[i] = std::uint8_t(row[i] + prev[i]);
            for (std::size_t i = BPP; i < n; ++i)
                row[i] = std::uint8_t(row[i] + paeth(row[i - BPP], prev[i], prev[i - BPP]));
            return true;
        default:
            // The filter byte comes from the stream and can hold any value; the failure makes the
            // whole decode give nothing.
            return false;
    }
}

// One row of RGBA bytes as premultiplied ARGB32, by Qt's qPremultiply.
void premultiply_row(const std::uint8_t* p, QRgb* out, int width) {
    int x = 0;
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    const __m128i opaque = _mm_set1_epi32(255);
    const __m128i green_alpha = _mm_set1_epi32(int(0xff00ff00u));
    const __m128i low = _mm_set1_epi32(0xff);
    const __m128i round = _mm_set1_epi16(0x80);
    // _mm_set_epi16 lists the highest lane first, so the set lanes are 3 and 7, the alphas of the
    // two pixels.
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // Two pixels in 16-bit lanes (R, G, B, A) to premultiplied (B, G, R, A).
    auto two = [&](__m128i v) {
        // Copies each pixel's alpha into all four of its lanes.
        const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xff), 0xff);
        __m128i t = _mm_mullo_epi16(v, a);
        // Rounded division by 255 without dividing: 200 * 128 = 25600, plus 100 plus 128 is 25828,
        // and the shift gives 100. The largest sum, 65407, still fits an unsigned 16-bit lane.
        t = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), round), 8);
        // Alpha was multiplied by itself above, so its original value is put back.
        t = _mm_or_si128(_mm_and_si128(alpha_lanes, v), _mm_andnot_si128(alpha_lanes, t));
        // 0xc6 picks lanes 2, 1, 0, 3, which swaps red and blue.
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(t, 0xc6), 0xc6);
    };
    for (; x + 4 <= width; x += 4, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i alpha = _mm_srli_epi32(v, 24);
        __m128i result;
        // The mask is 0xffff only when all four pixels match; a mixed group takes the general
        // path.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero)) == 0xffff) {
            result = zero;
        } else if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, opaque)) == 0xffff) {
            // Red and blue change places.
            result = _mm_or_si128(
                _mm_and_si128(v, green_alpha),
                _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        } else {
            result = _mm_packus_epi16(two(_mm_unpacklo_epi8(v, zero)), two(_mm_unpackhi_epi8(v, zero)));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
    }
#endif
    // Finishes the up to three pixels left over, or the whole row without SSE2.
    for (; x < width; ++x, p += 4) {
        const std::uint8_t a = p[3];
        out[x] = a == 0 ? 0u : a == 255 ? qRgb(p[0], p[1], p[2]) : qPremultiply(qRgba(p[0], p[1], p[2], a));
    }
}

// Unfilters the inflated rows in place, handing each finished row's pixels to
// `done(y, pixels)`; false on an unknown filter.
template <int BPP, class Done>
bool unfilter_rows(const PlainPng& png, std::uint8_t* rows, Done&& done) {
    const std::size_t stride = png.stride();
    const std::size_t n = stride - 1;
    // Stands in for the row above the first one.
    const std::vector<std::uint8_t> zeros(n, 0);
    const std::uint8_t* prev = zeros.data();
    std::uint8_t* row = rows;
    for (int y = 0; y < png.height; ++y, row += stride) {
        if (!unfilter_row<BPP>(row[0], row + 1, prev, n)) return false;
        // The pixels are now unfiltered, so the filter byte becomes 0, None, to match them.
        row[0] = 0;
        done(y, row + 1);
        // Points at the row just finished in place, so `done` must leave those pixels unchanged.
        prev = row + 1;
    }
    return true;
}

template <class Done>
bool unfilter_rows(const PlainPng& png, std::uint8_t* rows, Done&& done) {
    return png.channels == 4 ? unfilter_rows<4>(png, rows, done) : unfilter_rows<3>(png, rows, done);
}

// Checks `bytes` are in the plain form; nothing otherwise.
std::optional<PlainPng> parse_plain(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < sizeof SIGNATURE || std::memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0) return std::nullopt;

    std::optional<PlainPng> found(std::in_place);
    PlainPng& png = *found;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> idat;
    // Enforces the chunk order: IHDR first and once, pHYs only before the image data, then IDAT
    // chunks with nothing between them, then IEND.
    enum { HEADER, BEFORE_DATA, DATA } stage = HEADER;
    std::size_t pos = sizeof SIGNATURE;
    bool ended = false;
    while (!ended) {
        // 12 bytes are a chunk's length, type and CRC. pos never passes size, so the subtraction
        // cannot wrap; a file that stops before IEND is refused here.
        if (size - pos < 12) return std::nullopt;
        const std::uint8_t* chunk = data + pos;
        const std::uint32_t length = be32(chunk);
        if (length > MAX_CHUNK_LENGTH || size - pos - 12 < length) return std::nullopt;
        const std::uint8_t* type = chunk + 4;
        const std::uint8_t* body = chunk + 8;
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // starting at the type.
        if (libdeflate_crc32(0, type, length + 4) != be32(body + length)) return std::nullopt;
        pos += 12 + std::size_t(length);
        if (is_type(type, "IHDR")) {
            if (stage != HEADER || length != 13) return std::nullopt;
            const std::uint32_t w = be32(body), h = be32(body + 4);
            const std::uint8_t depth = body[8], colour = body[9];
            if (w == 0 || h == 0 || w > MAX_DIMENSION || h > MAX_DIMENSION) return std::nullopt;
            // Colour type 2 is RGB and 6 is RGBA.
            if (depth != 8 || (colour != 2 && colour != 6)) return std::nullopt;
            // Compression method, filter method and interlace method; zero in the last means not
            // interlaced.
            if (body[10] != 0 || body[11] != 0 || body[12] != 0) return std::nullopt;
            png.width = int(w);
            png.height = int(h);
            png.channels = colour == 6 ? 4 : 3;
            png.ihdr_chunk = chunk;
            stage = BEFORE_DATA;
        } else if (stage == HEADER) {
            return std::nullopt;
        } else if (is_type(type, "pHYs")) {
            // Unit 1 is the metre; with any other unit the values would not be dots per metre.
            if (stage != BEFORE_DATA || png.phys_chunk || length != 9 || body[8] != 1) return std::nullopt;
            const std::uint32_t x = be32(body), y = be32(body + 4);
            if (x == 0 || y == 0 || x > MAX_CHUNK_LENGTH || y > MAX_CHUNK_LENGTH) return std::nullopt;
            png.phys_chunk = chunk;
            png.dots_per_meter_x = int(x);
            png.dots_per_meter_y = int(y);
        } else if (is_type(type, "IDAT")) {
            stage = DATA;
            idat.emplace_back(body, length);
        } else if (is_type(type, "IEND")) {
            if (stage != DATA || length != 0) return std::nullopt;
            ended = true;
        } else {
            // Any other chunk may change what Qt reads (colour space, text,
            // transparency, offset): Qt reads the file.
            return std::nullopt;
        }
    }
    // Refuses bytes after IEND.
    if (pos != size) return std::nullopt;

    // Qt refuses images above its allocation limit; stay well inside it.
    const std::uint64_t image_bytes = std::uint64_t(png.width) * png.height * 4;
    // The limit is in MiB, and 0 means none. With a limit of 256 the most accepted here is 128
    // MiB, so a 6000 x 6000 image of 144,000,000 bytes is left to Qt.
    const std::uint64_t limit = std::uint64_t(std::max(0, QImageReader::allocationLimit())) * 1024 * 1024;
    if (limit && image_bytes > limit / 2) return std::nullopt;

    if (idat.size() == 1) {
        png.stream = idat.front().first;
        png.stream_size = idat.front().second;
    } else {
        std::size_t total = 0;
        for (const auto& [p, n] : idat) total += n;
        png.joined.resize(total);
        std::size_t at = 0;
        for (const auto& [p, n] : idat) {
            // Empty IDAT chunks are accepted; when all are empty, `joined` may have no buffer to
            // hand to memcpy.
            if (n) std::memcpy(png.joined.data() + at, p, n);
            at += n;
        }
        // Moving the PlainPng keeps the vector's buffer and so this pointer; a copy would still
        // point into the original's buffer.
        png.stream = png.joined.data();
        png.stream_size = total;
    }
    // A window of 32 KiB: zlib refuses distances beyond a smaller declared
    // window, which the inflate here would not notice.
    if (png.stream_size < 2 || (png.stream[0] >> 4) != 7) return std::nullopt;
    return found;
}

// Inflates exactly png.raw_size() bytes into `out`, checking the stream's end
// and checksum.
bool inflate_rows(const PlainPng& png, std::uint8_t* out) {
    // One per thread, reused between images, since a decompressor cannot serve two threads at
    // once.
    thread_local Decompressor decompressor;
    if (!decompressor.d) return false;
    std::size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(decompressor.d, png.stream, png.stream_size, out,
                                                                   png.raw_size(), &consumed, &produced);
    // Success alone is not enough: the stream may end early with too few rows, or leave unused
    // bytes behind it.
    return result == LIBDEFLATE_SUCCESS && consumed == png.stream_size && produced == png.raw_size();
}

// Memory for a large image, in huge pages where the system gives them on
// request (far fewer page faults while the rows land).
std::uint8_t* allocate_pixels(std::size_t size) {
#ifdef MADV_HUGEPAGE
    constexpr std::size_t HUGE_PAGE = 2u << 20;
    if (size >= 4 * HUGE_PAGE) {
        // aligned_alloc needs a multiple of the alignment: 9,000,000 bytes round up to 10,485,760,
        // five huge pages.
        const std::size_t rounded = (size + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
        void* p = std::aligned_alloc(HUGE_PAGE, rounded);
        // Only a hint, so its result is ignored; the memory works with ordinary pages too.
        if (p) madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<std::uint8_t*>(p);
    }
#endif
    // Either way the memory is released with std::free, which the caller and the finished QImage
    // rely on.
    return static_cast<std::uint8_t*>(std::malloc(size));
}

}  // namespace

std::optional<QImage> decode_plain_png(const QByteArray& bytes) {
    const std::optional<PlainPng> png = parse_plain(bytes);
    if (!png) return std::nullopt;
    const int width = png->width, height = png->height;
    const std::size_t raw_size = png->raw_size();
    QImage image;
    if (png->channels == 4) {
        // The rows are inflated into the image's own memory: each is unfiltered
        // into a row buffer and written back premultiplied a little lower,
        // never past the start of the next row's bytes.
        const std::size_t n = png->stride() - 1;
        std::unique_ptr<std::uint8_t, decltype(&std::free)> memory(allocate_pixels(raw_size), &std::free);
        if (!memory || !inflate_rows(*png, memory.get())) return std::nullopt;
        // Both rows start as zeros, so `prev` serves as the empty row above the first.
        std::vector<std::uint8_t> buffers(2 * n, 0);
        std::uint8_t* cur = buffers.data();
        std::uint8_t* prev = cur + n;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* src = memory.get() + std::size_t(y) * png->stride();
            // The output overlaps this row's own source, so the source is copied out first. At
            // width 2, row 1 is read from bytes 9..17 and written to 8..15, while row 2 starts at
            // 18.
            std::memcpy(cur, src + 1, n);
            if (!unfilter_row<4>(src[0], cur, prev, n)) return std::nullopt;
            premultiply_row(cur, reinterpret_cast<QRgb*>(memory.get() + std::size_t(y) * n), width);
            // `prev` must hold the unfiltered bytes before premultiplication, because the filters
            // refer to those; the converted row in `memory` would not do.
            std::swap(cur, prev);
        }
        image = QImage(memory.get(), width, height, qsizetype(n), QImage::Format_ARGB32_Premultiplied, std::free,
                       memory.get());
        if (image.isNull()) return std::nullopt;
        // The image frees the memory from here on. Until it is known to be non-null, the
        // unique_ptr keeps ownership so that an early return frees it.
        memory.release();
    } else {
        // A failed allocation gives null rather than an exception, and so ends as no result like
        // other failures.
        const std::unique_ptr<std::uint8_t[]> rows(new (std::nothrow) std::uint8_t[raw_size]);
        if (!rows || !inflate_rows(*png, rows.get())) return std::nullopt;
        image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull()) return std::nullopt;
        uchar* const bits = image.bits();
        const qsizetype line = image.bytesPerLine();
        const bool read = unfilter_rows<3>(*png, rows.get(), [&](int y, const std::uint8_t* p) {
            auto* out = reinterpret_cast<QRgb*>(bits + y * line);
            // RGB pixels are opaque, so premultiplying would change nothing.
            for (int x = 0; x < width; ++x, p += 3) out[x] = qRgb(p[0], p[1], p[2]);
        });
        if (!read) return std::nullopt;
    }
    // Without a pHYs chunk the image keeps QImage's default resolution.
    if (png->phys_chunk) {
        image.setDotsPerMeterX(png->dots_per_meter_x);
        image.setDotsPerMeterY(png->dots_per_meter_y);
    }
    return image;
}

}  // namespace ov
