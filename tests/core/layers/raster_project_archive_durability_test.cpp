// A power cut at any point of a save, replayed from the flushes one real save
// made: the project file is the old or the new one at every cut, and the new
// one, with the old one's permissions, once the save has returned.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "archive_child_save.h"
#include "archive_flush_trace.h"
#include "core/layers/raster_project.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// Keeps the permission bits with setuid, setgid and sticky, and drops the file type: 0100600
// becomes 0600. A path that cannot be examined gives 0, which matches no mode expected here.
quint32 mode_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// The save runs once in a child process. The loop then rebuilds what the disk would hold after
// each recorded flush, so no further save is needed.
TEST(ProjectArchiveDurability, EveryPowerCutLeavesTheOldOrTheNewFile) {
    struct Case {
        const char* name;
        QString relative;
        bool existing;  // a file saved twice before, made private
    };
    // The first case must keep content and permissions of a file already there. In the second the
    // folders are new as well, so the file is durable only once its path can be found again.
    const Case cases[] = {
        {"re-save of a private file", QStringLiteral("scene.ombrevale2d"), true},
        {"first save into new folders", QStringLiteral("made/here/scene.ombrevale2d"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Resolves symbolic links in the temporary folder, so the target and the traced root are
        // given in the same real form.
        const QString root = QDir(dir.path()).canonicalPath();
        const QString target = root + QLatin1Char('/') + c.relative;
        QByteArray old_file;
        quint32 old_mode = 0;
        if (c.existing) {
            RasterProject p(64, 48);
            draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 20, 20));
            p.save(target);
            draw(p, 2, p.layers.front()->id, Qt::green, QRect(0, 0, 20, 20));
            p.save(target);
            // Set after the second save, so the mode of 0600 is what the traced save finds, and a
            // save that fell back to default permissions would be noticed.
            ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner));
            old_file = file_bytes(target);
            old_mode = mode_of(target);
            ASSERT_EQ(old_mode, 0600u);
        }

        const FlushTrace trace = trace_flushes(
            root, child_program(), child_arguments(),
            child_environment({target, QStringLiteral("#2040ff"), c.existing, 0}));
        // Skips only if tracing gave an error and recorded nothing. An error after some flushes is
        // a failure on the next line, since a partial trace would leave cuts untested.
        if (!trace.error.isEmpty() && trace.flushes.empty()) GTEST_SKIP() << trace.error.toStdString();
        ASSERT_TRUE(trace.error.isEmpty()) << trace.error.toStdString();
        ASSERT_EQ(trace.exit_code, 0);
        const QByteArray new_file = file_bytes(target);
        ASSERT_FALSE(new_file.isEmpty());
        // If both contents were equal, the old and the new file could not be told apart at any cut
        // and the loop would prove nothing.
        ASSERT_NE(new_file, old_file);
        ASSERT_FALSE(trace.flushes.empty());
        if (c.existing) {
            EXPECT_EQ(mode_of(target), old_mode);
        }

        // Cut k stands for a power loss after the first k flushes, so the loop includes both ends:
        // three flushes give the four cuts 0 to 3.
        for (std::size_t cut = 0; cut <= trace.flushes.size(); ++cut) {
            const std::optional<DurableFile> found = file_after_power_cut(trace, cut, c.relative);
            // For a first save the old state is that no file exists, so an empty or partial file
            // counts as neither old nor new.
            const bool is_old = c.existing ? found && found->content == old_file : !found;
            const bool is_new = found && found->content == new_file;
            const std::string after = cut == 0 ? std::string("before any flush")
                                               : "after the flush at call " +
                                                     std::to_string(trace.flushes[cut - 1].syscall) + " of " +
                                                     trace.flushes[cut - 1].path.toStdString();
            EXPECT_TRUE(is_old || is_new) << "power cut " << after << " of " << trace.syscalls << " calls: "
                                          << (found ? std::to_string(found->content.size()) + " bytes" : "no file");
            // After the last flush the save has returned, and the old file is no longer good
            // enough.
            if (cut == trace.flushes.size()) {
                EXPECT_TRUE(is_new) << "the returned save is not durable";
                if (found && c.existing) {
                    EXPECT_EQ(found->mode, old_mode) << "mode after the returned save";
                }
            }
        }
    }
}

}  // namespace
}  // namespace ov
