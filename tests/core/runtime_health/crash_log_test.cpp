/*
 * Checks where crash records are written, how they are laid out and that one error is recorded
 * only once. The fixture points the home, state and temporary folders into one temporary folder,
 * so real logs are not touched. Records go to the state folder's log; when that cannot be used
 * they go to a folder under the temporary one, and when that is unsuitable too nothing is written.
 * The final test crashes child processes on purpose and reads the log they leave behind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>
#include <ctime>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "core/errors.h"
#include "core/runtime_health/crash_log.h"
#include "core/runtime_health/crash_recorder.h"

namespace ov {
namespace {

// Sets an environment variable for its lifetime (absent when value is null).
class EnvVar {
public:
    EnvVar(const char* name, const QByteArray* value) : _name(name) {
        // Kept apart from the value, because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        _was_set = qEnvironmentVariableIsSet(name);
        _old = qgetenv(name);
        if (value) qputenv(name, *value);
        else qunsetenv(name);
    }
    // Puts back what was there before, so nested instances for the same name unwind correctly in
    // reverse order.
    ~EnvVar() {
        if (_was_set) qputenv(_name, _old);
        else qunsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* _name;
    bool _was_set;
    QByteArray _old;
};

// A missing or unreadable file gives an empty array, so a check that some text is absent also
// passes when there is no file.
QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Ends only this helper on failure, not the calling test. The parent folder has to exist
    // already.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Home, state and temporary folders inside one temporary folder.
class CrashLogTest : public ::testing::Test {
protected:
    // The order of these members matters: the paths need the folder, the encoded bytes need the
    // paths and the variables need the bytes. Destruction runs backwards, so the environment is
    // restored before the folder is deleted.
    QTemporaryDir root;
    QString home = root.filePath(QStringLiteral("home"));
    QString state = root.filePath(QStringLiteral("state"));
    QString temp = root.filePath(QStringLiteral("tmp"));
    QByteArray home_bytes = QFile::encodeName(home);
    QByteArray state_bytes = QFile::encodeName(state);
    QByteArray temp_bytes = QFile::encodeName(temp);
    EnvVar home_var{"HOME", &home_bytes};
    EnvVar state_var{"XDG_STATE_HOME", &state_bytes};
    EnvVar temp_var{"TMPDIR", &temp_bytes};

    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        // The state folder is deliberately not created. The code under test has to make it, and
        // some tests put a plain file in its place.
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(temp));
    }
    QString state_log() const { return state + QStringLiteral("/Ombrevale2D/logs/Ombrevale2D_crash.log"); }
    QString fallback_dir() const { return temp + QStringLiteral("/Ombrevale2D"); }
    QString fallback_log() const { return fallback_dir() + QStringLiteral("/logs/Ombrevale2D_crash.log"); }
    // The call chain stays empty, so such a record ends with its kind and message line right after
    // the time.
    static CrashReport report(const char* message = "boom") {
        return {QStringLiteral("std::runtime_error"), QString::fromLatin1(message), {}};
    }
};

TEST(CrashLogFolders, PreferredBaseBySystem) {
    struct Case {
        const char* name;
        HostSystem system;
        // Holds the home folder, LOCALAPPDATA and XDG_STATE_HOME, in that order. The choice
        // depends only on these arguments, so the rules for every system can be checked on one
        // machine.
        StateFolderEnvironment env;
        QString expected;
    };
    const QString h = QStringLiteral("/home/ann");
    // Several rows also fill in a variable that belongs to another system, to show that it is
    // ignored: macOS uses the home folder although both others are set.
    const Case cases[] = {
        {"Windows with LOCALAPPDATA", HostSystem::Windows, {h, QStringLiteral("C:/Users/ann/AppData/Local"), {}},
         QStringLiteral("C:/Users/ann/AppData/Local")},
        {"Windows without LOCALAPPDATA", HostSystem::Windows, {h, {}, QStringLiteral("/x")},
         QStringLiteral("/home/ann/AppData/Local")},
        {"macOS", HostSystem::MacOS, {h, QStringLiteral("/l"), QStringLiteral("/x")},
         QStringLiteral("/home/ann/Library/Application Support")},
        {"other with XDG_STATE_HOME", HostSystem::Other, {h, QStringLiteral("/l"), QStringLiteral("/xdg/state")},
         QStringLiteral("/xdg/state")},
        {"other without XDG_STATE_HOME", HostSystem::Other, {h, {}, {}}, QStringLiteral("/home/ann/.local/state")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preferred_state_base(c.system, c.env), c.expected);
    }
}

TEST_F(CrashLogTest, StateFolderFollowsXdgStateHome) {
    EXPECT_EQ(application_data_dir(), state + QStringLiteral("/Ombrevale2D"));
    // Asking for the folder also creates it.
    EXPECT_TRUE(QFileInfo(state + QStringLiteral("/Ombrevale2D")).isDir());
}

TEST_F(CrashLogTest, StateFolderWithoutXdgStateHomeIsUnderHome) {
    const QByteArray empty;
    // The variable is set but empty here, not removed, and has to count as missing. The fixture's
    // value returns at the end of the test.
    EnvVar unset("XDG_STATE_HOME", &empty);
    EXPECT_EQ(application_data_dir(), home + QStringLiteral("/.local/state/Ombrevale2D"));
}

TEST(CrashRecordFormat, WholeRecordInOrder) {
    const QByteArray utc("UTC0");
    // Fixes the local time zone, so the expected time does not depend on the machine. The tzset
    // call makes the C library read the new value.
    EnvVar tz("TZ", &utc);
    tzset();
    // The last character is half of a surrogate pair and has no UTF-8 form, so the record shows a
    // question mark for it. The accented letter becomes two bytes.
    CrashReport r{QStringLiteral("ov::FileError"), QStringLiteral("lost \u00e9 ") + QChar(0xD800),
                  {QStringLiteral("outer"), QStringLiteral("inner")}};
    // A blank line and 72 equals signs open the record, then come the time, the call chain from
    // the outermost entry inward, and the kind with its message.
    const QByteArray expected = "\n" + QByteArray(72, '=') +
                                "\n2026-03-07 14:05:09\nouter\ninner\nov::FileError: lost \xc3\xa9 ?\n";
    EXPECT_EQ(format_crash_record(r, std::time_t(1772892309)), expected);
    tzset();
}

TEST(CrashRecordFormat, KindAndMessageOfErrors) {
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString kind;
        QString message;
    };
    // A thrown value that is no exception class, such as 42, still gives its type name but has no
    // message. A null pointer stands for terminate being called with no error in flight.
    const Case cases[] = {
        {"standard error", std::make_exception_ptr(std::runtime_error("bad")), QStringLiteral("std::runtime_error"),
         QStringLiteral("bad")},
        {"model error", std::make_exception_ptr(FileError("gone")), QStringLiteral("ov::FileError"),
         QStringLiteral("gone")},
        {"not an exception class", std::make_exception_ptr(42), QStringLiteral("int"), QString()},
        {"no error", std::exception_ptr(), QStringLiteral("std::terminate"),
         QStringLiteral("terminate called without an active exception")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CrashReport r = crash_report_for(c.error);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.message, c.message);
        // Even the row without an error gets a call chain, because it describes the calling code
        // and not the place of the throw.
        EXPECT_FALSE(r.call_chain.isEmpty());
    }
}

TEST(CrashRecordFormat, CallChainStartsOutermost) {
    const QStringList chain = current_call_chain();
    // Both ends of the chain are read below, so it must not be empty, and two entries keep the
    // ends apart. If no frame has a readable name, the check still passes.
    ASSERT_GE(chain.size(), 2);
    // The innermost frame, last, is this test's body; the first is the start of the process.
    EXPECT_TRUE(chain.last().contains(QLatin1String("CallChainStartsOutermost")) ||
                !chain.first().contains(QLatin1String("CallChainStartsOutermost")));
}

TEST_F(CrashLogTest, AppendsWholeRecordsToTheStateLog) {
    const CrashRecordResult first = append_crash_record(report("first"));
    const CrashRecordResult second = append_crash_record(report("second"));
    EXPECT_TRUE(first.written);
    EXPECT_TRUE(second.written);
    EXPECT_EQ(first.path, state_log());
    const QByteArray log = read_all(state_log());
    // The separator occurs once per record, so counting it counts the records.
    EXPECT_EQ(log.count("\n" + QByteArray(72, '=') + "\n"), 2);
    EXPECT_TRUE(log.endsWith("std::runtime_error: second\n"));
    // The first record's last line is followed directly by the blank line and separator of the
    // second, so nothing was overwritten or lost between them.
    EXPECT_TRUE(log.contains("std::runtime_error: first\n\n===="));
    // Other users may neither read nor write the log.
    EXPECT_EQ(QFileInfo(state_log()).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(CrashLogTest, RotatesOnlyAboveTwoMebibytes) {
    // The test writes its own log before the first append, so the folder must exist already.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(state_log()).path()));
    const QString previous = QFileInfo(state_log()).path() + QStringLiteral("/Ombrevale2D_crash.previous.log");
    struct Case {
        const char* name;
        qint64 size;
        bool rotated;
    };
    // The limit is exclusive: a log of exactly this size is still appended to, and one byte more
    // moves it aside.
    const Case cases[] = {{"exactly 2 MiB", CRASH_LOG_ROTATE_BYTES, false},
                          {"one byte more", CRASH_LOG_ROTATE_BYTES + 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(previous);
        // An earlier rotation is already there, so the test also shows that a new one replaces it,
        // and that it is left alone when nothing rotates.
        write_file(previous, "older rotation");
        const QByteArray old(c.size, 'x');
        write_file(state_log(), old);
        EXPECT_TRUE(append_crash_record(report()).written);
        const QByteArray current = read_all(state_log());
        if (c.rotated) {
            EXPECT_EQ(read_all(previous), old);
            // The new log holds no old text: it begins with the blank line of the new record.
            EXPECT_TRUE(current.startsWith("\n===="));
        } else {
            EXPECT_EQ(read_all(previous), QByteArray("older rotation"));
            // Without rotation the old bytes stay in front and the record is added behind them.
            EXPECT_TRUE(current.startsWith(old));
            EXPECT_GT(current.size(), old.size());
        }
    }
}

TEST_F(CrashLogTest, BlockedStateFolderFallsBackToOwnerOnlyTemporaryFolder) {
    // No folder can be created below a plain file, not even by root, so this works where taking
    // away permissions would not.
    write_file(state, "a file where the state folder should be");
    const CrashRecordResult result = append_crash_record(report());
    EXPECT_TRUE(result.written);
    EXPECT_EQ(result.path, fallback_log());
    EXPECT_TRUE(read_all(fallback_log()).endsWith("std::runtime_error: boom\n"));
    struct stat info;
    // Reads the entry itself instead of following a link, so a link to some other folder would not
    // pass as the private one.
    ASSERT_EQ(::lstat(QFile::encodeName(fallback_dir()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(CrashLogTest, NoUsableFolderWritesNothing) {
    write_file(state, "blocked");
    write_file(fallback_dir(), "blocked too");
    const CrashRecordResult result = append_crash_record(report());
    EXPECT_FALSE(result.written);
    // The result still names a path directly in the temporary folder, although no file is created
    // there.
    EXPECT_EQ(result.path, temp + QStringLiteral("/Ombrevale2D_crash.log"));
    EXPECT_FALSE(QFile::exists(result.path));
    // With both places blocked, the lookup returns the plain temporary folder.
    EXPECT_EQ(application_data_dir(), QDir::tempPath());
}

TEST_F(CrashLogTest, FallbackNeverWritesThroughLinksOrForeignFolders) {
    write_file(state, "blocked");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    struct Case {
        const char* name;
        // Prepares one unsuitable fallback. The state folder is blocked throughout, so each append
        // is forced to consider it.
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"fallback folder is a link",
         [&] {
             // The link's target has a real logs folder, so following the link would succeed and
             // the record would turn up there.
             ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/logs")));
             ASSERT_TRUE(QFile::link(elsewhere, fallback_dir()));
         }},
        {"fallback folder belongs to another user",
         [&] {
             ASSERT_TRUE(QDir().mkpath(fallback_dir() + QStringLiteral("/logs")));
             // A skip inside the lambda leaves only the lambda, which is why the loop checks for
             // it afterwards.
             if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
             // The test runs as root at this point, so any id other than 0 makes the folder
             // someone else's.
             ASSERT_EQ(::chown(QFile::encodeName(fallback_dir()).constData(), 65534, 65534), 0);
         }},
        {"log is a link",
         [&] {
             ASSERT_TRUE(QDir().mkpath(fallback_dir() + QStringLiteral("/logs")));
             ASSERT_TRUE(QDir().mkpath(elsewhere));
             // The link's target has known content, so a record written through the link would
             // show up in it.
             write_file(elsewhere + QStringLiteral("/victim"), "keep");
             ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/victim"), fallback_log()));
         }},
        {"log belongs to another user",
         [&] {
             ASSERT_TRUE(QDir().mkpath(fallback_dir() + QStringLiteral("/logs")));
             write_file(fallback_log(), "theirs");
             if (::geteuid() != 0) GTEST_SKIP() << "changing the owner needs root";
             ASSERT_EQ(::chown(QFile::encodeName(fallback_log()).constData(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(elsewhere).removeRecursively();
        // Removes a link or plain file itself and fails harmlessly on a real folder, which the
        // next line deletes with its content.
        QFile::remove(fallback_dir());
        QDir(fallback_dir()).removeRecursively();
        c.plant();
        if (IsSkipped()) return;
        // The refusal must be reported, and the three checks below look for the message in every
        // place the planted links and files could have led it.
        EXPECT_FALSE(append_crash_record(report()).written);
        EXPECT_FALSE(read_all(elsewhere + QStringLiteral("/logs/Ombrevale2D_crash.log")).contains("boom"));
        EXPECT_FALSE(read_all(elsewhere + QStringLiteral("/victim")).contains("boom"));
        EXPECT_FALSE(read_all(fallback_log()).contains("boom"));
    }
}

TEST_F(CrashLogTest, OneRecordPerErrorThroughTheWorkerWrapper) {
    const std::exception_ptr error = std::make_exception_ptr(std::runtime_error("worker failed"));
    // Both calls pass the same exception object. The first writes it and the second recognises it,
    // so the log holds one entry.
    EXPECT_TRUE(record_exception_once(error).written);
    EXPECT_FALSE(record_exception_once(error).written);
    // The wrapper records the error and then throws it on with its type unchanged, so the caller
    // can still handle it.
    EXPECT_THROW(run_recorded([] { throw InvalidValueError("bad frame"); }), InvalidValueError);
    const QByteArray log = read_all(state_log());
    EXPECT_EQ(log.count("std::runtime_error: worker failed\n"), 1);
    EXPECT_EQ(log.count("ov::InvalidValueError: bad frame\n"), 1);
    // When nothing is thrown, the wrapper passes the body's return value through.
    EXPECT_EQ(run_recorded([] { return 7; }), 7);
}

// The child of a death test runs this body again from its start, so the
// parent's state folder reaches it through the environment.
TEST(CrashRecorderDeathTest, UncaughtErrorsEndingTheProcessAreRecordedOnce) {
    // In this style the child starts the test program afresh instead of continuing from a fork,
    // which suits bodies that create threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Filled only in the parent. The child finds the variable set and uses that folder, so it
    // neither creates nor deletes one of its own.
    std::optional<QTemporaryDir> made;
    QByteArray state = qgetenv("OV_DEATH_TEST_STATE");
    if (state.isEmpty()) {
        made.emplace();
        ASSERT_TRUE(made->isValid());
        state = QFile::encodeName(made->path());
    }
    EnvVar shared("OV_DEATH_TEST_STATE", &state);
    // Points the recorder at the shared folder in both processes, so the parent can read what the
    // child wrote.
    EnvVar state_var("XDG_STATE_HOME", &state);
    const QString log_path =
        QFile::decodeName(state) + QStringLiteral("/Ombrevale2D/logs/Ombrevale2D_crash.log");
    struct Case {
        const char* name;
        void (*crash)();
        const char* line;
    };
    const Case cases[] = {
        {"error escaping a std::thread",
         [] { std::thread([] { throw std::runtime_error("thread failed"); }).join(); },
         "std::runtime_error: thread failed\n"},
        {"std::terminate with an active error",
         [] {
             try {
                 throw FileError("file gone");
             } catch (...) {
                 // Called inside the handler, so the caught error is still the current one and can
                 // be named in the record.
                 std::terminate();
             }
         },
         "ov::FileError: file gone\n"},
        {"worker body through the wrapper, escaping its thread",
         [] { std::thread([] { run_recorded([] { throw std::logic_error("wrapped"); }); }).join(); },
         "std::logic_error: wrapped\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case without a log, so the count below covers this crash alone.
        QFile::remove(log_path);
        // The block runs in the child only, so the parent keeps its own terminate handling.
        // Recording must not swallow the crash: the child still has to die by SIGABRT.
        EXPECT_EXIT(
            {
                install_exception_recording();
                c.crash();
            },
            ::testing::KilledBySignal(SIGABRT), "");
        const QByteArray log = read_all(log_path);
        EXPECT_EQ(log.count("\n" + QByteArray(72, '=') + "\n"), 1) << log.constData();
        EXPECT_TRUE(log.endsWith(c.line)) << log.constData();
    }
}

}  // namespace
}  // namespace ov
