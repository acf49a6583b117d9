#pragma once
// Files, archives and external tools shared by the project file tests.

#include <gtest/gtest.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <map>
#include <string>
#include <vector>

#include "core/layers/archive_reader.h"
#include "core/layers/raster_project.h"

namespace ov::archive_test {

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void put_file_bytes(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(data), data.size());
}

// Every entry of a folder, hidden ones included, by name.
inline QStringList folder_entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

struct ZipEntry {
    std::string name;
    QByteArray data;
    bool deflate = false;
};

// An archive written by libzip directly, member by member in order.
inline void write_zip(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const ZipEntry& entry : entries) {
        zip_source_t* source =
            zip_source_buffer(archive, entry.data.constData(), static_cast<zip_uint64_t>(entry.data.size()), 0);
        ASSERT_NE(source, nullptr);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(index, 0) << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, entry.deflate ? 3 : 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

inline std::vector<QString> member_names(const QString& path) { return ArchiveReader(path).member_names(); }

inline QByteArray member_bytes(const QString& path, const QString& name) { return ArchiveReader(path).read(name); }

// The project file written again member by member, in its order, with the
// bytes of the members named in `replaced` swapped for the given ones.
inline void replace_members(const QString& path, const std::map<QString, QByteArray>& replaced) {
    std::vector<ZipEntry> entries;
    for (const QString& name : member_names(path)) {
        const auto swapped = replaced.find(name);
        entries.push_back({name.toStdString(), swapped != replaced.end() ? swapped->second : member_bytes(path, name),
                           name == QLatin1String("project.json")});
    }
    write_zip(path, entries);
}

// Offset of the central-directory record of `name`, or -1.
inline qsizetype central_record(const QByteArray& file, const QByteArray& name) {
    const QByteArray signature("PK\x01\x02", 4);
    for (qsizetype at = file.indexOf(signature); at >= 0; at = file.indexOf(signature, at + 1)) {
        const qsizetype length = static_cast<uchar>(file[at + 28]) | (static_cast<uchar>(file[at + 29]) << 8);
        if (file.mid(at + 46, length) == name) return at;
    }
    return -1;
}

inline void put_le32(QByteArray& file, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct ToolRun {
    bool found = false;
    int exit_code = -1;
    QString output;
};

// Runs an external program to its end; found is false when it is not installed.
inline ToolRun run_tool(const QString& program, const QStringList& arguments) {
    ToolRun run;
    const QString executable = QStandardPaths::findExecutable(program);
    if (executable.isEmpty()) return run;
    run.found = true;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(executable, arguments);
    if (!process.waitForFinished(120000)) return run;
    run.exit_code = process.exitCode();
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// Paints a rectangle into the key at `frame`, making it a key.
inline void draw(RasterProject& project, int frame, const QString& layer_id, const QColor& colour, const QRect& rect) {
    ImageHandle image = project.edit_image(frame, layer_id);
    QPainter painter(image.get());
    painter.fillRect(rect, colour);
    painter.end();
    project.mark_dirty(frame, layer_id);
}

inline void draw_tile(RasterProject& project, int frame, const QString& layer_id, int tile_x, int tile_y,
                      const QColor& colour) {
    ImageHandle tile = project.edit_offcanvas_tile(frame, layer_id, tile_x, tile_y);
    QPainter painter(tile.get());
    painter.fillRect(QRect(8, 8, 40, 24), colour);
    painter.end();
    project.mark_offcanvas_dirty(frame, layer_id, tile_x, tile_y);
}

inline QByteArray small_png(const QColor& colour) {
    QImage image(64, 64, argb32());
    image.fill(colour);
    return png_bytes(image);
}

}  // namespace ov::archive_test
