/*
 * Produces the input of the gallery tests and reads back what the dialog shows. Images are saved
 * through Qt or assembled chunk by chunk, and write_project packs a JSON record and further
 * members into an archive below the temporary projects folder. SetUp redirects the environment
 * before it creates the settings, so dialogs made afterwards work on temporary folders. Those
 * dialogs receive a plain pointer to the settings and should not outlive TearDown, which destroys
 * the settings and restores the environment.
 */
#include "gallery_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QStandardPaths>
#include <chrono>
#include <filesystem>

#include "core/layers/archive_reader.h"
#include "support/zip_fixture.h"

namespace ov::test {

namespace {

void put_be32(QByteArray& out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((value >> shift) & 0xFF));
}

QByteArray png_chunk(const char* type, const QByteArray& data) {
    QByteArray out;
    put_be32(out, quint32(data.size()));
    // A PNG checksum covers the type and the data but not the length, so the two are joined before
    // it is computed.
    const QByteArray typed = QByteArray(type) + data;
    out += typed;
    put_be32(out, crc32_of(typed));
    return out;
}

void put_le32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

quint16 le16(const QByteArray& bytes, qsizetype at) {
    return quint16(quint8(bytes[at])) | quint16(quint8(bytes[at + 1])) << 8;
}

}  // namespace

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

QByteArray solid_png(QSize size, const QColor& color) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return png_bytes(image);
}

QByteArray huge_greyscale_png(int width, int height) {
    QByteArray header;
    put_be32(header, quint32(width));
    put_be32(header, quint32(height));
    header.append(char(8)).append(char(0)).append(char(0)).append(char(0)).append(char(0));
    // Each row is one filter byte followed by one byte per pixel, hence width + 1; zero means no
    // filter and black. Widening the height first keeps the product out of int range trouble.
    const QByteArray rows(qsizetype(height) * (width + 1), '\0');
    const QByteArray stream = qCompress(rows, 1).mid(4);  // zlib stream without Qt's length prefix
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", stream) +
           png_chunk("IEND", {});
}

void patch_declared_size(const QString& zip_path, const QString& member, quint32 size) {
    QFile file(zip_path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    const QByteArray name = member.toUtf8();
    int patched = 0;
    // Tries each byte offset instead of following the archive's structure. A central directory
    // entry has 46 fixed bytes, so the bound keeps the length and size fields read and written
    // below inside the array. Name length, name and size sit at 26, 30 and 22 in a local header
    // and at 28, 46 and 24 in a central one.
    for (qsizetype at = 0; at + 46 <= bytes.size(); ++at) {
        if (bytes.mid(at, 4) == QByteArray("PK\x03\x04", 4) && bytes.mid(at + 30, le16(bytes, at + 26)) == name) {
            put_le32(bytes, at + 22, size);
            ++patched;
        } else if (bytes.mid(at, 4) == QByteArray("PK\x01\x02", 4) &&
                   bytes.mid(at + 46, le16(bytes, at + 28)) == name) {
            put_le32(bytes, at + 24, size);
            ++patched;
        }
    }
    // One local and one central header must match. Another count means the member is absent or
    // repeated, and the file is then left unwritten.
    ASSERT_EQ(patched, 2) << "member " << member.toStdString();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void set_mtime(const QString& path, int seconds_from_now) {
    const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::seconds(seconds_from_now);
    std::filesystem::last_write_time(std::filesystem::path(QFile::encodeName(path).toStdString()), when);
}

Json raster_layer(const QString& id, std::initializer_list<int> keys) {
    Json layer = Json::object();
    layer["id"] = to_std(id);
    layer["layerType"] = "raster";
    Json list = Json::array();
    for (int key : keys) list.push_back(key);
    layer["keys"] = list;
    return layer;
}

void GalleryTest::SetUp() {
    _saved_home = qgetenv("HOME");
    _saved_cache = qgetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.file(QStringLiteral("cache"))));
    QStandardPaths::setTestModeEnabled(true);
    settings = std::make_unique<QSettings>(projects.file(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void GalleryTest::TearDown() {
    settings.reset();
    qputenv("HOME", _saved_home);
    // qgetenv returns a null array for a variable that was not set, so it is removed again instead
    // of being left behind as an empty one.
    if (_saved_cache.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
    } else {
        qputenv("XDG_CACHE_HOME", _saved_cache);
    }
}

QString GalleryTest::write_project(const QString& relative, const Json& meta,
                                   const std::map<QString, QByteArray>& members) {
    const QString path = projects.file(relative);
    QDir().mkpath(QFileInfo(path).path());
    std::map<QString, QByteArray> all = members;
    // emplace does not replace an existing key, so a test that passes its own project.json among
    // the members overrides meta.
    all.emplace(QStringLiteral("project.json"), json_dump(meta));
    write_zip(path, all);
    return path;
}

std::unique_ptr<ProjectManagerDialog> GalleryTest::make_dialog(DialogSeam* dialogs) {
    return std::make_unique<ProjectManagerDialog>(settings.get(), nullptr, dialogs);
}

void load_all_thumbnails(ProjectManagerDialog& dialog) {
    // The counter ends the loop should a call fail to shorten the queue.
    for (int guard = 0; !dialog._thumbnail_queue.empty() && guard < 10000; ++guard) dialog._load_next_thumbnail();
}

QImage card_picture(const ProjectManagerDialog& dialog, int row) {
    return dialog.gallery->item(row)
        ->icon()
        .pixmap(QSize(ProjectManagerDialog::THUMBNAIL_WIDTH, ProjectManagerDialog::THUMBNAIL_HEIGHT))
        .toImage();
}

QStringList card_paths(const ProjectManagerDialog& dialog) {
    QStringList out;
    for (int row = 0; row < dialog.gallery->count(); ++row)
        out << dialog.gallery->item(row)->data(Qt::UserRole).toString();
    return out;
}

}  // namespace ov::test
