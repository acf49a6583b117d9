#pragma once
// ReferenceImageView: one still image on the reference window's image page,
// panned, zoomed, turned by quarter turns and mirrored. Nothing of this is
// stored; a new image starts unturned and unmirrored.

#include <QGraphicsView>
#include <QImage>

class QGraphicsPixmapItem;
class QGraphicsScene;
class QWheelEvent;

namespace ov {

class ReferenceImageView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ReferenceImageView(QWidget* parent = nullptr);

    bool has_image() const;
    void set_image(const QImage& image);
    void clear_image();
    void rotate_reference(double degrees);
    void flip_horizontal();
    void flip_vertical();
    void fit_reference();
    void actual_pixels();

    double rotation_degrees() const { return _rotation; }
    bool flipped_x() const { return _flip_x; }
    bool flipped_y() const { return _flip_y; }
    QGraphicsPixmapItem* pixmap_item() const { return _pixmap_item; }

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void _apply_item_transform();

    QGraphicsScene* _scene = nullptr;
    QGraphicsPixmapItem* _pixmap_item = nullptr;
    double _rotation = 0.0;
    bool _flip_x = false;
    bool _flip_y = false;
};

}  // namespace ov
