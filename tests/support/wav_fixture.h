#pragma once
// WAV files written by the tests themselves; stub programs come from support/script_fixture.h.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/script_fixture.h"

namespace ov::test {

struct WavSpec {
    int channels = 1;
    int rate = 8000;
    int bits = 16;
    // Written as WAVE_FORMAT_EXTENSIBLE with the PCM sub-format.
    bool extensible = false;
    // Added to the data chunk's announced size, beyond the bytes written.
    qint64 extra_declared_bytes = 0;
    std::uint16_t format_tag = 1;
};

inline void put16(QByteArray& out, std::uint16_t v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void put32(QByteArray& out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A RIFF WAVE file around raw sample bytes.
inline QByteArray wav_bytes(const WavSpec& spec, const QByteArray& data) {
    const int width = (spec.bits + 7) / 8;
    QByteArray fmt;
    put16(fmt, spec.extensible ? 0xFFFE : spec.format_tag);
    put16(fmt, static_cast<std::uint16_t>(spec.channels));
    put32(fmt, static_cast<std::uint32_t>(spec.rate));
    put32(fmt, static_cast<std::uint32_t>(spec.rate * spec.channels * width));
    put16(fmt, static_cast<std::uint16_t>(spec.channels * width));
    put16(fmt, static_cast<std::uint16_t>(spec.bits));
    if (spec.extensible) {
        put16(fmt, 22);
        put16(fmt, static_cast<std::uint16_t>(spec.bits));
        put32(fmt, 0);
        put16(fmt, spec.format_tag);
        fmt.append("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    QByteArray out("RIFF");
    put32(out, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size()));
    out.append("WAVE");
    // An unknown chunk first, which the reader must skip.
    out.append("JUNK");
    put32(out, 3);
    out.append("abc\0", 4);
    out.append("fmt ");
    put32(out, static_cast<std::uint32_t>(fmt.size()));
    out.append(fmt);
    out.append("data");
    put32(out, static_cast<std::uint32_t>(data.size() + spec.extra_declared_bytes));
    out.append(data);
    return out;
}

inline QByteArray pcm16(const std::vector<std::int16_t>& samples) {
    QByteArray out;
    for (std::int16_t s : samples) put16(out, static_cast<std::uint16_t>(s));
    return out;
}

// Raw little-endian samples of the given width from values in that width's range.
inline QByteArray pcm_of_width(const std::vector<std::int64_t>& values, int width) {
    QByteArray out;
    for (std::int64_t v : values)
        for (int b = 0; b < width; ++b) out.append(static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * b)) & 0xFF));
    return out;
}

// A full-scale sine of `frames` frames on every channel, 16-bit.
inline std::vector<std::int16_t> sine16(int frames, int channels, int rate, double hz, double amplitude = 32767.0) {
    std::vector<std::int16_t> out;
    out.reserve(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate)));
        for (int c = 0; c < channels; ++c) out.push_back(v);
    }
    return out;
}

}  // namespace ov::test
