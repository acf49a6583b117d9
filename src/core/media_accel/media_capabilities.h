#pragma once
// What the FFmpeg program at hand can really do: the hardware decode methods
// and known encoders it lists, one-frame encoder tests, the preferred hardware
// encoder and a hardware decode test for one movie. Results are kept for the
// life of the process in least-recently-used caches shared by every window,
// failures included, and are used from the GUI thread only.

#include <QSet>
#include <QString>
#include <array>

namespace ov {

// In order of preference.
inline constexpr std::array<const char*, 4> HARDWARE_ENCODERS{"h264_nvenc", "h264_qsv", "h264_amf", "h264_mf"};
inline constexpr std::array<const char*, 4> SOFTWARE_ENCODERS{"libx264", "libopenh264", "mpeg4", "libx265"};
inline constexpr std::array<const char*, 12> KNOWN_ENCODERS{"h264_nvenc", "h264_qsv",    "h264_amf", "h264_mf",
                                                            "libx264",    "libopenh264", "mpeg4",    "libx265",
                                                            "hevc_nvenc", "hevc_qsv",    "hevc_amf", "hevc_mf"};
// The hardware decode methods that count as GPU decoding.
inline constexpr std::array<const char*, 7> GPU_DECODE_METHODS{"qsv",    "cuda",    "dxva2",       "vaapi",
                                                               "vulkan", "d3d11va", "videotoolbox"};

// Cache sizes, in entries.
inline constexpr int CAPABILITIES_CACHE_ENTRIES = 8;
inline constexpr int ENCODER_TEST_CACHE_ENTRIES = 64;
inline constexpr int DECODE_TEST_CACHE_ENTRIES = 16;

bool is_known_encoder(const QString& name);

// "nv12" for hardware encoders and every "hevc_" encoder, else "yuv420p".
QString encoder_pixel_format(const QString& encoder);

// What one FFmpeg program lists.
struct MediaCapabilities {
    QSet<QString> hwaccels;  // hardware decode methods, lower case
    QSet<QString> encoders;  // the KNOWN_ENCODERS it lists
    bool has_gpu_decode() const;
    bool operator==(const MediaCapabilities&) const = default;
};

// Lists the program's hardware decode methods and known encoders. A path that
// is empty or no existing file gives empty sets without starting anything; a
// listing that cannot start or runs out of time leaves its set empty.
MediaCapabilities probe_media_capabilities(const QString& program);

// Whether one black frame encodes with the encoder (exit status 0). False
// without a run for a missing program or an encoder outside KNOWN_ENCODERS.
bool encoder_works(const QString& program, const QString& encoder);

// The first of HARDWARE_ENCODERS that is available and passes encoder_works;
// empty when none. HEVC encoders are never chosen here.
QString preferred_hardware_encoder(const QString& program, const QSet<QString>& available);

// Whether hardware decoding of one frame of the movie through the filter graph
// works. False without a run unless the program has GPU decode methods.
bool gpu_decode_works(const QString& program, const QString& movie, const QString& filter_graph);

// Forgets every cached result; for tests.
void clear_media_caches();

}  // namespace ov
