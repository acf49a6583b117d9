// The scene's frame store: key lookup on a long layer, decoding a key read from
// a saved archive, and committing many edited Full HD frames before a save.
#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <random>
#include <string>
#include <vector>

#include "core/layers/raster_project.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;


// Warm lookups at spread frames of a layer with state.range(0) keys, every
// third frame a key.
void BM_SourceFrameWarm(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ov::RasterProject scene;
    const QString id = scene.layers.front()->id;
    std::vector<int> frames;
    frames.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) frames.push_back(1 + 3 * i);
    scene.keys[id] = std::make_shared<ov::KeyframeSet>(frames);
    scene.source_frame(id, 1);

    std::mt19937 rng(7u);
    std::uniform_int_distribution<int> pick(0, 3 * count);
    std::vector<int> probes(4096);
    for (int& probe : probes) probe = pick(rng);
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.source_frame(id, probes[next]));
        next = (next + 1) & 4095;
    }
    state.SetLabel(std::to_string(count) + " keys");
    state.counters["keys"] = count;
}
BENCHMARK(BM_SourceFrameWarm)->Arg(100000)->Unit(benchmark::kNanosecond);

// Decoding one 1920x1080 line-art key whose PNG is a deflated member of a
// saved archive: the archive is opened for the read, then the PNG decoded.
void BM_DecodeArchiveBackedKey(benchmark::State& state) {
    QTemporaryDir dir;
    const QString archive_path = dir.filePath("scene.ombrevale2d");
    const QByteArray png = ov::png_bytes(ov::bench::make_line_art(WIDTH, HEIGHT, 11u, 120));
    const QByteArray name = "frames/1/layer.png";
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(archive_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        state.SkipWithError("cannot create the archive");
        return;
    }
    zip_source_t* source = zip_source_buffer(archive, png.constData(), static_cast<zip_uint64_t>(png.size()), 0);
    zip_file_add(archive, name.constData(), source, ZIP_FL_OVERWRITE);
    if (zip_close(archive) != 0) {
        state.SkipWithError("cannot write the archive");
        return;
    }

    ov::RasterProject scene;
    const QString id = scene.layers.front()->id;
    scene.encoded.rebind_archive(archive_path, {});
    scene.encoded.register_archive_entry({1, id}, QString::fromLatin1(name));
    for (auto _ : state) {
        scene.decoded.erase({1, id});
        benchmark::DoNotOptimize(scene.decode(1, id));
    }
    state.SetLabel("1920x1080 line art, archive member");
    state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_DecodeArchiveBackedKey)->Unit(benchmark::kMillisecond);

// Committing state.range(0) dirty 1920x1080 line-art frames, as before a save.
void BM_CommitAllDirtyFrames(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    ov::RasterProject scene;
    const QString id = scene.layers.front()->id;
    std::vector<int> frames;
    for (int frame = 1; frame <= count; ++frame) {
        frames.push_back(frame);
        ov::ImageHandle image = std::make_shared<QImage>(ov::bench::make_line_art(WIDTH, HEIGHT, 100u + static_cast<unsigned>(frame), 120));
        scene.decoded.put({frame, id}, image, image->sizeInBytes());
    }
    scene.keys[id] = std::make_shared<ov::KeyframeSet>(frames);
    double stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int frame : frames) scene.mark_dirty(frame, id);
        state.ResumeTiming();
        scene.commit_all();
    }
    for (int frame : frames) stored += static_cast<double>(scene.encoded.get({frame, id}).size());
    state.SetLabel(std::to_string(count) + " frames 1920x1080");
    state.counters["frames"] = count;
    state.counters["png_bytes"] = stored;
}
BENCHMARK(BM_CommitAllDirtyFrames)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One frame committed on its own: the per-frame reference for the above.
void BM_CommitOneDirtyFrame(benchmark::State& state) {
    ov::RasterProject scene;
    const QString id = scene.layers.front()->id;
    ov::ImageHandle image = std::make_shared<QImage>(ov::bench::make_line_art(WIDTH, HEIGHT, 101u, 120));
    scene.decoded.put({1, id}, image, image->sizeInBytes());
    for (auto _ : state) {
        state.PauseTiming();
        scene.mark_dirty(1, id);
        state.ResumeTiming();
        scene.commit({1, id});
    }
    state.SetLabel("1 frame 1920x1080");
}
BENCHMARK(BM_CommitOneDirtyFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
