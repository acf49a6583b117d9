#include <gtest/gtest.h>

#include <set>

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
        ClockCase{"FrameAccuratePingPong",
                  "Ping Pong",
                  "Frame Accurate",
                  1,
                  4,
                  1,
                  24,
                  10,
                  {1, 2, 3, 4, 3, 2, 1, 2, 3, 4},
                  true},
        ClockCase{"FrameAccurateOnce", "Once", "Frame Accurate", 1, 3, 1, 24, 10, {1, 2, 3}, false},
        ClockCase{
            "FrameAccuratePingPongInEqualsOutCycles", "Ping Pong", "Frame Accurate", 2, 2, 2, 24, 3, {2, 2, 2}, true},
        ClockCase{
            "FrameAccuratePreview12ShowsEveryFrame", "Cycle", "Frame Accurate", 1, 20, 1, 12, 4, {1, 2, 3, 4}, true}),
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
    int shortest;  // the shortest wait between ticks
    int first;     // the wait for the first tick of a fresh grid
};

TEST_F(PlaybackFixture, TickWaitsFollowThePreviewRate) {
    const IntervalCase cases[] = {{24, 24, 42, 42}, {25, 25, 40, 40}, {30, 30, 33, 34},  {16, 16, 62, 63},
                                  {240, 240, 4, 5}, {300, 240, 4, 5}, {0, 1, 1000, 1000}};
    range(1, 10, 1);
    controller->start();
    for (const auto& c : cases) {
        EXPECT_EQ(PlaybackController::tick_interval_ms(c.fps), c.shortest) << c.fps;
        controller->set_preview_fps(c.fps);
        EXPECT_EQ(controller->preview_fps(), c.stored) << c.fps;
        EXPECT_EQ(controller->tick_timer()->interval(), c.first) << c.fps;
        EXPECT_TRUE(controller->tick_timer()->isActive());
    }
    EXPECT_TRUE(controller->tick_timer()->isSingleShot());
    EXPECT_EQ(controller->tick_timer()->timerType(), Qt::PreciseTimer);
    controller->stop();
    EXPECT_FALSE(controller->tick_timer()->isActive());
    // While stopped the rate is only stored.
    controller->set_preview_fps(30);
    EXPECT_FALSE(controller->tick_timer()->isActive());
}

TEST(PlaybackRules, NextTickIsTheNextGridPointNeverSoonerThan4Ms) {
    using F = PlaybackController;
    const double origin = 500.0;
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin, 24), 42);
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin + 0.042, 24), 42);  // 83.3 ms is next
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin + 0.100, 24), 25);  // 125 ms
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin + 0.124, 24), 4);   // 1 ms off: not sooner than 4
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin + 0.125, 24), 42);  // exactly on a grid point
    EXPECT_EQ(F::next_tick_delay_ms(origin, origin + 10.0, 25), 40);
}

// The timer fires when its wait is up and every paint is instant: each tick
// must show the next frame, with none skipped or repeated, over a long run.
TEST_F(PlaybackFixture, SteadyRealtimeTicksShowEveryFrameOnce) {
    constexpr int TICKS = 10000;
    for (int fps : {24, 25, 30, 12}) {
        SCOPED_TRACE(fps);
        project.fps = fps;
        range(1, TICKS + 10, 1);
        controller->set_preview_fps(fps);
        controller->start();
        frames.clear();
        for (int k = 0; k < TICKS; ++k) {
            clock.advance(controller->tick_timer()->interval() / 1000.0);
            controller->_tick();
        }
        ASSERT_EQ(frames.size(), static_cast<size_t>(TICKS));
        for (int k = 0; k < TICKS; ++k) ASSERT_EQ(frames[k], k + 2) << "tick " << k;
        controller->stop();
    }
}

struct LateTickCase {
    const char* preview;
    // Frames shown by the ticks right after the late one.
    std::vector<int> frames_after;
};

class PlaybackLateTick : public PlaybackFixture, public ::testing::WithParamInterface<LateTickCase> {};

// Tick 50 comes 100 ms late. Realtime shows the frame of its time and goes
// back on the grid; Frame Accurate shows the frames it owes at the shortest
// wait until it is on time again. Either way, later ticks keep their times:
// frame f comes (f - 1) periods after the start, when the sound started at
// frame 1 reaches it (Frame Accurate shows frame 1 again at once).
TEST_P(PlaybackLateTick, DelaysOnlyItself) {
    const LateTickCase& c = GetParam();
    range(1, 1000, 1);
    controller->set_preview_mode(QString::fromUtf8(c.preview));
    controller->start();
    const double t0 = clock.now();
    frames.clear();
    std::vector<double> at;
    for (int k = 0; k < 120; ++k) {
        clock.advance(controller->tick_timer()->interval() / 1000.0 + (k == 50 ? 0.1 : 0.0));
        controller->_tick();
        at.push_back(clock.now() - t0);
    }
    const std::vector<int> after(frames.begin() + 50, frames.begin() + 50 + c.frames_after.size());
    EXPECT_EQ(after, c.frames_after);
    // Before tick 50 and from tick 100 on, every tick is on the grid of the undelayed run.
    for (int k = 0; k < 120; ++k) {
        if (k >= 50 && k < 100) continue;
        const double due = (frames[k] - 1) / 24.0;
        EXPECT_GE(at[k], due - 1e-6) << k;
        EXPECT_LT(at[k], due + 0.0045) << k;
    }
    for (size_t k = 1; k < frames.size(); ++k) EXPECT_GT(frames[k], frames[k - 1]) << k;
}

INSTANTIATE_TEST_SUITE_P(Modes, PlaybackLateTick,
                         ::testing::Values(LateTickCase{"Realtime", {54, 55, 56, 57}},
                                           LateTickCase{"Frame Accurate", {51, 52, 53, 54, 55, 56}}),
                         [](const auto& info) {
                             return std::string(info.param.preview) == "Realtime" ? "Realtime" : "FrameAccurate";
                         });

// Frame Accurate shows every frame: one the views cannot show yet holds the
// tick, and the next follows at the shortest wait once it is shown.
TEST_F(PlaybackFixture, FrameAccurateHoldsOnAFrameStillDecoding) {
    std::set<int> decoding{2};
    controller->set_frame_ready_probe([&](int frame) { return decoding.count(frame) == 0; });
    range(1, 100, 1);
    controller->set_frame_accurate(true);
    controller->start();
    const double t0 = clock.now();
    for (int k = 0; k < 6; ++k) {
        clock.advance(controller->tick_timer()->interval() / 1000.0);
        controller->_tick();
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2}));
    EXPECT_EQ(controller->tick_timer()->interval(), 4);
    decoding.clear();
    clock.advance(0.004);
    controller->_tick();
    EXPECT_EQ(frames.back(), 3);
    // Realtime never waits: the picture keeps the wall clock.
    controller->set_frame_accurate(false);
    decoding = {3, 4, 5};
    clock.set(t0 + 1.0);
    controller->_tick();
    EXPECT_GT(frames.back(), 3);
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
