// The GIF export on the installed FFmpeg, read back by ffprobe and decoded by
// FFmpeg; its dialogs; and an existing GIF kept through cancel and failure.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonObject>

#include "movie_export_fixture.h"
#include "support/fake_ffmpeg.h"

namespace ov {
namespace {

using test::file_bytes;
using test::files_containing;

// Exports small scenes through the controller's GIF path and judges the written file, first with
// the installed FFmpeg and then with a fake one that rejects its run. The base SetUp has to come
// first, after which the installed programs are looked up. A test that needs a certain range calls
// use_scene, which builds the scene and then gives the exporter its FFmpeg path. The failure tests
// swap that path for the fake's and read the outcome from the return value or from the dialogs
// recorded in seam.
class GifExportTest : public test::MovieExportTest {
protected:
    void SetUp() override {
        test::MovieExportTest::SetUp();
        use_installed_ffmpeg();
    }
    // Both sides are odd, so an export that rounded the picture to even sizes would fail the width
    // and height checks.
    void use_scene(int fps, int first, int last) {
        make_scene(67, 65, fps, first, last);
        exporter->set_ffmpeg_path(ffmpeg);
    }
};

TEST_F(GifExportTest, RangeSizeDurationAndTheEndlessLoop) {
    struct Case {
        int fps;
        int first;
        int last;
    };
    // Both ends of a range count: 1 to 24 is 24 frames, -2 to 10 is 13 frames across zero, and 7
    // to 7 is a single image.
    for (const Case c : {Case{24, 1, 24}, Case{12, -2, 10}, Case{24, 7, 7}}) {
        SCOPED_TRACE(c.first);
        use_scene(c.fps, c.first, c.last);
        const QString gif = dir.file(QStringLiteral("loop.gif"));
        const auto [ok, detail] = exporter->_export_gif_file(gif);
        ASSERT_TRUE(ok) << detail.toStdString();
        const int frames = c.last - c.first + 1;
        const QJsonObject video = test::probe_stream(ffprobe, gif, QStringLiteral("v:0"),
                                                     QStringLiteral("stream=nb_read_frames,width,height"), true);
        EXPECT_EQ(video.value("nb_read_frames").toString().toInt(), frames);
        EXPECT_EQ(video.value("width").toInt(), 67);
        EXPECT_EQ(video.value("height").toInt(), 65);
        // Delays are whole centiseconds; a single image has no rate.
        if (frames > 1) {
            // At 24 fps a frame lasts 4.17 centiseconds, which a GIF cannot store exactly. One
            // centisecond of error is allowed per frame, so 24 frames may differ from 1 second by
            // 0.24.
            EXPECT_NEAR(test::probe_format_duration(ffprobe, gif), double(frames) / c.fps, 0.01 * frames);
        }
        // The length 15 is passed because the text ends in zero bytes, at which a plain C string
        // would stop. The last two bytes are the loop count, where 0 means endless.
        EXPECT_TRUE(file_bytes(gif).contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 15)));
        EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());
    }
}

TEST_F(GifExportTest, ATransparentProjectGivesOpaqueFramesWithTheirMarkers) {
    use_scene(24, 1, 6);
    scene->transparent_background = true;
    const QString gif = dir.file(QStringLiteral("opaque.gif"));
    ASSERT_TRUE(exporter->_export_gif_file(gif).first);
    // FFmpeg's diff-weighted palette leaves out colours first seen on the
    // last frame, so the markers are compared on the frames before it.
    for (int k : {0, 3}) {
        SCOPED_TRACE(k);
        const QImage decoded = test::decoded_frame(ffmpeg, gif, k, dir.file(QStringLiteral("frame.png")));
        ASSERT_FALSE(decoded.isNull());
        // The decoded index counts from 0 while the scene counts from its first frame, so k = 3 is
        // compared with scene frame 4.
        const QImage expected = exporter->frame_image(scene->frame_start + k, true);
        for (int y = 0; y < decoded.height(); ++y)
            for (int x = 0; x < decoded.width(); ++x) ASSERT_EQ(qAlpha(decoded.pixel(x, y)), 255) << x << "," << y;
        // A GIF palette holds at most 256 colours, so only the middle of the marker is compared,
        // and with a tolerance of 40.
        const QPoint centre = test::marker_rect(k, expected.size()).center();
        EXPECT_TRUE(test::colors_near(expected.pixelColor(centre), decoded.pixelColor(centre), 40));
    }
}

TEST_F(GifExportTest, AnExistingGifSurvivesCancelAndFailure) {
    const QString gif = dir.file(QStringLiteral("keep.gif"));
    ASSERT_TRUE(test::write_file(gif, "GIF89a of yesterday"));
    seam.progress_cancel_from = scene->frame_start + 3;
    EXPECT_EQ(exporter->_export_gif_file(gif), std::make_pair(false, QStringLiteral("Export cancelled")));
    EXPECT_EQ(file_bytes(gif), QByteArray("GIF89a of yesterday"));
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());

    // Without this reset the second export could again end as cancelled, and the fake's message
    // would never be reached.
    seam.progress_cancel_from.reset();
    test::FakeFfmpeg fake;
    ASSERT_TRUE(fake.ok());
    fake.mode("reject");
    fake.set("MESSAGE", "palettegen: out of memory");
    exporter->set_ffmpeg_path(fake.path());
    EXPECT_EQ(exporter->_export_gif_file(gif), std::make_pair(false, QStringLiteral("palettegen: out of memory")));
    EXPECT_EQ(file_bytes(gif), QByteArray("GIF89a of yesterday"));
    EXPECT_TRUE(files_containing(dir.path(), QStringLiteral(".partial.")).isEmpty());
}

TEST_F(GifExportTest, TheCommandNamesTheFileAndReportsFailures) {
    struct Case {
        const char* chosen;
        const char* written;
    };
    // Only a .gif suffix counts, in either case. Another suffix is kept and extended, so clip.png
    // becomes clip.png.gif.
    for (const Case c : {Case{"clip.png", "clip.png.gif"}, Case{"LOUD.GIF", "LOUD.GIF"}, Case{"plain", "plain.gif"}}) {
        SCOPED_TRACE(c.chosen);
        export_as(&ExportController::gif, QString::fromLatin1(c.chosen),
                  {"Export Animated GIF", "Ombrevale2D.gif", "Animated GIF (*.gif)"});
        EXPECT_TRUE(QFileInfo(dir.file(QString::fromLatin1(c.written))).size() > 0);
    }
    EXPECT_EQ(seam.progress_dialogs.back()->options.label, QStringLiteral("Exporting animated GIF..."));

    // FFmpeg's own complaint is shown after the action.
    test::FakeFfmpeg fake;
    ASSERT_TRUE(fake.ok());
    fake.mode("reject");
    fake.set("MESSAGE", "no room");
    exporter->set_ffmpeg_path(fake.path());
    // Requests recorded by the exports above are dropped, so the single message box counted below
    // belongs to this failure.
    seam.requests.clear();
    seam.file_names = {dir.file(QStringLiteral("broken.gif"))};
    exporter->gif();
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("GIF export failed.\n\nno room"));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("broken.gif"))));
}

}  // namespace
}  // namespace ov
