#pragma once
// A small scene for the timeline widget tests: an active layer "A" with keys
// at 3, 5 and 8 (a drawing at 5), a second layer "B" with a key at 10, and
// helpers to paint the widget into an image and to read its bands.

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <memory>

#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov::test {

inline std::shared_ptr<KeyframeSet> key_set(std::initializer_list<int> frames) {
    return std::make_shared<KeyframeSet>(frames);
}

class TimelineFixture : public ::testing::Test {
protected:
    static constexpr int WIDTH = 800;

    void SetUp() override {
        project = std::make_unique<RasterProject>(256, 256, 24);
        a = project->active_layer_id;
        project->layer(a)->timeline_color = QStringLiteral("#C04040");
        project->add_layer();
        b = project->active_layer_id;
        project->active_layer_id = a;
        project->keys[a] = key_set({3, 5, 8});
        project->keys[b] = key_set({10});
        project->nonempty.insert(FrameKey{5, a});
        project->camera_keys.clear();
        project->current_frame = 1;
        widget = std::make_unique<TimelineWidget>(project.get());
        widget->resize(WIDTH, widget->minimumHeight());
    }

    void set_current(int frame) {
        project->current_frame = frame;
        widget->set_selected_frames({});
    }

    QImage paint() {
        QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter painter(&image);
        widget->paint_timeline(painter, widget->rect());
        painter.end();
        return image;
    }

    TimelineBands bands() const { return widget->bands(); }
    // A point inside the cell's fill, clear of its outline and markers.
    QPoint cell_fill_point(int frame) const { return {widget->x_for_frame(frame) + 4, bands().ruler_height + 5}; }
    // The centre of the frame's cell band.
    QPointF cell_centre(int frame) const {
        const TimelineBands bb = bands();
        return {widget->x_for_frame(frame) + widget->cell_width / 2.0, (bb.ruler_height + bb.cell_bottom) / 2.0};
    }

    ManualClock clock;
    std::unique_ptr<RasterProject> project;
    std::unique_ptr<TimelineWidget> widget;
    QString a;
    QString b;
};

inline QColor pixel(const QImage& image, int x, int y) { return QColor::fromRgba(image.pixel(x, y)); }
inline QColor pixel(const QImage& image, QPoint at) { return pixel(image, at.x(), at.y()); }

}  // namespace ov::test

// Readable colours in failures.
inline void PrintTo(const QColor& color, std::ostream* out) { *out << color.name(QColor::HexArgb).toStdString(); }
