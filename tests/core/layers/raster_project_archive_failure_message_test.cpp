// A failed save speaks of the project file the user saves, never of the
// hidden temporary file beside it.

#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// Each case saves once normally, then breaks the temporary file during a second save. Besides the
// message it checks that the failure leaves the earlier file as it was.
TEST(ProjectArchiveFailure, TheMessageNamesTheProjectFileNotTheTemporaryOne) {
    struct Case {
        const char* name;
        std::function<void(const QString& temporary)> damage;
        const char* message;  // %1 is the project file
    };
    // Both kinds of damage happen between writing and checking the file: one replaces its content,
    // the other removes it. The messages are compared in full after %1 is filled in.
    const Case cases[] = {
        {"written file is no archive", [](const QString& t) { put_file_bytes(t, "not a ZIP archive at all"); },
         "Project validation failed: Cannot read archive %1: not a ZIP archive"},
        {"written file vanished", [](const QString& t) { ASSERT_TRUE(QFile::remove(t)); },
         "Project validation failed: Archive file is unavailable: %1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString target = dir.file("scene.ombrevale2d");
        RasterProject p(64, 48);
        draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 8, 8));
        p.save(target);
        const QByteArray old_file = file_bytes(target);
        // A second change leaves the project with something unsaved, so the check of modified at
        // the end has a meaning.
        draw(p, 2, p.layers.front()->id, Qt::blue, QRect(0, 0, 8, 8));
        QString temporary;
        // Installed after the first save, so that one runs undisturbed. The path is noted at each
        // step the hook sees, but the damage waits for "verify", when there is a written file to
        // spoil.
        p._save_step_hook = [&](const QString& step, const QString& path) {
            temporary = path;
            if (step == QLatin1String("verify")) c.damage(path);
        };
        try {
            p.save(target);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.message().toStdString(), QString::fromLatin1(c.message).arg(target).toStdString());
            EXPECT_FALSE(error.message().contains(QLatin1String(".tmp")));
        }
        // An empty path would make the next check pass without testing anything, so the hook must
        // have run.
        ASSERT_FALSE(temporary.isEmpty());
        EXPECT_FALSE(QFile::exists(temporary));
        // The target must hold the same bytes as before, and the project must still count as
        // modified because its last change never reached the file.
        EXPECT_EQ(file_bytes(target), old_file);
        EXPECT_TRUE(p.modified);
    }
}

}  // namespace
}  // namespace ov
