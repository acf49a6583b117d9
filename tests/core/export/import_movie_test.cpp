// Movie import: real FFmpeg over lavfi test movies for the frame rate, the
// fit, the budget and the sound; a stand-in FFmpeg (a script that hands the
// real one its arguments or misbehaves) for the raw path, the hardware
// decode decision, a failure part-way, a child that stops writing, and the
// stop on critical memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "core/constants.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "import_checks.h"
#include "support/dialog_seam_fake.h"
#include "support/image_assert.h"
#include "support/outside_programs.h"
#include "support/script_fixture.h"

namespace ov {
namespace {

using test::FakeDialogSeam;

// Logs each argument list to $OV_MOVIE_LOG; answers the listings from
// OV_MOVIE_HWACCELS, the decode test (last argument "-") with
// OV_MOVIE_DECODE_STATUS; the PNG run by OV_MOVIE_PNG (empty: no output;
// stall: ignores terminate and never writes) and the raw run by OV_MOVIE_RAW
// (die_after: the real output cut after OV_MOVIE_BYTES bytes, then exit 3);
// otherwise the real FFmpeg at $OV_MOVIE_REAL runs.
const QByteArray FAKE_BODY = R"SH(PATH=/usr/bin:/bin
printf '%s\n' "$*" >> "$OV_MOVIE_LOG"
case "$1 $2" in
  "-hide_banner -hwaccels") printf '%b' "$OV_MOVIE_HWACCELS"; exit 0;;
  "-hide_banner -encoders") exit 0;;
esac
last=""; raw=""
for argument in "$@"; do last="$argument"; [ "$argument" = rawvideo ] && raw=1; done
[ "$last" = "-" ] && exit "${OV_MOVIE_DECODE_STATUS:-0}"
if [ -z "$raw" ]; then
  case "$OV_MOVIE_PNG" in
    empty) exit 0;;
    stall) trap '' TERM; printf '%s' $$ > "$OV_MOVIE_PID"; exec sleep 30;;
  esac
  exec "$OV_MOVIE_REAL" "$@"
fi
if [ "$OV_MOVIE_RAW" = die_after ]; then
  "$OV_MOVIE_REAL" "$@" 2>/dev/null | head -c "$OV_MOVIE_BYTES"
  printf 'decoder broke\n' >&2
  exit 3
fi
exec "$OV_MOVIE_REAL" "$@"
)SH";

// Each test makes a short movie, queues it as the answer to the file dialog through import, and
// inspects the scene and the recorded dialogs. Members are built in the order they are declared,
// so parent and scene have to stay above exporter, which receives pointers to both.
class ImportMovieTest : public ::testing::Test {
protected:
    const QString real_ffmpeg = test::installed_program("ffmpeg");
    QTemporaryDir dir;
    FakeDialogSeam seam;
    QWidget parent;
    // Held by pointer so that a test can start over with a fresh project. The exporter must then
    // be told through set_project.
    std::unique_ptr<RasterProject> scene = std::make_unique<RasterProject>(128, 72, 24);
    ExportController exporter{&parent, scene.get()};
    // The limits are shared by the whole process and tests change them in place. This copy is
    // taken before a test runs and put back in TearDown.
    MediaTimeLimits saved = media_time_limits();
    std::vector<QByteArray> variables;

    void SetUp() override {
        // A missing FFmpeg skips the test on a developer's machine but fails it under CI, where a
        // skip could go unnoticed.
        if (real_ffmpeg.isEmpty()) {
            if (test::running_in_ci()) FAIL() << "ffmpeg is not installed";
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        ASSERT_TRUE(dir.isValid());
        // What was learned about one FFmpeg must not be reused for another, so the caches are
        // emptied before and after each test.
        clear_media_caches();
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
        exporter.ffmpeg_path = real_ffmpeg;
        // Hardware decoding stays off unless a test turns it on, so the other results do not
        // depend on the machine's GPU.
        exporter.gpu_media_acceleration = false;
    }
    void TearDown() override {
        for (const QByteArray& name : variables) qunsetenv(name.constData());
        media_time_limits() = saved;
        clear_media_caches();
    }
    // The script reads these variables from the environment it inherits, so they have to be set
    // before the import starts. Each name is noted for TearDown, and a name noted twice does no
    // harm because unsetting it again has no effect.
    void set(const char* name, const QByteArray& value) {
        qputenv(name, value);
        variables.emplace_back(name);
    }
    // A stand-in FFmpeg; its runs are read back with runs().
    QString use_fake() {
        const QString path = dir.filePath(QStringLiteral("fake/ffmpeg"));
        EXPECT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("fake")));
        EXPECT_TRUE(test::write_script(path, FAKE_BODY));
        set("OV_MOVIE_LOG", QFile::encodeName(dir.filePath(QStringLiteral("fake/runs.log"))));
        set("OV_MOVIE_REAL", QFile::encodeName(real_ffmpeg));
        // From here on the controller runs the script, while make_movie goes on using the real
        // FFmpeg directly.
        exporter.ffmpeg_path = path;
        return path;
    }
    // The argument lines of the runs that decode the movie (no listings,
    // no decode test).
    QStringList decode_runs() const {
        // The script writes one line per run with the arguments joined by spaces. A log that does
        // not exist means that nothing was run, which gives an empty list.
        QFile log(dir.filePath(QStringLiteral("fake/runs.log")));
        if (!log.open(QIODevice::ReadOnly)) return {};
        QStringList out;
        for (const QString& line : QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.endsWith(QLatin1String("pipe:1"))) out << line;
        return out;
    }
    bool decode_test_ran() const {
        QFile log(dir.filePath(QStringLiteral("fake/runs.log")));
        // The decode test is recognised by its null output. Including the line break ties the
        // match to the end of the argument list.
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(" -f null -\n");
    }
    // A movie made by FFmpeg from a lavfi test source.
    QString make_movie(const QString& name, const QString& source) {
        const QString path = dir.filePath(name);
        const MediaProcess::RunResult run =
            MediaProcess::run(real_ffmpeg,
                              {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source, "-c:v", "mpeg4",
                               "-q:v", "2", "-pix_fmt", "yuv420p", path},
                              {}, 60000);
        // A non-fatal check is used because a fatal one returns without a value, which a function
        // returning a string cannot do. A failed run is still reported with the source that caused
        // it.
        EXPECT_TRUE(run.finished && run.return_code == 0) << source.toStdString();
        return path;
    }
    // The id is read from the current scene, so one fetched before the scene was replaced must be
    // fetched again.
    QString layer() { return scene->active_layer().id; }
    // Gives a null image when the frame has no key of its own. Otherwise the stored PNG is decoded
    // and brought to one pixel format, so comparisons do not depend on how it was loaded. Mind the
    // order of arguments: exact takes the layer first, encoded.get the frame first.
    QImage key(int frame, const QString& id) {
        if (!scene->exact(id, frame)) return {};
        return QImage::fromData(scene->encoded.get({frame, id}), "PNG").convertToFormat(QImage::Format_ARGB32);
    }
    // Counts keys without a gap, so one missing frame ends the count even if later frames exist.
    int keys_from(int start, const QString& id) {
        int n = 0;
        while (scene->exact(id, start + n)) ++n;
        return n;
    }
    int import(const QString& movie) {
        seam.file_names.push_back(movie);
        return exporter.import_movie();
    }
};

TEST_F(ImportMovieTest, ThirtyFramesASecondBecomeTheProjectsTwentyFour) {
    // Two seconds at 30 fps are 60 pictures, of which the project's rate of 24 leaves 48. Stored
    // from frame 5 they end at 5 + 48 - 1 = 52.
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=30:d=2"));
    const QString id = layer();
    scene->current_frame = 5;
    EXPECT_EQ(import(movie), 48);
    EXPECT_EQ(keys_from(5, id), 48);
    EXPECT_FALSE(scene->exact(id, 4));
    EXPECT_EQ(scene->current_frame, 5);
    EXPECT_EQ(scene->frame_end, 52);
    const auto opened = seam.of_kind(QStringLiteral("open_file"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("Import Movie"));
    EXPECT_EQ(opened[0].filter, QStringLiteral("Movies (*.mp4 *.mov *.avi *.mkv *.webm *.wmv *.m4v *.mpeg *.mpg)"));
    ASSERT_EQ(seam.progress_dialogs.size(), 1u);
    EXPECT_EQ(seam.progress_dialogs[0]->options.label, QStringLiteral("Importing movie frames..."));
    EXPECT_EQ(seam.progress_dialogs[0]->options.maximum, 0);  // busy: the length is not known
    EXPECT_TRUE(seam.progress_dialogs[0]->values.empty());
    EXPECT_TRUE(seam.progress_dialogs[0]->closed);
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
}

TEST_F(ImportMovieTest, PicturesAreFittedIntoTheCanvas) {
    scene = std::make_unique<RasterProject>(128, 72, 24);
    // Until this call the exporter still points at the project that was just destroyed, so no
    // import may come in between.
    exporter.set_project(scene.get());
    const QString id = layer();
    // 4:3 on 16:9: 96 x 72 between transparent bars 16 wide.
    EXPECT_EQ(import(make_movie(QStringLiteral("square.mp4"), QStringLiteral("testsrc2=s=64x48:r=24:d=0.25"))), 6);
    const QImage barred = key(1, id);
    ASSERT_EQ(barred.size(), QSize(128, 72));
    // The picture is enlarged 1.5 times and covers columns 16 to 111. The pixels on both sides of
    // each border are read, so a shift by a single column would fail.
    for (const int y : {0, 36, 71}) {
        EXPECT_EQ(qAlpha(barred.pixel(0, y)), 0);
        EXPECT_EQ(qAlpha(barred.pixel(15, y)), 0);
        EXPECT_EQ(qAlpha(barred.pixel(16, y)), 255);
        EXPECT_EQ(qAlpha(barred.pixel(111, y)), 255);
        EXPECT_EQ(qAlpha(barred.pixel(112, y)), 0);
        EXPECT_EQ(qAlpha(barred.pixel(127, y)), 0);
    }
    // A smaller 16:9 movie is enlarged over the whole canvas.
    scene->current_frame = 20;
    // Here 32 x 18 is enlarged four times to exactly 128 x 72, so even the corners must be opaque.
    // Starting at frame 20 keeps clear of frames 1 to 6 from the first import.
    EXPECT_EQ(import(make_movie(QStringLiteral("small.mp4"), QStringLiteral("testsrc2=s=32x18:r=24:d=0.25"))), 6);
    const QImage enlarged = key(20, id);
    for (const QPoint p : {QPoint(0, 0), QPoint(127, 0), QPoint(0, 71), QPoint(127, 71), QPoint(64, 36)})
        EXPECT_EQ(qAlpha(enlarged.pixel(p)), 255) << p.x() << "," << p.y();
}

TEST_F(ImportMovieTest, TheLastFrameLeavesRoomForOneAndTheSoundStays) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=1"));
    // The sound fields are filled by hand and the path is never opened. The movie has no sound, so
    // the test shows that importing it leaves the project's sound alone.
    scene->audio_path = QStringLiteral("/somewhere/tone.wav");
    scene->audio_waveform = {0.25, 0.75, 0.5};
    scene->audio_duration_ms = 1234;
    // Starting on the last permitted frame leaves room for one picture, so only one of the movie's
    // 24 is stored.
    scene->current_frame = MAX_FRAMES;
    EXPECT_EQ(import(movie), 1);
    EXPECT_TRUE(scene->exact(layer(), MAX_FRAMES));
    EXPECT_EQ(scene->frame_end, MAX_FRAMES);
    EXPECT_EQ(scene->audio_path, QStringLiteral("/somewhere/tone.wav"));
    EXPECT_EQ(scene->audio_waveform, (std::vector<double>{0.25, 0.75, 0.5}));
    EXPECT_EQ(scene->audio_duration_ms, 1234);
}

TEST_F(ImportMovieTest, WithoutFfmpegOrAMovieNothingIsImported) {
    // An empty queue of file names stands for a user who closes the dialog without choosing.
    seam.file_names.clear();
    EXPECT_EQ(exporter.import_movie(), 0);  // no movie chosen
    EXPECT_TRUE(seam.of_kind(QStringLiteral("progress")).empty());

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    const QByteArray env = qgetenv("OMBREVALE_FFMPEG");
    qunsetenv("OMBREVALE_FFMPEG");
    // All ways of finding FFmpeg are closed together: PATH leads to a folder without programs, the
    // variable is unset and the configured path does not exist.
    exporter.ffmpeg_path = dir.filePath(QStringLiteral("missing"));
    seam.requests.clear();
    EXPECT_EQ(exporter.import_movie(), 0);
    // The environment is restored before the first fatal check, which could otherwise leave the
    // test with PATH still changed.
    qputenv("PATH", path);
    if (!env.isEmpty()) qputenv("OMBREVALE_FFMPEG", env);
    // The import first asks for FFmpeg and gives up when that brings nothing, so the user is not
    // asked for a movie.
    ASSERT_EQ(seam.requests.size(), 2u);
    EXPECT_EQ(seam.requests[0].kind, QStringLiteral("open_file"));
    EXPECT_EQ(seam.requests[0].title, QStringLiteral("Locate bundled or installed FFmpeg"));
    EXPECT_EQ(seam.requests[1].icon, QMessageBox::Information);
    EXPECT_EQ(seam.requests[1].title, QString::fromUtf8(APP_NAME));
    EXPECT_EQ(seam.requests[1].text, QStringLiteral("Movie import requires FFmpeg."));
}

TEST_F(ImportMovieTest, AnUndecodableFileShowsFfmpegsTextAfterBothPaths) {
    const QString broken = dir.filePath(QStringLiteral("broken.mp4"));
    ASSERT_TRUE(test::write_file(broken, QByteArray(4096, 'x')));
    const int end = scene->frame_end;
    EXPECT_EQ(import(broken), 0);
    EXPECT_EQ(seam.progress_dialogs.size(), 2u);  // the PNG path failed silently first
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("Movie import failed.\n\n"))) << boxes[0].text.toStdString();
    // This is part of FFmpeg's own message, so the box passes on the real reason and not just a
    // general failure.
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("Invalid data"))) << boxes[0].text.toStdString();
    EXPECT_EQ(scene->frame_end, end);
    EXPECT_TRUE(scene->nonempty.empty());
}

TEST_F(ImportMovieTest, TheRawPathStoresWhatThePngPathWouldHave) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=0.5"));
    const QString id = layer();
    EXPECT_EQ(import(movie), 12);
    use_fake();
    set("OV_MOVIE_PNG", "empty");
    // The first import went through the PNG path into frames 1 to 12. This one is forced onto the
    // raw path and starts at 101, so frame 1 + i can be compared with frame 101 + i.
    scene->current_frame = 101;
    EXPECT_EQ(import(movie), 12);
    const QStringList runs = decode_runs();
    ASSERT_EQ(runs.size(), 2);
    EXPECT_TRUE(runs[0].contains(QLatin1String("-f image2pipe -vcodec png -compression_level 1 pipe:1")));
    EXPECT_TRUE(runs[1].contains(QLatin1String("-f rawvideo -pix_fmt rgba pipe:1")));
    EXPECT_TRUE(runs[1].startsWith(
        QStringLiteral("-hide_banner -loglevel error -threads 0 -i %1 -vf fps=24,scale=128:72:").arg(movie)));
    for (int i = 0; i < 12; ++i) EXPECT_IMAGES_EQ(key(1 + i, id), key(101 + i, id)) << i;
    // One dialog comes from the first import and two from the second, which tried the PNG path
    // before the raw one.
    ASSERT_EQ(seam.progress_dialogs.size(), 3u);
    EXPECT_EQ(seam.progress_dialogs[2]->options.maximum, 0);
    // The raw path renews the label at every fourth frame.
    EXPECT_EQ(
        seam.progress_dialogs[2]->labels,
        (QStringList{"Importing movie frames... 4", "Importing movie frames... 8", "Importing movie frames... 12"}));
    EXPECT_EQ(scene->frame_end, 112);
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
}

TEST_F(ImportMovieTest, HardwareDecodingIsUsedOnlyWhenItsTestPassed) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=0.25"));
    struct Case {
        const char* name;
        bool gpu_flag;
        QByteArray listing;
        QByteArray decode_status;
        bool tested;
        bool hardware;
    };
    // The decode test runs only with the flag on and a method listed, and its status then decides.
    // The last two cases would pass that test, so their software decoding shows that it was not
    // even asked.
    const Case cases[] = {
        {"failing test", true, "Hardware acceleration methods:\nvaapi\n\n", "1", true, false},
        {"passing test", true, "Hardware acceleration methods:\nvaapi\n\n", "0", true, true},
        {"no GPU methods listed", true, "Hardware acceleration methods:\n\n", "0", false, false},
        {"flag off", false, "Hardware acceleration methods:\nvaapi\n\n", "0", false, false},
    };
    use_fake();
    set("OV_MOVIE_PNG", "empty");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the answer found for the first case could serve the later ones, which
        // change the listing and the status.
        clear_media_caches();
        // The script appends to its log, so runs of the previous case would be counted again.
        QFile::remove(dir.filePath(QStringLiteral("fake/runs.log")));
        set("OV_MOVIE_HWACCELS", c.listing);
        set("OV_MOVIE_DECODE_STATUS", c.decode_status);
        exporter.gpu_media_acceleration = c.gpu_flag;
        scene->current_frame = 1;
        EXPECT_EQ(import(movie), 6);
        EXPECT_EQ(decode_test_ran(), c.tested);
        const QStringList runs = decode_runs();
        ASSERT_EQ(runs.size(), 2);  // the PNG path, then the raw path
        for (const QString& run : runs) EXPECT_EQ(run.contains(QLatin1String(" -hwaccel auto ")), c.hardware);
    }
}

TEST_F(ImportMovieTest, ARawFailurePartWayShowsTheBoxAndKeepsItsFrames) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=1"));
    const QString id = layer();
    for (int frame = 1; frame <= 3; ++frame) {
        QImage black(128, 72, QImage::Format_ARGB32_Premultiplied);
        black.fill(Qt::black);
        scene->set_frame_image(frame, id, black);
    }
    std::vector<QImage> before;
    // Reading the previews before the import gives the scene a chance to keep them. The comparison
    // further down then fails if an import leaves an outdated preview in place.
    for (int frame = 1; frame <= 3; ++frame) before.push_back(scene->decode_proxy(frame, id, 0.5));
    use_fake();
    set("OV_MOVIE_PNG", "empty");
    set("OV_MOVIE_RAW", "die_after");
    set("OV_MOVIE_BYTES", QByteArray::number(3 * 128 * 72 * 4));
    // The output is cut after 3 x 128 x 72 x 4 = 110592 bytes, which is exactly three RGBA frames.
    // These are stored and counted although the run then ends in an error.
    EXPECT_EQ(import(movie), 3);
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, QStringLiteral("Movie import failed.\n\ndecoder broke"));
    for (int frame = 1; frame <= 3; ++frame) {
        const QImage shown = scene->decode_proxy(frame, id, 0.5);
        EXPECT_FALSE(test::images_equal(before[frame - 1], shown)) << frame;
    }
    EXPECT_FALSE(scene->exact(id, 4));
    EXPECT_EQ(scene->current_frame, 1);
}

TEST_F(ImportMovieTest, CriticalMemoryStopsBothPathsLikeACancel) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=1"));
    exporter.import_memory_pressure = [] { return QStringLiteral("critical"); };
    // The first round uses the real FFmpeg and its PNG output, the second the script without PNG
    // output. The script stays in place afterwards, so the raw round has to be the last.
    for (const bool raw : {false, true}) {
        SCOPED_TRACE(raw);
        scene = std::make_unique<RasterProject>(128, 72, 24);
        exporter.set_project(scene.get());
        if (raw) {
            use_fake();
            set("OV_MOVIE_PNG", "empty");
        }
        // The shared check expects exactly one message, so the box of the first round has to go.
        seam.requests.clear();
        EXPECT_EQ(import(movie), 8);
        test::expect_stopped_at_eight(*scene, layer(), seam);
    }
}

TEST_F(ImportMovieTest, CancelPartWayKeepsTheFramesStoredSoFar) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=4"));
    const QString id = layer();
    scene->current_frame = 10;
    // Cancel is pressed at the first event slice after a frame arrived.
    QTimer watcher;
    // An interval of 0 fires whenever the event loop is free, so the cancel arrives only if the
    // import handles events while it waits for FFmpeg.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (scene->exact(id, 10) && !seam.progress_dialogs.empty()) seam.progress_dialogs.back()->cancel();
    });
    watcher.start();
    const int count = import(movie);
    watcher.stop();
    EXPECT_GE(count, 1);
    // How many frames arrive before the cancel depends on timing, so only the bounds are fixed: at
    // least one, and fewer than the 96 frames of four seconds at 24 fps.
    EXPECT_LT(count, 96);
    EXPECT_EQ(keys_from(10, id), count);
    EXPECT_EQ(scene->frame_end, 10 + count - 1);
    EXPECT_EQ(seam.progress_dialogs.size(), 1u);  // no raw path after a cancel
}

TEST_F(ImportMovieTest, ACancelEndsAChildThatStopsWriting) {
    const QString movie = make_movie(QStringLiteral("clip.mp4"), QStringLiteral("testsrc2=s=64x36:r=24:d=0.25"));
    // The child ignores the request to terminate, so this wait always runs out. It is kept short,
    // and the longer wait applies after the kill that follows.
    media_time_limits().cancel_terminate_wait_ms = 200;
    media_time_limits().cancel_kill_wait_ms = 5000;
    use_fake();
    set("OV_MOVIE_PNG", "stall");
    const QString pid_file = dir.filePath(QStringLiteral("fake/pid"));
    set("OV_MOVIE_PID", QFile::encodeName(pid_file));
    // Cancel is pressed once the child has shown it is running.
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (QFile::exists(pid_file) && !seam.progress_dialogs.empty()) seam.progress_dialogs.back()->cancel();
    });
    watcher.start();
    EXPECT_EQ(import(movie), 0);
    watcher.stop();
    QFile file(pid_file);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The script writes its own process id and then turns into sleep through exec, which keeps the
    // id, so this is the process that had to be ended.
    const pid_t pid = file.readAll().toInt();
    // An unreadable number becomes 0, and kill with 0 would address the test's own process group
    // and succeed, so that value is ruled out first.
    ASSERT_GT(pid, 0);
    // Signal 0 only asks whether the process exists. An ended child that nobody has collected
    // still counts as existing, so this also proves that the import waited for it.
    EXPECT_NE(::kill(pid, 0), 0);  // gone and reaped
    EXPECT_EQ(decode_runs().size(), 1);
    EXPECT_TRUE(seam.of_kind(QStringLiteral("message")).empty());
}

}  // namespace
}  // namespace ov
