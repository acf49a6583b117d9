/*
 * Turns a timeline WAV into normalised waveform peaks and a duration in milliseconds.
 * extract_waveform first tries the 16-bit PCM route, which maps or reads the sample bytes itself,
 * and starts an FFmpeg run only when that route gives no value. Both routes pass their bytes
 * through peaks_of_pcm16 into a PeakAccumulator, which is fed one sample at a time and scales its
 * runs in finish. A failure ends as an empty list with duration 0, not as an exception.
 */
#include "core/playback/timeline_audio.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdlib>

#include "core/numeric.h"
#include "core/playback/ffmpeg_program.h"
#include "core/playback/wav_reader.h"

namespace ov {

namespace {

// The peaks of n samples fed one at a time, so a long file is never held whole.
class PeakAccumulator {
public:
    // The target is clamped first because step and count derive from it. With n = 10000 and target
    // = 2048 the step is 4 and the count 2048; with n = 100 the step is 1 and the count 100.
    PeakAccumulator(qint64 n, int target)
        : _target(std::clamp(target, 64, 4096)), _step(std::max<qint64>(1, n / _target)),
          _count(std::min<qint64>(n, _target)) {
        _runs.reserve(static_cast<int>(_count));
    }

    void add(std::int32_t value) {
        // Held in 32 bits so that -32768 becomes 32768 without overflow.
        const std::int32_t magnitude = value < 0 ? -value : value;
        // Taken before the early return below, so samples that enter no run still raise the scale.
        if (magnitude > _scale) _scale = magnitude;
        if (_runs.size() >= _count) return;
        if (_in_run == 0) _runs.append(0.0);
        if (magnitude > _run_peak) _run_peak = magnitude;
        if (++_in_run == _step) _close_run();
    }

    QList<double> finish() {
        // A run still open holds the placeholder 0.0 until its peak is written here.
        if (_in_run > 0) _close_run();
        // At least 1, so silence divides by 1 and not by zero. A peak of 8192 under a scale of
        // 16384 gives 0.5.
        const double scale = std::max<std::int32_t>(1, _scale);
        for (double& peak : _runs) peak = std::clamp(peak / scale, 0.0, 1.0);
        return std::move(_runs);
    }

private:
    void _close_run() {
        _runs.back() = _run_peak;
        _run_peak = 0;
        _in_run = 0;
    }

    // Keep this order: members are initialised as declared, and the next two read _target.
    int _target;
    qint64 _step;
    qint64 _count;
    QList<double> _runs;
    std::int32_t _scale = 0;
    std::int32_t _run_peak = 0;
    qint64 _in_run = 0;
};

inline std::int16_t sample_at(const uchar* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// Peaks of the first channel of interleaved 16-bit bytes; an odd last byte is dropped.
QList<double> peaks_of_pcm16(const uchar* data, qint64 bytes, int channels, int target) {
    const qint64 samples = bytes / 2;
    // Rounded up to match the loop below: 7 stereo samples are 14 bytes, visited at offsets 0, 4,
    // 8 and 12, which is (7 + 1) / 2 = 4 values.
    const qint64 first_channel = (samples + channels - 1) / channels;
    PeakAccumulator peaks(first_channel, target);
    const qint64 stride = 2LL * channels;
    for (qint64 offset = 0; offset + 1 < bytes; offset += stride) peaks.add(sample_at(data + offset));
    return peaks.finish();
}

// No value means that FFmpeg may still try; a returned result is final, even with empty peaks.
std::optional<WaveformResult> read_pcm16_directly(const QString& path, int target) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto info = read_wav_info(file);
    if (!info || info->sample_width != 2) return std::nullopt;
    const int channels = std::max(1, info->channels);
    const int rate = std::max(1, info->sample_rate);
    // The duration follows the frame count the header announces, even if fewer bytes are present:
    // 66150 frames at 44100 Hz give 1500 ms.
    const int duration = round_half_even(static_cast<double>(info->header_frames) / rate * 1000.0);
    if (info->data_bytes == 0) return WaveformResult{{}, duration};
    if (uchar* mapped = file.map(info->data_offset, info->data_bytes)) {
        // The peaks must be complete before the unmap, which invalidates the pointer.
        QList<double> peaks = peaks_of_pcm16(mapped, info->data_bytes, channels, target);
        file.unmap(mapped);
        return WaveformResult{std::move(peaks), duration};
    }
    // Reached when the file cannot be mapped; the samples are then read into memory, and a short
    // read yields peaks of what arrived.
    if (!file.seek(info->data_offset)) return std::nullopt;
    const QByteArray data = file.read(info->data_bytes);
    return WaveformResult{peaks_of_pcm16(reinterpret_cast<const uchar*>(data.constData()), data.size(), channels, target),
                          duration};
}

bool aborted(const WaveformOptions& options) { return options.abort && options.abort->load(); }

WaveformResult decode_with_ffmpeg(const QString& path, const QString& program, const WaveformOptions& options) {
    QProcess process;
    process.setProgram(program);
    process.setArguments({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                          QStringLiteral("-vn"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"),
                          QStringLiteral("8000"), QStringLiteral("-f"), QStringLiteral("s16le"),
                          QStringLiteral("pipe:1")});
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier(
        [](QProcess::CreateProcessArguments* arguments) { arguments->flags |= 0x08000000; /* CREATE_NO_WINDOW */ });
#endif
    process.start(QIODevice::ReadWrite);
    // The lower bound of 1 matters because a negative timeout would make Qt wait without limit.
    if (!process.waitForStarted(std::max(1, options.timeout_ms))) return {};
    // FFmpeg gets end of input at once instead of a pipe it could wait on.
    process.closeWriteChannel();

    QElapsedTimer elapsed;
    elapsed.start();
    // Waits in short slices so an abort or the time limit ends the run promptly;
    // QProcess drains the output into its buffer meanwhile.
    while (process.state() != QProcess::NotRunning) {
        if (aborted(options) || elapsed.elapsed() >= options.timeout_ms) {
            process.kill();
            // Waits for the killed process to end before the QProcess is destroyed.
            process.waitForFinished(-1);
            return {};
        }
        // With 45000 ms left the slice is 50, with 20 left it is 20. The clock may pass the limit
        // after the check above, and the minimum of 1 keeps a negative wait, which means forever,
        // from reaching Qt.
        const qint64 slice = std::clamp<qint64>(options.timeout_ms - elapsed.elapsed(), 1, 50);
        process.waitForFinished(static_cast<int>(slice));
    }
    if (aborted(options)) return {};
    // A failed run is discarded whole, even if it wrote some samples.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    const QByteArray output = process.readAllStandardOutput();
    if (output.size() < 2) return {};
    const qint64 samples = output.size() / 2;
    return {peaks_of_pcm16(reinterpret_cast<const uchar*>(output.constData()), samples * 2, 1, options.target),
            round_half_even(static_cast<double>(samples) / 8000.0 * 1000.0)};
}

}  // namespace

bool is_supported_timeline_audio(const QString& path) {
    // Both separators are cut, so a backslash path works on any platform.
    const QString name = path.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Rejects a name without a dot, a bare ".wav" and a trailing dot.
    if (dot <= 0 || dot == name.size() - 1) return false;
    return SUPPORTED_TIMELINE_AUDIO_SUFFIXES.contains(name.mid(dot).toLower());
}

QList<double> _compress_peaks(std::span<const std::int16_t> samples, int target) {
    PeakAccumulator peaks(static_cast<qint64>(samples.size()), target);
    for (const std::int16_t sample : samples) peaks.add(sample);
    return peaks.finish();
}

WaveformResult extract_waveform(const QString& path, const QString& ffmpeg_path, const WaveformOptions& options) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists() || !file.isFile() || !is_supported_timeline_audio(path)) return {};
    if (auto direct = read_pcm16_directly(path, options.target)) return std::move(*direct);
    if (aborted(options)) return {};
    const QString program = locate_ffmpeg(ffmpeg_path);
    if (program.isEmpty()) return {};
    return decode_with_ffmpeg(path, program, options);
}

}  // namespace ov
