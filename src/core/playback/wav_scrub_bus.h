#pragma once
// Scrub audio: the timeline WAV decoded once into 16-bit PCM in memory, and
// each scrub position played as a short frame-accurate snippet into an audio
// sink, without any media seek.

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace ov {

// One sounding snippet. The real one is a pull-mode QAudioSink over a buffer.
class ScrubSink {
public:
    virtual ~ScrubSink() = default;
    // Starts playing the payload; false when the device refuses.
    virtual bool start(const QAudioFormat& format, const QByteArray& payload, double volume) = 0;
    // Detaches and ends the snippet; safe to call more than once.
    virtual void stop() = 0;
};

class WavScrubBus : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 MAX_SCRUB_CACHE_BYTES = 536870912;
    static constexpr int MAX_CHANNELS = 8;
    static constexpr double DEFAULT_VOLUME = 0.82;

    using SinkFactory = std::function<std::unique_ptr<ScrubSink>(QObject* parent)>;

    explicit WavScrubBus(QObject* parent = nullptr);
    ~WavScrubBus() override;

    bool load(const QString& path);
    void unload();
    void stop();
    bool audition(int position_ms, int duration_ms, int direction = 1, double volume = DEFAULT_VOLUME);

    bool is_ready() const;
    const QString& path() const { return _path; }
    int sample_rate() const { return _sample_rate; }
    int channels() const { return _channels; }
    int duration_ms() const { return _duration_ms; }
    const QByteArray& pcm() const { return _pcm; }
    const std::optional<QAudioFormat>& format() const { return _format; }
    bool sounding() const { return _sink != nullptr; }
    QTimer* stop_timer() const { return _stop_timer; }

    // The frames of the snippet `audition` would play, reversed and faded;
    // empty when it would refuse.
    QByteArray snippet_payload(int position_ms, int duration_ms, int direction) const;

    // Conversions of the snippet shaping; each takes and gives interleaved
    // little-endian 16-bit frames of the loaded channel count and rate.
    static QByteArray _decode_pcm16(const QByteArray& raw, int sample_width);
    QByteArray _reverse_pcm_frames(const QByteArray& payload) const;
    QByteArray _apply_click_fade(const QByteArray& payload, int duration_ms) const;

    // Tests and the device check replace how a snippet's sink is made.
    void set_sink_factory(SinkFactory factory);

private:
    void _clear();

    QString _path;
    int _sample_rate = 0;
    int _channels = 0;
    int _duration_ms = 0;
    QByteArray _pcm;
    std::optional<QAudioFormat> _format;
    std::unique_ptr<ScrubSink> _sink;
    QTimer* _stop_timer = nullptr;
    SinkFactory _sink_factory;
};

}  // namespace ov
