#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "core/export/export_controller.h"
#include "core/export/ffmpeg_discovery.h"

namespace ov {
namespace {

// A folder tree with planted programs, and a search over it.
class FfmpegDiscoveryTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    FfmpegSearch search;

    void SetUp() override { ASSERT_TRUE(root.isValid()); }
    QString path(const QString& relative) const { return root.filePath(relative); }
    // An executable file at the relative path; its absolute path.
    QString plant(const QString& relative) {
        const QString file_path = path(relative);
        QDir().mkpath(QFileInfo(file_path).path());
        QFile file(file_path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return QFileInfo(file_path).canonicalFilePath();
    }
    QString folder(const QString& relative) {
        QDir().mkpath(path(relative));
        return QFileInfo(path(relative)).canonicalFilePath();
    }
};

TEST_F(FfmpegDiscoveryTest, CandidatesInOrder) {
    struct Case {
        const char* name;
        std::function<QString()> arrange;  // gives the expected result
        QString explicit_path;
    };
    const Case cases[] = {
        {"explicit path first",
         [&] {
             search.ombrevale_ffmpeg = plant(QStringLiteral("env/ffmpeg"));
             return plant(QStringLiteral("chosen/ffmpeg"));
         },
         path(QStringLiteral("chosen/ffmpeg"))},
        {"explicit folder passed over for the environment",
         [&] {
             folder(QStringLiteral("a_folder"));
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
             search.ombrevale_home = folder(QStringLiteral("home"));
             search.executable_dir = folder(QStringLiteral("exe"));
             plant(QStringLiteral("exe/tools/ffmpeg/ffmpeg.exe"));
             return plant(QStringLiteral("home/ffmpeg"));
         },
         {}},
        {"carried names in their order within a root",
         [&] {
             search.executable_dir = folder(QStringLiteral("exe"));
             plant(QStringLiteral("exe/ffmpeg"));
             plant(QStringLiteral("exe/tools/ffmpeg/bin/ffmpeg.exe"));
             return plant(QStringLiteral("exe/tools/ffmpeg/ffmpeg.exe"));
         },
         {}},
        {"search path after the roots, ffmpeg.exe before ffmpeg",
         [&] {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(root.path()).removeRecursively();
        QDir().mkpath(root.path());
        search = FfmpegSearch{};
        const QString expected = c.arrange();
        EXPECT_EQ(find_ffmpeg(c.explicit_path, search), expected);
    }
}

TEST_F(FfmpegDiscoveryTest, DuplicateRootsSearchedOnceAtTheFirstPlace) {
    const QString exe = folder(QStringLiteral("exe"));
    ASSERT_TRUE(QFile::link(exe, path(QStringLiteral("exe_link"))));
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
    search.search_path = {QString(), QStringLiteral("."), QStringLiteral("bin"),
                          QStringLiteral("./bin"), path(QStringLiteral("nowhere"))};
    const QString relative_explicit = QStringLiteral("ffmpeg");
    search.ombrevale_ffmpeg = QStringLiteral("bin/ffmpeg");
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
    qputenv("PATH", "/usr/bin:relative");
    const FfmpegSearch search = current_ffmpeg_search();
    qunsetenv("OMBREVALE_HOME");
    qputenv("PATH", old_path);
    EXPECT_EQ(search.ombrevale_home, dir.path());
    EXPECT_EQ(search.executable_dir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(search.search_path, (QStringList{QStringLiteral("/usr/bin"), QStringLiteral("relative")}));
}

TEST(ExportControllerLeastForm, ConfigurationAndRefusals) {
    QTemporaryDir dir;
    const QByteArray old_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    ExportController exporter(nullptr, nullptr);
    EXPECT_TRUE(exporter.ffmpeg_path.isEmpty());
    EXPECT_TRUE(exporter.gpu_media_acceleration);
    EXPECT_TRUE(exporter.last_outcome().ok);

    const QString program = dir.filePath(QStringLiteral("my-ffmpeg"));
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    exporter.set_ffmpeg_path(program);
    EXPECT_EQ(exporter.ffmpeg_path, program);
    exporter.set_ffmpeg_path(dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(exporter.ffmpeg_path.isEmpty());
    exporter.set_gpu_media_acceleration(false);
    EXPECT_FALSE(exporter.gpu_media_acceleration);
    qputenv("PATH", old_path);

    const std::pair<const char*, std::function<int()>> operations[] = {
        {"current_png", [&] { exporter.current_png(); return 0; }},
        {"advanced_still", [&] { exporter.advanced_still(); return 0; }},
        {"active_layer_still", [&] { exporter.active_layer_still(); return 0; }},
        {"visible_layers_png", [&] { exporter.visible_layers_png(); return 0; }},
        {"png_sequence", [&] { exporter.png_sequence(); return 0; }},
        {"mp4", [&] { exporter.mp4(); return 0; }},
        {"gif", [&] { exporter.gif(); return 0; }},
        {"lottie_json", [&] { exporter.lottie_json(); return 0; }},
        {"webgl_html5", [&] { exporter.webgl_html5(); return 0; }},
        {"import_image_sequence", [&] { return exporter.import_image_sequence(); }},
        {"import_movie", [&] { return exporter.import_movie(); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        EXPECT_EQ(run(), 0);
        EXPECT_FALSE(exporter.last_outcome().ok);
        EXPECT_TRUE(exporter.last_outcome().reason.endsWith(QLatin1String(" is not available yet.")));
    }
}

}  // namespace
}  // namespace ov
