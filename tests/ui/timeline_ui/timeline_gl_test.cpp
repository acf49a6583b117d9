// The shown widget on a real GL surface (Xvfb with Mesa) shows the same
// pixels as the painting into an image.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "support/image_assert.h"
#include "ui/timeline_ui/timeline_fixture.h"

namespace ov::test {
namespace {

// Puts the widget in a real window and compares its framebuffer with the same state painted into
// an image, first for a fixed scene, then after a playhead move and a new drawing. The window must
// be exposed before a grab, since GL needs a live surface.
class TimelineShown : public TimelineFixture {};

TEST_F(TimelineShown, FramebufferEqualsImagePainting) {
    project->camera_keys[3] = CameraState();
    widget->cache_frames = {4, 6};
    set_current(5);
    widget->selected_frames = {3, 5, 8};
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    const QImage shown = widget->grabFramebuffer();
    shown.save("/tmp/timeline_gl.png");
    EXPECT_IMAGES_EQ(paint(), shown);
}

TEST_F(TimelineShown, SurfaceFollowsPlayheadMovesAndDirtyFrames) {
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    // Lets the first paint finish, so the playhead move is applied to a surface that has already
    // been drawn.
    QCoreApplication::processEvents();
    project->current_frame = 6;
    widget->set_selected_frames({});
    widget->update_frame_transition(5, 6);
    QCoreApplication::processEvents();
    EXPECT_IMAGES_EQ(paint(), widget->grabFramebuffer());

    project->nonempty.insert(FrameKey{8, a});
    widget->mark_frame_dirty(8);
    QCoreApplication::processEvents();
    EXPECT_IMAGES_EQ(paint(), widget->grabFramebuffer());
}

}  // namespace
}  // namespace ov::test
