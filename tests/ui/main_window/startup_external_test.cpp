// The built program from outside: its self test with and without a display,
// and its first window on the X server of the test run.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>

#if defined(OV_PROGRAM)

namespace {

constexpr const char* WINDOW_TITLE = "Untitled | Unsaved project | Ombrevale 2D 3.4.298";

class ProgramTest : public ::testing::Test {
protected:
    QTemporaryDir root;

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* d : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = root.filePath(QString::fromLatin1(d));
            QDir().mkpath(folder);
            env.insert(QString::fromLatin1(d), folder);
        }
        return env;
    }
    // The programs to check: this build's, and the one `make run` starts when built.
    static QStringList programs() {
        QStringList out{QStringLiteral(OV_PROGRAM)};
        const QString release = QStringLiteral(OV_SOURCE_DIR "/build/release/src/ombrevale2d");
        if (QFileInfo(release).isExecutable() && QFileInfo(release) != QFileInfo(out.first()))
            out.append(release);
        return out;
    }
    static int run_to_end(QProcess& child, const QString& program, const QStringList& args) {
        child.start(program, args);
        if (!child.waitForFinished(180000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
};

TEST_F(ProgramTest, SelfTestWithoutADisplay) {
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        QProcessEnvironment env = environment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        QProcess child;
        child.setProcessEnvironment(env);
        EXPECT_EQ(run_to_end(child, program, {QStringLiteral("--startup-self-test")}), 0)
            << child.readAllStandardError().toStdString();
    }
}

TEST_F(ProgramTest, WithoutOpenGLTheStartEndsAtOnceAndLeavesNothing) {
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        // Empty folders for each program: the self test below writes settings.
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        // With the X server of the test run too: there a context can be made,
        // but the offscreen platform cannot show it.
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(program, {});
        ASSERT_TRUE(child.waitForStarted(30000));
        const bool ended = child.waitForFinished(5000);
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        EXPECT_TRUE(ended) << "still running after 5 s";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 1);
        EXPECT_TRUE(child.readAllStandardError().contains(
            "Ombrevale 2D needs OpenGL; no OpenGL context could be created on this display."));
        // No crash record and no settings: no file was written at all.
        QStringList written;
        QDirIterator files(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) written << files.next();
        EXPECT_EQ(written, QStringList());

        // The self test still passes there.
        QProcess self_test;
        self_test.setProcessEnvironment(env);
        EXPECT_EQ(run_to_end(self_test, program, {QStringLiteral("--startup-self-test")}), 0)
            << self_test.readAllStandardError().toStdString();
    }
}

TEST_F(ProgramTest, SelfTestOnTheXServer) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    for (const QString& program : programs()) {
        SCOPED_TRACE(program.toStdString());
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess child;
        child.setProcessEnvironment(env);
        EXPECT_EQ(run_to_end(child, program, {QStringLiteral("--startup-self-test")}), 0)
            << child.readAllStandardError().toStdString();
    }
}

TEST_F(ProgramTest, FirstWindowAppearsAndStaysUntilEnded) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the X server of the test run";
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OV_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // The window system adds " — {display name}" to the title; the name starts the line.
    const QByteArray wanted = QByteArray("\"") + WINDOW_TITLE;
    bool found = false;
    QByteArray tree;
    const QDeadlineTimer bound(120000);
    while (!found && !bound.hasExpired() && program.state() == QProcess::Running) {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        ASSERT_TRUE(xwininfo.waitForFinished(30000));
        tree = xwininfo.readAllStandardOutput();
        found = tree.contains(wanted + "\"") || tree.contains(wanted + " \xe2\x80\x94 ");
        // Paces the polling by the program itself: returns early only when it ends.
        if (!found) program.waitForFinished(100);
    }
    EXPECT_TRUE(found) << tree.constData();
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    const qint64 pid = program.processId();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGTERM), 0);
    EXPECT_TRUE(program.waitForFinished(30000));
}

}  // namespace

#endif
