/*
 * Lets playback tests drive a real controller without sound hardware and inspect what it asked
 * for. SetUp installs the two factories before any test links a sound, so players and sinks made
 * later are the test doubles. Signals then append to plain vectors which tests compare, while
 * `player` and `snippets` show the audio side. Tests usually call `loaded_player` or `link_wav`,
 * then `range`, and then operate the controller.
 */
#pragma once
// A controller over a small scene, with a fake player, a recording snippet sink
// and the manual clock; every signal is logged in order.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTimer>
#include <memory>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/playback/playback_controller.h"
#include "core/playback/wav_scrub_bus.h"
#include "fake_media_player.h"
#include "support/wav_fixture.h"

namespace ov::test {

// Kept outside the sink because the bus owns its sink through a unique_ptr; the test can still
// read the payloads when the sink is gone.
struct SnippetLog {
    std::vector<QByteArray> payloads;
    bool refuse = false;
};

class LoggingSink : public ScrubSink {
public:
    explicit LoggingSink(SnippetLog& log) : _log(log) {}
    // Records the payload even when it reports refusal, so `payloads` counts attempts, not
    // accepted sounds.
    bool start(const QAudioFormat&, const QByteArray& payload, double) override {
        _log.payloads.push_back(payload);
        return !_log.refuse;
    }
    void stop() override {}

private:
    SnippetLog& _log;
};

class PlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        controller = std::make_unique<PlaybackController>(&project);
        // The fixture keeps a borrowed pointer and never deletes the player; it stays null until
        // the controller calls this factory.
        controller->set_player_factory([this](QObject* parent) {
            player = new FakeMediaPlayer(parent);
            return player;
        });
        controller->scrub_bus()->set_sink_factory(
            [this](QObject*) { return std::make_unique<LoggingSink>(snippets); });
        QObject::connect(controller.get(), &PlaybackController::frame_changed,
                         [this](int f) { events.push_back("frame " + std::to_string(f)); frames.push_back(f); });
        QObject::connect(controller.get(), &PlaybackController::state_changed,
                         [this](bool p) { events.push_back(p ? "playing" : "stopped"); });
        QObject::connect(controller.get(), &PlaybackController::precache_requested,
                         [this](const QList<int>& f) { precaches.push_back(f); });
        QObject::connect(controller.get(), &PlaybackController::audio_status_changed,
                         [this](const QString& t) { statuses.push_back(t); });
    }
    // Runs while the logs captured by the lambdas still exist, since members are destroyed after
    // it. It needs a non-null controller, so a test that resets it must supply another.
    void TearDown() override { controller->shutdown(); }

    void range(int in, int out, int current) {
        project.playback_start = in;
        project.playback_end = out;
        project.current_frame = current;
    }
    // A 16-bit mono WAV of `ms` milliseconds at 8 kHz, linked as the scene's sound.
    QString link_wav(const QString& name = QStringLiteral("sound.wav"), int ms = 10000) {
        const QString path = dir.filePath(name);
        // 8 kHz is 8 samples per millisecond, so the default 10000 ms gives 80000 samples.
        EXPECT_TRUE(write_file(path, wav_bytes({}, pcm16(sine16(ms * 8, 1, 8000, 440.0)))));
        project.audio_path = path;
        // Peaks already present: no extraction runs unless forced.
        project.audio_waveform = {0.5};
        return path;
    }
    // Links a sound and brings its fake player to LoadedMedia and PlayingState's absence.
    void loaded_player(int duration_ms = 10000) {
        link_wav();
        controller->prepare_audio();
        ASSERT_NE(player, nullptr);
        player->dur = duration_ms;
        player->report(QMediaPlayer::LoadedMedia);
        // Drops what loading caused, so tests see just their own calls.
        player->clear_log();
        statuses.clear();
    }

    ManualClock clock;
    QTemporaryDir dir;
    // Declared before the controller, which is given its raw address, so it is destroyed after it.
    RasterProject project{64, 64, 24};
    std::unique_ptr<PlaybackController> controller;
    FakeMediaPlayer* player = nullptr;
    SnippetLog snippets;
    std::vector<std::string> events;
    std::vector<int> frames;
    std::vector<QList<int>> precaches;
    std::vector<QString> statuses;
};

}  // namespace ov::test
