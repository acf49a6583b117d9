/*
 * Plays sound through a real audio output into a private null sink, records that sink's monitor
 * and judges the result by loudness. The fixture first selects the daemon and writes a tone file;
 * each test then starts the recorder, drops what it caught so far, plays, and splits the recording
 * into 5 ms windows. Qt events must be pumped during every wait, because the recorder and playback
 * share this thread.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>

#include "core/playback/media_player_port.h"
#include "core/playback/wav_scrub_bus.h"
#include "support/wav_fixture.h"
#include "null_sink_support.h"

// The sound server client and the FFmpeg back end keep allocations of their
// own until exit.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads one pattern per line and drops a leak when a pattern matches a module,
    // function or source file in its allocation stack.
    return "leak:libpulse.so\nleak:libpulsecommon\nleak:libavutil.so\nleak:libavcodec.so\n"
           "leak:libavformat.so\nleak:libswresample.so\nleak:libffmpegmediaplugin.so\n";
}

namespace ov {
namespace {

using namespace ov::test;

class NullSink : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here also keeps the test body from running, so no player is built without the
        // daemon.
        if (auto missing = use_null_sink()) GTEST_SKIP() << missing->toStdString();
        ASSERT_TRUE(dir.isValid());
        // A full-scale 1 kHz tone, three seconds, 48 kHz mono.
        tone = dir.filePath("tone.wav");
        ASSERT_TRUE(write_file(tone, wav_bytes({.rate = MONITOR_RATE}, pcm16(sine16(3 * MONITOR_RATE, 1, MONITOR_RATE, 1000.0)))));
    }

    QTemporaryDir dir;
    QString tone;
};

TEST_F(NullSink, ThePlayerPlaysAndSeeksThroughItsOutput) {
    QtMediaPlayerPort player;
    ASSERT_TRUE(player.has_audio_output()) << "Qt reports no audio output on the null sink";
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.start()) << "parec could not record the monitor";
    player.set_source(QUrl::fromLocalFile(tone));
    ASSERT_TRUE(pump_until([&] { return player.media_status() == QMediaPlayer::LoadedMedia; }, 10000));
    EXPECT_NEAR(player.duration(), 3000, 50);
    // Drops the silence recorded while the media loaded.
    recorder.restart_here();
    player.play();
    ASSERT_TRUE(pump_until([&] { return player.position() >= 300; }, 10000)) << "position stayed at " << player.position();
    player.set_position(2000);
    ASSERT_TRUE(pump_until([&] { return player.position() >= 2000; }, 5000)) << "position stayed at " << player.position();
    player.pause();
    const auto levels = window_levels(recorder.finish(), MONITOR_RATE / 200);
    int loud = 0;
    // Adds 1 for each window above -40 dBFS, an RMS of about 328 in 16-bit units; digital silence
    // reads -200.
    for (double level : levels) loud += level > -40.0;
    // At least 200 ms of the tone reached the sink.
    EXPECT_GE(loud, 40);
}

TEST_F(NullSink, AScrubSnippetSoundsForItsLengthAndThenStops) {
    WavScrubBus bus;
    ASSERT_TRUE(bus.load(tone));
    MonitorRecorder recorder;
    ASSERT_TRUE(recorder.start()) << "parec could not record the monitor";
    pump_for(200);
    recorder.restart_here();
    constexpr int snippet_ms = 69;
    ASSERT_TRUE(bus.audition(1000, snippet_ms)) << "the sink refused the snippet";
    const int stop_after = bus.stop_timer()->interval();
    ASSERT_TRUE(pump_until([&] { return !bus.sounding(); }, 5000));
    // Keeps recording after the stop so that the final loop has late windows to check.
    pump_for(400);
    const auto levels = window_levels(recorder.finish(), MONITOR_RATE / 200);  // 5 ms windows

    int first = -1;
    int last = -1;
    for (int i = 0; i < static_cast<int>(levels.size()); ++i) {
        if (levels[i] > -40.0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    ASSERT_GE(first, 0) << "nothing was heard";
    // Counts both end windows and any quiet gap between them: first 10 and last 23 give 14
    // windows, 70 ms.
    const int heard_ms = (last - first + 1) * 5;
    EXPECT_NEAR(heard_ms, snippet_ms, 40);
    // Past the stop timer (and a margin for the monitor's latency) all is silent.
    for (int i = first + (stop_after + 40) / 5; i < static_cast<int>(levels.size()); ++i)
        ASSERT_LT(levels[i], -40.0) << "sound at " << (i - first) * 5 << " ms after the snippet began";
}

}  // namespace
}  // namespace ov
