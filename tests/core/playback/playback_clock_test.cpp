#include <gtest/gtest.h>

#include "playback_fixture.h"

namespace ov {
namespace {

using test::PlaybackFixture;

struct ClockCase {
    const char* name;
    const char* loop;
    const char* preview;
    int in, out, current;
    int preview_fps;
    int ticks;
    std::vector<int> frames;
    bool still_playing;
};

class PlaybackClock : public PlaybackFixture, public ::testing::WithParamInterface<ClockCase> {};

// Realtime ticks land a quarter of a preview interval into each preview interval; Frame Accurate
// ticks leave the clock alone, since that mode ignores it.
TEST_P(PlaybackClock, PublishesTheFramesOfItsMode) {
    const ClockCase& c = GetParam();
    range(c.in, c.out, c.current);
    project.playback_mode = QString::fromUtf8(c.loop);
    controller->set_preview_mode(QString::fromUtf8(c.preview));
    controller->set_preview_fps(c.preview_fps);
    controller->start();
    const double t0 = clock.now();
    frames.clear();
    for (int k = 0; k < c.ticks && controller->playing(); ++k) {
        if (!controller->frame_accurate()) clock.set(t0 + (k + 0.25) / c.preview_fps);
        controller->_tick();
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(controller->playing(), c.still_playing);
    EXPECT_EQ(project.current_frame, c.frames.back());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PlaybackClock,
    ::testing::Values(
        ClockCase{"RealtimeCycle", "Cycle", "Realtime", 1, 4, 1, 24, 6, {1, 2, 3, 4, 1, 2}, true},
        ClockCase{"RealtimeCycleFromMiddle", "Cycle", "Realtime", 1, 4, 3, 24, 4, {3, 4, 1, 2}, true},
        ClockCase{"RealtimeModeAbsentIsCycle", "", "Realtime", 1, 3, 1, 24, 4, {1, 2, 3, 1}, true},
        ClockCase{"RealtimeOnceStopsAtOut", "Once", "Realtime", 1, 3, 1, 24, 10, {1, 2, 3}, false},
        ClockCase{"RealtimeOnceStartedOnOut", "Once", "Realtime", 1, 3, 3, 24, 10, {3}, false},
        ClockCase{"RealtimePingPong", "Ping Pong", "Realtime", 1, 4, 1, 24, 8, {1, 2, 3, 4, 3, 2, 1, 2}, true},
        ClockCase{"RealtimePreview12SkipsFrames", "Cycle", "Realtime", 1, 20, 1, 12, 5, {1, 3, 5, 7, 9}, true},
        ClockCase{"RealtimeCycleInEqualsOut", "Cycle", "Realtime", 5, 5, 5, 24, 4, {5}, true},
        ClockCase{"RealtimePingPongInEqualsOut", "Ping Pong", "Realtime", 5, 5, 5, 24, 4, {5}, true},
        ClockCase{"FrameAccurateCycle", "Cycle", "Frame Accurate", 1, 3, 1, 24, 7, {1, 2, 3, 1, 2, 3, 1}, true},
        ClockCase{"FrameAccuratePingPong", "Ping Pong", "Frame Accurate", 1, 4, 1, 24, 10,
                  {1, 2, 3, 4, 3, 2, 1, 2, 3, 4}, true},
        ClockCase{"FrameAccurateOnce", "Once", "Frame Accurate", 1, 3, 1, 24, 10, {1, 2, 3}, false},
        ClockCase{"FrameAccuratePingPongInEqualsOutCycles", "Ping Pong", "Frame Accurate", 2, 2, 2, 24, 3,
                  {2, 2, 2}, true},
        ClockCase{"FrameAccuratePreview12ShowsEveryFrame", "Cycle", "Frame Accurate", 1, 20, 1, 12, 4,
                  {1, 2, 3, 4}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackFixture, StartOutsideTheRangeMovesToInBeforeReportingPlay) {
    range(1, 10, 50);
    controller->start();
    EXPECT_EQ(events, (std::vector<std::string>{"frame 1", "playing"}));
    EXPECT_EQ(precaches, (std::vector<QList<int>>{{1, 2, 3, 4}}));
    controller->_tick();
    EXPECT_EQ(events.back(), "frame 1");

    // A second start does nothing; stop reports once; stop while stopped is silent.
    controller->start();
    controller->stop();
    controller->stop();
    controller->toggle();
    controller->toggle();
    EXPECT_EQ(events, (std::vector<std::string>{"frame 1", "playing", "frame 1", "stopped", "playing", "stopped"}));
    controller->shutdown();
    controller->shutdown();
    EXPECT_FALSE(controller->playing());
}

TEST_F(PlaybackFixture, PingPongTurnsCarryAForcedSeekAndRealtimeKeepsPlaying) {
    loaded_player();
    range(1, 4, 1);
    project.playback_mode = QStringLiteral("Ping Pong");
    controller->start();
    const double t0 = clock.now();
    for (int k = 0; k < 5; ++k) {
        clock.set(t0 + (k + 0.5) / 24);
        player->clear_log();
        controller->_tick();
    }
    // The fifth tick turned back at 4 -> 3: a forced seek, and no pause.
    EXPECT_EQ(frames.back(), 3);
    EXPECT_EQ(player->seeks, (std::vector<qint64>{controller->frame_position_ms(3)}));
    EXPECT_EQ(player->pauses, 0);
    EXPECT_EQ(player->state, QMediaPlayer::PlayingState);
}

TEST_F(PlaybackFixture, FrameAccuratePingPongPausesAtOutAndResumesAtIn) {
    loaded_player();
    range(1, 3, 1);
    project.playback_mode = QStringLiteral("Ping Pong");
    controller->set_frame_accurate(true);
    controller->start();
    controller->_tick();  // 1
    controller->_tick();  // 2
    controller->_tick();  // 3
    player->clear_log();
    controller->_tick();  // turn: 2
    EXPECT_EQ(frames.back(), 2);
    EXPECT_EQ(player->pauses, 1);
    EXPECT_EQ(player->state, QMediaPlayer::PausedState);
    controller->_tick();  // 1
    player->clear_log();
    controller->_tick();  // turn: 2, forced seek with play
    EXPECT_EQ(frames.back(), 2);
    ASSERT_FALSE(player->seeks.empty());
    EXPECT_EQ(player->seeks.front(), controller->frame_position_ms(2));
    EXPECT_EQ(player->state, QMediaPlayer::PlayingState);
}

struct IntervalCase {
    int fps;
    int stored;
    int interval;
};

TEST_F(PlaybackFixture, TickIntervalFollowsThePreviewRate) {
    const IntervalCase cases[] = {{24, 24, 42}, {25, 25, 40}, {30, 30, 33}, {16, 16, 62},
                                  {240, 240, 4}, {300, 240, 4}, {0, 1, 1000}};
    range(1, 10, 1);
    controller->start();
    for (const auto& c : cases) {
        controller->set_preview_fps(c.fps);
        EXPECT_EQ(controller->preview_fps(), c.stored) << c.fps;
        EXPECT_EQ(controller->tick_timer()->interval(), c.interval) << c.fps;
        EXPECT_TRUE(controller->tick_timer()->isActive());
    }
    EXPECT_FALSE(controller->tick_timer()->isSingleShot());
    EXPECT_EQ(controller->tick_timer()->timerType(), Qt::PreciseTimer);
    controller->stop();
    EXPECT_FALSE(controller->tick_timer()->isActive());
    // While stopped the rate is only stored.
    controller->set_preview_fps(30);
    EXPECT_FALSE(controller->tick_timer()->isActive());
}

TEST(PlaybackRules, PrecacheFramesWrapInsideTheRange) {
    using F = PlaybackController;
    EXPECT_EQ(F::precache_frames(9, 1, 10), (QList<int>{9, 10, 1, 2}));
    EXPECT_EQ(F::precache_frames(1, 1, 2), (QList<int>{1, 2, 1, 2}));
    EXPECT_EQ(F::precache_frames(-4, -5, -3), (QList<int>{-4, -3, -5, -4}));
    EXPECT_EQ(F::precache_frames(7, 7, 7), (QList<int>{7, 7, 7, 7}));
}

TEST(PlaybackRules, ScrubSnippetLength) {
    const std::pair<int, int> cases[] = {{24, 69}, {30, 55}, {16, 103}, {12, 115}, {60, 42}, {0, 115}};
    for (auto [fps, ms] : cases) EXPECT_EQ(PlaybackController::scrub_snippet_ms(fps), ms) << fps;
}

TEST_F(PlaybackFixture, PrecacheIsThrottledDuringPlayback) {
    range(1, 100, 1);
    controller->start();
    controller->_tick();  // frame 1 again: same frame, nothing new
    clock.advance(0.5 / 24);
    controller->_tick();
    clock.advance(1.0 / 24);  // 0.0625 s later: frame 2 precached
    controller->_tick();
    clock.advance(0.03);  // frame 3, too soon for its request
    controller->_tick();
    ASSERT_EQ(precaches.size(), 2u);
    EXPECT_EQ(precaches[1], (QList<int>{2, 3, 4, 5}));
}

struct PositionCase {
    int frame_start, fps, frame, ms;
};

TEST_F(PlaybackFixture, FramePositionCountsFromTheTimelineStart) {
    const PositionCase cases[] = {
        {1, 24, 1, 0}, {1, 24, 2, 42}, {1, 24, 13, 500}, {1, 24, -20, 0}, {0, 16, 1, 62}, {10, 1, 12, 2000},
    };
    for (const auto& c : cases) {
        project.frame_start = c.frame_start;
        project.fps = c.fps;
        EXPECT_EQ(controller->frame_position_ms(c.frame), c.ms) << c.frame_start << " " << c.fps << " " << c.frame;
    }
}

TEST_F(PlaybackFixture, TimingChangesRestartTheClockOnlyWhilePlaying) {
    range(1, 100, 1);
    controller->project_timing_changed();
    EXPECT_FALSE(controller->tick_timer()->isActive());
    controller->start();
    clock.advance(0.5);
    controller->_tick();
    EXPECT_EQ(project.current_frame, 13);
    // The project rate halves: the clock restarts from frame 13.
    project.fps = 12;
    controller->project_timing_changed();
    clock.advance(0.5);
    controller->_tick();
    EXPECT_EQ(project.current_frame, 19);
    // A mode change restarts the clock the same way.
    controller->set_preview_mode(QStringLiteral("frame accurate"));
    EXPECT_EQ(controller->preview_mode(), "Realtime");
    EXPECT_FALSE(controller->frame_accurate());
    controller->set_preview_mode(QStringLiteral("Frame Accurate"));
    EXPECT_TRUE(controller->frame_accurate());
    frames.clear();
    controller->_tick();
    controller->_tick();
    EXPECT_EQ(frames, (std::vector<int>{19, 20}));
}

}  // namespace
}  // namespace ov
