// Further workspace windows, the merged canvas through the clipboard, and
// pictures, images and project files dropped on the canvas.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include "core/canvas/raster_canvas.h"
#include "core/runtime_health/settings_store.h"
#include "ui/main_window/files_fixture.h"
#include "ui/main_window/workspace_rules.h"

namespace ov::test {
namespace {

// ---- Pure placement rules -------------------------------------------------------------

TEST(TransferPlacement, InsertedPicturesShrinkToNinetyFivePercentOnly) {
    // The limit is 95 % of each canvas side, which for 1280 x 720 is 1216 x 684. A larger picture
    // is scaled down in proportion until both sides fit; a smaller one is never enlarged.
    struct Case {
        const char* name;
        QSize picture;
        QSize canvas;
        QSize size;
    };
    // In the tall case the height decides: 684 / 1000 = 0.684, and 100 x 0.684 = 68.4 is cut to
    // 68. In the first case both sides give the same factor, 1216 / 1920 = 684 / 1080.
    const Case cases[] = {
        {"FullHdIntoHd", {1920, 1080}, {1280, 720}, {1216, 684}},
        {"SmallerKeepsItsSize", {200, 100}, {1280, 720}, {200, 100}},
        {"ExactlyAtTheLimit", {1216, 684}, {1280, 720}, {1216, 684}},
        {"TallLimitedByHeight", {100, 1000}, {1280, 720}, {68, 684}},
        // 95 % of 64 is 60.8, rounded down.
        {"LimitRoundedDown", {64, 64}, {64, 64}, {60, 60}},
    };
    for (const Case& c : cases) EXPECT_EQ(inserted_picture_size(c.picture, c.canvas), c.size) << c.name;
}

TEST(TransferPlacement, PositionsKeepTheirFractions) {
    // Without a point the picture is centred on the canvas: (200 - 101) / 2 = 49.5 and (100 - 51)
    // / 2 = 24.5.
    EXPECT_EQ(inserted_picture_position({101, 51}, {200, 100}, std::nullopt), QPointF(49.5, 24.5));
    // With a point the picture is centred on it: 10 - 50.5 = -40.5 and 10 - 25.5 = -15.5. Negative
    // positions are allowed, so a picture may reach over the canvas edge.
    EXPECT_EQ(inserted_picture_position({101, 51}, {200, 100}, QPointF(10, 10)), QPointF(-40.5, -15.5));
    // Each step of the cascade moves 24 pixels right and down, so index 2 adds 48 to both
    // coordinates and index 0 stays on the drop point.
    EXPECT_EQ(cascaded_drop_point(QPointF(10.5, 20), 2), QPointF(58.5, 68));
}

// Imports differ from inserted pictures in two ways: they use the full canvas and not 95 % of it,
// and they are enlarged as well as reduced.
TEST(TransferPlacement, ImportsFitTheCanvasAndRoundTheCornerDown) {
    EXPECT_EQ(imported_image_size({100, 50}, {1920, 1080}), QSize(1920, 960));
    EXPECT_EQ(imported_image_position({1920, 960}, {1920, 1080}), QPoint(0, 60));
    // The smaller factor wins: 3840 / 6000 = 0.64 but 2160 / 4000 = 0.54, so the result is 3240 x
    // 2160.
    EXPECT_EQ(imported_image_size({6000, 4000}, {3840, 2160}), QSize(3240, 2160));
    // The exact corner would be (49.5, 24.5); an import is placed on whole pixels, and the halves
    // are dropped.
    EXPECT_EQ(imported_image_position({101, 51}, {200, 100}), QPoint(49, 24));
}

TEST(TransferNames, BaseNamesFallbacksAndProjectFiles) {
    EXPECT_EQ(file_base_name(QStringLiteral("/a/photo.jpg"), QStringLiteral("X")), QStringLiteral("photo"));
    // Nothing stands before the suffix here, so the fallback is used and the layer does not end up
    // without a name.
    EXPECT_EQ(file_base_name(QStringLiteral("/a/.png"), QStringLiteral("X")), QStringLiteral("X"));
    EXPECT_EQ(imported_layer_name(QStringLiteral("/a/") + QString(80, QLatin1Char('n')) + QStringLiteral(".png"),
                                  QStringLiteral("X")),
              QString(64, QLatin1Char('n')));
    // The suffix is compared without regard to case, and only the last one counts: a project
    // suffix followed by .png is an image.
    EXPECT_TRUE(is_project_file(QStringLiteral("/a/b.OmbreVale2D")));
    EXPECT_TRUE(is_project_file(QStringLiteral("/a/b.ombrevale2dlite")));
    EXPECT_FALSE(is_project_file(QStringLiteral("/a/b.ombrevale2d.png")));
    EXPECT_EQ(audio_display_name(QStringLiteral("/a/b/tone.wav")), QStringLiteral("tone.wav"));
    // A path that ends in a slash has no file name, so the whole path is shown in its place.
    EXPECT_EQ(audio_display_name(QStringLiteral("/a/b/")), QStringLiteral("/a/b/"));
}

// ---- Windows ---------------------------------------------------------------------------

TEST_F(FilesWindowTest, FurtherWindowsJoinTheListAndLeaveItWhenDestroyed) {
    w()._new_workspace_window();
    ASSERT_EQ(spawned().size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("Opened a new Ombrevale 2D workspace window"));
    MainWindow* other = spawned().front();
    // Without a parent the new window does not close or die with the one that opened it. It also
    // means that nobody deletes it here but the test.
    EXPECT_EQ(other->parent(), nullptr);
    EXPECT_NE(other->project.get(), w().project.get());
    delete other;
    EXPECT_TRUE(spawned().empty());
    // The shared list also holds the asking window, which spawned() leaves out. One entry is
    // therefore right although spawned() is empty.
    EXPECT_EQ(AppContext::instance()._ombrevale_workspace_windows.size(), 1);
}

TEST_F(FilesWindowTest, ImageOpenedInANewWindowIsCutOrPaddedAndNotRemembered) {
    struct Case {
        const char* name;
        QSize image;
        QSize scene;
    };
    // Each scene side is held between 64 and 4096: the wide image loses its last 1904 columns, and
    // the tiny one gets empty space to the right and below.
    const Case cases[] = {{"wide.png", {6000, 3000}, {4096, 3000}}, {"tiny.png", {32, 32}, {64, 64}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The left part red, anything past 4096 pixels blue.
        QImage image = filled_image(c.image.width(), c.image.height(), Qt::red);
        // The blue part tells cutting from scaling: had the picture been scaled to 4096 columns,
        // its last column would be blue and not red.
        if (c.image.width() > 4096) {
            // The painter lives only in this block, so it has finished with the image before the
            // file is written.
            QPainter painter(&image);
            painter.fillRect(QRect(4096, 0, c.image.width() - 4096, c.image.height()), Qt::blue);
        }
        fake->file_names.push_back(write_image(QString::fromLatin1(c.name), image));
        const std::size_t before = spawned().size();
        w()._open_in_new_workspace_window();
        ASSERT_EQ(spawned().size(), before + 1);
        MainWindow& opened = *spawned().back();
        RasterProject& other = *opened.project;
        EXPECT_EQ(QSize(other.width, other.height), c.scene);
        // The picture has no frame rate of its own, so the scene takes that of the asking window.
        EXPECT_EQ(other.fps, scene().fps);
        ASSERT_EQ(other.layers.size(), 1u);
        EXPECT_EQ(other.layers[0]->name, file_base_name(QString::fromLatin1(c.name), QString()));
        EXPECT_TRUE(other.modified);
        const QImage drawing = *other.decode(1, other.layers[0]->id);
        // boundedTo takes the smaller value of each side: 4096 x 3000 for the wide image and 32 x
        // 32 for the tiny one. Both start at the corner, not in the middle.
        EXPECT_EQ(alpha_bounds(drawing), QRect(QPoint(0, 0), c.image.boundedTo(c.scene)));
        EXPECT_EQ(drawing.pixelColor(c.image.boundedTo(c.scene).width() - 1, 0), QColor(Qt::red));
        EXPECT_EQ(status_of(opened), QStringLiteral("Opened %1").arg(QString::fromLatin1(c.name)));
    }
    // An image opened this way is a new scene without a project file, so it must not appear among
    // the recent projects.
    EXPECT_TRUE(read_text_list_setting(*w().settings, QStringLiteral("recentProjects")).isEmpty());
    EXPECT_EQ(fake->of_kind(QStringLiteral("open_file")).front().title, QStringLiteral("Open in New Workspace Window"));
    EXPECT_EQ(fake->of_kind(QStringLiteral("open_file")).front().filter,
              QStringLiteral("Ombrevale 2D (*.ombrevale2d *.ombrevale2dlite);;"
                             "Images (*.png *.jpg *.jpeg *.bmp *.tif *.tiff *.webp)"));
}

TEST_F(FilesWindowTest, OpenInANewWindowReportsUnreadableFilesInBoxes) {
    // Two names are queued, one for each call below, and are used in this order. The suffix
    // decides how a file is read, so the first fails as an image and the second as a project.
    fake->file_names.push_back(write_file(QStringLiteral("broken.png"), QByteArray("not an image")));
    fake->file_names.push_back(write_file(QStringLiteral("broken.ombrevale2d"), QByteArray("not an archive")));
    w()._open_in_new_workspace_window();
    w()._open_in_new_workspace_window();
    EXPECT_TRUE(spawned().empty());
    const auto messages = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(messages[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(messages[0].text, QStringLiteral("The selected image could not be opened"));
    EXPECT_EQ(messages[1].icon, QMessageBox::Critical);
    // Only the opening words are fixed, because the cause that follows depends on what went wrong
    // while reading.
    EXPECT_TRUE(messages[1].text.startsWith(QStringLiteral("Could not open project:\n"))) << messages[1].text.toStdString();
}

TEST_F(FilesWindowTest, ProjectOpenedInANewWindowIsRememberedThere) {
    const QString path = folders.path() + QStringLiteral("/scene.ombrevale2d");
    // A size unlike the default scene of 192 x 128, so the width alone shows which project the new
    // window holds.
    RasterProject saved(320, 200);
    saved.save(path);
    // Kept to compare the pointer itself: the asking window has to go on with the same project
    // object, not an equal one.
    RasterProject* own = w().project.get();
    fake->file_names.push_back(path);
    w()._open_in_new_workspace_window();
    ASSERT_EQ(spawned().size(), 1u);
    MainWindow& opened = *spawned().front();
    EXPECT_EQ(opened.project->width, 320);
    EXPECT_EQ(w().project.get(), own);
    EXPECT_EQ(status_of(opened), QStringLiteral("Opened scene.ombrevale2d"));
    EXPECT_EQ(read_text_list_setting(*opened.settings, QStringLiteral("recentProjects")),
              QStringList{normalized_project_path(path)});
}

// The copy is one picture on one layer, but it keeps the size, the end frames and the background
// of the source.
TEST_F(FilesWindowTest, DuplicateCopiesThePictureAndTheTimingFrame) {
    scene().frame_end = 48;
    // A start other than 1, to show that it is not copied: the picture of the copy lies on frame
    // 1, and so its playback begins there, while the end of 40 is kept.
    scene().playback_start = 5;
    scene().playback_end = 40;
    scene().background_color = QStringLiteral("#123456");
    scene().transparent_background = true;
    stroke({20, 20}, {150, 100});
    // Taken before the command, as the picture that the single layer of the copy has to match.
    const QImage merged = w()._current_merged_canvas();
    w()._duplicate_merged_canvas_to_new_window();
    ASSERT_EQ(spawned().size(), 1u);
    MainWindow& opened = *spawned().front();
    RasterProject& copy = *opened.project;
    EXPECT_EQ(QSize(copy.width, copy.height), QSize(192, 128));
    EXPECT_EQ(copy.frame_end, 48);
    EXPECT_EQ(copy.playback_end, 40);
    EXPECT_EQ(copy.playback_start, 1);
    EXPECT_EQ(copy.frame_start, 1);
    EXPECT_EQ(copy.background_color, QStringLiteral("#123456"));
    EXPECT_TRUE(copy.transparent_background);
    ASSERT_EQ(copy.layers.size(), 1u);
    EXPECT_EQ(copy.layers[0]->name, QStringLiteral("Merged Canvas Copy"));
    EXPECT_IMAGES_EQ(merged, *copy.decode(1, copy.layers[0]->id));
    EXPECT_EQ(status_of(opened), QStringLiteral("Duplicated merged canvas into an independent window"));
}

TEST(MergedCanvasScene, RangeEndingBeforeFrameOneKeepsOneFrame) {
    RasterProject source(100, 80);
    // All four range values lie before frame 1. The copy always starts at 1, so an end of -10
    // taken over as it is would come before the start; it is raised to 1, which leaves a range of
    // one frame.
    source.frame_start = -40;
    source.frame_end = -10;
    source.playback_start = -30;
    source.playback_end = -20;
    const std::unique_ptr<RasterProject> copy = scene_from_merged_canvas(source, filled_image(100, 80, Qt::red));
    EXPECT_EQ(copy->frame_start, 1);
    EXPECT_EQ(copy->frame_end, 1);
    EXPECT_EQ(copy->playback_start, 1);
    EXPECT_EQ(copy->playback_end, 1);
    EXPECT_EQ(copy->current_frame, 1);
    // The picture needs a key of its own at frame 1, the only frame in the range.
    EXPECT_TRUE(copy->exact(copy->layers[0]->id, 1));
}

// ---- Clipboard ---------------------------------------------------------------------------

TEST_F(FilesWindowTest, CopyInOneWindowPasteInAnotherIsCentredAndShrunk) {
    struct Case {
        const char* name;
        QSize source;
        QRect placed;
    };
    // Both are centred in 1280 x 720. The first shrinks to 1216 x 684 and leaves margins of 32 and
    // 18; the second keeps its size and lands at (1280 - 200) / 2 = 540 and (720 - 100) / 2 = 310.
    const Case cases[] = {
        {"FullHdShrinks", {1920, 1080}, {32, 18, 1216, 684}},
        {"SmallKeepsItsSize", {200, 100}, {540, 310, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w()._replace_project(std::make_unique<RasterProject>(c.source.width(), c.source.height()));
        // The layer is filled to the edges, so that the painted area in the target shows the full
        // extent of the pasted picture.
        scene().set_frame_image(1, scene().active_layer().id, filled_image(c.source.width(), c.source.height(), Qt::green));
        w()._copy_merged_canvas();
        EXPECT_EQ(status(),
                  QStringLiteral("Merged canvas copied. Paste it into another Ombrevale 2D window as a new layer."));
        const QMimeData* payload = clipboard.payload();
        ASSERT_NE(payload, nullptr);
        // The picture is offered twice: as ordinary image data for any program, and as a PNG under
        // the private type.
        EXPECT_TRUE(payload->hasImage());
        // The private copy has the full size of the source. Shrinking happens when pasting,
        // because only then is the target canvas known.
        EXPECT_EQ(QImage::fromData(payload->data(CANVAS_TRANSFER_MIME), "PNG").size(), c.source);

        // A fresh target for every case, so that the counts of two layers and one undo entry below
        // hold each time.
        MainWindow* target = w()._spawn_workspace_window(std::make_unique<RasterProject>(1280, 720));
        target->_paste_canvas_as_new_layer();
        RasterProject& other = *target->project;
        ASSERT_EQ(other.layers.size(), 2u);
        EXPECT_EQ(other.layers.back()->name, QStringLiteral("Canvas Transfer"));
        EXPECT_EQ(other.active_layer_id, other.layers.back()->id);
        EXPECT_EQ(alpha_bounds(*other.decode(1, other.layers.back()->id)), c.placed);
        EXPECT_EQ(status_of(*target), QStringLiteral("Added Canvas Transfer as a new layer"));
        ASSERT_EQ(target->undo_stack.size(), 1u);
        EXPECT_EQ(target->undo_stack.back().type(), QStringLiteral("design"));
    }
}

TEST_F(FilesWindowTest, PasteTakesThePrivatePngBeforeTheImageData) {
    // The two forms differ in size and colour, so the result shows which of them was used.
    auto* mime = new QMimeData;
    mime->setImageData(filled_image(10, 10, Qt::red));
    mime->setData(CANVAS_TRANSFER_MIME, transfer_payload(filled_image(20, 30, Qt::blue))->data(CANVAS_TRANSFER_MIME));
    // The clipboard takes over the ownership here, so the pointer is not deleted in this test and
    // may be set to a second object below.
    clipboard.set(std::unique_ptr<QMimeData>(mime));
    w()._paste_canvas_as_new_layer();
    const QImage pasted = drawing_of(top_layer().id);
    EXPECT_EQ(alpha_bounds(pasted).size(), QSize(20, 30));
    // The middle of the 192 x 128 canvas, which a centred picture of any size covers.
    EXPECT_EQ(pasted.pixelColor(96, 64), QColor(Qt::blue));

    // Damaged private bytes: the ordinary image data is used.
    mime = new QMimeData;
    mime->setImageData(filled_image(10, 10, Qt::red));
    mime->setData(CANVAS_TRANSFER_MIME, QByteArray("\x89PNG damaged"));
    clipboard.set(std::unique_ptr<QMimeData>(mime));
    w()._paste_canvas_as_new_layer();
    // The 10 x 10 size shows that the ordinary image was used, placed at (192 - 10) / 2 = 91 and
    // (128 - 10) / 2 = 59.
    EXPECT_EQ(alpha_bounds(drawing_of(top_layer().id)), QRect(91, 59, 10, 10));
}

// Another program may offer anything: a private PNG whose header claims more
// than the image allocation limit is not decoded.
TEST_F(FilesWindowTest, OversizedPrivatePngIsNotDecoded) {
    auto mime = std::make_unique<QMimeData>();
    // At four bytes a pixel this header promises 14.4 GB of image. No ordinary image data is
    // offered beside it, so there is nothing to fall back on.
    mime->setData(CANVAS_TRANSFER_MIME, png_claiming_size(60000, 60000));
    // Checks the helper itself: with a small size its bytes decode, so the refusal below is due to
    // the claimed size and not to a malformed file.
    ASSERT_TRUE(QImage::fromData(png_claiming_size(4, 4), "PNG").size() == QSize(4, 4));
    clipboard.set(std::move(mime));
    w()._paste_canvas_as_new_layer();
    EXPECT_EQ(status(), QStringLiteral("Clipboard does not contain a transferable canvas image"));
    EXPECT_EQ(scene().layers.size(), 1u);
}

TEST_F(FilesWindowTest, TextOnTheClipboardIsRefusedAndChangesNothing) {
    clipboard.set_text(QStringLiteral("just words"));
    const QString before = fingerprint();
    w()._paste_canvas_as_new_layer();
    EXPECT_EQ(status(), QStringLiteral("Clipboard does not contain a transferable canvas image"));
    // The refusal must come before a layer is added, as the unchanged scene and the empty undo
    // stack show together.
    EXPECT_EQ(fingerprint(), before);
    EXPECT_TRUE(w().undo_stack.empty());
}

TEST_F(FilesWindowTest, UndoAfterAPasteRemovesTheLayerEntirely) {
    stroke({10, 10}, {100, 90});
    // Taken after the stroke, so undoing the paste has to return to a scene that holds a drawing,
    // not merely to an empty one.
    const QString before = fingerprint();
    const std::size_t entries = w().undo_stack.size();
    clipboard.set_image(filled_image(40, 40, Qt::magenta));
    w()._paste_canvas_as_new_layer();
    ASSERT_EQ(scene().layers.size(), 2u);
    ASSERT_EQ(w().undo_stack.size(), entries + 1);
    w()._undo();
    EXPECT_EQ(scene().layers.size(), 1u);
    EXPECT_EQ(fingerprint(), before);
    w()._redo();
    ASSERT_EQ(scene().layers.size(), 2u);
    // Redo has to restore the picture along with the layer: 40 x 40 at (192 - 40) / 2 = 76 and
    // (128 - 40) / 2 = 44.
    EXPECT_EQ(alpha_bounds(drawing_of(top_layer().id)), QRect(76, 44, 40, 40));
}

TEST_F(FilesWindowTest, AllHiddenSceneCopiesATransparentPicture) {
    stroke({10, 10}, {100, 90});
    // The flag is set directly on the layers, without a window command that could refresh
    // anything. The cache is therefore cleared by hand on the next line, or an older picture with
    // the stroke might be returned.
    for (const auto& layer : scene().layers) layer->visible = false;
    scene().scene_cache.clear();
    const QImage picture = w()._current_merged_canvas();
    // With nothing to draw the result must still be a picture of the full canvas size, so that
    // copying it works as usual.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(192, 128));
    EXPECT_TRUE(alpha_bounds(picture).isEmpty());
}

// ---- Drops -------------------------------------------------------------------------------

class FilesDropTest : public FilesWindowTest {
protected:
    // Drags the data over the canvas and drops it at the widget point that
    // shows the scene point; gives the canvas point the drop arrived at.
    QPointF drop(QMimeData& mime, QPointF scene_point) {
        RasterCanvas& canvas = *w().canvas;
        // Events carry widget coordinates, so the scene point is first mapped through the current
        // view of the canvas.
        const QPointF at = canvas.canvas_transform().map(scene_point);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        // A refused drag would never lead to a drop in real use, so every test that uses this
        // helper also checks that the canvas accepts the data.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &dropped);
        // Mapped back from the widget point, so the tests measure from where the drop really
        // arrived and not from the point they asked for.
        return canvas.to_canvas(at.x(), at.y());
    }
    // Gives the paths as local file URLs, the form in which a file manager hands over dragged
    // files. The order of the paths is kept.
    static std::unique_ptr<QMimeData> files(const QStringList& paths) {
        auto mime = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        mime->setUrls(urls);
        return mime;
    }
    // The rectangle of the given size whose middle is the point, with fractions kept: 30 x 20
    // around (70, 50) starts at (55, 40).
    static QRectF centred(QPointF point, QSize size) {
        return {point - QPointF(size.width() / 2.0, size.height() / 2.0), QSizeF(size)};
    }
    // Allows one pixel on each side, because the expected rectangle may have fractions while
    // painted pixels are whole.
    static void expect_near(const QRect& actual, const QRectF& expected) {
        EXPECT_NEAR(actual.left(), expected.left(), 1.0);
        EXPECT_NEAR(actual.top(), expected.top(), 1.0);
        // QRect::right() is the last column inside the rectangle, one less than left plus width,
        // while QRectF::right() is the edge itself. Adding 1 makes the two comparable, and the
        // same goes for the bottom.
        EXPECT_NEAR(actual.right() + 1, expected.right(), 1.0);
        EXPECT_NEAR(actual.bottom() + 1, expected.bottom(), 1.0);
    }
};

TEST_F(FilesDropTest, DroppedPictureBecomesALayerCentredOnThePoint) {
    QMimeData mime;
    mime.setImageData(filled_image(30, 20, Qt::cyan));
    const QPointF point = drop(mime, {70, 50});
    EXPECT_EQ(top_layer().name, QStringLiteral("Dropped Canvas"));
    expect_near(alpha_bounds(drawing_of(top_layer().id)), centred(point, {30, 20}));
    EXPECT_EQ(status(), QStringLiteral("Added Dropped Canvas as a new layer"));
    EXPECT_EQ(w().undo_stack.size(), 1u);
}

// The unreadable file stands between the first and the second image, so a cascade that counted
// files and not inserted layers would put b and c one step too far.
TEST_F(FilesDropTest, ThreeImagesCascadeAndAnUnreadableOneDoesNotAdvance) {
    const QStringList paths = {
        write_image(QStringLiteral("a.png"), filled_image(20, 20, Qt::red)),
        write_file(QStringLiteral("bad.png"), QByteArray("garbage")),
        write_image(QStringLiteral("b.png"), filled_image(20, 20, Qt::green)),
        write_image(QStringLiteral("c.png"), filled_image(20, 20, Qt::blue)),
    };
    auto mime = files(paths);
    const std::size_t layers = scene().layers.size();
    const QPointF point = drop(*mime, {50, 40});
    ASSERT_EQ(scene().layers.size(), layers + 3);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        // New layers are added on top in the order of the files, so they follow the layers that
        // were there before.
        const Layer& layer = *scene().layers[layers + i];
        EXPECT_EQ(layer.name, QString::fromLatin1(names[i]));
        // The index counts only images that became layers: a lies on the drop point, b 24 pixels
        // further right and down, and c 48.
        expect_near(alpha_bounds(drawing_of(layer.id)), centred(cascaded_drop_point(point, i), {20, 20}));
    }
    // Each image is its own step.
    EXPECT_EQ(w().undo_stack.size(), 3u);
    // All texts are compared in order, because status() shows just the last one and would hide the
    // report about the unreadable file.
    EXPECT_EQ(posted, (QStringList{QStringLiteral("Added a as a new layer"),
                                   QStringLiteral("Unsupported or unreadable dropped image: bad.png"),
                                   QStringLiteral("Added b as a new layer"), QStringLiteral("Added c as a new layer")}));
}

TEST_F(FilesDropTest, UnreadableDropReportsItsOwnName) {
    auto mime = files({write_file(QStringLiteral("bad.png"), QByteArray("garbage"))});
    drop(*mime, {50, 40});
    EXPECT_EQ(status(), QStringLiteral("Unsupported or unreadable dropped image: bad.png"));
    EXPECT_EQ(scene().layers.size(), 1u);
}

// A project among the dropped files opens in a window of its own, while an image becomes a layer
// of the window it was dropped on. One drop can do both.
TEST_F(FilesDropTest, ProjectAndImageDroppedTogether) {
    const QString project_path = folders.path() + QStringLiteral("/dropped.ombrevale2d");
    RasterProject saved(300, 150);
    saved.save(project_path);
    RasterProject* own = w().project.get();
    auto mime = files({project_path, write_image(QStringLiteral("pic.png"), filled_image(16, 16, Qt::red))});
    drop(*mime, {60, 60});

    ASSERT_EQ(spawned().size(), 1u);
    MainWindow& opened = *spawned().front();
    EXPECT_EQ(opened.project->width, 300);
    EXPECT_EQ(opened.project->path, project_path);
    EXPECT_EQ(status_of(opened), QStringLiteral("Opened dropped project dropped.ombrevale2d"));
    // Looked up in the settings of the receiving window: dropping a project there does not add it
    // to the recent projects.
    EXPECT_TRUE(read_text_list_setting(*w().settings, QStringLiteral("recentProjects")).isEmpty());
    // The image went into the window it was dropped on.
    EXPECT_EQ(w().project.get(), own);
    EXPECT_EQ(top_layer().name, QStringLiteral("pic"));
    // The single layer is the one the project was saved with, so the image has not gone into the
    // new window.
    EXPECT_EQ(opened.project->layers.size(), 1u);
}

TEST_F(FilesDropTest, DamagedDroppedProjectIsReportedAndTheRestGoesOn) {
    // The damaged project comes first on purpose: the image after it is only reached if the
    // failure does not end the drop.
    auto mime = files({write_file(QStringLiteral("damaged.ombrevale2d"), QByteArray("nope")),
                       write_image(QStringLiteral("after.png"), filled_image(8, 8, Qt::red))});
    drop(*mime, {60, 60});
    EXPECT_TRUE(spawned().empty());
    EXPECT_EQ(top_layer().name, QStringLiteral("after"));
    ASSERT_EQ(posted.size(), 2);
    EXPECT_TRUE(posted[0].startsWith(QStringLiteral("Could not open dropped project damaged.ombrevale2d: ")))
        << posted[0].toStdString();
    EXPECT_EQ(posted[1], QStringLiteral("Added after as a new layer"));
    // A drop reports failures in the status line alone, unlike Open in New Workspace Window, which
    // shows a box for the same damage.
    EXPECT_TRUE(fake->of_kind(QStringLiteral("message")).empty());
}

TEST_F(FilesDropTest, FullLayerStackRefusesPasteAndDropsWithoutAnEntry) {
    while (scene().layers.size() < 128) ASSERT_TRUE(scene().add_layer());
    // The three ways to insert a picture are tried one after the other on a full stack: paste,
    // dropped image data and a dropped file. Each has to give the same refusal.
    clipboard.set_image(filled_image(10, 10, Qt::red));
    w()._paste_canvas_as_new_layer();
    EXPECT_EQ(status(), QStringLiteral("The canvas could not be inserted. Check the layer limit."));
    QMimeData picture;
    picture.setImageData(filled_image(10, 10, Qt::red));
    // The drag is still accepted on a full stack, as the helper checks; the refusal comes with the
    // drop.
    drop(picture, {40, 40});
    EXPECT_EQ(status(), QStringLiteral("The canvas could not be inserted. Check the layer limit."));
    auto mime = files({write_image(QStringLiteral("x.png"), filled_image(10, 10, Qt::red))});
    drop(*mime, {40, 40});
    EXPECT_EQ(status(), QStringLiteral("The canvas could not be inserted. Check the layer limit."));
    EXPECT_EQ(scene().layers.size(), 128u);
    EXPECT_TRUE(w().undo_stack.empty());
}

// A file open in a shown window is not opened again by a drop on another.
TEST_F(FilesDropTest, DroppedProjectOpenInAVisibleWindowRaisesIt) {
    // Mesa's JIT driver registers its code with the unwinder under a lock
    // that the sanitizer's slow unwinder takes again; softpipe compiles nothing.
    qputenv("GALLIUM_DRIVER", "softpipe");
    const QString path = folders.path() + QStringLiteral("/shared.ombrevale2d");
    RasterProject(200, 100).save(path);
    // This window holds the file, and it stays the only further window for the rest of the test.
    MainWindow* holder = w()._spawn_workspace_window();
    holder->_open_project_path(path);
    ASSERT_EQ(holder->project->path, path);
    holder->resize(700, 500);
    holder->show();
    // Only a window that is shown counts as holding the file, so the test waits until it is really
    // on the screen before dropping.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(holder));

    auto mime = files({path});
    drop(*mime, {40, 40});
    // Still the holder alone: the drop has found the file open there and has made no second
    // window.
    EXPECT_EQ(spawned().size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("shared.ombrevale2d is already open in another workspace window"));

    // Open in New Workspace Window asks the same, the asking window included.
    holder->hide();
    w()._replace_project(std::make_unique<RasterProject>(64, 64));
    w()._open_project_path(path);
    ASSERT_EQ(w().project->path, path);
    w().resize(700, 500);
    w().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w()));
    fake->file_names.push_back(path);
    w()._open_in_new_workspace_window();
    // The count has not changed since the drop, so the asking window was recognised as already
    // having the file.
    EXPECT_EQ(spawned().size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("shared.ombrevale2d is already open in another workspace window"));
    w().hide();
}

}  // namespace
}  // namespace ov::test
