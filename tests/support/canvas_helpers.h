#pragma once
// Helpers for canvas tests: access to the canvas's private state, synthetic
// mouse, key, wheel and pen input sent straight to a widget (shown or not),
// and the viewport painted into an image.
//
// The canvas-typed helpers are templates, so that this file needs no canvas
// header; they are instantiated in the canvas tests.

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QTimer>
#include <Qt>
#include <ostream>

#include "support/tablet_events.h"
#include "support/text_printers.h"

class QWidget;


namespace ov {

// Reaches the private state groups of a RasterCanvas, which names it a friend.
struct CanvasProbe {
    template <class C>
    static auto& nav(C& canvas) {
        return canvas._nav;
    }
    template <class C>
    static auto& stroke(C& canvas) {
        return canvas._stroke;
    }
    template <class C>
    static auto& preview(C& canvas) {
        return canvas._preview;
    }
    template <class C>
    static auto& text(C& canvas) {
        return canvas._text;
    }
    template <class C>
    static auto& selection(C& canvas) {
        return canvas._selection;
    }
    template <class C>
    static auto& gradient_fill(C& canvas) {
        return canvas._gradient_fill;
    }
    template <class C>
    static auto& shapes(C& canvas) {
        return canvas._shapes;
    }
    template <class C>
    static auto& transform(C& canvas) {
        return canvas._transform;
    }
    template <class C>
    static auto& warp(C& canvas) {
        return canvas._warp;
    }
    template <class C>
    static auto& display(C& canvas) {
        return canvas._display;
    }

    template <class C>
    static auto* refresh_timer(C& canvas) {
        return canvas._refresh_timer;
    }
    template <class C>
    static auto* proxy_render_timer(C& canvas) {
        return canvas._proxy_render_timer;
    }
    template <class C>
    static auto* deferred_full_refresh_timer(C& canvas) {
        return canvas._deferred_full_refresh_timer;
    }
    template <class C>
    static auto* idle_maintenance_timer(C& canvas) {
        return canvas._idle_maintenance_timer;
    }

    // The timer slots, run at once.
    template <class C>
    static void flush_refresh(C& canvas) {
        canvas._flush_refresh_region();
    }
    template <class C>
    static void render_pending_proxy(C& canvas) {
        canvas._render_pending_proxy();
    }
    template <class C>
    static auto* view_scale_timer(C& canvas) {
        return canvas._view_scale_timer;
    }
    template <class C>
    static void rescale_view(C& canvas) {
        canvas._rescale_view_composite();
    }
    template <class C>
    static void finish_deferred_refresh(C& canvas) {
        canvas._finish_deferred_full_refresh();
    }
    template <class C>
    static void run_idle_maintenance(C& canvas) {
        canvas._run_idle_maintenance();
    }

    template <class C>
    static const auto& colordrop_cursor(C& canvas) {
        return canvas._colordrop_cursor;
    }
    template <class C>
    static const auto& checker(C& canvas) {
        return canvas._checker;
    }
    template <class C>
    static auto project_serial(C& canvas) {
        return canvas._project_serial;
    }
};

}  // namespace ov

namespace ov::test {

// Mouse events at a widget position; `buttons` defaults to the button itself
// for a press and to none for a release.
void send_mouse(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button, Qt::MouseButtons buttons,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void mouse_press(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void mouse_move(QWidget* widget, QPointF position, Qt::MouseButtons buttons = Qt::NoButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void mouse_release(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Press at `from`, `steps` moves ending at `to`, release there.
void mouse_drag(QWidget* widget, QPointF from, QPointF to, int steps = 4, Qt::MouseButton button = Qt::LeftButton,
                Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Gives whether the widget accepted the event.
bool key_press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
bool wheel(QWidget* widget, QPointF position, int angle_delta_y, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// A pen packet at a widget position (the global position follows from it).
TabletDelivery send_pen(QWidget* widget, QEvent::Type type, QPointF position, Qt::MouseButton button,
                        Qt::MouseButtons buttons, const PenState& pen = {});
TabletDelivery pen_down(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton,
                        const PenState& pen = {});
// A move with the given buttons held; Qt::NoButton is a hovering pen.
TabletDelivery pen_drag(QWidget* widget, QPointF position, Qt::MouseButtons buttons = Qt::LeftButton,
                        const PenState& pen = {});
TabletDelivery pen_up(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton,
                      const PenState& pen = {});

// The canvas composite as its readers get it once the pending region refresh
// has run: the kept image while it belongs to the current frame, else the
// rebuild a reader makes. After an edit settles it must equal
// project()->composite(current frame).
template <class Canvas>
QImage settled_composite(Canvas& canvas) {
    auto* timer = CanvasProbe::refresh_timer(canvas);
    if (timer->isActive()) {
        timer->stop();
        CanvasProbe::flush_refresh(canvas);
    }
    auto& display = CanvasProbe::display(canvas);
    const int frame = canvas.project()->current_frame;
    if (display.composite.isNull() || display.composite_frame != frame) return canvas.project()->composite(frame);
    return display.composite;
}

// The canvas's whole viewport painted into an image of the widget's size.
template <class Canvas>
QImage paint_viewport_image(Canvas& canvas) {
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    canvas.paint_viewport(painter, QRect(QPoint(0, 0), canvas.size()));
    painter.end();
    return image;
}

}  // namespace ov::test
