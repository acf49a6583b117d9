/*
 * Paints a comic shape on a transparent canvas of the size the catalogue gives for its key.
 * _draw_comic offers the key to draw_balloon, draw_lines, draw_mark and draw_words in turn; the
 * first that knows it paints and returns true, which ends the search. A group that returns false
 * has not touched the painter, so the next one starts from the canvas's own pen and brush. Many
 * coordinates are plain pixels chosen for one catalogue size, so changing a size in COMIC_SIZES
 * means checking the drawing here.
 */
#include "core/builtin_shape_library/comic_drawing.h"

#include <QFont>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "core/builtin_shape_library/builtin_catalogue.h"
#include "core/builtin_shape_library/shape_painting.h"
#include "core/design_studio/star_path.h"

namespace ov {

namespace {

// These colours are built during start-up, so no comic shape may be drawn from a static
// initialiser of another source file, which could run before them.
const QColor OUTLINE = QColor::fromString("#202329");  // also text, dots and marks
const QColor BALLOON = QColor::fromString("#FFFFFF");
const QColor ACCENT = QColor::fromString("#FFD34D");
const QColor DROP = QColor::fromString("#52C2ED");
const QColor RED = QColor::fromString("#EF4E68");
const QColor EXPLOSION = QColor::fromString("#FF7A45");
const QColor SOUND_FILL = QColor::fromString("#FFDD4D");
const QColor BLUSH = QColor::fromString("#EF7C94");
const QColor HIGHLIGHT(255, 255, 255, 130);

// The picture's size, its centre and its shorter side.
struct Frame {
    double w;
    double h;
    double cx;
    double cy;
    double m;
};

// Both settings stay on the painter, and draw_tail relies on them to match the tail to the body.
void balloon_pen(QPainter& p, double width) {
    p.setBrush(BALLOON);
    p.setPen(_pen(OUTLINE, width));
}

bool draw_balloon(QPainter& p, const QString& key, const Frame& f) {
    if (is_one_of(key, {u"comic_speech", u"comic_speech_left", u"comic_speech_right", u"comic_speech_round",
                        u"comic_speech_wide", u"comic_speech_vertical"})) {
        const bool wide = key == u"comic_speech_wide";
        // With comic_speech at 420 x 320 the body is 360 x 200 at (30, 28), leaving 92 below it
        // for the tail. The 300 wide comic_speech_vertical takes the narrower margin of 24.
        const double mx = f.w > 330 ? 30 : 24;
        const double below = wide ? 72 : 92;
        const double radius = wide || key == u"comic_speech_vertical" ? 28 : 54;
        const QRectF body(mx, 28, f.w - 2 * mx, f.h - 28 - below);
        balloon_pen(p, 8);
        p.drawRoundedRect(body, radius, radius);
        // The tail comes after the body so that its white fill covers the body's outline where the
        // two meet.
        draw_tail(p, body, key == u"comic_speech_right" ? TailSide::right : TailSide::left);
    } else if (key == u"comic_speech_square") {
        const QRectF body(34, 34, f.w - 68, f.h - 102);
        balloon_pen(p, 8);
        p.drawRoundedRect(body, 18, 18);
        draw_tail(p, body, TailSide::left);
    } else if (key == u"comic_whisper_dashed") {
        const QRectF body(34, 36, f.w - 68, f.h - 108);
        QPen dashed = _pen(OUTLINE, 6);
        dashed.setStyle(Qt::DashLine);
        p.setBrush(BALLOON);
        p.setPen(dashed);
        p.drawRoundedRect(body, 48, 48);
        // The dashed pen is still set, so the tail gets a dashed edge too.
        draw_tail(p, body, TailSide::left);
    } else if (is_one_of(key, {u"comic_caption_box", u"comic_caption_round"})) {
        const double radius = key == u"comic_caption_box" ? 6 : 20;
        balloon_pen(p, 7);
        p.drawRoundedRect(QRectF(24, 24, f.w - 48, f.h - 48), radius, radius);
    } else if (is_one_of(key, {u"comic_thought", u"comic_thought_soft"})) {
        balloon_pen(p, 7);
        // Each ellipse is filled and outlined, so a later one hides the outlines beneath it and
        // the order decides which arcs remain. The last two are the small trailing bubbles, placed
        // from the bottom edge; the others have fixed positions for a 420 x 320 picture.
        for (const QRectF& cloud :
             {QRectF(42, 40, 116, 96), QRectF(120, 24, 168, 128), QRectF(245, 56, 130, 98), QRectF(78, 104, 246, 126),
              QRectF(82, f.h - 92, 44, 36), QRectF(44, f.h - 52, 26, 22)}) {
            p.drawEllipse(cloud);
        }
    } else if (is_one_of(key, {u"comic_burst", u"comic_shout_burst"})) {
        balloon_pen(p, 8);
        // Radii follow the shorter side so that the star fits either way round: 144 and 99.2 on a
        // 420 x 320 picture.
        p.drawPath(_star_path(QPointF(f.cx, f.cy), 0.45 * f.m, 0.31 * f.m, 18));
    } else {
        return false;
    }
    return true;
}

// Spreads count lines evenly over a full turn, starting to the right and going clockwise because y
// grows downwards. Each runs between the radii from and to around the centre, in whatever pen the
// caller has set.
void draw_rays(QPainter& p, const Frame& f, int count, double from, double to) {
    for (int i = 0; i < count; ++i) {
        const double angle = 2 * std::numbers::pi * i / count;
        const double dx = std::cos(angle);
        const double dy = std::sin(angle);
        p.drawLine(QPointF(f.cx + from * dx, f.cy + from * dy), QPointF(f.cx + to * dx, f.cy + to * dy));
    }
}

bool draw_lines(QPainter& p, const QString& key, const Frame& f) {
    if (key == u"comic_speed") {
        p.setPen(_pen(OUTLINE, 8));
        for (int i = 0; i < 9; ++i) {
            p.drawLine(QPointF(20 + (i % 3) * 28, 38 + 30 * i),
                       QPointF(f.w - 26 - ((i + 1) % 3) * 34, 38 + 30 * i - 8 + (i % 2) * 16));
        }
    } else if (key == u"comic_speed_vertical") {
        p.setPen(_pen(OUTLINE, 8));
        for (int i = 0; i < 8; ++i) {
            // Starts alternate between y 22 and 42, while the lower end shifts by -8, 0 or 8 in
            // turn, so neighbouring lines are not parallel.
            p.drawLine(QPointF(34 + 34 * i, 22 + (i % 2) * 20), QPointF(34 + 34 * i - 8 + (i % 3) * 8, f.h - 28));
        }
    } else if (key == u"comic_surprise_rays") {
        p.setPen(_pen(OUTLINE, 10));
        draw_rays(p, f, 14, 70, 185);
    } else if (key == u"comic_manga_focus") {
        p.setPen(_pen(OUTLINE, 6));
        // One ray every 10 degrees. The outer radius of 210 is half of the 420 pixel side, so rays
        // along the axes reach the picture's edge.
        draw_rays(p, f, 36, 96, 210);
    } else if (key == u"comic_halftone") {
        fill_without_outline(p, OUTLINE);
        for (int y = 35; y < f.h - 20; y += 32) {
            for (int x = 35; x < f.w - 20; x += 32) {
                // The 32 pixel step makes the remainder alternate between 6 and 38, giving radii
                // of 4.75 and 8.75 in a chequered pattern. The dots stay apart, since even the
                // larger is 17.5 across.
                const double radius = 4 + ((x + y) % 64) / 8.0;
                p.drawEllipse(QPointF(x, y), radius, radius);
            }
        }
    } else {
        return false;
    }
    return true;
}

bool draw_mark(QPainter& p, const QString& key, const Frame& f) {
    const double w = f.w;
    const double h = f.h;
    if (key == u"comic_impact") {
        p.setBrush(ACCENT);
        p.setPen(_pen(OUTLINE, 8));
        p.drawPath(_star_path(QPointF(f.cx, f.cy), 0.44 * f.m, 0.18 * f.m, 10));
    } else if (key == u"comic_explosion") {
        p.setBrush(EXPLOSION);
        p.setPen(_pen(OUTLINE, 8));
        p.drawPath(_star_path(QPointF(f.cx, f.cy), 0.44 * f.m, 0.26 * f.m, 16));
    } else if (key == u"comic_heart") {
        // Starts at the bottom tip, climbs the left side to the notch at (cx, 112) and comes down
        // the right side as its mirror image. The fixed x values mirror only on a width of 360:
        // 112 pairs with 248 and 36 with 324.
        QPainterPath heart(QPointF(f.cx, h - 52));
        heart.cubicTo(QPointF(35, 0.62 * h), QPointF(36, 76), QPointF(112, 70));
        heart.cubicTo(QPointF(160, 66), QPointF(f.cx, 112), QPointF(f.cx, 112));
        heart.cubicTo(QPointF(f.cx, 112), QPointF(200, 66), QPointF(248, 70));
        heart.cubicTo(QPointF(324, 76), QPointF(325, 0.62 * h), QPointF(f.cx, h - 52));
        heart.closeSubpath();
        p.setBrush(RED);
        p.setPen(_pen(OUTLINE, 7));
        p.drawPath(heart);
    } else if (is_one_of(key, {u"comic_tear", u"comic_sweat"})) {
        QPainterPath drop(QPointF(f.cx, 28));
        drop.cubicTo(QPointF(54, 168), QPointF(72, 308), QPointF(f.cx, h - 28));
        drop.cubicTo(QPointF(w - 72, 308), QPointF(w - 54, 168), QPointF(f.cx, 28));
        drop.closeSubpath();
        p.setBrush(DROP);
        p.setPen(_pen(OUTLINE, 7));
        p.drawPath(drop);
        if (key == u"comic_sweat") {
            // Painted after the drop, because the highlight is a half-transparent white that needs
            // the blue beneath it.
            fill_without_outline(p, HIGHLIGHT);
            p.drawEllipse(QRectF(f.cx - 58, 92, 40, 74));
        }
    } else if (key == u"comic_sparkle") {
        p.setBrush(ACCENT);
        p.setPen(_pen(OUTLINE, 7));
        p.drawPath(_star_path(QPointF(f.cx, f.cy), 145, 30, 4));
        p.drawPath(_star_path(QPointF(76, 92), 54, 12, 4));
        p.drawPath(_star_path(QPointF(292, 266), 42, 10, 4));
    } else if (key == u"comic_lightning") {
        // The corners follow the outline in order, down the left side and back up the right;
        // drawPolygon joins the last to the first.
        const QPolygonF bolt{{0.6 * w, 22},     {0.24 * w, 0.52 * h}, {0.48 * w, 0.52 * h},
                             {0.3 * w, h - 22}, {0.78 * w, 0.4 * h},  {0.52 * w, 0.4 * h}};
        p.setBrush(ACCENT);
        p.setPen(_pen(OUTLINE, 8));
        p.drawPolygon(bolt);
    } else if (key == u"comic_anger") {
        p.setPen(_pen(RED, 18));
        // Each d is the direction of one corner, and two strokes fork from a point 22 off the
        // centre both ways. For (1, -1) on a 360 x 360 picture they run from (202, 158) to (272,
        // 88) and (272, 132).
        for (const QPointF& d : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
            const QPointF start(f.cx + 22 * d.x(), f.cy + 22 * d.y());
            p.drawLine(start, QPointF(f.cx + 92 * d.x(), f.cy + 92 * d.y()));
            p.drawLine(start, QPointF(f.cx + 92 * d.x(), f.cy + 48 * d.y()));
        }
    } else if (key == u"comic_blush") {
        p.setPen(_pen(BLUSH, 12));
        for (const int x : {105, 230}) {
            // Three parallel strokes per cheek, each leaning 18 to the left on its way down: the
            // first goes from (105, 98) to (87, 148).
            for (int i = 0; i < 3; ++i) p.drawLine(QPointF(x + 15 * i, 98), QPointF(x - 18 + 15 * i, 148));
        }
    } else {
        return false;
    }
    return true;
}

// draw_words accepts any key beginning with comic_sound_, so the last word serves those that are
// not one of the three.
QString sound_word(const QString& key) {
    if (key == u"comic_sound_bang") return QStringLiteral("BANG!");
    if (key == u"comic_sound_boom") return QStringLiteral("BOOM!");
    if (key == u"comic_sound_wham") return QStringLiteral("WHAM!");
    return QStringLiteral("FX!");
}

// drawText takes only the pen's colour, so the widths below leave no outline.
bool draw_words(QPainter& p, const QString& key, const Frame& f) {
    const double w = f.w;
    const double h = f.h;
    if (key == u"comic_question") {
        // The curve is open and meant to be stroked only; a brush active at this point would fill
        // the area it encloses, so the dot's fill is set afterwards.
        QPainterPath hook(QPointF(0.25 * w, 0.28 * h));
        hook.cubicTo(QPointF(0.3 * w, 30), QPointF(0.78 * w, 26), QPointF(0.78 * w, 0.28 * h));
        hook.cubicTo(QPointF(0.78 * w, 0.48 * h), QPointF(0.51 * w, 0.48 * h), QPointF(0.51 * w, 0.64 * h));
        p.setPen(_pen(OUTLINE, 28));
        p.drawPath(hook);
        fill_without_outline(p, OUTLINE);
        p.drawEllipse(QPointF(0.51 * w, 0.84 * h), 17, 17);
    } else if (key == u"comic_exclamation") {
        p.setPen(_pen(OUTLINE, 34));
        p.drawLine(QPointF(w / 2, 48), QPointF(w / 2, 0.68 * h));
        fill_without_outline(p, OUTLINE);
        p.drawEllipse(QPointF(w / 2, 0.86 * h), 20, 20);
    } else if (key == u"comic_question_exclamation") {
        p.setPen(_pen(OUTLINE, 23));
        p.drawText(QRectF(10, 20, w - 20, h - 40), Qt::AlignCenter, QStringLiteral("?!"));
    } else if (key.startsWith(u"comic_sound_")) {
        QFont font(QStringLiteral("Arial Black"));
        font.setBold(true);
        // The size follows the height, 84 points for the 280 high sound pictures; the minimum of
        // 34 matters only for heights under 114.
        font.setPointSize(std::max(34, static_cast<int>(0.3 * h)));
        p.setFont(font);
        const QRectF box(10, 20, w - 20, h - 40);
        const QString word = sound_word(key);
        p.setPen(_pen(OUTLINE, 8));
        p.drawText(box, Qt::AlignCenter, word);
        // The yellow pass has to come second, since both use the same box and the later text
        // covers the earlier.
        p.setPen(_pen(SOUND_FILL, 1));
        p.drawText(box, Qt::AlignCenter, word);
    } else if (key == u"comic_sleep_z") {
        QFont font(QStringLiteral("Arial"), 88);
        font.setBold(true);
        p.setFont(font);
        p.setPen(_pen(OUTLINE, 1));
        p.drawText(QRectF(20, 10, w - 40, h - 20), Qt::AlignCenter, QStringLiteral("Z z z"));
    } else {
        return false;
    }
    return true;
}

}  // namespace

// Draws with the painter's current pen and brush, so call it right after the body. The base
// corners lie 2 and 4 above the body's lower edge, so the tail overlaps it without a gap.
void draw_tail(QPainter& painter, const QRectF& body, TailSide side) {
    // Measured from the device and not from the body, so the tail's length depends on the room
    // left below: a device 320 high puts the tip at 296, which is 68 below a body ending at 228.
    const double tip_y = painter.device()->height() - 24;
    QPolygonF tail;
    if (side == TailSide::left) {
        tail << QPointF(body.left() + 0.3 * body.width(), body.bottom() - 2) << QPointF(body.left() + 56, tip_y)
             << QPointF(body.left() + 150, body.bottom() - 4);
    } else {
        // Nearly the mirror of the left tail: the tip is 52 in from the right edge, against 56
        // from the left one.
        tail << QPointF(body.left() + 0.7 * body.width(), body.bottom() - 2) << QPointF(body.right() - 52, tip_y)
             << QPointF(body.right() - 150, body.bottom() - 4);
    }
    painter.drawPolygon(tail);
}

// The key must begin with comic_, as draw_shape checks before calling, since the canvas size is
// looked up by prefix.
QImage _draw_comic(const QString& key) {
    ShapeCanvas canvas(builtin_shape_size(key));
    // For a 420 x 320 picture the centre is (210, 160) and the shorter side 320. Dividing by 2.0
    // keeps the half pixel of an odd size.
    const Frame f{double(canvas.width()), double(canvas.height()), canvas.width() / 2.0, canvas.height() / 2.0,
                  double(std::min(canvas.width(), canvas.height()))};
    QPainter& p = canvas.painter();
    // A key none of them knows leaves the picture transparent.
    static_cast<void>(draw_balloon(p, key, f) || draw_lines(p, key, f) || draw_mark(p, key, f) ||
                      draw_words(p, key, f));
    return canvas.finish();
}

}  // namespace ov
