#include <gtest/gtest.h>

#include <QFileInfo>
#include <optional>

#include "core/errors.h"

#include "playback_fixture.h"

namespace ov {
namespace {

using test::PlaybackFixture;

TEST_F(PlaybackFixture, APendingPositionIsAppliedWhenTheMediaLoads) {
    link_wav();
    range(1, 100, 25);
    controller->start();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->source.isLocalFile());
    // Play is asked for before the media has loaded; the seek waits.
    EXPECT_EQ(player->plays, 1);
    EXPECT_TRUE(player->seeks.empty());
    EXPECT_EQ(controller->pending_audio_position(), 1000);

    player->dur = 3000;
    player->report(QMediaPlayer::LoadedMedia);
    EXPECT_EQ(player->seeks, (std::vector<qint64>{1000}));
    EXPECT_FALSE(controller->pending_audio_position());
    EXPECT_EQ(statuses, (std::vector<QString>{"Audio ready: sound.wav"}));
    player->report(QMediaPlayer::BufferingMedia);
    player->report(QMediaPlayer::BufferedMedia);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(PlaybackFixture, OneOffRequestsSeekBeyond18MsAndBoundTheTarget) {
    loaded_player(2000);
    project.current_frame = 1;
    player->pos = 10;
    controller->sync_audio(std::nullopt, false);
    EXPECT_TRUE(player->seeks.empty());
    controller->sync_audio(1, true);
    controller->sync_audio(2, false);  // 42 ms: 32 away
    // Beyond the sound: one millisecond before its end.
    controller->sync_audio(200, false);
    EXPECT_EQ(player->seeks, (std::vector<qint64>{0, 42, 1999}));
    EXPECT_EQ(player->plays, 0);
    EXPECT_EQ(player->pauses, 0);
}

TEST_F(PlaybackFixture, DriftIsCorrectedOnlyBeyond120MsAndAtMostEvery035s) {
    loaded_player();
    range(1, 1000, 1);
    controller->start();
    const double t0 = clock.now();
    ASSERT_EQ(player->seeks, (std::vector<qint64>{0}));
    struct Step {
        double at;
        qint64 player_position;
        std::vector<qint64> seeks;
    };
    const Step steps[] = {
        {0.10, 20, {}},                        // frame 3, 63 ms away: within tolerance
        {0.20, 20, {}},                        // frame 5, 147 ms away but only 0.2 s after the last seek
        {0.36, 20, {333}},                     // frame 9: corrected
        {0.50, 340, {}},                       // frame 13, 160 ms away, 0.14 s after
        {0.75, 340, {750}}, {1.20, 1100, {}},  // frame 29, 1167 ms: 67 ms away
    };
    for (const auto& s : steps) {
        clock.set(t0 + s.at);
        player->report_position(s.player_position);
        player->clear_log();
        controller->_tick();
        EXPECT_EQ(player->seeks, s.seeks) << "at " << s.at;
    }
}

// A paint that blocks the GUI thread holds back the player's reports: its
// position still reads the last seek target. That is no drift to correct.
TEST_F(PlaybackFixture, APositionFrozenAtTheSeekTargetIsNoDriftButARealDriftIsCorrected) {
    loaded_player();
    range(1, 1000, 1);
    controller->start();
    const double t0 = clock.now();
    ASSERT_EQ(player->seeks, (std::vector<qint64>{0}));
    player->report_position(0);  // a back end echoing the seek target is still frozen there
    struct Step {
        double at;
        std::optional<qint64> reported;
        std::vector<qint64> seeks;
    };
    const Step steps[] = {
        {0.60, {}, {}},        // blocked paint: frame 15 is 583 ms away from a frozen 0
        {1.20, {}, {}},        // still frozen after two blocked paints
        {1.50, 900, {1500}},   // the player moves but lags 600 ms: corrected
        {2.50, {}, {}},        // frozen at the new target after another blocked paint
        {2.90, 1510, {2875}},  // reported moving, 1365 ms behind: corrected
        {3.30, 3300, {}},      // moving in step
        {3.80, {}, {3792}},    // moved, then stalled away from any seek target: a drift
    };
    for (const auto& s : steps) {
        clock.set(t0 + s.at);
        if (s.reported) player->report_position(*s.reported);
        player->clear_log();
        controller->_tick();
        EXPECT_EQ(player->seeks, s.seeks) << "at " << s.at;
    }
}

// The player reads out its last report until the next one: while it plays,
// that reading is behind by the report's age, which is no drift.
TEST_F(PlaybackFixture, APlayingPlayersLastReportCountsAsMovedOnByItsAge) {
    struct Case {
        const char* what;
        double reported_at;
        qint64 reported;
        std::vector<qint64> seeks;  // at the tick 0.6 s in, on frame 15 (583 ms)
    };
    const Case cases[] = {
        {"in step, reported 200 ms ago", 0.40, 400, {}},
        {"200 ms behind when it reported", 0.40, 200, {583}},
        {"160 ms ahead when it reported", 0.40, 560, {583}},
        {"in step, reported 300 ms ago on a busy machine", 0.30, 300, {}},
        {"in step, but silent for longer than it reports: stalled", 0.15, 150, {583}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller->shutdown();
        loaded_player();
        range(1, 1000, 1);
        controller->start();
        const double t0 = clock.now();
        ASSERT_EQ(player->seeks, (std::vector<qint64>{0}));
        clock.set(t0 + c.reported_at);
        player->report_position(c.reported);
        player->clear_log();
        clock.set(t0 + 0.6);
        controller->_tick();
        EXPECT_EQ(player->seeks, c.seeks);
    }
}

TEST_F(PlaybackFixture, ASoundShorterThanTheRangeIsLeftAloneUntilTheCycleWraps) {
    loaded_player(200);
    range(1, 12, 1);  // half a second at 24 fps
    controller->start();
    const double t0 = clock.now();
    player->state = QMediaPlayer::StoppedState;  // the sound ran out
    player->clear_log();
    for (double at : {0.25, 0.30, 0.45}) {
        clock.set(t0 + at);
        player->pos = 200;
        controller->_tick();
    }
    EXPECT_TRUE(player->seeks.empty());
    EXPECT_EQ(player->plays, 0);
    clock.set(t0 + 0.51);  // wraps to frame 1
    controller->_tick();
    EXPECT_EQ(project.current_frame, 1);
    EXPECT_EQ(player->seeks, (std::vector<qint64>{0}));
    EXPECT_EQ(player->state, QMediaPlayer::PlayingState);
}

TEST_F(PlaybackFixture, WithoutAnOutputThePlayerIsNotChased) {
    loaded_player();
    player->output = false;
    range(1, 1000, 1);
    controller->start();
    player->clear_log();
    for (int k = 1; k <= 20; ++k) {
        clock.advance(0.1);
        controller->_tick();
    }
    EXPECT_TRUE(player->seeks.empty());
    EXPECT_TRUE(controller->playing());
}

TEST_F(PlaybackFixture, StatusTextsAndTheirRepetition) {
    // A missing file is reported at every audio request.
    project.audio_path = QStringLiteral("  %1  ").arg(dir.filePath("gone.wav"));
    controller->sync_audio();
    controller->start();
    controller->stop();
    EXPECT_EQ(statuses, (std::vector<QString>{"Audio file not found: gone.wav", "Audio file not found: gone.wav"}));
    EXPECT_EQ(player, nullptr);

    statuses.clear();
    const QString mp3 = dir.filePath("voice.mp3");
    test::write_file(mp3, QByteArray(10, 0));
    project.audio_path = mp3;
    controller->sync_audio();
    controller->sync_audio();
    EXPECT_EQ(statuses,
              (std::vector<QString>{"Only WAV timeline audio is supported", "Only WAV timeline audio is supported"}));

    // Player errors are reported once until the audio is prepared afresh.
    loaded_player();
    player->report(QMediaPlayer::InvalidMedia);
    player->report(QMediaPlayer::InvalidMedia);
    Q_EMIT player->error_occurred(QMediaPlayer::FormatError, QStringLiteral("  boom "));
    Q_EMIT player->error_occurred(QMediaPlayer::FormatError, QStringLiteral("boom"));
    player->error = QStringLiteral(" decoder said no ");
    Q_EMIT player->error_occurred(QMediaPlayer::FormatError, QString());
    player->error.clear();
    Q_EMIT player->error_occurred(QMediaPlayer::FormatError, QString());
    EXPECT_EQ(statuses, (std::vector<QString>{"Audio error: Unsupported or unreadable audio file", "Audio error: boom",
                                              "Audio error: decoder said no", "Audio error: Audio playback failed"}));
    statuses.clear();
    controller->prepare_audio(true);
    player->report(QMediaPlayer::InvalidMedia);
    EXPECT_EQ(statuses, (std::vector<QString>{"Audio error: Unsupported or unreadable audio file"}));
}

TEST_F(PlaybackFixture, PreparationLoadsAPathOnceAndDisposesOnChange) {
    const QString path = link_wav();
    controller->prepare_audio();
    auto* first = player;
    EXPECT_EQ(controller->loaded_audio_path(), QFileInfo(path).absoluteFilePath());
    EXPECT_TRUE(controller->scrub_bus()->is_ready());
    controller->sync_audio();
    EXPECT_EQ(player, first);
    const int generation = controller->waveform_generation();

    project.audio_path.clear();
    controller->sync_audio();
    EXPECT_EQ(controller->audio_player(), nullptr);
    EXPECT_TRUE(controller->loaded_audio_path().isEmpty());
    EXPECT_FALSE(controller->scrub_bus()->is_ready());
    EXPECT_GT(controller->waveform_generation(), generation);
    EXPECT_TRUE(statuses.empty());
}

TEST_F(PlaybackFixture, SetProjectStopsAndPreparesTheNewScenesAudio) {
    range(1, 10, 1);
    controller->start();
    RasterProject other(64, 64, 24);
    const QString path = dir.filePath("other.wav");
    test::write_file(path, test::wav_bytes({}, test::pcm16(std::vector<std::int16_t>(800, 5))));
    other.audio_path = path;
    other.audio_waveform = {0.5};
    controller->set_project(&other);
    EXPECT_FALSE(controller->playing());
    EXPECT_EQ(events.back(), "stopped");
    EXPECT_EQ(controller->project(), &other);
    EXPECT_EQ(controller->loaded_audio_path(), path);
    controller->set_project(&project);
}

TEST_F(PlaybackFixture, AnErrorInATickIsReportedAndStopsPlayback) {
    std::vector<QString> reported;
    controller->set_error_reporter(
        [&](const QString& command, const QString& text) { reported.push_back(command + ": " + text); });
    range(1, 10, 1);
    QObject::connect(controller.get(), &PlaybackController::frame_changed, [](int) { throw FileError("disk gone"); });
    controller->toggle();
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(controller->playing());
    QMetaObject::invokeMethod(controller->tick_timer(), "timeout");
    EXPECT_EQ(reported, (std::vector<QString>{"Playback: disk gone"}));
    EXPECT_FALSE(controller->playing());
    EXPECT_FALSE(controller->tick_timer()->isActive());

    // Outside the range, start's own move to IN fails inside the toggle slot.
    range(1, 10, 50);
    controller->toggle();
    EXPECT_EQ(reported.back(), "Play / Stop: disk gone");
}

}  // namespace
}  // namespace ov
