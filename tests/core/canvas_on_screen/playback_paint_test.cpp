// The canvas shown in a real GL window during playback: what the paints drew
// decides when a frame counts as shown.
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "core/canvas/raster_canvas.h"
#include "core/layers/frame_decode_ahead.h"
#include "core/layers/helpers.h"

namespace ov {
namespace {

constexpr int W = 96;
constexpr int H = 64;

// Two layers of stored drawings, a new key every frame, the canvas shown.
struct ShownStoredScene {
    RasterProject project{W, H};
    RasterCanvas canvas{&project};

    ShownStoredScene() {
        project.add_layer();
        for (std::size_t l = 0; l < project.layers.size(); ++l) {
            for (int frame = 1; frame <= 12; ++frame) {
                QImage art(W, H, QImage::Format_ARGB32_Premultiplied);
                art.fill(Qt::transparent);
                QPainter painter(&art);
                painter.setPen(QPen(QColor::fromHsv((static_cast<int>(l) * 70 + frame * 23) % 360, 200, 220), 3));
                painter.drawLine(QPointF(frame * 5, 4), QPointF(W - frame * 3, H - frame));
                painter.end();
                project.set_frame_encoded(frame, project.layers[l]->id, png_bytes(art));
            }
        }
        project.playback_start = 1;
        project.playback_end = 12;
        // At one frame a second no paint is slow enough to make the governor
        // lower the proxies' scale, which would make new proxies wanted.
        project.fps = 1;
        canvas.resize(W + 36, H + 36);
    }
    FrameDecodeAhead& decodes() { return project.decode_ahead(); }
};

// A decoded frame is not yet shown: Frame Accurate's held tick waits for the
// paint, so that it never steps past a frame it never drew. Each paint is
// made at once (grabFramebuffer() renders), not waited for.
TEST(CanvasOnScreenPlayback, AFrameIsReadyOnceAPaintDrewIt) {
    ShownStoredScene s;
    s.canvas.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.canvas));
    // The GL context comes with the first paint.
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.canvas.isValid(); }));
    s.canvas.set_playback(true);
    s.canvas.playback_shows_every_frame = true;

    // A paint that keeps the last frame while the new one decodes draws
    // nothing new; nor does the landing of its drawings.
    s.project.current_frame = 9;
    s.canvas.refresh_frame();
    s.canvas.grabFramebuffer();
    ASSERT_TRUE(s.decodes().pending(9, s.canvas._interactive_proxy_scale()));
    EXPECT_FALSE(s.canvas.frame_ready(9));
    s.decodes().wait();
    EXPECT_FALSE(s.canvas.frame_ready(9));
    s.canvas.grabFramebuffer();
    EXPECT_TRUE(s.canvas.frame_ready(9));

    // Decoded ahead, the next frame waits for its own paint.
    s.project.current_frame = 10;
    s.canvas.refresh_frame();
    s.decodes().wait();
    ASSERT_TRUE(s.decodes().ready(10, s.canvas._interactive_proxy_scale()));
    EXPECT_FALSE(s.canvas.frame_ready(10));
    s.canvas.grabFramebuffer();
    EXPECT_TRUE(s.canvas.frame_ready(10));

    // Hidden, nothing paints: the decodes alone decide.
    s.canvas.hide();
    s.project.current_frame = 4;
    s.canvas.refresh_frame();
    s.decodes().wait();
    EXPECT_TRUE(s.canvas.frame_ready(4));
    s.canvas.set_playback(false);
}

}  // namespace
}  // namespace ov
