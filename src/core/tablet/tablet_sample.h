#pragma once
// The pen state one input packet carries, as the brush engine and the canvas read it.

#include <QPointF>
#include <QString>
#include <Qt>

class QSinglePointEvent;
class QTabletEvent;

namespace ov {

struct TabletSample {
    double pressure = 1.0;     // 0..1; 1.0 for the mouse
    double tilt_amount = 0.0;  // 0..1: how far the pen leans, hypot(x tilt, y tilt) / 60
    double tilt_angle = 0.0;   // degrees, atan2(y tilt, x tilt); 0 for an upright pen
    double rotation = 0.0;     // barrel rotation in degrees; 0 when unavailable
    QString device = QStringLiteral("mouse");

    // "mouse" in any letter case is the mouse; every other name is a pen.
    bool is_mouse() const { return device.compare(QLatin1String("mouse"), Qt::CaseInsensitive) == 0; }

    bool operator==(const TabletSample&) const = default;
};

TabletSample tablet_sample(const QTabletEvent& event);
TabletSample mouse_sample();

// The event's position in the receiving widget's coordinates.
QPointF event_position(const QSinglePointEvent& event);

bool has_modifier(Qt::KeyboardModifiers modifiers, Qt::KeyboardModifier flag);

}  // namespace ov
