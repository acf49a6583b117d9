// Saves killed part-way: the project file is always the old or the new one,
// and the next save clears what the killed ones left.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <chrono>
#include <random>

#include <sys/time.h>

#include "archive_child_save.h"
#include "core/layers/raster_project.h"
#include "core/layers/save_leftovers.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// Not a test of its own: the save the tests run in a child process.
TEST(ProjectArchiveChild, DISABLED_SavesAsAsked) {
    const QString path = qEnvironmentVariable("OV_CHILD_SAVE_PATH");
    // Without a path there is nothing to save, so running the disabled tests by hand skips here
    // and does no harm.
    if (path.isEmpty()) GTEST_SKIP() << "runs only as a child of the interrupted-save tests";
    const QColor colour = QColor::fromString(qEnvironmentVariable("OV_CHILD_SAVE_COLOUR"));
    const qint64 stop_us = qEnvironmentVariableIntValue("OV_CHILD_SAVE_STOP_US");
    // A non-zero OPEN edits the file already at the path. Otherwise the child starts from a blank
    // 64 x 48 project.
    std::unique_ptr<RasterProject> p = qEnvironmentVariableIntValue("OV_CHILD_SAVE_OPEN") != 0
                                           ? RasterProject::load(path)
                                           : std::make_unique<RasterProject>(64, 48);
    draw(*p, 1, p->layers.front()->id, colour, QRect(0, 0, 16, 16));
    // Zero arms no timer, so the save runs to its end. Otherwise the time is split because tv_usec
    // must stay below one million: 1500000 us becomes 1 s and 500000 us. Loading and drawing are
    // already done, so the alarm counts from just before the save.
    if (stop_us > 0) {
        itimerval timer{};
        timer.it_value.tv_sec = stop_us / 1000000;
        timer.it_value.tv_usec = stop_us % 1000000;
        // SIGALRM's default action ends the process on the spot, as a kill would.
        ASSERT_EQ(::setitimer(ITIMER_REAL, &timer, nullptr), 0);
    }
    QElapsedTimer clock;
    clock.start();
    p->save(path);
    // run_child() picks this figure out of the child's standard output, so the "save_us=" label
    // has to match there.
    std::printf("save_us=%lld\n", static_cast<long long>(clock.nsecsElapsed() / 1000));
}

constexpr int WIDTH = 1920, HEIGHT = 1080, LAYERS = 4, FRAMES = 60;

// A 4-layer, 60-frame 1920 x 1080 project made member by member, every frame
// of a layer holding the same small drawing.
void write_large_project(const QString& path) {
    Json meta = Json::parse(R"({"width":1920,"height":1080,"fps":24,"frameStart":1,"frameEnd":60})");
    meta["layers"] = Json::array();
    meta["keys"] = Json::object();
    // project.json goes in first but empty. Its data is set after the loop, once the layers and
    // keys are known.
    std::vector<ZipEntry> members{{"project.json", {}, true}};
    for (int layer = 0; layer < LAYERS; ++layer) {
        const std::string id = "layer_" + std::to_string(layer);
        meta["layers"].push_back({{"id", id}, {"name", "Layer " + std::to_string(layer)}});
        QImage image(WIDTH, HEIGHT, argb32());
        image.fill(Qt::transparent);
        // The temporary painter ends with this statement, so the image is finished when it is
        // encoded below. The drawings start at y = 40, which leaves the corner that the child
        // edits empty.
        QPainter(&image).fillRect(QRect(40 * layer, 40, 200, 120), QColor::fromHsv(90 * layer, 200, 220));
        const QByteArray png = png_bytes(image);
        Json frames = Json::array();
        for (int frame = 1; frame <= FRAMES; ++frame) {
            frames.push_back(frame);
            members.push_back({"frames/" + std::to_string(frame) + "/" + id + ".png", png, false});
        }
        meta["keys"][id] = frames;
    }
    members.front().data = json_dump(meta);
    write_zip(path, members);
}

// The colour the saved file holds at the edited spot of frame 1, bottom layer;
// invalid when the file does not open as a complete project.
QColor saved_colour(const QString& path) {
    try {
        ArchiveSession session = ArchiveReader(path).open();
        // Reading each member brings damage anywhere in the archive to light, not just in the one
        // drawing looked at below.
        for (const ArchiveMember& member : session.members()) session.read(member);
        std::unique_ptr<RasterProject> p = RasterProject::load(path);
        if (p->layers.size() != std::size_t(LAYERS) || p->width != WIDTH) return {};
        // Pixel (4, 4) lies inside the 16 x 16 square that the child paints.
        return QImage::fromData(session.read(QStringLiteral("frames/1/layer_0.png"))).pixelColor(4, 4);
    } catch (const std::exception&) {
        return {};
    }
}

struct ChildRun {
    bool killed = false;
    qint64 save_us = 0;
};

ChildRun run_child(const ChildSave& save) {
    QProcess child;
    child.setProcessEnvironment(child_environment(save));
    child.start(child_program(), child_arguments());
    EXPECT_TRUE(child.waitForFinished(120000));
    ChildRun run;
    // Qt reports a process ended by a signal as CrashExit, which is how the alarm shows up here.
    run.killed = child.exitStatus() == QProcess::CrashExit;
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const qsizetype at = out.indexOf(QLatin1String("save_us="));
    // The number starts 8 characters on, after "save_us=", and stops at the line end. It stays 0
    // when the child printed none.
    if (at >= 0) run.save_us = out.mid(at + 8).section(QLatin1Char('\n'), 0, 0).toLongLong();
    if (!run.killed) {
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    }
    return run;
}

TEST(ProjectArchiveInterrupted, KilledSavesLeaveTheOldOrTheNewFileAndTheNextSaveClearsTheirLeftovers) {
    test::TempDir dir;
    const QString path = dir.file("long.ombrevale2d");
    write_large_project(path);
    // The first save runs undisturbed. Its duration becomes the upper bound for the random stops
    // below, and its colour the first "old" state.
    ChildSave save{path, QStringLiteral("#102030"), true, 0};
    const ChildRun whole = run_child(save);
    ASSERT_FALSE(whole.killed);
    ASSERT_GT(whole.save_us, 0);
    QColor expected = saved_colour(path);
    ASSERT_EQ(expected, QColor(0x10, 0x20, 0x30));

    const unsigned seed = 35;
    std::mt19937 random(seed);
    // The range starts at 1 because 0 would mean no timer at all.
    std::uniform_int_distribution<qint64> stop_at(1, whole.save_us);
    QElapsedTimer budget;
    budget.start();
    int runs = 0, killed = 0;
    // At least three runs, then more until four seconds have passed, so a slow machine still gets
    // its minimum.
    while (runs < 3 || budget.elapsed() < 4000) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", run " + std::to_string(runs));
        // Through 8-bit RGB, as the saved PNG holds it.
        const QColor colour(QColor::fromHsv((runs * 47) % 360, 255, 200).rgb());
        // Hues advance by 47 degrees, so run 8 gets 376 % 360 = 16. Neighbouring runs differ in
        // colour, which lets old and new be told apart.
        save.colour = colour.name();
        save.stop_after_us = stop_at(random);
        const ChildRun run = run_child(save);
        ++runs;
        killed += run.killed ? 1 : 0;
        const QColor found = saved_colour(path);
        // An unreadable file gives an invalid colour, which equals neither of the two and fails
        // here.
        ASSERT_TRUE(found == expected || found == colour)
            << "stopped after " << save.stop_after_us << " us: " << found.name().toStdString();
        if (!run.killed) {
            EXPECT_EQ(found, colour);
        }
        // A stopped save may already have put the new file in place, so whatever was found is the
        // old state for the next run.
        expected = found;
    }
    // If each child finished before its alarm, the loop would have shown nothing about interrupted
    // saves.
    EXPECT_GT(killed, 0);

    std::unique_ptr<RasterProject> p = RasterProject::load(path);
    draw(*p, 2, QStringLiteral("layer_1"), Qt::white, QRect(0, 0, 4, 4));
    p->save(path);
    // The exact listing fails on any temporary file still there, whichever run left it.
    EXPECT_EQ(folder_entries(dir.path()), (QStringList{"long.ombrevale2d", "long.ombrevale2d.bak"}));
}

}  // namespace
}  // namespace ov
