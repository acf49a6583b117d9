/*
 * Builds the picture and painter a drawing works on, and sets pen and brush together for its
 * common steps. A canvas is painted through its painter and then ended by finish(), after which
 * that painter can draw no more.
 */
#include "core/builtin_shape_library/shape_painting.h"

#include <QBrush>
#include <algorithm>

namespace ov {

QImage _image(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

void _configure(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

QPen _pen(const QColor& colour, double width) {
    return QPen(QBrush(colour), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void _ellipse(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline, double width) {
    painter.setBrush(fill);
    painter.setPen(_pen(outline, width));
    painter.drawEllipse(rect);
}

void fill_without_outline(QPainter& painter, const QColor& fill) {
    painter.setBrush(fill);
    painter.setPen(Qt::NoPen);
}

bool is_one_of(const QString& key, std::initializer_list<const char16_t*> keys) {
    return std::any_of(keys.begin(), keys.end(), [&](const char16_t* k) { return key == QStringView(k); });
}

// The picture must exist before the painter that opens on it; the order of the members in the
// class ensures this.
ShapeCanvas::ShapeCanvas(QSize size)
    : _picture(std::make_unique<QImage>(_image(size))), _painter(std::make_unique<QPainter>(_picture.get())) {
    _configure(*_painter);
}

QImage ShapeCanvas::finish() {
    // Ending the painter first completes the drawing and releases the image before it is handed
    // out.
    _painter->end();
    return *_picture;
}

}  // namespace ov
