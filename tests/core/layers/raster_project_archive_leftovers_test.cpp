// Temporary files that interrupted saves left beside a project: removed by
// the next save or opening when their process is gone, and nothing else.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/layers/raster_project.h"
#include "core/layers/save_leftovers.h"
#include "raster_project_archive_support.h"
#include "support/image_assert.h"

namespace ov {
namespace {

using namespace archive_test;

// Thirty-two lower-case hex digits. Tests swap single digits to get further names of the same
// form.
const QString UUID = QStringLiteral("0123456789abcdef0123456789abcdef");

// The id of a process that has ended.
qint64 dead_pid() {
    const pid_t child = ::fork();
    // _exit() leaves at once, without running the exit handlers and buffer flushes the child
    // inherited from the test program.
    if (child == 0) ::_exit(0);
    // Waiting also reaps the child. Until then it would remain as a zombie and its id would still
    // count as existing.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

TEST(SaveLeftovers, OnlyTheSavesOwnTemporaryNamesGiveAProcessId) {
    // The target has dots of its own, so a name cannot simply be split at its dots to find the
    // process id.
    const QString target = QStringLiteral("my.scene.ombrevale2d");
    struct Case {
        QString name;
        qint64 pid;
    };
    // A pid of 0 means "not a leftover". Accepted are the full name and the full name plus a dot
    // and six letters or digits. The rest each break one detail: the length or case of the hex
    // part, the leading dot, the target, the ending, or the number, which may have no leading
    // zero, sign or excessive size.
    const Case cases[] = {
        {save_temporary_name(target, 4242, UUID), 4242},
        {save_temporary_name(target, 4242, UUID) + ".Ab9xQ0", 4242},
        {save_temporary_name(target, 1, UUID), 1},
        {save_temporary_name(target, 4242, UUID.toUpper()), 0},
        {save_temporary_name(target, 4242, UUID.chopped(1)), 0},
        {save_temporary_name(target, 4242, UUID + "0"), 0},
        {save_temporary_name(target, 4242, UUID) + ".Ab9xQ", 0},
        {save_temporary_name(target, 4242, UUID) + ".Ab9x-0", 0},
        {save_temporary_name(target, 4242, UUID) + ".bak", 0},
        {save_temporary_name(target, 4242, UUID).mid(1), 0},
        {save_temporary_name("scene.ombrevale2d", 4242, UUID), 0},
        {save_temporary_name(target + "x", 4242, UUID), 0},
        {"." + target + ".04242." + UUID + ".tmp", 0},
        {"." + target + ".+4242." + UUID + ".tmp", 0},
        {"." + target + ".-4242." + UUID + ".tmp", 0},
        {"." + target + ".0." + UUID + ".tmp", 0},
        {"." + target + ".." + UUID + ".tmp", 0},
        {"." + target + ".99999999999." + UUID + ".tmp", 0},
        {"." + target + ".42.42." + UUID + ".tmp", 0},
        {"." + target + ".4242." + UUID, 0},
        {target, 0},
        {target + ".bak", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(save_leftover_pid(c.name, target), c.pid) << c.name.toStdString();
    // With an empty target even a name built from it is refused.
    EXPECT_EQ(save_leftover_pid(save_temporary_name("", 4242, UUID), ""), 0);
}

TEST(SaveLeftovers, RunningProcessesAreTold) {
    EXPECT_TRUE(process_running(QCoreApplication::applicationPid()));
    EXPECT_TRUE(process_running(::getppid()));
    EXPECT_FALSE(process_running(dead_pid()));
    // For kill(), 0 and -1 stand for a process group and for every process, so neither may pass as
    // the id of one running process.
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(-1));
}

// A folder holding a project, leftovers of dead saves of it, and files that
// look alike but are not to be touched.
struct LeftoverFolder {
    // The order matters: target and outside are initialised from dir and name, which must exist by
    // then.
    test::TempDir dir;
    QString name = QStringLiteral("scene.ombrevale2d");
    QString target = dir.file(name);
    QString outside = dir.file("elsewhere/keep.png");
    QStringList removable;
    QStringList kept;

    LeftoverFolder() {
        RasterProject p(64, 48);
        draw(p, 1, p.layers.front()->id, Qt::red, QRect(0, 0, 9, 9));
        // The project is saved before the leftovers are laid out, so this save cannot clear them
        // away.
        p.save(target);
        const qint64 dead = dead_pid();
        const QString dead_save = save_temporary_name(name, dead, UUID);
        // Two names share one dead process, and the third has its own process and hex part:
        // replacing '0' turns 0123...0123... into f123...f123...
        removable = {dead_save, dead_save + ".Zq81aB",
                     save_temporary_name(name, dead_pid(), QString(UUID).replace('0', 'f'))};
        const QString own_other_save =
            save_temporary_name(name, QCoreApplication::applicationPid(), QString(UUID).replace('1', 'e'));
        // The first three names are well formed but belong to live processes, this one and its
        // parent. The others belong to another project or miss the temporary-name pattern.
        kept = {
            own_other_save,
            own_other_save + ".Zq81aB",
            save_temporary_name(name, ::getppid(), UUID),
            save_temporary_name("other.ombrevale2d", dead, UUID),
            save_temporary_name(name, dead, UUID.toUpper()),
            dead_save.mid(1),
            dead_save + ".bak",
            dead_save + ".Zq81a",
            name + ".bak",
            "notes.txt",
        };
        for (const QString& file : removable + kept) put_file_bytes(dir.file(file), "leftover");
        // A folder and a link with a leftover's name are not files of a save.
        const QString dead_folder = save_temporary_name(name, dead, QString(UUID).replace('2', 'd'));
        // Folder and link both carry a dead process id, so only their file type can keep them from
        // being removed.
        const QString dead_link = save_temporary_name(name, dead, QString(UUID).replace('3', 'c'));
        EXPECT_TRUE(QDir().mkpath(dir.file(dead_folder)));
        EXPECT_TRUE(QDir().mkpath(dir.file("elsewhere")));
        put_file_bytes(outside, "not ours");
        EXPECT_TRUE(QFile::link(outside, dir.file(dead_link)));
        kept << dead_folder << dead_link << "elsewhere";
        // The project's name joins the list after the loop above, which would otherwise have
        // overwritten the project with placeholder text.
        kept << name;
    }

    void expect_cleaned(const char* what) {
        SCOPED_TRACE(what);
        // Comparing the whole listing catches both mistakes at once: a leftover still present and
        // a kept file gone.
        QStringList expected = kept;
        expected.sort();
        QStringList entries = folder_entries(dir.path());
        EXPECT_EQ(entries, expected);
        // The link points at this file, so its content shows that nothing was deleted or written
        // through the link.
        EXPECT_EQ(file_bytes(outside), "not ours");
    }
};

TEST(SaveLeftovers, SavingAndOpeningRemoveOnlyLeftoversOfEndedProcesses) {
    {
        LeftoverFolder folder;
        std::unique_ptr<RasterProject> p = RasterProject::load(folder.target);
        folder.expect_cleaned("opened");
    }
    {
        // Each block builds a new fixture, because the cleaning under test uses up the leftovers.
        LeftoverFolder folder;
        RasterProject p(64, 48);
        p.save(folder.target);
        folder.expect_cleaned("saved");
        EXPECT_NO_THROW(RasterProject::load(folder.target));
    }
    {
        // The first save into a folder cleans it too.
        LeftoverFolder folder;
        ASSERT_TRUE(QFile::remove(folder.target));
        ASSERT_TRUE(QFile::remove(folder.dir.file(folder.name + ".bak")));
        // With no earlier project to set aside, a first save makes no backup, so none is expected.
        folder.kept.removeAll(folder.name + ".bak");
        RasterProject p(64, 48);
        p.save(folder.target);
        folder.expect_cleaned("first save");
    }
}

// Sets the immutable flag on a file for the fixture's life.
class Immutable {
public:
    explicit Immutable(const QString& path) : _path(QFile::encodeName(path)) { _set = change(true); }
    ~Immutable() {
        // The flag is cleared only if this object set it. A file still immutable could not be
        // deleted with its temporary folder.
        if (_set) change(false);
    }
    bool set() const { return _set; }

private:
    bool change(bool on) {
        // Read access is enough for both calls, and an immutable file could not be opened for
        // writing to clear the flag again.
        const int fd = ::open(_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        // The current flags are read first so that only the immutable bit changes.
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QByteArray _path;
    bool _set = false;
};

TEST(SaveLeftovers, ALeftoverThatCannotBeRemovedFailsNeitherSaveNorOpening) {
    test::TempDir dir;
    const QString target = dir.file("scene.ombrevale2d");
    const QString stuck = dir.file(save_temporary_name("scene.ombrevale2d", dead_pid(), UUID));
    const QString loose = dir.file(save_temporary_name("scene.ombrevale2d", dead_pid(), QString(UUID).replace('a', '9')));
    put_file_bytes(stuck, "leftover");
    put_file_bytes(loose, "leftover");
    // Declared after dir, so it is destroyed first and the file is removable again when the folder
    // goes.
    Immutable lock(stuck);
    if (!lock.set()) GTEST_SKIP() << "this file system or user cannot make a file immutable";
    RasterProject p(64, 48);
    draw(p, 1, p.layers.front()->id, Qt::blue, QRect(0, 0, 9, 9));
    EXPECT_NO_THROW(p.save(target));
    // A cleared modified flag shows that the save counted as complete despite the stuck file.
    EXPECT_FALSE(p.modified);
    EXPECT_TRUE(QFile::exists(stuck));
    // One failed removal must not stop the cleaning of the other leftovers.
    EXPECT_FALSE(QFile::exists(loose));
    // The save has just removed this file, so it is put back to give the opening something to
    // clear.
    put_file_bytes(loose, "leftover");
    EXPECT_NO_THROW(RasterProject::load(target));
    EXPECT_TRUE(QFile::exists(stuck));
    EXPECT_FALSE(QFile::exists(loose));
}

}  // namespace
}  // namespace ov
