// Benchmark entry point: a headless QApplication, then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThreadPool>
#include <QtGlobal>

int main(int argc, char** argv) {
    // Qt picks its platform plugin while constructing the application, so this must come first. A
    // value already set by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    // Lets pool tasks finish while the application object still exists.
    QThreadPool::globalInstance()->waitForDone();
    return 0;
}
