/*
 * Supplies compile-time limits, memory budgets, preview scales and text tables, with a template
 * that searches the plain text tables. The tables hold C string literals, so they need no
 * construction at start-up, and lookups view each entry as Latin-1, which new entries must
 * respect. Since texts are matched exactly, rewording an entry makes lookups with the old wording
 * fail.
 */
#pragma once
// Application-wide constants and fixed tables. Nothing here changes at run time.

#include <array>
#include <cstdint>

#include <QLatin1String>
#include <QString>

namespace ov {

inline constexpr const char* APP_NAME = "Ombrevale 2D";
inline constexpr const char* APP_VERSION = "3.4.298";
inline constexpr const char* PROJECT_EXTENSION = ".ombrevale2d";
// Begins with the whole of PROJECT_EXTENSION, so telling the two apart takes a test of the full
// ending, not a prefix or substring search.
inline constexpr const char* LEGACY_PROJECT_EXTENSION = ".ombrevale2dlite";

// Scene limits.
inline constexpr int MAX_LAYERS = 128;
inline constexpr int MIN_FRAME = -99999;
inline constexpr int MAX_FRAME = 999999;
inline constexpr int MAX_FRAMES = MAX_FRAME;
// Equals the number of frames from 0 to MAX_FRAME inclusive.
inline constexpr int MAX_TIMELINE_LENGTH = 1000000;
inline constexpr int MAX_FPS = 240;
inline constexpr int MIN_CANVAS_DIMENSION = 64;
inline constexpr int MAX_CANVAS_DIMENSION = 4096;
// The largest canvas side is exactly 32 times this size, while the smallest is only half of it.
inline constexpr int TILE_SIZE = 128;

// Undo history limits.
inline constexpr int MIN_UNDO = 60;
inline constexpr int MAX_UNDO = 120;
inline constexpr int LOW_MEMORY_UNDO = 60;
// The byte limits step down through 512, 128, 96 and 48 MiB.
inline constexpr std::int64_t MAX_UNDO_BYTES = 536870912;
inline constexpr std::int64_t LOW_MEMORY_UNDO_BYTES = 134217728;
inline constexpr std::int64_t CONSTRAINED_UNDO_BYTES = 100663296;
inline constexpr std::int64_t CRITICAL_UNDO_BYTES = 50331648;

// Decoded-frame cache.
inline constexpr std::int64_t DECODED_CACHE_BYTES = 536870912;
// The smaller cache budgets are 192, 128 and 64 MiB, against 512 MiB above.
inline constexpr std::int64_t LOW_MEMORY_DECODED_CACHE_BYTES = 201326592;
inline constexpr std::int64_t CONSTRAINED_DECODED_CACHE_BYTES = 134217728;
inline constexpr std::int64_t CRITICAL_DECODED_CACHE_BYTES = 67108864;
inline constexpr int FRAME_WINDOW_RADIUS = 1;
inline constexpr int LOW_MEMORY_FRAME_WINDOW_RADIUS = 0;

// Canvas previews and timing.
inline constexpr double INTERACTIVE_PROXY_SCALE = 0.42;
inline constexpr double CONSTRAINED_INTERACTIVE_PROXY_SCALE = 0.3;
inline constexpr double CRITICAL_INTERACTIVE_PROXY_SCALE = 0.22;
inline constexpr double PROXY_SCALE = 0.5;
inline constexpr double LOW_MEMORY_PROXY_SCALE = 0.35;
inline constexpr double ONION_SCALE = 0.5;
inline constexpr int ONION_MAX_PRE = 4;
inline constexpr int ONION_MAX_POST = 4;
inline constexpr int BRUSH_REFRESH_INTERVAL_MS = 12;

// Brush size range in pixels.
inline constexpr double MIN_BRUSH_SIZE = 0.05;
inline constexpr double MAX_BRUSH_SIZE = 256.0;

struct ProjectPreset {
    const char* label;
    int width;
    int height;
};

// The array size must match the number of entries: a larger one compiles, but fills the rest with
// null labels and zero sizes. Every size listed lies within the canvas dimension limits.
inline constexpr std::array<ProjectPreset, 12> PROJECT_PRESETS{{
    {"Half HD 960 x 540", 960, 540},
    {"HD 1280 x 720", 1280, 720},
    {"Full HD 1920 x 1080", 1920, 1080},
    {"2K 2560 x 1440", 2560, 1440},
    {"4K UHD 3840 x 2160", 3840, 2160},
    {"Instagram Square 1080 x 1080", 1080, 1080},
    {"Instagram Portrait 1080 x 1350", 1080, 1350},
    {"Instagram Story / Reels 1080 x 1920", 1080, 1920},
    {"Mobile Portrait HD 720 x 1280", 720, 1280},
    {"Mobile Portrait Full HD 1080 x 1920", 1080, 1920},
    {"Mobile Landscape 1920 x 1080", 1920, 1080},
    {"Custom", 1920, 1080},
}};

// Here too a size larger than the list adds null entries, and table_contains() would then accept
// an empty name.
inline constexpr std::array<const char*, 4> BLEND_MODES{"Normal", "Multiply", "Screen", "Overlay"};

inline constexpr std::array<const char*, 8> LAYER_FILTERS{
    "None", "Blur", "Glow", "Shadow", "Opacity FX", "Color Tint", "Noise", "Line Sharpen"};

struct ExportCodec {
    const char* label;
    const char* encoder;
};

// export_codec_encoder() returns the first match, so labels must stay unique for every entry to be
// reachable.
inline constexpr std::array<ExportCodec, 11> EXPORT_CODECS{{
    {"H.264 - CPU", "libx264"},
    {"H.264 - NVIDIA NVENC", "h264_nvenc"},
    {"H.264 - Intel Quick Sync", "h264_qsv"},
    {"H.264 - AMD AMF", "h264_amf"},
    {"H.264 - Windows Media Foundation", "h264_mf"},
    {"H.264 - OpenH264", "libopenh264"},
    {"MPEG-4 Compatible CPU", "mpeg4"},
    {"H.265 - CPU", "libx265"},
    {"H.265 - NVIDIA NVENC", "hevc_nvenc"},
    {"H.265 - Intel Quick Sync", "hevc_qsv"},
    {"H.265 - AMD AMF", "hevc_amf"},
}};

// True when `name` is exactly one of the table's texts (case matters).
template <std::size_t N>
bool table_contains(const std::array<const char*, N>& table, const QString& name) {
    for (const char* entry : table) {
        // QLatin1String only wraps the literal, so the search allocates nothing.
        if (name == QLatin1String(entry)) return true;
    }
    return false;
}

bool is_blend_mode(const QString& name);
bool is_layer_filter(const QString& name);
// The FFmpeg encoder a movie codec label selects; empty for an unknown label.
QString export_codec_encoder(const QString& label);

}  // namespace ov
