// Building a workspace window, never shown: every start and every new
// workspace window pays this. The store lives in a temporary folder.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "ui/main_window/main_window.h"

namespace {

void BM_MainWindowConstruction(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    for (auto _ : state) {
        auto window = std::make_unique<ov::MainWindow>();
        benchmark::DoNotOptimize(window.get());
        state.PauseTiming();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowConstruction)->Unit(benchmark::kMillisecond);

}  // namespace
