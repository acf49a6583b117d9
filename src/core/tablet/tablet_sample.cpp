/*
 * Turns Qt pointer events into plain brush input. Pen readings that are not finite become zero
 * before they are scaled or limited, so no NaN or infinity gets into a sample.
 */
#include "core/tablet/tablet_sample.h"

#include <QPointingDevice>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

namespace {

double finite_or_zero(double value) { return std::isfinite(value) ? value : 0.0; }

// Qt reports each tilt in degrees, -60..60.
constexpr double MAX_TILT_DEGREES = 60.0;
// A touching pen never reports zero pressure; a release may.
constexpr double MIN_CONTACT_PRESSURE = 0.001;

}  // namespace

TabletSample tablet_sample(const QTabletEvent& event) {
    TabletSample sample;

    sample.pressure = std::clamp(finite_or_zero(event.pressure()), 0.0, 1.0);
    // A NaN or negative pressure is already zero here, so a press or move carrying one also
    // becomes 0.001.
    if (sample.pressure == 0.0 && event.type() != QEvent::TabletRelease) sample.pressure = MIN_CONTACT_PRESSURE;

    const double x_tilt = finite_or_zero(event.xTilt());
    const double y_tilt = finite_or_zero(event.yTilt());
    // Tilts of 30 and 40 give hypot 50 and 50 / 60 = 0.83; 60 and 60 give about 84.9, limited to
    // 1.
    sample.tilt_amount = std::clamp(std::hypot(x_tilt, y_tilt) / MAX_TILT_DEGREES, 0.0, 1.0);
    sample.tilt_angle = sample.tilt_amount > 0.0 ? std::atan2(y_tilt, x_tilt) * (180.0 / std::numbers::pi) : 0.0;

    sample.rotation = finite_or_zero(event.rotation());

    const QPointingDevice* device = event.pointingDevice();
    const QString name = device ? device->name() : QString();
    // A nameless device still needs a name other than "mouse", or is_mouse() could not tell it
    // apart.
    sample.device = name.isEmpty() ? QStringLiteral("tablet") : name;
    return sample;
}

TabletSample mouse_sample() { return TabletSample{}; }

QPointF event_position(const QSinglePointEvent& event) { return event.position(); }

bool has_modifier(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifier flag) {
    return (modifiers.toInt() & static_cast<int>(flag)) != 0;
}

}  // namespace ov
