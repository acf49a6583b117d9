#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QScopeGuard>
#include <QTransform>
#include <QtMath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <utility>

#include "core/brushes/brush_engine.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"
#include "core/parallel_bands.h"

namespace ov {

namespace {

// Antialiasing may touch one pixel past a shape's outline.
constexpr double ANTIALIAS_PIXELS = 1.0;
constexpr int MAX_TIP_DABS = 192;
constexpr int MAX_STAMP_DABS = 96;

double unit(double value) { return BrushEngine::_deterministic_unit(value); }

// Where the dabs of one segment land: evenly along it, each pushed across the
// stroke by the scatter and turned by the rotation jitter, both drawn from the
// deterministic unit of its position.
struct DabPlacement {
    QPointF start;
    double dx = 0.0;
    double dy = 0.0;
    int count = 1;
    double width = 0.0;
    double scatter = 0.0;
    double rotation_jitter = 0.0;
    double turn = 0.0;  // degrees added to every dab
    double nx = 0.0;    // the unit normal of the segment
    double ny = 0.0;

    DabPlacement(QPointF from, QPointF to, int dabs, double angle, double dab_width, double dab_scatter, double jitter,
                 double base_turn)
        : start(from),
          dx(to.x() - from.x()),
          dy(to.y() - from.y()),
          count(dabs),
          width(dab_width),
          scatter(dab_scatter),
          rotation_jitter(jitter),
          turn(base_turn) {
        const double normal = qDegreesToRadians(angle + 90.0);
        nx = std::cos(normal);
        ny = std::sin(normal);
    }

    // Dab i of 0..count, translated and rotated (not scaled).
    QTransform at(int i) const {
        const double x = start.x() + dx * i / count;
        const double y = start.y() + dy * i / count;
        const double d = 0.173 * x + 0.319 * y + 1.731 * i;
        const double offset = (unit(d) - 0.5) * 2.0 * width * scatter;
        const double rotation = turn + (unit(d + 4.13) - 0.5) * 2.0 * rotation_jitter;
        QTransform t = QTransform::fromTranslate(x + offset * nx, y + offset * ny);
        t.rotate(rotation);
        return t;
    }
};

QColor with_alpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(clamp(alpha, 0.0, 1.0)));
    return color;
}

bool finite_point(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

double direction_degrees(double dx, double dy) { return qRadiansToDegrees(std::atan2(dy, dx)); }

// Closed polygon of `count` points.
template <class PointAt>
QPainterPath closed_polygon(int count, PointAt point_at) {
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i) polygon << point_at(i);
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// The outline of a tip named in lower case, with half sizes hw x hh; the star
// scales its y coordinates by `ratio`.
QPainterPath tip_outline(const QString& name, double hw, double hh, double ratio) {
    QPainterPath path;
    if (name == QLatin1String("square")) {
        path.addRect(QRectF(-hw, -hw, 2.0 * hw, 2.0 * hw));
    } else if (name == QLatin1String("rectangle") || name == QLatin1String("flat") || name == QLatin1String("chisel")) {
        path.addRoundedRect(QRectF(-hw, -hh, 2.0 * hw, 2.0 * hh), 0.15 * hh, 0.15 * hh);
    } else if (name == QLatin1String("ellipse")) {
        path.addEllipse(QPointF(0, 0), hw, hh);
    } else if (name == QLatin1String("diamond")) {
        const QPointF points[] = {{0, -hh}, {hw, 0}, {0, hh}, {-hw, 0}};
        path = closed_polygon(4, [&](int i) { return points[i]; });
    } else if (name == QLatin1String("triangle")) {
        const QPointF points[] = {{0, -hh}, {hw, hh}, {-hw, hh}};
        path = closed_polygon(3, [&](int i) { return points[i]; });
    } else if (name == QLatin1String("hexagon")) {
        path = closed_polygon(6, [&](int i) {
            const double a = qDegreesToRadians(60.0 * i);
            return QPointF(std::cos(a) * hw, std::sin(a) * hh);
        });
    } else if (name == QLatin1String("star")) {
        path = closed_polygon(10, [&](int i) {
            const double a = qDegreesToRadians(-90.0 + 36.0 * i);
            const double r = i % 2 == 0 ? hw : 0.42 * hw;
            return QPointF(std::cos(a) * r, std::sin(a) * r * ratio);
        });
    } else {
        path.addEllipse(QPointF(0, 0), hw, hw);
    }
    return path;
}

QString normalized_tip(const QString& tip) {
    const QString name = tip.trimmed().toLower();
    return name.isEmpty() ? QStringLiteral("round") : name;
}

// Wet mix and side-line spread of a texture.
struct TextureWetness {
    double wet_mix;
    double spread;
};

TextureWetness texture_wetness(const QString& texture, bool dry_line) {
    struct Row {
        const char* name;
        double wet_mix;
        double spread;
    };
    static constexpr Row ROWS[] = {
        {"watercolour", 0.34, 0.22}, {"water_wash", 0.38, 0.28},    {"gouache", 0.18, 0.13},
        {"paint_grain", 0.14, 0.10}, {"bristle_asset", 0.12, 0.12}, {"sponge_asset", 0.10, 0.18},
        {"charcoal", 0.0, 0.08},     {"chalk", 0.0, 0.08},          {"pastel", 0.0, 0.09},
    };
    for (const Row& row : ROWS) {
        if (texture == QLatin1String(row.name)) return {row.wet_mix, row.spread};
    }
    return {0.0, dry_line ? 0.045 : 0.025};
}

// A segment's paint, worked out on the calling thread and replayed on each
// band's painter: it reads nothing that painting can change.
using SegmentDraw = std::function<void(QPainter&)>;

// Below this width a segment paints on the calling thread: handing its few
// rows to the pool would cost more than it saves.
constexpr double BAND_MIN_WIDTH = 32.0;
// More bands than this make a segment slower on a 15-core machine: each band
// replays the whole segment, and the hand-offs outgrow the rows saved.
constexpr int SEGMENT_MAX_BANDS = 4;
// A band is at least this high: a band's painter and its hand-off, and the
// wait for the slowest band on a loaded machine, cost more than a few dozen
// rows of span fills.
constexpr int SEGMENT_BAND_ROWS = 66;

// The shared painter is as a fresh painter on `image` would be, so painting
// through painters of our own on the same pixels gives the same result.
bool plain_painter_on(const QPainter& painter, const QImage& image) {
    return painter.isActive() && painter.device() == &image && painter.transform().isIdentity() &&
           !painter.hasClipping() && painter.compositionMode() == QPainter::CompositionMode_SourceOver &&
           painter.opacity() == 1.0 && painter.brushOrigin() == QPointF(0, 0);
}

// The image rows a band painter paints: its device's rows, moved by its
// transform, inside its clip.
std::pair<int, int> painted_rows(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    QRect area = painter.transform().inverted().mapRect(QRect(0, 0, device->width(), device->height()));
    if (painter.hasClipping()) area &= painter.clipBoundingRect().toAlignedRect();
    return {area.top(), area.bottom() + 1};
}

// A path of its own for one band's painter. Painting a path fills a
// conversion cache inside the path's shared data, so band painters on other
// threads must never be given the same path.
QPainterPath unshared_path(const QPainterPath& path) {
    QPainterPath own;
    own.addPath(path);
    own.setFillRule(path.fillRule());
    return own;
}

// The outline of one dab of a shaped tip (the unit outline, remembered in
// `memo`, scaled by the half width; or an exact small outline in `small`)
// and the dabs along the segment.
struct TipDabs {
    // A copy, so that a queued segment keeps its outline when a later one
    // changes the remembered outlines.
    QPainterPath outline;
    double scale = 1.0;
    std::optional<DabPlacement> dabs;
    QColor color;

    void draw(QPainter& painter) const {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const QTransform base = painter.transform();
        const QPainterPath own = unshared_path(outline);
        for (int i = 0; i <= dabs->count; ++i) {
            QTransform t = dabs->at(i);
            t.scale(scale, scale);
            painter.setTransform(t * base);
            painter.drawPath(own);
        }
        painter.setTransform(base);
    }
};

template <class Memo>
TipDabs plan_tip_dabs(Memo& memo, QPainterPath& small, const QPointF& start, const QPointF& end, double width,
                      const QColor& color, const QString& tip, double spacing, double aspect_ratio, double tip_rotation,
                      double scatter, double rotation_jitter, bool follow_rotation) {
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double length = std::hypot(dx, dy);
    const int count = static_cast<int>(clamp(std::ceil(length / spacing), 1.0, double(MAX_TIP_DABS)));
    const double angle = length <= 0.000001 ? 0.0 : direction_degrees(dx, dy);

    // Above half a pixel on both axes the outline is the unit outline scaled
    // by the half width; smaller dabs get their own clamped outline.
    const double ratio = clamp(aspect_ratio, 0.08, 1.0);
    const double hw = width / 2.0;
    TipDabs out;
    if (hw >= 0.5 && hw * ratio >= 0.5) {
        if (memo.tip != tip || memo.aspect_ratio != ratio) {
            memo.tip = tip;
            memo.aspect_ratio = ratio;
            memo.unit = tip_outline(normalized_tip(tip), 1.0, ratio, ratio);
        }
        out.outline = memo.unit;
        out.scale = hw;
    } else {
        small = BrushEngine::_shape_tip_path(tip, width, ratio);
        out.outline = small;
    }
    out.color = color;
    out.dabs.emplace(start, end, count, angle, width, scatter, rotation_jitter,
                     tip_rotation + (follow_rotation ? angle : 0.0));
    return out;
}

// The stamp dabs of one segment; the start was the previous segment's last dab.
struct StampDabs {
    QImage stamp;
    QPointF corner;
    std::optional<DabPlacement> dabs;

    void draw(QPainter& painter) const {
        const QTransform base = painter.transform();
        for (int i = 1; i <= dabs->count; ++i) {
            painter.setTransform(dabs->at(i) * base);
            painter.drawImage(corner, stamp);
        }
        painter.setTransform(base);
    }
};

// The three lines of a textured segment: a translucent backbone, the
// textured pen and, for wet and grainy textures, two side lines.
struct TexturedLines {
    QPointF start;
    QPointF end;
    QPen backbone;
    QPen textured;
    double texture_opacity = 1.0;
    double side_opacity = 0.0;
    std::optional<QPointF> side_offset;

    void draw(QPainter& painter) const {
        painter.setOpacity(1.0);
        painter.setPen(backbone);
        painter.drawLine(start, end);
        painter.setOpacity(texture_opacity);
        painter.setPen(textured);
        painter.drawLine(start, end);
        if (side_offset) {
            painter.setOpacity(side_opacity);
            painter.drawLine(start - *side_offset, end - *side_offset);
            painter.drawLine(start + *side_offset, end + *side_offset);
        }
        painter.setOpacity(1.0);
    }
};

// A pen line; the pen carries its colour and width.
SegmentDraw pen_line(const QPen& pen, const QPointF& start, const QPointF& end) {
    return [pen, start, end](QPainter& painter) {
        painter.setPen(pen);
        painter.drawLine(start, end);
    };
}

TexturedLines plan_textured(BrushEngine& engine, std::optional<QColor>& mix_color, int& sample_counter,
                            const QImage& image, const QPointF& start, const QPointF& end, double width, double opacity,
                            const QPen& segment_pen, bool dry, const QString& texture) {
    const TextureWetness wetness = texture_wetness(texture, dry);

    QColor paint = engine.color();
    if (wetness.wet_mix > 0) {
        ++sample_counter;
        QColor sampled = mix_color.value_or(QColor());
        // The carried colour stands in for the image on two wet segments in three.
        if (sample_counter % 3 == 1 || !sampled.isValid()) {
            sampled = BrushEngine::_sample_average_color(image, end, std::max(2.0, 0.5 * width));
        }
        if (sampled.isValid() && sampled.alpha() > 0) {
            QColor candidate = BrushEngine::_mix_colors(paint, sampled, wetness.wet_mix);
            if (mix_color && mix_color->isValid()) candidate = BrushEngine::_mix_colors(*mix_color, candidate, 0.42);
            mix_color = candidate;
            paint = candidate;
        }
    }

    TexturedLines lines;
    lines.start = start;
    lines.end = end;
    lines.backbone =
        QPen(with_alpha(paint, opacity * (dry ? 0.3 : 0.42)), std::max(MIN_BRUSH_SIZE, width * (dry ? 0.6 : 0.72)),
             Qt::SolidLine, segment_pen.capStyle(), Qt::RoundJoin);
    lines.texture_opacity = clamp(opacity * (dry ? 0.78 : 0.92), 0.0, 1.0);
    lines.textured = segment_pen;
    lines.textured.setBrush(engine._texture_brush(width, lines.texture_opacity, texture, paint));

    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double length = std::hypot(dx, dy);
    if (wetness.spread > 0 && length > 0.01 && width >= 1.25) {
        const QPointF n(-dy / length, dx / length);
        const double offset = std::min(0.34 * width, std::max(0.35, wetness.spread * width));
        lines.side_offset = offset * n;
        lines.side_opacity = lines.texture_opacity * (0.24 + std::min(0.2, wetness.spread));
    }
    return lines;
}

enum class BlendWay { Sample, Smudge, WetBlend, ColorMixer };

// Colours the pen of a blending segment from the image under its end and
// moves the carried colours on.
void plan_blend(const QImage& image, const QPointF& end, double width, double opacity, QPen& segment_pen, BlendWay way,
                double mix, const QColor& color, std::optional<QColor>& smudge_color,
                std::optional<QColor>& mix_color) {
    const QColor sampled = BrushEngine::_sample_average_color(image, end, std::max(2.0, 0.62 * width));
    QColor paint;
    switch (way) {
        case BlendWay::Smudge:
            // Paints the colour carried in; the new sample moves it for the next segment.
            paint = smudge_color.value_or(sampled);
            smudge_color = BrushEngine::_mix_colors(paint, sampled, 0.38);
            break;
        case BlendWay::WetBlend:
        case BlendWay::ColorMixer: {
            QColor candidate = BrushEngine::_mix_colors(sampled, color, mix);
            if (way == BlendWay::WetBlend && mix_color)
                candidate = BrushEngine::_mix_colors(*mix_color, candidate, 0.34);
            mix_color = candidate;
            paint = candidate;
            break;
        }
        case BlendWay::Sample:
            paint = sampled;
            break;
    }
    segment_pen.setColor(with_alpha(paint, opacity * std::max(0.15, static_cast<double>(sampled.alphaF()))));
}
}  // namespace

// ---- Per-stroke state ---------------------------------------------------------

void BrushEngine::begin_stroke(const QImage& image, const QPointF& point) {
    const QColor sampled = _sample_average_color(image, point, std::max(2.0, 0.55 * _s.size));
    _stroke_mix_color = sampled;
    _stroke_smudge_color = sampled;
    _stroke_texture_sample_counter = 0;
    _stroke_helpers = std::make_shared<HotBandHelpers>();
}

void BrushEngine::end_stroke() {
    _stroke_mix_color.reset();
    _stroke_smudge_color.reset();
    _stroke_texture_sample_counter = 0;
    _stroke_helpers.reset();
}

// ---- Preset facts -------------------------------------------------------------

const BrushEngine::SegmentStyle& BrushEngine::_segment_style() const {
    if (_style_memo.spec == _spec) return _style_memo;
    SegmentStyle style;
    style.spec = _spec;
    struct KindName {
        const char* name;
        SegmentKind kind;
    };
    static constexpr KindName KINDS[] = {
        {"line", SegmentKind::Line},     {"marker", SegmentKind::Line},        {"textured_line", SegmentKind::Textured},
        {"dry_line", SegmentKind::Dry},  {"soft_line", SegmentKind::Soft},     {"stamp", SegmentKind::Stamp},
        {"eraser", SegmentKind::Eraser}, {"soft_eraser", SegmentKind::Eraser}, {"blend", SegmentKind::Blend},
        {"smudge", SegmentKind::Smudge}, {"wet_blend", SegmentKind::WetBlend}, {"color_mixer", SegmentKind::ColorMixer},
    };
    style.kind = SegmentKind::Other;
    for (const KindName& k : KINDS) {
        if (_spec->kind && std::strcmp(_spec->kind, k.name) == 0) style.kind = k.kind;
    }
    style.tip = _spec->tip_or("round").trimmed().toLower();
    style.pen_tip = style.tip == QLatin1String("round") || style.tip == QLatin1String("texture") ||
                    style.tip == QLatin1String("airbrush");
    style.stamp = _spec->stamp_or("round");
    style.texture = _spec->texture_or("dry");
    style.aspect_ratio = _spec->aspect_ratio.value_or(1.0);
    style.tip_rotation = _spec->tip_rotation.value_or(0.0);
    style.mix = _spec->mix.value_or(0.35);
    _style_memo = style;
    return _style_memo;
}

bool BrushEngine::_textured_segment(const SegmentStyle& style) const {
    switch (style.kind) {
        case SegmentKind::Textured:
        case SegmentKind::Dry:
            return true;
        case SegmentKind::Line:
            return !_s.texture_override.isEmpty();
        default:
            return false;
    }
}

double BrushEngine::_segment_reach(const SegmentStyle& style, double width) const {
    const double pen = std::max(MIN_BRUSH_SIZE, width) / 2.0;
    // A dab's outline lies within sqrt(2) half widths of its centre, however it
    // is turned; scatter moves the centre off the segment line.
    const double tip = width * _s.scatter + std::numbers::sqrt2 * std::max(0.5, width / 2.0);
    switch (style.kind) {
        case SegmentKind::Stamp: {
            const int size = std::clamp(round_half_even(2.0 * width), 2, 2048);
            return width * _s.scatter + size / std::numbers::sqrt2;
        }
        case SegmentKind::Textured:
        case SegmentKind::Dry:
            return pen + 0.34 * width;
        case SegmentKind::Soft:
        case SegmentKind::Blend:
        case SegmentKind::Smudge:
        case SegmentKind::WetBlend:
        case SegmentKind::ColorMixer:
            return pen;
        case SegmentKind::Line:
            if (_textured_segment(style)) return pen + 0.34 * width;
            return style.pen_tip ? pen : tip;
        case SegmentKind::Eraser:
        case SegmentKind::Other:
            return style.pen_tip ? pen : tip;
    }
    return tip;
}

QRectF BrushEngine::segment_bounds(const QPointF& start, const QPointF& end, double width) const {
    const SegmentStyle& style = _segment_style();
    const double w = std::isfinite(width) ? clamp(width, 0.0, 1e6) : 0.0;
    double extent = w * (1.0 + _s.scatter);
    if (style.kind == SegmentKind::Stamp) extent *= 1.5;
    QRectF rect = segment_rect(start, end, extent);
    const double margin = std::max(2.0, 0.8 * extent + 2.0);
    const double needed = _segment_reach(style, w) + ANTIALIAS_PIXELS + 2.0;
    if (needed > margin) {
        const double grow = needed - margin;
        rect.adjust(-grow, -grow, grow, grow);
    }
    return rect;
}

// ---- Tips ---------------------------------------------------------------------

QPainterPath BrushEngine::_shape_tip_path(const QString& tip, double width, double aspect_ratio) {
    const double hw = std::max(0.5, width / 2.0);
    const double ratio = clamp(aspect_ratio, 0.08, 1.0);
    const double hh = std::max(0.5, hw * ratio);
    return tip_outline(normalized_tip(tip), hw, hh, ratio);
}

void BrushEngine::_draw_shaped_tip_segment(QPainter& painter, const QPointF& start, const QPointF& end, double width,
                                           const QColor& color, const QString& tip) {
    const SegmentStyle& style = _segment_style();
    const double spacing = std::max(0.75, width * style.spec->spacing * _s.spacing_multiplier);
    plan_tip_dabs(_tip_memo, _small_tip, start, end, width, color, tip, spacing, style.aspect_ratio, style.tip_rotation,
                  _s.scatter, _s.rotation_jitter, _s.follow_stroke_rotation)
        .draw(painter);
}

// ---- Kinds --------------------------------------------------------------------

void BrushEngine::_render_stamps(QPainter& painter, const QPointF& start, const QPointF& end, double width,
                                 double opacity, const SegmentStyle& style) {
    const double dx = end.x() - start.x();
    const double dy = end.y() - start.y();
    const double length = std::hypot(dx, dy);
    const double interval = std::max(1.0, width * style.spec->spacing * _s.spacing_multiplier);
    const int count = static_cast<int>(clamp(std::ceil(length / interval), 1.0, double(MAX_STAMP_DABS)));
    const double angle = length <= 0.001 ? 0.0 : direction_degrees(dx, dy);
    const int size = std::clamp(round_half_even(2.0 * width), 2, 2048);
    StampDabs dabs;
    dabs.stamp = _colored_stamp(style.stamp, size, opacity);
    dabs.corner = QPointF(-size / 2.0, -size / 2.0);
    dabs.dabs.emplace(start, end, count, angle, width, _s.scatter, _s.rotation_jitter,
                      _s.follow_stroke_rotation ? angle : 0.0);
    dabs.draw(painter);
}

void BrushEngine::_render_textured(QPainter& painter, const QImage& image, const QPointF& start, const QPointF& end,
                                   double width, double opacity, const QPen& segment_pen, const SegmentStyle& style) {
    const QString& texture = _s.texture_override.isEmpty() ? style.texture : _s.texture_override;
    plan_textured(*this, _stroke_mix_color, _stroke_texture_sample_counter, image, start, end, width, opacity,
                  segment_pen, style.kind == SegmentKind::Dry, texture)
        .draw(painter);
}

void BrushEngine::_render_blend(QPainter& painter, const QImage& image, const QPointF& start, const QPointF& end,
                                double width, double opacity, QPen& segment_pen, const SegmentStyle& style) {
    const BlendWay way = style.kind == SegmentKind::Smudge       ? BlendWay::Smudge
                         : style.kind == SegmentKind::WetBlend   ? BlendWay::WetBlend
                         : style.kind == SegmentKind::ColorMixer ? BlendWay::ColorMixer
                                                                 : BlendWay::Sample;
    plan_blend(image, end, width, opacity, segment_pen, way, style.mix, _color, _stroke_smudge_color,
               _stroke_mix_color);
    pen_line(segment_pen, start, end)(painter);
}

QRectF BrushEngine::render_segment(QImage& image, const QPointF& start, const QPointF& end, const TabletSample& sample,
                                   CaptureSink* undo, const SegmentOptions& options) {
    if (!finite_point(start) || !finite_point(end)) return {};
    const SegmentStyle& style = _segment_style();

    double width = pressure_width(sample);
    const double seed = 0.173 * end.x() + 0.319 * end.y() + 0.071 * start.x() + 0.113 * start.y();
    if (_s.size_jitter > 0) {
        width = std::max(MIN_BRUSH_SIZE, width * (1.0 + (unit(seed) - 0.5) * 2.0 * _s.size_jitter));
    }
    const QRectF dirty = segment_bounds(start, end, width);
    // The tiles under the segment are claimed now and copied before any pixel
    // of theirs changes: by each band painter for its own rows, else here.
    CaptureSink* const capture = options.capture_undo ? undo : nullptr;
    if (capture) capture->claim(dirty);
    const auto settle = qScopeGuard([capture] {
        if (capture) capture->settle();
    });
    auto paint_queued = [&] {
        if (_batch_pieces.empty()) return;
        if (capture) capture->settle();
        _paint_segment_batch();
    };
    const bool eraser = style.kind == SegmentKind::Eraser;
    const bool blend = style.kind == SegmentKind::Blend || style.kind == SegmentKind::Smudge ||
                       style.kind == SegmentKind::WetBlend || style.kind == SegmentKind::ColorMixer;
    const bool reads_pixels = blend || _textured_segment(style);
    // What this segment reads includes what the queued ones paint.
    if (reads_pixels) paint_queued();

    double opacity = style.spec->opacity * _s.flow * _s.brush_opacity * pressure_opacity(sample) *
                     static_cast<double>(_color.alphaF());
    if (_s.opacity_jitter > 0) {
        opacity = clamp(opacity * (1.0 + (unit(seed + 9.17) - 0.5) * 2.0 * _s.opacity_jitter), 0.0, 1.0);
    }
    QPainter own;
    if (!options.painter && (image.isNull() || !own.begin(&image))) return dirty;

    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if ((options.alpha_locked || blend) && !eraser) mode = QPainter::CompositionMode_SourceAtop;
    if (eraser) mode = QPainter::CompositionMode_DestinationOut;

    QPen pen(QBrush(_color), std::max(MIN_BRUSH_SIZE, width), Qt::SolidLine,
             options.flat_caps ? Qt::FlatCap : Qt::RoundCap, Qt::RoundJoin);

    // Everything that reads the image or moves the stroke's state happens
    // here, before any pixel of the segment is painted.
    SegmentDraw draw;
    // Wide flat-capped lines take the rasterizer's own line path, which clips
    // the geometry to the device: only one painter gives the one-thread pixels.
    bool bandable = !options.flat_caps;
    BandDevice device = BandDevice::Rows;
    auto tip_draw = [&](const QColor& color) {
        const double spacing = std::max(0.75, width * style.spec->spacing * _s.spacing_multiplier);
        bandable = true;
        return SegmentDraw(
            [dabs = plan_tip_dabs(_tip_memo, _small_tip, start, end, width, color, style.tip, spacing,
                                  style.aspect_ratio, style.tip_rotation, _s.scatter, _s.rotation_jitter,
                                  _s.follow_stroke_rotation)](QPainter& painter) { dabs.draw(painter); });
    };
    if (eraser) {
        const QColor erase = with_alpha(QColor(0, 0, 0), opacity);
        if (style.pen_tip) {
            pen.setColor(erase);
            draw = pen_line(pen, start, end);
        } else {
            draw = tip_draw(erase);
        }
    } else if (blend) {
        const BlendWay way = style.kind == SegmentKind::Smudge       ? BlendWay::Smudge
                             : style.kind == SegmentKind::WetBlend   ? BlendWay::WetBlend
                             : style.kind == SegmentKind::ColorMixer ? BlendWay::ColorMixer
                                                                     : BlendWay::Sample;
        plan_blend(image, end, width, opacity, pen, way, style.mix, _color, _stroke_smudge_color, _stroke_mix_color);
        draw = pen_line(pen, start, end);
    } else if (style.kind == SegmentKind::Soft) {
        static constexpr double PASSES[3][2] = {{1.0, 0.16}, {0.66, 0.30}, {0.34, 0.54}};
        std::array<QPen, 3> pens;
        for (std::size_t i = 0; i < pens.size(); ++i) {
            pen.setWidthF(std::max(MIN_BRUSH_SIZE, width * PASSES[i][0]));
            pen.setColor(with_alpha(_color, opacity * PASSES[i][1]));
            pens[i] = pen;
        }
        draw = [pens, start, end](QPainter& painter) {
            for (const QPen& pass : pens) {
                painter.setPen(pass);
                painter.drawLine(start, end);
            }
        };
    } else if (style.kind == SegmentKind::Stamp) {
        const double dx = end.x() - start.x();
        const double dy = end.y() - start.y();
        const double length = std::hypot(dx, dy);
        const double interval = std::max(1.0, width * style.spec->spacing * _s.spacing_multiplier);
        const int count = static_cast<int>(clamp(std::ceil(length / interval), 1.0, double(MAX_STAMP_DABS)));
        const double angle = length <= 0.001 ? 0.0 : direction_degrees(dx, dy);
        const int size = std::clamp(round_half_even(2.0 * width), 2, 2048);
        StampDabs dabs;
        dabs.stamp = _colored_stamp(style.stamp, size, opacity);
        dabs.corner = QPointF(-size / 2.0, -size / 2.0);
        dabs.dabs.emplace(start, end, count, angle, width, _s.scatter, _s.rotation_jitter,
                          _s.follow_stroke_rotation ? angle : 0.0);
        draw = [dabs = std::move(dabs)](QPainter& painter) { dabs.draw(painter); };
        // Image sampling rounds positions: the image keeps its coordinates.
        // Unturned dabs are placed whole pixels, the same under any clip; a
        // turned image is filled through the clip, which moved single pixels
        // by a level in some turned and scattered strokes, so those stay on
        // one painter.
        const double turn = _s.follow_stroke_rotation ? angle : 0.0;
        bandable = _s.rotation_jitter == 0.0 && turn == 0.0;
        device = BandDevice::Clipped;
    } else if (_textured_segment(style)) {
        const QString& texture = _s.texture_override.isEmpty() ? style.texture : _s.texture_override;
        TexturedLines lines = plan_textured(*this, _stroke_mix_color, _stroke_texture_sample_counter, image, start, end,
                                            width, opacity, pen, style.kind == SegmentKind::Dry, texture);
        // A turned pattern does not keep its one-thread pixels under a band
        // clip: it stays on one painter.
        if (!lines.textured.brush().transform().isIdentity()) bandable = false;
        // Nor does a pattern under a clip path intersected with the band's
        // clip (a channel off by one seen at a turned copy's edge).
        if (options.clip_path && !options.clip_path->isEmpty()) bandable = false;
        draw = [lines = std::move(lines)](QPainter& painter) { lines.draw(painter); };
        device = BandDevice::Clipped;
    } else {
        const QColor color = with_alpha(_color, opacity);
        if (style.pen_tip) {
            pen.setColor(color);
            draw = pen_line(pen, start, end);
        } else {
            draw = tip_draw(color);
        }
    }

    // Owns what it paints with, so that a batch can keep it.
    std::optional<QPainterPath> clip;
    if (options.clip_path && !options.clip_path->isEmpty()) clip = *options.clip_path;
    auto paint = [draw = std::move(draw), clip = std::move(clip), mode](QPainter& painter,
                                                                        Qt::ClipOperation clip_operation) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (clip) painter.setClipPath(unshared_path(*clip), clip_operation);
        painter.setCompositionMode(mode);
        draw(painter);
        painter.restore();
    };
    // A band painter keeps its band and clips the path inside it.
    auto band_clip = [](const QPainter& painter) {
        return painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip;
    };

    const QRect rows = dirty.toAlignedRect();
    // Counted on the rows inside the image, as paint_in_bands counts them.
    const QRect inside = rows.intersected(image.rect());
    const int min_rows = std::max(SEGMENT_BAND_ROWS, (inside.height() + SEGMENT_MAX_BANDS - 1) / SEGMENT_MAX_BANDS);
    const bool beside_painter = !options.painter || (plain_painter_on(*options.painter, image) && image.isDetached());
    // Stamps join a batch whole, on unclipped painters: under band clips
    // several turned image draws in one painter did not keep the one-thread
    // pixels. Other kinds may be split in row bands.
    const bool stamp = style.kind == SegmentKind::Stamp;
    const BandDevice batch_device = stamp ? BandDevice::Whole : BandDevice::Rows;
    const bool queue = _batching && !reads_pixels && (stamp || (bandable && device == BandDevice::Rows)) &&
                       width >= BAND_MIN_WIDTH && bandable_format(image) && !inside.isEmpty() && beside_painter &&
                       (_batch_pieces.empty() || (_batch_image == &image && _batch_device == batch_device));
    if (queue) {
        if (own.isActive()) own.end();
        _batch_image = &image;
        _batch_device = batch_device;
        _batch_pieces.push_back(
            {inside, [paint = std::move(paint), band_clip](QPainter& painter) { paint(painter, band_clip(painter)); }});
        return dirty;
    }
    // Queued segments paint first, in order. A wide segment paints on the
    // band helpers even in one band, never on this thread (one band thread
    // aside, and inside a band, where the pool is taken).
    paint_queued();
    const bool fan_out = bandable && width >= BAND_MIN_WIDTH && !image.isNull() && !inside.isEmpty() &&
                         band_count(0, MAX_BAND_THREADS, 1) > 1 && beside_painter;
    if (fan_out) {
        if (own.isActive()) own.end();
        paint_in_bands(
            image, rows, min_rows, device,
            [&](QPainter& painter) {
                if (capture) {
                    const auto [top, bottom] = painted_rows(painter);
                    capture->copy_rows(top, bottom);
                }
                paint(painter, band_clip(painter));
            },
            true);
    } else {
        if (capture) capture->settle();
        paint(options.painter ? *options.painter : own, Qt::ReplaceClip);
    }
    return dirty;
}

// ---- Batches ------------------------------------------------------------------

void BrushEngine::begin_segment_batch() {
    _paint_segment_batch();
    _batching = true;
}

void BrushEngine::end_segment_batch() {
    _batching = false;
    _paint_segment_batch();
}

void BrushEngine::drop_segment_batch() noexcept {
    _batching = false;
    _batch_pieces.clear();
    _batch_image = nullptr;
}

void BrushEngine::_paint_segment_batch() {
    if (_batch_pieces.empty()) return;
    std::vector<BatchPiece> pieces = std::move(_batch_pieces);
    _batch_pieces.clear();
    QImage* image = std::exchange(_batch_image, nullptr);
    paint_batch(*image, pieces, SEGMENT_BAND_ROWS, SEGMENT_MAX_BANDS, _batch_device);
}

}  // namespace ov
