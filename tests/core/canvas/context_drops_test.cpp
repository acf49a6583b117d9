/*
 * Drives the canvas's context menu and its drag-and-drop handling with synthetic Qt events.
 * DropCanvas stands in for the real canvas and records the operations and fill requests, so most
 * tests check what was asked for without running it; two drop tests switch the real fill on. Drops
 * go through enter, move and drop in that order, and the fixture collects the canvas's signals in
 * lists to compare. Each fixture builds its own project and canvas, but the system clipboard and
 * Qt's drag state outlive a test and are reset around it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "core/monotonic_clock.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// The payload under this type is colour text such as "#80FF0000", with alpha first. The type below
// carries the bytes of a PNG.
const QString COLORDROP = QStringLiteral("application/x-ombrevale-colordrop");
const QString CANVAS_PNG = QStringLiteral("application/x-ombrevale-canvas-png");

// Records the fill requests and the menu's canvas operations instead of running them.
class DropCanvas : public RasterCanvas {
public:
    using RasterCanvas::RasterCanvas;

    // One call of _request_fill_commit, kept with its arguments so that a test can check the
    // point, threshold and colour it was given.
    struct FillRequest {
        QList<QPointF> points;
        double threshold = 0;
        QColor color;
    };
    std::vector<FillRequest> fills;
    // When set, fill requests also run the fill tool's own request.
    bool run_fill = false;
    QStringList operations;

    // The request is recorded before the base class runs, so it is counted even when the real fill
    // then refuses it.
    void _request_fill_commit(const QList<QPointF>& points, double threshold, const QColor& color) override {
        fills.push_back({points, threshold, color});
        if (run_fill) RasterCanvas::_request_fill_commit(points, threshold, color);
    }
    // The comma operator appends the name and then returns true, so the caller sees a successful
    // operation.
    bool copy_selection() override { return operations << "copy_selection", true; }
    bool cut_selection() override { return operations << "cut_selection", true; }
    bool delete_selection() override { return operations << "delete_selection", true; }
    bool paste_selection(bool in_place) override {
        // The argument goes into the recorded name, which lets a test tell pasting in place from
        // ordinary pasting.
        operations << (in_place ? "paste_selection(true)" : "paste_selection(false)");
        return true;
    }
    void select_all() override { operations << "select_all"; }
    void clear_selection() override { operations << "clear_selection"; }

    // Qt routes moves and drops only to a widget that accepted the drag's
    // enter; these reach the handlers without one.
    using RasterCanvas::dragMoveEvent;
    using RasterCanvas::dropEvent;
};

// A PNG whose header claims width x height RGBA pixels, with almost no pixel data.
QByteArray png_header_only(quint32 width, quint32 height) {
    const auto crc32 = [](const QByteArray& bytes) {
        // Bitwise CRC-32 as PNG defines it: start with all ones, shift right, invert at the end.
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            // char may be signed, and without the cast a byte such as 0x89 would be extended with
            // ones into the upper bits.
            crc ^= static_cast<quint8>(byte);
            // 0u - (crc & 1u) is all ones when the lowest bit is set and zero otherwise, so the
            // constant is applied without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    };
    const auto be32 = [](quint32 value) {
        QByteArray out(4, '\0');
        // Most significant byte first: 60000 is 0x0000EA60 and gives 00 00 EA 60.
        for (int i = 0; i < 4; ++i) out[i] = char((value >> (24 - 8 * i)) & 0xFF);
        return out;
    };
    // The explicit length 5 is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    QByteArray chunk = QByteArray("IHDR") + be32(width) + be32(height) + QByteArray("\x08\x06\x00\x00\x00", 5);
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The length field leaves out the type: 4 + 4 + 5 = 13 bytes, although the chunk variable
    // holds 17.
    png += be32(13) + chunk + be32(crc32(chunk));
    const QByteArray data = QByteArray("IDAT") + QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    png += be32(8) + data + be32(crc32(data));
    const QByteArray end("IEND");
    png += be32(0) + end + be32(crc32(end));
    return png;
}

// The default format has straight alpha. Tests that need premultiplied pixels pass the format or
// convert the result.
QImage solid(int width, int height, QColor color, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// Counts how often the private PNG is read out of the data.
class CountingMimeData : public QMimeData {
public:
    // retrieveData() is const, so the counter has to be mutable.
    mutable int png_reads = 0;

protected:
    // QMimeData::data() fetches its bytes through this virtual function, so reads by the canvas
    // are counted without changing what it gets.
    QVariant retrieveData(const QString& type, QMetaType meta) const override {
        if (type == CANVAS_PNG) ++png_reads;
        return QMimeData::retrieveData(type, meta);
    }
};

class CanvasContextMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // The clipboard is shared by the whole process, and an image left there by another test
        // would enable the paste entry.
        QGuiApplication::clipboard()->clear();
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // Keeps the part after the tab, which Qt shows as the shortcut, and writes a separator as "-"
    // so that the grouping is compared too.
    static QStringList labels(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions()) out << (action->isSeparator() ? "-" : action->text());
        return out;
    }
    static QStringList enabled(const QMenu& menu) {
        QStringList out;
        for (const QAction* action : menu.actions()) {
            // Separators are left out because they count as enabled actions. The label is cut at
            // the tab: "Copy Selection\tCtrl+C" becomes "Copy Selection".
            if (!action->isSeparator() && action->isEnabled()) out << action->text().section('\t', 0, 0);
        }
        return out;
    }
    // Finds an entry by its label without the shortcut, and returns null if there is none.
    static QAction* entry(const QMenu& menu, const QString& label) {
        for (QAction* action : menu.actions()) {
            if (action->text().section('\t', 0, 0) == label) return action;
        }
        return nullptr;
    }
    // Writes the selection path straight into the canvas's state, so no selection tool or mouse
    // event is involved.
    void select_rect() {
        QPainterPath path;
        path.addRect(10, 10, 40, 30);
        CanvasProbe::selection(canvas).selection_path = path;
    }

    ManualClock clock;
    // The canvas holds a pointer to the project. Members are destroyed in reverse order, so the
    // project has to be declared first to outlive it.
    RasterProject project{320, 240};
    DropCanvas canvas{&project};
    QStringList statuses;
};

TEST_F(CanvasContextMenu, EntriesInOrderWithTheirShortcutHints) {
    const std::unique_ptr<QMenu> menu = canvas._build_canvas_context_menu();
    const QStringList expected{
        "Copy Selection\tCtrl+C",     "Cut Selection\tCtrl+X",
        "Paste Selection\tCtrl+V",    "Delete Selection\tDelete",
        "-",                          "Select All Drawing\tCtrl+A",
        "Clear Drawing Selection\tCtrl+Shift+A",
        "-",                          "Rectangle Selection",
        "Lasso Selection",            "Transform Selection",
    };
    EXPECT_EQ(labels(*menu), expected);
}

TEST_F(CanvasContextMenu, EnabledStatesFollowTheSelectionAndBothClipboards) {
    struct Case {
        const char* name;
        bool selection;
        bool canvas_clipboard;
        bool system_clipboard;
        QStringList enabled;
    };
    const QStringList always{"Select All Drawing", "Rectangle Selection", "Lasso Selection", "Transform Selection"};
    const QStringList with_selection{"Copy Selection", "Cut Selection", "Delete Selection", "Select All Drawing",
                                     "Clear Drawing Selection", "Rectangle Selection", "Lasso Selection",
                                     "Transform Selection"};
    const QStringList with_paste{"Paste Selection", "Select All Drawing", "Rectangle Selection", "Lasso Selection",
                                 "Transform Selection"};
    const QStringList everything{"Copy Selection",          "Cut Selection",       "Paste Selection",
                                 "Delete Selection",        "Select All Drawing",  "Clear Drawing Selection",
                                 "Rectangle Selection",     "Lasso Selection",     "Transform Selection"};
    // Copy, cut, delete and clear depend on the selection alone. Paste needs an image in either
    // clipboard, and a selection makes no difference to it. The four remaining entries stay
    // enabled throughout.
    const Case cases[] = {
        {"nothing", false, false, false, always},
        {"selection only", true, false, false, with_selection},
        {"canvas clipboard", false, true, false, with_paste},
        {"system clipboard image", false, false, true, with_paste},
        {"all of them", true, true, true, everything},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One canvas serves all the cases, so the selection and both clipboards are set or emptied
        // each time before the menu is built.
        CanvasProbe::selection(canvas).selection_path = QPainterPath();
        if (c.selection) select_rect();
        CanvasProbe::selection(canvas)._selection_clipboard_image =
            c.canvas_clipboard ? solid(8, 8, Qt::red, QImage::Format_ARGB32_Premultiplied) : QImage();
        if (c.system_clipboard) {
            QGuiApplication::clipboard()->setImage(solid(6, 6, Qt::blue));
        } else {
            QGuiApplication::clipboard()->clear();
        }
        const std::unique_ptr<QMenu> menu = canvas._build_canvas_context_menu();
        EXPECT_EQ(enabled(*menu), c.enabled);
    }
}

TEST_F(CanvasContextMenu, SystemClipboardTextDoesNotEnablePaste) {
    QGuiApplication::clipboard()->setText(QStringLiteral("not an image"));
    const std::unique_ptr<QMenu> menu = canvas._build_canvas_context_menu();
    EXPECT_FALSE(entry(*menu, "Paste Selection")->isEnabled());
}

TEST_F(CanvasContextMenu, EachEntryRunsItsCanvasOperation) {
    // A disabled QAction ignores trigger(), so the selection and the clipboard image must be there
    // before the menu is built.
    select_rect();
    CanvasProbe::selection(canvas)._selection_clipboard_image = solid(8, 8, Qt::red);
    const std::unique_ptr<QMenu> menu = canvas._build_canvas_context_menu();
    for (const char* label : {"Copy Selection", "Cut Selection", "Paste Selection", "Delete Selection",
                              "Select All Drawing", "Clear Drawing Selection"}) {
        entry(*menu, label)->trigger();
    }
    // The exact list also shows that each entry ran once, and that the menu pastes in place.
    EXPECT_EQ(canvas.operations, (QStringList{"copy_selection", "cut_selection", "paste_selection(true)",
                                              "delete_selection", "select_all", "clear_selection"}));

    const struct {
        const char* label;
        const char* mode;
    } tools[] = {{"Rectangle Selection", "select_rect"},
                 {"Lasso Selection", "select_lasso"},
                 {"Transform Selection", "transform"}};
    // The tool entries are not overridden in DropCanvas, so they really switch the canvas's mode.
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.label);
        entry(*menu, tool.label)->trigger();
        EXPECT_EQ(canvas.tool_mode(), tool.mode);
    }
    EXPECT_EQ(statuses.back(), "Transform");
}

// Showing the menu blocks in a nested event loop, so the choice has to be made by a timer that
// fires inside it. The lambda may capture locals by reference because the call below does not
// return before the menu has closed.
TEST_F(CanvasContextMenu, ShownMenuRunsTheChosenEntryOnceAfterClosing) {
    std::optional<QString> mode_while_open;
    bool menu_seen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        menu_seen = true;
        QAction* transform = entry(*menu, "Transform Selection");
        // Return runs the active entry, so the entry has to be made active first.
        menu->setActiveAction(transform);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &key);
        // Read after the key was handled but before the show call returns. "draw" at this point
        // means that the choice is put off until the menu is gone.
        mode_while_open = canvas.tool_mode();
    });
    canvas._show_canvas_context_menu(QPoint(40, 40));
    // If no popup appeared, the timer did nothing, and the checks below would say nothing about
    // the menu.
    ASSERT_TRUE(menu_seen);
    EXPECT_EQ(mode_while_open, "draw");
    EXPECT_EQ(canvas.tool_mode(), "transform");
    EXPECT_EQ(statuses.count("Transform"), 1);
}

TEST_F(CanvasContextMenu, MenuClosedWithoutChoiceRunsNothing) {
    // With a selection most entries are enabled, so an entry run by mistake would be recorded.
    select_rect();
    QTimer::singleShot(0, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    canvas._show_canvas_context_menu(QPoint(40, 40));
    EXPECT_TRUE(canvas.operations.isEmpty());
    EXPECT_EQ(canvas.tool_mode(), "draw");
}

class CanvasDrops : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.resize(640, 480);
        // The layer is moved so that layer and scene coordinates differ at the drop.
        ASSERT_TRUE(project.set_layer_transform_key(project.active_layer_id, 1, LayerTransformState(30, 12)));
        // The first argument is the fill threshold, which the colour cases expect to find again in
        // the recorded request.
        canvas.set_colordrop_options(37, 0, true, QStringLiteral("all"));
        // Signals are connected after the setup calls, so anything those emit does not reach the
        // lists.
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::color_changed, [this](const QColor& color) { colors.push_back(color); });
        QObject::connect(&canvas, &RasterCanvas::canvas_image_dropped,
                         [this](const QImage& image, QPointF point) { images.push_back({image, point}); });
        QObject::connect(&canvas, &RasterCanvas::files_dropped,
                         [this](const QStringList& paths, QPointF point) { files.push_back({paths, point}); });
    }
    // Qt's drag manager remembers the widget that accepted the last enter.
    void TearDown() override { drag_leave(); }

    // The return value tells whether the canvas accepted the drag. sendEvent() goes through Qt's
    // own drag handling, which is why a test has to enter before it can move or drop.
    bool drag_enter(const QMimeData& mime, QPoint position = {200, 150}) {
        QDragEnterEvent event(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }
    bool drag_move(const QMimeData& mime, QPoint position = {200, 150}) {
        QDragMoveEvent event(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }
    void drag_leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(&canvas, &event);
    }
    // Takes a QPointF where enter and move take a QPoint, so a drop can fall between whole pixels.
    bool drop(const QMimeData& mime, QPointF position = {200, 150}) {
        QDropEvent event(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
        return event.isAccepted();
    }
    // Calls the handler itself. This is for drags that were refused at the enter, whose later
    // events Qt would not deliver, so a wrongly accepting handler would go unnoticed.
    bool direct_move(const QMimeData& mime, QPoint position = {200, 150}) {
        QDragMoveEvent event(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        canvas.dragMoveEvent(&event);
        return event.isAccepted();
    }
    bool direct_drop(const QMimeData& mime, QPointF position = {200, 150}) {
        QDropEvent event(position, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        canvas.dropEvent(&event);
        return event.isAccepted();
    }
    // Converts a widget position with the canvas's current view and tool, so call it in the same
    // state as the drop it is compared with.
    QPointF canvas_point(QPointF position = {200, 150}) const { return canvas.to_canvas(position.x(), position.y()); }

    struct ImageDrop {
        QImage image;
        QPointF point;
    };
    struct FilesDrop {
        QStringList paths;
        QPointF point;
    };

    ManualClock clock;
    RasterProject project{320, 240};
    DropCanvas canvas{&project};
    QStringList statuses;
    std::vector<QColor> colors;
    std::vector<ImageDrop> images;
    std::vector<FilesDrop> files;
};

TEST_F(CanvasDrops, EachPayloadReachesItsHandler) {
    const QImage red = solid(5, 4, QColor(255, 0, 0));
    const QImage blue = solid(3, 7, QColor(0, 0, 255, 128));
    const QString png_path = QStringLiteral("/drops/Sketch.PNG");
    // The fill function puts the payload into fresh MIME data. The fields after the outcome hold
    // the expected result, and those that do not apply stay empty.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        enum Outcome { Refused, Colour, Image, Files } outcome;
        QRgb colour = 0;
        QImage image;
        QStringList paths;
    };
    using Fill = std::function<void(QMimeData&)>;
    const auto colour = [](const char* name, Fill fill, QRgb rgba) {
        return Case{name, std::move(fill), Case::Colour, rgba, QImage(), QStringList()};
    };
    const auto image = [](const char* name, Fill fill, const QImage& expected) {
        return Case{name, std::move(fill), Case::Image, 0, expected.convertToFormat(argb32()), QStringList()};
    };
    const auto paths = [](const char* name, Fill fill, const QStringList& expected) {
        return Case{name, std::move(fill), Case::Files, 0, QImage(), expected};
    };
    const auto refused = [](const char* name, Fill fill) {
        return Case{name, std::move(fill), Case::Refused, 0, QImage(), QStringList()};
    };
    // When several payloads are present the order is colour, private PNG, ordinary image, files.
    // Colour text is trimmed, may be in either case and is opaque when no alpha is given:
    // "#00aa11" gives 0xFF00AA11. The literal with the invalid byte is split in two because a hex
    // escape would otherwise swallow the digits that follow it.
    const Case cases[] = {
        colour("upper-case colour", [](QMimeData& m) { m.setData(COLORDROP, "#80FF0000"); }, 0x80FF0000),
        colour("lower-case colour", [](QMimeData& m) { m.setData(COLORDROP, "#80ff0000"); }, 0x80FF0000),
        colour("invalid byte dropped", [](QMimeData& m) { m.setData(COLORDROP, QByteArray("#80FF\xFF" "0000")); },
               0x80FF0000),
        colour("opaque colour with spaces", [](QMimeData& m) { m.setData(COLORDROP, "  #00aa11\n"); }, 0xFF00AA11),
        colour("colour beats image",
               [&](QMimeData& m) {
                   m.setData(COLORDROP, "#FF0000FF");
                   m.setImageData(red);
               },
               0xFF0000FF),
        image("private png beats image",
              [&](QMimeData& m) {
                  // Red and blue differ in size as well as colour, so the expected image shows
                  // which of the two was taken.
                  m.setData(CANVAS_PNG, png_bytes(red));
                  m.setImageData(blue);
              },
              red),
        image("ordinary image", [&](QMimeData& m) { m.setImageData(blue); }, blue),
        image("unreadable png falls back to the image",
              [&](QMimeData& m) {
                  // A payload that cannot be decoded does not end the search, and the next kind
                  // gets its turn.
                  m.setData(CANVAS_PNG, "not a png at all");
                  m.setImageData(blue);
              },
              blue),
        image("image beats files",
              [&](QMimeData& m) {
                  m.setImageData(red);
                  m.setUrls({QUrl::fromLocalFile(png_path)});
              },
              red),
        paths("supported files only, in order",
              [&](QMimeData& m) {
                  // Four of the seven survive. The suffix is compared without regard to case and
                  // only the last one counts, so "a.png.zip" is out, and so is the remote address.
                  // Paths keep their spelling and order.
                  m.setUrls({QUrl::fromLocalFile("/drops/notes.txt"), QUrl::fromLocalFile(png_path),
                             QUrl(QStringLiteral("http://example.com/remote.png")),
                             QUrl::fromLocalFile("/drops/shot.final.Jpeg"),
                             QUrl::fromLocalFile("/drops/Scene.ombrevale2d"),
                             QUrl::fromLocalFile("/drops/old.OMBREVALE2DLITE"),
                             QUrl::fromLocalFile("/drops/a.png.zip")});
              },
              {png_path, "/drops/shot.final.Jpeg", "/drops/Scene.ombrevale2d", "/drops/old.OMBREVALE2DLITE"}),
        paths("every image suffix",
              [](QMimeData& m) {
                  // The test creates none of these files, so the choice has to rest on the name
                  // alone.
                  QList<QUrl> urls;
                  for (const char* name : {"a.bmp", "b.jpg", "c.jpeg", "d.png", "e.tif", "f.tiff", "g.webp"}) {
                      urls << QUrl::fromLocalFile(QStringLiteral("/d/") + name);
                  }
                  m.setUrls(urls);
              },
              {"/d/a.bmp", "/d/b.jpg", "/d/c.jpeg", "/d/d.png", "/d/e.tif", "/d/f.tiff", "/d/g.webp"}),
        refused("text file alone", [](QMimeData& m) { m.setUrls({QUrl::fromLocalFile("/drops/notes.txt")}); }),
        refused("remote url alone",
                [](QMimeData& m) { m.setUrls({QUrl(QStringLiteral("http://example.com/a.png"))}); }),
        refused("garbage colour", [](QMimeData& m) { m.setData(COLORDROP, "#80FF0G00"); }),
        refused("word that is no colour", [](QMimeData& m) { m.setData(COLORDROP, "not a colour"); }),
        refused("garbage png alone", [](QMimeData& m) { m.setData(CANVAS_PNG, QByteArray(64, '\x89')); }),
        refused("png beyond the allocation limit",
                [](QMimeData& m) { m.setData(CANVAS_PNG, png_header_only(60000, 60000)); }),
        refused("plain text", [](QMimeData& m) { m.setText(QStringLiteral("#FF0000")); }),
        refused("nothing", [](QMimeData&) {}),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.fills.clear();
        colors.clear();
        images.clear();
        files.clear();
        // The known colour makes an unwanted change visible. Setting it may be reported like any
        // other change, so the list is emptied once more.
        canvas.set_color(QColor(1, 2, 3));
        colors.clear();

        QMimeData mime;
        c.fill(mime);
        if (c.outcome != Case::Refused) {
            EXPECT_TRUE(drag_enter(mime));
            EXPECT_TRUE(drag_move(mime, {210, 160}));
            // The drop lies away from the move and between pixels, so a point taken from the last
            // move or rounded to whole pixels would be wrong.
            EXPECT_TRUE(drop(mime, {233.5, 141.25}));
        } else {
            EXPECT_FALSE(drag_enter(mime));
            // Refused drags are put to the handlers directly, so each of them has to judge the
            // payload itself.
            EXPECT_FALSE(direct_move(mime, {210, 160}));
            EXPECT_FALSE(direct_drop(mime, {233.5, 141.25}));
        }
        const QPointF point = canvas_point({233.5, 141.25});

        // These come first because front() on an empty list is undefined. They also show that a
        // payload has a single outcome.
        ASSERT_EQ(canvas.fills.size(), c.outcome == Case::Colour ? 1u : 0u);
        ASSERT_EQ(images.size(), c.outcome == Case::Image ? 1u : 0u);
        ASSERT_EQ(files.size(), c.outcome == Case::Files ? 1u : 0u);
        if (c.outcome == Case::Colour) {
            EXPECT_EQ(canvas.color().rgba(), c.colour);
            // One drop reports one colour change, with the alpha intact.
            ASSERT_EQ(colors.size(), 1u);
            EXPECT_EQ(colors.front().rgba(), c.colour);
            EXPECT_EQ(canvas.fills.front().points, QList<QPointF>{point});
            EXPECT_EQ(canvas.fills.front().threshold, 37);
            EXPECT_EQ(canvas.fills.front().color.rgba(), c.colour);
        } else {
            EXPECT_TRUE(colors.empty());
            // Image, file and refused drops leave the drawing colour alone.
            EXPECT_EQ(canvas.color(), QColor(1, 2, 3));
        }
        if (c.outcome == Case::Image) {
            // The sources are not all premultiplied, yet the image handed out is.
            EXPECT_EQ(images.front().image.format(), QImage::Format_ARGB32_Premultiplied);
            EXPECT_IMAGES_EQ(c.image, images.front().image);
            EXPECT_EQ(images.front().point, point);
        }
        if (c.outcome == Case::Files) {
            EXPECT_EQ(files.front().paths, c.paths);
            EXPECT_EQ(files.front().point, point);
        }
    }
}

TEST_F(CanvasDrops, ColourDropGoesThroughTheFillToolsChecks) {
    canvas.run_fill = true;
    QMimeData mime;
    mime.setData(COLORDROP, "#80FF0000");
    const QPointF point = canvas_point();
    // A point off the 320 x 240 page could be refused for that reason, and the locked layer would
    // not be what is tested.
    ASSERT_TRUE(QRectF(0, 0, 320, 240).contains(point));

    project.active_layer().locked = true;
    ASSERT_TRUE(drag_enter(mime));
    EXPECT_TRUE(drop(mime));
    // The lock stops the fill and not the drop: the colour changes, the event is accepted, and the
    // status line tells why nothing is filled.
    EXPECT_EQ(canvas.color().rgba(), 0x80FF0000u);
    ASSERT_EQ(colors.size(), 1u);
    EXPECT_EQ(statuses.back(), "Active layer is locked");
    EXPECT_FALSE(CanvasProbe::gradient_fill(canvas).fill_busy);
    // A refused request must leave nothing behind, or the canvas would wait for a result that does
    // not come.
    EXPECT_TRUE(CanvasProbe::gradient_fill(canvas).fill_request_context.empty());

    project.active_layer().locked = false;
    // A drop ends the drag, so each new drop needs its own enter.
    ASSERT_TRUE(drag_enter(mime));
    EXPECT_TRUE(drop(mime));
    EXPECT_TRUE(CanvasProbe::gradient_fill(canvas).fill_busy);
    ASSERT_EQ(CanvasProbe::gradient_fill(canvas).fill_request_context.size(), 1u);
    // The running fill keeps the colour it was started with.
    EXPECT_EQ(CanvasProbe::gradient_fill(canvas).fill_request_context.begin()->second.color, 0x80FF0000u);

    // A second colour drop while the fill runs still sets the colour and is refused by the fill.
    QMimeData green;
    green.setData(COLORDROP, "#ff00ff00");
    ASSERT_TRUE(drag_enter(green));
    EXPECT_TRUE(drop(green));
    EXPECT_EQ(canvas.color().rgba(), 0xFF00FF00u);
    EXPECT_EQ(statuses.back(), "Fill Brush is processing");
    // Still one entry, so the refused request was not queued behind the running one.
    EXPECT_EQ(CanvasProbe::gradient_fill(canvas).fill_request_context.size(), 1u);
}

TEST_F(CanvasDrops, ColourDropFillsTheEnclosedRegionUnderThePoint) {
    canvas.run_fill = true;
    std::vector<HistoryCommand> commands;
    QObject::connect(&canvas, &RasterCanvas::undo_command,
                     [&](const HistoryCommand& command) { commands.push_back(command); });
    const QString layer = project.active_layer_id;
    const QPointF point = canvas_point();
    // A 40 x 30 rectangle around the drop point. The point is in layer coordinates, so the
    // rectangle can be drawn into the layer's image as it is.
    const QRect ring = QRectF(point - QPointF(20, 15), QSizeF(40, 30)).toAlignedRect();
    ASSERT_TRUE(QRect(0, 0, 320, 240).contains(ring));
    {
        // The inner scope ends the painter first and then the handle, so the drawing is complete
        // before the layer is marked as changed.
        ImageHandle image = project.edit_image(1, layer);
        QPainter painter(image.get());
        painter.setPen(QPen(Qt::black, 3));
        painter.drawRect(ring);
    }
    project.mark_dirty(1, layer);
    canvas.refresh_frame();
    // Taken after the outline was drawn, so undo has to bring back the outline without the fill.
    const KeyPixels before = key_pixels(project, 1, layer);

    QMimeData mime;
    mime.setData(COLORDROP, "#FFff0000");
    ASSERT_TRUE(drag_enter(mime));
    // The spy is set up before the drop so that it is listening when the result arrives.
    QSignalSpy ready(canvas.fill_controller, &FillBrushController::fill_ready);
    ASSERT_TRUE(drop(mime));
    // Runs the event loop until the fill is ready, or fails after 20 seconds.
    ASSERT_TRUE(ready.wait(20000));
    ASSERT_FALSE(CanvasProbe::gradient_fill(canvas).fill_busy);
    ASSERT_EQ(commands.size(), 1u);
    const QImage filled = *project.decode(1, layer);
    EXPECT_EQ(filled.pixel(point.toPoint()), 0xFFFF0000u);
    // Six pixels outside the corner is well clear of the 3 px pen, which reaches about 1.5 px
    // beyond the rectangle. Colour here would mean that the fill leaked out.
    EXPECT_EQ(qAlpha(filled.pixel(ring.topLeft() - QPoint(6, 6))), 0);
    const KeyPixels after = key_pixels(project, 1, layer);

    // false undoes the command and true redoes it. An empty string from the comparison means that
    // the pixels are the same.
    apply_raster_command(project, commands.front(), false);
    EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer)), "");
    apply_raster_command(project, commands.front(), true);
    EXPECT_EQ(compare_key_pixels(after, key_pixels(project, 1, layer)), "");
}

TEST_F(CanvasDrops, DropPointIsInTheCoordinatesOfTheActiveTool) {
    QMimeData mime;
    mime.setImageData(solid(2, 2, Qt::green));
    const QPointF position(250, 190);
    const QPointF scene = canvas.to_scene(position.x(), position.y());

    ASSERT_TRUE(drag_enter(mime));
    ASSERT_TRUE(drop(mime, position));
    ASSERT_EQ(images.size(), 1u);
    // The layer was moved by (30, 12) in SetUp, so a scene point is that much smaller in the
    // layer's own coordinates.
    EXPECT_NEAR(images.back().point.x(), scene.x() - 30, 1e-9);
    EXPECT_NEAR(images.back().point.y(), scene.y() - 12, 1e-9);

    // The move tool works in the scene.
    canvas.set_tool_mode(QStringLiteral("move"));
    ASSERT_TRUE(drag_enter(mime));
    ASSERT_TRUE(drop(mime, position));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_NEAR(images.back().point.x(), scene.x(), 1e-9);
    EXPECT_NEAR(images.back().point.y(), scene.y(), 1e-9);
}

TEST_F(CanvasDrops, NothingIsAcceptedDuringPlayback) {
    QMimeData colour;
    colour.setData(COLORDROP, "#FF00FF00");
    QMimeData image;
    image.setImageData(solid(2, 2, Qt::green));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile("/drops/a.png")});

    // One payload of each kind, since each could have its own way past the playback check.
    for (const QMimeData* mime : {&colour, &image, &file}) {
        canvas.set_playback(true);
        EXPECT_FALSE(drag_enter(*mime));
        // A drag taken before playback starts is refused from then on.
        canvas.set_playback(false);
        // Accepted while playback is off, so that the following move and drop really reach the
        // canvas.
        ASSERT_TRUE(drag_enter(*mime));
        canvas.set_playback(true);
        EXPECT_FALSE(drag_move(*mime));
        EXPECT_FALSE(drop(*mime));
    }
    EXPECT_TRUE(canvas.fills.empty());
    EXPECT_TRUE(colors.empty());
    EXPECT_TRUE(images.empty());
    EXPECT_TRUE(files.empty());

    // A move that comes once playback has stopped is judged afresh.
    ASSERT_FALSE(drag_enter(image));
    canvas.set_playback(false);
    // Qt would not deliver a move after the refused enter, so the handlers are called directly.
    EXPECT_TRUE(direct_move(image));
    EXPECT_TRUE(direct_drop(image));
    EXPECT_EQ(images.size(), 1u);
}

TEST_F(CanvasDrops, DraggedImageIsDecodedOncePerDrag) {
    CountingMimeData mime;
    mime.setData(CANVAS_PNG, png_bytes(solid(64, 64, Qt::red)));
    ASSERT_TRUE(drag_enter(mime));
    // A decode may read the data more than once, so the checks compare with this count and not
    // with 1.
    const int after_enter = mime.png_reads;
    EXPECT_GE(after_enter, 1);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(drag_move(mime, QPoint(100 + i, 100)));
    ASSERT_TRUE(drop(mime));
    // Neither the five moves nor the drop read the data again: the image decoded at the enter is
    // the one handed out.
    EXPECT_EQ(mime.png_reads, after_enter);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_IMAGES_EQ(solid(64, 64, Qt::red).convertToFormat(argb32()), images.front().image);

    // Each new drag with the same data decodes again, after a drop or a leave.
    ASSERT_TRUE(drag_enter(mime));
    // The same object is dragged again, so a result kept from the earlier drag would show up as
    // too few reads.
    EXPECT_EQ(mime.png_reads, 2 * after_enter);
    drag_leave();
    ASSERT_TRUE(drag_enter(mime));
    EXPECT_EQ(mime.png_reads, 3 * after_enter);
    drag_leave();
}

}  // namespace
}  // namespace ov::test
