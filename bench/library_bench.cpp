// The pose and shape library: filling the gallery with 400 large user shapes
// (thumbnails decoded side by side inside each batch) next to the same
// thumbnails decoded in one thread, and applying a 4096 x 4096 shape to a
// 4096 x 4096 layer next to one plain drawImage of it.
#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "bench_support.h"
#include "core/json_util.h"
#include "core/layers/raster_project.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"
#include "ui/main_window/main_window.h"

namespace {

// Two fixtures feed four benchmarks: the gallery pair reads one library on disk, the apply pair
// shares one window and one shape. Each fixture is a function-local static, so it is built by the
// first benchmark that asks for it, before that benchmark's timing loop, and then reused. In each
// pair one benchmark goes through the panel or window and the other does the bare image work, so
// the two times can be compared. Anything a run changes in the shared window is undone before the
// next run.
constexpr int SHAPES = 400;
constexpr int SIDE = 4096;

// One 4096 x 4096 line-art PNG, hard-linked under 400 shape names, indexed
// straight into library.json.
struct LargeLibrary {
    // Declared before root, because members are initialised in declaration order and root is built
    // from this folder's path.
    QTemporaryDir dir;
    QString root;
    qint64 png_bytes = 0;

    LargeLibrary() : root(dir.filePath(QStringLiteral("library"))) {
        const QString shapes = root + QStringLiteral("/shapes");
        QDir().mkpath(shapes);
        const QString first = shapes + QStringLiteral("/shape_0.png");
        ov::bench::make_line_art(SIDE, SIDE, 7, 900).save(first, "PNG");
        // The size of one file, not of the whole library: the other names are links to the same
        // data.
        png_bytes = QFileInfo(first).size();
        ov::Json records = ov::Json::array();
        for (int i = 0; i < SHAPES; ++i) {
            const QString name = QStringLiteral("shape_%1.png").arg(i);
            if (i > 0) {
                // Shape 0 is the real file, so only 1 to 399 are linked. A hard link needs both
                // names on one file system, which holds because they share a folder.
                std::filesystem::create_hard_link(QFile::encodeName(first).toStdString(),
                                                  QFile::encodeName(shapes + QLatin1Char('/') + name).toStdString());
            }
            // The updated values run from 1000 to 1399, so no two records tie on it.
            records.push_back({{"id", "shape_" + std::to_string(i)},
                               {"name", "Shape " + std::to_string(i)},
                               {"file", name.toStdString()},
                               {"width", SIDE},
                               {"height", SIDE},
                               {"updated", 1000.0 + i}});
        }
        QFile index(root + QStringLiteral("/library.json"));
        index.open(QIODevice::WriteOnly);
        // The bytes are sure to be on disk only once index is closed, which its destructor does at
        // the end of this constructor, before a panel can read the file.
        index.write(ov::json_dump({{"schema", 1}, {"poses", ov::Json::array()}, {"shapes", records}}));
    }
};

LargeLibrary& library() {
    static LargeLibrary l;
    return l;
}

void BM_LibraryThumbnailsOneThread(benchmark::State& state) {
    LargeLibrary& l = library();
    double total_ms = 0.0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < SHAPES; ++i) {
            const QImage thumb = ov::read_library_thumbnail(
                QStringLiteral("%1/shapes/shape_%2.png").arg(l.root).arg(i), QSize(SIDE, SIDE));
            benchmark::DoNotOptimize(thumb.constBits());
        }
        total_ms += static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["shapes"] = SHAPES;
    state.counters["side_px"] = SIDE;
    state.counters["png_MiB"] = static_cast<double>(l.png_bytes) / (1024.0 * 1024.0);
    // The mean for one thumbnail: with one iteration, a total of 2000 ms over 400 shapes gives 5
    // ms.
    state.counters["single_decode_ms"] = total_ms / (static_cast<double>(SHAPES) * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LibraryThumbnailsOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The whole fill of "My Shapes", the batch timer driven by hand; the longest
// batch step is reported beside the workers that decode side by side.
void BM_LibraryGalleryFill(benchmark::State& state) {
    LargeLibrary& l = library();
    double longest_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // Built with the clock paused, so the time covers the fill and not the construction of the
        // panel.
        auto panel = std::make_unique<ov::PoseShapeLibraryPanel>(nullptr, l.root);
        state.ResumeTiming();
        panel->kind->setCurrentIndex(panel->kind->findData(QStringLiteral("shapes")));
        // No event loop runs here, so the timer cannot fire by itself. It is stopped before each
        // step, so finding it active again means add_batch restarted it for more work; the loop
        // ends when a step leaves it stopped.
        while (panel->batch_timer->isActive()) {
            panel->batch_timer->stop();
            QElapsedTimer step;
            step.start();
            panel->add_batch();
            longest_ms = std::max(longest_ms, static_cast<double>(step.nsecsElapsed()) / 1e6);
        }
        if (panel->gallery->count() != SHAPES) state.SkipWithError("the gallery is not full");
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    state.counters["shapes"] = SHAPES;
    state.counters["side_px"] = SIDE;
    // Worked out here rather than read from the panel: 16 hardware threads give 8, 4 give 4.
    state.counters["workers"] = std::min(8, QThread::idealThreadCount());
    state.counters["longest_batch_ms"] = longest_ms;
}
BENCHMARK(BM_LibraryGalleryFill)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A window over a 4096 x 4096 scene and a 4096 x 4096 half-transparent shape.
struct ApplyScene {
    QTemporaryDir dir;
    std::unique_ptr<ov::MainWindow> window;
    QImage shape;

    ApplyScene() {
        ov::bench::use_user_folders_in(dir.path());
        window = std::make_unique<ov::MainWindow>();
        window->_replace_project(std::make_unique<ov::RasterProject>(SIDE, SIDE));
        shape = ov::bench::make_line_art(SIDE, SIDE, 11, 900);
    }
};

ApplyScene& apply_scene() {
    static ApplyScene s;
    return s;
}

void BM_LibraryApplyShape(benchmark::State& state) {
    ApplyScene& s = apply_scene();
    ov::MainWindow& w = *s.window;
    const QString layer = w.project->active_layer().id;
    for (auto _ : state) {
        // The target rectangle has the shape's own size, so the shape is applied at 1:1, like the
        // plain draw it is compared with.
        const bool painted = w._paint_library_shape(layer, s.shape, QRect(0, 0, SIDE, SIDE));
        state.PauseTiming();
        if (!painted || w.undo_stack.empty()) state.SkipWithError("nothing was painted");
        // Undo comes before the stacks are cleared, since it needs the entry just pushed. It takes
        // the paint back off the layer, so the next run does not blend the half-transparent shape
        // over an earlier copy.
        w._undo();
        w.undo_stack.clear();
        w.redo_stack.clear();
        // Each run starts with no encode of an earlier one in flight.
        w.project->wait_for_encodes();
        state.ResumeTiming();
    }
    state.counters["side_px"] = SIDE;
}
BENCHMARK(BM_LibraryApplyShape)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryApplyShapeDrawImageOnly(benchmark::State& state) {
    ApplyScene& s = apply_scene();
    QImage target(SIDE, SIDE, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        // Cleared outside the timing so that each draw blends onto empty pixels; otherwise the
        // half-transparent shape would build up from run to run.
        target.fill(Qt::transparent);
        state.ResumeTiming();
        QPainter painter(&target);
        painter.drawImage(0, 0, s.shape);
        // Ends painting on the image before its pixels are read; the painter's setup and end both
        // count in the measured time.
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["side_px"] = SIDE;
}
BENCHMARK(BM_LibraryApplyShapeDrawImageOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
