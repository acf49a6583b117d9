/*
 * Builds the paint textures and stamp images of the brush engine and caches them. A request is
 * first turned into a key of rounded settings; on a miss an alpha shape is taken from a custom
 * image, a loaded image or a coded drawing, in that order, and then coloured. Textures and
 * recoloured stamps fill a square with paint and cut it by that alpha, while other stamps keep
 * their own colours and are just faded. The results depend on the engine's live settings, paint
 * colour and source images, so code that changes those must empty the matching cache. The colour
 * helpers at the end mix two colours and average the pixels around a point.
 */
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/brushes/brush_engine.h"
#include "core/brushes/brush_textures.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Tiles are drawn in white because only their alpha is used; _texture_brush supplies the colour.
QColor white(int alpha) { return QColor(255, 255, 255, std::clamp(alpha, 0, 255)); }

// Alpha of the white that fills a procedural tile first; -1 for none.
int procedural_fill_alpha(const QString& name) {
    struct Fill {
        const char* name;
        int alpha;
    };
    // The marks are drawn over this fill and can only add to it, so the number is the lowest alpha
    // in the finished tile. Names with -1 start clear and consist of their marks alone.
    static constexpr Fill FILLS[] = {
        {"halftone", -1},  {"grass", 32},   {"rock", 72},     {"crosshatch", 28}, {"bristle", 45},
        {"sponge", 24},    {"speckle", -1}, {"noise", -1},    {"canvas", 170},    {"watercolour", 108},
        {"charcoal", 118}, {"chalk", 142},  {"gouache", 205}, {"graphite", 150},  {"paper", 185},
        {"grain", 138},    {"crayon", 165}, {"pastel", 125},  {"felt", 205},
    };
    for (const Fill& f : FILLS) {
        if (name == QLatin1String(f.name)) return f.alpha;
    }
    // Reached by names outside the table, such as "dry" when its image could not be loaded.
    return 175;
}

// Draws the named recipe onto a tile already filled with its base alpha.
void paint_procedural(QPainter& p, const QString& name, int size, TextureRandom& rng) {
    const double s = size;
    // Each call moves the generator on, so the number and order of calls shape the tile, and
    // swapping two of them changes its look. Results go into locals first where several are
    // needed, because C++ does not fix the order in which function arguments are evaluated.
    auto r = [&rng] { return rng.next(); };
    auto line_pen = [](int alpha, double width) { return QPen(white(alpha), width); };
    // Filled shapes are drawn without an outline. The recipes made of lines set their own pen.
    p.setPen(Qt::NoPen);

    if (name == QLatin1String("halftone")) {
        const int step = std::max(5, size / 8);
        // Starting half a step in centres the dots in their cells: size 64 gives a step of 8 and
        // dots at 4, 12 and so on up to 60.
        for (int y = step / 2; y < size; y += step) {
            for (int x = step / 2; x < size; x += step) {
                const double radius = std::max(1.0, step * (0.18 + 0.22 * r()));
                const int alpha = static_cast<int>(120 + 110 * r());
                p.setBrush(white(alpha));
                p.drawEllipse(QPointF(x, y), radius, radius);
            }
        }
    } else if (name == QLatin1String("grass")) {
        p.setPen(line_pen(160, std::max(1.0, s / 64.0)));
        const int count = std::max(18, size);
        for (int i = 0; i < count; ++i) {
            const double x = r() * s;
            // y is the foot of a blade, which rises by dy and leans by dx. For r() = 0.5 the foot
            // is at 0.7 of the tile and the blade is 0.26 tall; larger draws can put the foot
            // below the tile, so some blades are cut by the edge.
            const double y = s * (0.35 + 0.7 * r());
            const double dx = (r() - 0.5) * 0.12 * s;
            const double dy = s * (0.12 + 0.28 * r());
            p.drawLine(QPointF(x, y), QPointF(x + dx, y - dy));
        }
    } else if (name == QLatin1String("rock")) {
        const int count = std::max(20, size / 2);
        for (int i = 0; i < count; ++i) {
            const double rho = std::max(1.0, s * (0.018 + 0.09 * r()));
            const int alpha = static_cast<int>(75 + 165 * r());
            const double x = r() * s;
            const double y = r() * s;
            p.setBrush(white(alpha));
            // x and y are the top left corner and not the centre, so blocks near the right and
            // bottom edges are cut off there.
            p.drawRoundedRect(QRectF(x, y, 2.2 * rho, 1.4 * rho), 0.3 * rho, 0.3 * rho);
        }
    } else if (name == QLatin1String("crosshatch")) {
        p.setPen(line_pen(185, std::max(1.0, s / 48.0)));
        const int step = std::max(5, size / 10);
        // Runs from one tile width before the left edge to one beyond the right, so the corners
        // are covered too. At size 100 the line from (-50, 0) to (50, 100) fills the lower left,
        // and the one from (150, 0) to (50, 100) the lower right.
        for (int offset = -size; offset < 2 * size; offset += step) {
            p.drawLine(QLine(offset, 0, offset - size, size));
            p.drawLine(QLine(offset, 0, offset + size, size));
        }
    } else if (name == QLatin1String("bristle")) {
        const int count = std::max(18, size / 2);
        for (int i = 0; i < count; ++i) {
            const double x = r() * s;
            const double w = std::max(0.8, s * (0.008 + 0.02 * r()));
            const int alpha = static_cast<int>(90 + 150 * r());
            p.setBrush(white(alpha));
            // Begins above the tile and ends below it, which keeps the rounded ends out of sight
            // and lets each bristle run from edge to edge.
            p.drawRoundedRect(QRectF(x, -0.1 * s, w, 1.2 * s), w, w);
        }
    } else if (name == QLatin1String("sponge")) {
        const int count = std::max(28, size);
        for (int i = 0; i < count; ++i) {
            const double radius = std::max(1.0, s * (0.012 + 0.075 * r()));
            const int alpha = static_cast<int>(55 + 175 * r());
            const double cx = r() * s;
            const double cy = r() * s;
            p.setBrush(white(alpha));
            p.drawEllipse(QPointF(cx, cy), radius, radius);
        }
    } else if (name == QLatin1String("speckle")) {
        const int count = std::max(60, 3 * size);
        for (int i = 0; i < count; ++i) {
            // Many small dots instead of few large ones: size 64 draws 192 of them, with a radius
            // of about 0.83 for r() = 0.5.
            const double radius = std::max(0.6, s * (0.004 + 0.018 * r()));
            const int alpha = static_cast<int>(70 + 185 * r());
            const double cx = r() * s;
            const double cy = r() * s;
            p.setBrush(white(alpha));
            p.drawEllipse(QPointF(cx, cy), radius, radius);
        }
    } else if (name == QLatin1String("noise")) {
        // The lower limit matters below size 32, where the division gives 0 and the loops would
        // not advance. Size 128 gives cells of 4 pixels, 32 to a side.
        const int step = std::max(1, size / 32);
        for (int y = 0; y < size; y += step) {
            for (int x = 0; x < size; x += step) {
                p.fillRect(QRectF(x, y, step, step), white(static_cast<int>(20 + 225 * r())));
            }
        }
    } else if (name == QLatin1String("canvas")) {
        p.setPen(line_pen(70, std::max(1.0, s / 42.0)));
        // Threads run both ways at the same spacing: size 64 gives a step of 5. The line alpha of
        // 70 adds only lightly to the high base fill.
        const int step = std::max(4, size / 12);
        for (int offset = 0; offset < size; offset += step) {
            p.drawLine(QLine(offset, 0, offset, size));
            p.drawLine(QLine(0, offset, size, offset));
        }
    } else if (name == QLatin1String("watercolour")) {
        const int count = std::max(18, size / 2);
        for (int i = 0; i < count; ++i) {
            // Each wash is faint, so the darker patches come from washes that overlap.
            const int alpha = static_cast<int>(18 + 70 * r());
            const double radius = std::max(2.0, s * (0.04 + 0.16 * r()));
            const double cx = r() * s;
            const double cy = r() * s;
            p.setBrush(white(alpha));
            p.drawEllipse(QPointF(cx, cy), radius, radius);
        }
    } else {
        // Shared by the grainy names without a recipe of their own and by unknown names. They
        // differ through their base fill and generator, and charcoal also through a wider spread
        // of alpha.
        const double alpha_range = name == QLatin1String("charcoal") ? 120.0 : 85.0;
        const int count = std::max(40, 2 * size);
        for (int i = 0; i < count; ++i) {
            const int alpha = static_cast<int>(20 + r() * alpha_range);
            const double radius = std::max(0.7, s * (0.008 + 0.045 * r()));
            const double cx = r() * s;
            const double cy = r() * s;
            p.setBrush(white(alpha));
            p.drawEllipse(QPointF(cx, cy), radius, radius);
        }
    }
}

// Alpha-only pass: a -> clamp(clamp((a - 0.5) * contrast + 0.5) * strength), straight colour kept.
void apply_contrast_strength(QImage& image, double contrast, double strength) {
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The colour has to be taken out of its premultiplied form and put back with the new
            // alpha. Changing alpha alone could leave channels larger than alpha, which is not a
            // valid premultiplied pixel.
            const QRgb straight = qUnpremultiply(row[x]);
            const double a = qAlpha(straight) / 255.0;
            // Contrast turns about the middle and is limited before strength applies. Alpha 153 is
            // 0.6; contrast 2 makes it 0.7, strength 0.5 makes it 0.35, and the result is 89.
            // Without the inner limit, a full alpha at contrast 3 and strength 0.5 would stay full
            // instead of halving.
            const double b = clamp(clamp((a - 0.5) * contrast + 0.5, 0.0, 1.0) * strength, 0.0, 1.0);
            const int alpha = round_half_even(b * 255.0);
            row[x] = qPremultiply(qRgba(qRed(straight), qGreen(straight), qBlue(straight), alpha));
        }
    }
}

// The image scaled to fit inside size x size and centred on a transparent square.
QImage fitted_on_square(const QImage& source, int size) {
    QImage out(size, size, argb32());
    // A new QImage holds undefined pixels, so it is cleared before the early returns and before
    // the margins around the image can show.
    out.fill(Qt::transparent);
    if (source.isNull()) return out;
    const QImage scaled = source.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) return out;
    QPainter p(&out);
    // A source of 200 by 100 on a 64 square becomes 64 by 32 and is placed at (0, 16).
    p.drawImage(QPoint((size - scaled.width()) / 2, (size - scaled.height()) / 2), scaled);
    return out;
}

// Geometry shared by the coded stamp shapes.
struct StampGeometry {
    QPointF c;
    double R;
    // A radius of 0.43 leaves a margin of 7 percent on each side for outlines and smoothed edges:
    // at size 100 the centre is 50 and the shape reaches from 7 to 93.
    explicit StampGeometry(int size) : c(size / 2.0, size / 2.0), R(0.43 * size) {}

    // The count covers outer and inner corners together, so 10 gives a five-pointed star and 8 a
    // four-pointed one. It must be even, or two outer corners would end up side by side where the
    // shape closes.
    QPolygonF star(int points, double inner_ratio) const {
        QPolygonF poly;
        for (int i = 0; i < points; ++i) {
            // y grows downwards, so -90 degrees puts the first point at the top. With 10 corners
            // the next one sits at -54 degrees on the inner radius.
            const double angle = (-90.0 + i * 360.0 / points) * std::numbers::pi / 180.0;
            const double radius = i % 2 == 0 ? R : inner_ratio * R;
            poly << QPointF(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        }
        return poly;
    }

    QPainterPath leaf() const {
        const double cx = c.x();
        const double cy = c.y();
        // One curve runs over the top from the left tip to the right tip and a second returns
        // below, ending where the path began. The unequal control points make the leaf slightly
        // lopsided.
        QPainterPath path(QPointF(cx - R, cy));
        path.cubicTo(QPointF(cx - 0.18 * R, cy - R), QPointF(cx + 0.72 * R, cy - 0.65 * R), QPointF(cx + R, cy));
        path.cubicTo(QPointF(cx + 0.58 * R, cy + 0.82 * R), QPointF(cx - 0.25 * R, cy + R), QPointF(cx - R, cy));
        return path;
    }

    // The four cloud shapes, drawn one by one so that overlaps build up.
    void draw_cloud(QPainter& p) const {
        const double cx = c.x();
        const double cy = c.y();
        p.drawEllipse(QPointF(cx - 0.42 * R, cy + 0.05 * R), 0.48 * R, 0.38 * R);
        p.drawEllipse(QPointF(cx, cy - 0.22 * R), 0.58 * R, 0.52 * R);
        p.drawEllipse(QPointF(cx + 0.42 * R, cy + 0.08 * R), 0.44 * R, 0.35 * R);
        p.drawRoundedRect(QRectF(cx - 0.84 * R, cy, 1.68 * R, 0.62 * R), 0.22 * R, 0.22 * R);
    }
};

// Round joins keep the outline within half a pen width of a corner, where mitred joins would spike
// out from the sharp star points.
QPen outline_pen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

}  // namespace

// ---- Textures -----------------------------------------------------------------

QImage BrushEngine::_procedural_texture(const QString& name, int size) {
    // A size of 0 or less would give a null image that cannot be painted on.
    size = std::max(1, size);
    QImage image(size, size, argb32());
    const int fill = procedural_fill_alpha(name);
    image.fill(fill < 0 ? QColor(Qt::transparent) : white(fill));
    // The generator is given just the name and size, both of which are part of the texture key.
    TextureRandom rng(name, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    paint_procedural(p, name, size, rng);
    p.end();
    return image;
}

// The override comes first, then the requested name, then "dry". An override of "custom" without a
// loaded image is skipped, so with an empty request it ends at "dry".
QString BrushEngine::_effective_texture_name(const QString& texture_name) const {
    const QString fallback = texture_name.isEmpty() ? QStringLiteral("dry") : texture_name;
    QString name = _s.texture_override.isEmpty() ? fallback : _s.texture_override;
    if (name == QLatin1String("custom") && _custom_texture.isNull()) name = fallback;
    return name;
}

// Rounds the settings into coarse steps so that nearly equal ones share a tile. Anything that
// changes the finished brush has to be part of this key, or _texture_brush would return a wrong
// one.
TextureKey BrushEngine::texture_key(const QString& texture_name, const QColor& color_override) const {
    TextureKey key;
    const QColor paint = color_override.isValid() ? color_override : _color;
    // Drops the leading # and leaves alpha out, which is valid because _texture_brush paints with
    // the colour made opaque.
    key.rgb = paint.name(QColor::HexRgb).mid(1);
    key.name = _effective_texture_name(texture_name);
    const double nominal = clamp(_s.size, MIN_BRUSH_SIZE, MAX_BRUSH_SIZE);
    const double raw = std::max(8.0, nominal * 4.0 * _s.texture_scale);
    // Tiles grow in steps of 8: a raw size of 45 gives 48. The limits then hold it within 12 to
    // 128, so a raw size of 8 ends at 12 and one of 200 at 128.
    key.tile = std::clamp(round_half_even(raw / 8.0) * 8, 12, 128);
    // Strength is kept in steps of 0.05 and contrast in steps of 0.1, so 1.02 and 1.0 both give a
    // strength of 20. _texture_alpha divides by the same 20 and 10, so the factors must change
    // together.
    key.strength = round_half_even(_s.texture_strength * 20.0);
    key.contrast = round_half_even(_s.texture_contrast * 10.0);
    // Angles are kept in steps of 5 degrees. 358 rounds up to 360, which the modulo turns back
    // into 0.
    key.rotation = floor_mod(round_half_even(_s.texture_rotation / 5.0) * 5, 360);
    if (key.name == QLatin1String("custom")) key.custom_path = _custom_texture_path;
    return key;
}

// Works from the key's rounded values and not from _s, so equal keys give equal tiles while the
// source images stay the same.
QImage BrushEngine::_texture_alpha(const TextureKey& key) const {
    const int tile = key.tile;
    QImage alpha;
    if (key.name == QLatin1String("custom") && !_custom_texture.isNull()) {
        alpha = _custom_texture;
    } else if (const auto it = _texture_sources.constFind(key.name);
               it != _texture_sources.constEnd() && !it->isNull()) {
        alpha = *it;
    } else {
        alpha = _procedural_texture(key.name, tile);
    }
    if (alpha.width() != tile || alpha.height() != tile) {
        // The aspect ratio is ignored on purpose: the tile is repeated as a pattern, and any empty
        // margin would show up as stripes.
        alpha = alpha.scaled(tile, tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The pixel pass below reads rows as QRgb and needs this layout. It writes through scanLine,
    // which detaches shared image data, so the stored source image is not altered.
    alpha = alpha.convertToFormat(argb32());

    // Rounding can undercut the setter's limit: a contrast of 0.25 becomes 2.5, rounds to the even
    // 2 and reads back as 0.2, which is lifted to 0.25 here.
    const double contrast = std::max(0.25, key.contrast / 10.0);
    const double strength = std::max(0.05, key.strength / 20.0);
    if (std::abs(contrast - 1.0) > 0.01 || std::abs(strength - 1.0) > 0.01) {
        apply_contrast_strength(alpha, contrast, strength);
    }
    return alpha;
}

// Uses two caches: one for finished brushes and one for colourless alpha tiles. Width and opacity
// do not affect the result; the tile size comes from the size setting.
QBrush BrushEngine::_texture_brush(double /*width*/, double /*opacity*/, const QString& texture_name,
                                   const QColor& color_override) {
    const TextureKey key = texture_key(texture_name, color_override);
    if (const QBrush* hit = _texture_cache.get(key)) return *hit;

    TextureKey alpha_key = key;
    // Colour and rotation have no effect on the alpha tile. With them blanked, painting in red and
    // then in blue builds two brushes but just one alpha tile.
    alpha_key.rgb.clear();
    alpha_key.rotation = 0;
    QImage alpha;
    if (const QImage* memo = _texture_alpha_cache.get(alpha_key)) {
        alpha = *memo;
    } else {
        // The full key will do here, because _texture_alpha reads nothing from it but name, tile,
        // contrast and strength.
        alpha = _texture_alpha(key);
        _texture_alpha_cache.put(alpha_key, alpha, alpha.sizeInBytes());
        _texture_alpha_cache.trim(static_cast<std::int64_t>(TEXTURE_CACHE_LIMIT));
    }
    const int tile = key.tile;

    QColor opaque = color_override.isValid() ? color_override : _color;
    // Two paints that differ only in alpha share a key, so alpha must not reach the tile.
    opaque.setAlpha(255);
    QImage pattern(tile, tile, argb32());
    pattern.fill(opaque);
    {
        QPainter p(&pattern);
        // DestinationIn keeps the colour already there and multiplies it by the alpha of the drawn
        // image. The inner scope ends the painter before the pattern goes into the brush.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPoint(0, 0), alpha);
    }
    QBrush brush(pattern);
    // The angle is set on the brush and not drawn into the pixels, so the square tile stays whole
    // and one alpha tile serves all angles.
    if (key.rotation != 0) brush.setTransform(QTransform().rotate(key.rotation));

    _texture_cache.put(key, brush, pattern.sizeInBytes());
    _texture_cache.trim(static_cast<std::int64_t>(TEXTURE_CACHE_LIMIT));
    return brush;
}

// ---- Stamps -------------------------------------------------------------------

QImage BrushEngine::_stamp_alpha(const QString& stamp_name, int size) const {
    // Only the alpha of the result matters to the recolouring path, so the coded shapes are plain
    // white and a loaded image may keep its colours.
    size = std::max(1, size);
    if (stamp_name == QLatin1String("custom") && !_custom_stamp.isNull()) {
        return fitted_on_square(_custom_stamp, size);
    }
    if (const auto it = _stamp_sources.constFind(stamp_name); it != _stamp_sources.constEnd() && !it->isNull()) {
        return fitted_on_square(*it, size);
    }
    QImage out(size, size, argb32());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    const StampGeometry g(size);
    if (stamp_name == QLatin1String("star")) {
        p.drawPolygon(g.star(10, 0.44));
    } else if (stamp_name == QLatin1String("spark")) {
        p.drawPolygon(g.star(8, 0.16));
    } else if (stamp_name == QLatin1String("leaf")) {
        p.drawPath(g.leaf());
    } else if (stamp_name == QLatin1String("cloud")) {
        // The translucent parts add up: a single layer has an alpha of 0.72, and where two overlap
        // it is 1 - 0.28 * 0.28, about 0.92.
        p.setOpacity(0.72);
        g.draw_cloud(p);
    } else {
        // Also taken by unknown names and by "custom" when no image is loaded, so a stamp is still
        // drawn.
        p.drawEllipse(g.c, g.R, g.R);
    }
    return out;
}

// The coloured twin of the shapes in _stamp_alpha, built from the same geometry and ratios. A
// shape changed in one has to change in the other, or switching recolouring would change its
// outline.
QImage BrushEngine::_builtin_stamp_source(const QString& stamp_name, int size) {
    size = std::max(1, size);
    QImage out(size, size, argb32());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    const StampGeometry g(size);
    const QColor ink(36, 39, 44);
    if (stamp_name == QLatin1String("star") || stamp_name == QLatin1String("spark")) {
        const bool star = stamp_name == QLatin1String("star");
        p.setBrush(QColor(star ? "#FFD34D" : "#FFF176"));
        // The outline grows with the stamp: size 100 gives 3.5, and below about size 29 it stays
        // at 1 so that it does not fade away.
        p.setPen(outline_pen(ink, std::max(1.0, 0.035 * size)));
        p.drawPolygon(star ? g.star(10, 0.44) : g.star(8, 0.16));
    } else if (stamp_name == QLatin1String("leaf")) {
        const QColor vein("#2F6633");
        p.setBrush(QColor("#5CA65C"));
        p.setPen(outline_pen(vein, std::max(1.0, 0.025 * size)));
        p.drawPath(g.leaf());
        p.setPen(outline_pen(vein, std::max(1.0, 0.018 * size)));
        // The vein stops short of both leaf tips and is drawn last, so it lies on top of the fill.
        p.drawLine(QPointF(g.c.x() - 0.75 * g.R, g.c.y()), QPointF(g.c.x() + 0.7 * g.R, g.c.y()));
    } else if (stamp_name == QLatin1String("cloud")) {
        p.setBrush(QColor(245, 248, 250, 190));
        p.setPen(outline_pen(QColor("#D5DAE0"), std::max(1.0, 0.018 * size)));
        g.draw_cloud(p);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor("#2F7FD3"));
        p.drawEllipse(g.c, g.R, g.R);
    }
    return out;
}

// Picks its source in the same order as _stamp_alpha but keeps the colours for stamps that are not
// recoloured.
QImage BrushEngine::_stamp_source_rgba(const QString& stamp_name, int size) const {
    size = std::max(1, size);
    if (stamp_name == QLatin1String("custom") && !_custom_stamp.isNull()) {
        return fitted_on_square(_custom_stamp, size);
    }
    if (const auto it = _stamp_sources.constFind(stamp_name); it != _stamp_sources.constEnd() && !it->isNull()) {
        return fitted_on_square(*it, size);
    }
    return fitted_on_square(_builtin_stamp_source(stamp_name, size), size);
}

QImage BrushEngine::_apply_stamp_opacity(const QImage& source, double opacity) {
    const double op = clamp(opacity, 0.0, 1.0);
    QImage out = source.convertToFormat(argb32());
    // Close to full opacity the rounding would change almost nothing, so the pixel pass is
    // skipped.
    if (out.isNull() || op >= 0.999) return out;
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = qAlpha(row[x]);
            if (a == 0) continue;
            const QRgb straight = qUnpremultiply(row[x]);
            // At opacity 0.5 an alpha of 200 becomes 100, and the colour is premultiplied again to
            // match it.
            const int alpha = round_half_even(a * op);
            row[x] = qPremultiply(qRgba(qRed(straight), qGreen(straight), qBlue(straight), alpha));
        }
    }
    return out;
}

// The source entry keeps a custom file, a loaded image and a coded shape apart even under one
// name. The size is taken as given; _colored_stamp raises it to at least 1 beforehand.
StampKey BrushEngine::stamp_key(const QString& stamp_name, int size, double opacity) const {
    StampKey key;
    key.name = stamp_name;
    if (stamp_name == QLatin1String("custom")) {
        key.source = _custom_stamp_path;
    } else if (const auto it = _stamp_sources.constFind(stamp_name); it != _stamp_sources.constEnd() && !it->isNull()) {
        key.source = stamp_name;
    } else {
        key.source = QStringLiteral("builtin");
    }
    key.recolor = _s.stamp_recolor_enabled;
    // Without recolouring the paint has no effect, so a fixed word stands in its place and a new
    // colour does not lead to new entries.
    key.color = key.recolor ? _color.name(QColor::HexArgb) : QStringLiteral("source-rgba");
    key.size = size;
    // Opacity is kept in 255 steps, so 0.5 gives 127.5 and rounds to 128. Requests within one step
    // share the stamp made for the first of them.
    key.opacity = round_half_even(clamp(opacity, 0.0, 1.0) * 255.0);
    return key;
}

QImage BrushEngine::_colored_stamp(const QString& stamp_name, int size, double opacity) {
    size = std::max(1, size);
    const StampKey key = stamp_key(stamp_name, size, opacity);
    if (const QImage* hit = _stamp_cache.get(key)) return *hit;

    QImage result;
    if (!_s.stamp_recolor_enabled) {
        result = _apply_stamp_opacity(_stamp_source_rgba(stamp_name, size), opacity);
    } else {
        QColor fill = _color;
        // Replaces the paint's own alpha, so the opacity argument alone decides how strong a
        // recoloured stamp is.
        fill.setAlphaF(static_cast<float>(clamp(opacity, 0.0, 1.0)));
        result = QImage(size, size, argb32());
        result.fill(fill);
        QPainter p(&result);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        // Only the alpha of the stamp acts here: a pixel ends with the fill alpha times the stamp
        // alpha, and the stamp's own colours are ignored.
        p.drawImage(QRect(0, 0, size, size), _stamp_alpha(stamp_name, size));
    }
    _stamp_cache.put(key, result, result.sizeInBytes());
    _stamp_cache.trim(static_cast<std::int64_t>(STAMP_CACHE_LIMIT));
    return result;
}

// ---- Colour helpers -------------------------------------------------------------

double BrushEngine::_deterministic_unit(double value) { return std::sin(12.9898 * value + 78.233) * 0.5 + 0.5; }

QColor BrushEngine::_mix_colors(const QColor& first, const QColor& second, double second_weight) {
    const double w = clamp(second_weight, 0.0, 1.0);
    // A weight of 0 gives the first colour and 1 the second: 100 and 200 at 0.25 give 125.
    // Channels are mixed without regard to alpha, so mixing towards clear black also darkens.
    auto mix = [w](int a, int b) { return std::clamp(round_half_even(a * (1.0 - w) + b * w), 0, 255); };
    return QColor(mix(first.red(), second.red()), mix(first.green(), second.green()), mix(first.blue(), second.blue()),
                  mix(first.alpha(), second.alpha()));
}

QColor BrushEngine::_sample_average_color(const QImage& image, const QPointF& point, double radius) {
    // Clear black is the answer whenever there is nothing to average, so a caller can recognise it
    // by its alpha of 0.
    const QColor none(0, 0, 0, 0);
    if (image.isNull() || !std::isfinite(point.x()) || !std::isfinite(point.y())) return none;
    const int r = static_cast<int>(clamp(round_half_even_d(radius), 1.0, 96.0));
    // Far-off points are clamped before the integer conversion; their window misses the image anyway.
    const double limit = 1e9;
    const int cx = static_cast<int>(clamp(round_half_even_d(point.x()), -limit, limit));
    const int cy = static_cast<int>(clamp(round_half_even_d(point.y()), -limit, limit));
    // Cutting the window to the image keeps the row reads below inside the pixel data, and a point
    // off the edge averages just the part that overlaps.
    const QRect window = QRect(cx - r, cy - r, 2 * r + 1, 2 * r + 1) & image.rect();
    if (window.isEmpty()) return none;
    // Dividing by 9 and rounding up gives at most 9 samples per axis, 81 in all, whatever the
    // radius. The widest window of 193 pixels gives a step of 22.
    const int step_x = std::max(1, (window.width() + 8) / 9);
    const int step_y = std::max(1, (window.height() + 8) / 9);

    const QImage::Format format = image.format();
    // Must return straight colour, because the sums below multiply by alpha themselves. The common
    // 32-bit formats are read directly and the others go through the slower pixelColor.
    auto straight_at = [&](int x, int y) -> QRgb {
        if (format == QImage::Format_ARGB32_Premultiplied) {
            return qUnpremultiply(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]);
        }
        if (format == QImage::Format_ARGB32 || format == QImage::Format_RGB32) {
            return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
        }
        return image.pixelColor(x, y).rgba();
    };

    double sum_r = 0.0, sum_g = 0.0, sum_b = 0.0, alpha_sum = 0.0;
    int count = 0;
    for (int y = window.top(); y <= window.bottom(); y += step_y) {
        for (int x = window.left(); x <= window.right(); x += step_x) {
            const QRgb px = straight_at(x, y);
            // Clear pixels are left out of the count too, so empty canvas next to the paint does
            // not thin the result.
            if (qAlpha(px) == 0) continue;
            const double a = qAlpha(px) / 255.0;
            sum_r += a * qRed(px);
            sum_g += a * qGreen(px);
            sum_b += a * qBlue(px);
            alpha_sum += a;
            ++count;
        }
    }
    if (count == 0 || alpha_sum <= 1e-9) return none;
    auto channel = [](double v) { return std::clamp(round_half_even(v), 0, 255); };
    // Weighting by alpha lets solid pixels count for more. An opaque red and a blue with alpha 153
    // give weights of 1 and 0.6: red is 255 / 1.6 = 159, blue 153 / 1.6 = 96, and alpha 255 * 0.8
    // = 204.
    return QColor(channel(sum_r / alpha_sum), channel(sum_g / alpha_sum), channel(sum_b / alpha_sum),
                  channel(255.0 * std::min(1.0, alpha_sum / count)));
}

}  // namespace ov
