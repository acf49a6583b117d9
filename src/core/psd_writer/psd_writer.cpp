/*
 * Writes 8-bit RGBA images as PSD files, either flat or with full-canvas layers. Pixels are split
 * into four planes, each row is packed with PackBits, and the packed sizes are written ahead of
 * the data they describe. PsdLayeredBuilder collects layer records and channel data in two
 * buffers, because the format puts all records before all channel data; finish joins them and
 * appends the merged image. encode_layered_psd_rgba drives the builder in one call, and without
 * layers the result is the flat form. Invalid sizes or payloads throw InvalidValueError.
 */
#include "core/psd_writer/psd_writer.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "core/numeric.h"

namespace ov {

// Each key must be exactly four bytes in the file, so the trailing spaces in "mul " and "div "
// belong to it.
const std::vector<std::pair<std::string, std::string>> _BLEND_KEYS = {
    {"normal", "norm"},     {"multiply", "mul "},   {"screen", "scrn"},      {"overlay", "over"},
    {"darken", "dark"},     {"lighten", "lite"},    {"color_dodge", "div "}, {"color_burn", "idiv"},
    {"hard_light", "hLit"}, {"soft_light", "sLit"}, {"difference", "diff"},  {"exclusion", "smud"},
};

namespace {

// The layer count is stored negated in a signed 16-bit field, which sets this limit.
constexpr int MAX_PSD_LAYERS = 32767;
constexpr size_t MAX_RUN = 128;

// PSD numbers are big-endian; bits above the lower 16 are dropped.
void put_u16(PsdBytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void put_u32(PsdBytes& out, uint32_t value) {
    put_u16(out, value >> 16);
    put_u16(out, value & 0xFFFF);
}

// Writes the characters alone, with no length and no terminating zero.
void put_text(PsdBytes& out, const char* text) {
    for (const char* c = text; *c; ++c) out.push_back(static_cast<uint8_t>(*c));
}

void append(PsdBytes& out, const PsdBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// Code points of a UTF-8 text; a malformed sequence reads as U+FFFD.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        int extra = 0;
        char32_t cp = 0;
        if (lead < 0x80) {
            cp = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            cp = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            cp = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            cp = lead & 0x07;
        } else {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The whole sequence must lie inside the text, so a cut-off character at the end is
        // malformed and not read past the end.
        bool ok = i + static_cast<size_t>(extra) < n;
        for (int k = 1; ok && k <= extra; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) {
                ok = false;
            } else {
                // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to
                // 0x20AC.
                cp = (cp << 6) | (s[i + k] & 0x3F);
            }
        }
        // The smallest value each sequence length may encode, indexed by the number of extra
        // bytes. It rejects overlong forms such as C0 80, which would decode to 0.
        static constexpr char32_t MIN_FOR[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < MIN_FOR[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // Only one byte is skipped, so a valid character after a broken lead survives: C3 41
            // gives U+FFFD and then "A".
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

const std::string& layer_name(const PsdLayer& layer) {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string fallback = "Layer";
    return layer.name.empty() ? fallback : layer.name;
}

int opacity_byte(double opacity) {
    if (!(opacity >= 0.0)) return 0;  // negative or NaN
    // Limited to 1.0 before the conversion, so even infinity becomes 255. An opacity of 0.5 gives
    // 127.5, which rounds to the even 128.
    return std::clamp(round_half_even(std::min(opacity, 1.0) * 255.0), 0, 255);
}

void check_dimensions(int width, int height) {
    if (width < 1 || height < 1) throw InvalidValueError("PSD dimensions must be positive");
    if (width > PSD_MAX_DIMENSION || height > PSD_MAX_DIMENSION) {
        throw InvalidValueError("PSD dimensions exceed the 30,000 pixel limit");
    }
}

// Writes the signature, version 1, six reserved zero bytes, four channels, the size with height
// before width, 8 bits per channel and RGB mode. The two empty sections at the end still need
// their zero lengths.
PsdBytes file_head(int width, int height) {
    PsdBytes out;
    put_text(out, "8BPS");
    put_u16(out, 1);
    out.insert(out.end(), 6, 0);
    put_u16(out, 4);
    put_u32(out, static_cast<uint32_t>(height));
    put_u32(out, static_cast<uint32_t>(width));
    put_u16(out, 8);
    put_u16(out, 3);
    put_u32(out, 0);  // colour mode data
    put_u32(out, 0);  // image resources
    return out;
}

// The merged image: compression, every row count of R, G, B, A, then the rows.
void append_image_data(PsdBytes& out, int width, int height, const PsdBytes& rgba) {
    // All four planes are packed before anything is written, since the row counts of every channel
    // precede the first packed row.
    const std::vector<PsdBytes> planes = _planes(width, height, rgba);
    std::vector<PsdRleChannel> channels;
    channels.reserve(4);
    for (const PsdBytes& plane : planes) channels.push_back(_rle_channel(plane, width, height));
    // Compression 1 is RLE. It appears once for the merged image, while each layer channel carries
    // its own.
    put_u16(out, 1);
    for (const PsdRleChannel& channel : channels) {
        for (uint16_t length : channel.row_lengths) put_u16(out, length);
    }
    for (const PsdRleChannel& channel : channels) append(out, channel.packed);
}

}  // namespace

void _validate_rgba(int width, int height, const PsdBytes& rgba) {
    check_dimensions(width, height);
    // Computed in 64 bits: 30000 x 30000 x 4 is 3,600,000,000, more than a signed 32-bit int
    // holds.
    const uint64_t expected = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
    if (rgba.size() != expected) {
        throw InvalidValueError(("RGBA payload must contain exactly " + std::to_string(expected) + " bytes").c_str());
    }
}

std::vector<PsdBytes> _planes(int width, int height, const PsdBytes& rgba) {
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The order red, green, blue, alpha is relied on by the channel ids in _layer_record.
    std::vector<PsdBytes> planes(4, PsdBytes(pixels));
    const uint8_t* src = rgba.data();
    uint8_t* r = planes[0].data();
    uint8_t* g = planes[1].data();
    uint8_t* b = planes[2].data();
    uint8_t* a = planes[3].data();
    for (size_t i = 0; i < pixels; ++i, src += 4) {
        r[i] = src[0];
        g[i] = src[1];
        b[i] = src[2];
        a[i] = src[3];
    }
    return planes;
}

// A repeat is stored as 257 minus its length and one byte, a literal stretch as its length minus 1
// and the bytes themselves. AA AA AA 01 02 becomes FE AA 01 01 02. Repeats give headers 129 to 254
// and literals 0 to 127, so the no-op header 128 does not occur.
PsdBytes _packbits_row(const uint8_t* row, size_t length) {
    PsdBytes out;
    out.reserve(length + length / 128 + 2);
    const auto run_at = [&](size_t pos) {
        size_t run = 1;
        while (pos + run < length && run < MAX_RUN && row[pos + run] == row[pos]) ++run;
        return run;
    };
    size_t i = 0;
    while (i < length) {
        const size_t run = run_at(i);
        // A pair is left to the literal branch: as a repeat it would save nothing and could split
        // a literal, costing one more header.
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        const size_t start = i;
        // The run measured above has one or two bytes here and opens the literal.
        i += run;
        while (i - start < MAX_RUN && i < length) {
            const size_t next = run_at(i);
            // The literal ends before a run worth packing, or before a pair that would push it
            // past 128 bytes.
            if (next >= 3 || (i - start) + next > MAX_RUN) break;
            i += next;
        }
        out.push_back(static_cast<uint8_t>(i - start - 1));
        out.insert(out.end(), row + start, row + i);
    }
    return out;
}

PsdRleChannel _rle_channel(const PsdBytes& plane, int width, int height) {
    PsdRleChannel channel;
    channel.row_lengths.reserve(static_cast<size_t>(height));
    const size_t w = static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        // Rows are packed one by one, so no run crosses a row end and each count describes exactly
        // one row.
        const PsdBytes packed = _packbits_row(plane.data() + static_cast<size_t>(y) * w, w);
        // The counts are stored in 16 bits. A 30000-byte row without repeats needs 235 headers and
        // packs to 30235 bytes.
        if (packed.size() > 65535) {
            throw InvalidValueError("PSD RLE row exceeds the version 1 row-length limit");
        }
        channel.row_lengths.push_back(static_cast<uint16_t>(packed.size()));
        append(channel.packed, packed);
    }
    return channel;
}

// Gives the compression word, one 16-bit count per row and the packed rows. The size of this whole
// result, not just of the packed rows, is the channel length in the layer record.
PsdBytes _channel_payload(const PsdBytes& plane, int width, int height) {
    const PsdRleChannel channel = _rle_channel(plane, width, height);
    PsdBytes out;
    out.reserve(2 + channel.row_lengths.size() * 2 + channel.packed.size());
    put_u16(out, 1);
    for (uint16_t length : channel.row_lengths) put_u16(out, length);
    append(out, channel.packed);
    return out;
}

PsdBytes _pascal_name(const std::string& name) {
    // The length byte first, written once the characters are in.
    PsdBytes out(1, 0);
    for (char32_t cp : code_points(name)) {
        // The length byte plus 255 characters is the most one length byte can describe; a longer
        // name is cut here.
        if (out.size() == 256) break;
        // One byte per character: code points up to 0xFF are kept, others become "?". The full
        // name goes into the Unicode block.
        out.push_back(cp <= 0xFF ? static_cast<uint8_t>(cp) : static_cast<uint8_t>('?'));
    }
    // Set before the padding, so the zeros are not counted. "Layer" has length 5, takes 6 bytes
    // and is padded to 8.
    out[0] = static_cast<uint8_t>(out.size() - 1);
    while (out.size() % 4 != 0) out.push_back(0);
    return out;
}

PsdBytes _unicode_name_block(const std::string& name) {
    std::vector<uint16_t> units;
    for (char32_t cp : code_points(name)) {
        if (cp >= 0x10000) {
            // Code points above 0xFFFF need a surrogate pair: U+1F600 leaves 0xF600, which splits
            // into D83D and DE00.
            const char32_t v = cp - 0x10000;
            units.push_back(static_cast<uint16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(cp));
        }
    }
    PsdBytes out;
    put_text(out, "8BIM");
    put_text(out, "luni");
    // The byte length covers the 4-byte count and two bytes per unit; the count that follows is in
    // UTF-16 units, not characters. Five units give 14 and 5.
    put_u32(out, static_cast<uint32_t>(4 + 2 * units.size()));
    put_u32(out, static_cast<uint32_t>(units.size()));
    for (uint16_t unit : units) put_u16(out, unit);
    return out;
}

PsdBytes _layer_extra(const std::string& name) {
    PsdBytes out;
    put_u32(out, 0);  // layer mask data
    put_u32(out, 0);  // blending ranges
    append(out, _pascal_name(name));
    append(out, _unicode_name_block(name));
    return out;
}

PsdBytes _layer_record(const PsdLayer& layer, int width, int height, const std::vector<uint32_t>& channel_lengths) {
    PsdBytes out;
    put_u32(out, 0);  // top
    put_u32(out, 0);  // left
    put_u32(out, static_cast<uint32_t>(height));
    put_u32(out, static_cast<uint32_t>(width));
    put_u16(out, 4);
    // 0xFFFF is -1 in 16 bits, the id of the transparency channel. The ids follow the plane order,
    // so each length meets its own channel.
    static constexpr uint16_t CHANNEL_IDS[] = {0, 1, 2, 0xFFFF};
    for (size_t i = 0; i < 4; ++i) {
        put_u16(out, CHANNEL_IDS[i]);
        put_u32(out, i < channel_lengths.size() ? channel_lengths[i] : 0);
    }
    put_text(out, "8BIM");
    const std::string mode = lower_ascii(layer.blend_mode);
    // Stays in effect when the mode matches no entry, so an unknown blend mode is written as
    // normal.
    const char* key = "norm";
    for (const auto& [name, blend_key] : _BLEND_KEYS) {
        if (name == mode) {
            key = blend_key.c_str();
            break;
        }
    }
    put_text(out, key);
    out.push_back(static_cast<uint8_t>(opacity_byte(layer.opacity)));
    out.push_back(0);  // clipping: base
    uint8_t flags = 0;
    if (layer.alpha_locked) flags |= 1;
    // The bit marks a hidden layer, hence the negation. A locked and hidden layer gets flags 3.
    if (!layer.visible) flags |= 2;
    out.push_back(flags);
    out.push_back(0);  // filler
    const PsdBytes extra = _layer_extra(layer_name(layer));
    // The size precedes the data, so the extra part is built separately first.
    put_u32(out, static_cast<uint32_t>(extra.size()));
    append(out, extra);
    return out;
}

PsdBytes encode_flat_psd_rgba(int width, int height, const PsdBytes& rgba) {
    _validate_rgba(width, height, rgba);
    PsdBytes out = file_head(width, height);
    put_u32(out, 0);  // no layer and mask information
    append_image_data(out, width, height, rgba);
    return out;
}

PsdLayeredBuilder::PsdLayeredBuilder(int width, int height) : _width(width), _height(height) {
    check_dimensions(width, height);
}

// The layer must cover the whole canvas, and its checks run before either buffer changes, so a
// rejected layer leaves the builder as it was. Records and channel data are appended in the same
// order, which is how a reader pairs them.
void PsdLayeredBuilder::add_layer(const PsdLayer& layer) {
    if (_count >= MAX_PSD_LAYERS) throw InvalidValueError("PSD contains too many layers");
    _validate_rgba(_width, _height, layer.rgba);
    const std::vector<PsdBytes> planes = _planes(_width, _height, layer.rgba);
    std::vector<uint32_t> lengths;
    PsdBytes payloads;
    for (const PsdBytes& plane : planes) {
        const PsdBytes payload = _channel_payload(plane, _width, _height);
        lengths.push_back(static_cast<uint32_t>(payload.size()));
        append(payloads, payload);
    }
    append(_records, _layer_record(layer, _width, _height, lengths));
    append(_channel_data, payloads);
    ++_count;
}

PsdBytes PsdLayeredBuilder::finish(const PsdBytes& composite) {
    // Without layers the file has an empty layer section, so the flat encoder does the work.
    if (_count == 0) return encode_flat_psd_rgba(_width, _height, composite);
    _validate_rgba(_width, _height, composite);
    PsdBytes info;
    // A negative count tells readers that the first extra channel of the merged image is its
    // transparency. Three layers are written as 0xFFFD.
    put_u16(info, static_cast<uint16_t>(-_count));
    append(info, _records);
    append(info, _channel_data);
    // The layer info must have an even size, and the padding has to be in place before the sizes
    // below are taken.
    if (info.size() % 2 != 0) info.push_back(0);
    // The layer buffers are emptied while _count stays, so finish has to be the last call on a
    // builder.
    _records.clear();
    _channel_data.clear();

    PsdBytes out = file_head(_width, _height);
    out.reserve(out.size() + info.size() + 16);
    // Covers the 4-byte info length, the info itself and the 4-byte global mask length: 100 bytes
    // of info give 108.
    put_u32(out, static_cast<uint32_t>(4 + info.size() + 4));
    put_u32(out, static_cast<uint32_t>(info.size()));
    append(out, info);
    put_u32(out, 0);  // global layer mask info
    append_image_data(out, _width, _height, composite);
    return out;
}

PsdBytes encode_layered_psd_rgba(int width, int height, const std::vector<PsdLayer>& layers,
                                 const PsdBytes& composite) {
    // Checked before any layer is packed, so a wrong composite or too many layers fails without
    // that work.
    _validate_rgba(width, height, composite);
    if (layers.size() > static_cast<size_t>(MAX_PSD_LAYERS)) {
        throw InvalidValueError("PSD contains too many layers");
    }
    PsdLayeredBuilder builder(width, height);
    for (const PsdLayer& layer : layers) builder.add_layer(layer);
    return builder.finish(composite);
}

}  // namespace ov
