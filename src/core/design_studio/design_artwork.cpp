/*
 * Draws each picture into a fresh image, choosing the drawing by comparing an identifier with
 * known names and ending in a default branch. Positions are fractions of the image's width and
 * height, while radii and most stroke widths follow its shorter or longer side, so a design keeps
 * its layout at other sizes. The branches share one painter: pen and brush are set before the
 * choice, and the helpers that draw shapes rely on what is set at that moment. The paper grain and
 * the code grid come from separate functions that return plain data, which the paint helpers then
 * turn into shapes.
 */
#include "core/design_studio/design_artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/design_studio/star_path.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

const QColor BACKGROUND_PRIMARY(0x11, 0x11, 0x11);
const QColor ELEMENT_PRIMARY(0xE8, 0x3E, 0x6C);
const QColor SECONDARY_FALLBACK(0xFF, 0xFF, 0xFF);

// The common 32-bit linear congruential generator, modulo 2^32.
std::uint32_t grain_step(std::uint32_t state) { return state * 1664525u + 1013904223u; }
// The code grid's generator, modulo 2^31.
std::uint32_t code_step(std::uint32_t state) { return (state * 1103515245u + 12345u) & 0x7FFFFFFFu; }

// Works on its own copy and replaces whatever alpha the colour had, so a half-transparent colour
// text still gives the exact alpha asked for.
QColor with_alpha(QColor color, int alpha) {
    color.setAlpha(alpha);
    return color;
}

// Draws with the painter's current pen and brush; the caller must have set both.
void fill_polygon(QPainter& painter, std::initializer_list<QPointF> points) {
    painter.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

// A radial glow over the whole canvas: the colour at alpha 220 in the centre,
// fading to alpha 0 at the radius.
void paint_glow(QPainter& painter, const QRectF& canvas, QPointF centre, double radius, const QColor& color) {
    // Past the radius the gradient continues with its last stop, here alpha 0, so filling the
    // whole canvas leaves everything outside the glow as it was.
    QRadialGradient glow(centre, radius);
    glow.setColorAt(0.0, with_alpha(color, 220));
    glow.setColorAt(1.0, with_alpha(color, 0));
    painter.fillRect(canvas, glow);
}

// Changes the painter's pen and brush and does not restore them. Dots that overlap add up, because
// each one is blended over those before it.
void paint_paper_grain(QPainter& painter, int width, int height, const QColor& secondary) {
    painter.setPen(Qt::NoPen);
    for (const GrainDot& dot : paper_grain_dots(width, height)) {
        painter.setBrush(with_alpha(secondary, dot.alpha));
        painter.drawEllipse(QPointF(dot.x, dot.y), dot.radius, dot.radius);
    }
}

void paint_code_grid(QPainter& painter, double w, double h, const QColor& primary) {
    // The grid takes 40% of the width and 50% of the height, so its cells are square only on a 5:4
    // canvas. The plate beneath is white whatever the secondary colour is.
    const QRectF area(0.3 * w, 0.25 * h, 0.4 * w, 0.5 * h);
    painter.fillRect(area, QColor(0xFF, 0xFF, 0xFF));
    const double cell_w = area.width() / CODE_GRID_CELLS;
    const double cell_h = area.height() / CODE_GRID_CELLS;
    const auto cells = code_grid_cells();
    for (int row = 0; row < CODE_GRID_CELLS; ++row) {
        for (int col = 0; col < CODE_GRID_CELLS; ++col) {
            if (!cells[static_cast<std::size_t>(row * CODE_GRID_CELLS + col)]) continue;
            // Half a pixel larger, so that neighbouring cells meet without seams.
            painter.fillRect(QRectF(area.x() + col * cell_w, area.y() + row * cell_h, cell_w + 0.5, cell_h + 0.5),
                             primary);
        }
    }
}

// Draws with the pen and brush already set by the caller. With a shorter side of 1080 the step is
// 48.6 and the radius 4.86; a small canvas is held at a step of 20 and a radius of 2.5.
void paint_dot_grid(QPainter& painter, double w, double h, double m) {
    const double step = std::max(20.0, 0.045 * m);
    const double radius = std::max(2.5, 0.1 * step);
    // The spacing is a whole number of pixels, 48 for a step of 48.6. The minimum of 20 above
    // keeps it from reaching 0, which would leave the loops below running forever.
    const int pixel_step = static_cast<int>(std::floor(step));
    const int top = static_cast<int>(std::floor(0.22 * h));
    const int left = static_cast<int>(std::floor(0.18 * w));
    const int bottom = static_cast<int>(std::floor(0.78 * h));
    const int right = static_cast<int>(std::floor(0.82 * w));
    // The end values are exclusive and the grid is not recentred, so the gap left at the right and
    // bottom varies with the canvas size.
    for (int y = top; y < bottom; y += pixel_step) {
        for (int x = left; x < right; x += pixel_step) painter.drawEllipse(QPointF(x, y), radius, radius);
    }
}

}  // namespace

QImage _new_image(int width, int height) { return empty_image(std::max(1, width), std::max(1, height)); }

QColor _qcolor(const QString& text, const QColor& fallback) {
    if (text.isEmpty()) return fallback;
    // Qt reads names such as "red" as well as "#RGB", "#RRGGBB" and "#AARRGGBB", so a text can
    // bring its own alpha.
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

std::vector<GrainDot> paper_grain_dots(int width, int height) {
    const std::uint32_t w = static_cast<std::uint32_t>(std::max(1, width));
    const std::uint32_t h = static_cast<std::uint32_t>(std::max(1, height));
    // One dot for every 700 pixels, within limits: 1920 by 1080 gives 2962 dots, while 1000 by 400
    // would give 571 and is raised to 600. The product is taken in 64 bits because large sides
    // would overflow 32.
    const std::int64_t count = std::clamp<std::int64_t>(std::int64_t(w) * h / 700, 600, 10000);
    std::vector<GrainDot> dots;
    dots.reserve(static_cast<std::size_t>(count));
    std::uint32_t state = 1103515245u;
    for (std::int64_t i = 0; i < count; ++i) {
        // Each dot takes two generator steps: the first gives x, the second gives y, alpha and
        // radius together. Another step or a different order would change every dot that follows.
        state = grain_step(state);
        const int x = static_cast<int>(state % w);
        state = grain_step(state);
        dots.push_back(
            {x, static_cast<int>(state % h), 10 + static_cast<int>(state % 22u), 1 + static_cast<int>(state % 3u)});
    }
    return dots;
}

std::array<bool, CODE_GRID_CELLS * CODE_GRID_CELLS> code_grid_cells() {
    std::array<bool, CODE_GRID_CELLS * CODE_GRID_CELLS> cells{};
    std::uint32_t state = 721347u;
    for (int row = 0; row < CODE_GRID_CELLS; ++row) {
        for (int col = 0; col < CODE_GRID_CELLS; ++col) {
            // The generator advances for corner cells too, so changing the corner test leaves the
            // values drawn for the other cells as they are.
            state = code_step(state);
            const bool top = row <= 3, bottom = row >= 9, left = col <= 3, right = col >= 9;
            // Three corners are solid blocks of 4 by 4 cells, rows or columns 0 to 3 and 9 to 12.
            // The bottom right corner is left to the generator like the rest of the grid.
            const bool corner = (top && left) || (top && right) || (bottom && left);
            cells[static_cast<std::size_t>(row * CODE_GRID_CELLS + col)] = corner || state % 3u == 0;
        }
    }
    return cells;
}

QImage render_background(int width, int height, const QString& style, const QString& primary,
                         const QString& secondary) {
    QImage image = _new_image(width, height);
    // Sizes are read back from the image, not from the arguments, because _new_image may have
    // raised them to 1.
    const double w = image.width(), h = image.height();
    const double longer = std::max(w, h);
    const QRectF canvas(0, 0, w, h);
    const QColor p = _qcolor(primary, BACKGROUND_PRIMARY);
    const QColor s = _qcolor(secondary, SECONDARY_FALLBACK);
    const QString id = style.isEmpty() ? QStringLiteral("solid") : style;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (id == QLatin1String("solid")) {
        painter.fillRect(canvas, p);
    } else if (id == QLatin1String("linear") || id == QLatin1String("sunset")) {
        // Runs from the top left corner to the bottom right one.
        QLinearGradient gradient(0, 0, w, h);
        if (id == QLatin1String("linear")) {
            gradient.setColorAt(0.0, p);
            gradient.setColorAt(1.0, s);
        } else {
            // The sunset stops are fixed; neither colour argument has any effect on this style.
            gradient.setColorAt(0.0, QColor(0x3A, 0x1C, 0x71));
            gradient.setColorAt(0.5, QColor(0xD7, 0x6D, 0x77));
            gradient.setColorAt(1.0, QColor(0xFF, 0xAF, 0x7B));
        }
        painter.fillRect(canvas, gradient);
    } else if (id == QLatin1String("radial")) {
        // The secondary colour is in the middle and the primary outside. At 1920 by 1080 the
        // radius is 1382.4 and the farthest corner about 1146 away, so even there the blend is
        // only some 83% primary.
        QRadialGradient gradient(QPointF(0.5 * w, 0.42 * h), 0.72 * longer);
        gradient.setColorAt(0.0, s);
        gradient.setColorAt(1.0, p);
        painter.fillRect(canvas, gradient);
    } else if (id == QLatin1String("diagonal")) {
        painter.fillRect(canvas, p);
        painter.setBrush(s);
        // The slanted edge runs from 35% of the width at the top to 65% at the bottom, so the
        // secondary colour covers half of the canvas.
        fill_polygon(painter, {{0.35 * w, 0}, {w, 0}, {w, h}, {0.65 * w, h}});
    } else if (id == QLatin1String("mesh")) {
        painter.fillRect(canvas, p);
        // The glows are blended in this order, later ones over earlier ones. lighter(145)
        // multiplies the brightness by 1.45, so a pure black primary stays black.
        paint_glow(painter, canvas, {0.18 * w, 0.22 * h}, 0.44 * longer, s);
        paint_glow(painter, canvas, {0.84 * w, 0.20 * h}, 0.38 * longer, p.lighter(145));
        paint_glow(painter, canvas, {0.68 * w, 0.86 * h}, 0.48 * longer, s.darker(125));
    } else if (id == QLatin1String("paper")) {
        painter.fillRect(canvas, p);
        paint_paper_grain(painter, image.width(), image.height(), s);
    } else {
        painter.fillRect(canvas, p);
        QRadialGradient vignette(QPointF(0.5 * w, 0.45 * h), 0.74 * longer);
        vignette.setColorAt(0.0, with_alpha(s, 80));
        vignette.setColorAt(1.0, QColor(0, 0, 0, 235));
        painter.fillRect(canvas, vignette);
    }
    // The painter object is still in scope at the return, so it is ended here to let go of the
    // image first.
    painter.end();
    return image;
}

QImage render_element(int width, int height, const QString& kind, const QString& primary, const QString& secondary) {
    QImage image = _new_image(width, height);
    const double w = image.width(), h = image.height();
    const double m = std::min(w, h);
    const QColor p = _qcolor(primary, ELEMENT_PRIMARY);
    const QColor s = _qcolor(secondary, SECONDARY_FALLBACK);
    const QPointF centre(0.5 * w, 0.5 * h);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(p);
    // Switches from no pen to a stroke in the primary colour. The brush set above stays, so a
    // shape that should be hollow must clear it as well.
    auto outline = [&](double width_px, Qt::PenCapStyle cap = Qt::SquareCap, Qt::PenJoinStyle join = Qt::BevelJoin) {
        painter.setPen(QPen(p, width_px, Qt::SolidLine, cap, join));
    };

    if (kind == QLatin1String("rounded_card")) {
        const double r = 0.035 * m;
        painter.drawRoundedRect(QRectF(0.12 * w, 0.22 * h, 0.76 * w, 0.56 * h), r, r);
    } else if (kind == QLatin1String("circle")) {
        painter.drawEllipse(centre, 0.22 * m, 0.22 * m);
    } else if (kind == QLatin1String("ring")) {
        // The stroke is centred on the circle: with a shorter side of 1080 the pen is 37.8 wide
        // and the radius 259.2, so the ring covers 240.3 to 278.1.
        outline(std::max(6.0, 0.035 * m));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, 0.24 * m, 0.24 * m);
    } else if (kind == QLatin1String("blob")) {
        QPainterPath blob(QPointF(0.24 * w, 0.56 * h));
        blob.cubicTo(0.10 * w, 0.26 * h, 0.36 * w, 0.10 * h, 0.56 * w, 0.24 * h);
        blob.cubicTo(0.82 * w, 0.04 * h, 0.92 * w, 0.38 * h, 0.78 * w, 0.62 * h);
        // The last curve ends on the starting point, so closing the path adds no straight edge.
        blob.cubicTo(0.86 * w, 0.88 * h, 0.45 * w, 0.94 * h, 0.24 * w, 0.56 * h);
        blob.closeSubpath();
        painter.drawPath(blob);
    } else if (kind == QLatin1String("diagonal_band")) {
        // The outer corners lie 5% of the width beyond the canvas and are clipped, so the band
        // runs off both sides.
        fill_polygon(painter,
                     {{-0.05 * w, 0.62 * h}, {0.82 * w, 0.06 * h}, {1.05 * w, 0.26 * h}, {0.18 * w, 0.82 * h}});
    } else if (kind == QLatin1String("gradient_orb")) {
        const double r = 0.28 * m;
        // The gradient and the ellipse share one radius, so the primary colour is reached exactly
        // at the rim.
        QRadialGradient orb(centre, r);
        orb.setColorAt(0.0, s);
        orb.setColorAt(1.0, p);
        painter.setBrush(orb);
        painter.drawEllipse(centre, r, r);
    } else if (kind == QLatin1String("dot_grid")) {
        paint_dot_grid(painter, w, h, m);
    } else if (kind == QLatin1String("line_grid")) {
        outline(std::max(1.0, 0.004 * m));
        // Each ratio gives one vertical and one horizontal line. Lines span 0.16 to 0.84, a little
        // past the outermost crossings at 0.2 and 0.8.
        for (double r : {0.2, 0.35, 0.5, 0.65, 0.8}) {
            painter.drawLine(QPointF(r * w, 0.16 * h), QPointF(r * w, 0.84 * h));
            painter.drawLine(QPointF(0.16 * w, r * h), QPointF(0.84 * w, r * h));
        }
    } else if (kind == QLatin1String("frame")) {
        outline(std::max(3.0, 0.012 * m));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(0.07 * w, 0.06 * h, 0.86 * w, 0.88 * h));
    } else if (kind == QLatin1String("burst")) {
        painter.drawPath(_star_path(QPointF(0.72 * w, 0.32 * h), 0.18 * m, 0.13 * m, 16));
    } else if (kind == QLatin1String("arrow")) {
        // The shaft and the two head strokes are separate lines, so no join is made between them;
        // the round caps are what closes the corner at the tip.
        outline(std::max(5.0, 0.025 * m), Qt::RoundCap, Qt::RoundJoin);
        painter.setBrush(Qt::NoBrush);
        const QPointF tip(0.78 * w, 0.32 * h);
        painter.drawLine(QPointF(0.18 * w, 0.62 * h), tip);
        painter.drawLine(tip, QPointF(0.66 * w, 0.30 * h));
        painter.drawLine(tip, QPointF(0.72 * w, 0.44 * h));
    } else if (kind == QLatin1String("underline")) {
        // The brush stays set: the regions between the curve and its chord fill too.
        outline(std::max(7.0, 0.022 * m), Qt::RoundCap);
        QPainterPath curve(QPointF(0.18 * w, 0.58 * h));
        curve.cubicTo(0.36 * w, 0.50 * h, 0.58 * w, 0.66 * h, 0.82 * w, 0.54 * h);
        painter.drawPath(curve);
    } else if (kind == QLatin1String("speech_bubble")) {
        const double r = 0.04 * m;
        painter.drawRoundedRect(QRectF(0.16 * w, 0.22 * h, 0.68 * w, 0.46 * h), r, r);
        // The tail starts at 0.65 and 0.67 of the height, inside the card that ends at 0.68, so no
        // gap shows between them.
        fill_polygon(painter, {{0.34 * w, 0.65 * h}, {0.28 * w, 0.82 * h}, {0.48 * w, 0.67 * h}});
    } else if (kind == QLatin1String("star")) {
        painter.drawPath(_star_path(centre, 0.25 * m, 0.11 * m, 5));
    } else if (kind == QLatin1String("wave")) {
        QPainterPath wave(QPointF(0, 0.56 * h));
        wave.cubicTo(0.2 * w, 0.34 * h, 0.32 * w, 0.76 * h, 0.52 * w, 0.54 * h);
        wave.cubicTo(0.72 * w, 0.30 * h, 0.84 * w, 0.70 * h, w, 0.48 * h);
        // Going down to both bottom corners turns the curve into the upper edge of a filled area.
        wave.lineTo(w, h);
        wave.lineTo(0, h);
        wave.closeSubpath();
        painter.drawPath(wave);
    } else if (kind == QLatin1String("photo_placeholder")) {
        const double r = 0.025 * m;
        painter.setBrush(p.lighter(145));
        painter.drawRoundedRect(QRectF(0.14 * w, 0.12 * h, 0.72 * w, 0.76 * h), r, r);
        // From here the brush is the secondary colour, for the disc and the jagged shape alike;
        // both lie on the lightened primary card drawn first.
        painter.setBrush(s);
        painter.drawEllipse(QPointF(0.36 * w, 0.36 * h), 0.07 * m, 0.07 * m);
        fill_polygon(painter, {{0.2 * w, 0.76 * h},
                               {0.43 * w, 0.48 * h},
                               {0.55 * w, 0.62 * h},
                               {0.67 * w, 0.46 * h},
                               {0.82 * w, 0.76 * h}});
    } else {
        paint_code_grid(painter, w, h, p);
    }
    painter.end();
    return image;
}

}  // namespace ov
