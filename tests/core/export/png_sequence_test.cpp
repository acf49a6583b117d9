// The PNG sequence: signed frame names, frame pixels, the bounded pool, Cancel
// from the progress dialog and a frame that cannot be written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "still_fixture.h"

namespace ov {
namespace {

using test::read_image;
using test::SeamedExporter;
using test::TempDir;

// A moving square over frames -2..9, every frame its own key.
std::unique_ptr<RasterProject> moving_scene() {
    auto scene = std::make_unique<RasterProject>(80, 64, 24);
    scene->frame_start = -2;
    scene->frame_end = 9;
    for (int frame = scene->frame_start; frame <= scene->frame_end; ++frame) {
        // The square moves six pixels a frame, from x = 0 at frame -2 to x = 66 at frame 9, so its
        // right edge ends at 78 inside the 80 pixel canvas and no two frames look alike. A file
        // written under the wrong number therefore fails the pixel comparison.
        const int x = (frame + 2) * 6;
        scene->set_frame_image(frame, scene->active_layer().id,
                               test::patch(*scene, QRect(x, 10, 12, 12), QColor(20, 30, 200, 200)));
    }
    scene->transparent_background = true;
    return scene;
}

// The sign counts towards the six characters: frame 7 gives frame_000007.png and frame -2 gives
// frame_-00002.png.
QString frame_file(const QString& folder, int frame) { return folder + QString::asprintf("/frame_%06d.png", frame); }

TEST(PngSequenceTest, WritesExactlyTheRangeWithSignedNamesAndTheFramePixels) {
    auto scene = moving_scene();
    SeamedExporter run(scene.get());
    TempDir dir;
    run.seam.directories.push_back(dir.path());
    run.exporter.png_sequence();

    const auto asked = run.seam.of_kind(QStringLiteral("directory"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Export PNG Sequence"));
    ASSERT_EQ(run.seam.progress_dialogs.size(), 1u);
    const test::FakeProgress& progress = *run.seam.progress_dialogs[0];
    EXPECT_EQ(progress.options.label, QStringLiteral("Exporting PNG sequence..."));
    EXPECT_EQ(progress.options.cancel_text, QStringLiteral("Cancel"));
    EXPECT_EQ(progress.options.minimum, -2);
    EXPECT_EQ(progress.options.maximum, 9);
    EXPECT_TRUE(progress.options.window_modal);
    EXPECT_EQ(progress.options.minimum_duration_ms, 4000);  // Qt's own delay
    EXPECT_TRUE(progress.closed);
    // Results come back in frame order.
    std::vector<int> frames;
    for (int frame = -2; frame <= 9; ++frame) frames.push_back(frame);
    EXPECT_EQ(progress.values, frames);
    EXPECT_TRUE(run.boxes().empty());

    // Sorting by name puts the minus sign before the digits and compares the rest as text, so
    // frame -1 comes ahead of frame -2.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, (QStringList{"frame_-00001.png", "frame_-00002.png", "frame_000000.png", "frame_000001.png",
                                  "frame_000002.png", "frame_000003.png", "frame_000004.png", "frame_000005.png",
                                  "frame_000006.png", "frame_000007.png", "frame_000008.png", "frame_000009.png"}));
    for (int frame = -2; frame <= 9; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_IMAGES_EQ(run.exporter.frame_image(frame), read_image(frame_file(dir.path(), frame)));
    }
    // The pool never holds more than twice its workers of frame copies.
    const auto stats = run.exporter.png_sequence_stats;
    EXPECT_GE(stats.workers, 1);
    EXPECT_LE(stats.workers, 6);
    EXPECT_GE(stats.peak_frames, 1);
    EXPECT_LE(stats.peak_frames, 2 * stats.workers);

    // One frame: one file.
    scene->frame_start = scene->frame_end = 4;
    // The same exporter is used again after the range has changed, so the range has to be read
    // from the scene at each call.
    TempDir single;
    run.seam.directories.push_back(single.path());
    run.exporter.png_sequence();
    EXPECT_EQ(QDir(single.path()).entryList(QDir::Files), QStringList{"frame_000004.png"});
}

#ifdef __linux__
// The names of this process's threads, as the system shows them.
QStringList thread_names() {
    QStringList names;
    // Linux keeps one directory per thread under /proc/self/task, named by thread id, with the
    // thread's name in its comm file.
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        // A thread can end between the listing and the open, so a file that does not open is
        // skipped. The trim removes the newline that ends comm.
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

TEST(PngSequenceTest, TheWritersRunOnThreadsOfTheirOwnName) {
    auto scene = moving_scene();
    SeamedExporter run(scene.get());
    TempDir dir;
    run.seam.directories.push_back(dir.path());
    int named = 0;
    // Asked while the export runs, after each frame taken back.
    run.seam.on_progress_value = [&](test::FakeProgress&, int) {
        // Writers may come and go between two progress calls, so the highest count seen is kept.
        // Linux cuts thread names to 15 characters; the 12 character prefix fits, and any suffix
        // after it does not matter.
        named = std::max(
            named, static_cast<int>(thread_names().filter(QRegularExpression(QStringLiteral("^OmbrevalePNG"))).size()));
    };
    run.exporter.png_sequence();
    EXPECT_GE(named, 1);
    EXPECT_LE(named, run.exporter.png_sequence_stats.workers);
}
#endif

TEST(PngSequenceTest, CancelKeepsTheFramesWrittenAndShowsNothing) {
    auto scene = moving_scene();
    // The range is now -2..60, which is 63 frames; the drawings still stop at frame 9.
    scene->frame_end = 60;
    SeamedExporter run(scene.get());
    TempDir dir;
    run.seam.directories.push_back(dir.path());
    run.seam.progress_cancel_from = 0;  // pressed once frame 0 is written
    run.exporter.png_sequence();
    EXPECT_TRUE(run.boxes().empty());
    const test::FakeProgress& progress = *run.seam.progress_dialogs.back();
    EXPECT_TRUE(progress.closed);
    // Frames up to the one the cancel came with are there; the later ones
    // were never submitted or were withdrawn.
    for (int frame = -2; frame <= 0; ++frame) EXPECT_TRUE(QFileInfo(frame_file(dir.path(), frame)).isFile()) << frame;
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_LT(files.size(), 63);
    // Three frames, -2 to 0, are written before the cancel, and up to two per worker may still be
    // under way. With six workers that allows 15 files.
    EXPECT_LE(files.size(), 3 + 2 * run.exporter.png_sequence_stats.workers);
    for (const QString& name : files) {
        // The six characters after frame_ hold the signed number: frame_-00002.png gives -00002,
        // which toInt() reads as -2.
        const int frame = name.mid(6, 6).toInt();
        EXPECT_IMAGES_EQ(run.exporter.frame_image(frame), read_image(dir.file(name))) << name.toStdString();
    }

    // Cancelled before any frame: nothing is written.
    TempDir none;
    run.seam.directories.push_back(none.path());
    run.seam.progress_cancel_from = test::FakeProgress::CANCEL_AT_ONCE;
    run.exporter.png_sequence();
    EXPECT_TRUE(QDir(none.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(run.boxes().empty());
}

TEST(PngSequenceTest, AFrameThatCannotBeWrittenStopsTheExportWithItsNumber) {
    auto scene = moving_scene();
    scene->frame_start = 1;
    scene->frame_end = 40;
    SeamedExporter run(scene.get());
    TempDir dir;
    // A folder with the name of frame 3's file makes that one write fail, while its neighbours can
    // be written.
    ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("frame_000003.png"))));
    run.seam.directories.push_back(dir.path());
    run.exporter.png_sequence();
    const auto boxes = run.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Could not write frame 3."));
    EXPECT_TRUE(run.seam.progress_dialogs.back()->closed);
    // A frame's value is reported only after its write has succeeded, so the failing frame 3 is
    // absent even though the pool may have started later ones.
    EXPECT_EQ(run.seam.progress_dialogs.back()->values, (std::vector<int>{1, 2}));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("frame_000001.png"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("frame_000002.png"))).isFile());
    // At most twelve frames are held at once, so the export stops long before frame 40 is
    // submitted. Files just after frame 3 may exist and are not checked.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("frame_000040.png"))));
}

}  // namespace
}  // namespace ov
