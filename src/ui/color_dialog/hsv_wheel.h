#pragma once
// HsvWheel: an outer hue ring around a saturation/value diamond painted in the
// current hue. The ring image is cached per widget size and the diamond per
// size and hue, so a drag repaints with two image draws and a few strokes.
// Pointer changes are reported through color_changed; set_color is silent.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QString>
#include <QWidget>

namespace ov {

class HsvWheel : public QWidget {
    Q_OBJECT

public:
    explicit HsvWheel(QWidget* parent = nullptr);

    struct Geometry {
        double side = 0;
        double outer = 0;
        double ring_width = 0;
        double gap = 0;
        double inner = 0;
        double diamond_half = 0;
        QPointF centre;
    };

    double hue = 0.58;
    double saturation = 0.7;
    double value = 0.82;
    double alpha = 1.0;

    // Ignores invalid colours; an undefined hue becomes 0. Never emits.
    void set_color(const QColor& color);
    QColor color() const;

    Geometry _geometry() const;
    // "hue", "sv" or "" for a press at pos.
    QString _classify_position(const QPointF& pos) const;
    void _update_from_position(const QPointF& pos);
    void _rebuild_cache();

    // Saturation and value for an offset from the centre in a diamond of
    // half-diagonal h, and back.
    static std::pair<double, double> _diamond_to_sv(double dx, double dy, double h);
    static QPointF _sv_to_diamond(double saturation, double value, double h);
    // A hue in turns wrapped into [0, 1).
    static double wrap_hue(double turn);

    QString _drag_mode;
    QImage _ring_image;
    QImage _field_image;
    double _field_hue = -1.0;
    int _cache_side = 0;

    // Counts of per-pixel image rebuilds, for tests and benchmarks.
    int ring_builds = 0;
    int field_builds = 0;

Q_SIGNALS:
    void color_changed(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace ov
