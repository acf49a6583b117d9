// The colour wheel during a drag: one paint while saturation/value move (two
// cached image draws and the markers) beside one draw of the cached ring,
// the per-pixel ring and diamond rebuilds, and one hue-drag step (a diamond
// rebuild and a paint) against a 16 ms frame.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "ui/color_dialog/hsv_wheel.h"

namespace {

// A wheel of the given side, below its usual minimum where asked.
void size_wheel(ov::HsvWheel& wheel, int side) {
    wheel.setMinimumSize(0, 0);
    wheel.resize(side, side);
}

void BM_HsvWheelPaintDuringDiamondDrag(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ov::HsvWheel wheel;
    size_wheel(wheel, side);
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    wheel.render(&target);
    double s = 0.0;
    for (auto _ : state) {
        s = s >= 1.0 ? 0.0 : s + 0.01;
        wheel.saturation = s;
        wheel.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["ring_builds"] = wheel.ring_builds;
}
BENCHMARK(BM_HsvWheelPaintDuringDiamondDrag)->Arg(224)->Arg(600)->Unit(benchmark::kMicrosecond);

// Reference: one QPainter::drawImage of the cached ring at the same size.
void BM_HsvWheelRingDrawReference(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ov::HsvWheel wheel;
    size_wheel(wheel, side);
    wheel._rebuild_cache();
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    const ov::HsvWheel::Geometry g = wheel._geometry();
    const QRectF rect(g.centre.x() - g.outer, g.centre.y() - g.outer, 2 * g.outer, 2 * g.outer);
    for (auto _ : state) {
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(rect, wheel._ring_image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_HsvWheelRingDrawReference)->Arg(224)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_HsvWheelRingRebuild(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ov::HsvWheel wheel;
    size_wheel(wheel, side);
    for (auto _ : state) {
        wheel._cache_side = 0;  // forces the ring (and with it the diamond)
        wheel._field_image = QImage();
        wheel._field_hue = wheel.hue;
        wheel._rebuild_cache();
        benchmark::DoNotOptimize(wheel._ring_image.constBits());
    }
}
BENCHMARK(BM_HsvWheelRingRebuild)->Arg(224)->Arg(600)->Unit(benchmark::kMicrosecond);

void BM_HsvWheelDiamondRebuild(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ov::HsvWheel wheel;
    size_wheel(wheel, side);
    wheel._rebuild_cache();
    for (auto _ : state) {
        wheel._field_hue = -1.0;
        wheel._rebuild_cache();
        benchmark::DoNotOptimize(wheel._field_image.constBits());
    }
}
BENCHMARK(BM_HsvWheelDiamondRebuild)->Arg(224)->Arg(600)->Unit(benchmark::kMicrosecond);

// One step of a hue drag: the hue moves, the diamond is painted again for it
// and the widget paints. Aim: well inside 16 ms.
void BM_HsvWheelHueDragStep(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    ov::HsvWheel wheel;
    size_wheel(wheel, side);
    QImage target(side, side, QImage::Format_ARGB32_Premultiplied);
    wheel.render(&target);
    double hue = 0.0;
    for (auto _ : state) {
        hue = hue >= 0.99 ? 0.0 : hue + 0.01;
        wheel.hue = hue;
        wheel.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.counters["field_builds"] = wheel.field_builds;
}
BENCHMARK(BM_HsvWheelHueDragStep)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace
