// The hue ring and saturation/value diamond: geometry, hit testing, drags,
// the silent setter and the image caches.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QSignalSpy>
#include <cmath>

#include "ui/color_dialog/hsv_wheel.h"

namespace ov {
namespace {

// Builds one synthetic left-drag event and delivers it with sendEvent, which returns only after
// the wheel has handled it, so a test can check the result on its next line. As in real Qt input,
// a move names no button as its cause and a release no longer counts its button as held.
void send_mouse(HsvWheel& wheel, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton) {
    // Moves carry a held left button even after a release, so a test that expects such a move to
    // be ignored depends on the wheel's own drag mode, not on buttons().
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, pos, wheel.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&wheel, &event);
}

void press(HsvWheel& wheel, QPointF pos) { send_mouse(wheel, QEvent::MouseButtonPress, pos); }
void move(HsvWheel& wheel, QPointF pos) { send_mouse(wheel, QEvent::MouseMove, pos); }
void release(HsvWheel& wheel, QPointF pos) { send_mouse(wheel, QEvent::MouseButtonRelease, pos); }

struct SizedWheel {
    explicit SizedWheel(int w, int h) {
        // The wheel starts with a 224 by 224 minimum, and resize() clamps to the minimum. Lifting
        // it first is what lets a case such as 57x40 take effect.
        wheel.setMinimumSize(0, 0);
        wheel.resize(w, h);
    }
    HsvWheel wheel;
};

TEST(HsvWheel, StartsWithItsDefaultsAndSettings) {
    HsvWheel wheel;
    EXPECT_EQ(wheel.minimumSize(), QSize(224, 224));
    EXPECT_EQ(wheel.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(wheel.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_TRUE(wheel.hasMouseTracking());
    EXPECT_TRUE(wheel.testAttribute(Qt::WA_TabletTracking));
    EXPECT_EQ(wheel.toolTip(), "Outer ring: hue. Inner diamond: saturation and brightness.");
    EXPECT_NEAR(wheel.hue, 0.58, 1e-12);
    EXPECT_NEAR(wheel.saturation, 0.7, 1e-12);
    EXPECT_NEAR(wheel.value, 0.82, 1e-12);
    EXPECT_DOUBLE_EQ(wheel.alpha, 1.0);
    // Hues run from 0 to 1, so -1 matches no real hue before the first diamond image is built.
    EXPECT_EQ(wheel._field_hue, -1.0);
}

// Expected lengths are in pixels, rounded to two decimals, which is why the checks allow 0.005.
struct GeometryCase {
    int w, h;
    double side, outer, ring_width, gap, inner, diamond_half, cx, cy;
};

TEST(HsvWheel, GeometryFollowsTheShortSide) {
    // At 224 the side is 224 - 10 = 214 and the outer radius 107. The ring takes 0.19 of that
    // (20.33) and the gap 0.05 (5.35), leaving 81.32 inside, and 81.32 / sqrt(2) = 57.50. At 180
    // the gap would be 4.25, so its floor of 5 applies. At 57x40 the floors for side (48), ring
    // (14) and gap (5) all apply, and the side is then larger than the widget is high.
    const GeometryCase cases[] = {
        {224, 224, 214, 107, 20.33, 5.35, 81.32, 57.50, 112, 112},
        {180, 180, 170, 85, 16.15, 5, 63.85, 45.15, 90, 90},
        {300, 180, 170, 85, 16.15, 5, 63.85, 45.15, 150, 90},
        {57, 40, 48, 24, 14, 5, 5, 3.54, 28.5, 20},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        SizedWheel s(c.w, c.h);
        const HsvWheel::Geometry g = s.wheel._geometry();
        EXPECT_NEAR(g.side, c.side, 0.005);
        EXPECT_NEAR(g.outer, c.outer, 0.005);
        EXPECT_NEAR(g.ring_width, c.ring_width, 0.005);
        EXPECT_NEAR(g.gap, c.gap, 0.005);
        EXPECT_NEAR(g.inner, c.inner, 0.005);
        EXPECT_NEAR(g.diamond_half, c.diamond_half, 0.005);
        // The centre comes from the whole widget, not the square: 300x180 gives (150, 90).
        EXPECT_EQ(g.centre, QPointF(c.cx, c.cy));
    }
}

struct PressCase {
    const char* name;
    QPointF pos;
    const char* mode;
    double hue, saturation, value;  // expected after the press (start hue 0.58, s 0.7, v 0.82)
};

TEST(HsvWheel, PressesSetTheColourOfTheRegionHit) {
    // A point 80 pixels from the centre on the 45 degree line is about 56.57 off on both axes.
    // Their sum of 113 is far outside the diamond's 57.5, while 80 is still short of the ring.
    const double diag = 80.0 / std::sqrt(2.0);
    // The ring spans radii 86.67 to 107, yet 111 (x = 223) and 84 (x = 196) still count as hits.
    // For near_pure_hue the offset is (57, 0), so s = v = 0.5 + 57 / 115 = 0.9956. The last case
    // is offset (-30, -30), whose sum of 60 exceeds 57.5, so it is pulled in to s = 0, v = 0.5.
    const PressCase cases[] = {
        {"ring_outer_edge", {219, 112}, "hue", 0.0, 0.7, 0.82},
        {"ring_slack_outside", {223, 112}, "hue", 0.0, 0.7, 0.82},
        {"ring_top", {112, 12}, "hue", 0.25, 0.7, 0.82},
        {"ring_slack_inside", {196, 112}, "hue", 0.0, 0.7, 0.82},
        {"between_diamond_and_ring", {112 + diag, 112 + diag}, "", 0.58, 0.7, 0.82},
        {"centre", {112, 112}, "sv", 0.58, 0.5, 0.5},
        {"near_pure_hue", {169, 112}, "sv", 0.58, 0.9956, 0.9956},
        {"near_white", {112, 55}, "sv", 0.58, 0.0044, 0.9956},
        {"diamond_slack_pulled_to_edge", {82, 82}, "sv", 0.58, 0.0, 0.5},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh wheel for each case keeps the start colour at its defaults, which the expected
        // values rely on.
        HsvWheel wheel;
        wheel.resize(224, 224);
        QSignalSpy changes(&wheel, &HsvWheel::color_changed);
        EXPECT_EQ(wheel._classify_position(c.pos), QString::fromLatin1(c.mode));
        press(wheel, c.pos);
        EXPECT_EQ(wheel._drag_mode, QString::fromLatin1(c.mode));
        EXPECT_NEAR(wheel.hue, c.hue, 1e-4);
        EXPECT_NEAR(wheel.saturation, c.saturation, 1e-4);
        EXPECT_NEAR(wheel.value, c.value, 1e-4);
        // A press in the gap starts no drag and reports nothing; a hit reports exactly once.
        EXPECT_EQ(changes.size(), std::string(c.mode).empty() ? 0 : 1);
    }
}

TEST(HsvWheel, MappingCornersAndRoundTrip) {
    const double h = 57.5;
    struct Corner {
        QPointF offset;
        double s, v;
    } corners[] = {{{h, 0}, 1, 1}, {{0, -h}, 0, 1}, {{-h, 0}, 0, 0}, {{0, h}, 1, 0}, {{0, 0}, 0.5, 0.5}};
    for (const Corner& c : corners) {
        // The corners fit s = 0.5 + (x + y) / 2h and v = 0.5 + (x - y) / 2h, with y growing
        // downwards.
        const auto [s, v] = HsvWheel::_diamond_to_sv(c.offset.x(), c.offset.y(), h);
        EXPECT_NEAR(s, c.s, 1e-12);
        EXPECT_NEAR(v, c.v, 1e-12);
        // The inverse gets the expected s and v, not the ones just computed, so matching errors in
        // the two functions cannot cancel out.
        const QPointF back = HsvWheel::_sv_to_diamond(c.s, c.v, h);
        EXPECT_NEAR(back.x(), c.offset.x(), 1e-9);
        EXPECT_NEAR(back.y(), c.offset.y(), 1e-9);
    }
}

TEST(HsvWheel, DragKeepsTheModeOfItsPress) {
    HsvWheel wheel;
    wheel.resize(224, 224);
    QSignalSpy changes(&wheel, &HsvWheel::color_changed);

    // From the diamond out to the right: stays on the edge, hue untouched.
    press(wheel, {150, 112});
    // This point is 103 pixels from the centre, on the ring, but the drag began in the diamond, so
    // it is clamped to the right corner where s = v = 1.
    move(wheel, {215, 112});
    EXPECT_EQ(wheel._drag_mode, "sv");
    EXPECT_NEAR(wheel.hue, 0.58, 1e-12);
    EXPECT_NEAR(wheel.saturation, 1.0, 1e-9);
    EXPECT_NEAR(wheel.value, 1.0, 1e-9);
    move(wheel, {212, 140});
    // Turning s and v back into an offset shows the clamp: on the diamond's edge |x| + |y| equals
    // diamond_half.
    const QPointF on_edge = HsvWheel::_sv_to_diamond(wheel.saturation, wheel.value, wheel._geometry().diamond_half);
    EXPECT_NEAR(std::abs(on_edge.x()) + std::abs(on_edge.y()), wheel._geometry().diamond_half, 1e-6);
    EXPECT_NEAR(wheel.hue, 0.58, 1e-12);
    release(wheel, {212, 140});
    EXPECT_EQ(wheel._drag_mode, "");
    EXPECT_EQ(changes.size(), 4);  // press, two moves, release

    // From the ring through the centre: the hue keeps following the angle.
    changes.clear();
    press(wheel, {112, 12});
    EXPECT_NEAR(wheel.hue, 0.25, 1e-9);
    // One pixel right of the centre gives a defined angle of 0, although the point lies inside the
    // diamond.
    move(wheel, {113, 112});
    EXPECT_NEAR(wheel.hue, 0.0, 1e-9);
    move(wheel, {112, 200});
    EXPECT_NEAR(wheel.hue, 0.75, 1e-9);
    move(wheel, {112, 200});  // unchanged still reports
    // The release applies its own position too: straight left is 180 degrees, hue 0.5.
    release(wheel, {20, 112});
    EXPECT_NEAR(wheel.hue, 0.5, 1e-9);
    // Left over from the first drag, which ended on the lower right edge, where s is 1.
    EXPECT_NEAR(wheel.saturation, 1.0, 1e-9);
    EXPECT_EQ(changes.size(), 5);

    // Moves after the release, and presses of other buttons, do nothing.
    changes.clear();
    move(wheel, {112, 112});
    send_mouse(wheel, QEvent::MouseButtonPress, {112, 112}, Qt::RightButton);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_NEAR(wheel.hue, 0.5, 1e-9);
}

TEST(HsvWheel, SetColorIsSilentAndKeepsAlphaForPointerChanges) {
    HsvWheel wheel;
    wheel.resize(224, 224);
    QSignalSpy changes(&wheel, &HsvWheel::color_changed);
    // A grey has no hue of its own, so the wheel settles on 0.
    wheel.set_color(QColor(128, 128, 128));
    EXPECT_EQ(wheel.hue, 0.0);
    EXPECT_EQ(wheel.saturation, 0.0);
    wheel.set_color(QColor(0, 0, 255, 64));
    EXPECT_NEAR(wheel.hue, 2.0 / 3.0, 1e-4);
    // An invalid colour is ignored: the blue hue and the alpha of 64 stay.
    wheel.set_color(QColor());
    EXPECT_NEAR(wheel.hue, 2.0 / 3.0, 1e-4);
    EXPECT_NEAR(wheel.alpha, 64 / 255.0, 1e-4);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(wheel.color().rgba(), QColor(0, 0, 255, 64).rgba());

    // The ring changes only the hue, so blue becomes pure red and the reported colour carries the
    // alpha of 64.
    press(wheel, {219, 112});
    ASSERT_EQ(changes.size(), 1);
    const QColor reported = changes[0].at(0).value<QColor>();
    EXPECT_EQ(reported.alpha(), 64);
    EXPECT_EQ(reported.rgb(), QColor(255, 0, 0).rgb());
}

TEST(HsvWheel, RebuildsImagesOnlyForSizeAndHueChanges) {
    HsvWheel wheel;
    wheel.resize(224, 224);
    wheel._rebuild_cache();
    EXPECT_EQ(wheel.ring_builds, 1);
    EXPECT_EQ(wheel.field_builds, 1);
    EXPECT_EQ(wheel._ring_image.size(), QSize(214, 214));
    // The diamond is 2 * 57.502 = 115.004 pixels across, so its image needs 116.
    EXPECT_EQ(wheel._field_image.size(), QSize(116, 116));
    EXPECT_EQ(wheel._ring_image.format(), QImage::Format_ARGB32_Premultiplied);

    // A saturation/value drag rebuilds nothing.
    press(wheel, {130, 112});
    move(wheel, {140, 100});
    release(wheel, {140, 100});
    wheel._rebuild_cache();
    EXPECT_EQ(wheel.ring_builds, 1);
    EXPECT_EQ(wheel.field_builds, 1);

    // A hue drag rebuilds the diamond only.
    press(wheel, {219, 112});
    // Rebuilding after both the press (hue 0) and the move (hue 0.25) gives each hue its own
    // build, taking the count from 1 to 3.
    wheel._rebuild_cache();
    move(wheel, {112, 12});
    wheel._rebuild_cache();
    EXPECT_EQ(wheel.ring_builds, 1);
    EXPECT_EQ(wheel.field_builds, 3);
    release(wheel, {112, 12});

    // A resize rebuilds both.
    wheel.resize(300, 300);
    wheel._rebuild_cache();
    EXPECT_EQ(wheel.ring_builds, 2);
    // The release left the hue at 0.25, so this fourth build is due to the new size alone.
    EXPECT_EQ(wheel.field_builds, 4);
    EXPECT_EQ(wheel._ring_image.size(), QSize(290, 290));
}

TEST(HsvWheel, RingIsRedAtThreeOClockAndGreenAHundredTwentyDegreesCounterClockwise) {
    HsvWheel wheel;
    wheel.resize(224, 224);
    wheel.set_color(QColor(255, 0, 0));
    wheel._rebuild_cache();
    const QImage& ring = wheel._ring_image;
    const double c = (ring.width() - 1) / 2.0;
    // Halfway across the ring's width, about 96.8 pixels out, away from both edges.
    const double r = 107 - 20.33 / 2;
    auto at = [&](double degrees) {
        const double a = degrees * std::acos(-1.0) / 180.0;
        // Image rows grow downwards, so the sine is subtracted to make positive degrees run
        // counterclockwise.
        return ring.pixelColor(qRound(c + std::cos(a) * r), qRound(c - std::sin(a) * r));
    };
    const QColor red = at(0);
    EXPECT_EQ(red.red(), 255);
    EXPECT_EQ(red.green(), 0);
    // The centre of 106.5 rounds to row 107, half a pixel below the axis. That is about 0.3
    // degrees past red, enough for a trace of blue.
    EXPECT_LE(red.blue(), 2);
    const QColor green = at(120);
    EXPECT_EQ(green.green(), 255);
    EXPECT_LT(green.red(), 12);
    EXPECT_LE(green.blue(), 2);
    EXPECT_EQ(ring.pixelColor(qRound(c), qRound(c)).alpha(), 0);  // the middle stays clear

    // The diamond of a red hue: right corner the pure hue, top white, left black.
    const QImage& field = wheel._field_image;
    const int f = field.width();
    // Sampled just inside the corner. One pixel shifts saturation and value by about 255 / 115 =
    // 2.2 levels, hence the loose limits.
    EXPECT_GT(field.pixelColor(f - 2, f / 2).red(), 245);
    EXPECT_LT(field.pixelColor(f - 2, f / 2).green(), 8);
    // Blue tells white from red here, since a red hue has blue only where saturation is low.
    EXPECT_GT(field.pixelColor(f / 2, 1).blue(), 245);
    EXPECT_LT(field.pixelColor(1, f / 2).red(), 8);
    EXPECT_EQ(field.pixelColor(0, 0).alpha(), 0);
}

TEST(HsvWheel, PaintsWithTheCachedImages) {
    HsvWheel wheel;
    wheel.resize(224, 224);
    // grab() paints the widget without showing it, so the images must be built by the paint path
    // itself.
    const QImage shot = wheel.grab().toImage();
    EXPECT_EQ(wheel.ring_builds, 1);
    const QColor ring_right = shot.pixelColor(112 + 106 - 10, 112);
    float h = 0, s = 0, v = 0;
    ring_right.getHsvF(&h, &s, &v);
    // Hue wraps round, so 0.99 is as close to red as 0.01; the smaller distance is the one to
    // test.
    EXPECT_LT(std::min(h, 1.0f - h), 0.02f);  // hue 0 at 3 o'clock
    EXPECT_GT(s, 0.9f);
}

}  // namespace
}  // namespace ov
