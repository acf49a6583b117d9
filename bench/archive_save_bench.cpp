// Saving and opening a long animation: 4 layers x 120 dirty Full HD keys of
// line art. The first save encodes every key on the pool and is shown next to
// the same encodes on one thread; then a re-save after one edit, and a load
// with the first composite.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 4;
constexpr int FRAMES = 120;
constexpr int KEYS = LAYERS * FRAMES;
// Keys cycle through these drawings, so that the one-thread reference can
// encode each drawing once and count it for every key that shows it.
constexpr int DRAWINGS = 8;
constexpr int STROKES = 120;

const std::vector<QImage>& drawings() {
    static const std::vector<QImage> images = [] {
        std::vector<QImage> out;
        for (int i = 0; i < DRAWINGS; ++i) out.push_back(ov::bench::make_line_art(WIDTH, HEIGHT, 7000u + i, STROKES));
        return out;
    }();
    return images;
}

// Every key dirty and decoded; keys showing the same drawing share its pixels.
std::unique_ptr<ov::RasterProject> dirty_scene() {
    auto project = std::make_unique<ov::RasterProject>(WIDTH, HEIGHT, 24);
    for (int i = 1; i < LAYERS; ++i) project->add_layer();
    int n = 0;
    for (const auto& layer : project->layers) {
        for (int frame = 1; frame <= FRAMES; ++frame) {
            const ov::FrameKey key{frame, layer->id};
            auto image = std::make_shared<QImage>(drawings()[n++ % DRAWINGS]);
            project->_keyframe_set(layer->id).add(frame);
            project->decoded.put(key, image, image->sizeInBytes());
            project->dirty.insert(key);
            project->nonempty.insert(key);
        }
    }
    project->modified = true;
    return project;
}

struct SavedScene {
    QTemporaryDir dir;
    QString path;
    SavedScene() : path(dir.filePath("long.ombrevale2d")) { dirty_scene()->save(path); }
};

const SavedScene& saved_scene() {
    static const SavedScene scene;
    return scene;
}

void file_counters(benchmark::State& state, const QString& path) {
    state.counters["keys"] = KEYS;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

void BM_ArchiveSave_DirtyKeys(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("long.ombrevale2d");
    double save_seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ov::RasterProject> project = dirty_scene();
        QFile::remove(path);
        QFile::remove(path + ".bak");
        state.ResumeTiming();
        QElapsedTimer timer;
        timer.start();
        project->save(path);
        save_seconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    save_seconds /= static_cast<double>(state.iterations());

    // The same encodes on this thread alone: each drawing once, counted for
    // every key that shows it.
    QElapsedTimer timer;
    timer.start();
    for (const QImage& image : drawings()) benchmark::DoNotOptimize(ov::png_bytes(image).size());
    const double one_thread = static_cast<double>(timer.nsecsElapsed()) / 1e9 * (double(KEYS) / DRAWINGS);
    const int cores = QThreadPool::globalInstance()->maxThreadCount();
    const double ideal = one_thread / cores;

    file_counters(state, path);
    state.counters["save_s"] = save_seconds;
    state.counters["one_thread_encode_s"] = one_thread;
    state.counters["cores"] = cores;
    state.counters["ideal_s"] = ideal;
    state.counters["save_over_ideal"] = save_seconds / ideal;
    state.SetLabel("1920x1080, 4 layers x 120 dirty keys of line art; aim save_over_ideal <= 1.5");
}
BENCHMARK(BM_ArchiveSave_DirtyKeys)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One key repainted; the other 479 members are copied from the previous file.
void BM_ArchiveSave_AfterOneEdit(benchmark::State& state) {
    const SavedScene& source = saved_scene();
    QTemporaryDir dir;
    const QString path = dir.filePath("copy.ombrevale2d");
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        std::unique_ptr<ov::RasterProject> project = ov::RasterProject::load(source.path);
        const QString id = project->layers.front()->id;
        ov::ImageHandle image = project->edit_image(60, id);
        QPainter painter(image.get());
        painter.fillRect(QRect(100, 100, 300, 200), Qt::black);
        painter.end();
        project->mark_dirty(60, id);
        state.ResumeTiming();
        project->save(path);
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    file_counters(state, path);
    state.SetLabel("1920x1080, 480 keys, 1 dirty");
}
BENCHMARK(BM_ArchiveSave_AfterOneEdit)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Opening reads the metadata and the member list; the composite decodes the
// four drawings of the current frame from the file.
void BM_ArchiveLoad_FirstComposite(benchmark::State& state) {
    const SavedScene& source = saved_scene();
    for (auto _ : state) {
        std::unique_ptr<ov::RasterProject> project = ov::RasterProject::load(source.path);
        const QImage frame = project->composite(project->current_frame);
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    file_counters(state, source.path);
    state.SetLabel("1920x1080, 4 layers x 120 keys in the file");
}
BENCHMARK(BM_ArchiveLoad_FirstComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
