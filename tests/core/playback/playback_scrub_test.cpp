/*
 * Checks how a scrub turns frame positions into short snippets from the bus and into seeks of the
 * media player. `begin_scrub` sounds the current frame at once, `scrub_to_frame` either acts or
 * queues depending on the time since the last position, and `end_scrub` flushes what is queued.
 * Timers are fired through their `timeout` signal, so just the manual clock decides what counts as
 * too soon.
 */
#include <gtest/gtest.h>

#include "playback_fixture.h"

namespace ov {
namespace {

using test::PlaybackFixture;

TEST_F(PlaybackFixture, ScrubPositionsAreThrottledAndSoundFromTheBus) {
    loaded_player();
    range(1, 100, 10);
    controller->begin_scrub();
    EXPECT_TRUE(controller->scrubbing());
    // The first position: a forced media seek without play, and a snippet.
    EXPECT_EQ(player->seeks, (std::vector<qint64>{controller->frame_position_ms(10)}));
    EXPECT_EQ(player->plays, 0);
    ASSERT_EQ(snippets.payloads.size(), 1u);
    // The stop timer outlasts the 69 ms snippet by 32 ms.
    EXPECT_EQ(controller->scrub_bus()->stop_timer()->interval(), 69 + 32);

    // 5 ms later: queued behind the 18 ms timer.
    clock.advance(0.005);
    controller->scrub_to_frame(12);
    EXPECT_EQ(snippets.payloads.size(), 1u);
    EXPECT_TRUE(controller->scrub_seek_timer()->isActive());
    EXPECT_TRUE(controller->scrub_seek_timer()->isSingleShot());
    EXPECT_EQ(controller->scrub_seek_timer()->interval(), 18);
    // Replaces the queued frame 12, which therefore never sounds.
    controller->scrub_to_frame(8);
    QMetaObject::invokeMethod(controller->scrub_seek_timer(), "timeout");
    // Only the newest frame sounds, backwards; the media seek waits for 0.12 s.
    ASSERT_EQ(snippets.payloads.size(), 2u);
    // The last argument is the direction: frame 8 lies before both the sounded frame 10 and the
    // dropped frame 12, hence -1.
    EXPECT_EQ(snippets.payloads[1],
              controller->scrub_bus()->snippet_payload(controller->frame_position_ms(8), 69, -1));
    EXPECT_EQ(player->seeks.size(), 1u);
    // The skipped seek is not lost; its target is held as the pending position.
    EXPECT_EQ(controller->pending_audio_position(), controller->frame_position_ms(8));

    // 0.2 s exceeds both the 18 ms snippet limit and the 0.12 s seek limit, so frame 30 sounds and
    // seeks without a timer.
    clock.advance(0.2);
    controller->scrub_to_frame(30);
    EXPECT_EQ(player->seeks.back(), controller->frame_position_ms(30));
    EXPECT_EQ(snippets.payloads[2],
              controller->scrub_bus()->snippet_payload(controller->frame_position_ms(30), 69, 1));
    // The sink accepted the snippets, so the player was never needed as a substitute and has
    // nothing to be paused from.
    EXPECT_FALSE(controller->scrub_audition_timer()->isActive());
}

TEST_F(PlaybackFixture, ARefusedSnippetPlaysThroughThePlayerUntilTheAuditionTimer) {
    loaded_player();
    // Must be set before `begin_scrub`, which already starts the first snippet.
    snippets.refuse = true;
    range(1, 100, 10);
    controller->begin_scrub();
    EXPECT_EQ(player->state, QMediaPlayer::PlayingState);
    EXPECT_TRUE(controller->scrub_audition_timer()->isActive());
    EXPECT_TRUE(controller->scrub_audition_timer()->isSingleShot());
    // 94 is the 69 ms snippet plus 25; the same margin on 42 ms would give 67, which is below the
    // floor tested further down.
    EXPECT_EQ(controller->scrub_audition_timer()->interval(), 94);
    QMetaObject::invokeMethod(controller->scrub_audition_timer(), "timeout");
    EXPECT_EQ(player->state, QMediaPlayer::PausedState);

    // At 60 fps the snippet is 42 ms and the timer keeps its 70 ms floor.
    project.fps = 60;
    clock.advance(0.2);
    controller->scrub_to_frame(20);
    EXPECT_EQ(controller->scrub_audition_timer()->interval(), 70);
}

TEST_F(PlaybackFixture, EndingAScrubFlushesItsLastFrameAndSettlesThePlayer) {
    loaded_player();
    range(1, 100, 10);
    controller->begin_scrub();
    // 1 ms is well inside the 18 ms limit, so frame 40 has to wait.
    clock.advance(0.001);
    controller->scrub_to_frame(40);  // queued
    // The controller does not move the project here; the test sets the frame on which the player
    // should settle.
    project.current_frame = 40;
    player->clear_log();
    controller->end_scrub();
    EXPECT_FALSE(controller->scrubbing());
    // One snippet for frame 10 at the start and one for frame 40, flushed by `end_scrub` without
    // its timer firing.
    EXPECT_EQ(snippets.payloads.size(), 2u);
    EXPECT_FALSE(controller->scrub_bus()->sounding());
    EXPECT_FALSE(controller->scrub_seek_timer()->isActive());
    EXPECT_EQ(player->state, QMediaPlayer::PausedState);
    EXPECT_EQ(player->seeks.back(), controller->frame_position_ms(40));
    EXPECT_FALSE(controller->audio_should_play());
    // Positions outside a scrub are ignored.
    controller->scrub_to_frame(50);
    EXPECT_EQ(snippets.payloads.size(), 2u);
}

TEST_F(PlaybackFixture, ScrubbingStopsPlaybackAndPlayLeavesTheScrub) {
    loaded_player();
    range(1, 100, 10);
    controller->start();
    controller->begin_scrub();
    EXPECT_FALSE(controller->playing());
    EXPECT_EQ(events.back(), "stopped");
    // Starting from inside a scrub needs no `end_scrub` first: the controller leaves the scrub and
    // silences the bus itself.
    controller->start();
    EXPECT_FALSE(controller->scrubbing());
    EXPECT_FALSE(controller->scrub_bus()->sounding());
}

// No sound is linked, so scrubbing must produce neither a snippet nor a status text, and must not
// arm the audition timer.
TEST_F(PlaybackFixture, ScrubWithoutSoundRunsSilently) {
    range(1, 100, 10);
    controller->begin_scrub();
    clock.advance(0.05);
    controller->scrub_to_frame(20);
    controller->end_scrub();
    EXPECT_TRUE(snippets.payloads.empty());
    EXPECT_FALSE(controller->scrub_audition_timer()->isActive());
    EXPECT_TRUE(statuses.empty());
}

}  // namespace
}  // namespace ov
