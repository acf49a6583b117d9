#pragma once
// The private PulseAudio daemon of the sound checks, and a recorder of its
// null sink's monitor.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace ov::test {

constexpr int MONITOR_RATE = 48000;

// Points Qt at the private daemon; gives why it is not there, or nothing when
// it answers. Runs before anything of Qt Multimedia starts.
inline std::optional<QString> use_null_sink() {
    const QString dir = QStringLiteral(OV_PULSE_DIR);
    qputenv("PULSE_SERVER", ("unix:" + dir + "/run/native").toUtf8());
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    if (QFile::exists(dir + "/ready")) return std::nullopt;
    QFile reason(dir + "/reason");
    if (reason.open(QIODevice::ReadOnly))
        return QStringLiteral("the PulseAudio daemon could not start: ") + QString::fromUtf8(reason.readAll()).trimmed();
    return QStringLiteral("the PulseAudio daemon is not running: run the tests through CTest");
}

inline void pump_for(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Ready>
bool pump_until(Ready ready, int ms) {
    QDeadlineTimer deadline(ms);
    while (!ready() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ready();
}

// Mono 16-bit samples of what the null sink played, from its monitor.
class MonitorRecorder {
public:
    bool start() {
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (parec.isEmpty()) return false;
        _process.start(parec, {QStringLiteral("--raw"), QStringLiteral("--device=ov_null.monitor"),
                               QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                               QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
        if (!_process.waitForStarted(5000)) return false;
        // The stream is live once the first bytes of silence arrive.
        return pump_until([this] { return _process.bytesAvailable() > 0; }, 5000);
    }
    // Bytes so far, dropped: the recording then starts at this instant.
    void restart_here() { _process.readAllStandardOutput(); }
    std::vector<std::int16_t> finish() {
        QByteArray bytes = _process.readAllStandardOutput();
        _process.terminate();
        _process.waitForFinished(5000);
        bytes += _process.readAllStandardOutput();
        std::vector<std::int16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
        return samples;
    }

private:
    QProcess _process;
};

// RMS level in dBFS of consecutive windows of `window` samples.
inline std::vector<double> window_levels(const std::vector<std::int16_t>& samples, int window) {
    std::vector<double> levels;
    for (size_t start = 0; start + window <= samples.size(); start += window) {
        double sum = 0;
        for (int i = 0; i < window; ++i) sum += double(samples[start + i]) * samples[start + i];
        const double rms = std::sqrt(sum / window) / 32768.0;
        levels.push_back(rms > 0 ? 20 * std::log10(rms) : -200.0);
    }
    return levels;
}

}  // namespace ov::test
