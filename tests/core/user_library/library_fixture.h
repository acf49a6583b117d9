/*
 * Builds the on-disk state that library tests start from and reads back what a store left there.
 * Records made as plain JSON go through write_index to a store's index path, and matching PNG
 * files go into its shapes folder, so states that saving would not produce can be set up. Archives
 * are written whole with libzip; central_record and put_le then let single header fields be
 * changed in the bytes. The void helpers use ASSERT, which returns from the helper alone, so the
 * calling test goes on.
 */
#pragma once
// Stores on temporary roots, hand-written indexes and ZIP files patched byte
// by byte for the user library tests.

#include <gtest/gtest.h>
#include <zip.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <map>
#include <string>
#include <vector>

#include "core/json_util.h"
#include "core/user_library/user_library_store.h"
#include "support/image_assert.h"

namespace ov::test {

// A file that cannot be opened gives the same empty array as an empty file, so check existence
// separately where the two must differ.
inline QByteArray read_bytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

inline void put_bytes(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

inline Json read_json(const QString& path) { return Json::parse(read_bytes(path).toStdString()); }

// An opaque picture with a few distinct regions, so that equality means the pixels came through.
inline QImage test_picture(int width, int height, QRgb colour = 0xff3366cc) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    QPainter p(&image);
    // std::max keeps each region at least one pixel: at 4 x 4 the yellow block is 1 x 2, and at 2
    // x 2 its width 2 / 3 = 0 becomes 1.
    p.fillRect(0, 0, std::max(1, width / 3), std::max(1, height / 2), QColor(0xff, 0xee, 0x22));
    p.fillRect(width / 2, height / 2, std::max(1, width / 4), std::max(1, height / 4), Qt::transparent);
    // Source mode replaces the pixel; under the default source-over, painting a transparent colour
    // leaves what is there. The bottom right corner thus ends with alpha 0.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(width - 1, height - 1, 1, 1, Qt::transparent);
    return image;
}

inline QByteArray png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline Json pose_record(const QString& id, double updated, const QString& name = QStringLiteral("Pose")) {
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["name"] = name.toStdString();
    r["target"] = "layer";
    r["values"] = Json{{"translateX", 1.0}, {"translateY", 2.0}};
    r["updated"] = updated;
    return r;
}

inline Json shape_record(const QString& id, double updated, const QString& file = {}) {
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["name"] = "Shape";
    // Null, not empty, picks the default name: an omitted argument gives the id plus .png, while
    // an empty but non-null string is stored as an empty file name.
    r["file"] = (file.isNull() ? id + QStringLiteral(".png") : file).toStdString();
    r["width"] = 4;
    r["height"] = 4;
    r["metadata"] = Json::object();
    r["updated"] = updated;
    return r;
}

// Records are written in the order given, without sorting, checking or a limit, so malformed and
// surplus ones reach the store as they are.
inline void write_index(const UserLibraryStore& store, const std::vector<Json>& poses,
                        const std::vector<Json>& shapes) {
    Json index = Json::object();
    index["schema"] = 1;
    index["poses"] = Json::array();
    for (const Json& p : poses) index["poses"].push_back(p);
    index["shapes"] = Json::array();
    for (const Json& s : shapes) index["shapes"].push_back(s);
    put_bytes(store.index_path, json_dump(index, 2, false));
}

// `count` shape records with their 4 x 4 PNG files, newest first.
inline std::vector<Json> stored_shapes(const UserLibraryStore& store, int count) {
    std::vector<Json> shapes;
    const QByteArray png = png_of(test_picture(4, 4));
    for (int i = 0; i < count; ++i) {
        // Padded to four digits, so i = 7 gives shape_0007. Each step lowers the time by one:
        // record 399 has 601.
        const QString id = QStringLiteral("shape_%1").arg(i, 4, 10, QLatin1Char('0'));
        shapes.push_back(shape_record(id, 1000.0 - i));
        put_bytes(QDir(store.shapes_dir).filePath(id + QStringLiteral(".png")), png);
    }
    return shapes;
}

inline std::vector<Json> stored_poses(int count) {
    std::vector<Json> poses;
    for (int i = 0; i < count; ++i) poses.push_back(pose_record(QStringLiteral("pose_%1").arg(i), 1000.0 - i));
    return poses;
}

// Every file and folder under `folder` with its size and bytes' digest, except under `skip`.
inline std::map<QString, QByteArray> listing(const QString& folder, const QString& skip = {}) {
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash limits the match to whole path parts: skipping /r/a drops /r/a/x but
        // keeps /r/ab.
        if (!skip.isEmpty() && (path == skip || path.startsWith(skip + QLatin1Char('/')))) continue;
        const QFileInfo info(path);
        // A file is summed up as its size and first 64 bytes, a folder as a fixed marker, so a
        // folder that appears or vanishes shows too.
        out[QDir(folder).relativeFilePath(path)] =
            info.isDir() ? QByteArray("<dir>") : QByteArray::number(info.size()) + ':' + read_bytes(path).left(64);
    }
    return out;
}

// Points HOME and the XDG folders into `home` for a scope.
class HomeScope {
public:
    explicit HomeScope(const QString& home) {
        // All four are saved before the first is overwritten. The flag is needed because qgetenv
        // gives an empty array both for an unset variable and for an empty one.
        for (const char* name : NAMES) _saved.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toUtf8());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toUtf8());
        qputenv("XDG_CACHE_HOME", (home + "/.cache").toUtf8());
    }
    ~HomeScope() {
        for (const Saved& s : _saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    HomeScope(const HomeScope&) = delete;
    HomeScope& operator=(const HomeScope&) = delete;

private:
    static constexpr const char* NAMES[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> _saved;
};

// One member of a test archive.
struct ZipEntry {
    std::string name;
    QByteArray data;
    // When set, data is ignored and the name goes in as a directory.
    bool folder = false;
};

// Writes the entries with libzip, stored, in order.
inline void write_zip_entries(const QString& path, const std::vector<ZipEntry>& entries) {
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr) << error;
    for (const ZipEntry& e : entries) {
        if (e.folder) {
            ASSERT_GE(zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_UTF_8), 0) << zip_strerror(za);
            continue;
        }
        // The final 0 leaves the buffer with the caller, and libzip reads it as late as zip_close,
        // so the entries must stay alive and unchanged until then.
        zip_source_t* src = zip_source_buffer(za, e.data.constData(), static_cast<zip_uint64_t>(e.data.size()), 0);
        ASSERT_NE(src, nullptr);
        const zip_int64_t at = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(at, 0) << e.name << ": " << zip_strerror(za);
        zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
    }
    ASSERT_EQ(zip_close(za), 0) << zip_strerror(za);
}

// Offset of the central-directory record of `name`.
inline qsizetype central_record(const QByteArray& file, const std::string& name) {
    const QByteArray needle("PK\x01\x02", 4);
    for (qsizetype at = file.indexOf(needle); at >= 0; at = file.indexOf(needle, at + 1)) {
        // Bytes 28 and 29 of the record hold the name length, low byte first, and the name starts
        // at byte 46. Going through uchar stops values from 0x80 up turning negative.
        const qsizetype len = static_cast<uchar>(file[at + 28]) | (static_cast<uchar>(file[at + 29]) << 8);
        if (file.mid(at + 46, len) == QByteArray::fromStdString(name)) return at;
    }
    return -1;
}

// Low byte first, in place: 0x1234 with width 2 becomes 34 12. Higher bytes of v are dropped, and
// the array must already reach at + width.
inline void put_le(QByteArray& file, qsizetype at, quint64 v, int width) {
    for (int i = 0; i < width; ++i) file[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline Json bundle_manifest(const Json& poses = Json::array(), const Json& shapes = Json::array()) {
    Json m = Json::object();
    m["schema"] = LIBRARY_BUNDLE_SCHEMA;
    m["version"] = LIBRARY_BUNDLE_VERSION;
    m["exportedAt"] = 1.0;
    m["poses"] = poses;
    m["shapes"] = shapes;
    return m;
}

inline Json manifest_shape(const std::string& file, const std::string& name = "Bundled") {
    return Json{{"id", "shape_x"}, {"name", name}, {"file", file}, {"metadata", Json{{"sourceWidth", 8}}}};
}

inline Json manifest_pose(const std::string& name = "Bundled Pose") {
    return Json{{"id", "pose_x"}, {"name", name}, {"target", "group"}, {"values", Json{{"rotation", 15.0}}}};
}

// Runs a program with arguments; its exit code and output.
inline std::pair<int, QString> run_program(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // Also false when the program could not be started, so -1 covers both that and a run over 60
    // seconds.
    if (!process.waitForFinished(60000)) return {-1, QStringLiteral("did not finish")};
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

}  // namespace ov::test
