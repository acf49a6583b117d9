#pragma once
// What the movie and web export tests share: a small odd-sized project whose
// frames carry a coloured marker square each, the controller over a fake
// dialog seam, the installed FFmpeg, and outside readers run with argument
// lists.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QWidget>
#include <memory>

#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "support/dialog_seam_fake.h"
#include "support/image_assert.h"
#include "support/outside_programs.h"
#include "support/script_fixture.h"

namespace ov::test {

// A program run to its end: exit status and both outputs.
struct ProgramRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

inline ProgramRun run_program(const QString& program, const QStringList& arguments, int timeout_ms = 60000) {
    QProcess process;
    process.start(program, arguments);
    ProgramRun run;
    if (!process.waitForStarted(timeout_ms) || !process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        run.err = "did not finish";
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of a folder whose names contain the text (hidden ones included).
inline QStringList files_containing(const QString& folder, const QString& text) {
    QStringList out;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.contains(text)) out << name;
    return out;
}

// The colour of frame k's marker, and where it sits.
inline QColor marker_color(int k) { return QColor::fromHsv((k * 47) % 360, 220, 230); }
inline QRect marker_rect(int k, const QSize& canvas) {
    const int side = 16;
    const int x = (k * 5) % std::max(1, canvas.width() - side);
    const int y = (k * 3) % std::max(1, canvas.height() - side);
    return {x, y, side, side};
}

class MovieExportTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeDialogSeam seam;
    QWidget parent;
    std::unique_ptr<RasterProject> scene;
    std::unique_ptr<ExportController> exporter;

    void SetUp() override {
        clear_media_caches();
        make_scene(67, 65, 24, 1, 24);
    }
    void TearDown() override { clear_media_caches(); }

    QString ffmpeg;
    QString ffprobe;
    // The installed FFmpeg and ffprobe, given to the controller; without them
    // the test is skipped, or failed under CI=true.
    void use_installed_ffmpeg() {
        ffmpeg = installed_program("ffmpeg");
        ffprobe = installed_program("ffprobe");
        if (ffmpeg.isEmpty() || ffprobe.isEmpty()) {
            if (running_in_ci()) FAIL() << "ffmpeg and ffprobe are not installed";
            GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
        }
        exporter->set_ffmpeg_path(ffmpeg);
    }

    // A project of the size and rate whose frames first..last each show a
    // marker; the background stays white.
    void make_scene(int width, int height, int fps, int first, int last, bool markers = true) {
        exporter.reset();
        scene = std::make_unique<RasterProject>(width, height, fps);
        // Below the smallest new canvas: set directly.
        scene->width = width;
        scene->height = height;
        scene->frame_start = first;
        scene->frame_end = last;
        if (markers)
            for (int frame = first; frame <= last; ++frame) draw_marker(frame, frame - first);
        exporter = std::make_unique<ExportController>(&parent, scene.get());
        exporter->set_hooks({.dialogs = [this] { return &seam; }});
    }
    // What a command's save dialog must show.
    struct SaveDialog {
        QString caption;
        QString proposed;
        QString filter;
    };
    // Runs the command with the name answered in its save dialog; checks the
    // dialog and that no box showed.
    void export_as(void (ExportController::*command)(), const QString& name, const SaveDialog& expected) {
        seam.requests.clear();
        seam.file_names = {dir.file(name)};
        (exporter.get()->*command)();
        const auto saves = seam.of_kind(QStringLiteral("save_file"));
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].parent, &parent);
        EXPECT_EQ(saves[0].title, expected.caption);
        EXPECT_EQ(saves[0].dir, expected.proposed);
        EXPECT_EQ(saves[0].filter, expected.filter);
        EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
    }
    void draw_marker(int frame, int k) {
        QImage drawing(scene->width, scene->height, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        QPainter(&drawing).fillRect(marker_rect(k, drawing.size()), marker_color(k));
        scene->set_frame_image(frame, scene->active_layer().id, drawing);
    }
};

// Channels of two colours differ by at most the tolerance.
inline ::testing::AssertionResult colors_near(const QColor& expected, const QColor& actual, int tolerance) {
    const int d = std::max({std::abs(expected.red() - actual.red()), std::abs(expected.green() - actual.green()),
                            std::abs(expected.blue() - actual.blue()), std::abs(expected.alpha() - actual.alpha())});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected.name(QColor::HexArgb).toStdString() << ", got "
                                         << actual.name(QColor::HexArgb).toStdString() << " (off by " << d << ")";
}

// ffprobe's JSON of the first stream of the selection.
inline QJsonObject probe_stream(const QString& ffprobe, const QString& file, const QString& select,
                                const QString& entries, bool count_frames = false) {
    QStringList arguments{QStringLiteral("-v"), QStringLiteral("error")};
    if (count_frames) arguments << QStringLiteral("-count_frames");
    arguments << QStringLiteral("-select_streams") << select << QStringLiteral("-show_entries") << entries
              << QStringLiteral("-of") << QStringLiteral("json") << file;
    const ProgramRun run = run_program(ffprobe, arguments);
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    const auto streams = root.value(QStringLiteral("streams")).toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

inline double probe_format_duration(const QString& ffprobe, const QString& file) {
    const ProgramRun run = run_program(
        ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                  QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), file});
    return QString::fromUtf8(run.out).trimmed().toDouble();
}

// Frame n of a movie, decoded by FFmpeg into a PNG.
inline QImage decoded_frame(const QString& ffmpeg, const QString& movie, int n, const QString& png) {
    const ProgramRun run =
        run_program(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                             movie, QStringLiteral("-vf"), QStringLiteral("select=eq(n\\,%1)").arg(n),
                             QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    return run.code == 0 ? QImage(png) : QImage();
}

}  // namespace ov::test
