// The media child process: argument lists, the input fed in chunks, the
// bounded output pipe, the error file, sliced waits with Cancel, and the
// shutdown ladders. Children are small shell scripts; hangs end by the
// lowered limits, never by sleeping here.
#include <gtest/gtest.h>

#include <signal.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>

#include "core/media_accel/media_process.h"
#include "support/script_fixture.h"

namespace ov {
namespace {

using test::write_file;
using test::write_script;

// Lowers the shutdown limits for one test and puts them back.
class LoweredLimits {
public:
    // The copy is made in the initializer list, before the body changes the shared limits. One
    // value goes to every step of both ladders, so a full failure ladder waits at most about three
    // times ms.
    explicit LoweredLimits(int ms) : _saved(media_time_limits()) {
        MediaTimeLimits& limits = media_time_limits();
        limits.failure_exit_wait_ms = limits.failure_terminate_wait_ms = limits.failure_kill_wait_ms = ms;
        limits.cancel_terminate_wait_ms = limits.cancel_kill_wait_ms = ms;
    }
    // Runs on an early return from a failed ASSERT too. Tests declare this object before the
    // child, so the child is destroyed while the lowered limits still hold.
    ~LoweredLimits() { media_time_limits() = _saved; }

private:
    MediaTimeLimits _saved;
};

class MediaProcessTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Uses EXPECT because an ASSERT cannot be used in a function that returns a value. A failed
    // write is recorded and the test goes on with the path.
    QString script(const char* name, const QByteArray& body) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(write_script(path, body));
        return path;
    }
    // A file that cannot be opened reads as empty, so callers must check the content: an empty
    // process id turns into 0 and is caught before it is used.
    QByteArray read(const QString& name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(MediaProcessTest, ArgumentsArriveAsGivenAndNoShellReadsThem) {
    const QString echo = script("args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    // Each argument would change if a shell parsed it: the first would split, the second run a
    // command, the third end the script, the star expand to file names and the empty one vanish.
    // The brackets in the output make spaces and the empty argument visible.
    const QStringList arguments{QStringLiteral("a b"), QStringLiteral("$(touch pwned)"), QStringLiteral("; exit 7"),
                                QStringLiteral("*"), QString()};
    const MediaProcess::RunResult run =
        MediaProcess::run(echo, arguments, {.output = MediaProcess::Output::Capture}, 10000);
    ASSERT_TRUE(run.started && run.finished);
    EXPECT_EQ(run.return_code, 0);
    EXPECT_EQ(run.output, QByteArray("[a b]\n[$(touch pwned)]\n[; exit 7]\n[*]\n[]\n"));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(MediaProcessTest, ProgramsRunOnlyByAbsolutePath) {
    script("relative", "exit 0\n");
    const QString previous = QDir::currentPath();
    // The script can be found from this directory, so the refusal is due to the relative path and
    // not to a missing file. The directory belongs to the whole process, so it is put back before
    // anything is checked.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    MediaProcess relative;
    const bool started = relative.start(QStringLiteral("relative"), {}, {});
    QDir::setCurrent(previous);
    EXPECT_FALSE(started);
    EXPECT_FALSE(relative.start_error().isEmpty());

    MediaProcess missing;
    EXPECT_FALSE(missing.start(dir.filePath(QStringLiteral("missing")), {}, {}));
    EXPECT_FALSE(missing.start_error().isEmpty());
    // A child that never started has the return code -1 and no input, so a write is turned away at
    // once instead of waiting.
    EXPECT_EQ(missing.return_code(), -1);
    SliceControl control;
    EXPECT_EQ(missing.write_all(QByteArray("x"), control), MediaProcess::WriteStatus::NoInput);
}

TEST_F(MediaProcessTest, InputArrivesWholeInChunks) {
    const QString out = dir.filePath(QStringLiteral("copy.bin"));
    const QString copy = script("copy", "exec cat > '" + QFile::encodeName(out) + "'\n");
    // Three full chunks and a remainder, so the last write is a short one.
    QByteArray data(3 * MEDIA_INPUT_CHUNK_BYTES + 12345, Qt::Uninitialized);
    // The bytes run through 251 different values before they repeat, so a lost or swapped chunk
    // changes the content unless its size is a multiple of 251.
    for (qsizetype i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 131) % 251);
    MediaProcess child;
    ASSERT_TRUE(child.start(copy, {}, {.input = true}));
    ASSERT_TRUE(child.has_input());
    SliceControl control;
    EXPECT_EQ(child.write_all(data, control), MediaProcess::WriteStatus::Written);
    // Closing the input is what lets cat see the end and exit. Without it, the wait below has no
    // limit and would not return. An empty string means that closing went well.
    EXPECT_EQ(child.close_input(), QString());
    EXPECT_FALSE(child.has_input());
    EXPECT_EQ(child.wait_sliced(-1, control), MediaProcess::WaitStatus::Finished);
    EXPECT_EQ(child.return_code(), 0);
    EXPECT_EQ(QFileInfo(out).size(), data.size());
    EXPECT_TRUE(read(QStringLiteral("copy.bin")) == data);
}

TEST_F(MediaProcessTest, WritesToAChildThatEndedReportItsExit) {
    struct Case {
        const char* name;
        QByteArray body;
        MediaProcess::WriteStatus status;
        int code;
    };
    const Case cases[] = {
        {"exits at once", "exit 4\n", MediaProcess::WriteStatus::Exited, 4},
        {"reads some, then exits", "head -c 100000 > /dev/null; exit 5\n", MediaProcess::WriteStatus::Exited, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = script("ends", c.body);
        MediaProcess child;
        ASSERT_TRUE(child.start(program, {}, {.input = true}));
        SliceControl control;
        // Eight megabytes are far more than a pipe holds, so the write cannot be done before the
        // child exits. It has to notice the exit instead of blocking, and the exit code must be
        // ready as soon as it returns.
        EXPECT_EQ(child.write_all(QByteArray(8 << 20, 'x'), control), c.status);
        EXPECT_FALSE(child.running());
        EXPECT_EQ(child.return_code(), c.code);
    }
}

TEST_F(MediaProcessTest, ABlockedWriteKeepsEventsRunningAndCancelEndsIt) {
    const QString pid_file = dir.filePath(QStringLiteral("pid"));
    // An ignored signal stays ignored across exec, so the sleep does not react to terminate
    // either. It also keeps the shell's process id, so the number in the file is that of the
    // process to be killed.
    const QString stall =
        script("stall", "trap '' TERM; printf '%s' $$ > '" + QFile::encodeName(pid_file) + "'; exec sleep 30\n");
    LoweredLimits limits(200);
    MediaProcess child;
    ASSERT_TRUE(child.start(stall, {}, {.input = true}));
    bool cancel = false;
    int pumps = 0;
    // The first function is asked whether to cancel, the second runs while the write waits. Here
    // it processes events, without which the timer below could not fire.
    SliceControl control([&] { return cancel; },
                         [&] {
                             ++pumps;
                             QCoreApplication::processEvents();
                         });
    // Runs only while the blocked write lets events through: Cancel once the
    // child has told its process id.
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        if (QFileInfo(pid_file).size() > 0) cancel = true;
    });
    presser.start(0);
    // The child reads nothing, so the pipe fills up and the write stays blocked until Cancel is
    // seen.
    EXPECT_EQ(child.write_all(QByteArray(4 << 20, 'x'), control), MediaProcess::WriteStatus::Cancelled);
    presser.stop();
    EXPECT_GT(pumps, 0);
    // A cancelled write only returns; ending the child is a separate call that the caller has to
    // make.
    EXPECT_TRUE(child.running());
    const qint64 pid = read(QStringLiteral("pid")).toLongLong();
    ASSERT_GT(pid, 0);
    // It ignores terminate: the lowered wait runs out and kill follows.
    child.stop_after_cancel(control);
    EXPECT_FALSE(child.running());
    // A child ended by a signal reports the negative signal number, so kill shows as -9.
    EXPECT_EQ(child.return_code(), -SIGKILL);
    // Signal 0 sends nothing and only asks whether the process exists. An ended child that nobody
    // has waited for would still count, so this also proves that it was reaped.
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

TEST_F(MediaProcessTest, TheOutputPipeIsBoundedAndReadExactly) {
    const QString flag = dir.filePath(QStringLiteral("done"));
    // The flag file is made last, so it appears only after all 8388608 zero bytes and the word
    // behind them have been accepted.
    const QString producer =
        script("produce", "head -c 8388608 /dev/zero; printf '%s' tail; : > '" + QFile::encodeName(flag) + "'\n");
    MediaProcess child;
    ASSERT_TRUE(child.start(producer, {}, {.output = MediaProcess::Output::Pipe}));
    int pumps = 0;
    SliceControl control({}, [&] {
        ++pumps;
        QCoreApplication::processEvents();
    });
    // Events run, yet nothing drains the pipe: the child waits for the reader.
    EXPECT_EQ(child.wait_sliced(300, control), MediaProcess::WaitStatus::TimedOut);
    EXPECT_GT(pumps, 0);
    // No flag yet: the output was neither swallowed by the pipe nor gathered in memory on this
    // side while events ran.
    EXPECT_FALSE(QFile::exists(flag));
    MediaProcess::ReadStatus status{};
    const QByteArray frame = child.read_exact(8 << 20, control, &status);
    EXPECT_EQ(status, MediaProcess::ReadStatus::Complete);
    EXPECT_EQ(frame.size(), 8 << 20);
    EXPECT_EQ(frame.count('\0'), 8 << 20);
    // Asking for 100 bytes when four are left gives those four with Ended, so a short result is
    // not lost at the end of the output.
    const QByteArray rest = child.read_exact(100, control, &status);
    EXPECT_EQ(status, MediaProcess::ReadStatus::Ended);
    EXPECT_EQ(rest, QByteArray("tail"));
    EXPECT_EQ(child.wait_sliced(-1, control), MediaProcess::WaitStatus::Finished);
    EXPECT_TRUE(QFile::exists(flag));
    // Reading past the end can be repeated: it gives nothing and says Ended again, even after the
    // child has finished.
    EXPECT_TRUE(child.read_some(10, control, &status).isEmpty());
    EXPECT_EQ(status, MediaProcess::ReadStatus::Ended);
}

TEST_F(MediaProcessTest, CancelEndsAReadThatWaits) {
    const QString silent = script("silent", "exec sleep 30\n");
    LoweredLimits limits(200);
    MediaProcess child;
    ASSERT_TRUE(child.start(silent, {}, {.output = MediaProcess::Output::Pipe}));
    int polls = 0;
    // Cancels at the third question, so the read has to wait and ask again before it gives up.
    SliceControl control([&] { return ++polls >= 3; }, [] {});
    MediaProcess::ReadStatus status{};
    EXPECT_TRUE(child.read_exact(16, control, &status).isEmpty());
    EXPECT_EQ(status, MediaProcess::ReadStatus::Cancelled);
    child.stop_after_cancel(control);
    EXPECT_FALSE(child.running());
    // This sleep does not ignore terminate, so the ladder ends at its first step and kill is not
    // needed.
    EXPECT_EQ(child.return_code(), -SIGTERM);
}

TEST_F(MediaProcessTest, ErrorOutputGoesToAFileWhoseTailIsRead) {
    const QString noisy = script("noisy", "printf '  first\\n' >&2; printf 'bad \\377\\376 bytes\\n\\n' >&2; exit 9\n");
    MediaProcess child;
    ASSERT_TRUE(child.start(noisy, {}, {.errors = MediaProcess::Errors::File}));
    ASSERT_NE(child.error_file(), nullptr);
    const QString log_name = child.error_file()->fileName();
    EXPECT_TRUE(child.wait_finished(10000));
    EXPECT_EQ(child.return_code(), 9);
    // Surrounding blanks and line ends are trimmed, and the two bytes that are not valid UTF-8 are
    // dropped, which leaves the two spaces around them.
    EXPECT_EQ(child.error_tail(), QStringLiteral("first\nbad  bytes"));
    // The cut comes before the trimming: the last seven characters are "bytes" and two line ends,
    // so five remain.
    EXPECT_EQ(child.error_tail(7), QStringLiteral("bytes"));
    {
        MediaProcess::RunResult merged = MediaProcess::run(
            noisy, {}, {.output = MediaProcess::Output::Capture, .errors = MediaProcess::Errors::Merge}, 10000);
        EXPECT_TRUE(merged.finished);
        // Merged errors arrive in the captured output, and decoding alone trims nothing, so the
        // leading spaces and both line ends are still there.
        EXPECT_EQ(decode_child_text(merged.output), QStringLiteral("  first\nbad  bytes\n\n"));
    }
    // The first child is still in scope, so its error file must remain although it has ended and
    // another run has come and gone.
    EXPECT_TRUE(QFile::exists(log_name));
}

TEST_F(MediaProcessTest, TheErrorFileIsGoneWithTheProcess) {
    QString log_name;
    {
        // The inner block ends the child's lifetime, and with it that of the error file; the
        // child's exit alone does not remove the file.
        MediaProcess child;
        ASSERT_TRUE(child.start(script("quiet", "exit 0\n"), {}, {.errors = MediaProcess::Errors::File}));
        log_name = child.error_file()->fileName();
        EXPECT_TRUE(QFile::exists(log_name));
    }
    EXPECT_FALSE(QFile::exists(log_name));
}

TEST_F(MediaProcessTest, AChildThatOutlivesItsLimitIsKilled) {
    const MediaProcess::RunResult run = MediaProcess::run(script("slow", "exec sleep 30\n"), {}, {}, 100);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.finished);
    // A run that goes over its limit reports -1, not the signal that ended it, so callers have to
    // look at finished to tell what happened.
    EXPECT_EQ(run.return_code, -1);
}

TEST_F(MediaProcessTest, FailureLadderEndsAChildThatIgnoresItsInput) {
    // Sleep does not read its input, so closing that has no effect, and terminate is ignored. Only
    // the kill at the end of the ladder can stop it.
    const QString stubborn = script("stubborn", "trap '' TERM; exec sleep 30\n");
    LoweredLimits limits(100);
    MediaProcess child;
    ASSERT_TRUE(child.start(stubborn, {}, {.input = true}));
    SliceControl control({}, [] {});
    child.stop_after_failure(control);
    EXPECT_FALSE(child.running());
    EXPECT_EQ(child.return_code(), -SIGKILL);
}

TEST(MediaText, DecodingDropsUndecodableBytes) {
    // The text ends in the first two bytes of a three-byte character. Such an incomplete character
    // is dropped just like the invalid byte in the middle.
    EXPECT_EQ(decode_child_text(QByteArray("caf\xc3\xa9 \xff ok\xe2\x82")), QStringLiteral(u"café  ok"));
    // The length is given because the constructor would otherwise stop at the zero byte, which
    // decoding then drops.
    EXPECT_EQ(decode_child_text(QByteArray("a\0b", 3)), QStringLiteral("ab"));
}

TEST(MediaText, TailKeepsTheLastCharactersTrimmed) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Multi-byte characters across the cut: the tail counts characters.
    QString text;
    // Each line is three characters but four bytes, so a tail counted in bytes would come out
    // shorter than one counted in characters.
    for (int i = 0; i < 5000; ++i) text += QStringLiteral(u"é%1\n").arg(i % 10);
    text += QStringLiteral("   \n");
    file.write(text.toUtf8());
    file.flush();
    EXPECT_EQ(read_text_tail(file, 12000), text.right(12000).trimmed());
    // Five characters are trimmed from the end: the last line's three spaces and line end, and the
    // line end before them. The cut falls on a digit, so nothing is trimmed at the front.
    EXPECT_EQ(read_text_tail(file, 12000).size(), 12000 - 5);
    // The last seven characters are é, 9, a line end, three spaces and a line end; trimming leaves
    // two.
    EXPECT_EQ(read_text_tail(file, 7), QStringLiteral(u"é9"));
    EXPECT_EQ(read_text_tail(file, 0), QString());
    // The file exists and has content, but this object was not opened, so the tail is empty.
    QFile unopened(file.fileName());
    EXPECT_EQ(read_text_tail(unopened, 3), QString());
}

TEST(MediaPaths, FilesForFfmpegAreAbsolute) {
    // An empty path stays empty and does not turn into the current directory.
    EXPECT_EQ(absolute_media_path(QString()), QString());
    EXPECT_EQ(absolute_media_path(QStringLiteral("/a/b/../c.wav")), QStringLiteral("/a/c.wav"));
    EXPECT_EQ(absolute_media_path(QStringLiteral("-i.mov")), QDir::current().filePath(QStringLiteral("-i.mov")));
    // A web address is treated as a plain file name below the current directory, and cleaning
    // folds its double slash into one, so FFmpeg does not get it as an address to fetch.
    EXPECT_EQ(absolute_media_path(QStringLiteral("http://host/x.mp4")),
              QDir::cleanPath(QDir::current().filePath(QStringLiteral("http://host/x.mp4"))));
    EXPECT_TRUE(subprocess_options().empty());
}

}  // namespace
}  // namespace ov
