#pragma once
// Cutting a stream of PNG files written back to back (FFmpeg's image2pipe)
// into single files. Nothing is decoded and no CRC is checked: each file
// comes back exactly as it was written.

#include <QByteArray>
#include <QString>
#include <functional>

namespace ov {

// Gives at most max_bytes of the stream, at least one byte, or empty bytes
// once the stream has ended. May throw to report a failed read.
using ByteReader = std::function<QByteArray(qint64 max_bytes)>;

// The 8 bytes every PNG file begins with.
inline constexpr char PNG_FILE_SIGNATURE[] = "\x89PNG\r\n\x1a\n";
// A chunk announcing more data than this ends the stream instead of being read.
inline constexpr quint32 PNG_STREAM_CHUNK_LIMIT = 512u * 1024u * 1024u;

// The next size bytes of the stream; empty when it ends first (what was read
// is dropped) or when size is 0 or less.
QByteArray _read_exact(const ByteReader& stream, qint64 size);

// The next PNG file of the stream, from its signature to its IEND chunk;
// empty at the end of the stream, after a short read, a wrong signature or a
// chunk above PNG_STREAM_CHUNK_LIMIT.
QByteArray _read_png_packet(const ByteReader& stream);

// The bytes of a ".png" file whose header gives exactly width x height;
// empty for any other file or when it cannot be read. Only the header is read
// of a file that does not match.
QByteArray png_file_of_size(const QString& path, int width, int height);

}  // namespace ov
