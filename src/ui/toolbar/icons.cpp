/*
 * Paints toolbar icons with QPainter and lets actions and buttons get theirs painted again when
 * the sheet changes. tool_icon and action_icon pass a drawing routine to painted_icon, which
 * prepares a transparent pixmap and a pen in the colour for the installed sheet.
 * studio_action_icon renders an SVG file instead and falls back to action_icon when it cannot read
 * one. set_painted_icon stores the icon's recipe on its target as a property, and
 * repaint_painted_icons runs the stored recipes again. Because the pen colour is read while
 * painting, the new sheet has to be installed before that call.
 */
#include "ui/toolbar/icons.h"

#include <QAbstractButton>
#include <QAction>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>
#include <array>
#include <functional>

#include "core/theme/theme.h"

namespace ov {

namespace {

const QColor DARK_SHEET_PEN(QStringLiteral("#D6DEE8"));
// The dark sheet's pen is nearly invisible on the light strip.
const QColor LIGHT_SHEET_PEN(QStringLiteral("#3C4653"));
const QColor ACCENT(QStringLiteral("#E83E6C"));
const QColor FILL_ACCENT(QStringLiteral("#55C8E8"));

// A new QPixmap has undefined content, so it is cleared before use. With the pixel ratio at 1, one
// drawing unit is one pixel.
QPixmap transparent_pixmap(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.setDevicePixelRatio(1.0);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Runs draw at once, with no brush set, so shapes are outlines unless draw sets a brush. An empty
// draw gives a transparent icon. The icon holds one pixmap, from which Qt derives the disabled
// look.
QIcon painted_icon(int size, double pen_width, const std::function<void(QPainter&)>& draw) {
    QPixmap pixmap = transparent_pixmap(size, size);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(icon_pen_color(), pen_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (draw) draw(painter);
    }
    return QIcon(pixmap);
}

void line(QPainter& p, double x1, double y1, double x2, double y2) { p.drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void circle(QPainter& p, double x, double y, double r) { p.drawEllipse(QPointF(x, y), r, r); }

// Fills the dots but keeps the current pen for their outline; save and restore keep the accent
// brush from reaching later shapes.
void accent_circles(QPainter& p, std::initializer_list<QPointF> points, double r) {
    p.save();
    p.setBrush(ACCENT);
    for (const QPointF& point : points) p.drawEllipse(point, r, r);
    p.restore();
}

void pencil_lines(QPainter& p) {
    line(p, 8, 22, 22, 8);
    line(p, 10, 24, 24, 10);
}

// x and y place the two strokes and the other numbers bound them: 20, 5, 13, 16, 24, 9 draws a
// vertical from 5 to 13 at x = 20 and a horizontal from 16 to 24 at y = 9.
void plus_sign(QPainter& p, double x, double top, double bottom, double left, double right, double y) {
    line(p, x, top, x, bottom);
    line(p, left, y, right, y);
}

// Coordinates are for a 30 x 30 pixmap. Names are compared exactly, case included, so "pencil"
// draws nothing. Branches may leave the pen or brush changed, because the painter is dropped after
// one drawing.
void draw_tool(QPainter& p, const QString& family) {
    if (family == QLatin1String("Pencil")) {
        pencil_lines(p);
    } else if (family == QLatin1String("Brush")) {
        pencil_lines(p);
        p.drawEllipse(QPointF(7, 23), 3, 2);
    } else if (family == QLatin1String("Blend")) {
        pencil_lines(p);
        circle(p, 22, 8, 3);
    } else if (family == QLatin1String("Polyline")) {
        const std::array<QPointF, 4> points{QPointF(5, 22), QPointF(10, 8), QPointF(19, 14), QPointF(25, 6)};
        QPainterPath path(points[0]);
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
        p.drawPath(path);
        accent_circles(p, {points[0], points[1], points[2], points[3]}, 2.1);
    } else if (family == QLatin1String("Pen Curve")) {
        QPainterPath path(QPointF(5, 22));
        path.cubicTo(QPointF(9, 4), QPointF(22, 5), QPointF(25, 20));
        p.drawPath(path);
        // Only the curve's two end points get dots; the cubic's control points stay hidden.
        accent_circles(p, {QPointF(5, 22), QPointF(25, 20)}, 2.4);
    } else if (family.startsWith(QLatin1String("Eraser"))) {
        p.drawRoundedRect(QRectF(7, 10, 17, 11), 3, 3);
        line(p, 14, 10, 21, 21);
    } else if (family == QLatin1String("Select")) {
        QPen pen = p.pen();
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawRect(QRectF(6, 6, 18, 18));
    } else if (family == QLatin1String("Transform")) {
        line(p, 15, 4, 15, 26);
        line(p, 4, 15, 26, 15);
        line(p, 15, 4, 12, 8);
        line(p, 15, 4, 18, 8);
        line(p, 26, 15, 22, 12);
        line(p, 26, 15, 22, 18);
    } else if (family == QLatin1String("Shape")) {
        p.drawEllipse(QRectF(6, 6, 18, 18));
        p.drawRect(QRectF(10, 10, 14, 14));
    } else if (family == QLatin1String("Fill")) {
        p.drawRoundedRect(QRectF(7, 7, 15, 13), 2, 2);
        line(p, 10, 7, 22, 19);
        p.setPen(Qt::NoPen);
        p.setBrush(FILL_ACCENT);
        p.drawEllipse(QPointF(22, 23), 3, 4);
    } else if (family == QLatin1String("Text")) {
        QFont font = p.font();
        font.setBold(true);
        font.setPointSize(17);
        p.setFont(font);
        p.drawText(QRectF(0, 0, 30, 30), Qt::AlignCenter, QStringLiteral("T"));
    } else if (family == QLatin1String("Gradient")) {
        // The gradient spans x = 5 to 25, the same as the rectangle below (5 + 20), so both end
        // colours appear at its edges.
        QLinearGradient gradient(QPointF(5, 15), QPointF(25, 15));
        gradient.setColorAt(0.0, QColor(QStringLiteral("#FFFFFF")));
        gradient.setColorAt(1.0, QColor(QStringLiteral("#3C4653")));
        p.setBrush(gradient);
        p.drawRoundedRect(QRectF(5, 8, 20, 14), 3, 3);
    } else if (family == QLatin1String("Guides")) {
        line(p, 4, 24, 15, 5);
        line(p, 26, 24, 15, 5);
        line(p, 4, 24, 26, 24);
    } else if (family == QLatin1String("Eyedropper")) {
        line(p, 7, 22, 22, 7);
        circle(p, 23, 6, 3);
    } else if (family == QLatin1String("Hand")) {
        p.drawRoundedRect(QRectF(8, 9, 14, 15), 5, 5);
        line(p, 8, 15, 5, 13);
    }
}

// Coordinates are for a 28 x 28 pixmap. name must already be trimmed and in lower case, as
// action_icon makes it. An unknown or empty name gets the rounded square at the end, where
// draw_tool would draw nothing.
void draw_action(QPainter& p, const QString& name) {
    if (name == QLatin1String("new")) {
        p.drawRect(QRectF(7, 5, 14, 18));
        line(p, 14, 9, 14, 17);
        line(p, 10, 13, 18, 13);
    } else if (name == QLatin1String("open")) {
        QPainterPath path(QPointF(4, 10));
        for (const QPointF& point : {QPointF(10, 10), QPointF(12, 7), QPointF(23, 7), QPointF(24, 21), QPointF(5, 21)})
            path.lineTo(point);
        path.closeSubpath();
        p.drawPath(path);
    } else if (name == QLatin1String("save")) {
        p.drawRoundedRect(QRectF(5, 5, 18, 18), 2, 2);
        p.drawRect(QRectF(9, 6, 10, 6));
        p.drawRect(QRectF(9, 15, 10, 7));
    } else if (name == QLatin1String("undo")) {
        QPainterPath path(QPointF(21, 19));
        path.cubicTo(QPointF(22, 9), QPointF(11, 8), QPointF(7, 13));
        p.drawPath(path);
        line(p, 7, 13, 11, 9);
        line(p, 7, 13, 11, 17);
    } else if (name == QLatin1String("redo")) {
        // Undo mirrored about x = 14: each x is 28 minus its counterpart, so the start at 21
        // becomes 7 and the tip at 7 becomes 21.
        QPainterPath path(QPointF(7, 19));
        path.cubicTo(QPointF(6, 9), QPointF(17, 8), QPointF(21, 13));
        p.drawPath(path);
        line(p, 21, 13, 17, 9);
        line(p, 21, 13, 17, 17);
    } else if (name == QLatin1String("copy")) {
        p.drawRoundedRect(QRectF(9, 7, 13, 14), 2, 2);
        p.drawRoundedRect(QRectF(5, 4, 13, 14), 2, 2);
    } else if (name == QLatin1String("paste")) {
        p.drawRoundedRect(QRectF(7, 7, 14, 17), 2, 2);
        p.drawRoundedRect(QRectF(10, 4, 8, 5), 2, 2);
    } else if (name == QLatin1String("cut")) {
        p.drawEllipse(QRectF(4, 16, 6, 6));
        p.drawEllipse(QRectF(18, 16, 6, 6));
        line(p, 9, 17, 20, 6);
        line(p, 19, 17, 8, 6);
        line(p, 11, 13, 17, 13);
    } else if (name == QLatin1String("delete")) {
        line(p, 8, 9, 20, 9);
        line(p, 11, 9, 12, 22);
        line(p, 17, 9, 16, 22);
        line(p, 6, 6, 22, 6);
        line(p, 11, 4, 17, 4);
    } else if (name == QLatin1String("import")) {
        p.drawRect(QRectF(5, 16, 18, 7));
        line(p, 14, 4, 14, 18);
        line(p, 9, 9, 14, 4);
        line(p, 19, 9, 14, 4);
    } else if (name == QLatin1String("zoom")) {
        p.drawEllipse(QRectF(5, 5, 13, 13));
        line(p, 16, 16, 23, 23);
        line(p, 8, 11.5, 15, 11.5);
        line(p, 11.5, 8, 11.5, 15);
    } else if (name == QLatin1String("canvas")) {
        p.drawRect(QRectF(5, 5, 18, 18));
        line(p, 5, 12, 23, 12);
        line(p, 12, 5, 12, 23);
    } else if (name == QLatin1String("transparent")) {
        p.drawRect(QRectF(5, 5, 18, 18));
        line(p, 5, 5, 23, 23);
        line(p, 23, 5, 5, 23);
    } else if (name == QLatin1String("theme")) {
        p.drawEllipse(QRectF(5, 5, 18, 18));
        p.setBrush(ACCENT);
        // Qt counts pie angles in sixteenths of a degree, anticlockwise from three o'clock: 90 *
        // 16 starts at the top and 180 * 16 sweeps over the left half.
        p.drawPie(QRectF(5, 5, 18, 18), 90 * 16, 180 * 16);
    } else if (name == QLatin1String("play")) {
        p.setBrush(ACCENT);
        const QPointF triangle[] = {QPointF(9, 6), QPointF(22, 14), QPointF(9, 22)};
        p.drawPolygon(triangle, 3);
    } else if (name == QLatin1String("previous")) {
        line(p, 18, 6, 9, 14);
        line(p, 9, 14, 18, 22);
    } else if (name == QLatin1String("next")) {
        line(p, 10, 6, 19, 14);
        line(p, 19, 14, 10, 22);
    } else if (name == QLatin1String("key")) {
        circle(p, 10, 14, 5);
        line(p, 15, 14, 23, 14);
        line(p, 20, 14, 20, 18);
    } else if (name == QLatin1String("add_raster")) {
        p.drawRoundedRect(QRectF(5, 7, 15, 15), 2, 2);
        plus_sign(p, 20, 5, 13, 16, 24, 9);
    } else if (name == QLatin1String("add_text")) {
        line(p, 6, 7, 18, 7);
        line(p, 12, 7, 12, 22);
        line(p, 8, 22, 16, 22);
        plus_sign(p, 21, 5, 13, 17, 25, 9);
    } else if (name == QLatin1String("add_group")) {
        p.drawRoundedRect(QRectF(4, 8, 16, 13), 2, 2);
        line(p, 7, 8, 10, 5);
        line(p, 10, 5, 15, 5);
        plus_sign(p, 22, 5, 13, 18, 26, 9);
    } else if (name == QLatin1String("duplicate_layer")) {
        p.drawRoundedRect(QRectF(9, 8, 14, 14), 2, 2);
        p.drawRoundedRect(QRectF(5, 4, 14, 14), 2, 2);
        plus_sign(p, 20, 5, 11, 17, 23, 8);
    } else {
        p.drawRoundedRect(QRectF(5, 5, 18, 18), 3, 3);
    }
}

struct StudioMode {
    QIcon::Mode mode;
    const char* color;
};

// Fixed colours: unlike the painted fallback, the SVG artwork does not follow the installed sheet.
constexpr StudioMode STUDIO_MODES[] = {
    {QIcon::Normal, "#E5ECF5"},
    {QIcon::Active, "#FFFFFF"},
    {QIcon::Selected, "#F5F8FC"},
    {QIcon::Disabled, "#8E9AAA"},
};

// Substitutes the colour in the SVG text before parsing, so parts drawn in a fixed colour keep it.
// Text the renderer rejects gives a transparent pixmap, not the painted fallback.
QPixmap studio_pixmap(const QString& svg, const char* color) {
    QString text = svg;
    text.replace(QStringLiteral("currentColor"), QString::fromLatin1(color));
    QSvgRenderer renderer(text.toUtf8());
    QPixmap pixmap = transparent_pixmap(28, 28);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        renderer.render(&painter, QRectF(2, 2, 24, 24));
    }
    return pixmap;
}

}  // namespace

QColor icon_pen_color() { return light_sheet_installed() ? LIGHT_SHEET_PEN : DARK_SHEET_PEN; }

QIcon tool_icon(const QString& family) {
    return painted_icon(30, 2.35, [&](QPainter& p) { draw_tool(p, family); });
}

QIcon _tool_icon(const QString& family) { return tool_icon(family); }

QIcon action_icon(const QString& name) {
    const QString key = name.trimmed().toLower();
    return painted_icon(28, 2.1, [&](QPainter& p) { draw_action(p, key); });
}

QString studio_icon_folder() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/icons/studio"));
}

QIcon studio_action_icon(const QString& name, const QString& fallback) {
    return studio_action_icon(name, fallback, studio_icon_folder());
}

// name is used as written for the file, while action_icon trims and lower-cases it for the
// fallback.
QIcon studio_action_icon(const QString& name, const QString& fallback, const QString& folder) {
    const auto painted = [&] { return action_icon(fallback.isEmpty() ? name : fallback); };
    const QString path = QDir(folder).filePath(name + QStringLiteral(".svg"));
    if (!QFileInfo(path).isFile()) return painted();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return painted();
    const QString svg = QString::fromUtf8(file.readAll());
    // readAll has no failure result of its own, so error() is what tells a broken read from a
    // complete one.
    if (file.error() != QFileDevice::NoError) return painted();
    QIcon icon;
    // Four modes times two states make eight pixmaps. On and Off look alike, so a checked button
    // shows the same artwork.
    for (QIcon::State state : {QIcon::Off, QIcon::On}) {
        for (const StudioMode& mode : STUDIO_MODES) icon.addPixmap(studio_pixmap(svg, mode.color), mode.mode, state);
    }
    return icon;
}

QIcon _color_swatch_icon(const QString& value) {
    QPixmap pixmap = transparent_pixmap(22, 14);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        const QColor color(value);
        painter.setPen(QPen(QColor(QStringLiteral("#B8BDC2")), 1));
        painter.setBrush(color.isValid() ? color : QColor(QStringLiteral("#808080")));
        // Inset by 1 on each side of the 22 x 14 pixmap, which leaves room for the border stroke.
        painter.drawRoundedRect(QRectF(1, 1, 20, 12), 3, 3);
    }
    return QIcon(pixmap);
}

namespace {

// Names a dynamic property on the target, so the recipe goes away with the object and no list of
// icons has to be kept.
const char PAINTED_ICON_PROPERTY[] = "_ombrevale_painted_icon";

// spec is source, name, fallback. value() gives an empty string for a missing entry, and a source
// other than "tool" or "studio" is treated as an action.
QIcon painted_icon_for(const QStringList& spec) {
    const QString source = spec.value(0);
    const QString name = spec.value(1);
    if (source == QLatin1String("tool")) return tool_icon(name);
    if (source == QLatin1String("studio")) return studio_action_icon(name, spec.value(2));
    return action_icon(name);
}

void set_icon_of(QObject* target, const QIcon& icon) {
    if (auto* action = qobject_cast<QAction*>(target)) {
        action->setIcon(icon);
    } else if (auto* button = qobject_cast<QAbstractButton*>(target)) {
        button->setIcon(icon);
    }
}

}  // namespace

void set_painted_icon(QObject* target, PaintedIconSource source, const QString& name, const QString& fallback) {
    if (!target) return;
    // Indexed by the enum's value, so the order must stay that of PaintedIconSource: studio is 2
    // and picks "studio".
    static const char* const SOURCES[] = {"tool", "action", "studio"};
    const QStringList spec{QString::fromLatin1(SOURCES[static_cast<int>(source)]), name, fallback};
    // A second call replaces the stored recipe. A plain setIcon does not, and the next repaint
    // would overwrite its icon.
    target->setProperty(PAINTED_ICON_PROPERTY, spec);
    set_icon_of(target, painted_icon_for(spec));
}

void repaint_painted_icons(QObject* root) {
    if (!root) return;
    QList<QObject*> targets = root->findChildren<QObject*>();
    // findChildren searches the whole tree but leaves out root itself. An action owned outside the
    // tree is not reached.
    targets.prepend(root);
    for (QObject* target : targets) {
        const QVariant spec = target->property(PAINTED_ICON_PROPERTY);
        // An object without the property returns an invalid variant and keeps its icon.
        if (spec.isValid()) set_icon_of(target, painted_icon_for(spec.toStringList()));
    }
}

}  // namespace ov
