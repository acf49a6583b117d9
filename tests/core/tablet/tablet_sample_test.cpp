/*
 * Checks how a pen or mouse event is turned into a TabletSample, the record of pressure, tilt,
 * rotation and device name. A table of pen states goes through make_tablet_event and then
 * tablet_sample, and each result is compared with expected numbers. Separate tests cover the
 * fallback device name, the fixed mouse sample, the choice of local over global coordinates and
 * the modifier query. The tests share no state, so they can run in any order.
 */
#include "core/tablet/tablet_sample.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>
#include <cmath>
#include <limits>

#include "support/tablet_events.h"

namespace ov {
namespace {

// NaN compares unequal even to itself, so it appears below only as an input; the wanted values are
// finite.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One row holds the raw pen input first, then the want_ values that the sample must show. Rows are
// filled by position, so a new field must go into each row at the same place.
struct SampleCase {
    const char* name;
    QEvent::Type type;
    double pressure;
    float x_tilt;
    float y_tilt;
    double rotation;
    double want_pressure;
    double want_tilt_amount;
    double want_tilt_angle;
    double want_rotation;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SampleCase. Failures then show the row name instead of raw bytes.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class TabletSampleTest : public ::testing::TestWithParam<SampleCase> {};

TEST_P(TabletSampleTest, ReadsPenState) {
    const SampleCase& c = GetParam();
    test::PenState pen;
    pen.pressure = c.pressure;
    pen.x_tilt = c.x_tilt;
    pen.y_tilt = c.y_tilt;
    pen.rotation = c.rotation;
    const auto event = test::make_tablet_event(c.type, {5, 5}, {5, 5}, Qt::LeftButton, Qt::LeftButton, pen);

    const TabletSample sample = tablet_sample(*event);
    EXPECT_DOUBLE_EQ(sample.pressure, c.want_pressure);
    EXPECT_DOUBLE_EQ(sample.tilt_amount, c.want_tilt_amount);
    EXPECT_DOUBLE_EQ(sample.tilt_angle, c.want_tilt_angle);
    EXPECT_DOUBLE_EQ(sample.rotation, c.want_rotation);
    // The table sets no device, so this name comes from the default PenState.
    EXPECT_EQ(sample.device, QStringLiteral("pen"));
    EXPECT_FALSE(sample.is_mouse());
}

// Pressure is capped at 1 and, for press and move, raised to at least 0.001, so a touching pen
// still counts; NaN acts like zero, and a release may reach 0. Tilt amount is the length of the
// tilt vector over 60, capped at 1: (30, 30) gives 42.43 / 60 = 0.7071. The angle is atan2(y, x)
// in degrees, so (0, -30) gives -90.
INSTANTIATE_TEST_SUITE_P(
    Cases, TabletSampleTest,
    ::testing::Values(SampleCase{"MovePressureKept", QEvent::TabletMove, 0.25, 0, 0, 0, 0.25, 0, 0, 0},
                      SampleCase{"TouchingZeroPressure", QEvent::TabletPress, 0.0, 0, 0, 0, 0.001, 0, 0, 0},
                      SampleCase{"MoveZeroPressure", QEvent::TabletMove, 0.0, 0, 0, 0, 0.001, 0, 0, 0},
                      SampleCase{"NaNPressure", QEvent::TabletPress, NaN, 0, 0, 0, 0.001, 0, 0, 0},
                      SampleCase{"NegativePressure", QEvent::TabletMove, -0.3, 0, 0, 0, 0.001, 0, 0, 0},
                      SampleCase{"ReleaseZeroPressure", QEvent::TabletRelease, 0.0, 0, 0, 0, 0.0, 0, 0, 0},
                      SampleCase{"ReleaseNaNPressure", QEvent::TabletRelease, NaN, 0, 0, 0, 0.0, 0, 0, 0},
                      SampleCase{"PressureAboveOne", QEvent::TabletMove, 1.7, 0, 0, 0, 1.0, 0, 0, 0},
                      SampleCase{"TiltFullRight", QEvent::TabletMove, 0.5, 60, 0, 0, 0.5, 1.0, 0.0, 0},
                      SampleCase{"TiltDiagonal", QEvent::TabletMove, 0.5, 30, 30, 0, 0.5, 0.7071067811865476, 45.0, 0},
                      SampleCase{"TiltClamped", QEvent::TabletMove, 0.5, 60, 60, 0, 0.5, 1.0, 45.0, 0},
                      SampleCase{"TiltUp", QEvent::TabletMove, 0.5, 0, -30, 0, 0.5, 0.5, -90.0, 0},
                      SampleCase{"TiltLeft", QEvent::TabletMove, 0.5, -60, 0, 0, 0.5, 1.0, 180.0, 0},
                      SampleCase{"RotationKept", QEvent::TabletMove, 0.5, 0, 0, -37.5, 0.5, 0, 0, -37.5},
                      SampleCase{"NaNRotation", QEvent::TabletMove, 0.5, 0, 0, NaN, 0.5, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A named stylus passes its name through unchanged, while a null name becomes "tablet".
TEST(TabletSample, DeviceNameOrTablet) {
    for (const auto& [name, want] : {std::pair{QStringLiteral("Wacom Pro Pen 3"), QStringLiteral("Wacom Pro Pen 3")},
                                     std::pair{QString(), QStringLiteral("tablet")}}) {
        const auto device = test::make_stylus_device(name);
        test::PenState pen;
        // PenState takes a raw pointer here, so device is declared before the event and outlives
        // it.
        pen.device = device.get();
        const auto event = test::make_tablet_event(QEvent::TabletMove, {}, {}, Qt::NoButton, Qt::NoButton, pen);
        const TabletSample sample = tablet_sample(*event);
        EXPECT_EQ(sample.device, want) << name.toStdString();
        EXPECT_FALSE(sample.is_mouse());
    }
}

TEST(TabletSample, MouseSample) {
    const TabletSample mouse = mouse_sample();
    EXPECT_EQ(mouse.pressure, 1.0);
    EXPECT_EQ(mouse.tilt_amount, 0.0);
    EXPECT_EQ(mouse.tilt_angle, 0.0);
    EXPECT_EQ(mouse.rotation, 0.0);
    EXPECT_EQ(mouse.device, QStringLiteral("mouse"));
    EXPECT_TRUE(mouse.is_mouse());

    // Only the device name changes in this copy, which shows that is_mouse() depends on it: letter
    // case is ignored, but the whole name must match.
    TabletSample named = mouse;
    named.device = QStringLiteral("MoUsE");
    EXPECT_TRUE(named.is_mouse());
    named.device = QStringLiteral("mouse pen");
    EXPECT_FALSE(named.is_mouse());
}

TEST(TabletSample, EventPositionIsWidgetLocal) {
    // The global position is offset by (100, 200), so picking the wrong coordinate fails. The
    // fractions would reveal rounding to whole pixels.
    const QMouseEvent mouse(QEvent::MouseMove, QPointF(3.5, 7.25), QPointF(3.5, 7.25), QPointF(103.5, 207.25),
                            Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(event_position(mouse), QPointF(3.5, 7.25));

    const auto tablet =
        test::make_tablet_event(QEvent::TabletMove, {12.75, 0.5}, {412.75, 300.5}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(event_position(*tablet), QPointF(12.75, 0.5));
}

// Two flags are combined so that the query must find one bit inside a larger set rather than
// compare the whole value.
TEST(TabletSample, HasModifier) {
    const Qt::KeyboardModifiers mods = Qt::ShiftModifier | Qt::AltModifier;
    EXPECT_TRUE(has_modifier(mods, Qt::ShiftModifier));
    EXPECT_TRUE(has_modifier(mods, Qt::AltModifier));
    EXPECT_FALSE(has_modifier(mods, Qt::ControlModifier));
    EXPECT_FALSE(has_modifier(Qt::NoModifier, Qt::ShiftModifier));
}

}  // namespace
}  // namespace ov
