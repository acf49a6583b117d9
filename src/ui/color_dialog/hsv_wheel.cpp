/*
 * Turns pointer positions into hue, saturation and value, and paints the ring, the diamond and
 * their two markers. A press chooses the zone and stores it in _drag_mode, which then steers each
 * move until the release, wherever the pointer goes. Each such update stores the new fractions,
 * asks for a repaint and emits the colour. Painting first brings the cached images up to date,
 * then draws the markers on top. Hit testing and painting both derive their measures from the
 * current widget size through _geometry, so they agree after a resize.
 */
#include "ui/color_dialog/hsv_wheel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace ov {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double clamp_unit(double v) { return std::clamp(v, 0.0, 1.0); }

// An opaque pixel of hue h in [0, 1), saturation s and value v; the image
// loops call it for every pixel, so it skips QColor.
QRgb hsv_pixel(double h, double s, double v) {
    // The whole part of h * 6 picks one of six sectors and f is the position inside it. For h =
    // 0.25, s = 1, v = 1: h6 is 1.5, the sector is 1, f and q are 0.5 and p is 0, which gives
    // (128, 255, 0). Sector 0 keeps the initial r, g and b.
    const double h6 = h * 6.0;
    const double sector = std::floor(h6);
    const double f = h6 - sector;
    const double p = v * (1.0 - s), q = v * (1.0 - s * f), t = v * (1.0 - s * (1.0 - f));
    double r = v, g = t, b = p;
    switch (static_cast<int>(sector) % 6) {
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        case 5:
            r = v, g = p, b = q;
            break;
        default:
            break;
    }
    const auto byte = [](double c) { return static_cast<int>(std::lround(c * 255.0)); };
    return qRgb(byte(r), byte(g), byte(b));
}

}  // namespace

HsvWheel::HsvWheel(QWidget* parent) : QWidget(parent) {
    setMinimumSize(224, 224);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMouseTracking(true);
    setAttribute(Qt::WA_TabletTracking, true);
    setToolTip(QStringLiteral("Outer ring: hue. Inner diamond: saturation and brightness."));
}

void HsvWheel::set_color(const QColor& color) {
    if (!color.isValid()) return;
    float h = 0, s = 0, v = 0, a = 0;
    color.getHsvF(&h, &s, &v, &a);
    hue = h < 0 ? 0.0 : clamp_unit(h);
    saturation = clamp_unit(s);
    value = clamp_unit(v);
    alpha = clamp_unit(a);
    update();
}

QColor HsvWheel::color() const {
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(saturation), static_cast<float>(value),
                            static_cast<float>(alpha));
}

HsvWheel::Geometry HsvWheel::_geometry() const {
    Geometry g;
    // A 224 x 224 widget gives side 214, outer 107, ring_width 20.33, gap 5.35, inner 81.32 and
    // diamond_half about 57.5. The lower bounds keep the diamond's size positive: at side 48 the
    // radius 24 less 14 and 5 still leaves an inner radius of 5.
    g.side = std::max(48.0, static_cast<double>(std::min(width(), height())) - 10.0);
    g.outer = g.side * 0.5;
    g.ring_width = std::max(14.0, g.side * 0.095);
    g.gap = std::max(5.0, g.side * 0.025);
    g.inner = g.outer - g.ring_width - g.gap;
    g.diamond_half = g.inner / std::numbers::sqrt2;
    g.centre = QPointF(width() * 0.5, height() * 0.5);
    return g;
}

std::pair<double, double> HsvWheel::_diamond_to_sv(double dx, double dy, double h) {
    // With y growing downwards, the right corner (h, 0) gives saturation 1 and value 1, the top
    // (0, -h) gives 0 and 1, the left gives 0 and 0, and the bottom gives 1 and 0. Clamping
    // absorbs offsets beyond the edges.
    return {clamp_unit((dx + dy) / (2.0 * h) + 0.5), clamp_unit((dx - dy) / (2.0 * h) + 0.5)};
}

double HsvWheel::wrap_hue(double turn) {
    // Subtracting the floor also handles negative turns: -0.25 becomes 0.75. A tiny negative turn
    // can round to exactly 1.0, which the next line folds back to 0.
    turn -= std::floor(turn);
    return turn >= 1.0 ? 0.0 : turn;
}

QPointF HsvWheel::_sv_to_diamond(double s, double v, double h) { return {(s + v - 1.0) * h, (s - v) * h}; }

QString HsvWheel::_classify_position(const QPointF& pos) const {
    const Geometry g = _geometry();
    const double dx = pos.x() - g.centre.x();
    const double dy = pos.y() - g.centre.y();
    const double r = std::hypot(dx, dy);
    // Both zones reach a few pixels past their painted edge to make them easier to hit. A point in
    // the gap or outside the ring belongs to neither.
    if (r >= g.outer - g.ring_width - 4.0 && r <= g.outer + 4.0) return QStringLiteral("hue");
    if (std::abs(dx) + std::abs(dy) <= g.diamond_half + 3.0) return QStringLiteral("sv");
    return QString();
}

void HsvWheel::_update_from_position(const QPointF& pos) {
    const Geometry g = _geometry();
    double dx = pos.x() - g.centre.x();
    double dy = pos.y() - g.centre.y();
    if (_drag_mode == QLatin1String("hue")) {
        // Negating dy makes hue grow anticlockwise from the right: straight up is a quarter turn,
        // 0.25, and straight left is 0.5.
        hue = HsvWheel::wrap_hue(std::atan2(-dy, dx) / kTwoPi);
        // No valid hue is near -1, so the next paint redraws the diamond even after a very small
        // change.
        _field_hue = -1.0;
    } else if (_drag_mode == QLatin1String("sv")) {
        const double l1 = std::abs(dx) + std::abs(dy);
        if (l1 > g.diamond_half) {
            // Outside the diamond the offset shrinks towards the centre until it meets the edge.
            // With a half-diagonal of 50, (80, 20) has length 100 and becomes (40, 10), giving
            // saturation 1 and value 0.8.
            const double k = g.diamond_half / l1;
            dx *= k;
            dy *= k;
        }
        std::tie(saturation, value) = _diamond_to_sv(dx, dy, g.diamond_half);
    } else {
        return;
    }
    update();
    Q_EMIT color_changed(color());
}

void HsvWheel::_rebuild_cache() {
    const Geometry g = _geometry();
    const int ring_side = std::max(1, static_cast<int>(std::ceil(2.0 * g.outer)));
    // The ring shows each hue at full strength, so only a new size makes it stale.
    if (ring_side != _cache_side || _ring_image.isNull()) {
        _cache_side = ring_side;
        ++ring_builds;
        _ring_image = QImage(ring_side, ring_side, QImage::Format_ARGB32_Premultiplied);
        _ring_image.fill(Qt::transparent);
        const double c = (ring_side - 1) / 2.0;
        const double r_in = g.outer - g.ring_width;
        const double r_in2 = r_in * r_in, outer2 = g.outer * g.outer;
        for (int y = 0; y < ring_side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(_ring_image.scanLine(y));
            // Rows run downwards, so this flips the sign to match the angle used for pointer
            // input.
            const double dy = c - y;
            for (int x = 0; x < ring_side; ++x) {
                const double dx = x - c;
                const double r2 = dx * dx + dy * dy;
                // Comparing squared radii spares the pixels outside the ring the costly angle
                // calculation; they stay transparent.
                if (r2 < r_in2 || r2 > outer2) continue;
                const double h = HsvWheel::wrap_hue(std::atan2(dy, dx) / kTwoPi);
                line[x] = hsv_pixel(h, 1.0, 1.0);
            }
        }
        _field_hue = -1.0;
    }
    const int field_side = std::max(2, static_cast<int>(std::ceil(2.0 * g.diamond_half)));
    // A hue difference of up to 0.00001 keeps the present diamond. Saturation and value only move
    // the marker, so they never cause a rebuild.
    if (_field_image.width() != field_side || _field_image.height() != field_side ||
        std::abs(_field_hue - hue) > 0.00001) {
        ++field_builds;
        _field_image = QImage(field_side, field_side, QImage::Format_ARGB32_Premultiplied);
        _field_image.fill(Qt::transparent);
        const double h = field_side / 2.0;
        for (int y = 0; y < field_side; ++y) {
            auto* line = reinterpret_cast<QRgb*>(_field_image.scanLine(y));
            // The half pixel measures from pixel centres, which keeps the diamond symmetric about
            // the middle of the image.
            const double dy = y - h + 0.5;
            for (int x = 0; x < field_side; ++x) {
                const double dx = x - h + 0.5;
                if (std::abs(dx) + std::abs(dy) > h) continue;
                const auto [s, v] = _diamond_to_sv(dx, dy, h);
                // These pixels are opaque, so they can go into the premultiplied image unchanged.
                line[x] = hsv_pixel(hue, s, v);
            }
        }
        _field_hue = hue;
    }
}

void HsvWheel::paintEvent(QPaintEvent*) {
    // This must come before the drawing, as the images may still be null or belong to an earlier
    // size or hue.
    _rebuild_cache();
    const Geometry g = _geometry();
    const QPointF c = g.centre;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Image sides are rounded up to whole pixels while the target rectangles are fractional, so
    // the images are scaled slightly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(c.x() - g.outer, c.y() - g.outer, 2 * g.outer, 2 * g.outer), _ring_image);
    const double d = g.diamond_half;
    painter.drawImage(QRectF(c.x() - d, c.y() - d, 2 * d, 2 * d), _field_image);

    QPainterPath outline;
    outline.moveTo(c.x(), c.y() - d);
    outline.lineTo(c.x() + d, c.y());
    outline.lineTo(c.x(), c.y() + d);
    outline.lineTo(c.x() - d, c.y());
    outline.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(245, 245, 245, 175), 1.0));
    painter.drawPath(outline);

    const double ring_mid = g.outer - g.ring_width / 2.0;
    const double angle = hue * kTwoPi;
    // Subtracting the sine mirrors the pointer mapping, so the marker sits where a click would
    // pick this hue.
    const QPointF hue_point(c.x() + std::cos(angle) * ring_mid, c.y() - std::sin(angle) * ring_mid);
    // A wide dark stroke under a narrower white one keeps the marker visible on light and dark
    // colours.
    painter.setPen(QPen(QColor(QStringLiteral("#101216")), 4.5));
    painter.drawEllipse(hue_point, 6.0, 6.0);
    painter.setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 2.0));
    painter.drawEllipse(hue_point, 6.0, 6.0);

    const QPointF sv_point = c + _sv_to_diamond(saturation, value, d);
    painter.setPen(QPen(QColor(QStringLiteral("#090B0D")), 4.0));
    painter.drawEllipse(sv_point, 5.5, 5.5);
    painter.setPen(QPen(QColor(QStringLiteral("#FFFFFF")), 1.6));
    painter.drawEllipse(sv_point, 5.5, 5.5);
}

void HsvWheel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The zone is fixed here for the whole drag, so a hue drag that strays over the diamond still
    // changes only the hue.
    _drag_mode = _classify_position(event->position());
    if (_drag_mode.isEmpty()) {
        QWidget::mousePressEvent(event);
        return;
    }
    _update_from_position(event->position());
    event->accept();
}

void HsvWheel::mouseMoveEvent(QMouseEvent* event) {
    // Mouse tracking delivers moves with no button held; without a drag they must not change the
    // colour.
    if (_drag_mode.isEmpty()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    _update_from_position(event->position());
    event->accept();
}

void HsvWheel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _drag_mode.isEmpty()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The last position has to be applied before the mode is cleared, since an empty mode makes
    // the update do nothing.
    _update_from_position(event->position());
    _drag_mode.clear();
    event->accept();
}

}  // namespace ov
