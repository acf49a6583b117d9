#pragma once
// One save run in a child process of the test executable, for the tests that
// interrupt a save or watch its system calls from outside.

#include <QColor>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace ov::archive_test {

struct ChildSave {
    QString path;
    // Painted into frame 1 of the bottom layer before saving.
    QString colour = QStringLiteral("#ff0000");
    // Open the file at `path` and save it again, else save a new scene there.
    bool open_first = false;
    // When > 0, the child is ended by SIGALRM this long after the save began.
    qint64 stop_after_us = 0;
};

inline QString child_program() { return QCoreApplication::applicationFilePath(); }

inline QStringList child_arguments() {
    return {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=ProjectArchiveChild.DISABLED_SavesAsAsked")};
}

inline QProcessEnvironment child_environment(const ChildSave& save) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OV_CHILD_SAVE_PATH"), save.path);
    env.insert(QStringLiteral("OV_CHILD_SAVE_COLOUR"), save.colour);
    env.insert(QStringLiteral("OV_CHILD_SAVE_OPEN"), save.open_first ? QStringLiteral("1") : QStringLiteral("0"));
    env.insert(QStringLiteral("OV_CHILD_SAVE_STOP_US"), QString::number(save.stop_after_us));
    // The child's own leak report would only speak of the interrupted save.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    return env;
}

}  // namespace ov::archive_test
