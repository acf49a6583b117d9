/*
 * Paints mouths and faces as a fixed sequence of steps on one painter, each picture starting from
 * a fresh canvas. Pen and brush carry over from step to step, so the order of the calls decides
 * what is outlined and with which colour a later curve is filled. A mouth key either draws a
 * closed-lip shape directly or sizes an open mouth and adds its detail inside. A face starts as a
 * disc, then gets eyes, brows, mouth and extras, placed by fractions of the disc's width but drawn
 * in fixed pixel sizes. An unknown key or word falls through to a plain variant instead of
 * failing.
 */
#include "core/builtin_shape_library/face_drawing.h"

#include <QPainterPath>

namespace ov {

namespace {

const QColor MOUTH_OUTLINE = QColor::fromString("#2A2025");
const QColor LIPS = QColor::fromString("#B9425B");
const QColor MOUTH_INTERIOR = QColor::fromString("#401C27");
const QColor TEETH = QColor::fromString("#FFF9F3");
const QColor MOUTH_TONGUE = QColor::fromString("#E77B91");
const QColor LOWER_LIP_LINE = QColor::fromString("#F4B2BE");
const QColor TONGUE_GROOVE = QColor::fromString("#A74359");

const QColor EXPRESSION_FILL = QColor::fromString("#FFE19B");
const QColor EMOJI_FILL = QColor::fromString("#FFD75F");
const QColor FACE_OUTLINE = QColor::fromString("#2A2A2A");
const QColor FACE_INK = QColor::fromString("#292929");  // eyes, brows, mouth lines
const QColor LOVE_RED = QColor::fromString("#E84A62");  // heart eyes, streamers
const QColor OPEN_MOUTH = QColor::fromString("#5B2530");
const QColor FACE_TONGUE = QColor::fromString("#EE7E93");
const QColor TEAR_FILL = QColor::fromString("#56BEEB");
const QColor TEAR_OUTLINE = QColor::fromString("#2588B2");
const QColor SUNGLASSES = QColor::fromString("#24272D");

// Resizes the shared rectangle for a key while keeping its centre, (160, 80) for the standard
// base. For example mouth_e becomes 266 x 72, wider and flatter, while mouth_o ignores the base's
// size and takes 96 x 110.
QRectF mouth_rect(const QString& key, const QRectF& base) {
    const QPointF c = base.center();
    if (key == u"mouth_ai") return base.adjusted(0, -8, 0, 8);
    if (key == u"mouth_e") return base.adjusted(-8, 14, 8, -14);
    if (key == u"mouth_o") return QRectF(c.x() - 48, c.y() - 55, 96, 110);
    if (key == u"mouth_uwq") return QRectF(c.x() - 38, c.y() - 38, 76, 76);
    if (key == u"mouth_chjsh") return QRectF(c.x() - 58, c.y() - 34, 116, 68);
    if (key == u"mouth_r") return QRectF(c.x() - 62, c.y() - 48, 124, 96);
    return base;
}

// Lips, interior and the key's detail inside the interior.
void draw_open_mouth(QPainter& p, const QString& key, const QRectF& base) {
    const QRectF rect = mouth_rect(key, base);
    _ellipse(p, rect, LIPS, MOUTH_OUTLINE, 6);
    // The 12 px inset on each side leaves the ring of lip colour visible. It also sets the room
    // for the details below: mouth_e keeps 242 x 48, mouth_uwq only 52 x 52.
    const QRectF inner = rect.adjusted(12, 12, -12, -12);
    _ellipse(p, inner, MOUTH_INTERIOR, MOUTH_INTERIOR, 1);
    const double cx = base.center().x();
    if (key == u"mouth_e") {
        fill_without_outline(p, TEETH);
        p.drawRoundedRect(QRectF(inner.left() + 6, inner.top() + 4, inner.width() - 12, inner.height() * 0.48), 8, 8);
    } else if (key == u"mouth_fv") {
        fill_without_outline(p, TEETH);
        p.drawRoundedRect(QRectF(inner.left() + 8, inner.top() + 4, inner.width() - 16, inner.height() * 0.42), 7, 7);
        // The teeth left the painter without a pen, so the arc needs its own. Its angles are
        // sixteenths of a degree and negative is clockwise: 0 to -180 degrees is the lower half of
        // the ellipse.
        p.setPen(_pen(LOWER_LIP_LINE, 7));
        p.drawArc(QRectF(inner.left() + 25, inner.center().y() - 3, inner.width() - 50, inner.height() * 0.48), 0,
                  -2880);
    } else if (key == u"mouth_l") {
        fill_without_outline(p, MOUTH_TONGUE);
        // With the standard base the interior ends at y = 118, so the tongue spans 78 to 116 and
        // the groove 85 to 114, both inside it.
        const QRectF tongue(inner.center().x() - 38, inner.bottom() - 40, 76, 38);
        p.drawEllipse(tongue);
        p.setPen(_pen(TONGUE_GROOVE, 2.5));
        p.drawLine(QPointF(tongue.center().x(), tongue.top() + 7), QPointF(tongue.center().x(), tongue.bottom() - 2));
    } else if (key == u"mouth_th") {
        fill_without_outline(p, TEETH);
        p.drawRoundedRect(QRectF(inner.left() + 10, inner.top() + 4, inner.width() - 20, inner.height() * 0.34), 6, 6);
        // Only the brush changes: the missing pen from the teeth still holds, so the tongue has no
        // outline either.
        p.setBrush(MOUTH_TONGUE);
        p.drawEllipse(QRectF(inner.center().x() - 42, inner.bottom() - 38, 84, 36));
    } else if (key == u"mouth_smile") {
        // The interior brush is still set: the area between curve and chord
        // fills in the interior colour.
        QPainterPath smile(QPointF(inner.left() + 20, inner.center().y() - 7));
        // The control points pull the curve down but it does not reach them: with ends at y = 73
        // and controls at 110, its lowest point is about 100.75.
        smile.cubicTo(QPointF(cx - 50, inner.bottom() - 8), QPointF(cx + 50, inner.bottom() - 8),
                      QPointF(inner.right() - 20, inner.center().y() - 7));
        p.setPen(_pen(TEETH, 11));
        p.drawPath(smile);
    } else {
        // Sizes are fractions of the interior because this branch serves several rectangles. The
        // tongue starts 32% above the bottom and is 25% high, so a gap of 7% of the height stays
        // below it.
        fill_without_outline(p, MOUTH_TONGUE);
        p.drawEllipse(QRectF(inner.left() + inner.width() * 0.25, inner.bottom() - inner.height() * 0.32,
                             inner.width() * 0.5, inner.height() * 0.25));
    }
}

// The grin and the wavy mouth: a curve closed by its chord, filled with
// whatever brush the eyes left and outlined by the current pen.
void draw_closed_curve(QPainter& p, QPointF from, QPointF c1, QPointF c2, QPointF to) {
    QPainterPath path(from);
    path.cubicTo(c1, c2, to);
    path.closeSubpath();
    p.drawPath(path);
}

// Draws the mouth around (cx, ym), with offsets in pixels that do not scale with the face. It must
// run after the eyes, whose brush fills the closed curves: ink for happy, smile, wink and
// confused, heart red for love.
void draw_face_mouth(QPainter& p, const QString& word, double cx, double ym) {
    // Open and heart eyes leave the painter without a pen, so without this line the arcs and
    // straight mouths would not show. Branches that call _ellipse replace it with a 6 px pen.
    p.setPen(_pen(FACE_INK, 8));
    if (is_one_of(word, {u"love", u"wink", u"happy", u"smile"})) {
        draw_closed_curve(p, {cx - 62, ym - 5}, {cx - 35, ym + 55}, {cx + 35, ym + 55}, {cx + 62, ym - 5});
    } else if (is_one_of(word, {u"laugh", u"celebrate"})) {
        _ellipse(p, QRectF(cx - 62, ym - 24, 124, 86), OPEN_MOUTH, FACE_INK, 6);
        fill_without_outline(p, FACE_TONGUE);
        // The tongue spans ym + 28 to ym + 56, which ends 6 px above the bottom of the mouth's
        // rectangle at ym + 62.
        p.drawEllipse(QRectF(cx - 36, ym + 28, 72, 28));
    } else if (is_one_of(word, {u"shock", u"surprise"})) {
        _ellipse(p, QRectF(cx - 32, ym - 22, 64, 82), OPEN_MOUTH, FACE_INK, 6);
    } else if (is_one_of(word, {u"cry", u"sad"})) {
        // In sixteenths of a degree this runs from 20 to 160 degrees counter-clockwise, the top of
        // the ellipse, which reads as a downturned mouth. The angry arc below works the same way
        // from 15 to 165 degrees.
        p.drawArc(QRectF(cx - 58, ym + 5, 116, 62), 320, 2240);
    } else if (word == u"angry") {
        p.drawArc(QRectF(cx - 55, ym + 2, 110, 58), 240, 2400);
    } else if (is_one_of(word, {u"sleep", u"sleepy"})) {
        p.drawLine(QPointF(cx - 30, ym + 20), QPointF(cx + 30, ym + 20));
    } else if (word == u"confused") {
        draw_closed_curve(p, {cx - 55, ym + 12}, {cx - 25, ym - 8}, {cx + 3, ym + 30}, {cx + 55, ym + 5});
    } else {
        // Words without a mouth of their own, such as blink and cool, get this straight line.
        p.drawLine(QPointF(cx - 45, ym + 15), QPointF(cx + 45, ym + 15));
    }
}

// Hangs a drop from an eye's centre: its tip is 28 px below, clear of the open eye's 16 px
// half-height, and it ends 86 px below. The second curve mirrors the first back to the tip.
void draw_tear(QPainter& p, QPointF eye) {
    const double x = eye.x();
    const double y = eye.y();
    QPainterPath tear(QPointF(x, y + 28));
    tear.cubicTo(QPointF(x - 18, y + 54), QPointF(x - 10, y + 78), QPointF(x, y + 86));
    tear.cubicTo(QPointF(x + 10, y + 78), QPointF(x + 18, y + 54), QPointF(x, y + 28));
    tear.closeSubpath();
    p.setBrush(TEAR_FILL);
    p.setPen(_pen(TEAR_OUTLINE, 3));
    p.drawPath(tear);
}

}  // namespace

MouthBase _mouth_base() { return MouthBase{ShapeCanvas(QSize(320, 160)), QRectF(35, 30, 250, 100)}; }

QImage _draw_mouth(const QString& key) {
    MouthBase mouth = _mouth_base();
    QPainter& p = mouth.canvas.painter();
    const QRectF& base = mouth.base;
    const double cx = base.center().x();
    const double cy = base.center().y();
    // A new painter has no brush, so this open path shows as a bare line. A brush set earlier
    // would fill the area between the curve and its chord.
    if (key == u"mouth_rest") {
        QPainterPath closed(QPointF(base.left() + 35, cy));
        closed.cubicTo(QPointF(cx - 45, cy + 5), QPointF(cx + 45, cy + 5), QPointF(base.right() - 35, cy));
        p.setPen(_pen(MOUTH_OUTLINE, 9));
        p.drawPath(closed);
    } else if (key == u"mouth_mbp") {
        // The upper curve runs left to right and the lower one back, so the path ends where it
        // began. The lens bulges 18 px above the centre line and 15 px below it, three quarters of
        // the control offsets.
        QPainterPath lens(QPointF(base.left() + 20, cy));
        lens.cubicTo(QPointF(cx - 70, cy - 24), QPointF(cx + 70, cy - 24), QPointF(base.right() - 20, cy));
        lens.cubicTo(QPointF(cx + 70, cy + 20), QPointF(cx - 70, cy + 20), QPointF(base.left() + 20, cy));
        lens.closeSubpath();
        p.setBrush(LIPS);
        p.setPen(_pen(MOUTH_OUTLINE, 6));
        p.drawPath(lens);
        // The seam comes after the lens, whose fill would cover it, and stops 8 px short of each
        // corner.
        p.setPen(_pen(MOUTH_OUTLINE, 4));
        p.drawLine(QPointF(base.left() + 28, cy), QPointF(base.right() - 28, cy));
    } else {
        draw_open_mouth(p, key, base);
    }
    return mouth.canvas.finish();
}

// A size of 360 gives a disc 304 px wide and 320 gives 264. The 7 px outline straddles the edge,
// so it reaches 3.5 px into the margin. The fill colour stays set as the brush.
FaceBase _face_base(int size, const QColor& fill) {
    FaceBase face{ShapeCanvas(QSize(size, size)), QRectF(28, 28, size - 56, size - 56)};
    _ellipse(face.canvas.painter(), face.face, fill, FACE_OUTLINE, 7);
    return face;
}

// Open and heart eyes set both pen and brush; closed and wink set only the pen and leave the
// earlier brush in place, which matters to the mouth drawn later.
void _draw_eye(QPainter& p, QPointF centre, EyeMode mode) {
    const double x = centre.x();
    const double y = centre.y();
    switch (mode) {
        case EyeMode::open:
            fill_without_outline(p, FACE_INK);
            p.drawEllipse(centre, 11, 16);
            break;
        case EyeMode::closed:
            p.setPen(_pen(FACE_INK, 7));
            // The arc covers 15 to 165 degrees, the upper part of its ellipse, so the closed lid
            // curves upwards.
            p.drawArc(QRectF(x - 22, y - 7, 44, 22), 240, 2400);
            break;
        case EyeMode::wink:
            p.setPen(_pen(FACE_INK, 7));
            p.drawLine(QPointF(x - 19, y), QPointF(x + 19, y));
            break;
        case EyeMode::heart: {
            // Starts at the lower tip, climbs the left lobe to the notch 12 px above the centre,
            // then mirrors it down the right lobe.
            QPainterPath heart(QPointF(x, y + 18));
            heart.cubicTo(QPointF(x - 42, y - 10), QPointF(x - 20, y - 34), QPointF(x, y - 12));
            heart.cubicTo(QPointF(x + 20, y - 34), QPointF(x + 42, y - 10), QPointF(x, y + 18));
            heart.closeSubpath();
            fill_without_outline(p, LOVE_RED);
            p.drawPath(heart);
            break;
        }
    }
}

void _draw_brow(QPainter& p, QPointF from, QPointF to) {
    p.setPen(_pen(FACE_INK, 7));
    p.drawLine(from, to);
}

QImage _draw_face(const QString& key, bool emoji) {
    const int size = emoji ? 320 : 360;
    FaceBase base = _face_base(size, emoji ? EMOJI_FILL : EXPRESSION_FILL);
    QPainter& p = base.canvas.painter();
    const QRectF& face = base.face;
    // Positions follow the disc: at 360 px w is 304, so the eyes sit at x = 119.2 and 240.8, y =
    // 146.56, and the mouth at y = 231.68.
    const double w = face.width();
    const double cx = size / 2.0;
    const QPointF left(cx - 0.2 * w, face.top() + 0.39 * w);
    const QPointF right(cx + 0.2 * w, face.top() + 0.39 * w);
    const double lx = left.x(), ly = left.y(), rx = right.x(), ry = right.y();
    const double ym = face.top() + 0.67 * w;
    // "expression_sad" gives "sad". Without an underscore indexOf returns -1, so the whole key is
    // the word.
    const QString word = key.mid(key.indexOf(u'_') + 1);

    EyeMode left_eye = EyeMode::open;
    EyeMode right_eye = EyeMode::open;
    if (is_one_of(word, {u"blink", u"sleep", u"sleepy"})) {
        left_eye = right_eye = EyeMode::closed;
    } else if (word == u"wink") {
        right_eye = EyeMode::wink;
    } else if (word == u"love") {
        left_eye = right_eye = EyeMode::heart;
    }
    _draw_eye(p, left, left_eye);
    _draw_eye(p, right, right_eye);

    // Angry brows fall towards the nose and sad ones rise towards it. The confused pair is uneven:
    // the left brow drops 12 px, the right one 7.
    if (word == u"angry") {
        _draw_brow(p, {lx - 24, ly - 33}, {lx + 18, ly - 19});
        _draw_brow(p, {rx - 18, ry - 19}, {rx + 24, ry - 33});
    } else if (is_one_of(word, {u"sad", u"cry"})) {
        _draw_brow(p, {lx - 22, ly - 18}, {lx + 20, ly - 31});
        _draw_brow(p, {rx - 20, ry - 31}, {rx + 22, ry - 18});
    } else if (word == u"confused") {
        _draw_brow(p, {lx - 22, ly - 30}, {lx + 20, ly - 18});
        _draw_brow(p, {rx - 20, ry - 20}, {rx + 22, ry - 27});
    }

    draw_face_mouth(p, word, cx, ym);

    if (word == u"cry") {
        draw_tear(p, left);
        draw_tear(p, right);
    } else if (word == u"cool") {
        // Each lens is 66 x 42 and hides the 22 x 32 open eye drawn before it. The two mirror each
        // other, reaching 36 px outwards and 30 px inwards, and the line joins their facing edges.
        const QRectF left_lens(lx - 36, ly - 22, 66, 42);
        const QRectF right_lens(rx - 30, ry - 22, 66, 42);
        p.setBrush(SUNGLASSES);
        p.setPen(_pen(SUNGLASSES, 5));
        p.drawRoundedRect(left_lens, 8, 8);
        p.drawRoundedRect(right_lens, 8, 8);
        p.drawLine(QPointF(left_lens.right(), left_lens.center().y()),
                   QPointF(right_lens.left(), right_lens.center().y()));
    } else if (word == u"celebrate") {
        // The streamers end 8 px outside the disc's rectangle, still 20 px inside the picture
        // because of the 28 px margin.
        p.setPen(_pen(LOVE_RED, 6));
        p.drawLine(QPointF(face.left() + 18, face.top() + 36), QPointF(face.left() - 8, face.top() + 12));
        p.drawLine(QPointF(face.right() - 18, face.top() + 36), QPointF(face.right() + 8, face.top() + 12));
    }
    return base.canvas.finish();
}

}  // namespace ov
