// Shared test entry point: a QApplication on a headless platform, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <QtGlobal>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("OmbrevaleTests"));
    QApplication::setApplicationName(QStringLiteral("Ombrevale2DTests"));
    const int result = RUN_ALL_TESTS();
    // Pool threads left running at exit can crash LeakSanitizer's final scan.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
