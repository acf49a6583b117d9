#pragma once
// Outside programs the tests run: FFmpeg, ffprobe and the readers that check
// what the program writes. A missing one skips its test, except under CI=true,
// where it fails it (scripts/install-deps installs them).

#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

namespace ov::test {

inline bool running_in_ci() { return qgetenv("CI") == "true"; }

// The installed program's absolute path on the search path, or empty.
inline QString installed_program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

}  // namespace ov::test

// Declares `variable` as the installed program's path; without it the test
// is skipped, or failed under CI=true.
#define OV_REQUIRE_PROGRAM(variable, name)                                      \
    const QString variable = ::ov::test::installed_program(name);               \
    if (variable.isEmpty()) {                                                   \
        if (::ov::test::running_in_ci()) FAIL() << name << " is not installed"; \
        GTEST_SKIP() << name << " is not installed";                            \
    }
