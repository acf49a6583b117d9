// The reference image view: quarter turns, mirrors, fits and the wheel zoom.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <cmath>

#include "ui/reference_window/reference_image_view.h"

namespace ov {
namespace {

QImage solid(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 90, 30));
    return image;
}

// Tests read the zoom from the view's own transform and the turns and mirrors from the pixmap
// item, so a change that lands on the wrong one of the two shows up.
class ReferenceViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Laid out at a known size without appearing on the screen.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        // The fit tests depend on this size: it decides which side of an image limits the scale.
        view.resize(400, 300);
        view.show();
    }

    // One wheel notch over the view's centre; whether the view took it.
    bool wheel(int delta_y) {
        const QPointF centre = QPointF(view.viewport()->rect().center());
        // The angle delta is in eighths of a degree, so 120 is a usual notch of 15 degrees; a
        // positive one zooms in. The pixel delta stays empty.
        QWheelEvent event(centre, view.viewport()->mapToGlobal(centre), QPoint(), QPoint(0, delta_y), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        // Starts as not accepted, so a true result comes from delivering the event.
        event.setAccepted(false);
        QApplication::sendEvent(view.viewport(), &event);
        return event.isAccepted();
    }

    double zoom() const { return view.transform().m11(); }

    ReferenceImageView view;
};

TEST_F(ReferenceViewTest, TurnsAddUpModulo360) {
    view.set_image(solid(80, 40));
    // The angle runs through 270, 180 and 90 back to 0, and the comparison is exact, so no
    // rounding error may build up.
    for (int k = 0; k < 4; ++k) view.rotate_reference(-90.0);
    EXPECT_EQ(view.rotation_degrees(), 0.0);
    EXPECT_EQ(view.pixmap_item()->rotation(), 0.0);

    struct Step {
        double degrees, expected;
    };
    // The steps add up on one view: after 90 degrees, -450 gives -360, which must read as 0 and
    // neither as -360 nor as 360.
    const Step steps[] = {{-90.0, 270.0}, {90.0, 0.0}, {90.0, 90.0}, {-450.0, 0.0},
                          {720.0, 0.0},   {-0.0, 0.0}, {45.0, 45.0}};
    for (const Step& step : steps) {
        view.rotate_reference(step.degrees);
        EXPECT_EQ(view.rotation_degrees(), step.expected) << step.degrees;
        EXPECT_GE(view.rotation_degrees(), 0.0);
        EXPECT_LT(view.rotation_degrees(), 360.0);
    }
}

// Before the margin, a 200x100 image fits the 400 wide view at about 2.0. Turned, it is 200 tall
// and the 300 high view limits it to about 1.5.
TEST_F(ReferenceViewTest, TurnIsOnTheItemAndFitsItAnew) {
    view.set_image(solid(200, 100));
    view.fit_reference();
    const double wide_fit = zoom();
    view.rotate_reference(90.0);
    // The turned image stands taller, so it fits smaller; the view holds no turn.
    EXPECT_LT(zoom(), wide_fit);
    // A turn of the view itself would show as a shear term here.
    EXPECT_DOUBLE_EQ(view.transform().m12(), 0.0);
    const QRectF bounds = view.pixmap_item()->sceneBoundingRect();
    EXPECT_NEAR(bounds.width(), 100.0, 1e-6);
    EXPECT_NEAR(bounds.height(), 200.0, 1e-6);
    // The scene rectangle must follow the turned item, or scrolling and centring would still use
    // the old 200x100 shape.
    EXPECT_EQ(view.sceneRect(), bounds);
}

TEST_F(ReferenceViewTest, MirrorKeepsTheZoom) {
    view.set_image(solid(200, 100));
    view.fit_reference();
    // One notch moves the zoom away from the fit, so a mirror that fitted the image again would be
    // noticed.
    ASSERT_TRUE(wheel(120));
    const QTransform zoomed = view.transform();
    view.flip_horizontal();
    EXPECT_EQ(view.transform(), zoomed);
    EXPECT_TRUE(view.flipped_x());
    // A mirror is a scale of -1 on the item's axis; a second flip brings back +1.
    EXPECT_EQ(view.pixmap_item()->transform().m11(), -1.0);
    view.flip_vertical();
    EXPECT_EQ(view.transform(), zoomed);
    EXPECT_EQ(view.pixmap_item()->transform().m22(), -1.0);
    view.flip_horizontal();
    EXPECT_FALSE(view.flipped_x());
    EXPECT_EQ(view.pixmap_item()->transform().m11(), 1.0);
}

TEST_F(ReferenceViewTest, WheelZoomStaysBetween3And4000Percent) {
    view.set_image(solid(100, 100));
    view.resetTransform();
    // From 1.0, 26 notches reach about 37.9 and the next would give 43.5, beyond 40, so the
    // remaining 14 leave the zoom alone.
    for (int k = 0; k < 40; ++k) EXPECT_TRUE(wheel(120));
    // 1.15^26 is the last step under 40; the refused step is still consumed.
    EXPECT_NEAR(zoom(), std::pow(1.15, 26), 1e-9);
    view.resetTransform();
    for (int k = 0; k < 40; ++k) EXPECT_TRUE(wheel(-120));
    // Downwards 1.15^-25 is about 0.0304, while one more step would give 0.0264, below the limit
    // of 0.03.
    EXPECT_NEAR(zoom(), std::pow(1.15, -25), 1e-9);
    EXPECT_GE(zoom(), 0.03);
}

// The scale after the step decides, not the one before it: 0.028 grows to 0.0322 and 44 shrinks to
// about 38.3, both allowed, but 60 only comes down to 52.2 and is refused.
TEST_F(ReferenceViewTest, OutsideTheRangeOnlyStepsLandingInsideAreTaken) {
    view.set_image(solid(100, 100));
    struct Case {
        const char* name;
        double start;
        int delta;
        double expected;
    };
    const Case cases[] = {
        {"far below: up stays below", 0.01, 120, 0.01},
        {"far below: down", 0.01, -120, 0.01},
        {"just below: up lands inside", 0.028, 120, 0.028 * 1.15},
        {"far above: down stays above", 60.0, -120, 60.0},
        {"just above: down lands inside", 44.0, -120, 44.0 / 1.15},
    };
    for (const Case& c : cases) {
        view.setTransform(QTransform::fromScale(c.start, c.start));
        EXPECT_TRUE(wheel(c.delta)) << c.name;
        EXPECT_NEAR(zoom(), c.expected, 1e-12) << c.name;
    }
}

// Turns and mirrors asked for without an image are dropped, not kept for the next image.
TEST_F(ReferenceViewTest, WithoutAnImageNothingTurnsMirrorsOrZooms) {
    view.rotate_reference(90.0);
    view.flip_horizontal();
    view.flip_vertical();
    view.fit_reference();
    EXPECT_FALSE(view.has_image());
    EXPECT_EQ(view.rotation_degrees(), 0.0);
    EXPECT_FALSE(view.flipped_x());
    EXPECT_FALSE(view.flipped_y());
    EXPECT_TRUE(view.transform().isIdentity());
    wheel(120);
    EXPECT_TRUE(view.transform().isIdentity());

    // 1:1 still resets the view.
    view.setTransform(QTransform::fromScale(2.0, 2.0));
    view.actual_pixels();
    EXPECT_TRUE(view.transform().isIdentity());
}

TEST_F(ReferenceViewTest, WithoutAnImageTheWheelScrolls) {
    // A large scene rectangle gives the scroll bars room; no image is shown.
    view.setSceneRect(0, 0, 4000, 4000);
    // Starting mid-range leaves room to scroll either way, so a value that stays put means the
    // wheel was not passed on.
    view.verticalScrollBar()->setValue(2000);
    const int before = view.verticalScrollBar()->value();
    wheel(-120);
    EXPECT_GT(view.verticalScrollBar()->value(), before);
    EXPECT_TRUE(view.transform().isIdentity());
}

TEST_F(ReferenceViewTest, NewImageStartsUnturnedUnmirroredAndIsFittedOnTheNextPass) {
    view.set_image(solid(100, 100));
    view.rotate_reference(90.0);
    view.flip_horizontal();
    view.flip_vertical();
    // Clears the zoom left by the first image, so the identity check below speaks for the second
    // one.
    view.resetTransform();

    view.set_image(solid(800, 400));
    EXPECT_EQ(view.rotation_degrees(), 0.0);
    EXPECT_FALSE(view.flipped_x());
    EXPECT_FALSE(view.flipped_y());
    EXPECT_TRUE(view.pixmap_item()->transform().isIdentity());
    // The origin is the centre of the 800x400 image, so turns and mirrors happen about its middle.
    EXPECT_EQ(view.pixmap_item()->transformOriginPoint(), QPointF(400, 200));
    EXPECT_EQ(view.sceneRect(), QRectF(0, 0, 800, 400));
    EXPECT_TRUE(view.transform().isIdentity());
    // The fit waits for the event loop, so the identity check has to come before this call and the
    // zoom checks after it.
    QCoreApplication::processEvents();
    // 800 wide into a 400 wide viewport, less the fit's margin.
    EXPECT_LT(zoom(), 0.5);
    EXPECT_GT(zoom(), 0.45);
}

TEST_F(ReferenceViewTest, ClearingLeavesNoImageAndAnIdentityView) {
    view.set_image(solid(100, 100));
    // A zoom of 3 gives clear_image() something to reset.
    view.setTransform(QTransform::fromScale(3.0, 3.0));
    view.clear_image();
    EXPECT_FALSE(view.has_image());
    EXPECT_TRUE(view.transform().isIdentity());
}

}  // namespace
}  // namespace ov
