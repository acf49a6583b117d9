// Opening a project whose stored drawings, tiles or masks cannot be read: the
// window shows them empty, says so once per key and keeps their bytes.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <functional>
#include <memory>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project_archive_support.h"
#include "support/canvas_helpers.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"
#include "ui/main_window/main_window_text.h"

namespace ov::test {
namespace {

using namespace archive_test;

// Small projects are saved to disk, chosen members of the archive are damaged, and a real window
// then opens the result. The checks cover what is displayed, what is reported and what a later
// save writes. The fixture puts separate fake dialog seams into the window and the application
// context: the first collects the expected reports, the second has to stay without messages.
// Reports are queued, so settle() must run before boxes are counted. refresh_and_visit() then
// forces the same members to be read again, to prove that no key is reported twice.
bool transparent(const QImage& image) { return !image.isNull() && !image_has_visible_alpha(image); }

class UnreadableTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The raw pointer is taken before the move because the window owns the seam afterwards;
        // `fake` is valid only as long as the window keeps that seam.
        auto seam = std::make_unique<FakeDialogSeam>();
        fake = seam.get();
        window().set_dialog_seam(std::move(seam));
        AppContext::instance().set_dialog_seam(std::make_unique<FakeDialogSeam>());
        window().canvas->resize(900, 600);
    }
    // The window is destroyed first, so its destructor still runs with the application context in
    // place.
    void TearDown() override {
        _window.reset();
        AppContext::instance().reset();
    }

    std::vector<DialogRequest> boxes() const { return fake->of_kind(QStringLiteral("message")); }
    QStringList box_texts() const {
        QStringList out;
        for (const DialogRequest& box : boxes()) out.append(box.text);
        return out;
    }
    // Looked up on every call, so after _open_project_path it gives the project the window holds
    // then, where a stored reference could be stale.
    RasterProject& scene() { return *window().project; }

    // What the window does between two user actions: the reports queued for
    // the next turn of the event loop, and the canvas painted.
    void settle() {
        // Two rounds are needed: the first delivers reports already queued, the painting may
        // decode further drawings, and the second delivers what that queued.
        QCoreApplication::processEvents();
        paint_viewport_image(*window().canvas);
        QCoreApplication::processEvents();
    }

    // Every view refreshed and every frame visited again, caches emptied first.
    void refresh_and_visit() {
        MainWindow& w = window();
        // With the caches left filled, an empty picture decoded earlier could answer the request,
        // and the once-per-key check would prove nothing.
        scene().decoded.clear();
        scene().raster_proxy_cache.clear();
        scene().offcanvas_decoded.clear();
        scene().scene_cache.clear();
        w._layer_thumbnail_cache.clear();
        w._sync_all();
        w._sync_layers_deferred();
        settle();
        // Each entry differs from the one before it, so each step is a change of frame, and
        // damaged frame 1 is entered twice.
        for (int frame : {2, 1, 2, 1}) {
            w._frame_changed(frame);
            settle();
        }
    }

    QString path = QDir(folders.path()).filePath(QStringLiteral("damaged.ombrevale2d"));
    FakeDialogSeam* fake = nullptr;
};

// Three layers each carry one kind of damage: Ink loses its drawing on frame 1, Masked loses its
// mask but keeps a good drawing, and Wide loses an off-canvas tile but keeps its canvas drawing.
TEST_F(UnreadableTest, DamagedDrawingMaskAndTileAreShownEmptyToldOnceAndKept) {
    QString ink, masked, wide;
    {
        RasterProject made(160, 120);
        ink = made.layers.front()->id;
        made.layers.front()->name = QStringLiteral("Ink");
        draw(made, 1, ink, Qt::red, QRect(0, 0, 40, 40));
        draw(made, 2, ink, Qt::red, QRect(0, 0, 40, 40));
        made.add_layer();
        masked = made.active_layer_id;
        made.active_layer().name = QStringLiteral("Masked");
        draw(made, 1, masked, Qt::green, QRect(60, 0, 40, 40));
        // An all-black mask would hide the layer if it were applied, so the green pixel checked
        // after opening shows that the unreadable mask is left out.
        QImage black(160, 120, QImage::Format_Grayscale8);
        black.fill(0);
        made.add_layer_mask(masked, black);
        made.add_layer();
        wide = made.active_layer_id;
        made.active_layer().name = QStringLiteral("Wide");
        draw(made, 1, wide, Qt::blue, QRect(120, 0, 20, 20));
        draw_tile(made, 1, wide, -1, 0, Qt::blue);
        made.current_frame = 1;
        made.save(path);
    }
    const QString frame_member = QStringLiteral("frames/1/%1.png").arg(ink);
    const QString mask_member = QStringLiteral("masks/%1.png").arg(masked);
    const QString tile_member = QStringLiteral("offcanvas/1/%1/-1_0.png").arg(wide);
    const std::map<QString, QByteArray> damaged{{frame_member, "drawing that is no PNG"},
                                                {mask_member, "mask that is no PNG"},
                                                {tile_member, "tile that is no PNG"}};
    // The replacement bytes are plain text, so PNG decoding fails for all three; the map is kept
    // for comparison with what the save writes back.
    replace_members(path, damaged);

    MainWindow& w = window();
    w._open_project_path(path);
    ASSERT_EQ(scene().path, path);

    // Shown empty: no drawing, a transparent tile; the masked layer without its mask.
    EXPECT_TRUE(transparent(*scene().display_image(1, ink)));
    // The damaged tile stays in the list as a transparent picture; it is not dropped, hence a size
    // of one.
    const std::vector<OffcanvasTileImage> tiles = scene().display_offcanvas_tiles(1, wide);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_TRUE(transparent(tiles[0].image));
    // Pixel (70, 10) lies in Masked's rectangle, x 60 to 99. Pixel (10, 10) lies where only Ink
    // had drawn, so it must be fully transparent.
    const QImage frame = scene().composite(1);
    EXPECT_EQ(QColor(frame.pixel(70, 10)), QColor(Qt::green));
    EXPECT_EQ(qAlpha(frame.pixel(10, 10)), 0);
    settle();

    // One box per key, naming frame and layer, titled with the application.
    QStringList expected{unreadable_drawing_text(1, QStringLiteral("Ink")),
                         unreadable_mask_text(QStringLiteral("Masked")),
                         unreadable_drawing_text(1, QStringLiteral("Wide"))};
    // Both lists are sorted because the order of the reports is not under test. The tile is
    // reported with the text for a drawing, under frame 1 and layer Wide.
    QStringList shown = box_texts();
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected);
    for (const DialogRequest& box : boxes()) {
        EXPECT_EQ(box.icon, QMessageBox::Information);
        EXPECT_EQ(box.title, QStringLiteral("Ombrevale 2D"));
        EXPECT_EQ(box.parent, &w);
    }

    const std::size_t told = boxes().size();
    refresh_and_visit();
    EXPECT_EQ(boxes().size(), told);

    // A save writes the damaged members back byte for byte.
    scene().modified = true;
    // The save must carry along bytes it cannot decode; otherwise merely opening and saving a
    // project would destroy data that might still be recovered.
    ASSERT_TRUE(w._save_project());
    for (const auto& [name, bytes] : damaged) EXPECT_EQ(member_bytes(path, name), bytes) << name.toStdString();

    // Drawing on the key replaces its drawing.
    {
        ImageHandle image = scene().edit_image(1, ink);
        QPainter painter(image.get());
        painter.fillRect(QRect(0, 0, 30, 30), Qt::magenta);
        // Painting is finished before the key is marked dirty, so the mark stands for complete
        // pixels.
        painter.end();
        scene().mark_dirty(1, ink);
    }
    ASSERT_TRUE(w._save_project());
    // Read from the archive and not from the scene: the member must now decode as PNG, with (10,
    // 10) inside the 30 by 30 fill.
    const QImage redrawn = QImage::fromData(member_bytes(path, frame_member), "PNG");
    ASSERT_FALSE(redrawn.isNull());
    EXPECT_EQ(QColor(redrawn.pixel(10, 10)), QColor(Qt::magenta));
    EXPECT_EQ(boxes().size(), told);
    // The cast holds because SetUp installed a FakeDialogSeam there. A message in it would mean
    // that something was reported outside the window's own seam.
    auto* last_line = static_cast<FakeDialogSeam*>(&AppContext::instance().dialogs());
    EXPECT_TRUE(last_line->of_kind(QStringLiteral("message")).empty());
}

// Here the PNG data stays intact and only the archive's record of it is falsified, so reading the
// member fails before any picture is decoded.
TEST_F(UnreadableTest, WrongCrcOrOverlongMemberIsToldOnceWithNoFailureBox) {
    struct Case {
        const char* name;
        int offset;  // central-directory field
        // Derived from the true record, so the result is wrong for any member: the XOR flips bits
        // of the CRC, and a size of 300 would be declared as 291.
        std::function<quint32(const ArchiveMember&)> value;
        int size_offset = 0;  // a second field set to the same value
    };
    const Case cases[] = {
        {"wrong CRC", 16, [](const ArchiveMember& m) { return m.crc ^ 0x00FF00FFu; }},
        {"longer than declared", 24, [](const ArchiveMember& m) { return quint32(m.size - 9); }, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs only once per test by itself, so each case rebuilds the window and the fakes;
        // otherwise boxes from the previous case would be counted again.
        _window.reset();
        SetUp();
        QString id;
        {
            RasterProject made(160, 120);
            id = made.layers.front()->id;
            made.layers.front()->name = QStringLiteral("Ink");
            draw(made, 1, id, Qt::red, QRect(0, 0, 40, 40));
            // The intact drawing on frame 2 is the control: it must still be visible after
            // opening, so one bad member does not empty the whole layer.
            draw(made, 2, id, Qt::red, QRect(0, 0, 40, 40));
            made.save(path);
        }
        const QString member = QStringLiteral("frames/1/%1.png").arg(id);
        const ArchiveMember record = *ArchiveReader(path).open().find(member);
        QByteArray bytes = file_bytes(path);
        // A negative position means the record was not found; stopping here keeps the patch from
        // being written at a meaningless offset.
        const qsizetype at = central_record(bytes, member.toUtf8());
        ASSERT_GE(at, 0);
        put_le32(bytes, at + c.offset, c.value(record));
        if (c.size_offset) put_le32(bytes, at + c.size_offset, c.value(record));
        put_file_bytes(path, bytes);

        window()._open_project_path(path);
        ASSERT_EQ(scene().path, path);
        settle();
        // Comparing the whole list also rules out a second box or a general failure message.
        EXPECT_EQ(box_texts(), QStringList{unreadable_drawing_text(1, QStringLiteral("Ink"))});
        EXPECT_TRUE(transparent(*scene().display_image(1, id)));
        EXPECT_FALSE(transparent(*scene().display_image(2, id)));

        refresh_and_visit();
        EXPECT_EQ(box_texts(), QStringList{unreadable_drawing_text(1, QStringLiteral("Ink"))});
        // Nothing reached the last line of the entry points either.
        auto* last_line = static_cast<FakeDialogSeam*>(&AppContext::instance().dialogs());
        EXPECT_TRUE(last_line->of_kind(QStringLiteral("message")).empty());
    }
}

}  // namespace
}  // namespace ov::test
