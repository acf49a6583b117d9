// Start-up in child processes: the probe runs the program's start-up with a
// window of the test's choosing; the program itself for the switches.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

// Start-up is tested from outside: a child process runs in a private folder tree, and its exit
// status, its output and its crash log are compared with what the case expects. Most tests call
// probe(), which picks a window through OV_PROBE_WINDOW and passes on to run(); run() builds the
// environment, waits for the end and fills this struct. The test of fatal ends drives its own
// QProcess, because it has to signal the child while it is alive. Folders last for one test, so a
// test that loops over cases and counts records clears the log between them.
struct ChildResult {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// A child with its own home, XDG and temporary folders under one root.
class ChildProcessTest : public ::testing::Test {
protected:
    QTemporaryDir root;

    // A fatal failure here keeps the test body from running. The folders are made beforehand
    // because "home" is also the child's working directory.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        for (const char* d : {"home", "config", "state", "data", "cache", "tmp"})
            QDir().mkpath(root.filePath(QString::fromLatin1(d)));
    }
    QString path(const char* relative) const { return root.filePath(QString::fromLatin1(relative)); }
    QString state_log() const { return path("state/Ombrevale2D/logs/Ombrevale2D_crash.log"); }

    // The child's environment: its own folders, the offscreen platform, then
    // `vars` (name -> value, nullopt to remove it).
    QProcessEnvironment child_environment(const std::vector<std::pair<QString, std::optional<QString>>>& vars) const {
        // Starting from the inherited environment keeps DISPLAY for the tests that need it. The
        // variables removed next would otherwise let the caller's own settings change the expected
        // results.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_MEDIA_BACKEND", "QT_OPENGL", "OMBREVALE_FORCE_SOFTWARE_OPENGL",
                                 "OMBREVALE_OPENGL_SAMPLES", "LOCALAPPDATA", "APPDATA"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), path("home"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), path("state"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("TMPDIR"), path("tmp"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Applied last, so a case can replace or remove the offscreen platform set above. An empty
        // string and nullopt differ: the first leaves the variable set but empty, the second takes
        // it away.
        for (const auto& [name, value] : vars) {
            if (value) env.insert(name, *value);
            else env.remove(name);
        }
        return env;
    }

    // vars: name -> value, nullopt to remove it from the child's environment.
    ChildResult run(const QString& program, const QStringList& args,
                    const std::vector<std::pair<QString, std::optional<QString>>>& vars = {}) {
        QProcess child;
        child.setProcessEnvironment(child_environment(vars));
        child.setWorkingDirectory(path("home"));
        child.start(program, args);
        ChildResult result;
        // A child that cannot start returns the defaults, finished false and status -1, so a check
        // for status 0 or 1 fails.
        if (!child.waitForStarted(30000)) return result;
        result.finished = child.waitForFinished(120000);
        // A child over its time is killed and waited for, so that it does not outlive the call. It
        // then counts as crashed and gets status -1 below, while finished stays false.
        if (!result.finished) {
            child.kill();
            child.waitForFinished(5000);
        }
        // The exit code means something only after a normal exit; -1 keeps a crash from passing
        // for a real status.
        result.status = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        result.out = QString::fromUtf8(child.readAllStandardOutput());
        result.err = QString::fromUtf8(child.readAllStandardError());
        return result;
    }
    ChildResult probe(const char* window, const QStringList& args,
                      std::vector<std::pair<QString, std::optional<QString>>> vars = {}) {
        // The list is taken by value so that it can be extended. The window comes last and so wins
        // over an entry of the same name.
        vars.emplace_back(QStringLiteral("OV_PROBE_WINDOW"), QString::fromLatin1(window));
        return run(QStringLiteral(OV_STARTUP_PROBE), args, vars);
    }
    // Counts separators rather than parsing the log: a record is introduced by a line of 72 '='
    // signs. A missing log counts as 0 records.
    int records() const {
        QFile file(state_log());
        if (!file.open(QIODevice::ReadOnly)) return 0;
        return int(file.readAll().count("\n" + QByteArray(72, '=') + "\n"));
    }
    // Every file below the root, relative to it.
    QStringList files() const {
        // Folders are walked but not listed, so the empty ones made by SetUp() leave the result
        // empty. Hidden files are included, so a dot file would be noticed too.
        QStringList out;
        std::function<void(const QString&)> walk = [&](const QString& dir) {
            for (const QFileInfo& info : QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
                if (info.isDir()) walk(info.filePath());
                else out.append(QDir(root.path()).relativeFilePath(info.filePath()));
            }
        };
        walk(root.path());
        return out;
    }
};

// Reads one name=value pair from the probe's report. A value is either a bracketed text, which may
// hold blanks, or a run without blanks: "name=[Ombrevale 2D]" gives "[Ombrevale 2D]" and
// "samples=8" gives "8". The brackets keep an empty value, "[]", apart from an absent field, which
// gives "<missing>".
QString field(const QString& out, const QString& name) {
    const QRegularExpression re(QStringLiteral("\\b%1=(\\[[^\\]]*\\]|\\S+)").arg(name));
    const QRegularExpressionMatch m = re.match(out);
    return m.hasMatch() ? m.captured(1) : QStringLiteral("<missing>");
}

using StartupChild = ChildProcessTest;

TEST_F(StartupChild, EnvironmentRules) {
    using Vars = std::vector<std::pair<QString, std::optional<QString>>>;
    struct Case {
        const char* name;
        Vars vars;
        const char* report_field;
        const char* expected;
    };
    // Keeps the difference between nullopt, which removes the variable, and "", which sets it
    // empty.
    const auto var = [](const char* n, std::optional<const char*> v) {
        return std::pair<QString, std::optional<QString>>(
            QString::fromLatin1(n), v ? std::optional<QString>(QString::fromLatin1(*v)) : std::nullopt);
    };
    // Rows without variables show the defaults. The software rows belong together: with the
    // variable absent the self test reports 1, but "on" and "2" report 0, so a value that is
    // present is not overridden by the self test's default. The default platform needs nullopt,
    // since the fixture would otherwise supply "offscreen" itself.
    const Case cases[] = {
        {"samples 16 gives 8", {var("OMBREVALE_OPENGL_SAMPLES", "16")}, "samples", "8"},
        {"samples -3 gives 0", {var("OMBREVALE_OPENGL_SAMPLES", "-3")}, "samples", "0"},
        {"samples with blanks", {var("OMBREVALE_OPENGL_SAMPLES", " 6 ")}, "samples", "6"},
        {"samples absent give 4", {}, "samples", "4"},
        {"samples not decimal give 4", {var("OMBREVALE_OPENGL_SAMPLES", "0x8")}, "samples", "4"},
        {"software OpenGL by ' Yes '", {var("OMBREVALE_FORCE_SOFTWARE_OPENGL", " Yes ")}, "software", "1"},
        {"software OpenGL not by 'on'", {var("OMBREVALE_FORCE_SOFTWARE_OPENGL", "on")}, "software", "0"},
        {"software OpenGL not by '2'", {var("OMBREVALE_FORCE_SOFTWARE_OPENGL", "2")}, "software", "0"},
        {"self test defaults software OpenGL", {}, "software", "1"},
        {"self test defaults QT_OPENGL", {}, "opengl", "[software]"},
        {"self test defaults the platform", {var("QT_QPA_PLATFORM", std::nullopt)}, "platform", "[offscreen]"},
        {"an existing platform stays", {var("QT_QPA_PLATFORM", "minimal")}, "platform", "[minimal]"},
        {"media back end defaults to ffmpeg", {}, "media", "[ffmpeg]"},
        {"an empty media back end stays", {var("QT_MEDIA_BACKEND", "")}, "media", "[]"},
        {"application name", {}, "name", "[Ombrevale 2D]"},
        {"display name", {}, "display", "[Ombrevale 2D]"},
        {"version", {}, "version", "[3.4.298]"},
        {"organisation", {}, "organisation", "[Ombrevale]"},
        {"style", {}, "style", "[QFusionStyle]"},
        {"logo beside the program", {}, "icon", "1"},
        {"tablet compression off", {}, "compress_tablet", "0"},
        {"high-frequency compression off", {}, "compress_high", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult r = probe("report", {QStringLiteral("--startup-self-test")}, c.vars);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(field(r.out, QString::fromLatin1(c.report_field)), QString::fromLatin1(c.expected))
            << r.out.toStdString();
    }
}

TEST_F(StartupChild, EmptyPlatformVariableStays) {
    // An empty platform makes Qt take its default plug-in, which needs the display.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs an X display";
    // QString() here is a present but empty value, so the variable reaches the child empty instead
    // of being removed; the report must then show "[]".
    const ChildResult r = probe("report", {QStringLiteral("--startup-self-test")},
                                {{QStringLiteral("QT_QPA_PLATFORM"), QString()}});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(field(r.out, QStringLiteral("platform")), QStringLiteral("[]"));
}

TEST_F(StartupChild, SelfTestStatuses) {
    struct Case {
        const char* name;
        const char* window;
        int status;
        int records;
    };
    const Case cases[] = {
        {"window that builds", "plain", 0, 0},
        {"waveform painter throws", "painter_throws", 1, 1},
        {"event handler throws during the event pass", "event_throws", 1, 1},
        {"window construction throws", "throwing", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one root and records are appended, so without this the second failing
        // case would count 2 records instead of 1.
        QFile::remove(state_log());
        const ChildResult r = probe(c.window, {QStringLiteral("--startup-self-test")});
        EXPECT_TRUE(r.finished);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(records(), c.records);
        EXPECT_FALSE(r.out.contains(QLatin1String("BOX"))) << "the self test shows no box";
    }
}

TEST_F(StartupChild, RuntimeSelfTestWinsAndLeavesNothing) {
    // The "throwing" window makes the start-up self test alone end with 1 and one record. Status 0
    // and no file at all therefore show that the runtime self test ran instead.
    const ChildResult r = probe("throwing", {QStringLiteral("--startup-self-test"), QStringLiteral("--runtime-self-test")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files(), QStringList());
#if defined(OV_PROGRAM)
    // The same with the program itself and the switches in the other order, so that the winner
    // does not depend on which comes first.
    const ChildResult program = run(QStringLiteral(OV_PROGRAM),
                                    {QStringLiteral("--runtime-self-test"), QStringLiteral("--startup-self-test")});
    EXPECT_EQ(program.status, 0);
    EXPECT_EQ(files(), QStringList());
#endif
}

TEST_F(StartupChild, FailingWindowShowsTheBoxAfterOneRecord) {
    struct Case {
        const char* name;
        std::function<void()> block;
        QString log;  // empty: none can be written
    };
    // Puts a regular file where a folder is expected, so no folder or log can be created below
    // that path. The ASSERT leaves just this lambda, not the test.
    const auto block_with_file = [this](const char* relative) {
        QDir(path(relative)).removeRecursively();
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    // The cases go down the chain of log places: the state folder, then the temporary folder, then
    // none. The box text must name the place that was really used.
    const Case cases[] = {
        {"state folder usable", [] {}, state_log()},
        {"state folder blocked", [&] { block_with_file("state"); },
         path("tmp/Ombrevale2D/logs/Ombrevale2D_crash.log")},
        {"state and temporary fallback blocked",
         [&] {
             block_with_file("state");
             block_with_file("tmp/Ombrevale2D");
         },
         QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.block();
        const ChildResult r = probe("throwing", {});
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        const QString text = c.log.isEmpty()
                                 ? QStringLiteral("The workspace could not be opened. No diagnostic log could be written.")
                                 : QStringLiteral("The workspace could not be opened. A diagnostic log was saved to:\n") + c.log;
        EXPECT_EQ(r.out.count(QLatin1String("BOX ")), 1) << r.out.toStdString();
        // Each arg() call fills the lowest marker still left, so the number goes into %1 and the
        // text into %2.
        EXPECT_TRUE(r.out.contains(QStringLiteral("BOX icon=%1 parent=0 title=[Ombrevale 2D startup failed] text=[%2]")
                                       .arg(int(3))
                                       .arg(text)))
            << r.out.toStdString();
        if (!c.log.isEmpty()) {
            QFile log(c.log);
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QByteArray bytes = log.readAll();
            // One failure must give one record, even though it is also reported in the box; the
            // record ends with the error's type and message.
            EXPECT_EQ(bytes.count("\n" + QByteArray(72, '=') + "\n"), 1);
            EXPECT_TRUE(bytes.endsWith("ov::InvalidValueError: window construction failed\n"));
        }
        // Undoes the blocking for the next case. "state" may be a file or a folder at this point:
        // QFile::remove() deals with the file, removeRecursively() with the folder, and both base
        // folders are then made anew.
        QDir(path("tmp")).removeRecursively();
        QDir().mkpath(path("tmp"));
        QFile::remove(path("state"));
        QDir(path("state")).removeRecursively();
        QDir().mkpath(path("state"));
    }
}

TEST_F(StartupChild, EventHandlerErrorIsRecordedAndTheProgramGoesOn) {
    // No self-test switch here: an exception from an event handler is written to the log and to
    // standard error, yet the program runs on and ends with 0. Under the self test, "event_throws"
    // ends with 1.
    const ChildResult r = probe("event_then_run", {});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QLatin1String("STILL RUNNING")));
    EXPECT_TRUE(r.err.contains(QLatin1String("std::logic_error: event handler failed")));
    EXPECT_EQ(records(), 1);
    QFile log(state_log());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().endsWith("std::logic_error: event handler failed\n"));
}

// The records of the state log, each as its lines after the separator.
std::vector<QStringList> log_records(const QString& path) {
    QFile file(path);
    std::vector<QStringList> out;
    if (!file.open(QIODevice::ReadOnly)) return out;
    const QString text = QString::fromUtf8(file.readAll());
    const QString separator = QLatin1Char('\n') + QString(72, QLatin1Char('=')) + QLatin1Char('\n');
    QStringList parts = text.split(separator);
    // Whatever stands before the first separator is no record. split() returns at least one part,
    // so this also holds for an empty log, which gives no records.
    parts.removeFirst();
    for (const QString& part : parts) {
        // The newline that ends a record yields an empty last item. Such items are dropped, so
        // that last() is the record's last line of text: "A\nB\n" becomes A, B.
        QStringList lines = part.split(QLatin1Char('\n'));
        while (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        out.push_back(lines);
    }
    return out;
}

TEST_F(StartupChild, FatalEndsAppendOneWholeRecordWithItsTime) {
    struct Case {
        const char* name;
        const char* window;
        int signal;  // sent once the window is built; 0 for none
        const char* last_line;
    };
    // The signal numbers in the expected lines are those of Linux on common processors; SIGBUS in
    // particular has other numbers elsewhere.
    const Case cases[] = {
        {"segmentation fault", "report", SIGSEGV, "fatal signal 11: SIGSEGV"},
        {"bus error", "report", SIGBUS, "fatal signal 7: SIGBUS"},
        {"abort", "report", SIGABRT, "fatal signal 6: SIGABRT"},
        {"fatal Qt message", "qfatal", 0, "qFatal: probe fatal message"},
        {"error escaping a worker thread", "thread_throws", 0, "std::runtime_error: worker failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(state_log());
        QProcess child;
        child.setProcessEnvironment(
            child_environment({{QStringLiteral("OV_PROBE_WINDOW"), QString::fromLatin1(c.window)}}));
        child.setWorkingDirectory(path("home"));
        child.start(QStringLiteral(OV_STARTUP_PROBE), {});
        ASSERT_TRUE(child.waitForStarted(30000));
        if (c.signal != 0) {
            // Output is collected over several reads, because "REPORT " may arrive in pieces.
            // Waiting for it makes sure that the signal meets a program that has finished its
            // start-up. The loop also stops when the child ends early, and the ASSERT below then
            // shows its errors.
            QByteArray out;
            const QDeadlineTimer bound(60000);
            while (!out.contains("REPORT ") && !bound.hasExpired() && child.state() == QProcess::Running) {
                child.waitForReadyRead(1000);
                out += child.readAllStandardOutput();
            }
            ASSERT_TRUE(out.contains("REPORT ")) << child.readAllStandardError().toStdString();
            ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), c.signal), 0);
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        // Both ends are accepted, death by a signal or a normal exit with a code other than 0;
        // just a successful end is wrong.
        EXPECT_FALSE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0);

        const std::vector<QStringList> records = log_records(state_log());
        // Has to be fatal: front() on an empty vector is undefined.
        ASSERT_EQ(records.size(), 1u) << child.readAllStandardError().toStdString();
        const QStringList& lines = records.front();
        ASSERT_GE(lines.size(), 2);
        // The first line must be the time in exactly this format. It is read as local time and may
        // differ by less than 300 s either way, which allows for a slow run but not for a time
        // written in another zone.
        const QDateTime when = QDateTime::fromString(lines.first(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(when.isValid()) << lines.first().toStdString();
        EXPECT_LT(std::abs(when.secsTo(QDateTime::currentDateTime())), 300) << lines.first().toStdString();
        EXPECT_EQ(lines.last(), QString::fromLatin1(c.last_line));
    }
}

TEST_F(StartupChild, WithoutOpenGLTheStartEndsWithTheBoxAndNoRecord) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    // The X server without the OpenGL of Qt's xcb plug-in.
    const ChildResult r = probe("opengl", {},
                                {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
                                 {QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none")}});
    const QString text =
        QStringLiteral("Ombrevale 2D needs OpenGL; no OpenGL context could be created on this display.");
    EXPECT_EQ(r.status, 1) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(text)) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1String("BOX ")), 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("BOX icon=3 parent=0 title=[Ombrevale 2D] text=[%1]").arg(text)))
        << r.out.toStdString();
    EXPECT_EQ(records(), 0);
    // The offscreen platform has no box to show.
    const ChildResult offscreen = probe(
        "opengl", {}, {{QStringLiteral("DISPLAY"), std::nullopt}, {QStringLiteral("WAYLAND_DISPLAY"), std::nullopt}});
    EXPECT_EQ(offscreen.status, 1);
    EXPECT_TRUE(offscreen.err.contains(text)) << offscreen.err.toStdString();
    EXPECT_FALSE(offscreen.out.contains(QLatin1String("BOX "))) << offscreen.out.toStdString();
    // Both runs share one log, so this count covers them together.
    EXPECT_EQ(records(), 0);
}

}  // namespace
