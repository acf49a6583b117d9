/*
 * Draws a still picture of a brush: its tip with grain on the left, a sample stroke on the right,
 * and a line of text above and below. The work is split in two: brush_preview_marks turns a
 * BrushDesign and a width into plain geometry, colours and text, and paint_brush_preview draws
 * those marks without further decisions about the brush. Irregularity comes from
 * brush_preview_hash instead of a random generator, so equal input gives an equal picture and
 * repaints do not flicker. The widget merges partial value sets into its design and repaints.
 */
#include "ui/creative_panels/brush_design_preview.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/brushes/brush_presets.h"

namespace ov {

namespace {

// Also the base of the hole colour, so holes in a textured stroke take the tone of the backdrop.
const QColor BACKGROUND(0x15, 0x1A, 0x20);
const QColor FALLBACK_COLOR(0x2F, 0x7F, 0xD3);
const QColor CHECKER_ODD(0x20, 0x26, 0x2D);
const QColor CHECKER_EVEN(0x1A, 0x20, 0x26);
const QColor BORDER(0x3A, 0x44, 0x4E);
const QColor HEADER_TEXT(0xE8, 0xEF, 0xF4);
const QColor BOX_LABEL(0x8B, 0x98, 0xA3);
const QColor STROKE_NOTE(0x93, 0xA1, 0xAC);
const QColor FOOTER_TEXT(0xAE, 0xB9, 0xC2);
// The two box fills are translucent, so the checker pattern shows through them.
const QColor TIP_BOX(9, 13, 17, 115);
const QColor STROKE_BOX(9, 13, 17, 105);
const QColor TIP_EDGE(235, 247, 252, 180);
constexpr int CHECKER = 12;

// The lower bound is applied last, so it wins if the bounds cross. A NaN comes out as hi, because
// the comparison in std::min then keeps its first argument.
double clamped(double value, double lo, double hi) { return std::max(lo, std::min(hi, value)); }

// The preset fields the preview reads; an unknown preset carries none of them.
struct PresetLook {
    // These defaults are what an unknown preset name is drawn with: a round, opaque tip without
    // texture.
    QString kind = QStringLiteral("line");
    QString stamp = QStringLiteral("star");
    QString texture;
    double opacity = 1.0;
    double pressure_gamma = 0.8;
};

PresetLook preset_look(const QString& name) {
    PresetLook look;
    if (const BrushSpec* spec = find_brush_preset(name)) {
        look.kind = spec->kind_name();
        look.stamp = spec->stamp_or("star");
        look.texture = spec->texture_or("");
        look.opacity = spec->opacity;
        look.pressure_gamma = spec->pressure_gamma;
    }
    return look;
}

// The "soft" test is a substring match and comes first, so it takes any kind containing that word.
// A stamp other than leaf is drawn as a star, and an unknown kind as a circle.
BrushTipShape tip_shape(const PresetLook& look) {
    if (look.kind.contains(QLatin1String("soft"))) return BrushTipShape::soft_disc;
    if (look.kind == QLatin1String("marker")) return BrushTipShape::marker;
    if (look.kind == QLatin1String("stamp"))
        return look.stamp == QLatin1String("leaf") ? BrushTipShape::leaf : BrushTipShape::star;
    return BrushTipShape::circle;
}

// The tip outline of radius r centred on the origin.
QPainterPath tip_outline(BrushTipShape shape, double r) {
    QPainterPath path;
    switch (shape) {
        case BrushTipShape::marker:
            // A flat bar as wide as the other tips but 0.84 r high; for r = 10 that is 20 by 8.4.
            path.addRoundedRect(QRectF(-r, -0.42 * r, 2.0 * r, 0.84 * r), 0.18 * r, 0.18 * r);
            break;
        case BrushTipShape::leaf:
            path.moveTo(0.0, -r);
            path.cubicTo(r, -0.45 * r, 0.8 * r, 0.65 * r, 0.0, r);
            path.cubicTo(-0.8 * r, 0.65 * r, -r, -0.45 * r, 0.0, -r);
            path.closeSubpath();
            break;
        case BrushTipShape::star:
            // Ten points 36 degrees apart, starting straight up because y grows downwards. Even
            // ones lie on the radius and odd ones at 0.42 of it: for r = 10 the tips are at 10 and
            // the notches at 4.2.
            for (int k = 0; k < 10; ++k) {
                const double angle = -std::numbers::pi / 2.0 + k * std::numbers::pi / 5.0;
                const double distance = k % 2 == 0 ? r : 0.42 * r;
                const QPointF point(distance * std::cos(angle), distance * std::sin(angle));
                if (k == 0) {
                    path.moveTo(point);
                } else {
                    path.lineTo(point);
                }
            }
            path.closeSubpath();
            break;
        case BrushTipShape::circle:
        case BrushTipShape::soft_disc:
            path.addEllipse(QPointF(0.0, 0.0), r, r);
            break;
    }
    return path;
}

// Texture names not listed here get dots.
GrainMarkShape grain_shape(const QString& key) {
    if (key == QLatin1String("bristle") || key == QLatin1String("crosshatch")) return GrainMarkShape::dash;
    if (key == QLatin1String("paper") || key == QLatin1String("canvas")) return GrainMarkShape::bar;
    return GrainMarkShape::dot;
}

// The grain grid over the outline's bounds, in unrotated coordinates.
void lay_grain(BrushPreviewMarks& marks, double strength, double scale) {
    // The caller must have set grain_rect and texture already; both are read from the marks.
    const QRectF bounds = marks.grain_rect;
    // Grid step in pixels: 9 at scale 1 and 36 at scale 4. Scale 0.25 would give 2.25 and is
    // raised to 3, which bounds the number of marks.
    const double g = std::max(3.0, 9.0 * clamped(scale, 0.25, 4.0));
    marks.grain_step = g;
    // Strength 1 gives alpha 105 and the top strength 2 gives 210, so the grain stays translucent.
    marks.grain_alpha = static_cast<int>(std::floor(210.0 * clamped(strength, 0.05, 2.0) / 2.0));
    marks.grain_shape = grain_shape(marks.texture);
    // The two extra columns carry the grid past the right edge: 60 px at step 9 gives 6 + 2 = 8
    // columns, the last starting at 63. Rows work the same way.
    marks.grain_columns = std::max(1, static_cast<int>(std::floor(bounds.width() / g)) + 2);
    marks.grain_rows = std::max(1, static_cast<int>(std::floor(bounds.height() / g)) + 2);
    marks.grain_marks.reserve(static_cast<std::size_t>(marks.grain_columns) * marks.grain_rows);
    for (int row = 0; row < marks.grain_rows; ++row) {
        for (int col = 0; col < marks.grain_columns; ++col) {
            // The running index seeds the hash, and salts 1, 2 and 3 give separate draws for x, y
            // and radius. A different column count renumbers the marks and so changes the pattern.
            const int n = row * marks.grain_columns + col;
            GrainMark mark;
            // Each mark moves by up to 0.325 of a step either way, enough to hide the grid without
            // leaving its neighbourhood.
            mark.at = QPointF(bounds.left() + col * g + (brush_preview_hash(n, 1) - 0.5) * 0.65 * g,
                              bounds.top() + row * g + (brush_preview_hash(n, 2) - 0.5) * 0.65 * g);
            // Dots alone have a radius, 0.08 to 0.20 of the step: 0.72 to 1.8 px at step 9. Dashes
            // and bars take their size from the step when drawn.
            if (marks.grain_shape == GrainMarkShape::dot)
                mark.radius = std::max(0.65, g * (0.08 + 0.12 * brush_preview_hash(n, 3)));
            marks.grain_marks.push_back(mark);
        }
    }
}

QString percent_text(double fraction) { return QString::number(fraction * 100.0, 'f', 0); }

void draw_elided(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    // Measured with the painter's current font, so a font must be set before the call. Very narrow
    // rectangles are treated as 40 px wide, which leaves some letters before the ellipsis.
    const QString shown = painter.fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, rect.width()));
    painter.drawText(rect, flags, shown);
}

void draw_grain(QPainter& painter, const BrushPreviewMarks& marks) {
    if (marks.grain_marks.empty()) return;
    // Keeps the clip and the rotation below from reaching the stroke and text drawn later.
    painter.save();
    // The outline is already rotated and in widget coordinates, so the clip has to be set before
    // the painter itself is rotated.
    painter.setClipPath(marks.tip_outline);
    const QPointF centre = marks.grain_rect.center();
    // Moving to the centre, rotating and moving back turns the grid about its own middle, in line
    // with the tip.
    painter.translate(centre);
    painter.rotate(marks.tip_rotation);
    painter.translate(-centre);
    const QColor ink(15, 20, 25, marks.grain_alpha);
    const double g = marks.grain_step;
    if (marks.grain_shape == GrainMarkShape::dash) {
        painter.setPen(QPen(ink, std::max(0.7, 0.12 * g)));
        painter.setBrush(Qt::NoBrush);
        for (const GrainMark& mark : marks.grain_marks)
            painter.drawLine(QPointF(mark.at.x() - 0.35 * g, mark.at.y()),
                             QPointF(mark.at.x() + 0.35 * g, mark.at.y() + 0.18 * g));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        const double bar_width = std::max(1.0, 0.12 * g);
        const double bar_height = std::max(1.0, 0.45 * g);
        for (const GrainMark& mark : marks.grain_marks) {
            if (marks.grain_shape == GrainMarkShape::bar) {
                painter.drawRect(QRectF(mark.at.x(), mark.at.y(), bar_width, bar_height));
            } else {
                painter.drawEllipse(mark.at, mark.radius, mark.radius);
            }
        }
    }
    painter.restore();
}

void draw_tip(QPainter& painter, const BrushPreviewMarks& marks) {
    if (marks.tip_shape == BrushTipShape::soft_disc) {
        // The radius equals that of the soft outline, so the fade reaches zero exactly at its
        // edge.
        QRadialGradient gradient(marks.tip_centre, 0.52 * marks.tip_diameter);
        // Fading to the same colour at alpha 0 keeps the hue all the way out.
        QColor clear = marks.tip_color;
        clear.setAlpha(0);
        gradient.setColorAt(0.0, marks.tip_color);
        gradient.setColorAt(1.0, clear);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawPath(marks.tip_outline);
        // The soft tip has neither edge line nor grain; brush_preview_marks lays no grain for it
        // either.
        return;
    }
    painter.setPen(QPen(TIP_EDGE, 1.0));
    painter.setBrush(marks.tip_color);
    painter.drawPath(marks.tip_outline);
    draw_grain(painter, marks);
}

void draw_stroke(QPainter& painter, const BrushPreviewMarks& marks) {
    // Each segment runs from the previous sample to this one with this one's width and alpha, so
    // sample 0 serves just as the starting point. Fewer than two samples draw nothing.
    for (std::size_t i = 1; i < marks.samples.size(); ++i) {
        const BrushStrokeSample& sample = marks.samples[i];
        QColor ink = marks.stroke_color;
        ink.setAlphaF(static_cast<float>(sample.alpha));
        painter.setPen(QPen(ink, sample.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawLine(marks.samples[i - 1].point, sample.point);
        if (sample.hole) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(marks.hole_color);
            painter.drawEllipse(sample.point, sample.hole_radius, sample.hole_radius);
        }
    }
}

}  // namespace

// Copies the fields that are set and leaves the others as they were, so a caller can send just
// what changed. Nothing is clamped here; limits are applied when the marks are computed.
void apply_design_values(BrushDesign& d, const BrushDesignValues& v) {
    auto take = [](auto& field, const auto& value) {
        if (value) field = *value;
    };
    take(d.preset, v.preset);
    take(d.size, v.size);
    take(d.color, v.color);
    take(d.brush_opacity, v.brush_opacity);
    take(d.flow, v.flow);
    take(d.spacing, v.spacing);
    take(d.streamline, v.streamline);
    take(d.scatter, v.scatter);
    take(d.rotation_jitter, v.rotation_jitter);
    take(d.follow, v.follow);
    take(d.size_jitter, v.size_jitter);
    take(d.opacity_jitter, v.opacity_jitter);
    take(d.tilt_influence, v.tilt_influence);
    take(d.texture, v.texture);
    take(d.texture_scale, v.texture_scale);
    take(d.texture_strength, v.texture_strength);
    take(d.texture_contrast, v.texture_contrast);
    take(d.texture_rotation, v.texture_rotation);
    take(d.pressure_curve, v.pressure_curve);
    take(d.pressure_smoothing, v.pressure_smoothing);
    take(d.size_pressure, v.size_pressure);
    take(d.opacity_pressure, v.opacity_pressure);
    take(d.minimum_size, v.minimum_size);
    take(d.minimum_opacity, v.minimum_opacity);
    take(d.start_taper, v.start_taper);
    take(d.end_taper, v.end_taper);
    take(d.taper_length, v.taper_length);
    take(d.pressure_sensitivity, v.pressure_sensitivity);
}

// Sine-based noise from 0 up to but not including 1, fixed for a given n and salt. Callers use a
// different salt for each property, so that size and opacity, for instance, do not vary in step.
double brush_preview_hash(int n, int salt) {
    const double v = std::sin((n + 1.0) * 12.9898 + salt * 78.233) * 43758.5453;
    // Subtracting the floor keeps negative values in range too: -0.25 becomes 0.75.
    const double f = v - std::floor(v);
    // A tiny negative v would round up to exactly 1.
    return f < 1.0 ? f : std::nextafter(1.0, 0.0);
}

// Works out the whole picture without a painter. Most numbers are clamped first, so an extreme
// design still gives a drawable preview. Order matters inside: the texture and the tip outline
// must be known before the grain, and the boxes before what is placed in them.
BrushPreviewMarks brush_preview_marks(const BrushDesign& design, int width) {
    BrushPreviewMarks m;
    const QRect r(1, 1, width - 2, BRUSH_PREVIEW_HEIGHT - 2);
    m.inner = r;

    const QString preset = design.preset.isEmpty() ? QStringLiteral("Pencil Rough") : design.preset;
    const PresetLook look = preset_look(preset);
    // The design's own texture wins over the preset's. If both are empty the brush is smooth: no
    // grain, no holes.
    m.texture = !design.texture.isEmpty() ? design.texture : look.texture;
    const double size = clamped(design.size, 0.05, 256.0);
    const QColor color = design.color.isValid() ? design.color : FALLBACK_COLOR;
    const double preset_opacity = clamped(look.opacity, 0.0, 1.0);
    const double brush_opacity = clamped(design.brush_opacity, 0.01, 1.0);
    const double flow = clamped(design.flow, 0.01, 1.0);
    const double spacing = clamped(design.spacing, 0.25, 4.0);
    const double scatter = clamped(design.scatter, 0.0, 2.0);
    const double size_jitter = clamped(design.size_jitter, 0.0, 0.95);
    const double opacity_jitter = clamped(design.opacity_jitter, 0.0, 0.95);
    const double strength = clamped(design.texture_strength, 0.05, 2.0);
    const double scale = clamped(design.texture_scale, 0.25, 4.0);
    const double curve = clamped(design.pressure_curve, 0.35, 2.5);
    const double sensitivity = clamped(design.pressure_sensitivity, 0.5, 2.0);
    const double minimum_size = clamped(design.minimum_size, 0.0, 1.0);
    const double minimum_opacity = clamped(design.minimum_opacity, 0.0, 1.0);
    const double taper_length = clamped(design.taper_length, 0.05, 2.0);
    // The three opacities multiply: 0.8 x 0.5 x 0.5 gives 0.2. Both the tip and the stroke start
    // from this.
    const double base_alpha = preset_opacity * brush_opacity * flow;

    m.header_rect = r.adjusted(8, 5, -8, -5);
    // One arg() call fills the four places together, so a preset name containing a percent sign
    // and a digit is not expanded again. The O figure is the brush opacity without the preset's
    // share.
    m.header = QStringLiteral("%1  •  %2px  •  O %3%  •  F %4%")
                   .arg(preset, QString::number(size, 'f', 2), percent_text(brush_opacity), percent_text(flow));

    // 27 px are kept above the boxes for the header and, as 48 are taken off the height, 21 below
    // for the footer.
    const double box_top = r.top() + 27;
    const double box_height = r.height() - 48;
    const double tip_width = clamped(0.32 * r.width(), 72.0, 96.0);
    m.tip_box = QRectF(r.left() + 8, box_top, tip_width, box_height);
    const double tip_right = m.tip_box.left() + m.tip_box.width();
    // Starts 7 px after the tip box and ends 8 px inside the inner edge. For a width of 300 the
    // tip box ends at 104.36, so this box runs from 111.36 to 290. On a narrow widget it keeps 50
    // px and may run over the edge.
    m.stroke_box = QRectF(tip_right + 7, box_top, std::max(50.0, r.right() - tip_right - 15), box_height);

    // The tip.
    m.tip_shape = tip_shape(look);
    // Drawn at true size between 2 px and what the box can hold. With a box 60 px high, a size of
    // 20 gives 20 and a size of 256 gives 30.
    m.tip_diameter = std::min(std::max(24.0, m.tip_box.height() - 30.0), std::max(2.0, size));
    // Set 8 px below the middle to make room for the caption at the top of the box.
    m.tip_centre = QPointF(m.tip_box.center().x(), m.tip_box.center().y() + 8.0);
    m.tip_rotation = design.texture_rotation;
    m.tip_color = color;
    // The floor of 0.03 keeps a trace of the tip even at the lowest opacity.
    m.tip_color.setAlphaF(static_cast<float>(clamped(base_alpha, 0.03, 1.0)));
    // A round, even fade looks the same at any angle, so the rotation is left out.
    if (m.tip_shape == BrushTipShape::soft_disc) {
        m.tip_outline.addEllipse(m.tip_centre, 0.52 * m.tip_diameter, 0.52 * m.tip_diameter);
    } else {
        QTransform place;
        place.translate(m.tip_centre.x(), m.tip_centre.y());
        place.rotate(m.tip_rotation);
        // Mapped points are turned about the origin first and then moved to the centre. The bounds
        // are taken from the turned outline, and lay_grain depends on them.
        m.tip_outline = place.map(tip_outline(m.tip_shape, m.tip_diameter / 2.0));
        m.grain_rect = m.tip_outline.boundingRect();
        if (!m.texture.isEmpty()) lay_grain(m, strength, scale);
    }

    // The stroke.
    m.stroke_color = color;
    m.hole_color = BACKGROUND;
    // Strength 1 gives holes an alpha of 0.25; strength 2 would give 0.5 and is held at 0.48.
    m.hole_color.setAlphaF(static_cast<float>(clamped(0.25 * strength, 0.04, 0.48)));
    const QRectF& s = m.stroke_box;
    const double y0 = s.center().y() + 8.0;
    // Widest point of the stroke, scaled down from the brush: size 20 gives 7.2 px, and the cap of
    // 42 is reached near size 117.
    const double max_width = std::min(42.0, std::max(2.0, 0.36 * size));
    const double wave = clamped(0.22 * s.height(), 8.0, 18.0);
    // Share of the stroke each taper takes: a quarter at length 1. The cap of 0.48 keeps the start
    // and end zones from meeting.
    const double zone = std::min(0.48, 0.25 * taper_length);
    const double exponent = clamped(look.pressure_gamma * curve, 0.18, 3.5);
    // Coarser texture means fewer holes: every 5th sample at scale 1, every 20th at scale 4, and
    // never closer than every 2nd.
    const int hole_every = std::max(2, static_cast<int>(std::floor(5.0 * scale)));
    m.samples.reserve(BRUSH_PREVIEW_SAMPLES);
    for (int i = 0; i < BRUSH_PREVIEW_SAMPLES; ++i) {
        // Runs from exactly 0 to exactly 1, which needs a sample count of at least 2.
        const double t = i / double(BRUSH_PREVIEW_SAMPLES - 1);
        // Simulated pressure: nothing at both ends and full in the middle. The lower bound matters
        // because a negative base with a fractional exponent would make pow return NaN.
        const double pressure = std::max(0.0, std::sin(std::numbers::pi * t));
        // The same as one power with both exponents multiplied. Pressure 0.5 with exponent 0.8 and
        // sensitivity 1 gives about 0.57; a larger product thins the stroke towards its ends.
        const double response = std::pow(std::pow(pressure, exponent), sensitivity);
        const double width_factor = design.size_pressure ? std::max(minimum_size, response) : 1.0;
        double taper = 1.0;
        // Grows linearly through the zone: t = 0.1 in a zone of 0.25 gives 0.4. The floor of 0.04
        // stops the width from reaching zero at the tip.
        if (design.start_taper && t < zone) taper *= std::max(0.04, t / std::max(0.001, zone));
        if (design.end_taper && t > 1.0 - zone) taper *= std::max(0.04, (1.0 - t) / std::max(0.001, zone));
        // A factor of 1 plus or minus size_jitter. As that is at most 0.95, the factor stays
        // positive.
        const double jitter = 1.0 + (brush_preview_hash(i, 7) - 0.5) * 2.0 * size_jitter;
        double opacity_factor = design.opacity_pressure ? std::max(minimum_opacity, response) : 1.0;
        // Opacity jitter can only lower the opacity, unlike size jitter, which goes both ways.
        opacity_factor *= 1.0 - brush_preview_hash(i, 8) * opacity_jitter;

        BrushStrokeSample sample;
        sample.width = std::max(0.7, max_width * width_factor * taper * jitter);
        sample.alpha = clamped(base_alpha * opacity_factor, 0.02, 1.0);
        // One full sine wave, inset 12 px on each side, rising first because y is subtracted.
        // Streamline 0 gives a quarter of the wave height and 1 gives all of it.
        sample.point = QPointF(s.left() + 12.0 + t * std::max(1.0, s.width() - 24.0),
                               y0 - std::sin(2.0 * std::numbers::pi * t) * wave * (0.25 + 0.75 * design.streamline));
        // Sample 0 is left out, in line with draw_stroke, which draws from sample 1.
        sample.hole = !m.texture.isEmpty() && i > 0 && i % hole_every == 0;
        if (sample.hole) sample.hole_radius = std::max(0.6, 0.12 * sample.width);
        m.samples.push_back(sample);
    }

    m.footer_rect = r.adjusted(8, 5, -8, -4);
    // Spacing and scatter are reported here as text; the samples above are placed without them.
    m.footer = QStringLiteral("Spacing %1%  •  Scatter %2%  •  %3")
                   .arg(percent_text(spacing), percent_text(scatter),
                        m.texture.isEmpty() ? QStringLiteral("Smooth") : m.texture);
    return m;
}

// Paints strictly from back to front. Each part sets the pen and brush it needs, since the parts
// before it leave theirs behind.
void paint_brush_preview(QPainter& painter, const BrushPreviewMarks& marks, const QRect& widget) {
    const QRect& r = marks.inner;
    // The whole widget, so the row above and the column left of the inner
    // rectangle are painted too. Whole-pixel squares come out the same without
    // antialiasing, at a third of the cost.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(widget, BACKGROUND);
    // Squares in the last row and column may reach past the inner rectangle; the border is drawn
    // afterwards so that they do not cover it.
    for (int y = r.top(); y <= r.bottom(); y += CHECKER) {
        for (int x = r.left(); x <= r.right(); x += CHECKER) {
            const bool odd = (x / CHECKER + y / CHECKER) % 2 != 0;
            painter.fillRect(QRect(x, y, CHECKER, CHECKER), odd ? CHECKER_ODD : CHECKER_EVEN);
        }
    }
    // Needed again for the rounded border, the tip and the stroke.
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Half a pixel in, so the 1 px pen covers the inner rectangle's own edge pixels.
    painter.setPen(QPen(BORDER, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 5.0, 5.0);

    painter.setPen(HEADER_TEXT);
    draw_elided(painter, marks.header_rect, Qt::AlignLeft | Qt::AlignTop, marks.header);

    painter.fillRect(marks.tip_box, TIP_BOX);
    painter.setPen(BOX_LABEL);
    painter.drawText(marks.tip_box.adjusted(7, 5, -7, -5), Qt::AlignTop | Qt::AlignHCenter,
                     QStringLiteral("BRUSH TIP"));
    draw_tip(painter, marks);

    painter.fillRect(marks.stroke_box, STROKE_BOX);
    painter.setPen(BOX_LABEL);
    painter.drawText(marks.stroke_box.adjusted(7, 5, -7, -5), Qt::AlignTop | Qt::AlignLeft,
                     QStringLiteral("PRESSURE / TAPER / OPACITY"));
    draw_stroke(painter, marks);
    // draw_stroke leaves its own pen and brush set, so both are replaced before the caption.
    painter.setPen(STROKE_NOTE);
    painter.setBrush(Qt::NoBrush);
    painter.drawText(marks.stroke_box.adjusted(5, 4, -5, -4), Qt::AlignBottom | Qt::AlignLeft,
                     QStringLiteral("pressure / taper"));

    painter.setPen(FOOTER_TEXT);
    draw_elided(painter, marks.footer_rect, Qt::AlignLeft | Qt::AlignBottom, marks.footer);
}

BrushDesignPreview::BrushDesignPreview(QWidget* parent) : QWidget(parent) {
    setFixedHeight(BRUSH_PREVIEW_HEIGHT);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Tells Qt not to clear the background first, which obliges paintEvent to fill the whole
    // widget; the first fillRect in paint_brush_preview does that.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// Fields left unset keep their earlier values. update() only schedules a repaint, so several calls
// in a row can end in one.
void BrushDesignPreview::set_design(const BrushDesignValues& values) {
    apply_design_values(_design, values);
    update();
}

void BrushDesignPreview::paintEvent(QPaintEvent*) {
    // Counts paint events, not calls to set_design; the two differ when Qt merges updates or
    // repaints by itself.
    ++_paint_count;
    QPainter painter(this);
    paint_brush_preview(painter, marks(), rect());
}

}  // namespace ov
