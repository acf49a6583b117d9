// How the reference movie follows the main timeline: the three seek regimes,
// scrubbing from the window, player events, the info line and "Mute".

#include <QCheckBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include "reference_fixture.h"
#include "ui/reference_window/reference_rules.h"

namespace ov::test {
namespace {

using ReferenceSeek = ReferenceWindowTest;

// The movie plays on from position ms from now on.
void playing_at(FakeReferencePlayer& player, qint64 ms) {
    // Writing the fields instead of calling set_position() keeps the seek log empty. The position
    // moves on only if the fake is already in the playing state.
    player.base_ms = ms;
    player.started_ms = monotonic_ms();
}

// Frames 25 and 49 lie 24 and 48 frames after the start, so 1000 and 2000 ms at 24 fps. Frame -3
// is pulled up to the start frame 1 and so seeks to 0. The seek timer plays no part while the main
// timeline stands still.
TEST_F(ReferenceSeek, StoppedEveryFrameChangeSeeksAtOnce) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_frame(25);
    window().sync_from_main_frame(49);
    window().sync_from_main_frame(-3);
    EXPECT_EQ(player.seeks, std::vector<qint64>({1000, 2000, 0}));
    EXPECT_FALSE(window()._seek_timer->isActive());
    EXPECT_FALSE(window()._pending_seek_ms.has_value());
    EXPECT_EQ(window()._main_frame, 1);
}

// The 2 ms margin holds even for a forced sync, so a player that already stands on the frame is
// not asked to seek again.
TEST_F(ReferenceSeek, SeekWithin2MsOfThePlayerIsSkipped) {
    FakeReferencePlayer& player = movie();
    struct Case {
        qint64 player_at;
        bool seeks;
    };
    // Frame 25 is at 1000 ms.
    const Case cases[] = {{1000, false}, {1002, false}, {998, false}, {1003, true}, {997, true}};
    for (const Case& c : cases) {
        player.clear_log();
        player.base_ms = c.player_at;
        // The same frame is sent each time; the forced flag is what lets the repeats reach the
        // seek at all.
        window().sync_from_main_frame(25, true);
        EXPECT_EQ(player.seeks.size(), c.seeks ? 1u : 0u) << c.player_at;
    }
}

// Frame 90 would be at 3708 ms, beyond the 2000 ms movie, so the seek goes to its end.
TEST_F(ReferenceSeek, FramesPastTheMovieMapToItsLength) {
    FakeReferencePlayer& player = movie(24.0, 2000);
    window().sync_from_main_frame(90);
    EXPECT_EQ(player.seeks, std::vector<qint64>({2000}));
}

TEST_F(ReferenceSeek, ForwardPlaybackCorrectsOnlyBeyondTheTolerance) {
    struct Case {
        const char* name;
        double fps;
        qint64 drift;
        bool corrected;
    };
    // At 24 fps the tolerance is 62 ms (1.5 frames); at 60 fps it is 45 ms.
    const Case cases[] = {
        {"24 fps on time", 24.0, 0, false},     {"24 fps 62 ahead", 24.0, 62, false},
        {"24 fps 62 behind", 24.0, -62, false}, {"24 fps 63 ahead", 24.0, 63, true},
        {"24 fps 63 behind", 24.0, -63, true},  {"60 fps 45 ahead", 60.0, 45, false},
        {"60 fps 46 behind", 60.0, -46, true},  {"12 fps 125 ahead", 12.0, 125, false},
        {"12 fps 126 ahead", 12.0, 126, true},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps the direction and any waiting seek of the last case out
        // of this one; movie() builds it again.
        _window.reset();
        FakeReferencePlayer& player = movie(c.fps, 60000);
        window().sync_from_main_playback(true);
        player.clear_log();
        const int frame = 41;
        // At 24 fps frame 41 is 40 frames in, which gives 1667 ms. A drift of 63 then puts the
        // player at 1730, just outside the tolerance. The manual clock stands still, so the drift
        // stays exact.
        const qint64 target = reference_position_ms(frame, 1, c.fps, 60000);
        playing_at(player, target + c.drift);
        window().sync_from_main_frame(frame);
        // A correction waits for the seek timer.
        EXPECT_TRUE(player.seeks.empty()) << c.name;
        EXPECT_EQ(window()._seek_timer->isActive(), c.corrected) << c.name;
        // Fired in the uncorrected cases too, which shows that no target was left waiting behind
        // the idle timer.
        fire(window()._seek_timer);
        EXPECT_EQ(player.seeks, c.corrected ? std::vector<qint64>({target}) : std::vector<qint64>()) << c.name;
        EXPECT_EQ(player.state, QMediaPlayer::PlayingState) << c.name;
    }
}

TEST_F(ReferenceSeek, BurstOfCorrectionsCoalescesIntoTheLastTarget) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    player.clear_log();
    // The movie stalls at 0 while the main timeline runs on.
    player.state = QMediaPlayer::PausedState;
    window().sync_from_main_frame(25);
    ASSERT_TRUE(window()._seek_timer->isActive());
    // Taken after the first correction. If later frames restarted the timer, a steady stream of
    // them could put the seek off for as long as it lasts.
    const int remaining = window()._seek_timer->remainingTime();
    window().sync_from_main_frame(26);
    window().sync_from_main_frame(27);
    // A running timer keeps its deadline.
    EXPECT_LE(window()._seek_timer->remainingTime(), remaining);
    EXPECT_EQ(window()._pending_seek_ms, std::optional<qint64>(1083));
    fire(window()._seek_timer);
    EXPECT_EQ(player.seeks, std::vector<qint64>({1083}));
    EXPECT_FALSE(window()._pending_seek_ms.has_value());
    // The first firing used up the target, so another one has nothing to seek to.
    fire(window()._seek_timer);
    EXPECT_EQ(player.seeks.size(), 1u);
}

// A wrap keeps the direction at 1 and the movie running. A backward jump from outside the
// two-frame margin turns the direction to -1 and pauses the movie.
TEST_F(ReferenceSeek, LoopFromTheLastFramesKeepsPlayingForward) {
    struct Case {
        const char* name;
        int from, to;
        int direction;
    };
    // Range 1..100: within 2 of the end back to within 2 of the start is a wrap.
    const Case cases[] = {
        {"100 to 1", 100, 1, 1},
        {"98 to 3", 98, 3, 1},
        {"97 to 1 is a step back", 97, 1, -1},
        {"100 to 4 is a step back", 100, 4, -1},
    };
    for (const Case& c : cases) {
        _window.reset();
        FakeReferencePlayer& player = movie();
        window().sync_from_main_playback(true);
        // Going from frame 1 to this frame is a forward step, so the direction is 1 before the
        // jump under test.
        window().sync_from_main_frame(c.from);
        player.clear_log();
        window().sync_from_main_frame(c.to);
        EXPECT_EQ(window()._main_direction, c.direction) << c.name;
        EXPECT_EQ(player.pauses, c.direction < 0 ? 1 : 0) << c.name;
        EXPECT_EQ(player.state, c.direction > 0 ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState) << c.name;
    }
}

// Going backward, the movie is held paused and moved by immediate seeks, without the timer and its
// tolerance. Frames 49, 48 and 47 are at 2000, 1958 and 1917 ms, each 42 or 41 ms from the one
// before, which forward playback would have let pass.
TEST_F(ReferenceSeek, BackwardPlaybackPausesAndSeeksEachFrame) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    // Eleven forward frames first, so the step to 49 is a real change of direction.
    for (int frame = 40; frame <= 50; ++frame) window().sync_from_main_frame(frame);
    // Frame 50 is at 2042 ms, 49 at 2000.
    playing_at(player, 2042);
    player.clear_log();

    window().sync_from_main_frame(49);
    EXPECT_EQ(player.state, QMediaPlayer::PausedState);
    EXPECT_EQ(player.seeks, std::vector<qint64>({2000}));
    window().sync_from_main_frame(48);
    window().sync_from_main_frame(47);
    EXPECT_EQ(player.seeks, std::vector<qint64>({2000, 1958, 1917}));
    EXPECT_FALSE(window()._pending_seek_ms.has_value());

    // The next forward step plays again from the exact frame.
    window().sync_from_main_frame(48);
    EXPECT_EQ(player.state, QMediaPlayer::PlayingState);
    EXPECT_EQ(player.seeks.back(), 1958);
    EXPECT_EQ(window()._main_direction, 1);
    player.clear_log();
    // The movie runs on by one frame, from 1958 to about 2000 ms, which is where frame 49 lies.
    // Normal forward playback is back: no seek, and no second play().
    clock.advance(1.0 / 24.0);
    window().sync_from_main_frame(49);
    EXPECT_TRUE(player.seeks.empty());
    EXPECT_EQ(player.plays, 0);
}

TEST_F(ReferenceSeek, PlaybackStateStartsOrPausesTheMovieAtTheMainFrame) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_frame(25);
    // The player already stands at 1000 ms, so starting does not seek. The single seek checked at
    // the end comes from stopping, after the movie has run on.
    player.clear_log();
    window().sync_from_main_playback(true);
    EXPECT_EQ(window().play_button->text(), "Stop");
    EXPECT_EQ(player.state, QMediaPlayer::PlayingState);
    clock.advance(0.5);
    window().sync_from_main_playback(false);
    EXPECT_EQ(window().play_button->text(), "Play");
    EXPECT_EQ(player.state, QMediaPlayer::PausedState);
    // Stopping seeks back, forced, to the frame the main timeline shows.
    EXPECT_EQ(player.seeks, std::vector<qint64>({1000}));
}

// The direction stays at -1 when playback stops, so starting has to set it back to 1; a movie held
// for backward steps would otherwise not run.
TEST_F(ReferenceSeek, StartingPlaybackResetsTheDirection) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    window().sync_from_main_frame(50);
    window().sync_from_main_frame(49);
    ASSERT_EQ(window()._main_direction, -1);
    window().sync_from_main_playback(false);
    window().sync_from_main_playback(true);
    EXPECT_EQ(window()._main_direction, 1);
    EXPECT_EQ(player.state, QMediaPlayer::PlayingState);
}

TEST_F(ReferenceSeek, ConfigureMirrorsTheRangeAndSeeksForced) {
    FakeReferencePlayer& player = movie(24.0, 60000);
    // The fixture's spies cover status texts and frame requests, so the start of a scrub needs its
    // own.
    QSignalSpy started(&window(), &SecondaryReferenceWindow::scrub_started);
    // Every value here is out of range: the end 5 is raised to the start 10, the rate 0.5 becomes
    // 1, and frame 30 is pulled back to 10, the one frame left.
    window().configure_timeline(10, 5, 0.5, 30, false);
    EXPECT_EQ(window()._timeline_start, 10);
    EXPECT_EQ(window()._timeline_end, 10);
    EXPECT_EQ(window()._timeline_fps, 1.0);
    EXPECT_EQ(window()._main_frame, 10);
    EXPECT_EQ(window().position_slider->minimum(), 10);
    EXPECT_EQ(window().position_slider->maximum(), 10);
    EXPECT_EQ(window().frame_spin->value(), 10);

    window().configure_timeline(1, 200, 30.0, 61, false);
    EXPECT_EQ(window().position_slider->maximum(), 200);
    EXPECT_EQ(window().frame_spin->maximum(), 200);
    EXPECT_EQ(window().position_slider->value(), 61);
    EXPECT_EQ(window().frame_spin->value(), 61);
    // Frame 61 lies 60 frames after the start, which is 2000 ms at 30 fps.
    EXPECT_EQ(player.seeks.back(), 2000);
    window().configure_timeline(1, 200, 30.0, 61, true);
    EXPECT_EQ(player.state, QMediaPlayer::PlayingState);
    EXPECT_EQ(window().play_button->text(), "Stop");
    // Mirroring is never taken for user input.
    EXPECT_TRUE(requests->isEmpty());
    EXPECT_TRUE(started.isEmpty());
}

// ---- Scrubbing from the window ----

// Every scrub signal in order, as "start", "frame N" and "finish".
struct ScrubLog {
    // The slots capture this and stay connected as long as the window lives, so the log must not
    // move and no scrub signal may come after it goes out of scope.
    explicit ScrubLog(SecondaryReferenceWindow& w) {
        QObject::connect(&w, &SecondaryReferenceWindow::scrub_started, [this] { events << "start"; });
        QObject::connect(&w, &SecondaryReferenceWindow::frame_requested,
                         [this](int frame) { events << QStringLiteral("frame %1").arg(frame); });
        QObject::connect(&w, &SecondaryReferenceWindow::scrub_finished, [this] { events << "finish"; });
    }
    QStringList events;
};

TEST_F(ReferenceSeek, SliderDragScrubsTheMainTimelineAndEndsWithAForcedSeek) {
    FakeReferencePlayer& player = movie();
    ScrubLog log(window());
    QSlider* slider = window().position_slider;
    slider->setSliderDown(true);
    slider->setSliderPosition(30);
    // The slider's own maximum turns 200 into 100, so the seeks are for frames 30 and 100: 1208
    // and 4125 ms.
    slider->setSliderPosition(200);
    EXPECT_TRUE(window()._reference_scrubbing);
    EXPECT_EQ(window().frame_spin->value(), 100);
    EXPECT_EQ(player.seeks, std::vector<qint64>({1208, 4125}));
    // Moves the fake away from frame 100, or the seek on release would be skipped as already
    // within 2 ms.
    player.base_ms = 0;
    slider->setSliderDown(false);
    EXPECT_FALSE(window()._reference_scrubbing);
    // Releasing sends the last frame once more before "finish", so a listener ends on the frame
    // the slider shows.
    EXPECT_EQ(log.events, QStringList({"start", "frame 30", "frame 100", "frame 100", "finish"}));
    EXPECT_EQ(player.seeks.back(), 4125);
    EXPECT_EQ(window().info_label->text(), "Frame 100 | 00:04 / 00:10 | clip.mp4");
}

// A changed value in the field has no press and release around it, so the window sends the start
// and finish itself. Frame 13 is 12 frames in, which is 500 ms at 24 fps.
TEST_F(ReferenceSeek, FrameFieldEditIsAOneStepScrub) {
    FakeReferencePlayer& player = movie();
    ScrubLog log(window());
    window().frame_spin->setValue(13);
    EXPECT_EQ(log.events, QStringList({"start", "frame 13", "finish"}));
    EXPECT_EQ(window().position_slider->value(), 13);
    EXPECT_EQ(window()._main_frame, 13);
    EXPECT_EQ(player.seeks, std::vector<qint64>({500}));
    EXPECT_FALSE(window()._reference_scrubbing);
}

// Slider and field report any change of value, whoever makes it. The window has to tell its own
// updates from the user's, or each main frame would be sent back to the main timeline as a
// request.
TEST_F(ReferenceSeek, ProgrammaticUpdatesNeverComeBackAsRequests) {
    movie();
    ScrubLog log(window());
    window().sync_from_main_frame(40);
    window().sync_from_main_frame(41, true);
    window().configure_timeline(1, 80, 24.0, 70, false);
    window().sync_from_main_playback(true);
    window().sync_from_main_frame(71);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_EQ(window().frame_spin->value(), 71);
    EXPECT_EQ(window().position_slider->value(), 71);
}

TEST_F(ReferenceSeek, WhileTheSliderIsHeldMainFramesDoNotMoveIt) {
    movie();
    ScrubLog log(window());
    QSlider* slider = window().position_slider;
    slider->setSliderDown(true);
    slider->setSliderPosition(20);
    // The main timeline moves on while the handle is held: the frame field follows to 70, but the
    // slider stays under the user's hand at 20.
    window().sync_from_main_frame(60);
    window().configure_timeline(1, 100, 24.0, 70, false);
    EXPECT_EQ(slider->value(), 20);
    EXPECT_EQ(window().frame_spin->value(), 70);
    EXPECT_EQ(log.events, QStringList({"start", "frame 20"}));
    // On release the held frame 20 is requested again, not 70, so the user's choice wins over the
    // frames that came in meanwhile.
    slider->setSliderDown(false);
    EXPECT_EQ(log.events, QStringList({"start", "frame 20", "frame 20", "finish"}));
}

TEST_F(ReferenceSeek, ScrubbingHereMakesPlaybackFramesExact) {
    FakeReferencePlayer& player = movie();
    window().sync_from_main_playback(true);
    // Pressing the handle is enough to start a scrub; it need not move.
    window().position_slider->setSliderDown(true);
    player.clear_log();
    playing_at(player, 1000);
    // Within the tolerance, yet sought at once.
    window().sync_from_main_frame(26);
    EXPECT_EQ(player.seeks, std::vector<qint64>({1042}));
    window().position_slider->setSliderDown(false);
}

// ---- Player events and the info line ----

TEST_F(ReferenceSeek, PlayerPositionShowsOnlyWhileStoppedAndNotScrubbing) {
    FakeReferencePlayer& player = movie();
    // The shown time is the player's own and is not held to the 10 s length; a negative one reads
    // as 00:00.
    Q_EMIT player.position_changed(75500);
    EXPECT_EQ(window().info_label->text(), "Frame 1 | 01:15 / 00:10 | clip.mp4");
    Q_EMIT player.position_changed(-40);
    EXPECT_EQ(window().info_label->text(), "Frame 1 | 00:00 / 00:10 | clip.mp4");
    window().sync_from_main_frame(25);
    window().sync_from_main_playback(true);
    // Ignored while the main timeline plays: the line keeps 00:01, the time of frame 25, instead
    // of jumping to 00:09.
    Q_EMIT player.position_changed(9000);
    EXPECT_EQ(window().info_label->text(), "Frame 25 | 00:01 / 00:10 | clip.mp4");
}

TEST_F(ReferenceSeek, DurationReportSeeksForcedWithinTheNewLength) {
    // A length of 0 is unknown, so frame 100 first seeks to its full 4125 ms. Once 2000 ms is
    // reported, that target lies past the end and the movie has to be moved again, though the main
    // frame has not changed.
    FakeReferencePlayer& player = movie(24.0, 0);
    window().sync_from_main_frame(100);
    player.clear_log();
    player.report_duration(2000);
    EXPECT_EQ(window()._duration_ms, 2000);
    EXPECT_EQ(player.seeks, std::vector<qint64>({2000}));
    EXPECT_EQ(window().info_label->text(), "Frame 100 | 00:02 / 00:02 | clip.mp4");
    // A negative length is stored as 0, which again means unknown.
    player.report_duration(-1);
    EXPECT_EQ(window()._duration_ms, 0);
}

TEST_F(ReferenceSeek, LengthReportedWhileTheSourceIsSetIsKept) {
    FakeReferencePlayer& player = movie(24.0, 9000);
    // Set after the first load, so just the next one reports its length from inside set_source().
    // load_reference() must not reset the length after that call, or the 3000 would be lost.
    player.duration_on_source = 3000;
    window().sync_from_main_frame(100);
    player.clear_log();
    ASSERT_TRUE(window().load_reference(write_movie("next.mp4")));
    EXPECT_EQ(window()._duration_ms, 3000);
    // One seek is expected: frame 100 would be at 4125 ms and is held to the new 3000 ms.
    EXPECT_EQ(player.seeks, std::vector<qint64>({3000}));
    EXPECT_EQ(window().info_label->text(), "Frame 100 | 00:03 / 00:03 | next.mp4");
}

TEST_F(ReferenceSeek, ButtonTextFollowsTheMainPlaybackNotThePlayer) {
    FakeReferencePlayer& player = movie();
    // The fake sends its state signal here, yet the button must not react; it tells what the main
    // timeline does.
    player.play();
    EXPECT_EQ(window().play_button->text(), "Play");
    window().sync_from_main_playback(true);
    player.pause();
    EXPECT_EQ(window().play_button->text(), "Stop");
}

// Messages are trimmed first, so one of blanks alone counts as empty and gets the fallback text.
// The status and the info line show the same words.
TEST_F(ReferenceSeek, PlayerErrorsBecomeTheStatusAndTheInfoLine) {
    FakeReferencePlayer& player = movie();
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {{"  Could not open file \n", "Could not open file"},
                          {"", "Movie reference could not be played"},
                          {"   ", "Movie reference could not be played"}};
    for (const Case& c : cases) {
        Q_EMIT player.error_occurred(QMediaPlayer::ResourceError, QString::fromUtf8(c.message));
        EXPECT_EQ(last_status(), c.shown);
        EXPECT_EQ(window().info_label->text(), c.shown);
    }
}

// ---- Sound ----

TEST_F(ReferenceSeek, MuteIsDisabledWithoutAnAudioOutput) {
    // Without an output the box cannot be used, but it still shows the muted state that the player
    // really has.
    FakeReferencePlayer& player = movie();
    EXPECT_FALSE(window().mute_check->isEnabled());
    EXPECT_TRUE(window().mute_check->isChecked());
    EXPECT_TRUE(player.is_muted);
    // A device appears: the box works and the sound is still muted.
    player.set_output(true);
    EXPECT_TRUE(window().mute_check->isEnabled());
    EXPECT_TRUE(player.is_muted);
    window().mute_check->setChecked(false);
    EXPECT_FALSE(player.is_muted);
    // Losing the device disables the box again, even after the user had turned the sound on.
    player.set_output(false);
    EXPECT_FALSE(window().mute_check->isEnabled());
}

TEST_F(ReferenceSeek, MovieSoundStartsMutedWithAnAudioDevice) {
    // Must be set before movie(), because the factory copies it into the fake when the player is
    // made.
    audio_device = true;
    FakeReferencePlayer& player = movie();
    EXPECT_TRUE(window().mute_check->isEnabled());
    EXPECT_TRUE(window().mute_check->isChecked());
    EXPECT_TRUE(player.is_muted);
}

}  // namespace
}  // namespace ov::test
