/*
 * Checks which ffmpeg and ffprobe are picked from folder trees planted in a temporary directory,
 * and how ExportController remembers, replaces or asks for the program. The table tests fill an
 * FfmpegSearch by hand and pass it to the finders through check, which rebuilds the tree for each
 * row. The environment test and the controller tests instead change real process variables, and
 * put PATH back afterwards. Two tests also change the working directory to show that relative
 * entries are not followed, and restore it before checking results.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <vector>

#include "core/export/export_controller.h"
#include "core/export/ffmpeg_discovery.h"
#include "support/dialog_seam_fake.h"

namespace ov {
namespace {

// A folder tree with planted programs, and a search over it.
class FfmpegDiscoveryTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    // Arrange lambdas write to this member through their captured this, and check passes it to the
    // finder afterwards.
    FfmpegSearch search;

    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const QString& relative) const { return root.filePath(relative); }
    // An executable file at the relative path; its absolute path.
    QString plant(const QString& relative) { return plant_file(relative, true); }
    // A file that cannot run (no execute bits, which even root respects).
    QString plant_plain(const QString& relative) { return plant_file(relative, false); }
    // The parent folders are made first, since opening a file for writing does not create them.
    // The canonical path is taken last because it is empty for a file that does not exist; it also
    // has symbolic links resolved.
    QString plant_file(const QString& relative, bool executable) {
        const QString file_path = path(relative);
        QDir().mkpath(QFileInfo(file_path).path());
        QFile file(file_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(executable ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                       : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        return QFileInfo(file_path).canonicalFilePath();
    }
    // The folder is created before its path is resolved, as canonicalFilePath gives an empty
    // string for something missing.
    QString folder(const QString& relative) {
        QDir().mkpath(path(relative));
        return QFileInfo(path(relative)).canonicalFilePath();
    }

    // One search over a tree of its own: arrange plants files and gives the
    // expected result; find runs the search with the argument.
    struct Case {
        const char* name;
        std::function<QString()> arrange;
        // This is computed while the table is built, before check clears the tree. That works
        // because path() only joins text and needs no file to exist.
        QString argument;
    };
    // Runs the rows one after another against the same finder. The root folder is deleted and made
    // again under the same name, so paths already stored in the table stay valid.
    void check(const std::vector<Case>& cases, QString (*find)(const QString&, const FfmpegSearch&)) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            QDir(root.path()).removeRecursively();
            QDir().mkpath(root.path());
            // Without this reset, a field set by one row, such as ombrevale_ffmpeg, would still be
            // set in the next and could win there.
            search = FfmpegSearch{};
            // Arrange has side effects: it plants the files and fills search. It therefore needs a
            // statement of its own before the finder runs, as the order in which call arguments
            // are evaluated is not fixed.
            const QString expected = c.arrange();
            EXPECT_EQ(find(c.argument, search), expected);
        }
    }
};

TEST_F(FfmpegDiscoveryTest, CandidatesInOrder) {
    const std::vector<Case> cases{
        {"explicit path first",
         [&] {
             search.ombrevale_ffmpeg = plant(QStringLiteral("env/ffmpeg"));
             return plant(QStringLiteral("chosen/ffmpeg"));
         },
         path(QStringLiteral("chosen/ffmpeg"))},
        {"explicit folder passed over for the environment",
         [&] {
             // A directory normally has execute bits too, so this row shows that a candidate must
             // be a file and not just something marked executable.
             folder(QStringLiteral("a_folder"));
             // The value of the assignment serves as the expected result as well.
             return search.ombrevale_ffmpeg = plant(QStringLiteral("env/ffmpeg"));
         },
         path(QStringLiteral("a_folder"))},
        {"missing explicit file passed over",
         [&] {
             search.executable_dir = folder(QStringLiteral("exe"));
             return plant(QStringLiteral("exe/ffmpeg"));
         },
         path(QStringLiteral("gone/ffmpeg"))},
        {"OMBREVALE_HOME before the executable's folder",
         [&] {
             // The executable's folder holds a name that ranks ahead of plain ffmpeg, yet the
             // plain one in the home folder wins. Roots are thus compared first, and names only
             // within a root.
             search.ombrevale_home = folder(QStringLiteral("home"));
             search.executable_dir = folder(QStringLiteral("exe"));
             plant(QStringLiteral("exe/tools/ffmpeg/ffmpeg.exe"));
             return plant(QStringLiteral("home/ffmpeg"));
         },
         {}},
        {"carried names in their order within a root",
         [&] {
             // The winner is planted last, so neither creation order nor the plain name at the top
             // of the folder decides.
             search.executable_dir = folder(QStringLiteral("exe"));
             plant(QStringLiteral("exe/ffmpeg"));
             plant(QStringLiteral("exe/tools/ffmpeg/bin/ffmpeg.exe"));
             return plant(QStringLiteral("exe/tools/ffmpeg/ffmpeg.exe"));
         },
         {}},
        {"search path after the roots, ffmpeg.exe before ffmpeg",
         [&] {
             // On the search path the name outranks the folder, the reverse of the rule for roots:
             // bin1 comes first but has only ffmpeg, so ffmpeg.exe in bin2 is taken.
             search.executable_dir = folder(QStringLiteral("exe"));
             search.search_path = {path(QStringLiteral("bin1")), path(QStringLiteral("bin2"))};
             plant(QStringLiteral("bin1/ffmpeg"));
             return plant(QStringLiteral("bin2/ffmpeg.exe"));
         },
         {}},
        {"nothing anywhere",
         [&] {
             search.executable_dir = folder(QStringLiteral("exe"));
             search.search_path = {folder(QStringLiteral("bin"))};
             return QString();
         },
         {}},
        // Outside Windows a candidate counts only when it can run.
        {"explicit path that cannot run passed over",
         [&] {
             plant_plain(QStringLiteral("chosen/ffmpeg"));
             return search.ombrevale_ffmpeg = plant(QStringLiteral("env/ffmpeg"));
         },
         path(QStringLiteral("chosen/ffmpeg"))},
        {"OMBREVALE_FFMPEG that cannot run passed over",
         [&] {
             search.ombrevale_ffmpeg = plant_plain(QStringLiteral("env/ffmpeg"));
             search.executable_dir = folder(QStringLiteral("exe"));
             return plant(QStringLiteral("exe/ffmpeg"));
         },
         {}},
        {"carried names that cannot run passed over",
         [&] {
             // Two unusable .exe names don't end the search of this root; it goes on to the plain
             // name.
             search.executable_dir = folder(QStringLiteral("exe"));
             plant_plain(QStringLiteral("exe/tools/ffmpeg/ffmpeg.exe"));
             plant_plain(QStringLiteral("exe/ffmpeg.exe"));
             return plant(QStringLiteral("exe/ffmpeg"));
         },
         {}},
        {"a root's file that cannot run, then the search path",
         [&] {
             // A root whose only candidate can't run counts as having none, and the search path
             // gets its turn.
             search.ombrevale_home = folder(QStringLiteral("home"));
             plant_plain(QStringLiteral("home/ffmpeg"));
             search.search_path = {folder(QStringLiteral("bin"))};
             return plant(QStringLiteral("bin/ffmpeg"));
         },
         {}},
    };
    check(cases, find_ffmpeg);
}

TEST_F(FfmpegDiscoveryTest, FfprobeBesideTheProgramThenOnTheSearchPath) {
    const std::vector<Case> cases{
        {"beside the program",
         [&] {
             plant(QStringLiteral("app/ffmpeg"));
             // Both places hold a runnable ffprobe, so the result shows that the program's own
             // folder comes first.
             search.search_path = {folder(QStringLiteral("bin"))};
             plant(QStringLiteral("bin/ffprobe"));
             return plant(QStringLiteral("app/ffprobe"));
         },
         path(QStringLiteral("app/ffmpeg"))},
        {"on an absolute search-path entry, ffprobe.exe first",
         [&] {
             plant(QStringLiteral("app/ffmpeg"));
             // The first entry is never created and must simply be passed over. Of the other two,
             // bin2 wins because ffprobe.exe is tried in all folders before ffprobe.
             search.search_path = {path(QStringLiteral("empty")), folder(QStringLiteral("bin")),
                                   folder(QStringLiteral("bin2"))};
             plant(QStringLiteral("bin/ffprobe"));
             return plant(QStringLiteral("bin2/ffprobe.exe"));
         },
         path(QStringLiteral("app/ffmpeg"))},
        {"not beside it and cannot run there",
         [&] {
             plant(QStringLiteral("app/ffmpeg"));
             plant_plain(QStringLiteral("app/ffprobe"));
             search.search_path = {folder(QStringLiteral("bin"))};
             return plant(QStringLiteral("bin/ffprobe"));
         },
         path(QStringLiteral("app/ffmpeg"))},
        {"non-executable beside it and nowhere else",
         [&] {
             plant(QStringLiteral("app/ffmpeg"));
             plant_plain(QStringLiteral("app/ffprobe"));
             return QString();
         },
         path(QStringLiteral("app/ffmpeg"))},
        {"no program given",
         [&] {
             // An empty program path gives no folder to look beside, which leaves the search path.
             search.search_path = {folder(QStringLiteral("bin"))};
             return plant(QStringLiteral("bin/ffprobe"));
         },
         {}},
        {"absent",
         [&] {
             plant(QStringLiteral("app/ffmpeg"));
             search.search_path = {folder(QStringLiteral("bin"))};
             return QString();
         },
         path(QStringLiteral("app/ffmpeg"))},
    };
    check(cases, find_ffprobe);
}

TEST_F(FfmpegDiscoveryTest, FfprobeIgnoresRelativeSearchPathEntries) {
    // These two files sit where the relative entries would lead from the work folder: bin to
    // work/bin/ffprobe, and the dot or the empty entry to work/ffprobe. Finding either would mean
    // the working directory was used.
    plant(QStringLiteral("work/bin/ffprobe"));
    plant(QStringLiteral("work/ffprobe"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path(QStringLiteral("work"))));
    search.search_path = {QStringLiteral("bin"), QStringLiteral("."), QString()};
    // The program path is relative as well, so looking beside it must not lead to work/ffprobe.
    const QString found = find_ffprobe(QStringLiteral("ffmpeg"), search);
    // The working directory belongs to the whole process, so it is restored before the check and
    // before the temporary tree is removed.
    QDir::setCurrent(previous);
    EXPECT_EQ(found, QString());
}

TEST_F(FfmpegDiscoveryTest, DuplicateRootsSearchedOnceAtTheFirstPlace) {
    const QString exe = folder(QStringLiteral("exe"));
    ASSERT_TRUE(QFile::link(exe, path(QStringLiteral("exe_link"))));
    // Three spellings of one folder: a link, the plain path and a path with a step up and down.
    // They must be resolved before they are compared, and the single root left is the real folder,
    // not the link. The empty package_dir adds no root.
    search.ombrevale_home = path(QStringLiteral("exe_link"));
    search.executable_dir = exe;
    search.application_root = path(QStringLiteral("exe/../exe"));
    search.package_dir = QString();
    EXPECT_EQ(_runtime_roots(search), QStringList{exe});
}

TEST_F(FfmpegDiscoveryTest, PlantedProgramsOutsideTheInstallationAreNotFound) {
    const QString app = folder(QStringLiteral("install/app"));
    search.executable_dir = app;
    search.application_root = app;
    plant(QStringLiteral("install/ffmpeg"));  // the parent of the application root
    const QString work = folder(QStringLiteral("work"));
    plant(QStringLiteral("work/ffmpeg"));
    plant(QStringLiteral("work/bin/ffmpeg"));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(work));
    // Four entries are relative or empty, and the one absolute entry does not exist, so no entry
    // may yield a program.
    search.search_path = {QString(), QStringLiteral("."), QStringLiteral("bin"), QStringLiteral("./bin"),
                          path(QStringLiteral("nowhere"))};
    // From the work folder, this path and the bin/ffmpeg below both name runnable files planted
    // above. Being relative is the only reason to refuse them.
    const QString relative_explicit = QStringLiteral("ffmpeg");
    search.ombrevale_ffmpeg = QStringLiteral("bin/ffmpeg");
    // Both calls must run while work is the current directory, otherwise the relative paths would
    // point nowhere and the test would prove nothing.
    const QString found = find_ffmpeg(relative_explicit, search);
    const QStringList roots = _runtime_roots(search);
    QDir::setCurrent(previous);
    EXPECT_EQ(found, QString());
    EXPECT_EQ(roots, QStringList{app});
}

TEST(FfmpegDiscoveryProcess, ReadsTheEnvironmentAndTheProgramsFolder) {
    QTemporaryDir dir;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("OMBREVALE_HOME", QFile::encodeName(dir.path()));
    // The relative entry is expected to survive in search_path: reading the environment only
    // splits the list, and the finders leave such entries out later.
    qputenv("PATH", "/usr/bin:relative");
    const FfmpegSearch search = current_ffmpeg_search();
    qunsetenv("OMBREVALE_HOME");
    qputenv("PATH", old_path);
    EXPECT_EQ(search.ombrevale_home, dir.path());
    EXPECT_EQ(search.executable_dir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(search.search_path, (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("relative")}));
}

// The controller's program: found, remembered, or picked by the user.
class ExportControllerFfmpegTest : public FfmpegDiscoveryTest {
protected:
    // Member initializers run before SetUp, so this holds the PATH from before the fixture
    // replaces it.
    QByteArray old_path = qgetenv("PATH");
    test::FakeDialogSeam seam;
    // Declared after seam and so destroyed before it, which keeps the pointer handed out by the
    // dialogs hook valid for the controller's whole life.
    ExportController exporter{nullptr, nullptr};
    QTemporaryDir settings_dir;

    void SetUp() override {
        FfmpegDiscoveryTest::SetUp();
        qunsetenv("OMBREVALE_FFMPEG");
        qunsetenv("OMBREVALE_HOME");
        // PATH is cut down to one empty folder in the tree, and the two variables above are
        // cleared, so programs installed on the machine can't be found through them. A test makes
        // a program available by planting it in bin.
        qputenv("PATH", QFile::encodeName(folder(QStringLiteral("bin"))));
        // Sends user settings to a temporary folder, so the real ones are neither read nor
        // written. This has to come before the QSettings objects that should use it are created.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        exporter.set_hooks({.dialogs = [this] { return &seam; }});
    }
    void TearDown() override { qputenv("PATH", old_path); }
};

TEST_F(ExportControllerFfmpegTest, AnEmptyPathStillFindsTheInstalledProgram) {
    const QString installed = plant(QStringLiteral("bin/ffmpeg"));
    exporter.set_ffmpeg_path(QString());
    EXPECT_EQ(exporter.ffmpeg_path, installed);
    // A remembered program wins over the environment while its file exists.
    const QString chosen = plant(QStringLiteral("chosen/ffmpeg"));
    qputenv("OMBREVALE_FFMPEG", QFile::encodeName(plant(QStringLiteral("env/ffmpeg"))));
    exporter.ffmpeg_path = chosen;
    EXPECT_EQ(exporter._ffmpeg(false), chosen);
    // Once the remembered file is gone the search runs again. The environment's program now beats
    // the one in bin, and it becomes the remembered path.
    QFile::remove(chosen);
    EXPECT_EQ(exporter._ffmpeg(false), path(QStringLiteral("env/ffmpeg")));
    EXPECT_EQ(exporter.ffmpeg_path, path(QStringLiteral("env/ffmpeg")));
    qunsetenv("OMBREVALE_FFMPEG");
    EXPECT_TRUE(seam.requests.empty());
}

TEST_F(ExportControllerFfmpegTest, AskingLetsTheUserPickAProgramThatIsKeptButNotStored) {
    EXPECT_EQ(exporter._ffmpeg(false), QString());
    EXPECT_TRUE(seam.requests.empty());

    // No file name has been queued in the fake, so the dialog comes back without a choice and the
    // result stays empty.
    EXPECT_EQ(exporter._ffmpeg(true), QString());  // cancelled
    // The picked file has no execute bit and is accepted all the same, unlike a candidate met
    // during the search.
    const QString picked = plant_plain(QStringLiteral("downloads/ffmpeg"));
    seam.file_names.push_back(picked);
    EXPECT_EQ(exporter._ffmpeg(true), picked);
    EXPECT_EQ(exporter.ffmpeg_path, picked);
    const auto asked = seam.of_kind(QStringLiteral("open_file"));
    // One request is the cancelled dialog and the other the successful pick. The size must hold
    // before asked[1] is read, hence ASSERT.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, QStringLiteral("Locate bundled or installed FFmpeg"));
    EXPECT_EQ(asked[1].filter, QStringLiteral("FFmpeg executable (ffmpeg.exe ffmpeg)"));
    EXPECT_EQ(asked[1].dir, QString());
    EXPECT_EQ(asked[1].parent, nullptr);
    QSettings settings(QStringLiteral("Ombrevale"), QStringLiteral("Ombrevale2D"));
    EXPECT_FALSE(settings.contains(QStringLiteral("ffmpegPath")));
}

TEST(ExportControllerConfiguration, FfmpegPathGpuFlagAndImportsWithoutAScene) {
    QTemporaryDir dir;
    const QByteArray old_path = qgetenv("PATH");
    // PATH is pointed at an empty folder before the controller is built, so that ffmpeg_path
    // starts out empty.
    qputenv("PATH", QFile::encodeName(dir.path()));
    ExportController exporter(nullptr, nullptr);
    EXPECT_TRUE(exporter.ffmpeg_path.isEmpty());
    EXPECT_TRUE(exporter.gpu_media_acceleration);
    EXPECT_TRUE(exporter.last_outcome().ok);

    const QString program = dir.filePath(QStringLiteral("my-ffmpeg"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    exporter.set_ffmpeg_path(program);
    EXPECT_EQ(exporter.ffmpeg_path, program);
    // A missing file does not leave the earlier choice in place: my-ffmpeg still exists, but the
    // path is emptied because the search finds nothing either.
    exporter.set_ffmpeg_path(dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(exporter.ffmpeg_path.isEmpty());
    exporter.set_gpu_media_acceleration(false);
    EXPECT_FALSE(exporter.gpu_media_acceleration);
    qputenv("PATH", old_path);

    const std::pair<const char*, int (ExportController::*)()> imports[] = {
        {"import_image_sequence", &ExportController::import_image_sequence},
        {"import_movie", &ExportController::import_movie},
    };
    // Without a scene the imports store nothing and refuse nothing.
    for (const auto& [name, run] : imports) {
        SCOPED_TRACE(name);
        // The inner parentheses are required, since a call binds tighter than the member pointer
        // operator.
        EXPECT_EQ((exporter.*run)(), 0);
        EXPECT_TRUE(exporter.last_outcome().ok);
    }
}

}  // namespace
}  // namespace ov
