// Building the tool options panel and the tool rail, never shown (every
// workspace window builds one of each; compare BM_MainWindowConstruction),
// and the payload and picture that every colour drag builds at its start.
#include <benchmark/benchmark.h>

#include <QColor>
#include <QCoreApplication>
#include <memory>

#include "ui/creative_panels/color_drag.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace {

template <class Widget>
void construct_each_iteration(benchmark::State& state) {
    for (auto _ : state) {
        auto widget = std::make_unique<Widget>();
        benchmark::DoNotOptimize(widget.get());
        state.PauseTiming();
        widget.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PropertiesPanelConstruction(benchmark::State& state) { construct_each_iteration<ov::PropertiesPanel>(state); }
BENCHMARK(BM_PropertiesPanelConstruction)->Unit(benchmark::kMillisecond);

void BM_LeftToolsConstruction(benchmark::State& state) { construct_each_iteration<ov::LeftTools>(state); }
BENCHMARK(BM_LeftToolsConstruction)->Unit(benchmark::kMillisecond);

void BM_ColorDragPayload(benchmark::State& state) {
    const QColor color(255, 0, 0, 128);
    for (auto _ : state) {
        ov::ColorDragPayload payload = ov::color_drag_payload(color, ov::_color_hex(color));
        benchmark::DoNotOptimize(payload.picture.cacheKey());
    }
}
BENCHMARK(BM_ColorDragPayload)->Unit(benchmark::kMicrosecond);

}  // namespace
