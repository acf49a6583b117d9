// Brush texture patterns, stamps and custom-texture normalisation.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "core/brushes/brush_engine.h"

namespace {

using ov::BrushEngine;

// The benchmark argument is an index into this list, and the registered range follows its length,
// so a new name is measured without further changes.
const char* const RECIPES[] = {"halftone", "grass", "rock",   "crosshatch",  "bristle", "sponge",
                               "speckle",  "noise", "canvas", "watercolour", "graphite"};

// Gives the engines an assets folder with no files in it. It is static so that the path stays
// valid for every engine until the program ends.
QString empty_assets() {
    static QTemporaryDir dir;
    return dir.path();
}

// A 512 x 512 colour image with soft edges, standing in for a user's stamp.
QImage sample_stamp_source() {
    QImage image(512, 512, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient g(256, 256, 250);
    // Opaque orange at the centre fades to fully transparent blue at the rim, so both colour and
    // alpha vary across the stamp.
    g.setColorAt(0, QColor(240, 120, 40, 255));
    g.setColorAt(1, QColor(40, 120, 240, 0));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(256, 256), 250, 250);
    return image;
}

// A light paper scan with dark grain.
QImage sample_paper(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(232, 228, 220));
    QPainter p(&image);
    for (int i = 0; i < width * height / 64; ++i) {
        const int x = (i * 7919) % width;
        const int y = (i * 104729) % height;
        // Greys run from 40 to 159, all darker than the paper's 220 to 232.
        const int g = 40 + (i * 37) % 120;
        p.fillRect(x, y, 2, 2, QColor(g, g, g));
    }
    return image;
}

// First build of a pattern: recipe, contrast and strength pass, colouring.
void BM_TextureBrushCold(benchmark::State& state) {
    const QString name = QString::fromLatin1(RECIPES[state.range(0)]);
    for (auto _ : state) {
        // The engine is built afresh for each iteration with the clock stopped, so only the
        // pattern call is timed.
        state.PauseTiming();
        BrushEngine engine(empty_assets());
        engine.set_advanced_dynamics({.texture_override = QString(), .texture_strength = 1.5});
        engine.set_size(64);  // tile 128
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine._texture_brush(64, 1, name));
    }
    state.SetLabel(name.toStdString() + " tile 128");
}
// DenseRange includes its upper end, hence the size minus one: eleven names give arguments 0 to
// 10.
BENCHMARK(BM_TextureBrushCold)->DenseRange(0, std::size(RECIPES) - 1)->Unit(benchmark::kMillisecond);

void BM_TextureBrushWarm(benchmark::State& state) {
    BrushEngine engine(empty_assets());
    engine.set_size(64);
    // This untimed call builds the pattern. The loop repeats exactly the same arguments, which is
    // what makes its calls hits.
    engine._texture_brush(64, 1, "graphite");
    for (auto _ : state) benchmark::DoNotOptimize(engine._texture_brush(64, 1, "graphite"));
    state.SetLabel("cache hit, tile 128");
}
BENCHMARK(BM_TextureBrushWarm)->Unit(benchmark::kMillisecond);

// A new paint colour over a texture already built: wet textures change colour per segment.
void BM_TextureBrushNewColour(benchmark::State& state) {
    BrushEngine engine(empty_assets());
    engine.set_advanced_dynamics({.texture_override = QString()});
    engine.set_size(64);
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            engine._texture_brush(64, 1, "watercolour", QColor::fromRgb(0x10000 + (i++ & 0xFFFF))));
    }
    state.SetLabel("watercolour, tile 128, colour miss");
}
BENCHMARK(BM_TextureBrushNewColour)->Unit(benchmark::kMillisecond);

void BM_ColoredStampCold(benchmark::State& state) {
    const int size = static_cast<int>(state.range(0));
    const bool recolor = state.range(1) != 0;
    QTemporaryDir dir;
    // The engine loads stamps by path, so the picture goes through a PNG file first, outside the
    // timing. The folder lasts until the benchmark returns.
    sample_stamp_source().save(dir.filePath("stamp.png"));
    BrushEngine engine(empty_assets());
    engine.load_custom_stamp(dir.filePath("stamp.png"));
    engine.set_stamp_recolor_enabled(recolor);
    for (auto _ : state) {
        // Without this, later iterations could be served the stamp made by the first. The clearing
        // itself is part of the measured time.
        engine.stamp_cache().clear();
        benchmark::DoNotOptimize(engine._colored_stamp("custom", size, 0.7));
    }
    state.SetLabel(std::to_string(size) + " px from 512 px source" + (recolor ? ", recoloured" : ""));
}
// Three sizes with recolouring off and on make six runs. Relative to the 512 px source, 64 and 256
// are reductions and 1280 is an enlargement.
BENCHMARK(BM_ColoredStampCold)->ArgsProduct({{64, 256, 1280}, {0, 1}})->Unit(benchmark::kMillisecond);

// Bytes the stamp cache holds when full of large stamps (a stroke of changing width).
void BM_StampCacheFullOfLargeStamps(benchmark::State& state) {
    const int largest = static_cast<int>(state.range(0));
    BrushEngine engine(empty_assets());
    std::int64_t bytes = 0;
    for (auto _ : state) {
        engine.stamp_cache().clear();
        // Every request has its own size, so none repeats an earlier one: with 1280 the sizes run
        // from 1280 down to 1241.
        for (int i = 0; i < 40; ++i) engine._colored_stamp("star", largest - i, 1.0);
        bytes = engine.stamp_cache().bytes();
    }
    state.counters["cache_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // Read after the loop, so it counts what the cache still holds from the last fill, matching
    // the bytes taken at the end of that pass.
    state.counters["entries"] = static_cast<double>(engine.stamp_cache().size());
    state.SetLabel("40 stamps of " + std::to_string(largest - 39) + "-" + std::to_string(largest) + " px");
}
// One iteration is enough, as the result of interest is the memory held and not the time.
BENCHMARK(BM_StampCacheFullOfLargeStamps)->Arg(1280)->Arg(2048)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NormalizedTextureMask(benchmark::State& state) {
    const QImage paper = sample_paper(512, 512);
    // The mask function is called without an engine, and the paper is drawn once beforehand, so
    // the loop times normalisation alone.
    for (auto _ : state) benchmark::DoNotOptimize(BrushEngine::_normalized_texture_mask(paper));
    state.SetLabel("512 x 512");
}
BENCHMARK(BM_NormalizedTextureMask)->Unit(benchmark::kMillisecond);

void BM_LoadCustomTexture(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath("paper.png");
    sample_paper(2000, 1000).save(path);
    BrushEngine engine(empty_assets());
    // The file is written once, untimed, and the same path is loaded in every iteration.
    for (auto _ : state) benchmark::DoNotOptimize(engine.load_custom_texture(path));
    state.SetLabel("2000 x 1000 PNG, read + scale + normalise");
}
BENCHMARK(BM_LoadCustomTexture)->Unit(benchmark::kMillisecond);

}  // namespace
