// Shared test entry point: a QApplication on a headless platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <QtGlobal>
#include <dlfcn.h>

#include "core/runtime_health/memory_health.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qgetenv("QT_QPA_PLATFORM") == "xcb") {
        // Mesa's software driver is unloaded before the leak check runs, so the
        // allocations it keeps until exit would show no module and the
        // suppressions could not name them; keep it loaded.
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
    }
    // What the program does under memory pressure is tested with the figures
    // each test gives; elsewhere the host's load must not change the outcome.
    ov::set_memory_snapshot_source([] { return ov::MemorySnapshot{32 * ov::GIB, 24 * ov::GIB}; });
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("OmbrevaleTests"));
    QApplication::setApplicationName(QStringLiteral("Ombrevale2DTests"));
    const int result = RUN_ALL_TESTS();
    // Pool threads left running at exit can crash LeakSanitizer's final scan.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
