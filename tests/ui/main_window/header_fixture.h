#pragma once
// A workspace window whose dialogs are answered by a fake seam, with every
// status line it posts recorded, and small helpers to paint the active layer.

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QStringList>
#include <QTest>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "support/canvas_helpers.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {

class HeaderWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogSeam>();
        seam = fake.get();
        window().set_dialog_seam(std::move(fake));
        QObject::connect(window()._status_bar, &QStatusBar::messageChanged, &window(), [this](const QString& text) {
            if (!text.isEmpty()) statuses << text;
        });
    }

    // Fills `rect` of the active layer's drawing at the current frame.
    void paint_active(const QRect& rect, const QColor& color) {
        RasterProject& scene = *window().project;
        const QString layer = scene.active_layer().id;
        ImageHandle image = scene.edit_image(scene.current_frame, layer);
        {
            QPainter painter(image.get());
            painter.fillRect(rect, color);
        }
        scene.mark_dirty(scene.current_frame, layer);
    }

    QColor active_pixel(QPoint point) {
        RasterProject& scene = *window().project;
        const ImageHandle image = scene.display_image(scene.current_frame, scene.active_layer().id);
        return image ? image->pixelColor(point) : QColor();
    }

    // Makes `rect` the canvas's selection, in layer pixels.
    void select_rect(const QRectF& rect) {
        QPainterPath path;
        path.addRect(rect);
        CanvasProbe::selection(*window().canvas).selection_path = path;
    }

    FakeDialogSeam* seam = nullptr;
    QStringList statuses;
};

// The same window shown and made active, for keys pressed as the artist would.
class HeaderShownTest : public HeaderWindowTest {
protected:
    void SetUp() override {
        HeaderWindowTest::SetUp();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        activate();
    }

    // Xvfb runs no window manager, so the window is made active by hand.
    void activate() {
        window().activateWindow();
        if (!QTest::qWaitForWindowActive(&window(), 1000)) QApplication::setActiveWindow(&window());
        ASSERT_EQ(QApplication::activeWindow(), &window());
    }

    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == widget; }, 1000));
    }
};

}  // namespace ov::test
