#pragma once
// Photoshop PSD (version 1) files from 8-bit straight-alpha RGBA buffers: a flat
// file holding only the merged image, or full-canvas raster layers plus the
// merged image. Pure byte work; every image channel is PackBits-compressed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ov {

using PsdBytes = std::vector<uint8_t>;

// One layer as handed in by the exporter: width x height x 4 bytes (R, G, B, A,
// not premultiplied, rows top to bottom, no padding). The name is UTF-8.
struct PsdLayer {
    std::string name;
    PsdBytes rgba;
    double opacity = 1.0;
    bool visible = true;
    std::string blend_mode = "normal";
    bool alpha_locked = false;
};

inline constexpr int PSD_MAX_DIMENSION = 30000;

// Blend mode name (lower case) to the four-byte key; any other name writes "norm".
extern const std::vector<std::pair<std::string, std::string>> _BLEND_KEYS;

PsdBytes encode_flat_psd_rgba(int width, int height, const PsdBytes& rgba);
// Layers bottom first; an empty list gives exactly the flat file of the composite.
PsdBytes encode_layered_psd_rgba(int width, int height, const std::vector<PsdLayer>& layers, const PsdBytes& composite);

// Builds the same bytes as encode_layered_psd_rgba one layer at a time, so a
// caller can free each raw layer as soon as it is packed.
class PsdLayeredBuilder {
public:
    PsdLayeredBuilder(int width, int height);
    // Packs the layer; its raw buffer is not kept.
    void add_layer(const PsdLayer& layer);
    int layer_count() const { return _count; }
    PsdBytes finish(const PsdBytes& composite);

private:
    int _width;
    int _height;
    int _count = 0;
    PsdBytes _records;
    PsdBytes _channel_data;
};

// Steps of the encoders, exposed for their tests.
struct PsdRleChannel {
    std::vector<uint16_t> row_lengths;
    PsdBytes packed;
};
void _validate_rgba(int width, int height, const PsdBytes& rgba);
std::vector<PsdBytes> _planes(int width, int height, const PsdBytes& rgba);
PsdBytes _packbits_row(const uint8_t* row, size_t length);
PsdRleChannel _rle_channel(const PsdBytes& plane, int width, int height);
PsdBytes _channel_payload(const PsdBytes& plane, int width, int height);
PsdBytes _pascal_name(const std::string& name);
PsdBytes _unicode_name_block(const std::string& name);
PsdBytes _layer_extra(const std::string& name);
PsdBytes _layer_record(const PsdLayer& layer, int width, int height, const std::vector<uint32_t>& channel_lengths);

}  // namespace ov
