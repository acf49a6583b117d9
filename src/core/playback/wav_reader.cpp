/*
 * Walks the chunks of a RIFF/WAVE file until it meets the sample data, and returns the format
 * together with the data's position and size. The format chunk must come before the data chunk,
 * because the frame count is computed from it. The path overload opens the file and hands it to
 * the device overload, which needs an open, seekable device and moves its position.
 */
#include "core/playback/wav_reader.h"

#include <QFile>
#include <QtEndian>
#include <cstring>

namespace ov {

namespace {

constexpr quint16 WAVE_FORMAT_PCM = 1;
constexpr quint16 WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The GUID tail shared by every KSDATAFORMAT_SUBTYPE; the PCM one starts with 1.
constexpr unsigned char SUBFORMAT_TAIL[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

}  // namespace

std::optional<WavInfo> read_wav_info(QIODevice& device) {
    if (!device.isOpen() || device.isSequential()) return std::nullopt;
    const qint64 file_size = device.size();
    char riff[12];
    if (!device.seek(0) || device.read(riff, 12) != 12) return std::nullopt;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return std::nullopt;

    WavInfo info;
    bool have_format = false;
    qint64 pos = 12;
    while (pos + 8 <= file_size) {
        char head[8];
        if (!device.seek(pos) || device.read(head, 8) != 8) return std::nullopt;
        const qint64 declared = u32(head + 4);
        const qint64 body = pos + 8;
        // The file size caps the declared size: a chunk declaring 1000 bytes with 600 left has 600
        // present.
        const qint64 present = std::min(declared, file_size - body);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (present < 16) return std::nullopt;
            char fmt[40] = {};
            const qint64 want = std::min<qint64>(present, 40);
            if (device.read(fmt, want) != want) return std::nullopt;
            quint16 tag = u16(fmt);
            if (tag == WAVE_FORMAT_EXTENSIBLE) {
                if (want < 40) return std::nullopt;
                // The sub-format identifier fills bytes 24 to 39; its first two bytes take the
                // role of the tag once the other 14 match.
                const quint16 sub = u16(fmt + 24);
                if (std::memcmp(fmt + 26, SUBFORMAT_TAIL, sizeof SUBFORMAT_TAIL) != 0) return std::nullopt;
                tag = sub;
            }
            if (tag != WAVE_FORMAT_PCM) return std::nullopt;
            info.channels = u16(fmt + 2);
            // Capped so that a large unsigned rate cannot turn negative as an int.
            info.sample_rate = static_cast<int>(std::min<quint32>(u32(fmt + 4), 0x7fffffff));
            info.bits_per_sample = u16(fmt + 14);
            // Rounded up to whole bytes: 12 bits take 2 bytes and 20 bits take 3.
            info.sample_width = (info.bits_per_sample + 7) / 8;
            // Also keeps frame_bytes() above zero for the division in the data branch.
            if (info.channels <= 0 || info.sample_width <= 0) return std::nullopt;
            have_format = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!have_format) return std::nullopt;
            info.data_offset = body;
            info.data_bytes = std::max<qint64>(0, present);
            // Uses the declared size, not the bytes present, and drops a partial frame: 402 bytes
            // at 4 per frame give 100.
            info.header_frames = declared / info.frame_bytes();
            return info;
        }
        // Chunks are padded to an even size.
        pos = body + declared + (declared & 1);
    }
    return std::nullopt;
}

std::optional<WavInfo> read_wav_info(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return read_wav_info(file);
}

}  // namespace ov
