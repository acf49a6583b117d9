#pragma once
// A never-shown workspace window over a small scene with a recording dialog
// seam, and ways to paint its layers and fire its timers.

#include <QMetaObject>
#include <QPainter>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <memory>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {

class ColoursTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogSeam>();
        seam = fake.get();
        window().set_dialog_seam(std::move(fake));
        window()._replace_project(std::make_unique<RasterProject>(96, 64));
        fire(window()._color_history_timer);
        scene().modified = false;
        window()._status_bar->clearMessage();
    }

    MainWindow& w() { return window(); }
    RasterProject& scene() { return *window().project; }
    Layer& active() { return scene().active_layer(); }
    QString status() { return window()._status_bar->currentMessage(); }
    QVariant stored(const QString& key) { return window().settings->value(key); }

    // Runs the timer's slots now, as its timeout would.
    static void fire(QTimer* timer) {
        ASSERT_NE(timer, nullptr);
        QMetaObject::invokeMethod(timer, "timeout");
    }

    // Paints the active layer's key at the current frame with the rectangles,
    // in order, over a transparent image; the scene counts as unmodified after.
    void paint(const std::vector<std::pair<QRect, QColor>>& rects) {
        const QString id = active().id;
        const int frame = scene().current_frame;
        ImageHandle image = scene().edit_image(frame, id);
        image->fill(Qt::transparent);
        {
            QPainter painter(image.get());
            for (const auto& [rect, colour] : rects) painter.fillRect(rect, colour);
        }
        scene().mark_dirty(frame, id);
        scene().touch_frame(frame, id);
        scene().modified = false;
    }

    // Sets the active layer's adjustments without history, as a loaded scene
    // would hold them.
    void set_adjustments(const ColorAdjustments& adjustments) {
        active().color_adjustments = adjustments;
        scene().touch_layer(active().id);
    }

    FakeDialogSeam* seam = nullptr;
};

}  // namespace ov::test
