#pragma once
// Which files the timeline links as its sound, and the extraction of the
// sound's peaks and duration for the waveform band.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <span>
#include <utility>

namespace ov {

inline const QStringList SUPPORTED_TIMELINE_AUDIO_SUFFIXES = {QStringLiteral(".wav"), QStringLiteral(".wave")};

constexpr int WAVEFORM_DEFAULT_TARGET = 2048;
constexpr int WAVEFORM_FFMPEG_TIMEOUT_MS = 45000;

// Peaks in 0..1 and the duration in ms; ({}, 0) when nothing could be read.
using WaveformResult = std::pair<QList<double>, int>;

// True when the path's extension, lower-cased, is ".wav" or ".wave". The
// content is not examined.
bool is_supported_timeline_audio(const QString& path);

// Largest absolute value of each of at most `target` equal runs (target clamped
// to 64..4096), divided by the largest absolute value of all samples.
QList<double> _compress_peaks(std::span<const std::int16_t> samples, int target = WAVEFORM_DEFAULT_TARGET);

struct WaveformOptions {
    int target = WAVEFORM_DEFAULT_TARGET;
    // Time given to the FFmpeg run.
    int timeout_ms = WAVEFORM_FFMPEG_TIMEOUT_MS;
    // When raised, a running FFmpeg is killed and the extraction gives ({}, 0).
    const std::atomic<bool>* abort = nullptr;
};

// Reads 16-bit PCM directly; any other WAV is decoded by FFmpeg to 8 kHz mono.
// Runs on any thread: it reads only the file system and its arguments.
WaveformResult extract_waveform(const QString& path, const QString& ffmpeg_path, const WaveformOptions& options);
inline WaveformResult extract_waveform(const QString& path, const QString& ffmpeg_path = {},
                                       int target = WAVEFORM_DEFAULT_TARGET) {
    return extract_waveform(path, ffmpeg_path, WaveformOptions{.target = target});
}

}  // namespace ov
