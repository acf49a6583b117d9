// The export controller without a window: preparation through its hooks, the
// final render and the raw frame, the frame feed into a fake FFmpeg with the
// progress and cancel protocol and every failure text, and the encoder
// queries over fake listings.
#include <gtest/gtest.h>

#include <signal.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QWidget>
#include <stdexcept>

#include "core/errors.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"
#include "core/runtime_health/memory_health.h"
#include "support/dialog_seam_fake.h"
#include "support/fake_ffmpeg.h"

namespace ov {
namespace {

// PATH and the FFmpeg variables point nowhere, so only the fakes are found.
class IsolatedSearch {
public:
    // The old PATH is saved in the initialiser, before the body replaces it with a directory that
    // holds no programs.
    IsolatedSearch() : _path(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(_empty.path()));
        qunsetenv("OMBREVALE_FFMPEG");
        qunsetenv("OMBREVALE_HOME");
    }
    ~IsolatedSearch() { qputenv("PATH", _path); }

private:
    QByteArray _path;
    // Must live as long as PATH names it. The destructor body puts PATH back before this member
    // deletes the directory.
    QTemporaryDir _empty;
};

class ExportControllerTest : public ::testing::Test {
protected:
    // Declared first, so that PATH is already replaced when the members below are built and is
    // restored after they are destroyed.
    IsolatedSearch isolated;
    test::FakeFfmpeg fake;
    test::FakeDialogSeam seam;
    QWidget parent;
    std::unique_ptr<RasterProject> scene = std::make_unique<RasterProject>(96, 64, 24);
    // Holds a plain pointer to the scene, so it is declared after it and destroyed before it. A
    // test that replaces the scene must also call set_project().
    ExportController exporter{&parent, scene.get()};
    // A copy of the shared limits, taken before the test can change them and written back in
    // TearDown().
    MediaTimeLimits saved = media_time_limits();

    void SetUp() override {
        ASSERT_TRUE(fake.ok());
        // Media answers are cached beyond one controller. Without clearing them here and in
        // TearDown(), a test could get the listings of another test's fake.
        clear_media_caches();
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
    void TearDown() override {
        media_time_limits() = saved;
        clear_media_caches();
    }
    // Four bytes per pixel, 96 * 64 * 4 = 24576 for the default scene. Casting the width first
    // keeps the whole product in 64 bits.
    qint64 frame_bytes() const { return static_cast<qint64>(scene->width) * scene->height * 4; }
    QStringList command() const {
        // The first entry is the program and the rest are its arguments. Nothing here reads
        // out.mp4: a test that wants the bytes names out.raw in OUTPUT and reads it through
        // output().
        return {fake.path(),
                QStringLiteral("-f"),
                QStringLiteral("rawvideo"),
                QStringLiteral("-pix_fmt"),
                QStringLiteral("rgba"),
                QStringLiteral("-i"),
                QStringLiteral("-"),
                QStringLiteral("out.mp4")};
    }
    std::pair<bool, QString> feed() {
        return exporter._stream_frames_to_ffmpeg(command(), QStringLiteral("Exporting MP4"));
    }
    // A half-transparent drawing over a transparent background.
    void draw_half_transparent(int frame) {
        QImage drawing(scene->width, scene->height, QImage::Format_ARGB32);
        drawing.fill(Qt::transparent);
        // The temporary painter ends with this statement, so the image is free when it goes to the
        // scene. Pixel (20, 20) lies inside the block and (0, 0) outside, which the transparency
        // checks use.
        QPainter(&drawing).fillRect(10, 10, 40, 30, QColor(200, 40, 20, 128));
        scene->set_frame_image(frame, scene->active_layer().id, drawing);
    }
    QByteArray output() const {
        QFile file(fake.file(QStringLiteral("out.raw")));
        // A file that does not exist reads as empty, so a test that expects bytes has to check the
        // size as well.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The dialog of the latest feed. At least one must have been opened, since back() on an empty
    // list is undefined.
    const test::FakeProgress& progress() const { return *seam.progress_dialogs.back(); }
};

// ---- Preparation ----------------------------------------------------------------------

TEST_F(ExportControllerTest, PreparationRunsTheHooksInOrderThenClearsTheSceneCache) {
    std::vector<QString> calls;
    bool slice_ran = false;
    // Runs only if the preparation lets the event loop turn, which is how the test sees that
    // pending events were handled.
    QTimer::singleShot(0, &parent, [&] { slice_ran = true; });
    // Rendering a frame fills the scene cache, so finding it empty later shows that the
    // preparation cleared it.
    exporter.frame_image(1);
    ASSERT_FALSE(scene->scene_cache.empty());
    exporter.set_hooks({.sync_text_editor = [&] { calls.push_back(QStringLiteral("text")); },
                        .flush_layer_filter_preview = [&] { calls.push_back(QStringLiteral("filter")); }});
    EXPECT_EQ(exporter._prepare_export_state(), std::make_pair(true, QString()));
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("text"), QStringLiteral("filter")}));
    EXPECT_TRUE(slice_ran);
    EXPECT_TRUE(scene->scene_cache.empty());

    // A bare parent, or none at all, prepares too.
    exporter.set_hooks({});
    EXPECT_EQ(exporter._prepare_export_state(), std::make_pair(true, QString()));
    ExportController orphan(nullptr, scene.get());
    EXPECT_EQ(orphan._prepare_export_state(), std::make_pair(true, QString()));
}

TEST_F(ExportControllerTest, AFailingHookStopsThePreparationWithItsLabel) {
    struct Case {
        const char* name;
        bool text_fails;
        bool filter_fails;
        const char* message;
        int filter_calls;
    };
    // The text hook comes first, so its failure leaves the filter hook uncalled, with a count of
    // 0. Each message is the label of the failed step, a colon and the text of the exception.
    const Case cases[] = {
        {"text editor", true, false, "Could not finalize the active text edit before export: editor gone", 0},
        {"filter preview", false, true, "Could not finalize the layer filter preview before export: filter gone", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int filter_calls = 0;
        // Fills the cache again so that the check at the end of the turn means something: a failed
        // preparation returns before clearing it.
        exporter.frame_image(1);
        exporter.set_hooks({.sync_text_editor =
                                [&] {
                                    if (c.text_fails) throw std::runtime_error("editor gone");
                                },
                            .flush_layer_filter_preview =
                                [&] {
                                    ++filter_calls;
                                    // A different exception type from the one above, so both kinds
                                    // have to end as a message and not escape to the caller.
                                    if (c.filter_fails) throw InvalidValueError("filter gone");
                                },
                            .dialogs = [this] { return &seam; }});
        EXPECT_EQ(exporter._prepare_export_state(), std::make_pair(false, QString::fromUtf8(c.message)));
        EXPECT_EQ(filter_calls, c.filter_calls);
        EXPECT_FALSE(scene->scene_cache.empty());
    }
    // The failure is reported through the return value alone; showing it is left to the caller.
    EXPECT_TRUE(seam.requests.empty());
}

// ---- Rendering and raw frames ---------------------------------------------------------

TEST_F(ExportControllerTest, FrameImageKeepsTransparencyUnlessForced) {
    scene->transparent_background = true;
    scene->background_color = QStringLiteral("#336699");
    draw_half_transparent(1);
    const QImage plain = exporter.frame_image(1);
    // The second argument forces an opaque picture: the background colour is put beneath the
    // drawing, although the scene is marked transparent.
    const QImage forced = exporter.frame_image(1, true);
    ASSERT_EQ(plain.size(), QSize(96, 64));
    EXPECT_EQ(plain.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0);
    // The alpha of the drawing comes through unchanged in the plain render, and becomes 255 in the
    // forced one.
    EXPECT_EQ(qAlpha(plain.pixel(20, 20)), 128);
    EXPECT_EQ(forced.pixel(0, 0), qRgb(0x33, 0x66, 0x99));
    EXPECT_EQ(qAlpha(forced.pixel(20, 20)), 255);
}

TEST_F(ExportControllerTest, RawFramesAreStraightRgbaWithoutPadding) {
    QImage image(96, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // In this premultiplied image red 200 at alpha 128 is stored as about 200 * 128 / 255 = 100.
    // The raw frame must hold the straight value again, and the round trip may cost one step,
    // hence the tolerance.
    image.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    // The last pixel of the last row. Padding at the end of rows would move it away from the last
    // four bytes.
    image.setPixel(95, 63, qRgba(1, 2, 3, 255));
    const QByteArray raw = exporter._rgba_bytes(image);
    ASSERT_EQ(raw.size(), frame_bytes());
    const auto byte = [&](qsizetype i) { return static_cast<uchar>(raw[i]); };
    EXPECT_NEAR(byte(0), 200, 1);
    EXPECT_NEAR(byte(1), 100, 1);
    EXPECT_NEAR(byte(2), 50, 1);
    EXPECT_EQ(byte(3), 128);
    EXPECT_EQ(raw.right(4), QByteArray("\x01\x02\x03\xff", 4));

    // Another size is stretched to the canvas, aspect not kept.
    QImage small(2, 1, QImage::Format_ARGB32_Premultiplied);
    // One red and one blue pixel. Keeping their 2:1 shape would give 96 by 48 and leave the lower
    // rows uncovered, which is why the bottom corners are read.
    small.setPixel(0, 0, qRgb(255, 0, 0));
    small.setPixel(1, 0, qRgb(0, 0, 255));
    const QByteArray stretched = exporter._rgba_bytes(small);
    ASSERT_EQ(stretched.size(), frame_bytes());
    const auto pixel = [&](qsizetype offset) {
        return qRgba(static_cast<uchar>(stretched[offset]), static_cast<uchar>(stretched[offset + 1]),
                     static_cast<uchar>(stretched[offset + 2]), static_cast<uchar>(stretched[offset + 3]));
    };
    // The last row starts at 63 * 96 * 4 = 24192, and the last pixel of the frame four bytes
    // before its end.
    const QRgb bottom_left = pixel((63 * 96) * 4);
    const QRgb bottom_right = pixel(stretched.size() - 4);
    // The margins leave room for smoothing between the two colours.
    EXPECT_GE(qRed(bottom_left), 250);
    EXPECT_LE(qBlue(bottom_left), 5);
    EXPECT_GE(qBlue(bottom_right), 250);
    EXPECT_LE(qRed(bottom_right), 5);
    EXPECT_EQ(qAlpha(bottom_left), 255);
    EXPECT_EQ(qAlpha(bottom_right), 255);
}

TEST_F(ExportControllerTest, WorkerCountFollowsThePressureOfTheScene) {
    scene->memory_pressure_level = QStringLiteral("critical");
    scene->low_memory_mode = true;
    // Both the pressure level and the low memory flag of the scene have to reach the
    // recommendation. Without a scene, the frame size alone decides.
    EXPECT_EQ(exporter._worker_count(frame_bytes()),
              recommended_worker_count(frame_bytes(), std::nullopt, QStringLiteral("critical"), true));
    ExportController sceneless(nullptr, nullptr);
    EXPECT_EQ(sceneless._worker_count(1 << 20), recommended_worker_count(1 << 20));
    EXPECT_GE(sceneless._worker_count(), 1);
}

// ---- The frame feed -------------------------------------------------------------------

TEST_F(ExportControllerTest, OneFrameFeedsExactlyOneOpaqueRawFrame) {
    scene->transparent_background = true;
    scene->frame_start = scene->frame_end = 1;
    draw_half_transparent(1);
    fake.set("OUTPUT", QFile::encodeName(fake.file(QStringLiteral("out.raw"))));
    const auto [ok, detail] = feed();
    EXPECT_TRUE(ok) << detail.toStdString();
    const QByteArray fed = output();
    ASSERT_EQ(fed.size(), frame_bytes());
    // The feed must send the forced opaque render, since the scene here is transparent and the raw
    // format would otherwise carry its alpha along.
    EXPECT_EQ(fed, exporter._rgba_bytes(exporter.frame_image(1, true)));
    // Alpha is the fourth byte of a pixel, so the loop starts at 3 and goes on in steps of four.
    for (qsizetype i = 3; i < fed.size(); i += 4) ASSERT_EQ(static_cast<uchar>(fed[i]), 255) << i;
    // One entry means that the program was started once. The recorded line holds the arguments
    // without the program, hence mid(1).
    EXPECT_EQ(fake.runs(), QStringList{command().mid(1).join(QLatin1Char(' '))});

    ASSERT_EQ(seam.progress_dialogs.size(), 1u);
    const test::FakeProgress& shown = progress();
    EXPECT_EQ(shown.parent, &parent);
    EXPECT_EQ(shown.options.label, QStringLiteral("Exporting MP4..."));
    EXPECT_EQ(shown.options.cancel_text, QStringLiteral("Cancel"));
    // The dialog's range is the first and last frame number and not a count from zero, so a single
    // frame 1 gives 1 to 1.
    EXPECT_EQ(std::make_pair(shown.options.minimum, shown.options.maximum), std::make_pair(1, 1));
    EXPECT_TRUE(shown.options.window_modal);
    EXPECT_EQ(shown.options.minimum_duration_ms, 0);
    EXPECT_EQ(shown.values, std::vector<int>{1});
    EXPECT_TRUE(shown.closed);
}

TEST_F(ExportControllerTest, EveryFrameOfTheRangeIsFedInOrder) {
    // A range across zero: -3 to 2 is six frames, so 6 * 24576 = 147456 bytes. Zero is a frame
    // like the others and has to appear among the progress values.
    scene->frame_start = -3;
    scene->frame_end = 2;
    draw_half_transparent(-3);
    fake.set("OUTPUT", QFile::encodeName(fake.file(QStringLiteral("out.raw"))));
    EXPECT_TRUE(feed().first);
    EXPECT_EQ(output().size(), 6 * frame_bytes());
    EXPECT_EQ(progress().values, (std::vector<int>{-3, -2, -1, 0, 1, 2}));
    EXPECT_EQ(std::make_pair(progress().options.minimum, progress().options.maximum), std::make_pair(-3, 2));
}

TEST_F(ExportControllerTest, CancelStopsTheFeedWithoutAnError) {
    scene->frame_start = 1;
    scene->frame_end = 5;
    fake.set("OUTPUT", QFile::encodeName(fake.file(QStringLiteral("out.raw"))));
    struct Case {
        const char* name;
        int cancel_from;
        std::vector<int> values;
    };
    // Cancelling at once leaves no value at all. Cancelling from 2 still reports frame 2, as a
    // value follows its frame, and frames 3 to 5 are not reported.
    const Case cases[] = {
        {"before the first frame", test::FakeProgress::CANCEL_AT_ONCE, {}},
        {"after the second frame", 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seam.progress_cancel_from = c.cancel_from;
        EXPECT_EQ(feed(), std::make_pair(false, QStringLiteral("Export cancelled")));
        EXPECT_EQ(progress().values, c.values);
        EXPECT_TRUE(progress().closed);
    }
    // Before the first frame FFmpeg received nothing.
    QFile::remove(fake.file(QStringLiteral("out.raw")));
    seam.progress_cancel_from = test::FakeProgress::CANCEL_AT_ONCE;
    feed();
    EXPECT_TRUE(output().isEmpty());
}

TEST_F(ExportControllerTest, TheChildsOwnErrorTextWins) {
    // A frame of 256 * 256 * 4 = 262144 bytes is more than a Linux pipe holds by default, so the
    // feed cannot finish its writing unnoticed after the child has gone.
    scene = std::make_unique<RasterProject>(256, 256, 24);
    // The assignment above deleted the project the exporter pointed to, so it must get the new one
    // before anything else uses it.
    exporter.set_project(scene.get());
    scene->frame_start = 1;
    scene->frame_end = 6;
    QTemporaryFile long_errors;
    ASSERT_TRUE(long_errors.open());
    QByteArray noise;
    // More text than the tail keeps, with a byte in each line that is not valid UTF-8.
    for (int i = 0; noise.size() < 20000; ++i) noise += "frame= " + QByteArray::number(i) + " error\xff chunk\n";
    long_errors.write(noise + "\n\n");
    // The fake reads this file from another process, so the buffered bytes have to be written out
    // first.
    long_errors.flush();
    const QString undecodable_dropped = QString::fromUtf8(noise).remove(QChar::ReplacementCharacter);
    // The order matters: the invalid bytes are dropped, then the last 12000 characters are taken,
    // and whitespace is trimmed last. The closing line breaks therefore count towards the 12000.
    const QString expected_tail = (undecodable_dropped + QStringLiteral("\n\n")).right(12000).trimmed();
    const QByteArray two_frames = QByteArray::number(2 * 256 * 256 * 4);

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> env;
        QString result;
    };
    // A message from the child is used as it is. Without one the exit code is named, with the
    // added words when the child left before taking all frames. Six frames are 1572864 bytes, so a
    // limit of 999999999 means reading to the end, and two frames are 524288.
    const Case cases[] = {
        {"rejects its arguments at once",
         {{"FFMPEG", "reject"}, {"MESSAGE", "Unknown encoder 'nope'"}},
         QStringLiteral("Unknown encoder 'nope'")},
        {"dies after two frames with a message",
         {{"FFMPEG", "die_after"}, {"BYTES", two_frames}, {"MESSAGE", "Conversion failed!"}},
         QStringLiteral("Conversion failed!")},
        {"dies after two frames silently",
         {{"FFMPEG", "die_after"}, {"BYTES", two_frames}, {"STATUS", "3"}},
         QStringLiteral("FFmpeg exited with code 3 before receiving all frames")},
        {"reads everything, then fails silently",
         {{"FFMPEG", "die_after"}, {"BYTES", "999999999"}, {"STATUS", "7"}},
         QStringLiteral("FFmpeg exited with code 7")},
        {"long error output",
         {{"FFMPEG", "errors"}, {"ERRORS", QFile::encodeName(long_errors.fileName())}},
         expected_tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These two would carry over from the case before, and a case meant to fail silently would
        // then show the old message or code.
        qunsetenv("OV_FAKE_MESSAGE");
        qunsetenv("OV_FAKE_STATUS");
        for (const auto& [name, value] : c.env) {
            // The FFMPEG entry chooses how the fake behaves; the other entries are settings for
            // that behaviour.
            if (QByteArray(name) == "FFMPEG") {
                fake.mode(value);
            } else {
                fake.set(name, value);
            }
        }
        const auto [ok, detail] = feed();
        EXPECT_FALSE(ok);
        EXPECT_EQ(detail, c.result);
        EXPECT_TRUE(progress().closed);
    }
    // Makes sure the long case was really cut. Three closing line breaks are trimmed from 12000,
    // leaving 11997, or one less if the cut fell on a space.
    EXPECT_GE(expected_tail.size(), 11990);
}

TEST_F(ExportControllerTest, AChildThatStopsReadingIsEndedByCancel) {
    scene = std::make_unique<RasterProject>(256, 256, 24);
    exporter.set_project(scene.get());
    scene->frame_start = 1;
    scene->frame_end = 3;
    const QString pid_file = fake.file(QStringLiteral("pid"));
    fake.mode("stall");
    fake.set("PID", QFile::encodeName(pid_file));
    // Cancelling a stuck child goes through these two waits, so they bound how long the test can
    // take. TearDown() puts the saved limits back.
    media_time_limits().cancel_terminate_wait_ms = 200;
    media_time_limits().cancel_kill_wait_ms = 2000;
    // Presses Cancel once the child runs; it fires only from an event slice,
    // and the feed is stuck in its first frame's write.
    int presses = 0;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        // A file that does not exist has size 0, so this waits both for the dialog and for the
        // child to have written its process id.
        if (seam.progress_dialogs.empty() || QFileInfo(pid_file).size() == 0) return;
        ++presses;
        seam.progress_dialogs.back()->cancel();
    });
    // With an interval of 0 it fires again in every event slice, so Cancel may be pressed more
    // than once and has to bear that.
    presser.start(0);
    const auto result = feed();
    presser.stop();
    EXPECT_EQ(result, std::make_pair(false, QStringLiteral("Export cancelled")));
    EXPECT_GT(presses, 0);
    // A value follows a finished frame, and the first frame did not get through.
    EXPECT_TRUE(progress().values.empty());
    EXPECT_TRUE(progress().closed);
    QFile pid(pid_file);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 child = pid.readAll().toLongLong();
    // Text that is no number reads as 0, and kill() with 0 addresses the test's own process group,
    // which would make the next check meaningless.
    ASSERT_GT(child, 0);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still be found, so failure here shows that it was also collected.
    EXPECT_NE(::kill(static_cast<pid_t>(child), 0), 0);
}

TEST_F(ExportControllerTest, AProgramThatCannotStartIsAFailure) {
    scene->frame_start = scene->frame_end = 1;
    const auto [ok, detail] =
        exporter._stream_frames_to_ffmpeg({fake.file(QStringLiteral("missing"))}, QStringLiteral("Exporting GIF"));
    EXPECT_FALSE(ok);
    EXPECT_FALSE(detail.isEmpty());
    // A failed start must not look like the user's own cancel.
    EXPECT_NE(detail, QStringLiteral("Export cancelled"));
    // An empty command has no program to start and must come back as a failure.
    EXPECT_EQ(exporter._stream_frames_to_ffmpeg({}, QStringLiteral("Exporting GIF")).first, false);
    EXPECT_TRUE(progress().closed);
    EXPECT_EQ(progress().options.label, QStringLiteral("Exporting GIF..."));
}

TEST_F(ExportControllerTest, ErrorOutputTailOfAFile) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write("\n  " + QByteArray(13000, 'e') + "  \n");
    // The text is 13006 characters long. Its last 12000 are 11997 letters and three of whitespace,
    // which trimming removes.
    EXPECT_EQ(ExportController::_read_process_error(file), QString(11997, QLatin1Char('e')));
    // The last five characters are two letters, two spaces and a line break. Reading the same file
    // again also shows that the function does not depend on where the last read stopped.
    EXPECT_EQ(ExportController::_read_process_error(file, 5), QStringLiteral("ee"));
}

// ---- FFmpeg and its encoders -----------------------------------------------------------

TEST_F(ExportControllerTest, AvailableEncodersAreTheListedExportCodecs) {
    fake.set("HWACCELS", "cuda\\n");
    // The list mixes codecs the export knows with two it does not, libx264rgb and hevc_mf, which
    // must not appear in the result. A name that merely begins like a known one does not count.
    fake.set("ENCODERS",
             " V....D libx264rgb H.264 RGB\\n V....D hevc_mf HEVC\\n V....D h264_nvenc NVENC\\n V....D libx265 x265\\n"
             " V....D hevc_nvenc NVENC HEVC\\n V....D mpeg4 MPEG-4\\n");
    // No program known: nothing is kept.
    EXPECT_TRUE(exporter.available_encoders().isEmpty());
    // Set directly, without the setter. The empty answer just given must not have been remembered,
    // or the full set would not appear now.
    exporter.ffmpeg_path = fake.path();
    const QSet<QString> expected{QStringLiteral("h264_nvenc"), QStringLiteral("libx265"), QStringLiteral("hevc_nvenc"),
                                 QStringLiteral("mpeg4")};
    EXPECT_EQ(exporter.available_encoders(), expected);
    EXPECT_EQ(fake.runs().size(), 2);
    // With the program deleted, a new query could not list anything, so the same answer has to
    // come from memory.
    QFile::remove(fake.path());
    EXPECT_EQ(exporter.available_encoders(), expected);  // kept by the controller
    // A program picked by the user leaves the set as it is.
    seam.file_names.push_back(fake.file(QStringLiteral("picked-ffmpeg")));
    EXPECT_EQ(exporter._ffmpeg(true), fake.file(QStringLiteral("picked-ffmpeg")));
    EXPECT_EQ(exporter.available_encoders(), expected);
    // Unlike picking a program, the setter forgets the kept set, and with no path there is nothing
    // to ask again.
    exporter.set_ffmpeg_path(QString());
    EXPECT_TRUE(exporter.available_encoders().isEmpty());
}

TEST_F(ExportControllerTest, PreferredEncoderFollowsTheGpuFlagAndKeepsVerdicts) {
    fake.set("HWACCELS", "cuda\\n");
    fake.set("ENCODERS", " V....D h264_qsv QSV\\n V....D h264_nvenc NVENC\\n V....D libx264 x264\\n V....D mpeg4 m\\n");
    // NVENC is listed but does not work, so the choice falls to QSV. Being listed is not enough
    // for a hardware encoder.
    fake.set("WORKING", "h264_qsv libx264");
    exporter.set_ffmpeg_path(fake.path());
    EXPECT_EQ(exporter.preferred_encoder(), QStringLiteral("h264_qsv"));
    const qsizetype runs = fake.runs().size();  // two listings, nvenc and qsv tested
    EXPECT_EQ(runs, 4);
    exporter.set_gpu_media_acceleration(false);
    EXPECT_EQ(exporter.preferred_encoder(), QStringLiteral("libx264"));
    exporter.set_gpu_media_acceleration(true);
    EXPECT_EQ(exporter.preferred_encoder(), QStringLiteral("h264_qsv"));
    // Switching the flag off and on started no further program: the software choice needs no
    // trial, and the verdicts on the hardware encoders were kept.
    EXPECT_EQ(fake.runs().size(), runs);

    // Software names count when listed, tested or not.
    clear_media_caches();
    fake.set("ENCODERS", " V....D mpeg4 m\\n V....D libx265 x\\n");
    fake.set("WORKING", "");
    exporter.set_ffmpeg_path(fake.path());
    // No encoder is marked as working, yet mpeg4 is chosen, since software encoders are taken on
    // their listing. It is preferred although libx265 is listed too.
    EXPECT_EQ(exporter.preferred_encoder(), QStringLiteral("mpeg4"));
    clear_media_caches();
    fake.set("ENCODERS", " V....D libx265 x\\n");
    exporter.set_ffmpeg_path(fake.path());
    // libx265 counts as available but is not a candidate here, so alone it gives an empty name,
    // which is also the answer when no program is known.
    EXPECT_EQ(exporter.preferred_encoder(), QString());
    QFile::remove(fake.path());
    exporter.set_ffmpeg_path(QString());
    EXPECT_EQ(exporter.preferred_encoder(), QString());
}

}  // namespace
}  // namespace ov
