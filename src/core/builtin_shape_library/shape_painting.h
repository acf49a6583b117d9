#pragma once
// Painting habits shared by the built-in drawings: a transparent premultiplied
// picture, one antialiased painter, round-capped pens. Pens and brushes stay
// set between steps, so a later path is filled with the brush an earlier step
// left.

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSize>
#include <QString>
#include <initializer_list>
#include <memory>

namespace ov {

// A new picture of that size in Format_ARGB32_Premultiplied, transparent.
QImage _image(QSize size);
// Antialiasing and smooth pixmap transformation on.
void _configure(QPainter& painter);
// A solid pen with round caps and round joins.
QPen _pen(const QColor& colour, double width);
// Sets a solid `fill` brush and _pen(outline, width), then draws the ellipse
// inscribed in `rect`; both stay set.
void _ellipse(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline, double width);
// A solid `fill` brush and no pen, for shapes drawn without an outline.
void fill_without_outline(QPainter& painter, const QColor& fill);

// True when `key` is one of `keys`; the drawings choose their steps by key.
bool is_one_of(const QString& key, std::initializer_list<const char16_t*> keys);

// A picture from _image with its _configure'd painter, which starts with the
// default pen, no brush and the application's font. finish() ends the painter
// and hands the picture out.
class ShapeCanvas {
public:
    explicit ShapeCanvas(QSize size);
    QPainter& painter() { return *_painter; }
    int width() const { return _picture->width(); }
    int height() const { return _picture->height(); }
    QImage finish();

private:
    // On the heap, so that the painter's device stays put when the canvas moves.
    std::unique_ptr<QImage> _picture;
    std::unique_ptr<QPainter> _painter;
};

}  // namespace ov
