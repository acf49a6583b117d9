// Off-canvas tiles under one brush segment's repaint: the tiles meeting a small
// region of a key whose whole Full HD workspace is painted, alone and with many
// more such keys in the scene. The times should match.
#include <benchmark/benchmark.h>

#include <string>

#include "core/constants.h"
#include "core/layers/raster_project.h"

namespace {

void BM_DisplayOffcanvasTilesSmallRegion(benchmark::State& state) {
    const int other_keys = static_cast<int>(state.range(0));
    ov::RasterProject scene(1920, 1080);
    const QString id = scene.layers.front()->id;
    const QByteArray tile = ov::png_bytes(ov::empty_image(ov::TILE_SIZE, ov::TILE_SIZE));
    const std::vector<QPoint> positions = scene.offcanvas_tile_coordinates(scene.workspace_rect());
    for (int frame = 1; frame <= 1 + other_keys; ++frame) {
        for (const QPoint& p : positions) scene.offcanvas_encoded[{frame, id, p.x(), p.y()}] = tile;
    }
    // Every tile of the shown key decoded, so the repaint reads warm tiles.
    scene.display_offcanvas_tiles(1, id);
    const QRectF region(-100, -40, 64, 64);
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.display_offcanvas_tiles(1, id, region).size());
    }
    state.SetLabel(std::to_string(positions.size()) + " tiles per key, " + std::to_string(1 + other_keys) +
                   " keys, 64x64 region");
    state.counters["tiles_stored"] = static_cast<double>(scene.offcanvas_encoded.size());
}
BENCHMARK(BM_DisplayOffcanvasTilesSmallRegion)->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
