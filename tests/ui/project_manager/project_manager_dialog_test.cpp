// The gallery dialog over fixture trees: cards, summary, selection, search,
// thumbnails one per timer call with their cache files, the buttons and the
// card menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include "gallery_fixture.h"
#include "support/zip_fixture.h"
#include "ui/main_window/app_context.h"

namespace {

using ov::Json;
using ov::ProjectManagerDialog;
using ov::test::GalleryTest;

// Receives the URLs the desktop would open.
class UrlSink : public QObject {
    Q_OBJECT
public:
    // Kept in order of arrival, so a test can tell which action asked for which URL.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices invokes this by the method name given to setUrlHandler, so it must stay a
    // slot called "open" that takes one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Finds a button by its exact visible text, so changing a label in the dialog fails the tests that
// press it. ADD_FAILURE is used because the ASSERT macros only compile in functions returning
// void.
QPushButton* button(QWidget& root, const char* text) {
    for (QPushButton* b : root.findChildren<QPushButton*>()) {
        if (b->text() == QLatin1String(text)) return b;
    }
    ADD_FAILURE() << "no button " << text;
    return nullptr;
}

// Builds the smallest project metadata the tests need. Without a name the projectName key is
// absent altogether, and frames and layers are never set, so the dialog has to supply its own
// defaults for them.
Json meta_of(int width, int height, const char* name = nullptr) {
    Json meta = Json::object();
    if (name) meta["projectName"] = name;
    meta["width"] = width;
    meta["height"] = height;
    meta["fps"] = 24;
    return meta;
}

// Selects by path because the dialog sorts its cards, so a row number can't be told from the order
// of the recent list. A failed ASSERT here leaves only this helper, not the calling test.
void select(ProjectManagerDialog& dialog, const QString& path) {
    const QStringList paths = ov::test::card_paths(dialog);
    ASSERT_TRUE(paths.contains(path)) << path.toStdString();
    dialog.gallery->setCurrentRow(int(paths.indexOf(path)));
}

class Gallery : public GalleryTest {
protected:
    // The application context is reset before the base fixture is torn down. It is a process-wide
    // instance, so state left in it could carry over into the next test.
    void TearDown() override {
        ov::AppContext::instance().reset();
        GalleryTest::TearDown();
    }
};

TEST_F(Gallery, EmptyGallery) {
    auto dialog = make_dialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ombrevale 2D Project Gallery"));
    EXPECT_EQ(dialog->size(), QSize(1120, 700));
    EXPECT_EQ(dialog->minimumSize(), QSize(760, 480));
    EXPECT_EQ(dialog->gallery->objectName(), QStringLiteral("projectGallery"));
    EXPECT_EQ(dialog->gallery->iconSize(), QSize(272, 164));
    EXPECT_EQ(dialog->gallery->gridSize(), QSize(300, 228));
    EXPECT_EQ(dialog->search->placeholderText(), QStringLiteral("Search projects"));
    // The default button of a QDialog is the one that Enter presses.
    EXPECT_TRUE(button(*dialog, "+ New Project")->isDefault());
    EXPECT_EQ(dialog->gallery->count(), 0);
    EXPECT_EQ(dialog->summary->text(), QStringLiteral("0 projects"));
    // The cache directory must lie under the fixture's home, so that test runs don't write to the
    // user's real cache. It exists as soon as the dialog is built, even with nothing to store in
    // it.
    EXPECT_TRUE(dialog->_cache_dir.startsWith(home.path()));
    EXPECT_TRUE(dialog->_cache_dir.endsWith(QStringLiteral("/project_gallery")));
    EXPECT_TRUE(QDir(dialog->_cache_dir).exists());

    // The spy only counts signals emitted after it is attached, so it has to exist before the
    // click.
    QSignalSpy opened(dialog.get(), &ProjectManagerDialog::open_requested);
    button(*dialog, "Open Project")->click();
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("Project Gallery"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("Select an existing project file."));
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(opened.count(), 0);
    EXPECT_NE(dialog->result(), QDialog::Accepted);

    // With no current card, both actions must do nothing. Checking that the recentProjects key is
    // absent is stricter than checking for an empty list, since it shows that nothing was written
    // back.
    button(*dialog, "Open Folder")->click();
    dialog->_remove_from_recent();
    EXPECT_TRUE(seam.of_kind(QStringLiteral("open_url")).empty());
    EXPECT_FALSE(settings->contains(QStringLiteral("recentProjects")));
}

// The shared project is reachable both from the recent list and from the folder scan but must give
// one card. Existing files come newest first, so -50 precedes -100, and the missing file goes last
// although it heads the recent list.
TEST_F(Gallery, RecentAndFolderProjectsMakeOneCardEach) {
    const QString folder = projects.file(QStringLiteral("library"));
    const QString shared = write_project(QStringLiteral("library/shared.ombrevale2d"), meta_of(1920, 1080, "Shared"));
    const QString only_folder = write_project(QStringLiteral("library/sub/folder.ombrevale2d"), meta_of(800, 600));
    const QString missing = projects.file(QStringLiteral("missing.ombrevale2d"));
    ov::test::set_mtime(shared, -100);
    ov::test::set_mtime(only_folder, -50);
    set_recent({missing, shared});
    set_folders({folder});

    auto dialog = make_dialog();
    EXPECT_EQ(ov::test::card_paths(*dialog), (QStringList{only_folder, shared, missing}));
    EXPECT_EQ(dialog->summary->text(), QStringLiteral("3 projects"));
    const QListWidgetItem* shared_card = dialog->gallery->item(1);
    EXPECT_EQ(shared_card->text(), QStringLiteral("Shared"));
    EXPECT_EQ(shared_card->sizeHint(), QSize(300, 228));
    EXPECT_EQ(shared_card->textAlignment(), int(Qt::AlignHCenter | Qt::AlignTop));
    // The metadata holds neither frames nor layers, so "Frames 1-1" and "0 layers" are the
    // defaults. Only the start of the tooltip is compared, which leaves the text after it free to
    // change.
    EXPECT_TRUE(shared_card->toolTip().startsWith(QStringLiteral("Shared\n1920 × 1080  •  24 FPS  •  Frames 1-1\n0 layers")));
    const QListWidgetItem* missing_card = dialog->gallery->item(2);
    // A missing file is marked by an explicit grey text colour. The existing project's card below
    // has no brush of its own, so the view's palette decides its colour.
    EXPECT_EQ(missing_card->foreground().color(), QColor(0x8E, 0x98, 0xA5));
    EXPECT_EQ(missing_card->text(), QStringLiteral("missing"));
    EXPECT_FALSE(shared_card->foreground().style() != Qt::NoBrush);
    // The expected picture is built through the dialog's own steps, from metadata to placeholder
    // to card icon, so the check holds when the placeholder's design changes.
    EXPECT_IMAGES_EQ(
        ProjectManagerDialog::_card_icon(ProjectManagerDialog::_placeholder(ProjectManagerDialog::_metadata(missing))),
        ov::test::card_picture(*dialog, 2));
    // With no earlier selection to restore, the first card becomes current.
    EXPECT_EQ(dialog->gallery->currentRow(), 0);
    // The missing file gets no thumbnail job.
    ASSERT_EQ(dialog->_thumbnail_queue.size(), 2u);
    // Jobs are queued in card order, so the topmost cards get their pictures first. Each job
    // carries the metadata record already read for its card.
    EXPECT_EQ(dialog->_thumbnail_queue[0].path, only_folder);
    EXPECT_EQ(dialog->_thumbnail_queue[1].path, shared);
    EXPECT_EQ(dialog->_thumbnail_queue[1].record.name, QStringLiteral("Shared"));
}

TEST_F(Gallery, SummaryCountsCards) {
    const QString one = write_project(QStringLiteral("one.ombrevale2d"), meta_of(640, 480));
    // A single stored text counts as a list of one.
    settings->setValue(QStringLiteral("recentProjects"), one);
    auto dialog = make_dialog();
    EXPECT_EQ(dialog->summary->text(), QStringLiteral("1 project"));
    set_recent({one, write_project(QStringLiteral("two.ombrevale2d"), meta_of(640, 480))});
    // The settings changed after the dialog was built, and refresh() reads them again.
    dialog->refresh();
    EXPECT_EQ(dialog->summary->text(), QStringLiteral("2 projects"));
}

TEST_F(Gallery, SearchFiltersAndKeepsTheSelection) {
    const QString full_hd = write_project(QStringLiteral("alpha.ombrevale2d"), meta_of(1920, 1080, "Alpha"));
    const QString hd = write_project(QStringLiteral("beta.ombrevale2d"), meta_of(1280, 720, "Beta"));
    // The name contains 1920 while the size does not. Together with the 1920 × 1080 project this
    // shows that one search text is matched against both names and dimensions.
    const QString square = write_project(QStringLiteral("gamma.ombrevale2d"), meta_of(1080, 1080, "Gamma 1920s"));
    ov::test::set_mtime(full_hd, -300);
    ov::test::set_mtime(hd, -200);
    ov::test::set_mtime(square, -100);
    set_recent({full_hd, hd, square});
    auto dialog = make_dialog();
    ASSERT_EQ(ov::test::card_paths(*dialog), (QStringList{square, hd, full_hd}));
    select(*dialog, full_hd);

    dialog->search->setText(QStringLiteral("1920"));
    EXPECT_EQ(ov::test::card_paths(*dialog), (QStringList{square, full_hd}));
    // The selection follows the path, not the row: full_hd was in row 2 before the filter and is
    // in row 1 after it.
    EXPECT_EQ(dialog->gallery->currentItem()->data(Qt::UserRole).toString(), full_hd);
    // Surrounding blanks and letter case are ignored.
    dialog->search->setText(QStringLiteral("  BETA "));
    EXPECT_EQ(ov::test::card_paths(*dialog), QStringList{hd});
    dialog->search->setText(QStringLiteral("no such project"));
    EXPECT_EQ(dialog->gallery->count(), 0);
    // The summary counts the cards shown, not the projects known.
    EXPECT_EQ(dialog->summary->text(), QStringLiteral("0 projects"));

    dialog->search->setText(QStringLiteral("1920"));
    // The empty result left no current card, so the project is selected again before the filter is
    // cleared. Clearing it then has to bring the selection back to row 2 instead of falling to the
    // first card.
    select(*dialog, full_hd);
    dialog->search->clear();
    EXPECT_EQ(dialog->gallery->count(), 3);
    EXPECT_EQ(dialog->gallery->currentItem()->data(Qt::UserRole).toString(), full_hd);
    button(*dialog, "Refresh")->click();
    EXPECT_EQ(dialog->gallery->currentItem()->data(Qt::UserRole).toString(), full_hd);
}

TEST_F(Gallery, ThumbnailsLoadOnePerTimerCallAndAreCached) {
    const QString red = write_project(QStringLiteral("red.ombrevale2d"), meta_of(100, 50),
                                      {{QStringLiteral("thumbnail.png"), ov::test::solid_png({100, 50}, Qt::red)}});
    const QString green = write_project(QStringLiteral("green.ombrevale2d"), meta_of(100, 50),
                                        {{QStringLiteral("thumbnail.png"), ov::test::solid_png({100, 50}, Qt::green)}});
    // Moves red behind green, which keeps its fresh write time: green is row 0 and red is row 1
    // throughout this test.
    ov::test::set_mtime(red, -10);
    set_recent({red, green});
    auto dialog = make_dialog();
    // Both projects have identical metadata and no name, so the placeholder taken from row 0 also
    // serves as the expected picture for row 1.
    const QImage placeholder = ov::test::card_picture(*dialog, 0);

    QTimer* timer = dialog->_thumbnail_timer;
    // The timer is armed but can't fire, because the test doesn't run the event loop here. Calling
    // _load_next_thumbnail() by hand makes each step observable.
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 0);

    dialog->_load_next_thumbnail();
    // Pixel (136, 82) is the centre of the 272 × 164 icon, which the thumbnail covers even if its
    // proportions leave margins at the edges.
    EXPECT_EQ(ov::test::card_picture(*dialog, 0).pixelColor(136, 82), QColor(Qt::green));
    EXPECT_EQ(ov::test::card_picture(*dialog, 1), placeholder) << "one archive per call";
    EXPECT_TRUE(timer->isActive());
    // One job is left, so the call has rearmed the timer, now with a 1 ms pause instead of 0.
    EXPECT_EQ(timer->interval(), 1);

    dialog->_load_next_thumbnail();
    EXPECT_EQ(ov::test::card_picture(*dialog, 1).pixelColor(136, 82), QColor(Qt::red));
    // The queue is empty after the second job, so the timer is not started again.
    EXPECT_FALSE(timer->isActive());
    dialog->_load_next_thumbnail();  // nothing queued

    const QString red_cache = dialog->_cache_file(red);
    ASSERT_TRUE(QFile::exists(red_cache));
    EXPECT_EQ(QImage(red_cache).pixelColor(5, 5), QColor(Qt::red));
    // The cache holds the thumbnail at its archive size, not the scaled card picture.
    EXPECT_EQ(QImage(red_cache).size(), QSize(100, 50));

    // A later dialog takes the cache file while the project is unchanged.
    QImage blue(100, 50, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    // Blue occurs in neither archive, so a blue card can only have come from this file.
    ASSERT_TRUE(blue.save(red_cache, "PNG"));
    auto again = make_dialog();
    ov::test::load_all_thumbnails(*again);
    EXPECT_EQ(ov::test::card_picture(*again, 1).pixelColor(136, 82), QColor(Qt::blue));

    // A touched file gets a new cache file; the old one stays.
    ov::test::set_mtime(red, -5);
    auto touched = make_dialog();
    ov::test::load_all_thumbnails(*touched);
    // The name must be asked for again after the time change, because _cache_file() depends on the
    // project's modification time as well as its path.
    const QString new_cache = touched->_cache_file(red);
    EXPECT_NE(new_cache, red_cache);
    EXPECT_TRUE(QFile::exists(new_cache));
    EXPECT_TRUE(QFile::exists(red_cache));
    EXPECT_EQ(ov::test::card_picture(*touched, 1).pixelColor(136, 82), QColor(Qt::red));
}

TEST_F(Gallery, RefreshDropsTheOlderQueue) {
    const QString a = write_project(QStringLiteral("a.ombrevale2d"), meta_of(100, 50),
                                    {{QStringLiteral("thumbnail.png"), ov::test::solid_png({100, 50}, Qt::red)}});
    set_recent({a});
    auto dialog = make_dialog();
    const quint64 first = dialog->_thumbnail_generation;
    // A copy taken before the refresh, so its job still carries the first generation number.
    auto stale = dialog->_thumbnail_queue;
    dialog->refresh();
    EXPECT_EQ(dialog->_thumbnail_generation, first + 1);
    // A job of the older generation is never applied.
    dialog->_thumbnail_queue = stale;
    dialog->_load_next_thumbnail();
    // The centre shows the placeholder's dark colour instead of the thumbnail's red. The stale job
    // must not leave a cache file either.
    EXPECT_EQ(ov::test::card_picture(*dialog, 0).pixelColor(136, 82), QColor(0x25, 0x2B, 0x34));
    EXPECT_FALSE(QFile::exists(dialog->_cache_file(a)));
}

// Covers three kinds of bad input: a picture of 9000 × 9000, which is 81 million pixels, an
// archive whose project.json doesn't parse, and a file that is no archive at all.
TEST_F(Gallery, DamagedFilesKeepThePlaceholder) {
    Json huge_meta = meta_of(300, 300);
    huge_meta["transparentBackground"] = true;
    // The layer gives the project a frame to draw, and that frame is the same huge picture.
    // Falling back from the thumbnail to a frame preview therefore can't succeed either.
    huge_meta["layers"] = Json::array({ov::test::raster_layer(QStringLiteral("ink"), {1})});
    const QByteArray huge = ov::test::huge_greyscale_png(9000, 9000);
    const QString huge_png = write_project(QStringLiteral("huge.ombrevale2d"), huge_meta,
                                           {{QStringLiteral("thumbnail.png"), huge},
                                            {QStringLiteral("frames/1/ink.png"), huge}});
    const QString broken = projects.file(QStringLiteral("broken.ombrevale2d"));
    ov::test::write_zip(broken, {{QStringLiteral("project.json"), QByteArray("{oops")}});
    const QString plain = projects.file(QStringLiteral("plain.ombrevale2d"));
    {
        // The inner scope closes the file, which flushes its text to disk before the dialog reads
        // it.
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a zip");
    }
    set_recent({huge_png, broken, plain});
    auto dialog = make_dialog();
    ASSERT_EQ(dialog->gallery->count(), 3);
    std::vector<QImage> before;
    for (int row = 0; row < 3; ++row) before.push_back(ov::test::card_picture(*dialog, row));
    ov::test::load_all_thumbnails(*dialog);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(dialog->gallery->item(row)->text().toStdString());
        EXPECT_EQ(ov::test::card_picture(*dialog, row), before[size_t(row)]);
        // A failed load must not leave a cache file behind.
        EXPECT_FALSE(QFile::exists(dialog->_cache_file(ov::test::card_paths(*dialog)[row])));
    }
    // The broken archive's card keeps its file-based name and question marks.
    const QListWidgetItem* broken_card = dialog->gallery->item(int(ov::test::card_paths(*dialog).indexOf(broken)));
    EXPECT_EQ(broken_card->text(), QStringLiteral("broken"));
    EXPECT_TRUE(broken_card->toolTip().contains(QStringLiteral("? × ?  •  ? FPS  •  Frames ?-?")));
}

TEST_F(Gallery, ArchiveWithoutThumbnailShowsAFramePreview) {
    Json meta = meta_of(272, 164);
    meta["layers"] = Json::array({ov::test::raster_layer(QStringLiteral("ink"), {1})});
    // The archive has no thumbnail.png, so its picture has to be drawn from the layer image of
    // frame 1. The project is found by the folder scan, which must therefore accept the lite
    // extension too.
    const QString path = write_project(QStringLiteral("legacy.ombrevale2dlite"), meta,
                                       {{QStringLiteral("frames/1/ink.png"), ov::test::solid_png({272, 164}, Qt::magenta)}});
    set_folders({projects.path()});
    auto dialog = make_dialog();
    ASSERT_EQ(ov::test::card_paths(*dialog), QStringList{path});
    ov::test::load_all_thumbnails(*dialog);
    EXPECT_EQ(ov::test::card_picture(*dialog, 0).pixelColor(136, 82), QColor(Qt::magenta));
    // A picture drawn from a frame is cached just like a stored thumbnail.
    EXPECT_TRUE(QFile::exists(dialog->_cache_file(path)));
}

TEST_F(Gallery, OpenAndNewRequests) {
    const QString path = write_project(QStringLiteral("walk.ombrevale2d"), meta_of(640, 480));
    const QString missing = projects.file(QStringLiteral("gone.ombrevale2d"));
    set_recent({path, missing});

    struct Case {
        const char* name;
        std::function<void(ProjectManagerDialog&)> act;
    };
    const Case opens[] = {
        {"Open Project button", [](ProjectManagerDialog& d) { button(d, "Open Project")->click(); }},
        {"double-click", [](ProjectManagerDialog& d) { Q_EMIT d.gallery->itemDoubleClicked(d.gallery->item(0)); }},
        {"menu", [](ProjectManagerDialog& d) { d._card_menu()->actions().at(0)->trigger(); }},
    };
    for (const Case& c : opens) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case starts with an unaccepted result and a spy count of zero.
        auto dialog = make_dialog();
        QSignalSpy opened(dialog.get(), &ProjectManagerDialog::open_requested);
        select(*dialog, path);
        c.act(*dialog);
        ASSERT_EQ(opened.count(), 1);
        EXPECT_EQ(opened[0][0].toString(), path);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }

    auto dialog = make_dialog();
    QSignalSpy opened(dialog.get(), &ProjectManagerDialog::open_requested);
    select(*dialog, missing);
    button(*dialog, "Open Project")->click();
    EXPECT_EQ(opened.count(), 0);
    // The dialogs share one seam, so a single message in total also shows that the three
    // successful opens displayed none.
    EXPECT_EQ(seam.of_kind(QStringLiteral("message")).size(), 1u);

    QSignalSpy created(dialog.get(), &ProjectManagerDialog::new_requested);
    // The missing project is still selected, which must not hinder starting a new one.
    button(*dialog, "+ New Project")->click();
    EXPECT_EQ(created.count(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);

    auto closing = make_dialog();
    button(*closing, "Close")->click();
    EXPECT_EQ(closing->result(), QDialog::Rejected);
}

TEST_F(Gallery, CardMenuEntries) {
    auto dialog = make_dialog();
    const auto menu = dialog->_card_menu();
    QStringList texts;
    // Separators are actions too and take up an index. Other tests trigger entries by position,
    // with 0 to open, 1 for the folder and 3 to remove, so this order has to hold for them as
    // well.
    for (const QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Open Project"), QStringLiteral("Open Folder"), QStringLiteral("-"),
                                  QStringLiteral("Remove from Recent Projects")}));
}

TEST_F(Gallery, OpenFolderAsksTheDesktop) {
    const QString path = write_project(QStringLiteral("place/walk.ombrevale2d"), meta_of(640, 480));
    set_recent({path});
    UrlSink sink;
    // The handler is process-wide and takes over every file: URL, so no real file manager opens
    // during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    {
        // No seam given: the process-wide one, which asks Qt's desktop services.
        auto dialog = make_dialog(nullptr);
        button(*dialog, "Open Folder")->click();
        dialog->_card_menu()->actions().at(1)->trigger();
    }
    // Unregistered before the first ASSERT, because a failed ASSERT returns at once and would
    // leave the handler pointing at the destroyed sink.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(sink.urls.size(), 2);
    // The URL names the directory that holds the project, not the project file. The button and the
    // menu entry must give the same one.
    EXPECT_EQ(sink.urls[0], QUrl::fromLocalFile(projects.file(QStringLiteral("place"))));
    EXPECT_EQ(sink.urls[1], sink.urls[0]);
}

TEST_F(Gallery, RemoveFromRecentLeavesFolderCards) {
    const QString folder = projects.file(QStringLiteral("library"));
    const QString scanned = write_project(QStringLiteral("library/scanned.ombrevale2d"), meta_of(640, 480));
    const QString recent_only = write_project(QStringLiteral("recent.ombrevale2d"), meta_of(640, 480));
    const QString other = write_project(QStringLiteral("other.ombrevale2d"), meta_of(640, 480));
    // The double slash spells the scanned file's path differently. It must still merge with the
    // folder's card, giving three cards in all, and be recognised when that card is removed from
    // the recent list.
    set_recent({recent_only, projects.file(QStringLiteral("library//scanned.ombrevale2d")), other});
    set_folders({folder});
    auto dialog = make_dialog();
    ASSERT_EQ(dialog->gallery->count(), 3);

    select(*dialog, scanned);
    dialog->_card_menu()->actions().at(3)->trigger();
    EXPECT_EQ(settings->value(QStringLiteral("recentProjects")).toStringList(), (QStringList{recent_only, other}));
    // The card stays because the folder scan still finds the file; only the recent entry is gone.
    EXPECT_TRUE(ov::test::card_paths(*dialog).contains(scanned));

    select(*dialog, recent_only);
    dialog->_remove_from_recent();
    EXPECT_EQ(settings->value(QStringLiteral("recentProjects")).toStringList(), QStringList{other});
    // This project lies outside the stored folder, so the recent list was the only source of its
    // card.
    EXPECT_FALSE(ov::test::card_paths(*dialog).contains(recent_only));
    EXPECT_EQ(dialog->gallery->count(), 2);
}

TEST_F(Gallery, RemoveMissingKeepsExistingFilesInOrder) {
    const QString a = write_project(QStringLiteral("a.ombrevale2d"), meta_of(640, 480));
    const QString b = write_project(QStringLiteral("b.ombrevale2d"), meta_of(640, 480));
    // The list includes a directory, which gets a card but doesn't count as an existing project
    // file. Of the five entries only b and a survive, in their stored order.
    set_recent({projects.file(QStringLiteral("gone1.ombrevale2d")), b, projects.path(), a,
                projects.file(QStringLiteral("gone2.ombrevale2d"))});
    auto dialog = make_dialog();
    EXPECT_EQ(dialog->gallery->count(), 5);
    button(*dialog, "Remove Missing")->click();
    EXPECT_EQ(settings->value(QStringLiteral("recentProjects")).toStringList(), (QStringList{b, a}));
    EXPECT_EQ(dialog->gallery->count(), 2);
}

TEST_F(Gallery, AddProjectFolderStoresEachFolderOnce) {
    const QString folder = projects.file(QStringLiteral("library"));
    const QString inside = write_project(QStringLiteral("library/in.ombrevale2d"), meta_of(640, 480));
    auto dialog = make_dialog();
    // The answers for three clicks in turn: a folder, an empty string as from a cancelled dialog,
    // and the same folder again. Only the first may change the settings.
    seam.directories = {folder, QString(), folder};
    for (int i = 0; i < 3; ++i) button(*dialog, "Add Project Folder")->click();
    const auto asked = seam.of_kind(QStringLiteral("directory"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Add Project Folder"));
    EXPECT_EQ(settings->value(QStringLiteral("projectFolders")).toStringList(), QStringList{folder});
    // The new folder's project appears without the test calling refresh().
    EXPECT_EQ(ov::test::card_paths(*dialog), QStringList{inside});
}

}  // namespace

#include "project_manager_dialog_test.moc"
