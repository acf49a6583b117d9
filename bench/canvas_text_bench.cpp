// On-canvas text: one keystroke in the open editor (the live text update and
// the full frame refresh it brings) and one move of a box drag, on a
// 1920 x 1080 scene of 19 line-art layers under the text layer.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"

namespace {

constexpr int RASTER_LAYERS = 19;

struct TextScene {
    TextScene() : project(1920, 1080, 24), canvas(&project) {
        canvas.resize(956, 576);
        for (int i = 0; i < RASTER_LAYERS; ++i) {
            // A new project already has one layer, so only the later 18 are added; each drawing
            // goes to the active layer, which relies on add_layer making its layer active.
            if (i > 0) project.add_layer();
            project.set_frame_image(1, project.active_layer_id,
                                    ov::bench::make_line_art(1920, 1080, static_cast<unsigned>(i + 1), 120));
        }
        project.add_text_layer(QPointF(200, 200));
        canvas.set_tool_mode(QStringLiteral("text"));
        canvas.refresh_frame();
    }
    ov::RasterProject project;
    ov::RasterCanvas canvas;
};

void label(benchmark::State& state) {
    state.SetLabel("1920x1080, 20 layers");
    state.counters["layers"] = RASTER_LAYERS + 1;
}

void BM_CanvasTextKeystroke(benchmark::State& state) {
    TextScene scene;
    scene.canvas.edit_active_text();
    // Looked up after editing has begun; with no editor the run is reported as an error and ends
    // before the loop.
    auto* editor = scene.canvas.findChild<QPlainTextEdit*>();
    if (!editor) {
        state.SkipWithError("no text editor");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        // Letters run from a to z and start again, and the key code follows the letter: c is
        // Qt::Key_A + 2. Nothing clears the text between passes, so it grows as the run goes on.
        const QChar letter(u'a' + (i++ % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (letter.unicode() - u'a'), Qt::NoModifier, QString(letter));
        QCoreApplication::sendEvent(editor, &press);
    }
    scene.canvas.finish_text_edit();
    label(state);
}
BENCHMARK(BM_CanvasTextKeystroke)->Unit(benchmark::kMillisecond);

void BM_CanvasTextBoxDragMove(benchmark::State& state) {
    TextScene scene;
    scene.canvas._begin_text(QPointF(240, 230));
    int i = 0;
    for (auto _ : state) {
        // All moves belong to one drag, begun before the loop and finished after it. x wraps every
        // 300 passes and y every 40, so pass 299 is at (539, 249) and pass 300 at (240, 250).
        scene.canvas._move_text(QPointF(240 + (i % 300), 230 + (i % 40)));
        ++i;
    }
    scene.canvas._finish_text();
    label(state);
}
BENCHMARK(BM_CanvasTextBoxDragMove)->Unit(benchmark::kMillisecond);

}  // namespace
