// The main window and its secondary reference window: building, feeding the
// frame and playback state while the window follows, and scrubbing the main
// timeline from the window.

#include <QImage>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>

#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "main_window_fixture.h"
#include "support/dialog_seam_fake.h"
#include "ui/reference_window/secondary_reference_window.h"

namespace ov::test {
namespace {

// Traffic runs both ways here. Frames set on the main timeline engine reach the reference window
// only while it is visible and has something loaded, whereas range and rate reach it even when
// hidden. In the other direction its frame field, slider and play button drive the main playback
// and timeline, and the resulting state is fed back to it. Most tests therefore call
// follow_with_image() before they use the controls.
class ReferenceGlue : public MainWindowTest {
protected:
    SecondaryReferenceWindow& reference() {
        SecondaryReferenceWindow* w = window().secondary_reference_window;
        // EXPECT is used because ASSERT returns without a value, which a function returning a
        // reference cannot do.
        EXPECT_NE(w, nullptr);
        return *w;
    }

    // The reference window shown with a still image, so that it follows.
    void follow_with_image() {
        QImage image(32, 24, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        const QString path = folders.path() + "/still.png";
        ASSERT_TRUE(image.save(path));
        // Showing and loading are both required for following, and the last check of this helper
        // confirms that the two together are enough.
        window()._show_secondary_reference_window();
        ASSERT_TRUE(reference().load_reference(path));
        ASSERT_TRUE(window()._secondary_reference_sync_active());
    }
};

TEST_F(ReferenceGlue, BuiltHiddenWithTheWindowsStoreAndTheProjectsTimeline) {
    SecondaryReferenceWindow& w = reference();
    EXPECT_EQ(w.parentWidget(), &window());
    // Compares addresses: both windows must share one settings object, not hold two with equal
    // contents.
    EXPECT_EQ(&w.settings, window().settings.get());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w._timeline_start, window().project->frame_start);
    EXPECT_EQ(w._timeline_end, window().project->frame_end);
    EXPECT_EQ(w._timeline_fps, window().project->fps);
    EXPECT_EQ(w._main_frame, window().project->current_frame);
    EXPECT_FALSE(window()._secondary_reference_sync_active());
}

TEST_F(ReferenceGlue, FollowsOnlyWhileShownWithSomethingLoaded) {
    EXPECT_FALSE(window()._secondary_reference_sync_active());
    window()._show_secondary_reference_window();
    EXPECT_TRUE(reference().isVisible());
    // Visible but empty is not enough to follow.
    EXPECT_FALSE(window()._secondary_reference_sync_active());
    follow_with_image();
    // The image stays loaded; hiding alone ends the following.
    reference().hide();
    EXPECT_FALSE(window()._secondary_reference_sync_active());
}

TEST_F(ReferenceGlue, StatusTextsReachTheMainWindow) {
    reference().load_reference(folders.path() + "/missing.png");
    EXPECT_EQ(window()._status_bar->currentMessage(), "Secondary reference file was not found");
}

TEST_F(ReferenceGlue, MainFramesAreFedOnlyWhileTheWindowFollows) {
    RasterProject& project = *window().project;
    // Widens the range so that frames 12 and 17 fit, without shortening a longer one. The field is
    // written directly, so the sync on the next line has to carry the new end to the reference
    // window.
    project.frame_end = std::max(project.frame_end, 40);
    window()._sync_secondary_reference_timeline(true);
    window().timeline_engine->set_frame(12);
    // The window is still hidden, so the engine's move to 12 must not arrive.
    EXPECT_NE(reference()._main_frame, 12);

    follow_with_image();
    window().timeline_engine->set_frame(17);
    EXPECT_EQ(reference()._main_frame, 17);
    EXPECT_EQ(reference().frame_spin->value(), 17);
    EXPECT_EQ(reference().info_label->text(), "Frame 17 | Image: still.png");
}

TEST_F(ReferenceGlue, TimelineSyncMirrorsRangeRateAndFrame) {
    RasterProject& project = *window().project;
    project.frame_start = 5;
    project.frame_end = 80;
    project.fps = 12;
    project.current_frame = 33;
    // The project's fields were written directly, which tells nobody, so this call alone carries
    // them over. It is forced, and works although the window is hidden.
    window()._sync_secondary_reference_timeline(true);
    EXPECT_EQ(reference()._timeline_start, 5);
    EXPECT_EQ(reference()._timeline_end, 80);
    EXPECT_EQ(reference()._timeline_fps, 12.0);
    EXPECT_EQ(reference()._main_frame, 33);
    EXPECT_EQ(reference().position_slider->maximum(), 80);
    EXPECT_EQ(reference().frame_spin->minimum(), 5);
}

TEST_F(ReferenceGlue, RangeAndRateChangesReachTheWindowEvenWhileHidden) {
    ASSERT_FALSE(reference().isVisible());
    window()._set_project_fps(12);
    EXPECT_EQ(reference()._timeline_fps, 12.0);
    // Unlike frames, the range is passed on at once, so the slider already has its correct limits
    // when the window is next shown.
    window().timeline_engine->set_frame_range(5, 60);
    EXPECT_EQ(reference()._timeline_start, 5);
    EXPECT_EQ(reference()._timeline_end, 60);
    EXPECT_EQ(reference().position_slider->maximum(), 60);
}

TEST_F(ReferenceGlue, FrameFieldEditScrubsTheMainTimelineOnce) {
    RasterProject& project = *window().project;
    project.frame_end = std::max(project.frame_end, 40);
    follow_with_image();
    std::vector<bool> scrubbing_at_request;
    // Records the scrub state at each request. Qt runs slots in the order they were connected, so
    // this one comes after those connected earlier. A single true entry proves that there was one
    // request, made inside a scrub, and that the frame fed back to the field caused no second one.
    QObject::connect(&reference(), &SecondaryReferenceWindow::frame_requested, &reference(),
                     [&](int) { scrubbing_at_request.push_back(window().playback->scrubbing()); });
    reference().frame_spin->setValue(21);
    EXPECT_EQ(project.current_frame, 21);
    EXPECT_EQ(scrubbing_at_request, std::vector<bool>({true}));
    // A typed value has no release event, so the scrub has to begin and end within the one edit.
    EXPECT_FALSE(window().playback->scrubbing());
    // The end of the main scrub catches the window up, forced.
    EXPECT_EQ(reference()._main_frame, 21);
}

TEST_F(ReferenceGlue, SliderDragScrubsTheMainTimelineUntilReleased) {
    RasterProject& project = *window().project;
    project.frame_end = std::max(project.frame_end, 40);
    follow_with_image();
    QSlider* slider = reference().position_slider;
    // Makes the slider act as if the mouse held it: Qt emits the pressed signal here and the
    // released signal when it is set back to false.
    slider->setSliderDown(true);
    EXPECT_TRUE(window().playback->scrubbing());
    slider->setSliderPosition(30);
    EXPECT_EQ(project.current_frame, 30);
    slider->setSliderPosition(8);
    EXPECT_EQ(project.current_frame, 8);
    // Two moves, forward to 30 and back to 8, belong to one scrub; only the release ends it.
    EXPECT_TRUE(window().playback->scrubbing());
    slider->setSliderDown(false);
    EXPECT_FALSE(window().playback->scrubbing());
    EXPECT_EQ(project.current_frame, 8);
    EXPECT_EQ(reference()._main_frame, 8);
}

TEST_F(ReferenceGlue, ARequestedFrameMovesTheEngineWithoutAScrub) {
    RasterProject& project = *window().project;
    project.frame_end = std::max(project.frame_end, 40);
    // Calls the handler without a begin, so the engine moves to 14 while the playback controller
    // stays out of scrubbing.
    window()._secondary_reference_frame_requested(14);
    EXPECT_EQ(project.current_frame, 14);
    EXPECT_FALSE(window().playback->scrubbing());
    // Begin and end only act on the state the controller is in.
    window()._end_secondary_reference_scrub();
    EXPECT_FALSE(window().playback->scrubbing());
    window()._begin_secondary_reference_scrub();
    // Begins are not counted: after two of them, a single end finishes the scrub.
    window()._begin_secondary_reference_scrub();
    EXPECT_TRUE(window().playback->scrubbing());
    window()._end_secondary_reference_scrub();
    EXPECT_FALSE(window().playback->scrubbing());
}

TEST_F(ReferenceGlue, PlayButtonTogglesTheMainPlaybackAndTheStateIsFedBack) {
    follow_with_image();
    reference().play_button->click();
    EXPECT_TRUE(window().playback->playing());
    // The button only asks for the toggle; its text follows the playback state that the main
    // window sends back.
    EXPECT_TRUE(reference()._main_playing);
    EXPECT_EQ(reference().play_button->text(), "Stop");
    reference().play_button->click();
    EXPECT_FALSE(window().playback->playing());
    EXPECT_EQ(reference().play_button->text(), "Play");
}

TEST_F(ReferenceGlue, AddOpensTheChooserThroughTheWindowsSeamOnlyWhenEmpty) {
    auto seam = std::make_unique<FakeDialogSeam>();
    FakeDialogSeam* asked = seam.get();
    // The window takes ownership of the fake, so asked is valid only while the window keeps this
    // seam.
    window().set_dialog_seam(std::move(seam));
    window()._add_secondary_reference();
    EXPECT_TRUE(reference().isVisible());
    ASSERT_EQ(asked->of_kind("open_file").size(), 1u);
    EXPECT_EQ(asked->of_kind("open_file")[0].title, "Add Secondary Reference");
    window()._show_secondary_reference_window();
    // Showing the window again does not ask for a file, so the count stays at one.
    EXPECT_EQ(asked->of_kind("open_file").size(), 1u);
}

}  // namespace
}  // namespace ov::test
