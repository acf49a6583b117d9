// The real movie page: an MP4 made by ffmpeg for the test, played through
// Qt's media back end with no audio device present.

#include <QAudioDevice>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMediaDevices>
#include <QProcess>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <functional>

#include "reference_fixture.h"
#include "ui/reference_window/reference_image_view.h"

namespace ov::test {
namespace {

// Before the first media object of the process: the FFmpeg back end (the
// GStreamer one crashes here) and no sound server.
const bool media_environment = [] {
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    qputenv("PULSE_SERVER", "unix:/nonexistent/ov-no-sound-server");
    return true;
}();

// Runs the event loop until done() holds or 10 s passed: the back end
// decodes on its own threads and reports through the loop.
bool wait_for(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ReferenceMovie : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(media_environment);
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        if (ffmpeg.isEmpty()) GTEST_SKIP() << "ffmpeg is not installed";
        if (!QMediaDevices::audioOutputs().isEmpty()) GTEST_SKIP() << "an audio device is present";
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("testsrc.mp4");
        QProcess process;
        process.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=2:size=160x120:rate=24",
                               "-pix_fmt", "yuv420p", path});
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        settings = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    }

    TemporaryUserFolders folders;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<QSettings> settings;
};

TEST_F(ReferenceMovie, PlaysSeeksAndPausesWithoutAnAudioDevice) {
    SecondaryReferenceWindow w(*settings);
    QSignalSpy statuses(&w, &SecondaryReferenceWindow::status_changed);
    w.configure_timeline(1, 48, 24.0, 1);
    w.show();
    ASSERT_TRUE(w.load_reference(path));
    EXPECT_EQ(statuses.last().at(0).toString(), "Secondary movie reference loaded: testsrc.mp4");
    ASSERT_NE(w.player, nullptr);
    ASSERT_NE(w.video_widget, nullptr);
    EXPECT_EQ(w.video_widget->aspectRatioMode(), Qt::KeepAspectRatio);
    EXPECT_EQ(w.stack->currentWidget(), w.video_page);
    EXPECT_EQ(w.audio_output, nullptr);
    EXPECT_FALSE(w.player->has_audio_output());
    EXPECT_FALSE(w.mute_check->isEnabled());
    EXPECT_TRUE(w.mute_check->isChecked());

    ASSERT_TRUE(wait_for([&] { return w._duration_ms > 0; }));
    EXPECT_NEAR(static_cast<double>(w._duration_ms), 2000.0, 100.0);
    EXPECT_EQ(w.info_label->text(), "Frame 1 | 00:00 / 00:02 | testsrc.mp4");

    // Stopped: a frame change seeks at once.
    w.sync_from_main_frame(25);
    EXPECT_TRUE(wait_for([&] { return std::llabs(w.player->position() - 1000) <= 2; })) << w.player->position();

    // Playing: the movie runs and frames reach the video widget.
    w.sync_from_main_playback(true);
    EXPECT_TRUE(wait_for([&] { return w.player->playback_state() == QMediaPlayer::PlayingState; }));
    EXPECT_TRUE(wait_for([&] { return w.video_widget->videoSink()->videoFrame().isValid(); }));
    EXPECT_EQ(w.video_widget->videoSink()->videoFrame().size(), QSize(160, 120));
    for (int frame = 26; frame <= 30; ++frame) {
        w.sync_from_main_frame(frame);
        QCoreApplication::processEvents();
    }
    // A step back pauses the movie on the exact frame.
    w.sync_from_main_frame(29);
    EXPECT_TRUE(wait_for([&] { return w.player->playback_state() == QMediaPlayer::PausedState; }));
    EXPECT_TRUE(wait_for([&] { return std::llabs(w.player->position() - 1167) <= 2; })) << w.player->position();

    w.sync_from_main_playback(false);
    w.clear_reference();
    EXPECT_EQ(w.stack->currentWidget(), w.image_view);
    w.shutdown();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(ReferenceMovie, AnImageAfterTheMovieStopsIt) {
    SecondaryReferenceWindow w(*settings);
    w.configure_timeline(1, 48, 24.0, 1, true);
    ASSERT_TRUE(w.load_reference(path));
    EXPECT_TRUE(wait_for([&] { return w.player->playback_state() == QMediaPlayer::PlayingState; }));
    QImage image(20, 10, QImage::Format_RGB32);
    image.fill(Qt::gray);
    const QString still = dir.filePath("still.png");
    ASSERT_TRUE(image.save(still));
    ASSERT_TRUE(w.load_reference(still));
    EXPECT_EQ(w.player->playback_state(), QMediaPlayer::StoppedState);
    EXPECT_EQ(w.stack->currentWidget(), w.image_view);
}

}  // namespace
}  // namespace ov::test
