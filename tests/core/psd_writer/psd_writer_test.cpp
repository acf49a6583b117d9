/*
 * Compares the PSD encoder with byte sequences written out by hand, first for whole one-pixel
 * files and then for the pieces they are built from: packed rows, names and layer records. The
 * encoders take RGBA pixels, store them as separate channels packed row by row, and reject bad
 * sizes with InvalidValueError. The last test feeds the same layers to PsdLayeredBuilder one at a
 * time and expects the same file as the single call.
 */
#include "core/psd_writer/psd_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "core/errors.h"

namespace {

using ov::PsdBytes;
using ov::PsdLayer;

// Bytes must be separated by white space, since each word is parsed as one hexadecimal number and
// cut to 8 bits.
PsdBytes hex(const std::string& text) {
    PsdBytes out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte) out.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return out;
}

PsdBytes ascii(const std::string& text) { return PsdBytes(text.begin(), text.end()); }

PsdBytes cat(std::initializer_list<PsdBytes> parts) {
    PsdBytes out;
    for (const PsdBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const PsdBytes RED = hex("ff 00 00 ff");
// Signature 8BPS, version 1, six reserved bytes, 4 channels, height 1, width 1, 8 bits per channel
// and colour mode 3, which is RGB.
const PsdBytes HEADER_1X1 = hex("38 42 50 53 00 01 00 00 00 00 00 00 00 04 00 00 00 01 00 00 00 01 00 08 00 03");
// Compression 1 (PackBits), then one row length of 2 for each of the four channels, then the rows.
// Each row is a literal header 00 and its byte: ff, 00, 00, ff for red, green, blue and alpha.
const PsdBytes MERGED_RED = hex("00 01 00 02 00 02 00 02 00 02 00 ff 00 00 00 00 00 ff");

// Returns an empty string when nothing is thrown. Other exception types pass through and fail the
// test.
std::string error_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const ov::InvalidValueError& e) {
        return e.what();
    }
    return "";
}

TEST(PsdWriter, FlatOnePixelFileIsTheWorkedBytes) {
    // The 12 zero bytes are three empty section lengths: colour mode data, image resources and
    // layers. The total is 26 + 12 + 18 = 56.
    const PsdBytes expected = cat({HEADER_1X1, PsdBytes(12, 0), MERGED_RED});
    ASSERT_EQ(expected.size(), 56u);
    EXPECT_EQ(ov::encode_flat_psd_rgba(1, 1, RED), expected);
    // Without layers the layered encoder writes exactly the flat file.
    EXPECT_EQ(ov::encode_layered_psd_rgba(1, 1, {}, RED), expected);
}

TEST(PsdWriter, LayeredOnePixelFileIsTheWorkedBytes) {
    // The lengths nest. The extra data takes 4 + 4 + 4 + 22 = 34 bytes (22 hex), the layer info 2
    // + 92 + 24 = 118 (76 hex), and the whole section 4 + 118 + 4 = 126 (7e hex). The layer count
    // is -1: its size is the count, and the minus sign marks the merged alpha channel as
    // transparency. Each channel length of 6 covers compression, one row length and two packed
    // bytes.
    const PsdBytes expected = cat({
        HEADER_1X1,
        PsdBytes(8, 0),
        hex("00 00 00 7e 00 00 00 76 ff ff"),
        hex("00 00 00 00 00 00 00 00 00 00 00 01 00 00 00 01 00 04"),
        hex("00 00 00 00 00 06 00 01 00 00 00 06 00 02 00 00 00 06 ff ff 00 00 00 06"),
        ascii("8BIMnorm"),
        hex("ff 00 00 00 00 00 00 22 00 00 00 00 00 00 00 00 03 49 6e 6b"),
        ascii("8BIMluni"),
        hex("00 00 00 0a 00 00 00 03 00 49 00 6e 00 6b"),
        hex("00 01 00 02 00 ff 00 01 00 02 00 00 00 01 00 02 00 00 00 01 00 02 00 ff"),
        hex("00 00 00 00"),
        MERGED_RED,
    });
    ASSERT_EQ(expected.size(), 182u);
    EXPECT_EQ(ov::encode_layered_psd_rgba(1, 1, {PsdLayer{"Ink", RED}}, RED), expected);
}

TEST(PsdWriter, PackBitsRows) {
    struct Case {
        PsdBytes row;
        PsdBytes packed;
    };
    const auto repeat = [](size_t n, uint8_t v) { return PsdBytes(n, v); };
    // A run of n equal bytes has the header 257 - n, so four give fd; a literal of n bytes has n -
    // 1. Only three or more equal bytes make a run, so 03 03 stays in the literal. Runs stop at
    // 128: 200 bytes split into 128 (81) and 72 (b9), and the one byte left over from 129 becomes
    // a literal.
    const Case cases[] = {
        {hex("07 07 07 07 01 02 03 03"), hex("fd 07 03 01 02 03 03")},
        {hex("01 02 03 04 04 04"), hex("02 01 02 03 fe 04")},
        {hex("09 09"), hex("01 09 09")},
        {repeat(128, 0), hex("81 00")},
        {repeat(129, 0), hex("81 00 00 00")},
        {repeat(200, 0x5a), hex("81 5a b9 5a")},
        {{}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov::_packbits_row(c.row.data(), c.row.size()), c.packed) << c.row.size() << " bytes";
    }
    // Literals never exceed 128 bytes; pairs stay inside them.
    PsdBytes alternating;
    for (int i = 0; i < 300; ++i) alternating.push_back(static_cast<uint8_t>(i / 2 % 2 ? 1 : 2));
    const PsdBytes packed = ov::_packbits_row(alternating.data(), alternating.size());
    // The 300 bytes split into literals of 128, 128 and 44, each with one header byte, which puts
    // the headers at 0, 129 and 258.
    ASSERT_EQ(packed.size(), 300u + 3u);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 127);
    EXPECT_EQ(packed[258], 43);
}

TEST(PsdWriter, TransparentWideRowPacksToSixtyFourBytes) {
    // Each row of 4096 zeros is 32 runs of 128, at two bytes a run.
    const ov::PsdRleChannel channel = ov::_rle_channel(PsdBytes(4096 * 2, 0), 4096, 2);
    EXPECT_EQ(channel.row_lengths, (std::vector<uint16_t>{64, 64}));
    EXPECT_EQ(channel.packed.size(), 128u);
}

TEST(PsdWriter, ValidationMessagesInOrder) {
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string message;
    };
    // Rows with two errors fix which one is reported: 32768 layers with an empty composite
    // complain about the payload, and the count is reported only once the composite is right. The
    // oversized row passes a payload of matching size, so only the width is wrong.
    const Case cases[] = {
        {"zero width", [] { ov::encode_flat_psd_rgba(0, 1, {}); }, "PSD dimensions must be positive"},
        {"too wide", [] { ov::encode_flat_psd_rgba(30001, 1, PsdBytes(30001 * 4)); },
         "PSD dimensions exceed the 30,000 pixel limit"},
        {"one byte short", [] { ov::encode_flat_psd_rgba(3, 2, PsdBytes(23)); },
         "RGBA payload must contain exactly 24 bytes"},
        {"composite before count",
         [] {
             ov::encode_layered_psd_rgba(1, 1, std::vector<PsdLayer>(32768, PsdLayer{"", RED}), {});
         },
         "RGBA payload must contain exactly 4 bytes"},
        {"too many layers",
         [] {
             ov::encode_layered_psd_rgba(1, 1, std::vector<PsdLayer>(32768, PsdLayer{"", RED}), RED);
         },
         "PSD contains too many layers"},
        {"short layer",
         [] {
             ov::encode_layered_psd_rgba(1, 1, {PsdLayer{"a", RED}, PsdLayer{"b", hex("00")}}, RED);
         },
         "RGBA payload must contain exactly 4 bytes"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.call), c.message) << c.name;
    // The limit itself is allowed; an exception here would fail the test.
    EXPECT_EQ(ov::encode_flat_psd_rgba(30000, 1, PsdBytes(30000 * 4)).size() > 0, true);
}

TEST(PsdWriter, NamesInPascalAndUnicodeForms) {
    // "Añ€" : ñ is Latin-1, € is not, 😀 needs two UTF-16 units.
    const std::string name = "A\xC3\xB1\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Each character outside Latin-1 becomes one question mark, even the one that takes two UTF-16
    // units. The length byte and 4 characters are padded from 5 to 8 bytes.
    EXPECT_EQ(ov::_pascal_name(name), hex("04 41 f1 3f 3f 00 00 00"));
    EXPECT_EQ(ov::_unicode_name_block(name),
              cat({ascii("8BIMluni"), hex("00 00 00 0e 00 00 00 05 00 41 00 f1 20 ac d8 3d de 00")}));
    const std::string long_name(300, 'x');
    const PsdBytes pascal = ov::_pascal_name(long_name);
    // The name is cut to the 255 characters a length byte can express, while the Unicode block
    // below keeps all 300.
    ASSERT_EQ(pascal.size(), 256u);
    EXPECT_EQ(pascal[0], 255);
    EXPECT_EQ(ov::_unicode_name_block(long_name).size(), 12u + 4u + 600u);
    // An empty name is written as "Layer".
    const PsdBytes record = ov::_layer_record(PsdLayer{"", RED}, 1, 1, {6, 6, 6, 6});
    // The Unicode block for "Layer" takes the last 12 + 4 + 10 = 26 bytes, and the padded 8-byte
    // Pascal name stands just before it.
    EXPECT_EQ(PsdBytes(record.end() - 34, record.end() - 26), hex("05 4c 61 79 65 72 00 00"));
}

TEST(PsdWriter, RecordOpacityFlagsAndBlendKey) {
    struct Case {
        double opacity;
        bool visible;
        bool alpha_locked;
        std::string mode;
        uint8_t opacity_byte;
        uint8_t flags;
        std::string key;
    };
    // Opacity is limited to 1 and scaled to 255, with halves going to the even neighbour: 0.3
    // gives 76.5 and then 76, 0.5 gives 127.5 and then 128. Flag 1 marks locked alpha and flag 2 a
    // hidden layer. Mode names ignore case, and unknown ones become norm.
    const Case cases[] = {
        {0.3, true, false, "normal", 76, 0, "norm"},    {0.5, true, false, "MULTIPLY", 128, 0, "mul "},
        {0.9, false, true, "Multiply", 230, 3, "mul "}, {1.7, true, true, "screen", 255, 1, "scrn"},
        {1.0, false, false, "weird", 255, 2, "norm"},   {1.0, true, false, "color_dodge", 255, 0, "div "},
    };
    for (const Case& c : cases) {
        PsdLayer layer{"Ink", RED, c.opacity, c.visible, c.mode, c.alpha_locked};
        const PsdBytes record = ov::_layer_record(layer, 1, 1, {6, 6, 6, 6});
        // The rectangle, channel count and four channel entries take 16 + 2 + 24 = 42 bytes and
        // the 8BIM signature 4 more, so the key starts at 46. Opacity follows at 50 and the flags
        // at 52, after the clipping byte.
        EXPECT_EQ(std::string(record.begin() + 46, record.begin() + 50), c.key) << c.mode;
        EXPECT_EQ(record[50], c.opacity_byte) << c.opacity;
        EXPECT_EQ(record[52], c.flags) << c.mode;
    }
}

TEST(PsdWriter, BuilderGivesTheOneCallBytes) {
    const int w = 37, h = 5;
    std::vector<PsdLayer> layers;
    for (int n = 0; n < 3; ++n) {
        PsdBytes rgba(static_cast<size_t>(w * h * 4));
        // The factor n + 3 gives each layer different pixels, so swapped or repeated layers would
        // change the file.
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * (n + 3)) / 7 % 251);
        // The layers also differ in opacity, and one is hidden and another alpha-locked, so a
        // setting lost by the builder would show.
        layers.push_back(PsdLayer{"L" + std::to_string(n), rgba, 0.25 * n, n != 1, "screen", n == 2});
    }
    const PsdBytes composite = layers[0].rgba;
    ov::PsdLayeredBuilder builder(w, h);
    for (const PsdLayer& layer : layers) builder.add_layer(layer);
    EXPECT_EQ(builder.finish(composite), ov::encode_layered_psd_rgba(w, h, layers, composite));
}

}  // namespace
