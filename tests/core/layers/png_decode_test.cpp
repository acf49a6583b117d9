/*
 * Checks the fast PNG reader against Qt, with no stored reference images. A small writer turns raw
 * pixels into PNG files whose row filters, compression level and chunk split the test chooses, and
 * line art or Qt's own writer supplies other inputs. The bytes go to expect_same_as_qt, which
 * reads them through both paths and compares full-size and scaled results byte for byte. Its plain
 * flag also pins which inputs decode_plain_png must take and which it must decline, so that a
 * decline cannot hide behind a matching result.
 */
#include "core/layers/png_decode.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/layers/frame_decode_ahead.h"
#include "core/layers/helpers.h"

namespace ov {
namespace {

// ---- A small PNG writer that picks each row's filter ---------------------------

std::uint32_t crc32_of(const QByteArray& bytes) {
    // Table for the CRC that PNG chunks carry, using the bit-reversed polynomial 0xedb88320. It is
    // built on the first call and shared by later ones. Entry n is the remainder after the eight
    // bits of byte n, so the loop below needs one lookup a byte.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted at the end. Both steps belong to the PNG
    // checksum, and without either one each chunk would carry a CRC that readers reject.
    std::uint32_t c = 0xffffffffu;
    for (char ch : bytes) c = table[(c ^ std::uint8_t(ch)) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

// PNG stores integers with the high byte first, so the shifts run 24, 16, 8, 0. For 2835, which is
// 0xb13, the bytes are 00 00 0b 13.
QByteArray be32(std::uint32_t v) {
    QByteArray out(4, 0);
    for (int i = 0; i < 4; ++i) out[i] = char(v >> (24 - 8 * i));
    return out;
}

// The length field counts the body alone, while the CRC covers type and body. A chunk is therefore
// 12 bytes longer than its body, and an empty IEND is exactly 12 bytes, which the truncation cases
// below rely on. The type must have at least four characters, as four are read without looking for
// an end.
QByteArray chunk(const char* type, const QByteArray& body) {
    const QByteArray typed = QByteArray(type, 4) + body;
    return be32(std::uint32_t(body.size())) + typed + be32(crc32_of(typed));
}

// The body is 13 bytes, so the whole chunk takes 25. The two fixed zeros are the compression and
// filter methods, the only ones PNG defines. Size and colour type are not checked, which lets a
// test write a width of 0.
QByteArray ihdr(int w, int h, int depth, int colour, int interlace = 0) {
    QByteArray body = be32(std::uint32_t(w)) + be32(std::uint32_t(h));
    body += char(depth);
    body += char(colour);
    body += char(0);
    body += char(0);
    body += char(interlace);
    return chunk("IHDR", body);
}

// The length is given explicitly, so the array holds the eight signature bytes and no terminator.
const QByteArray SIGNATURE("\x89PNG\r\n\x1a\n", 8);

// Unfiltered samples, top row first and without padding between rows, in the order red, green,
// blue and, with four channels, alpha.
struct Raw {
    int width = 0, height = 0, channels = 4;
    std::vector<std::uint8_t> pixels;  // rows of width * channels bytes
};

// Predicts from the left byte a, the upper byte b and the upper-left byte c, taking the one
// nearest to a + b - c. Ties go to a, then b, then c, and a decoder must use the same order. With
// a = 11, b = 8 and c = 10, p is 9 and the distances are 2, 1 and 1, so b wins and the result is
// 8.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filtered rows, row y with filter filters[y % size].
QByteArray filtered(const Raw& raw, const std::vector<int>& filters) {
    // bpp is the distance in bytes to the same channel of the pixel on the left. It equals the
    // channel count because samples are 8 bits wide.
    const int n = raw.width * raw.channels, bpp = raw.channels;
    QByteArray out;
    const std::vector<std::uint8_t> zeros(std::size_t(n), 0);
    for (int y = 0; y < raw.height; ++y) {
        const std::uint8_t* row = raw.pixels.data() + std::size_t(y) * n;
        // The top row has no row above it, and PNG treats the missing one as zeros. In the same
        // way a and c below are 0 for the first pixel of a row.
        const std::uint8_t* up = y ? row - n : zeros.data();
        // The list repeats down the image, so {4, 1, 3} gives row 3 filter 4 again. It must not be
        // empty, as its size is the divisor.
        const int f = filters[std::size_t(y) % filters.size()];
        out += char(f);
        for (int i = 0; i < n; ++i) {
            const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
            // Predictions come from the raw bytes, not from those already filtered, because a
            // decoder predicts from restored pixels. The average is taken on ints, so 200 and 100
            // give 150 without losing the carry.
            const int pred = f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : f == 4 ? paeth(a, b, c) : 0;
            // The difference wraps modulo 256: a byte 3 predicted as 250 is stored as 9, and 250 +
            // 9 = 259 wraps back to 3 on decoding.
            out += char(std::uint8_t(row[i] - pred));
        }
    }
    return out;
}

// A zlib stream at `level` (qCompress leads it with a 4-byte length).
QByteArray zlib(const QByteArray& data, int level) { return qCompress(data, level).mid(4); }

// The parts are kept beside the finished file so that the damage test can join a good head to an
// altered stream.
struct Written {
    QByteArray head;  // signature, IHDR, pHYs
    QByteArray stream;
    QByteArray png;
};

// Always writes 8-bit samples, as colour type 6 for four channels and 2 for three. The horizontal
// and vertical densities differ, so a reader that swapped them would fail the comparison of dots
// per meter.
Written write_png(const Raw& raw, const std::vector<int>& filters, int level = 6, int idat_size = 0) {
    Written w;
    w.head = SIGNATURE + ihdr(raw.width, raw.height, 8, raw.channels == 4 ? 6 : 2) +
             chunk("pHYs", be32(2835) + be32(3780) + QByteArray(1, 1));
    w.stream = zlib(filtered(raw, filters), level);
    w.png = w.head;
    // Without an idat_size the whole stream goes into one IDAT. Otherwise it is cut every
    // idat_size bytes, wherever that falls in the compressed data, and the last chunk takes what
    // remains.
    const int step = idat_size > 0 ? idat_size : std::max<int>(1, int(w.stream.size()));
    for (int at = 0; at < w.stream.size(); at += step) w.png += chunk("IDAT", w.stream.mid(at, step));
    w.png += chunk("IEND", {});
    return w;
}

// How seeded fills alpha: all 255 for OPAQUE, about eight pixels in ten at 0 for SPARSE, and for
// TRANSLUCENT mostly random values with about a tenth each at 0 and 255.
enum class Fill { OPAQUE, TRANSLUCENT, SPARSE };

// The same arguments give the same pixels within one build, so a failing case can be repeated.
// Alpha is written after the colours and replaces the value the channel loop put there.
Raw seeded(int width, int height, int channels, Fill fill, unsigned seed) {
    Raw raw{width, height, channels, std::vector<std::uint8_t>(std::size_t(width) * height * channels)};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 9);
    for (std::size_t i = 0; i < raw.pixels.size(); i += std::size_t(channels)) {
        // Smooth runs beside noise, so every predictor sees carries and ties.
        const int base = int((i / std::size_t(channels)) % 7) * 37;
        for (int c = 0; c < channels; ++c) raw.pixels[i + c] = std::uint8_t(pick(rng) < 5 ? base + c : byte(rng));
        if (channels == 4) {
            const int roll = pick(rng);
            std::uint8_t& a = raw.pixels[i + 3];
            if (fill == Fill::OPAQUE)
                a = 255;
            else if (fill == Fill::SPARSE)
                a = roll < 8 ? 0 : roll == 8 ? 255 : std::uint8_t(byte(rng));
            else
                a = roll == 0 ? 0 : roll == 1 ? 255 : std::uint8_t(byte(rng));
        }
    }
    return raw;
}

// ---- What the program gave before this reader ---------------------------------

QImage qt_decode(const QByteArray& bytes, bool& undecodable) {
    // On failure the result is the empty 7 by 5 image. expect_same_as_qt passes the same 7 and 5
    // to image_from_png, so the two fallbacks can be compared like decoded images.
    const QImage image = QImage::fromData(bytes, "PNG");
    undecodable = image.isNull();
    return undecodable ? empty_image(7, 5) : image.convertToFormat(argb32());
}

::testing::AssertionResult identical(const QImage& expected, const QImage& actual) {
    // Two null images pass this check and the later ones, which is how two failed proxy reads
    // count as equal. The cheap properties come first because the row comparison depends on equal
    // format and size.
    if (expected.isNull() != actual.isNull()) return ::testing::AssertionFailure() << "one image is null";
    if (expected.format() != actual.format())
        return ::testing::AssertionFailure() << "format " << expected.format() << " vs " << actual.format();
    if (expected.size() != actual.size()) return ::testing::AssertionFailure() << "size differs";
    if (expected.dotsPerMeterX() != actual.dotsPerMeterX() || expected.dotsPerMeterY() != actual.dotsPerMeterY())
        return ::testing::AssertionFailure() << "dots per meter differ";
    if (expected.colorSpace() != actual.colorSpace() || expected.textKeys() != actual.textKeys() ||
        expected.offset() != actual.offset())
        return ::testing::AssertionFailure() << "metadata differs";
    // Only the bytes that hold pixels are compared. A scan line may end in padding whose content
    // is not part of the image.
    const qsizetype row_bytes = qsizetype(expected.width()) * expected.depth() / 8;
    for (int y = 0; y < expected.height(); ++y) {
        if (std::memcmp(expected.constScanLine(y), actual.constScanLine(y), std::size_t(row_bytes)) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    }
    return ::testing::AssertionSuccess();
}

// A proxy read from stored bytes is the decoded drawing smoothly scaled, as
// the proxy of a drawing held decoded is; nothing for bytes that do not decode.
QImage proxy_of_decoded(const QByteArray& bytes, QSize target) {
    // A failed decode gives a null image here, not the empty 7 by 5 one, because scaled reads have
    // no fallback picture.
    bool failed = false;
    const QImage full = qt_decode(bytes, failed);
    if (failed) return {};
    return full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Full reads agree with Qt's, scaled reads with the decoded drawing scaled; `plain` says whether the fast reader
// must have taken the bytes.
void expect_same_as_qt(const QByteArray& bytes, bool plain, const std::string& what) {
    // Each failure inside is reported with the name of the case, since many cases share these same
    // lines.
    SCOPED_TRACE(what);
    EXPECT_EQ(decode_plain_png(bytes).has_value(), plain);
    bool qt_failed = false, failed = false;
    const QImage expected = qt_decode(bytes, qt_failed);
    EXPECT_TRUE(identical(expected, image_from_png(bytes, 7, 5, failed)));
    EXPECT_EQ(failed, qt_failed);
    // Decoded once more without conversion just to learn the size. Bytes that do not decode have
    // none, so 64 by 48 stands in and both proxies are expected to be null.
    const QImage full = QImage::fromData(bytes, "PNG");
    const QSize size = full.isNull() ? QSize(64, 48) : full.size();
    // Full size, about a half, about a third and a single pixel. A 17 by 13 image is read at
    // 17x13, 9x7, 6x5 and 1x1. The amounts added before dividing keep each side at 1 or more, even
    // for a 1x1 image.
    for (const QSize target : {size, (size + QSize(1, 1)) / 2, (size + QSize(2, 2)) / 3, QSize(1, 1)}) {
        EXPECT_TRUE(identical(proxy_of_decoded(bytes, target), read_scaled_png(bytes, target)))
            << target.width() << "x" << target.height();
    }
}

// Encodes with Qt's writer instead of the one above, so filters and compression are Qt's choice. A
// quality of -1 asks for Qt's default.
QByteArray qt_png(const QImage& image, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return out;
}

// Forty antialiased strokes of eight segments each, over an empty image. Edges and
// half-transparent pens give many partial alpha values beside large untouched areas, and strokes
// may run past the border.
QImage line_art(int width, int height, unsigned seed) {
    QImage image = empty_image(width, height);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> x(0.0, width), y(0.0, height), step(-30.0, 30.0), pen(0.8, 6.0);
    std::uniform_int_distribution<int> shade(0, 255), alpha(60, 255);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int stroke = 0; stroke < 40; ++stroke) {
        QPainterPath path(QPointF(x(rng), y(rng)));
        // Each point is an offset of at most 30 pixels a side from the last one, so
        // currentPosition has to be read anew for each segment.
        for (int i = 0; i < 8; ++i) path.lineTo(path.currentPosition() + QPointF(step(rng), step(rng)));
        painter.strokePath(path, QPen(QColor(shade(rng), shade(rng), shade(rng), alpha(rng)), pen(rng)));
    }
    return image;
}

// ---- Tables --------------------------------------------------------------------

TEST(PlainPngDecode, MatchesQtOverFiltersSizesAndFills) {
    struct Case {
        int w, h, channels;
        Fill fill;
        std::vector<int> filters;
    };
    // The 1x1 images have neither a left nor an upper neighbour, and the one-row and one-column
    // images lack one of the two. Then each filter runs alone for four and for three channels,
    // followed by mixed filters and by rows up to 4096 pixels wide.
    const std::vector<Case> cases = {
        {1, 1, 4, Fill::TRANSLUCENT, {0}},
        {1, 1, 3, Fill::OPAQUE, {4}},
        {1, 9, 4, Fill::TRANSLUCENT, {4, 3}},
        {9, 1, 4, Fill::TRANSLUCENT, {1}},
        {2, 3, 3, Fill::OPAQUE, {2, 3, 4}},
        {17, 13, 4, Fill::TRANSLUCENT, {0}},
        {17, 13, 4, Fill::TRANSLUCENT, {1}},
        {17, 13, 4, Fill::TRANSLUCENT, {2}},
        {17, 13, 4, Fill::TRANSLUCENT, {3}},
        {17, 13, 4, Fill::TRANSLUCENT, {4}},
        {33, 7, 3, Fill::OPAQUE, {0}},
        {33, 7, 3, Fill::OPAQUE, {1}},
        {33, 7, 3, Fill::OPAQUE, {2}},
        {33, 7, 3, Fill::OPAQUE, {3}},
        {33, 7, 3, Fill::OPAQUE, {4}},
        {31, 29, 4, Fill::OPAQUE, {4, 0, 3, 1, 2}},
        {64, 40, 4, Fill::SPARSE, {1, 4, 2}},
        {255, 6, 4, Fill::TRANSLUCENT, {3, 4}},
        {4096, 3, 4, Fill::TRANSLUCENT, {4, 3, 1}},
        {4096, 3, 3, Fill::OPAQUE, {2, 4, 3}},
        {4095, 2, 4, Fill::SPARSE, {4, 1}},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        // The seed rises with each case, so no two cases share the same random sequence.
        const Raw raw = seeded(c.w, c.h, c.channels, c.fill, seed++);
        std::string filters;
        for (int f : c.filters) filters += std::to_string(f);
        const std::string what =
            std::to_string(c.w) + "x" + std::to_string(c.h) + "x" + std::to_string(c.channels) + " filters " + filters;
        expect_same_as_qt(write_png(raw, c.filters).png, true, what);
        // The same data split over many IDAT chunks, at the fastest and the smallest levels.
        expect_same_as_qt(write_png(raw, c.filters, 1, 97).png, true, what + " split, level 1");
        // The three calls encode the same pixels, so a failure in just one of them points to chunk
        // joining or decompression and not to the filters.
        expect_same_as_qt(write_png(raw, c.filters, 9, 4096).png, true, what + " split, level 9");
    }
}

TEST(PlainPngDecode, PremultipliesEveryColourAndAlphaAsQtDoes) {
    // Every (channel value, alpha) pair, in a row long enough for Qt's vector paths
    // and once with an odd width for their tails.
    for (int width : {256, 253}) {
        // The row number is the alpha, so the height must be 256 to cover every value.
        Raw raw{width, 256, 4, std::vector<std::uint8_t>(std::size_t(width) * 256 * 4)};
        for (int a = 0; a < 256; ++a) {
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = raw.pixels.data() + (std::size_t(a) * width + x) * 4;
                // At width 256 the column is the value itself. At 253 the step of 3 has no factor
                // in common with 256, so a row still holds 253 different values, and adding the
                // alpha shifts which ones are left out.
                const int v = width == 256 ? x : (x * 3 + a) % 256;
                p[0] = std::uint8_t(v);
                // Each channel is a different one-to-one mapping of v, so at width 256 each of
                // them meets every alpha, while a swap of channels would still show.
                p[1] = std::uint8_t(255 - v);
                p[2] = std::uint8_t(v ^ 0x5a);
                p[3] = std::uint8_t(a);
            }
        }
        expect_same_as_qt(write_png(raw, {0, 1, 2, 3, 4}).png, true, "width " + std::to_string(width));
    }
}

TEST(PlainPngDecode, MatchesQtOnWhatTheProgramAndQtWrite) {
    const QImage art = line_art(301, 203, 11);
    // A premultiplied image with noisy pixels, unlike the line art with its large empty areas.
    QImage painting(257, 190, QImage::Format_ARGB32_Premultiplied);
    {
        const Raw raw = seeded(257, 190, 4, Fill::TRANSLUCENT, 99);
        for (int y = 0; y < 190; ++y) {
            for (int x = 0; x < 257; ++x) {
                const std::uint8_t* p = raw.pixels.data() + (std::size_t(y) * 257 + x) * 4;
                // Setting the top bit keeps alpha at 128 or more. The value is premultiplied first
                // because setPixel stores it as given in this format.
                painting.setPixel(x, y, qPremultiply(qRgba(p[0], p[1], p[2], p[3] | 0x80)));
            }
        }
    }
    expect_same_as_qt(png_bytes(art), true, "stored line art");
    expect_same_as_qt(png_bytes(painting), true, "stored painting");
    for (int quality : {0, 30, 50, 90, 100, -1}) {
        const std::string q = " quality " + std::to_string(quality);
        expect_same_as_qt(qt_png(art, quality), true, "line art" + q);
        expect_same_as_qt(qt_png(painting, quality), true, "painting" + q);
        // RGB32 has no alpha, so this is the three-channel form as Qt writes it.
        expect_same_as_qt(qt_png(painting.convertToFormat(QImage::Format_RGB32), quality), true, "opaque" + q);
        expect_same_as_qt(qt_png(art.convertToFormat(QImage::Format_ARGB32), quality), true, "straight" + q);
    }
}

// Valid but less common forms that decode_plain_png must decline, while image_from_png and
// read_scaled_png still give what Qt gives, metadata included.
TEST(PlainPngDecode, OtherPngFormsAreReadByQt) {
    const QImage art = line_art(45, 31, 5);
    QImage with_text = art;
    with_text.setText("Title", "frame");
    QImage with_space = art;
    with_space.setColorSpace(QColorSpace::SRgb);
    QImage with_offset = art;
    with_offset.setOffset(QPoint(3, 4));
    const Raw raw = seeded(12, 9, 4, Fill::TRANSLUCENT, 3);
    // Shared by the files put together by hand below. With filter 0 on each row, these are the raw
    // pixels with a zero byte before each row.
    const QByteArray rows = zlib(filtered(raw, {0}), 6);
    const QByteArray phys = chunk("pHYs", be32(2835) + be32(2835) + QByteArray(1, 0));
    const std::vector<std::pair<std::string, QByteArray>> cases = {
        {"palette", qt_png(art.convertToFormat(QImage::Format_Indexed8), 50)},
        {"16-bit", qt_png(art.convertToFormat(QImage::Format_RGBA64), 50)},
        {"grayscale", qt_png(art.convertToFormat(QImage::Format_Grayscale8), 50)},
        {"monochrome", qt_png(art.convertToFormat(QImage::Format_Mono), 50)},
        {"text", qt_png(with_text, 50)},
        {"colour space", qt_png(with_space, 50)},
        {"offset", qt_png(with_offset, 50)},
        {"interlaced", SIGNATURE + ihdr(12, 9, 8, 6, 1) + chunk("IDAT", rows) + chunk("IEND", {})},
        {"pHYs without unit", SIGNATURE + ihdr(12, 9, 8, 6) + phys + chunk("IDAT", rows) + chunk("IEND", {})},
        {"gamma", SIGNATURE + ihdr(12, 9, 8, 6) + chunk("gAMA", be32(45455)) + chunk("IDAT", rows) + chunk("IEND", {})},
        {"JPEG",
         [&] {
             QByteArray jpeg;
             QBuffer buffer(&jpeg);
             buffer.open(QIODevice::WriteOnly);
             art.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG");
             return jpeg;
         }()},
    };
    for (const auto& [what, bytes] : cases) expect_same_as_qt(bytes, false, what);
}

// Whatever Qt makes of a damaged file, a picture or a failure, is the expected result. The fast
// reader must decline all of these, even where Qt may still produce an image.
TEST(PlainPngDecode, DamagedBytesGiveQtsResult) {
    const Raw raw = seeded(40, 30, 4, Fill::TRANSLUCENT, 21);
    const Written good = write_png(raw, {4, 1, 3}, 6, 700);
    const QByteArray& png = good.png;
    const QByteArray rows = filtered(raw, {4, 1, 3});
    const QByteArray iend = chunk("IEND", {});
    const qsizetype first_idat = good.head.size();
    // Flips one bit in a copy and leaves the stored CRC alone, so the chunk no longer matches its
    // checksum.
    auto flipped = [&](qsizetype at) {
        QByteArray bytes = png;
        bytes[at] = char(bytes[at] ^ 0x10);
        return bytes;
    };
    // The new IDAT gets a correct CRC, so the only fault lies in the stream and a reader cannot
    // stop at the chunk check.
    auto with_stream = [&](const QByteArray& stream) { return good.head + chunk("IDAT", stream) + iend; };
    // A zlib stream ends with its Adler checksum, so the pixels still unpack but the sum
    // disagrees.
    QByteArray bad_adler = good.stream;
    bad_adler[bad_adler.size() - 1] = char(bad_adler[bad_adler.size() - 1] ^ 1);
    // The first two bytes of a zlib stream, read as one number, must be a multiple of 31. One
    // flipped bit breaks that.
    QByteArray bad_header = good.stream;
    bad_header[1] = char(bad_header[1] ^ 1);
    // The first byte of a row names its filter, and PNG defines only 0 to 4.
    QByteArray bad_filter = rows;
    bad_filter[0] = char(5);
    // Offsets follow the chunk layout: the IHDR checksum starts 21 bytes into its chunk, after
    // length, type and 13 bytes of body. A filtered row is 1 + 40 * 4 = 161 bytes, hence the cuts
    // by one row. The small window case declares 1024 bytes with 0x28; 10240 % 31 is 10, so the
    // second byte is 21 and the header check still passes, although the data was packed with a
    // larger window.
    const std::vector<std::pair<std::string, QByteArray>> cases = {
        {"bad CRC in image data", flipped(first_idat + 30)},
        {"bad CRC of IHDR", flipped(8 + 21)},
        {"bad CRC of pHYs", flipped(8 + 25 + 18)},
        {"bad CRC of IEND", flipped(png.size() - 1)},
        {"bad signature", flipped(1)},
        {"truncated in image data", png.left(first_idat + 400)},
        {"truncated before IEND", png.left(png.size() - 12)},
        {"truncated in IEND", png.left(png.size() - 3)},
        {"header only", good.head},
        {"trailing garbage", png + QByteArray("garbage")},
        {"second IEND", png + iend},
        {"bad zlib data", with_stream(good.stream.left(20) + QByteArray(40, '\x55') + good.stream.mid(60))},
        {"bad Adler checksum", with_stream(bad_adler)},
        {"bad zlib header", with_stream(bad_header)},
        {"short zlib stream", with_stream(good.stream.left(good.stream.size() / 2))},
        {"too few rows", with_stream(zlib(rows.left(rows.size() - 161), 6))},
        {"too many rows", with_stream(zlib(rows + rows.left(161), 6))},
        {"data after the zlib stream", with_stream(good.stream + QByteArray(8, '\0'))},
        {"unknown filter", with_stream(zlib(bad_filter, 6))},
        {"small zlib window",
         with_stream(QByteArray(1, '\x28') + QByteArray(1, char(31 - (0x28 * 256) % 31)) + qCompress(rows, 6).mid(6))},
        {"chunk between image data", good.head + chunk("IDAT", good.stream.left(50)) +
                                         chunk("tEXt", QByteArray("a\0b", 3)) + chunk("IDAT", good.stream.mid(50)) +
                                         iend},
        {"no image data", good.head + iend},
        {"zero width", SIGNATURE + ihdr(0, 30, 8, 6) + chunk("IDAT", good.stream) + iend},
    };
    for (const auto& [what, bytes] : cases) expect_same_as_qt(bytes, false, what);
}

TEST(PlainPngDecode, FullHdDrawingReadsLikeQtAtFullAndProxySizes) {
    const QByteArray png = png_bytes(line_art(1920, 1080, 3));
    bool failed = false;
    const QImage expected = qt_decode(png, failed);
    QImage decoded = image_from_png(png, 1, 1);
    EXPECT_TRUE(identical(expected, decoded));
    // The image owns its pixels like any other: painting on it and copying it work.
    QImage copy = decoded;
    // The temporary painter ends with this statement, so painting is finished before the pixels
    // are read. The copy shared its pixels until now and must keep the old ones.
    QPainter(&decoded).fillRect(0, 0, 10, 10, Qt::red);
    EXPECT_TRUE(identical(expected, copy));
    EXPECT_EQ(decoded.pixel(5, 5), qRgb(255, 0, 0));
    for (double scale : {0.5, 0.25, 0.125, 0.33}) {
        // Adding 0.5 rounds to the nearest pixel: a scale of 0.33 gives 633.6 by 356.4, so 634 by
        // 356.
        const QSize target(int(1920 * scale + 0.5), int(1080 * scale + 0.5));
        EXPECT_TRUE(identical(proxy_of_decoded(png, target), read_scaled_png(png, target))) << scale;
    }
}

}  // namespace
}  // namespace ov
