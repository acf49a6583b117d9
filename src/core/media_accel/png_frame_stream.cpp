/*
 * Walks a stream of back-to-back PNG files chunk by chunk, and separately loads a PNG file whose
 * header shows the wanted size. Each read asks only for the bytes still needed, so the stream is
 * left at the start of the next file.
 */
#include "core/media_accel/png_frame_stream.h"

#include <QFile>
#include <QFileInfo>

namespace ov {

namespace {

quint32 big_endian_32(const char* data) {
    // Unsigned bytes keep values from 0x80 up from sign-extending into the higher bits. Bytes 00
    // 00 01 02 give 258.
    const auto* bytes = reinterpret_cast<const uchar*>(data);
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

}  // namespace

QByteArray _read_exact(const ByteReader& stream, qint64 size) {
    if (size <= 0) return {};
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const QByteArray part = stream(size - out.size());
        if (part.isEmpty()) return {};
        out.append(part);
    }
    return out;
}

QByteArray _read_png_packet(const ByteReader& stream) {
    QByteArray png = _read_exact(stream, 8);
    if (png != QByteArray::fromRawData(PNG_FILE_SIGNATURE, 8)) return {};
    for (;;) {
        const QByteArray header = _read_exact(stream, 8);
        if (header.isEmpty()) return {};
        const quint32 length = big_endian_32(header.constData());
        // Checked before the body is read, since _read_exact reserves the full size up front.
        if (length > PNG_STREAM_CHUNK_LIMIT) return {};
        // The 4 extra bytes are the chunk's CRC. They make even a zero-length chunk such as IEND
        // give a non-empty body, so empty can only mean the stream ended.
        const QByteArray body = _read_exact(stream, qint64(length) + 4);
        if (body.isEmpty()) return {};
        png.append(header);
        png.append(body);
        if (header.mid(4, 4) == "IEND") return png;
    }
}

QByteArray png_file_of_size(const QString& path, int width, int height) {
    if (width <= 0 || height <= 0) return {};
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) != 0) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Signature, then the IHDR chunk: length, type, width, height.
    QByteArray bytes = file.read(24);
    // The signature takes bytes 0 to 7 and the chunk length 8 to 11, which puts the type at 12,
    // width at 16 and height at 20.
    if (bytes.size() != 24 || !bytes.startsWith(QByteArray::fromRawData(PNG_FILE_SIGNATURE, 8)) ||
        bytes.mid(12, 4) != "IHDR" || big_endian_32(bytes.constData() + 16) != quint32(width) ||
        big_endian_32(bytes.constData() + 20) != quint32(height))
        return {};
    bytes += file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    return bytes;
}

}  // namespace ov
