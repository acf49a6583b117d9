/*
 * Tests selecting an area of a raster layer and copying, cutting, deleting and pasting it, on the
 * canvas and on the tiles around it. Tests paint into the project, set or drag a selection, run
 * one operation and then compare pixels, status texts, signals and history commands. The fixture
 * collects those signals, and its history check expects a single command, which it then undoes and
 * redoes. There are two clipboards, one kept in the canvas and the system one shared by the whole
 * process, so tests empty either or both to decide where a paste takes its image from.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "core/layers/helpers.h"
#include "support/canvas_helpers.h"
#include "support/image_assert.h"
#include "support/raster_history.h"

namespace ov::test {
namespace {

// Bitwise CRC-32 with the reflected polynomial, the checksum PNG chunks use. Empty input gives 0,
// because the start value is inverted at the end.
std::uint32_t crc32_of(const QByteArray& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        // Where char is signed, a byte such as 0x80 would widen to 0xFFFFFF80 and disturb the
        // upper bits, hence the cast.
        crc ^= static_cast<std::uint8_t>(c);
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied just when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores numbers with the highest byte first: 60000 is written as 00 00 EA 60. The array must
// already reach to at + 3.
void put_be32(QByteArray& bytes, int at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A real PNG whose header claims width x height: a decoder that trusts it
// would allocate that much.
QByteArray png_claiming(int width, int height) {
    QImage small(4, 4, QImage::Format_ARGB32);
    small.fill(Qt::red);
    QByteArray bytes = png_bytes(small);
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ...; CRC after 13 data bytes.
    put_be32(bytes, 16, std::uint32_t(width));
    put_be32(bytes, 20, std::uint32_t(height));
    // The checksum covers the chunk type and its data, 4 + 13 = 17 bytes from offset 12. Without
    // the new value a decoder could reject the file for its checksum before it ever looks at the
    // size.
    put_be32(bytes, 29, crc32_of(bytes.mid(12, 17)));
    return bytes;
}

void set_system_mime(const QString& format, const QByteArray& data) {
    auto* mime = new QMimeData;
    mime->setData(format, data);
    // The clipboard takes ownership of the mime object, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(mime);
}

// Shared setup for the selection tests: a 320 x 240 project, a canvas on it and lists that collect
// the canvas's signals. The helpers write to the project or to the canvas state directly, so
// preparing a test adds no history command.
class SelectionClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        // The system clipboard outlives a single test, and an image left by the one before would
        // change what a paste finds.
        QGuiApplication::clipboard()->clear();
        canvas.set_tool_mode(QStringLiteral("select_rect"));
        // Connected after the tool is set, so signals from that call are not in the lists.
        QObject::connect(&canvas, &RasterCanvas::undo_command,
                         [this](const HistoryCommand& command) { commands.push_back(command); });
        QObject::connect(&canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
        QObject::connect(&canvas, &RasterCanvas::selection_changed,
                         [this](bool has) { selection_signals.push_back(has); });
    }

    // Follows the active layer: after a layer is added, the same call names the new one. Tests
    // that need the old layer store its id first.
    QString layer_id() const { return project.active_layer_id; }
    // A reference into the canvas's own state; writing through it changes the selection without a
    // signal, a status or a new pivot.
    QPainterPath& selection() { return CanvasProbe::selection(canvas).selection_path; }

    // Paints into the key of the given frame and then has the canvas rebuild its picture, since
    // the project was changed behind its back.
    void fill(int frame, const QRect& rect, const QColor& color) {
        paint_key_rect(project, frame, layer_id(), rect, color);
        canvas.refresh_frame();
    }
    // Tiles are 128 pixels square and numbered from the canvas origin, so tile -3 starts at x
    // -384. The edit is marked dirty afterwards, as the project cannot see writes through the
    // handle.
    void fill_tile(int frame, int tile_x, int tile_y, const QColor& color) {
        ImageHandle tile = project.edit_offcanvas_tile(frame, layer_id(), tile_x, tile_y);
        tile->fill(color);
        project.mark_offcanvas_dirty(frame, layer_id(), tile_x, tile_y);
        canvas.refresh_frame();
    }
    // Sets the selection without a drag, so the signal and status lists stay untouched.
    void select_rect(const QRectF& rect) {
        selection() = QPainterPath();
        selection().addRect(rect);
    }

    // Moves in four equal steps and ends on the target itself, as the last factor is 1.
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvas._begin_selection(from, modifiers);
        for (int i = 1; i <= 4; ++i) canvas._update_selection(from + (to - from) * (i / 4.0));
        canvas._finish_selection();
    }
    // Needs at least one point; the first is the press and the others are moves.
    void lasso(const std::vector<QPointF>& points, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        canvas._begin_selection(points.front(), modifiers);
        for (size_t i = 1; i < points.size(); ++i) canvas._update_selection(points[i]);
        canvas._finish_selection();
    }

    // Reads the canvas image, so x and y must lie within 320 x 240; pixels beyond the edge are
    // read from the tiles instead.
    QRgb pixel(int frame, int x, int y) { return project.decode(frame, layer_id())->pixel(x, y); }

    // The edit left exactly one command; the canvas shows the project's
    // composite, undo restores `before` and redo the edited pixels.
    void expect_exact_history(const KeyPixels& before, int frame, const QString& layer) {
        // Callers must clear the command list before a second edit. A failed assertion here leaves
        // this helper alone, and the calling test goes on.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_IMAGES_EQ(project.composite(project.current_frame), settled_composite(canvas));
        const KeyPixels after = key_pixels(project, frame, layer);
        // Without this, an edit that did nothing would pass the undo and redo comparisons below.
        EXPECT_NE(compare_key_pixels(before, after), "") << "the edit changed nothing";
        apply_raster_command(project, commands.back(), false);
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, frame, layer)), "") << "after undo";
        // The redo comes last, so the project is left with the edit in place; later steps of a
        // test build on that.
        apply_raster_command(project, commands.back(), true);
        EXPECT_EQ(compare_key_pixels(after, key_pixels(project, frame, layer)), "") << "after redo";
    }

    // Declared before the canvas so that it is destroyed after it; the canvas holds a pointer to
    // it.
    RasterProject project{320, 240};
    RasterCanvas canvas{&project};
    std::vector<HistoryCommand> commands;
    QStringList statuses;
    std::vector<bool> selection_signals;
};

// ---- Building the outline ------------------------------------------------------

TEST_F(SelectionClipboard, DragsCombineWithTheSelectionInEveryMode) {
    // Base square (50..150), candidate square (100..200); probes in the base
    // only, in both, in the candidate only, and in neither.
    const QPointF base_only(75, 75), both(125, 125), candidate_only(175, 175), neither(25, 175);
    struct Case {
        const char* tool;
        const char* operation;
        bool in_base, in_both, in_candidate;
    };
    const Case cases[] = {
        {"select_rect", "replace", false, true, true},    {"select_rect", "add", true, true, true},
        {"select_rect", "subtract", true, false, false},  {"select_rect", "intersect", false, true, false},
        {"select_lasso", "replace", false, true, true},   {"select_lasso", "add", true, true, true},
        {"select_lasso", "subtract", true, false, false}, {"select_lasso", "intersect", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " " + c.operation);
        canvas.set_tool_mode(QString::fromLatin1(c.tool));
        // Puts the base square back for every case, so no case depends on the result of the one
        // before.
        select_rect(QRectF(50, 50, 100, 100));
        canvas.set_selection_operation(QString::fromLatin1(c.operation));
        statuses.clear();
        selection_signals.clear();
        if (QLatin1String(c.tool) == QLatin1String("select_rect")) {
            // Dragged from bottom right to top left: the rectangle has to be put in order
            // whichever way the pointer goes.
            drag(QPointF(200, 200), QPointF(100, 100));
        } else {
            lasso({{100, 100}, {200, 100}, {200, 200}, {100, 200}});
        }
        EXPECT_EQ(selection().contains(base_only), c.in_base);
        EXPECT_EQ(selection().contains(both), c.in_both);
        EXPECT_EQ(selection().contains(candidate_only), c.in_candidate);
        EXPECT_FALSE(selection().contains(neither));
        EXPECT_EQ(selection().fillRule(), Qt::OddEvenFill);
        // The status shows the operation with a capital first letter, so "replace" becomes
        // "Replace".
        const QString word =
            QString::fromLatin1(c.operation).left(1).toUpper() + QString::fromLatin1(c.operation).mid(1);
        EXPECT_EQ(statuses, QStringList{QStringLiteral("Selection %1 ready").arg(word)});
        // One signal per finished drag, although the drag updated the outline several times.
        EXPECT_EQ(selection_signals, std::vector<bool>{true});
        // The pivot is the centre of the combined outline, not of the dragged one: adding gives
        // bounds from 50 to 200 and so (125, 125), replacing gives (150, 150).
        EXPECT_EQ(canvas.transform_pivot, selection().boundingRect().center());
        EXPECT_FALSE(CanvasProbe::selection(canvas).selecting);
    }
}

TEST_F(SelectionClipboard, RectangleDragGivesItsBoundsAndPivot) {
    drag(QPointF(10, 10), QPointF(110, 60));
    EXPECT_EQ(selection().boundingRect(), QRectF(10, 10, 100, 50));
    // The middle of the bounds: 10 + 100 / 2 and 10 + 50 / 2.
    EXPECT_EQ(canvas.transform_pivot, QPointF(60, 35));
    EXPECT_EQ(statuses.back(), "Selection Replace ready");
}

TEST_F(SelectionClipboard, ModifiersChooseTheOperation) {
    // With a default other than "replace", the rows without a modifier and with Control show that
    // the default is what comes back.
    canvas.set_selection_operation(QStringLiteral("add"));
    struct Case {
        Qt::KeyboardModifiers modifiers;
        const char* operation;
    };
    const Case cases[] = {
        {Qt::NoModifier, "add"},       {Qt::ShiftModifier, "add"},
        {Qt::AltModifier, "subtract"}, {Qt::ShiftModifier | Qt::AltModifier, "intersect"},
        {Qt::ControlModifier, "add"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas._selection_operation_from_modifiers(c.modifiers), QString::fromLatin1(c.operation))
            << c.operation;
    }
    // Shift and Alt intersect whatever the default says.
    select_rect(QRectF(50, 50, 100, 100));
    // The default is still "add", which would give 50 to 200; the overlap of the two squares is
    // 100 to 150.
    drag(QPointF(100, 100), QPointF(200, 200), Qt::ShiftModifier | Qt::AltModifier);
    EXPECT_EQ(selection().boundingRect(), QRectF(100, 100, 50, 50));
    EXPECT_EQ(statuses.back(), "Selection Intersect ready");
}

TEST_F(SelectionClipboard, ClickWithoutMovement) {
    select_rect(QRectF(50, 50, 100, 100));
    // A press and release at one spot yields an empty candidate. Replacing with it clears the
    // selection, while adding it further down leaves the old one as it was.
    canvas._begin_selection(QPointF(10, 10), Qt::NoModifier);
    canvas._finish_selection();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(statuses.back(), "Selection is empty");
    EXPECT_EQ(selection_signals.back(), false);

    select_rect(QRectF(50, 50, 100, 100));
    canvas.set_selection_operation(QStringLiteral("add"));
    canvas._begin_selection(QPointF(10, 10), Qt::NoModifier);
    canvas._finish_selection();
    EXPECT_EQ(selection().boundingRect(), QRectF(50, 50, 100, 100));
    EXPECT_EQ(statuses.back(), "Selection Add ready");
    EXPECT_EQ(selection_signals.back(), true);

    // A release without a drag does nothing.
    statuses.clear();
    // No press came before this release, so there is no drag to finish and no status may follow.
    canvas._finish_selection();
    EXPECT_TRUE(statuses.isEmpty());
}

TEST_F(SelectionClipboard, LassoClosesFromTheThirdRetainedPoint) {
    canvas.set_tool_mode(QStringLiteral("select_lasso"));
    canvas._begin_selection(QPointF(10, 10), Qt::NoModifier);
    // Two points give a line: they are kept, but the outline has no area and contains nothing yet.
    canvas._update_selection(QPointF(100, 10));
    EXPECT_EQ(CanvasProbe::selection(canvas).selection_points.size(), 2);
    EXPECT_FALSE(selection().contains(QPointF(70, 30)));
    EXPECT_EQ(selection().boundingRect().width() * selection().boundingRect().height(), 0.0);
    // The third point makes a triangle with corners (10, 10), (100, 10) and (100, 100), and (70,
    // 30) lies on its inner side of the diagonal.
    canvas._update_selection(QPointF(100, 100));
    EXPECT_TRUE(selection().contains(QPointF(70, 30)));
    // A point closer than 1.5 screen pixels to the last one is not kept.
    const double near = 0.5 / std::max(0.1, canvas.view_scale());
    // Half a screen pixel, turned into scene units by the view scale, is below the limit, so the
    // count stays at three.
    canvas._update_selection(QPointF(100, 100 + near));
    EXPECT_EQ(CanvasProbe::selection(canvas).selection_points.size(), 3);
    canvas._finish_selection();
    EXPECT_EQ(statuses.back(), "Selection Replace ready");
}

TEST_F(SelectionClipboard, SelectAllAddsTheOccupiedOffcanvasSquares) {
    fill(1, QRect(0, 0, 10, 10), Qt::red);
    fill_tile(1, -3, 0, Qt::blue);  // (-384, 0): clipped to the workspace at -320
    fill_tile(1, 3, 1, Qt::green);  // (384, 128)
    project.current_frame = 4;      // the drawing held from frame 1

    canvas.select_all();
    // The canvas gives x 0 to 320, the left tile after clipping -320 to -256, the right one 384 to
    // 512. Together that is 832 wide and, down to the lower end of the second tile, 256 high.
    EXPECT_EQ(selection().boundingRect(), QRectF(-320, 0, 832, 256));
    EXPECT_TRUE(selection().contains(QPointF(-300, 64)));
    EXPECT_TRUE(selection().contains(QPointF(448, 192)));
    EXPECT_TRUE(selection().contains(QPointF(160, 120)));
    // This point and the next lie inside the bounds but in tiles without a drawing: the selection
    // is a union of squares, not one large rectangle.
    EXPECT_FALSE(selection().contains(QPointF(448, 64)));
    EXPECT_FALSE(selection().contains(QPointF(-300, 192)));
    EXPECT_EQ(canvas.transform_pivot, QPointF(96, 128));
    EXPECT_EQ(selection_signals, std::vector<bool>{true});
    EXPECT_TRUE(statuses.isEmpty());

    // The copy of it carries the tiles' pixels.
    ASSERT_TRUE(canvas.copy_selection());
    // The image starts at x -320, so a scene x has 320 added to it: column 20 is x -300, inside
    // the blue tile.
    const QImage copied = CanvasProbe::selection(canvas)._selection_clipboard_image;
    EXPECT_EQ(copied.size(), QSize(832, 256));
    EXPECT_EQ(copied.pixel(20, 64), QColor(Qt::blue).rgba());
    EXPECT_EQ(copied.pixel(320 + 448, 192), QColor(Qt::green).rgba());
    EXPECT_EQ(copied.pixel(320 + 5, 5), QColor(Qt::red).rgba());

    // With the off-canvas display turned off, the tiles are left out and just the canvas rectangle
    // remains.
    canvas.set_display_overlays(true, true, false, false);
    canvas.select_all();
    EXPECT_EQ(selection().boundingRect(), QRectF(0, 0, 320, 240));

    // Only a raster layer's tiles count.
    canvas.set_display_overlays();
    // The new text layer becomes the active one, so the raster layer's id is kept to switch back
    // to it.
    const QString raster = layer_id();
    ASSERT_TRUE(project.add_text_layer());
    canvas.select_all();
    EXPECT_EQ(selection().boundingRect(), QRectF(0, 0, 320, 240));
    project.active_layer_id = raster;
    canvas.select_all();
    EXPECT_EQ(selection().boundingRect(), QRectF(-320, 0, 832, 256));
}

TEST_F(SelectionClipboard, ClearAlwaysSignalsAndKeepsPivotAndClipboard) {
    canvas.transform_pivot = QPointF(12, 34);
    // Nothing is selected at this point, and the signal comes all the same.
    canvas.clear_selection();
    EXPECT_EQ(selection_signals, std::vector<bool>{false});

    fill(1, QRect(0, 0, 50, 50), Qt::red);
    select_rect(QRectF(0, 0, 20, 20));
    ASSERT_TRUE(canvas.copy_selection());
    canvas.transform_pivot = QPointF(12, 34);
    auto& transform = CanvasProbe::transform(canvas);
    // Fills in by hand what a transform in progress would leave, so that the checks below show
    // each value being reset.
    transform.transforming = true;
    transform.pivot_edit_mode = true;
    transform.pivot_dragging = true;
    transform.transform_hover_kind = QStringLiteral("rotate");
    transform.transform_preview_image = empty_image(8, 8);
    transform.transform_preview_origin = QPointF(3, 4);
    transform.transform_matrix = QTransform::fromScale(2, 2);
    CanvasProbe::selection(canvas).selection_points = {QPointF(1, 1), QPointF(5, 5)};
    CanvasProbe::selection(canvas).selecting = true;
    canvas.clear_selection();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_FALSE(transform.transforming);
    EXPECT_FALSE(transform.pivot_edit_mode);
    EXPECT_FALSE(transform.pivot_dragging);
    EXPECT_TRUE(transform.transform_hover_kind.isEmpty());
    EXPECT_TRUE(transform.transform_preview_image.isNull());
    EXPECT_EQ(transform.transform_preview_origin, QPointF());
    EXPECT_TRUE(transform.transform_matrix.isIdentity());
    EXPECT_TRUE(CanvasProbe::selection(canvas).selection_points.isEmpty());
    EXPECT_FALSE(CanvasProbe::selection(canvas).selecting);
    // The pivot and the copied image belong to the user's next step and survive the clearing.
    EXPECT_EQ(canvas.transform_pivot, QPointF(12, 34));
    EXPECT_FALSE(CanvasProbe::selection(canvas)._selection_clipboard_image.isNull());
    // Clearing reports nothing itself, so the text of the copy is still the last one.
    EXPECT_TRUE(statuses.back() == "Drawing selection copied");
}

TEST_F(SelectionClipboard, NewSelectionsAbandonAnActiveWarpWithoutApplyingIt) {
    fill(1, QRect(40, 40, 60, 40), QColor(255, 0, 0));
    // A deep copy; the decoded image may share its pixels with the project, and the comparison
    // needs the state from before.
    const QImage drawing = project.decode(1, layer_id())->copy();
    struct Case {
        const char* name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"press", [&] { canvas._begin_selection(QPointF(5, 5), Qt::NoModifier); }},
        {"select all", [&] { canvas.select_all(); }},
        {"clear", [&] { canvas.clear_selection(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas.set_tool_mode(QStringLiteral("select_rect"));
        select_rect(QRectF(30, 30, 80, 60));
        ASSERT_TRUE(canvas.activate_selection_warp(QStringLiteral("Lattice 3 x 3")));
        auto& warp = CanvasProbe::warp(canvas);
        ASSERT_TRUE(warp.warp_active);
        // Moves one lattice point so that the warp would visibly change the drawing if it were
        // applied; otherwise the pixel comparison would prove nothing.
        warp.warp_target_points[0] += QPointF(25, 15);
        c.act();
        EXPECT_FALSE(warp.warp_active);
        EXPECT_TRUE(warp.warp_preview_image.isNull());
        EXPECT_TRUE(commands.empty());
        EXPECT_IMAGES_EQ(drawing, *project.decode(1, layer_id()));
        // Ends the drag that the "press" case began; for the other two cases there is no drag and
        // the call does nothing.
        canvas._finish_selection();
    }
}

// ---- Copy, cut, delete and paste ---------------------------------------------------

TEST_F(SelectionClipboard, CopyDeletePasteRoundTripsPixelsAndPosition) {
    fill(1, QRect(40, 40, 60, 40), QColor(255, 0, 0));
    fill(1, QRect(60, 50, 20, 20), QColor(0, 0, 255, 128));
    const QImage original = project.decode(1, layer_id())->copy();
    // Larger than the drawing, which covers 40 to 99 by 40 to 79, so the copy also carries a
    // transparent border.
    select_rect(QRectF(30, 30, 80, 60));

    ASSERT_TRUE(canvas.copy_selection());
    EXPECT_EQ(statuses.back(), "Drawing selection copied");
    const auto& state = CanvasProbe::selection(canvas);
    EXPECT_IMAGES_EQ(original.copy(30, 30, 80, 60), state._selection_clipboard_image);
    EXPECT_EQ(state._selection_clipboard_origin, QPointF(30, 30));
    // The outline is stored relative to the copied image, so it starts at (0, 0); the origin above
    // holds the position in the scene.
    EXPECT_EQ(state._selection_clipboard_path.boundingRect(), QRectF(0, 0, 80, 60));
    EXPECT_IMAGES_EQ(original.copy(30, 30, 80, 60), QGuiApplication::clipboard()->image());
    EXPECT_TRUE(commands.empty());

    KeyPixels before = key_pixels(project, 1, layer_id());
    ASSERT_TRUE(canvas.delete_selection());
    EXPECT_EQ(statuses.back(), "Drawing selection deleted");
    EXPECT_EQ(qAlpha(pixel(1, 50, 50)), 0);
    // The last painted pixel at the lower right, which shows that the erasing reaches the end of
    // the drawing.
    EXPECT_EQ(qAlpha(pixel(1, 99, 79)), 0);
    const RasterStep* step = commands.front().raster();
    ASSERT_NE(step, nullptr);
    // The key was there before the deletion, so undo must restore its pixels rather than remove
    // it.
    EXPECT_FALSE(step->created_key.value_or(false));
    expect_exact_history(before, 1, layer_id());

    // The history check wants exactly one command, so the one from the deletion has to go before
    // the paste.
    commands.clear();
    selection() = QPainterPath();
    before = key_pixels(project, 1, layer_id());
    selection_signals.clear();
    ASSERT_TRUE(canvas.paste_selection());
    EXPECT_EQ(statuses.back(), "Drawing selection pasted");
    // Pasting into the emptied area brings back the half-transparent blue unchanged too.
    EXPECT_IMAGES_EQ(original, *project.decode(1, layer_id()));
    EXPECT_EQ(selection().boundingRect(), QRectF(30, 30, 80, 60));
    EXPECT_EQ(canvas.transform_pivot, QPointF(70, 60));
    EXPECT_EQ(selection_signals, std::vector<bool>{true});
    expect_exact_history(before, 1, layer_id());
}

TEST_F(SelectionClipboard, PasteOnAnotherLayerBlendsOverItsPixels) {
    fill(1, QRect(20, 20, 30, 30), QColor(0, 0, 255, 128));
    select_rect(QRectF(10, 10, 50, 50));
    ASSERT_TRUE(canvas.copy_selection());
    const QString first = layer_id();
    // Kept to show that the paste goes to the active layer and leaves the layer it was copied from
    // alone.
    const QImage first_before = project.decode(1, first)->copy();

    ASSERT_TRUE(project.add_layer());
    fill(1, QRect(0, 0, 100, 100), QColor(0, 255, 0));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    ASSERT_TRUE(canvas.paste_selection());
    // Transparent clipboard pixels leave the green; half blue blends over it.
    EXPECT_EQ(pixel(1, 12, 12), qRgba(0, 255, 0, 255));
    // Source-over with alpha 128: blue gives 128, the green below keeps 255 x 127 / 255 = 127, and
    // the result is opaque.
    const QColor blended = QColor::fromRgba(pixel(1, 30, 30));
    EXPECT_EQ(blended.alpha(), 255);
    EXPECT_NEAR(blended.blue(), 128, 2);
    EXPECT_NEAR(blended.green(), 127, 2);
    // Outside the pasted square, which ends before 60.
    EXPECT_EQ(pixel(1, 80, 80), qRgba(0, 255, 0, 255));
    EXPECT_IMAGES_EQ(first_before, *project.decode(1, first));
    expect_exact_history(before, 1, layer_id());
}

TEST_F(SelectionClipboard, AntialiasedEdgesCopyAndEraseInPart) {
    fill(1, QRect(0, 0, 60, 60), QColor(255, 0, 0));
    select_rect(QRectF(10.5, 10.5, 10, 10));
    const auto [region, mask] = canvas._selection_region_and_mask();
    // The selection runs from 10.5 to 20.5, and the region is widened to whole pixels: 10 to 21,
    // so 11 in each direction.
    EXPECT_EQ(region, QRect(10, 10, 11, 11));
    EXPECT_EQ(mask.format(), QImage::Format_ARGB32_Premultiplied);

    ASSERT_TRUE(canvas.copy_selection());
    const QImage copied = CanvasProbe::selection(canvas)._selection_clipboard_image;
    // The corner pixel is covered by half in both directions, a quarter in all, so 255 / 4 is
    // about 64. The pixel on the edge is half covered and gets 128.
    EXPECT_NEAR(qAlpha(copied.pixel(0, 0)), 64, 4);
    EXPECT_NEAR(qAlpha(copied.pixel(5, 0)), 128, 4);
    EXPECT_EQ(qAlpha(copied.pixel(5, 5)), 255);

    ASSERT_TRUE(canvas.delete_selection());
    // Erasing removes the share that was copied: 255 - 64 = 191 at the corner and 255 - 128 = 127
    // on the edge.
    EXPECT_NEAR(qAlpha(pixel(1, 10, 10)), 191, 4);
    EXPECT_NEAR(qAlpha(pixel(1, 15, 10)), 127, 4);
    EXPECT_EQ(qAlpha(pixel(1, 15, 15)), 0);
    EXPECT_EQ(qAlpha(pixel(1, 9, 9)), 255);
}

TEST_F(SelectionClipboard, CutCopiesThenClears) {
    fill(1, QRect(0, 0, 100, 100), QColor(10, 200, 30));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    select_rect(QRectF(20, 20, 40, 40));
    ASSERT_TRUE(canvas.cut_selection());
    EXPECT_EQ(statuses.back(), "Drawing selection cut");
    EXPECT_EQ(qAlpha(pixel(1, 30, 30)), 0);
    // The copy starts at (20, 20), so this is scene pixel (30, 30), the one just found empty in
    // the layer.
    EXPECT_EQ(CanvasProbe::selection(canvas)._selection_clipboard_image.pixel(10, 10), qRgba(10, 200, 30, 255));
    // A cut leaves the selection in place.
    EXPECT_FALSE(selection().isEmpty());
    expect_exact_history(before, 1, layer_id());
}

TEST_F(SelectionClipboard, CutOnALockedLayerKeepsTheCopyInBothClipboards) {
    fill(1, QRect(0, 0, 100, 100), QColor(10, 200, 30));
    project.active_layer().locked = true;
    select_rect(QRectF(20, 20, 40, 40));
    ASSERT_TRUE(canvas.copy_selection());
    EXPECT_EQ(statuses.back(), "Drawing selection copied");
    // Both clipboards are emptied after the plain copy, so what is found below can come from the
    // cut alone.
    CanvasProbe::selection(canvas)._selection_clipboard_image = QImage();
    QGuiApplication::clipboard()->clear();

    // The copy is made before the lock is noticed: the cut reports failure and erases nothing, but
    // the image is available for pasting.
    EXPECT_FALSE(canvas.cut_selection());
    EXPECT_EQ(statuses.back(), "Active raster layer is locked or unavailable");
    EXPECT_EQ(CanvasProbe::selection(canvas)._selection_clipboard_image.size(), QSize(40, 40));
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(40, 40));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(qAlpha(pixel(1, 30, 30)), 255);
}

TEST_F(SelectionClipboard, DeleteOnAFrameThatIsNoKeyCopiesTheHeldDrawing) {
    fill(1, QRect(0, 0, 100, 100), QColor(200, 0, 0));
    fill_tile(1, -1, 0, QColor(0, 0, 200));
    const QImage held = project.decode(1, layer_id())->copy();
    // Frame 3 has no key and shows the drawing of frame 1, so the deletion must work on a copy of
    // it.
    project.current_frame = 3;
    // Taken while the frame has no key of its own, which is the state that undo has to return to.
    const KeyPixels before = key_pixels(project, 3, layer_id());
    select_rect(QRectF(-50, 40, 110, 40));  // across the left canvas edge

    ASSERT_TRUE(canvas.delete_selection());
    ASSERT_TRUE(project.exact(layer_id(), 3));
    const RasterStep* step = commands.front().raster();
    ASSERT_NE(step, nullptr);
    EXPECT_TRUE(step->created_key.value_or(false));
    // The step records that the new key started as a copy of the held drawing rather than empty.
    EXPECT_TRUE(step->duplicate_held.value_or(false));
    // The selection also crosses a tile, so its earlier state has to be in the step for undo.
    ASSERT_TRUE(step->offcanvas_before.has_value());
    EXPECT_EQ(qAlpha(pixel(3, 30, 50)), 0);
    // Above the selection; the next point, x 70, lies to the right of it. Both must carry the held
    // drawing into the new key.
    EXPECT_EQ(pixel(3, 30, 20), qRgba(200, 0, 0, 255));
    EXPECT_EQ(pixel(3, 70, 50), qRgba(200, 0, 0, 255));
    const QImage tile = *project.decode_offcanvas_tile(3, layer_id(), -1, 0);
    EXPECT_EQ(qAlpha(tile.pixel(100, 50)), 0);    // x -28
    EXPECT_EQ(qAlpha(tile.pixel(60, 50)), 255);   // x -68, outside the selection
    EXPECT_EQ(qAlpha(tile.pixel(100, 20)), 255);  // above it
    // The drawing it was held from, and its tile below, keep their pixels.
    EXPECT_IMAGES_EQ(held, *project.decode(1, layer_id()));
    EXPECT_EQ(qAlpha(project.decode_offcanvas_tile(1, layer_id(), -1, 0)->pixel(100, 50)), 255);
    expect_exact_history(before, 3, layer_id());
}

TEST_F(SelectionClipboard, DeleteOverTransparencyOnANewFrameLeavesNoKey) {
    fill(1, QRect(0, 0, 20, 20), QColor(200, 0, 0));
    project.current_frame = 3;
    // The held drawing ends at 20, so this area is transparent and there is nothing to erase.
    select_rect(QRectF(100, 100, 40, 40));
    EXPECT_FALSE(canvas.delete_selection());
    EXPECT_TRUE(commands.empty());
    // The key made for the deletion is taken back, as an untouched copy would cut the hold for no
    // reason.
    EXPECT_FALSE(project.exact(layer_id(), 3));
    EXPECT_EQ(statuses.back(), "Drawing selection deleted made no pixel change");
}

// The patch written back across the edge marks the key and its tiles; when it
// changed nothing, the marks of the last save come back.
TEST_F(SelectionClipboard, DeleteOverNothingAcrossTheEdgeKeepsTheKeySaved) {
    fill(1, QRect(0, 0, 20, 20), QColor(200, 0, 0));
    {
        // An existing tile, drawn below the selection only.
        ImageHandle tile = project.edit_offcanvas_tile(1, layer_id(), 2, 0);
        QPainter painter(tile.get());
        // Tile 2 starts at x 256, so this is x 336 to 383 and y 100 to 127, while the selection
        // ends at y 80.
        painter.fillRect(QRect(80, 100, 48, 28), QColor(0, 200, 0));
        // The painter must be finished before the tile is marked and used further.
        painter.end();
        project.mark_offcanvas_dirty(1, layer_id(), 2, 0);
    }
    // Committing and resetting the flag make this the saved state, so any mark found later comes
    // from the deletion.
    project.commit_all();
    project.modified = false;
    // Crosses the right edge at 320, so both the canvas image and the tile take part in writing
    // back.
    select_rect(QRectF(280, 40, 80, 40));
    EXPECT_FALSE(canvas.delete_selection());
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(statuses.back(), "Drawing selection deleted made no pixel change");
    EXPECT_FALSE(project.dirty.count(FrameKey{1, layer_id()}));
    EXPECT_TRUE(project.offcanvas_dirty.empty());
    EXPECT_FALSE(project.modified);
}

TEST_F(SelectionClipboard, PastePartlyOutsideTheWorkspaceWritesTheInsidePart) {
    QImage red = empty_image(100, 100);
    red.fill(QColor(255, 0, 0));
    // Fills the canvas's clipboard directly, since a copy could not produce an image that starts
    // outside the workspace.
    auto& state = CanvasProbe::selection(canvas);
    state._selection_clipboard_image = red;
    state._selection_clipboard_origin = QPointF(-350, 10);
    state._selection_clipboard_path = QPainterPath();
    state._selection_clipboard_path.addRect(QRectF(0, 0, 100, 100));
    const KeyPixels before = key_pixels(project, 1, layer_id());

    ASSERT_TRUE(canvas.paste_selection());
    // The selection keeps the full pasted outline, even though the part left of -320 was not
    // written.
    EXPECT_EQ(selection().boundingRect(), QRectF(-350, 10, 100, 100));
    // Written: x -320 .. -251 (tiles -3 and -2); x -321 lies outside the workspace.
    const QImage left = *project.decode_offcanvas_tile(1, layer_id(), -3, 0);
    const QImage right = *project.decode_offcanvas_tile(1, layer_id(), -2, 0);
    // Tile -3 starts at x -384, so column 64 is -320, the first column of the workspace, and 63
    // the last one outside.
    EXPECT_EQ(left.pixel(64, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(left.pixel(63, 50)), 0);
    // Tile -2 starts at x -256, so column 5 is -251, the last of the image, which runs from -350
    // for 100 pixels.
    EXPECT_EQ(right.pixel(5, 50), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(right.pixel(6, 50)), 0);
    EXPECT_EQ(qAlpha(right.pixel(5, 9)), 0);
    expect_exact_history(before, 1, layer_id());
}

TEST_F(SelectionClipboard, PasteNotInPlaceCentresTheImage) {
    QImage red = empty_image(100, 60);
    red.fill(QColor(255, 0, 0));
    auto& state = CanvasProbe::selection(canvas);
    state._selection_clipboard_image = red;
    state._selection_clipboard_origin = QPointF(5, 5);
    state._selection_clipboard_path.addEllipse(QRectF(0, 0, 100, 60));
    // False ignores the stored origin (5, 5) and centres the image: (320 - 100) / 2 = 110 and (240
    // - 60) / 2 = 90.
    ASSERT_TRUE(canvas.paste_selection(false));
    EXPECT_EQ(selection().boundingRect(), QRectF(110, 90, 100, 60));
    // This corner lies outside the elliptical outline and is painted nevertheless: the image is
    // pasted whole, and the path just becomes the selection.
    EXPECT_EQ(pixel(1, 110, 90), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(pixel(1, 109, 90)), 0);
}

TEST_F(SelectionClipboard, ForeignSystemImagesArePlacedOnTheCanvasCentre) {
    QImage foreign(99, 99, QImage::Format_RGB32);
    foreign.fill(QColor(20, 40, 60));
    struct Case {
        const char* name;
        std::function<void()> offer;
    };
    const Case cases[] = {
        {"image", [&] { QGuiApplication::clipboard()->setImage(foreign); }},
        {"png bytes", [&] { set_system_mime(QStringLiteral("image/png"), png_bytes(foreign)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageHandle image = project.edit_image(1, layer_id());
        // Removes what the case before pasted, so that this one starts from an empty key and its
        // paste changes pixels.
        image->fill(Qt::transparent);
        project.mark_dirty(1, layer_id());
        canvas.refresh_frame();
        commands.clear();
        c.offer();
        const KeyPixels before = key_pixels(project, 1, layer_id());
        ASSERT_TRUE(canvas.paste_selection());
        // Origin (110.5, 70.5): the pixels land at the half-to-even position.
        EXPECT_EQ(pixel(1, 110, 70), qRgba(20, 40, 60, 255));
        // The last pixel of the image: 110 + 98 and 70 + 98.
        EXPECT_EQ(pixel(1, 208, 168), qRgba(20, 40, 60, 255));
        EXPECT_EQ(qAlpha(pixel(1, 109, 70)), 0);
        EXPECT_EQ(qAlpha(pixel(1, 209, 169)), 0);
        // The selection keeps the exact half position although the pixels were rounded to 110 and
        // 70.
        EXPECT_EQ(selection().boundingRect(), QRectF(110.5, 70.5, 99, 99));
        expect_exact_history(before, 1, layer_id());
    }
}

TEST_F(SelectionClipboard, UndecodableSystemClipboardCountsAsEmpty) {
    struct Case {
        const char* name;
        std::function<void()> offer;
    };
    const Case cases[] = {
        {"nothing", [] { QGuiApplication::clipboard()->clear(); }},
        {"text", [] { QGuiApplication::clipboard()->setText(QStringLiteral("hello")); }},
        {"garbage png", [] { set_system_mime(QStringLiteral("image/png"), QByteArray("not a picture at all")); }},
        {"truncated png",
         [] {
             QImage image(8, 8, QImage::Format_RGB32);
             image.fill(Qt::blue);
             // The signature and header take 33 bytes, so 40 bytes leave a valid size but break
             // off inside the next chunk.
             set_system_mime(QStringLiteral("image/png"), png_bytes(image).left(40));
         }},
        {"huge png header", [] { set_system_mime(QStringLiteral("image/png"), png_claiming(60000, 60000)); }},
    };
    fill(1, QRect(0, 0, 50, 50), QColor(1, 2, 3));
    const KeyPixels before = key_pixels(project, 1, layer_id());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.offer();
        // Cleared for each case, as the next check wants the message once and nothing else beside
        // it.
        statuses.clear();
        EXPECT_FALSE(canvas.paste_selection());
        EXPECT_EQ(statuses, QStringList{QStringLiteral("Selection clipboard is empty")});
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, layer_id())), "");
        EXPECT_TRUE(selection().isEmpty());
    }
}

TEST_F(SelectionClipboard, RefusalsChangeNothing) {
    fill(1, QRect(0, 0, 100, 100), QColor(50, 60, 70));
    QImage patch = empty_image(20, 20);
    patch.fill(QColor(255, 255, 0));
    QImage clear_patch = empty_image(20, 20);
    const QString locked = QStringLiteral("Active raster layer is locked or unavailable");
    struct Case {
        const char* name;
        std::function<void()> setup;
        std::function<bool()> action;
        QString status;  // empty: none
    };
    // Returns a function that makes the selection later. The rectangle is captured by value
    // because the parameter no longer exists when that function runs.
    auto selected = [&](const QRectF& rect) { return [&, rect] { select_rect(rect); }; };
    auto clipboard = [&](const QImage& image, QPointF origin) {
        return [&, image, origin] {
            // A paste that is refused must keep the selection, and that can be seen only if there
            // is one beforehand.
            select_rect(QRectF(1, 1, 5, 5));
            auto& state = CanvasProbe::selection(canvas);
            state._selection_clipboard_image = image;
            state._selection_clipboard_origin = origin;
            state._selection_clipboard_path = QPainterPath();
        };
    };
    auto copy = [&] { return canvas.copy_selection(); };
    auto remove = [&] { return canvas.delete_selection(); };
    auto paste = [&] { return canvas.paste_selection(); };
    auto lock = [&] { project.active_layer().locked = true; };
    auto text_layer = [&] { ASSERT_TRUE(project.add_text_layer()); };
    auto lock_group = [&] {
        const QString group = project.create_group();
        // The call returns how many layers were assigned; one confirms that the raster layer
        // really is in the group before it is locked.
        ASSERT_EQ(project.assign_layers_to_group({project.active_layer_id}, group), 1);
        project.group(group)->locked = true;
    };
    const Case cases[] = {
        {"copy on a text layer",
         [&] {
             selected(QRectF(0, 0, 10, 10))();
             text_layer();
         },
         copy, QStringLiteral("Selection clipboard requires an active raster layer")},
        {"copy without selection", [] {}, copy, QStringLiteral("Create a rectangle or lasso selection before copying")},
        {"copy outside the workspace", selected(QRectF(-1000, -1000, 50, 50)), copy,
         QStringLiteral("The selection does not intersect the drawable workspace")},
        {"copy off-canvas with off-canvas drawing off",
         [&] {
             // Lies within the workspace but left of the canvas, so it is refused just because the
             // off-canvas display is turned off next.
             select_rect(QRectF(-60, 10, 40, 40));
             canvas.set_display_overlays(true, true, false, false);
         },
         copy, QStringLiteral("The selection does not intersect the drawable workspace")},
        {"delete without selection", [] {}, remove,
         QStringLiteral("Create a rectangle or lasso selection before deleting")},
        {"delete outside the workspace", selected(QRectF(-1000, -1000, 50, 50)), remove, {}},
        {"delete on a locked layer",
         [&] {
             selected(QRectF(0, 0, 10, 10))();
             lock();
         },
         remove, locked},
        {"delete on a text layer",
         [&] {
             selected(QRectF(0, 0, 10, 10))();
             text_layer();
         },
         remove, locked},
        {"delete over transparency", selected(QRectF(150, 150, 20, 20)), remove,
         QStringLiteral("Drawing selection deleted made no pixel change")},
        {"paste with both clipboards empty", [] {}, paste, QStringLiteral("Selection clipboard is empty")},
        {"paste outside the workspace", clipboard(patch, QPointF(2000, 2000)), paste,
         QStringLiteral("Pasted selection is outside the drawable workspace")},
        {"paste on a locked layer",
         [&] {
             clipboard(patch, QPointF(0, 0))();
             lock();
         },
         paste, locked},
        {"paste on a text layer",
         [&] {
             clipboard(patch, QPointF(0, 0))();
             text_layer();
         },
         paste, locked},
        {"delete in a locked group",
         [&] {
             selected(QRectF(0, 0, 10, 10))();
             lock_group();
         },
         remove, locked},
        {"paste in a locked group",
         [&] {
             clipboard(patch, QPointF(0, 0))();
             lock_group();
         },
         paste, locked},
        {"paste of transparent pixels", clipboard(clear_patch, QPointF(0, 0)), paste,
         QStringLiteral("Drawing selection pasted made no pixel change")},
    };
    // Some cases add a text layer, which becomes active, so the pixels are compared on the raster
    // layer by its stored id.
    const QString raster = layer_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the text layer of an earlier case; the lines after it undo locks, selection,
        // display flags and clipboards in the same way, so the order of the cases does not matter.
        if (project.active_layer_id != raster) project.delete_layers({project.active_layer_id});
        project.active_layer_id = raster;
        project.active_layer().locked = false;
        for (const auto& group : project.groups) group->locked = false;
        canvas.clear_selection();
        canvas.set_display_overlays();
        CanvasProbe::selection(canvas)._selection_clipboard_image = QImage();
        QGuiApplication::clipboard()->clear();
        // Comes after the resets, so a message from them would not count as one from the action.
        statuses.clear();
        c.setup();
        // Recorded after the setup, which changes the selection and the layers itself; what
        // follows has to leave both values as they are.
        const KeyPixels before = key_pixels(project, 1, raster);
        const QPainterPath selection_before = selection();
        EXPECT_FALSE(c.action());
        // The whole list is compared, so a second message beside the expected one fails too.
        EXPECT_EQ(statuses, c.status.isEmpty() ? QStringList{} : QStringList{c.status});
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(compare_key_pixels(before, key_pixels(project, 1, raster)), "");
        EXPECT_EQ(selection(), selection_before);
    }
}

TEST_F(SelectionClipboard, ProjectReplacementKeepsTheCanvasClipboard) {
    fill(1, QRect(0, 0, 40, 40), QColor(9, 99, 199));
    select_rect(QRectF(0, 0, 40, 40));
    ASSERT_TRUE(canvas.copy_selection());
    // With the system clipboard empty, the paste further down must use the image kept in the
    // canvas.
    QGuiApplication::clipboard()->clear();
    RasterProject other{320, 240};
    canvas.set_project(&other);
    // The selection belongs to the old project and is dropped with it; the copied image stays.
    EXPECT_TRUE(selection().isEmpty());
    ASSERT_TRUE(canvas.paste_selection());
    EXPECT_EQ(other.decode(1, other.active_layer_id)->pixel(20, 20), qRgba(9, 99, 199, 255));
    // The other project is local and is destroyed before the canvas, which must not be left
    // pointing to it.
    canvas.set_project(&project);
}

}  // namespace
}  // namespace ov::test
