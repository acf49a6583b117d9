/*
 * Shows one pixmap item in a private scene and splits its state in two: turn and mirror live on
 * the item, zoom and scroll on the view. Changes of turn or mirror go through
 * _apply_item_transform, which also moves the scene rect to the item's new bounds. The item exists
 * from the constructor on, so "no image" means a null pixmap, and most commands return early then.
 */
#include "ui/reference_window/reference_image_view.h"

#include <QBrush>
#include <QColor>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QPixmap>
#include <QTimer>
#include <QTransform>
#include <QWheelEvent>
#include <cmath>

#include "core/numeric.h"
#include "ui/main_window/app_context.h"

namespace ov {

namespace {
constexpr double ZOOM_STEP = 1.15;
constexpr double MIN_ZOOM = 0.03;
constexpr double MAX_ZOOM = 40.0;
}  // namespace

ReferenceImageView::ReferenceImageView(QWidget* parent) : QGraphicsView(parent) {
    _scene = new QGraphicsScene(this);
    _pixmap_item = _scene->addPixmap(QPixmap());
    setScene(_scene);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    setBackgroundBrush(QBrush(QColor(QStringLiteral("#17191D"))));
    setFrameShape(QFrame::NoFrame);
}

bool ReferenceImageView::has_image() const { return !_pixmap_item->pixmap().isNull(); }

void ReferenceImageView::set_image(const QImage& image) {
    _pixmap_item->setPixmap(QPixmap::fromImage(image));
    // The origin point serves the rotation only. The mirror is taken about the item's own zero
    // point, so it shifts the item, and _apply_item_transform must measure the scene rect again.
    _pixmap_item->setTransformOriginPoint(_pixmap_item->boundingRect().center());
    _scene->setSceneRect(_pixmap_item->sceneBoundingRect());
    _rotation = 0.0;
    _flip_x = false;
    _flip_y = false;
    _apply_item_transform();
    // The view has its laid-out size only once the event loop has run.
    QTimer::singleShot(0, this,
                       [this] { run_command(this, QStringLiteral("Fit the reference"), [this] { fit_reference(); }); });
}

// The turn and mirror values stay as they are until the next set_image resets them.
void ReferenceImageView::clear_image() {
    _pixmap_item->setPixmap(QPixmap());
    _scene->setSceneRect(QRectF());
    resetTransform();
}

void ReferenceImageView::rotate_reference(double degrees) {
    if (!has_image()) return;
    // The floored remainder keeps the angle in 0 to 360: a left turn from 0 gives -90, stored as
    // 270. The refit below follows because a quarter turn swaps width and height; a mirror keeps
    // the size and needs none.
    _rotation = floor_mod(_rotation + degrees, 360.0);
    // Rounding of the sum can land exactly on 360.
    if (_rotation >= 360.0) _rotation = 0.0;
    _apply_item_transform();
    fit_reference();
}

void ReferenceImageView::flip_horizontal() {
    if (!has_image()) return;
    _flip_x = !_flip_x;
    _apply_item_transform();
}

void ReferenceImageView::flip_vertical() {
    if (!has_image()) return;
    _flip_y = !_flip_y;
    _apply_item_transform();
}

void ReferenceImageView::fit_reference() {
    if (!has_image()) return;
    resetTransform();
    const QRectF bounds = _pixmap_item->sceneBoundingRect();
    if (bounds.isValid() && !bounds.isEmpty()) fitInView(bounds, Qt::KeepAspectRatio);
}

void ReferenceImageView::actual_pixels() {
    resetTransform();
    centerOn(_pixmap_item->sceneBoundingRect().center());
}

void ReferenceImageView::_apply_item_transform() {
    // The turn lives on the item, so the view's transform holds only zoom and scroll.
    _pixmap_item->setTransform(QTransform::fromScale(_flip_x ? -1.0 : 1.0, _flip_y ? -1.0 : 1.0));
    _pixmap_item->setRotation(_rotation);
    _scene->setSceneRect(_pixmap_item->sceneBoundingRect());
    viewport()->update();
}

void ReferenceImageView::wheelEvent(QWheelEvent* event) {
    run_command(this, QStringLiteral("Zoom the reference"), [&] {
        if (!has_image()) {
            QGraphicsView::wheelEvent(event);
            return;
        }
        const double factor = event->angleDelta().y() > 0 ? ZOOM_STEP : 1.0 / ZOOM_STEP;
        // With no turn in the view's transform, m11 is the plain zoom. A step that would leave the
        // limits is dropped, not clamped: 38 x 1.15 = 43.7 leaves the zoom at 38.
        const double target = std::abs(transform().m11() * factor);
        if (target >= MIN_ZOOM && target <= MAX_ZOOM) scale(factor, factor);
        event->accept();
    });
}

}  // namespace ov
