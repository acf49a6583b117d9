#pragma once
// Project files for the gallery tests: archives written with libzip into a
// temporary folder, settings in an INI file there, and HOME and the cache
// location pointed at another temporary folder.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSettings>
#include <QSize>
#include <QString>
#include <map>
#include <memory>

#include "core/json_util.h"
#include "support/dialog_seam_fake.h"
#include "support/image_assert.h"
#include "ui/project_manager/project_manager_dialog.h"

namespace ov::test {

QByteArray png_bytes(const QImage& image);
QByteArray solid_png(QSize size, const QColor& color);
// A valid 8-bit greyscale PNG of that size, all black: tiny on disk, far
// past the image allocation limit once decoded at full size.
QByteArray huge_greyscale_png(int width, int height);

// Rewrites the declared uncompressed size of one member, in its local header
// and in the central directory.
void patch_declared_size(const QString& zip_path, const QString& member, quint32 size);

// Seconds relative to now: negative is in the past.
void set_mtime(const QString& path, int seconds_from_now);

// A raster layer record holding the given keys.
Json raster_layer(const QString& id, std::initializer_list<int> keys);

class GalleryTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Writes an archive with project.json (compact dump of meta) and members.
    QString write_project(const QString& relative, const Json& meta,
                          const std::map<QString, QByteArray>& members = {});
    void set_recent(const QStringList& paths) { settings->setValue(QStringLiteral("recentProjects"), paths); }
    void set_folders(const QStringList& paths) { settings->setValue(QStringLiteral("projectFolders"), paths); }
    std::unique_ptr<ProjectManagerDialog> make_dialog(DialogSeam* dialogs);
    std::unique_ptr<ProjectManagerDialog> make_dialog() { return make_dialog(&seam); }

    TempDir projects;
    TempDir home;
    FakeDialogSeam seam;
    std::unique_ptr<QSettings> settings;

private:
    QByteArray _saved_home;
    QByteArray _saved_cache;
};

// Calls the timer's slot until the queue is empty.
void load_all_thumbnails(ProjectManagerDialog& dialog);
// The card's picture at its full size.
QImage card_picture(const ProjectManagerDialog& dialog, int row);
// The card texts, paths and count in display order.
QStringList card_paths(const ProjectManagerDialog& dialog);

}  // namespace ov::test
