// Process start to the first window shown on the X server: what every start
// of the program costs. Needs an X display (run the benchmarks under xvfb-run).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>

namespace {

// xwininfo prints window names in quotes, so the leading quote pins the match to the start of a
// name, and with no closing quote more text may follow. It has to agree with the title the program
// really sets, or the window is never found.
constexpr const char* WINDOW_TITLE = "\"Untitled | Unsaved project | Ombrevale 2D 3.4.298";

QString program_path() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../src/ombrevale2d"));
}

// A failed start or a timeout is not reported: the output is then empty or partial, which the
// caller reads as no window yet.
QByteArray run_xwininfo(const QStringList& args) {
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), args);
    xwininfo.waitForFinished(10000);
    return xwininfo.readAllStandardOutput();
}

// The id of the first workspace window once it is viewable; empty before.
QByteArray viewable_window() {
    const QByteArray tree = run_xwininfo({QStringLiteral("-root"), QStringLiteral("-tree")});
    for (const QByteArray& line : tree.split('\n')) {
        if (!line.contains(WINDOW_TITLE)) continue;
        // The tree also lists unmapped windows, so the id, the first word of the line, is queried
        // again for its map state.
        const QByteArray id = line.trimmed().split(' ').value(0);
        if (run_xwininfo({QStringLiteral("-id"), QString::fromLatin1(id)}).contains("IsViewable"))
            return id;
    }
    return {};
}

void BM_ProcessStartToFirstWindow(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("needs an X display: run under xvfb-run");
        return;
    }
    if (!QFileInfo(program_path()).isExecutable()) {
        state.SkipWithError("the program is not built");
        return;
    }
    // The first start meets empty folders; later ones meet whatever the earlier starts left there.
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* d : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        const QString folder = root.filePath(QString::fromLatin1(d));
        QDir().mkpath(folder);
        env.insert(QString::fromLatin1(d), folder);
    }
    // xwininfo sees X11 windows only, so the program must not pick Wayland.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (auto _ : state) {
        QProcess program;
        program.setProcessEnvironment(env);
        const auto start = std::chrono::steady_clock::now();
        program.start(program_path(), {});
        if (!program.waitForStarted(30000)) {
            state.SkipWithError("the program did not start");
            return;
        }
        const QDeadlineTimer bound(120000);
        bool shown = false;
        while (!shown && !bound.hasExpired() && program.state() == QProcess::Running) {
            shown = !viewable_window().isEmpty();
            // Doubles as a 5 ms pause and as the call that lets QProcess notice an exit, which
            // ends the loop early.
            if (!shown) program.waitForFinished(5);
        }
        const auto end = std::chrono::steady_clock::now();
        program.terminate();
        // Waiting keeps the old window from being taken for the next start's.
        program.waitForFinished(30000);
        if (!shown) {
            state.SkipWithError("no window appeared");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_ProcessStartToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
