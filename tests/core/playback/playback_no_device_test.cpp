/*
 * Runs the real Qt player port with no reachable sound server and takes it through linking,
 * loading, playing, scrubbing and playing again. The manual clock supplies the time and the timers
 * are fired by hand, while real event processing lets the media back end work in between. Status
 * texts are gathered throughout and judged at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/playback/media_player_port.h"
#include "core/playback/playback_controller.h"
#include "core/playback/wav_scrub_bus.h"
#include "support/wav_fixture.h"

namespace ov {
namespace {

// With no sound server Qt reports no audio output: linking, playing and
// scrubbing must neither crash nor stop playback, and the player runs silent.
TEST(PlaybackWithoutAudioDevice, LinksPlaysAndScrubsSilently) {
    // Both variables are set before the controller creates its player, because Qt picks its media
    // back end on first use.
    qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    qputenv("PULSE_SERVER", "unix:/nonexistent/ov-no-sound-server");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("tone.wav");
    // 24000 samples at 8000 Hz make three seconds of tone.
    ASSERT_TRUE(test::write_file(path, test::wav_bytes({.rate = 8000}, test::pcm16(test::sine16(24000, 1, 8000, 440)))));

    ManualClock clock;
    RasterProject project(64, 64, 24);
    project.audio_path = path;
    project.playback_start = 1;
    project.playback_end = 48;
    PlaybackController controller(&project);
    std::vector<QString> statuses;
    QObject::connect(&controller, &PlaybackController::audio_status_changed,
                     [&](const QString& text) { statuses.push_back(text); });
    controller.prepare_audio(true);
    // The cast gives null for any other kind of player, so the assertion also proves that the real
    // port is in use.
    auto* player = qobject_cast<QtMediaPlayerPort*>(controller.audio_player());
    ASSERT_NE(player, nullptr);
    EXPECT_FALSE(player->has_audio_output());
    EXPECT_EQ(player->audio_output(), nullptr);

    // Wait for the back end to load the media (or give up quietly).
    QDeadlineTimer deadline(10000);
    // Either final status ends the wait, and so does the deadline; the rest of the test has to
    // hold in each case.
    while (player->media_status() != QMediaPlayer::LoadedMedia &&
           player->media_status() != QMediaPlayer::InvalidMedia && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    controller.start();
    // 30 steps of 0.05 s move the manual clock by 1.5 s without waiting that long.
    for (int k = 0; k < 30; ++k) {
        clock.advance(0.05);
        QMetaObject::invokeMethod(controller.tick_timer(), "timeout");
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(controller.playing());
    controller.begin_scrub();
    for (int frame : {5, 9, 3}) {
        clock.advance(0.05);
        controller.scrub_to_frame(frame);
        QCoreApplication::processEvents();
    }
    QMetaObject::invokeMethod(controller.scrub_audition_timer(), "timeout");
    controller.end_scrub();
    controller.start();
    EXPECT_TRUE(controller.playing());
    // Shut down explicitly while `statuses` is alive: it is declared after the controller and so
    // destroyed before it, yet the lambda refers to it.
    controller.shutdown();
    for (const QString& text : statuses) EXPECT_FALSE(text.startsWith("Audio error")) << text.toStdString();
}

}  // namespace
}  // namespace ov
