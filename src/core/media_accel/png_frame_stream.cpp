#include "core/media_accel/png_frame_stream.h"

namespace ov {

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
        const auto* bytes = reinterpret_cast<const uchar*>(header.constData());
        const quint32 length = (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) |
                               quint32(bytes[3]);
        if (length > PNG_STREAM_CHUNK_LIMIT) return {};
        const QByteArray body = _read_exact(stream, qint64(length) + 4);
        if (body.isEmpty()) return {};
        png.append(header);
        png.append(body);
        if (header.mid(4, 4) == "IEND") return png;
    }
}

}  // namespace ov
