#pragma once
// A RIFF/WAVE reader for integer PCM. Every chunk size is checked against the
// bytes the file really holds: a header may promise more sample frames than
// are present, and then the header's count and the bytes present are both kept.

#include <QString>
#include <optional>

class QIODevice;

namespace ov {

struct WavInfo {
    int channels = 0;
    int sample_rate = 0;
    int bits_per_sample = 0;
    // Bytes per sample of one channel.
    int sample_width = 0;
    // Sample frames announced by the data chunk's size.
    qint64 header_frames = 0;
    // Offset of the first sample byte in the file.
    qint64 data_offset = 0;
    // Bytes of sample data actually present, at most the announced size.
    qint64 data_bytes = 0;

    int frame_bytes() const { return channels * sample_width; }
};

// Reads the header of an integer PCM WAV (format tag 1, or WAVE_FORMAT_EXTENSIBLE
// with the PCM sub-format). Anything else, or a damaged header, gives nothing.
std::optional<WavInfo> read_wav_info(QIODevice& device);
std::optional<WavInfo> read_wav_info(const QString& path);

}  // namespace ov
