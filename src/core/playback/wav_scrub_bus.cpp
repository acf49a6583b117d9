/*
 * Keeps one WAV in memory as interleaved 16-bit PCM and plays short pieces of it for scrubbing.
 * load fills the cache; audition then has snippet_payload cut, reverse and fade a piece, hands it
 * to a new sink and arms a timer that ends it. One sink is held at a time, so a new snippet
 * replaces the one sounding. A failed load leaves the cache empty, and audition refuses until a
 * load succeeds.
 */
#include "core/playback/wav_scrub_bus.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/numeric.h"
#include "core/playback/audio_path.h"
#include "core/playback/wav_reader.h"

namespace ov {

namespace {

// A pull-mode sink reading the snippet from an in-memory buffer.
class QtScrubSink : public ScrubSink {
public:
    explicit QtScrubSink(QObject* parent) : _parent(parent) {}
    ~QtScrubSink() override { stop(); }

    bool start(const QAudioFormat& format, const QByteArray& payload, double volume) override {
        // Without an output device nothing is created, and the caller sees a refusal.
        if (QMediaDevices::audioOutputs().isEmpty()) return false;
        _sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format, _parent);
        // Asks for room for the whole snippet, with a floor of 4096 bytes.
        _sink->setBufferSize(std::max<qsizetype>(4096, payload.size()));
        _sink->setVolume(std::clamp(volume, 0.0, 1.0));
        _buffer = new QBuffer(_parent);
        _buffer->setData(payload);
        // The sink made above stays in _sink on failure; stop, also called by the destructor,
        // releases it.
        if (!_buffer->open(QIODevice::ReadOnly)) return false;
        // The sink pulls from the buffer while it plays, so the buffer must stay open until the
        // sink is stopped.
        _sink->start(_buffer);
        // Without a usable device the start returns at once in the stopped state.
        return _sink->error() == QAudio::NoError && _sink->state() != QAudio::StoppedState;
    }

    void stop() override {
        if (QAudioSink* sink = _sink.data()) {
            // Cleared before the sink is stopped, so a nested call triggered by the stop finds
            // nothing left to do. The sink goes before its buffer because it reads from it.
            _sink.clear();
            sink->stop();
            sink->deleteLater();
        }
        if (QBuffer* buffer = _buffer.data()) {
            _buffer.clear();
            buffer->close();
            buffer->deleteLater();
        }
    }

private:
    QObject* _parent;
    // Both objects are children of _parent, which may delete them first; QPointer then turns null
    // and stop skips them.
    QPointer<QAudioSink> _sink;
    QPointer<QBuffer> _buffer;
};

QString resolve_path(const QString& path) {
    const QFileInfo info(resolved_audio_path(path));
    // Empty for a file that does not exist, hence the fallback to the absolute path.
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

inline std::int16_t read16(const char* p) {
    // The casts to uchar matter where char is signed: a low byte of 0x80 would otherwise extend
    // its sign over the high byte.
    return static_cast<std::int16_t>(static_cast<uchar>(p[0]) | (static_cast<uchar>(p[1]) << 8));
}
inline void write16(char* p, std::int32_t value) {
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>((value >> 8) & 0xFF);
}

}  // namespace

WavScrubBus::WavScrubBus(QObject* parent) : QObject(parent), _stop_timer(new QTimer(this)) {
    _stop_timer->setSingleShot(true);
    connect(_stop_timer, &QTimer::timeout, this, [this] { stop(); });
}

WavScrubBus::~WavScrubBus() { stop(); }

void WavScrubBus::set_sink_factory(SinkFactory factory) { _sink_factory = std::move(factory); }

bool WavScrubBus::is_ready() const {
    return !_pcm.isEmpty() && _sample_rate > 0 && _channels > 0 && _format.has_value();
}

void WavScrubBus::_clear() {
    _path.clear();
    _sample_rate = 0;
    _channels = 0;
    _duration_ms = 0;
    _pcm = QByteArray();
    _format.reset();
}

void WavScrubBus::unload() {
    stop();
    _clear();
}

bool WavScrubBus::load(const QString& path) {
    const QString resolved = resolve_path(path);
    // The same file is not read again while its cache is usable. Comparing canonical paths lets
    // different spellings of one path match.
    if (!resolved.isEmpty() && resolved == _path && is_ready()) return true;
    // Emptied before the checks, so a failure below cannot leave the previous file's sound behind.
    unload();

    QFile file(resolved);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const auto info = read_wav_info(file);
    if (!info) return false;
    // A file of more channels than the cache keeps is left to the media player.
    if (info->channels > MAX_CHANNELS) return false;
    const int channels = std::clamp(info->channels, 1, MAX_CHANNELS);
    const int rate = std::max(1, info->sample_rate);
    const int width = info->sample_width;
    const qint64 frames = std::max<qint64>(0, info->header_frames);
    // Judged from the header, before a single sample is read.
    const qint64 estimated = frames * channels * 2;
    // The estimate is the size after conversion to 16 bits, not the size on disk. Stereo at 48000
    // Hz takes 192000 bytes a second, so the limit allows about 46 minutes.
    if (estimated <= 0 || estimated > MAX_SCRUB_CACHE_BYTES) return false;

    // The smaller of what is present and what whole frames need. A header of 100 frames at 4 bytes
    // asks for 400, but only 398 are read if the file ends there.
    const qint64 wanted = std::min(info->data_bytes, frames * info->frame_bytes());
    if (!file.seek(info->data_offset)) return false;
    const QByteArray raw = file.read(wanted);
    if (raw.size() != wanted) return false;

    QByteArray pcm = _decode_pcm16(raw, width);
    if (pcm.isEmpty()) return false;

    QAudioFormat format;
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);

    // The members are set only after all checks have passed, so is_ready never sees a half-loaded
    // file.
    _path = resolved;
    _sample_rate = rate;
    _channels = channels;
    _duration_ms = round_half_even(static_cast<double>(frames) / rate * 1000.0);
    _pcm = std::move(pcm);
    _format = format;
    return true;
}

QByteArray WavScrubBus::_decode_pcm16(const QByteArray& raw, int sample_width) {
    const auto* in = reinterpret_cast<const uchar*>(raw.constData());
    switch (sample_width) {
    case 2:
        // A block cut inside a sample keeps its whole samples only.
        return raw.size() % 2 == 0 ? raw : raw.left(raw.size() - 1);
    case 1: {
        QByteArray out(raw.size() * 2, Qt::Uninitialized);
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        for (qsizetype i = 0; i < raw.size(); ++i) write16(out.data() + 2 * i, (static_cast<int>(in[i]) - 128) * 256);
        return out;
    }
    case 3: {
        const qsizetype count = raw.size() / 3;
        QByteArray out(count * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i) {
            const uchar* p = in + 3 * i;
            // Sign-extend the 24-bit value before the arithmetic shift.
            const std::int32_t value = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 8 |
                                                                 static_cast<std::uint32_t>(p[1]) << 16 |
                                                                 static_cast<std::uint32_t>(p[2]) << 24) >>
                                       8;
            // Keeps the upper 16 of 24 bits: the bytes 56 34 12 form 0x123456 and are stored as
            // 0x1234.
            write16(out.data() + 2 * i, value >> 8);
        }
        return out;
    }
    case 4: {
        const qsizetype count = raw.size() / 4;
        QByteArray out(count * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < count; ++i) {
            const uchar* p = in + 4 * i;
            const std::int32_t value = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
            // Keeps the upper 16 of 32 bits; the lower half is dropped without rounding.
            write16(out.data() + 2 * i, value >> 16);
        }
        return out;
    }
    default:
        // An unsupported width gives no bytes, which load treats as failure.
        return {};
    }
}

// Reverses whole frames, not single samples, so left and right keep their places: L1 R1 L2 R2
// becomes L2 R2 L1 R1. Bytes after the last whole frame are dropped.
QByteArray WavScrubBus::_reverse_pcm_frames(const QByteArray& payload) const {
    const qsizetype frame = std::max(2, _channels * 2);
    const qsizetype count = payload.size() / frame;
    if (count <= 1) return payload.left(count * frame);
    QByteArray out(count * frame, Qt::Uninitialized);
    for (qsizetype i = 0; i < count; ++i)
        std::memcpy(out.data() + i * frame, payload.constData() + (count - 1 - i) * frame, frame);
    return out;
}

QByteArray WavScrubBus::_apply_click_fade(const QByteArray& payload, int /*duration_ms*/) const {
    if (payload.size() % 2 != 0) return payload;
    const qsizetype values = payload.size() / 2;
    const int channels = std::max(1, _channels);
    const qsizetype frames = std::max<qsizetype>(1, values / channels);
    // The ramp lasts 4 ms but at least 8 frames, and at most a third of the snippet so the two
    // ramps cannot meet. At 48000 Hz that is 192 frames; a snippet of 300 frames gets 100.
    const qsizetype fade = std::min<qsizetype>(std::max(8, static_cast<int>(_sample_rate * 0.004)), frames / 3);
    if (fade <= 1) return payload;
    QByteArray out = payload;
    // data() detaches the copy, so the caller's payload stays unchanged.
    char* data = out.data();
    auto scale = [&](qsizetype frame_index, qsizetype i) {
        for (int c = 0; c < channels; ++c) {
            const qsizetype index = frame_index * channels + c;
            if (index >= values) return;
            char* p = data + 2 * index;
            // Integer maths: the product is truncated toward zero.
            write16(p, static_cast<std::int32_t>(read16(p)) * static_cast<std::int32_t>(i) /
                           static_cast<std::int32_t>(fade));
        }
    };
    // Step i scales a frame at each end by i / fade: the outermost frames become silent, and with
    // a fade of 192 the innermost ones keep 191/192.
    for (qsizetype i = 0; i < fade; ++i) {
        scale(i, i);
        scale(frames - 1 - i, i);
    }
    return out;
}

QByteArray WavScrubBus::snippet_payload(int position_ms, int duration_ms, int direction) const {
    if (!is_ready()) return {};
    const qsizetype frame_size = std::max(2, _channels * 2);
    const qint64 frame_count = _pcm.size() / frame_size;
    if (frame_count <= 1) return {};
    // Milliseconds become a frame index, held inside the cache: 1000 ms at 48000 Hz is frame
    // 48000, and a position past the end lands on the last frame.
    const qint64 position = std::clamp<qint64>(
        static_cast<qint64>(round_half_even_d(static_cast<double>(position_ms) * _sample_rate / 1000.0)), 0,
        frame_count - 1);
    // Requests below 15 ms are raised to 15, so 5 ms at 48000 Hz still gives 720 frames.
    const qint64 snippet = std::max<qint64>(
        1, static_cast<qint64>(round_half_even_d(std::max(15, duration_ms) * static_cast<double>(_sample_rate) / 1000.0)));
    qint64 start = 0;
    qint64 end = 0;
    if (direction < 0) {
        // Backwards, the snippet ends with the frame at the position, which sounds first after the
        // reversal. Position 1000 with 720 frames takes 281 to 1000; near the start of the file
        // the snippet gets shorter.
        end = std::min(frame_count, position + 1);
        start = std::max<qint64>(0, end - snippet);
    } else {
        start = position;
        end = std::min(frame_count, start + snippet);
    }
    QByteArray payload = _pcm.mid(start * frame_size, (end - start) * frame_size);
    if (direction < 0) payload = _reverse_pcm_frames(payload);
    payload = _apply_click_fade(payload, duration_ms);
    if (payload.size() < frame_size) return {};
    return payload;
}

bool WavScrubBus::audition(int position_ms, int duration_ms, int direction, double volume) {
    // Built before the stop, so a refused request leaves the current snippet sounding.
    const QByteArray payload = snippet_payload(position_ms, duration_ms, direction);
    if (payload.isEmpty()) return false;
    stop();
    std::unique_ptr<ScrubSink> sink = _sink_factory ? _sink_factory(this) : std::make_unique<QtScrubSink>(this);
    if (!sink || !sink->start(*_format, payload, std::clamp(volume, 0.0, 1.0))) {
        // A sink that failed to start may already hold resources, so it is stopped before it is
        // dropped.
        if (sink) sink->stop();
        stop();
        return false;
    }
    _sink = std::move(sink);
    // Leaves 32 ms beyond the requested duration before the sink is stopped: 40 ms arms the timer
    // for 72.
    _stop_timer->start(std::max(25, duration_ms + 32));
    return true;
}

void WavScrubBus::stop() {
    _stop_timer->stop();
    // Moved out first, so _sink is already null and sounding() false while the sink stops; the
    // sink is destroyed at the end of the statement.
    if (std::unique_ptr<ScrubSink> sink = std::move(_sink)) sink->stop();
}

}  // namespace ov
