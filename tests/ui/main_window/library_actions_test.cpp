// The window's pose and shape library actions: shapes saved from a selection
// and applied as pixels or as comic symbol layers, poses saved and applied as
// transform keys, picture imports and library bundles, and their failures.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractButton>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "core/canvas/raster_canvas.h"
#include "core/runtime_health/crash_log.h"
#include "core/timeline/timeline_engine.h"
#include "support/raster_history.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"
#include "ui/main_window/files_fixture.h"

namespace ov::test {
namespace {

// The status text for a shape whose picture is missing or whose saved size is beyond the limits.
const QString UNAVAILABLE = QStringLiteral("The saved shape asset is unavailable");

// Adds library helpers to the files fixture. The store belongs to the window's own panel, so the
// tests look at the same items that the window's actions read and write.
class LibraryActionsTest : public FilesWindowTest {
protected:
    PoseShapeLibraryPanel& panel() { return *w().pose_shape_panel; }
    UserLibraryStore& store() { return panel().store; }

    // A rectangular selection through the canvas's own entry points.
    void select_rect(const QRectF& rect) {
        // Runs the three selection steps in the order a drag would. The closing assertion leaves
        // only this helper, not the calling test.
        RasterCanvas& canvas = *w().canvas;
        canvas._begin_selection(rect.topLeft(), Qt::NoModifier);
        canvas._update_selection(rect.bottomRight());
        canvas._finish_selection();
        ASSERT_EQ(canvas.selection_path().boundingRect(), rect);
    }

    // A red user shape of `size` whose metadata are `metadata`.
    Json red_shape(QSize size, const Json& metadata) {
        // Returns the stored record, ready to be applied. The picture is filled completely, so the
        // alpha bounds of what lands show the exact placement.
        return store().save_shape(QStringLiteral("Red"), filled_image(size.width(), size.height(), Qt::red), metadata);
    }

    // Returns a value, so it cannot use ASSERT. It records the failure and hands back an empty
    // object instead of calling front() on an empty list.
    Json first_builtin(const char* kind) {
        const std::vector<Json> items = store().items(QString::fromLatin1(kind));
        EXPECT_FALSE(items.empty()) << kind;
        return items.empty() ? Json::object() : items.front();
    }

    // A log that does not exist yet reads as empty text, so counting entries before the first
    // failure gives 0.
    QString crash_log() {
        QFile file(QDir(crash_log_folder()).filePath(QString::fromLatin1(CRASH_LOG_NAME)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

// ---- Shapes ------------------------------------------------------------------------------

TEST_F(LibraryActionsTest, ASavedShapeLandsWhereItWasOrKeepsItsRelativeCentre) {
    w()._replace_project(std::make_unique<RasterProject>(1920, 1080));
    const QString source = scene().active_layer().id;
    scene().active_layer().name = QStringLiteral("Ink");
    // The painted rectangle and the selection are the same, so the saved picture is solid red
    // without a transparent margin.
    paint_key_rect(scene(), 1, source, QRect(100, 50, 40, 30), Qt::red);
    select_rect(QRectF(100, 50, 40, 30));
    // No answer is queued in the fake, which stands for a cancelled question. The layer's name is
    // offered as the default, and nothing may be stored.
    w()._save_library_shape(QString());
    const auto asked = fake->of_kind(QStringLiteral("text"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value.toString(), QStringLiteral("Ink"));  // an empty name asks; cancelled
    EXPECT_TRUE(store().items(QStringLiteral("shapes")).empty());

    // The blanks around the name are trimmed, as the status text shows.
    w()._save_library_shape(QStringLiteral(" Box "));
    EXPECT_EQ(status(), QStringLiteral("Saved reusable shape: Box"));
    const std::vector<Json> shapes = store().items(QStringLiteral("shapes"));
    ASSERT_EQ(shapes.size(), 1u);
    // Compared as a whole object, so an extra or renamed entry fails as well. The source size is
    // the canvas's, while position and saved size come from the selection.
    const Json expected_meta = {{"sourceWidth", 1920}, {"sourceHeight", 1080}, {"sourceX", 100},
                                {"sourceY", 50},       {"savedWidth", 40},     {"savedHeight", 30},
                                {"sourceLayer", "Ink"}};
    EXPECT_EQ(shapes[0]["metadata"], expected_meta);

    struct Case {
        int width;
        int height;
        QRect lands;
    };
    // On a larger canvas the centre (120, 65) goes to the same relative point.
    for (const Case& c : {Case{1920, 1080, QRect(100, 50, 40, 30)}, Case{3840, 2160, QRect(220, 115, 40, 30)}}) {
        // On 3840 x 2160 both factors are 2, so the centre moves to (240, 130). Half of 40 x 30
        // taken off gives (220, 115). The shape itself is not enlarged.
        SCOPED_TRACE(c.width);
        // A new project for each size, so the layer is empty and the alpha bounds belong to the
        // applied shape alone.
        w()._replace_project(std::make_unique<RasterProject>(c.width, c.height));
        const QString id = scene().active_layer().id;
        w()._apply_library_shape(shapes[0]);
        EXPECT_EQ(alpha_bounds(drawing_of(id)), c.lands);
        EXPECT_EQ(QColor(drawing_of(id).pixel(c.lands.center())), QColor(Qt::red));
        EXPECT_EQ(status(), QStringLiteral("Applied shape to selected layer: %1").arg(scene().active_layer().name));
    }
}

// Goes through the refusals in turn: no selection at all, then a selection that misses the
// drawing, then one that covers part of it.
TEST_F(LibraryActionsTest, SavingAShapeNeedsASelectionOverVisiblePixels) {
    const QString id = scene().active_layer().id;
    w()._save_library_shape(QStringLiteral("x"));
    EXPECT_EQ(status(), QStringLiteral("Select the shape on the active layer before saving"));
    paint_key_rect(scene(), 1, id, QRect(10, 10, 20, 20), Qt::blue);
    // The drawing ends at column 29 and the selection starts at column 100, so there is a
    // selection but no pixel in it.
    select_rect(QRectF(100, 60, 30, 30));
    w()._save_library_shape(QStringLiteral("x"));
    EXPECT_EQ(status(), QStringLiteral("The selected area has no visible shape"));
    // Half over the drawing: only the selected part is kept.
    select_rect(QRectF(20, 20, 40, 40));
    w()._save_library_shape(QStringLiteral("Corner"));
    const std::vector<Json> shapes = store().items(QStringLiteral("shapes"));
    ASSERT_EQ(shapes.size(), 1u);
    const QImage saved = store().shape_image(shapes[0]);
    // The picture keeps the size of the whole selection. The drawing covers 10 to 29 and the
    // selection starts at 20, so 10 x 10 pixels remain, in the upper left corner.
    EXPECT_EQ(saved.size(), QSize(40, 40));
    EXPECT_EQ(alpha_bounds(saved), QRect(0, 0, 10, 10));
}

// Built-in items are centred, whatever the canvas size, and keep their size in pixels.
TEST_F(LibraryActionsTest, ABuiltinItemLandsCentredOnAnyCanvas) {
    const Json mouth = first_builtin("builtin_mouth");
    const QImage picture = store().shape_image(mouth);
    ASSERT_FALSE(picture.isNull());
    // The visible part can be smaller than the picture, so its offset has to be taken out before
    // the position is compared.
    const QRect drawn = alpha_bounds(picture);
    for (const QSize canvas : {QSize(1920, 1080), QSize(800, 600), QSize(3840, 2160)}) {
        SCOPED_TRACE(canvas.width());
        w()._replace_project(std::make_unique<RasterProject>(canvas.width(), canvas.height()));
        const QString id = scene().active_layer().id;
        w()._apply_library_shape(mouth);
        const QRect lands = alpha_bounds(drawing_of(id));
        EXPECT_EQ(lands.size(), drawn.size());
        // Landed position minus drawn offset is the left edge of the whole picture. The tolerance
        // of one pixel allows for rounding when the free space is odd.
        EXPECT_NEAR(lands.x() - drawn.x(), (canvas.width() - picture.width()) / 2.0, 1.0);
        EXPECT_NEAR(lands.y() - drawn.y(), (canvas.height() - picture.height()) / 2.0, 1.0);
        // Not a symbol item: painted into the active layer.
        EXPECT_EQ(scene().layers.size(), 1u);
    }
}

// Frame 5 has no key of its own and shows the drawing of frame 1. Applying must not change that
// drawing but start a new key from a copy of it.
TEST_F(LibraryActionsTest, BetweenTwoKeysANewKeyHoldsTheEarlierDrawingPlusTheShape) {
    const QString id = scene().active_layer().id;
    paint_key_rect(scene(), 1, id, QRect(0, 0, 20, 20), Qt::blue);
    paint_key_rect(scene(), 9, id, QRect(150, 100, 20, 20), Qt::green);
    w().timeline_engine->set_frame(5);
    // Taken before the change, to check later that undo brings back exactly what frame 5 was
    // showing.
    const QImage held = drawing_of(id);
    const QString before = fingerprint();
    w()._apply_library_shape(red_shape({30, 30}, {{"sourceWidth", 192}, {"sourceHeight", 128},
                                                 {"sourceX", 60}, {"sourceY", 40}}));
    ASSERT_TRUE(scene().exact(id, 5));
    const QImage applied = drawing_of(id);
    // The union of the held square, 0 to 19, and the shape at (60, 40) with a side of 30: it
    // reaches 90 across and 70 down. The green square of frame 9 would have widened it.
    EXPECT_EQ(alpha_bounds(applied), QRect(0, 0, 90, 70));
    EXPECT_EQ(QColor(applied.pixel(5, 5)), QColor(Qt::blue));
    EXPECT_EQ(QColor(applied.pixel(70, 50)), QColor(Qt::red));
    ASSERT_FALSE(w().undo_stack.empty());
    const HistoryCommand& entry = w().undo_stack.back();
    EXPECT_EQ(entry.label, QStringLiteral("apply shape library item"));
    ASSERT_NE(entry.raster(), nullptr);
    // The history entry has to say that the key is new and began as a copy of the held drawing.
    // Undo needs the first to remove the key, redo the second to build it again.
    EXPECT_EQ(entry.raster()->created_key, std::optional<bool>(true));
    EXPECT_EQ(entry.raster()->duplicate_held, std::optional<bool>(true));
    // The held drawing has no tiles outside the canvas in this scene, so none were copied. The
    // next test covers a held drawing that has one.
    EXPECT_EQ(entry.raster()->held_tiles_copied, std::optional<bool>(false));
    const QString after = fingerprint();

    w()._undo();
    // Undo must remove the key itself. An emptied key left at frame 5 would hide the drawing held
    // from frame 1.
    EXPECT_FALSE(scene().exact(id, 5));
    EXPECT_IMAGES_EQ(held, drawing_of(id));
    EXPECT_EQ(fingerprint(), before);
    w()._redo();
    EXPECT_EQ(fingerprint(), after);
}

// The held drawing also has pixels outside the canvas, and redo must restore these along with the
// visible part.
TEST_F(LibraryActionsTest, RedoOverAHeldDrawingWithOffCanvasTilesGivesTheApplyBack) {
    const QString id = scene().active_layer().id;
    paint_key_rect(scene(), 1, id, QRect(0, 0, 20, 20), Qt::blue);
    paint_key_rect(scene(), 9, id, QRect(0, 0, 20, 20), Qt::green);
    // Writes into the tile directly, so the tile must be marked dirty afterwards for the project
    // to take note of the change.
    ImageHandle tile = scene().edit_offcanvas_tile(1, id, -1, 0);
    tile->fill(QColor(0, 0, 255));
    scene().mark_offcanvas_dirty(1, id, -1, 0);
    w().timeline_engine->set_frame(4);
    w()._apply_library_shape(red_shape({16, 16}, {{"sourceX", 40}, {"sourceY", 40}}));
    ASSERT_TRUE(scene().exact(id, 4));
    // Captured before the undo, as the state that redo has to reach again.
    const KeyPixels applied = key_pixels(scene(), 4, id);
    const QString after = fingerprint();
    w()._undo();
    w()._redo();
    // compare_key_pixels describes the first difference as text, so an empty string means that the
    // keys are equal.
    EXPECT_EQ(compare_key_pixels(applied, key_pixels(scene(), 4, id)), "");
    EXPECT_EQ(fingerprint(), after);
}

// Two outcomes are told apart here: a size beyond the limits is refused with a message, while a
// place off the canvas quietly does nothing. In both, no key, history entry or change may remain.
TEST_F(LibraryActionsTest, PlacementsBeyondTheLimitsOrOffTheCanvasChangeNothing) {
    struct Case {
        const char* name;
        Json metadata;
        bool refused;  // with the unavailable text, else silently nothing
    };
    // 16384 x 8192 is already more than 134 million pixels. The far positions of 1e15 do not fit a
    // 32-bit integer. The last case starts at column 192, the first one past a canvas whose
    // columns run from 0 to 191.
    const Case cases[] = {
        {"huge saved width", {{"savedWidth", 1e9}}, true},
        {"huge sides", {{"savedWidth", 40000}, {"savedHeight", 40000}}, true},
        {"huge area", {{"savedWidth", 16384}, {"savedHeight", 8192}}, true},
        {"far right", {{"sourceX", 1e15}}, false},
        {"far left", {{"sourceX", -1e15}, {"sourceY", 1e15}}, false},
        {"just outside", {{"sourceX", 192}, {"sourceY", 0}}, false},
    };
    const QString id = scene().active_layer().id;
    paint_key_rect(scene(), 1, id, QRect(0, 0, 20, 20), Qt::blue);
    paint_key_rect(scene(), 9, id, QRect(0, 0, 20, 20), Qt::green);
    // Frame 5 lies between the keys, so a key created too early, before the placement was checked,
    // would be seen.
    w().timeline_engine->set_frame(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = red_shape({20, 20}, c.metadata);
        const QString before = fingerprint();
        const std::size_t entries = w().undo_stack.size();
        // Clears the message left by the case before; otherwise a silent case after a refused one
        // would look refused too.
        w()._status(QString());
        w()._apply_library_shape(record);
        EXPECT_FALSE(scene().exact(id, 5));
        EXPECT_EQ(w().undo_stack.size(), entries);
        EXPECT_EQ(fingerprint(), before);
        // Tests both directions at once: the text must appear for refused cases and must be absent
        // for the others.
        EXPECT_EQ(status() == UNAVAILABLE, c.refused) << status().toStdString();
    }
    // A missing picture is refused the same way.
    Json gone = red_shape({20, 20}, Json::object());
    // Changes the record in memory alone, so it names a file that the store does not have.
    gone["file"] = "missing.png";
    w()._apply_library_shape(gone);
    EXPECT_EQ(status(), UNAVAILABLE);
    EXPECT_FALSE(scene().exact(id, 5));
}

// The shape covers the drawing and much more. With the alpha lock the colour changes inside the
// old outline, and the outline itself stays as it was.
TEST_F(LibraryActionsTest, AnAlphaLockedLayerTakesTheShapeOnlyWhereItHasPixels) {
    const QString id = scene().active_layer().id;
    paint_key_rect(scene(), 1, id, QRect(10, 10, 20, 20), Qt::blue);
    scene().active_layer().alpha_locked = true;
    // The source size equals the canvas, so the shape lands at (0, 0) unscaled and covers the
    // square at 10 to 29 completely.
    w()._apply_library_shape(red_shape({60, 60}, {{"sourceWidth", 192}, {"sourceHeight", 128},
                                                 {"sourceX", 0}, {"sourceY", 0}}));
    const QImage drawing = drawing_of(id);
    EXPECT_EQ(alpha_bounds(drawing), QRect(10, 10, 20, 20));
    EXPECT_EQ(QColor(drawing.pixel(15, 15)), QColor(Qt::red));
}

TEST_F(LibraryActionsTest, LockedAndTextLayersAreRefused) {
    // Saved once before the loop: the library belongs to the window's panel and outlasts the
    // project replacements below.
    const Json shape = red_shape({10, 10}, Json::object());
    struct Case {
        const char* name;
        std::function<void(RasterProject&)> prepare;
        const char* text;
    };
    // A lock on the group counts like a lock on the layer itself and gives the same message. A
    // text layer has no pixels to paint into and gets its own text.
    const Case cases[] = {
        {"locked", [](RasterProject& p) { p.active_layer().locked = true; }, "Active layer is locked"},
        {"locked group",
         [](RasterProject& p) {
             const QString group = p.create_group();
             p.assign_layers_to_group({p.active_layer().id}, group);
             p.group(group)->locked = true;
         },
         "Active layer is locked"},
        {"text", [](RasterProject& p) { ASSERT_TRUE(p.add_text_layer()); },
         "Select a raster layer before applying a saved shape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with an unlocked layer and an empty history, which the last check of
        // the loop depends on.
        w()._replace_project(std::make_unique<RasterProject>(192, 128));
        c.prepare(scene());
        // Taken after `prepare`, so the case's own changes do not count as a difference.
        const QString before = fingerprint();
        w()._apply_library_shape(shape);
        EXPECT_EQ(status(), QString::fromLatin1(c.text));
        EXPECT_EQ(fingerprint(), before);
        EXPECT_TRUE(w().undo_stack.empty());
    }
}

// A comic symbol gets a layer of its own, and the insertion itself is not a step in the history.
// Undo and redo may therefore change the layer's drawing but must not remove the layer.
TEST_F(LibraryActionsTest, AComicSymbolBecomesANamedLayerThatUndoLeavesInPlace) {
    // A design entry first: the unrecorded layer would vanish under its undo.
    clipboard.set_image(filled_image(10, 10, Qt::red));
    // Gives the history a design entry to start from; the assertion below makes sure that it
    // really is one.
    w()._paste_canvas_as_new_layer();
    ASSERT_EQ(w().undo_stack.back().type(), QStringLiteral("design"));
    // No such group exists. The value is there to show that inserting the symbol clears the
    // selected group.
    w().selected_group_id = QStringLiteral("group_x");

    Json symbol = first_builtin("builtin_comic_symbols");
    // Three blanks, 80 letters and two blanks: the name is trimmed first and then cut to 64
    // letters. Cutting first would leave 61.
    symbol["name"] = "   " + std::string(80, 'S') + "  ";
    const std::size_t layers = scene().layers.size();
    w()._apply_library_shape(symbol);
    ASSERT_EQ(scene().layers.size(), layers + 1);
    Layer& added = top_layer();
    EXPECT_EQ(added.name, QString(64, QLatin1Char('S')));
    EXPECT_TRUE(added.group_id.isEmpty());
    EXPECT_TRUE(w().selected_group_id.isEmpty());
    EXPECT_EQ(status(), QStringLiteral("Inserted comic symbol layer: %1").arg(added.name));
    // Inserting has to drop the older design entries, because undoing one would bring back a layer
    // list without the symbol.
    for (const HistoryCommand& entry : w().undo_stack) EXPECT_NE(entry.type(), QStringLiteral("design"));
    const QString symbol_id = added.id;
    const QImage painted = drawing_of(symbol_id);
    ASSERT_FALSE(alpha_bounds(painted).isEmpty());

    while (!w().undo_stack.empty()) w()._undo();
    // Checked once the whole history is undone, so no remaining entry can take the layer away.
    ASSERT_NE(scene().layer(symbol_id), nullptr);
    while (!w().redo_stack.empty()) w()._redo();
    ASSERT_NE(scene().layer(symbol_id), nullptr);
    // Redo has to bring back the drawing as well as keep the layer, pixel for pixel.
    EXPECT_IMAGES_EQ(painted, drawing_of(symbol_id));

    // An empty name gives the default.
    symbol["name"] = "  ";
    w()._apply_library_shape(symbol);
    EXPECT_EQ(top_layer().name, QStringLiteral("Comic Symbol"));
}

// Speech balloons also need a layer of their own, so they meet the limit of 128 in the same way.
// The refusal comes as an information box, and the project stays unchanged.
TEST_F(LibraryActionsTest, AComicSymbolAtTheLayerLimitShowsTheInformationBox) {
    while (scene().layers.size() < 128) ASSERT_TRUE(scene().add_layer());
    const QString before = fingerprint();
    w()._apply_library_shape(first_builtin("builtin_speech_balloons"));
    const auto boxes_shown = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes_shown.size(), 1u);
    EXPECT_EQ(boxes_shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes_shown[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(boxes_shown[0].text, QStringLiteral("The project supports a maximum of 128 layers."));
    EXPECT_EQ(fingerprint(), before);
}

// ---- Poses -------------------------------------------------------------------------------

TEST_F(LibraryActionsTest, AGroupPoseWithoutAGroupAsksTheNameFirstThenRefuses) {
    // Queues the answer to the name question, with blanks around it.
    fake->texts.push_back(QStringLiteral(" Lean "));
    // The name is asked before the group is looked for, so the question appears even though the
    // save is then refused.
    w()._save_library_pose(QString(), QStringLiteral("group"));
    const auto asked = fake->of_kind(QStringLiteral("text"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Ombrevale 2D"));
    EXPECT_EQ(asked[0].text, QStringLiteral("Library item name"));
    EXPECT_EQ(asked[0].value.toString(), QStringLiteral("Pose 1"));
    EXPECT_EQ(status(), QStringLiteral("Select a group before saving a group pose"));
    EXPECT_TRUE(store().items(QStringLiteral("poses")).empty());

    const QString before = fingerprint();
    // Applying has its own check and message for the missing group; an empty set of values does
    // not get around it.
    w()._apply_library_pose({{"name", "Lean"}, {"target", "group"}, {"values", Json::object()}});
    EXPECT_EQ(status(), QStringLiteral("Select a group before applying a group pose"));
    EXPECT_EQ(fingerprint(), before);
}

// A pose takes the state evaluated at the current frame, and applying it writes a key at the frame
// where the playhead stands then.
TEST_F(LibraryActionsTest, APoseIsSavedFromTheEvaluatedStateAndAppliedAsOneTimelineStep) {
    const QString id = scene().active_layer().id;
    ASSERT_TRUE(scene().set_layer_transform_key(id, 1, LayerTransformState(30.0, -12.0, 1.5)));
    scene().set_camera_key(1, CameraState(8.0, 4.0, 2.0));
    // The two targets also serve as pose names. The camera is saved last, which is why the status
    // below names it.
    for (const char* target : {"layer", "camera"})
        w()._save_library_pose(QString::fromLatin1(target), QString::fromLatin1(target));
    const std::vector<Json> poses = store().items(QStringLiteral("poses"));
    ASSERT_EQ(poses.size(), 2u);
    EXPECT_EQ(status(), QStringLiteral("Saved reusable pose: camera"));

    // The new project knows nothing of the old keys, so the values found later must have come
    // through the library.
    w()._replace_project(std::make_unique<RasterProject>(192, 128));
    const QString fresh = scene().active_layer().id;
    w().timeline_engine->set_frame(4);
    for (const Json& pose : poses) {
        const std::size_t entries = w().undo_stack.size();
        w()._apply_library_pose(pose);
        // One pose is one undo step, however many values it sets.
        ASSERT_EQ(w().undo_stack.size(), entries + 1);
        EXPECT_EQ(w().undo_stack.back().label, QStringLiteral("apply pose library item"));
        EXPECT_EQ(status(), QStringLiteral("Applied pose: %1").arg(json_text(pose["name"])));
    }
    // The expected states are normalized so that they are compared in the form in which the
    // project keeps them.
    EXPECT_EQ(scene().layer_transform_state(fresh, 4), LayerTransformState(30.0, -12.0, 1.5).normalized());
    EXPECT_EQ(scene().camera_state(4), CameraState(8.0, 4.0, 2.0).normalized());
    // One undo for each applied pose; after both, the camera at frame 4 is back at its default
    // state.
    w()._undo();
    w()._undo();
    EXPECT_EQ(scene().camera_state(4), CameraState());

    // A value that is no number is shown by the guard and writes nothing.
    const QString before = fingerprint();
    // The text "far" stands where a number is needed. The error is raised inside the action and
    // shown by the guard, whose box arrives in `boxes` and not in `fake`.
    w()._apply_library_pose({{"target", "layer"}, {"values", {{"translateX", "far"}}}});
    EXPECT_EQ(fingerprint(), before);
    ASSERT_FALSE(boxes->of_kind(QStringLiteral("message")).empty());
    EXPECT_TRUE(boxes->of_kind(QStringLiteral("message")).back().text.startsWith(
        QStringLiteral("Apply Library Pose failed.\n\n")));
}

// ---- Saves that fail ---------------------------------------------------------------------

TEST_F(LibraryActionsTest, AStoreWriteThatFailsIsReportedAndChangesNothing) {
    const QString id = scene().active_layer().id;
    paint_key_rect(scene(), 1, id, QRect(10, 10, 20, 20), Qt::blue);
    select_rect(QRectF(10, 10, 20, 20));
    // A folder stands where the index must go.
    ASSERT_TRUE(QDir().mkpath(store().index_path));
    const struct {
        const char* name;
        std::function<void()> save;
    } cases[] = {
        {"pose", [&] { w()._save_library_pose(QStringLiteral("Pose"), QStringLiteral("layer")); }},
        {"shape", [&] { w()._save_library_shape(QStringLiteral("Shape")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log may already hold earlier errors, so the check below looks for growth and not for
        // a fixed number.
        const int logged = crash_log().count(QStringLiteral("FileError"));
        // Forgets the requests of the case before, so that exactly one message can be expected.
        fake->requests.clear();
        c.save();
        const auto shown = fake->of_kind(QStringLiteral("message"));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(shown[0].title, QStringLiteral("Ombrevale 2D"));
        EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("The library item could not be saved.\n\n")))
            << shown[0].text.toStdString();
        // Longer than the fixed opening, so a reason must follow it; its wording depends on the
        // system and is not compared.
        EXPECT_GT(shown[0].text.size(), QStringLiteral("The library item could not be saved.\n\n").size());
        EXPECT_GT(crash_log().count(QStringLiteral("FileError")), logged);
        // The item must not stay in the store's own list either, or it would be shown although it
        // was never written.
        EXPECT_TRUE(store().items(QStringLiteral("poses")).empty());
        EXPECT_TRUE(store().items(QStringLiteral("shapes")).empty());
    }
    // The window goes on.
    QDir(store().index_path).removeRecursively();
    w()._save_library_pose(QStringLiteral("Pose"), QStringLiteral("layer"));
    EXPECT_EQ(store().items(QStringLiteral("poses")).size(), 1u);
}

// ---- Imports and exports -----------------------------------------------------------------

TEST_F(LibraryActionsTest, BrokenPicturesAreListedAfterTheGoodOnesAreKept) {
    // The good picture comes first, followed by ten files whose content is no picture despite
    // their extension.
    QStringList chosen{write_image(QStringLiteral("good.png"), filled_image(8, 8, Qt::red))};
    for (int i = 0; i < 10; ++i)
        chosen << write_file(QStringLiteral("bad%1.png").arg(i), QByteArray("not a picture"));
    fake->file_lists.push_back(chosen);
    w()._import_library_images();

    const auto dialog = fake->of_kind(QStringLiteral("open_files"));
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_EQ(dialog[0].title, QStringLiteral("Import PNG and JPG Shapes"));
    EXPECT_EQ(dialog[0].filter,
              QStringLiteral("Shape Images (*.png *.jpg *.jpeg);;PNG Images (*.png);;JPEG Images (*.jpg *.jpeg)"));
    // The panel switches to shapes, so that the imported item can be seen.
    EXPECT_EQ(panel().current_kind(), QStringLiteral("shapes"));
    EXPECT_EQ(store().items(QStringLiteral("shapes")).size(), 1u);
    EXPECT_EQ(status(), QStringLiteral("Imported 1 custom shape image(s)"));

    const auto shown = fake->of_kind(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown[0].title, QStringLiteral("Import Shape Images"));
    QStringList lines = shown[0].text.split(QLatin1Char('\n'));
    // A heading, an empty line, the first eight failures and a closing line. Ten files failed, so
    // 10 - 8 = 2 are left to be counted there.
    ASSERT_EQ(lines.size(), 2 + 8 + 1);
    EXPECT_EQ(lines[0], QStringLiteral("Some images could not be imported safely."));
    EXPECT_TRUE(lines[1].isEmpty());
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(lines[2 + i].startsWith(QStringLiteral("bad%1.png: ").arg(i)));
    EXPECT_EQ(lines.last(), QStringLiteral("And 2 more file(s)"));
}

// The export writes its own extension whatever was typed, and the import accepts the file it
// wrote.
TEST_F(LibraryActionsTest, ExportReplacesTheExtensionAndImportBringsTheItemsBack) {
    store().save_pose(QStringLiteral("Wave"), QStringLiteral("layer"), Json::object());
    red_shape({8, 8}, Json::object());
    // Chosen with .zip on purpose: the file must appear as bundle.ovlib, and nothing may be left
    // under the chosen name.
    const QString chosen = folders.path() + QStringLiteral("/bundle.zip");
    fake->file_names.push_back(chosen);
    w()._export_pose_shape_library();
    const auto dialog = fake->of_kind(QStringLiteral("save_file"));
    ASSERT_EQ(dialog.size(), 1u);
    EXPECT_EQ(dialog[0].title, QStringLiteral("Export Pose & Shape Library"));
    // The suggestion is a fixed file name in the user's home folder.
    EXPECT_EQ(dialog[0].dir, QDir::home().filePath(QStringLiteral("Ombrevale_Pose_Shape_Library.ovlib")));
    EXPECT_EQ(dialog[0].filter, QStringLiteral("Ombrevale Library (*.ovlib)"));
    const QString written = folders.path() + QStringLiteral("/bundle.ovlib");
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_FALSE(QFileInfo::exists(chosen));
    EXPECT_EQ(status(), QStringLiteral("Exported 1 pose(s) and 1 shape(s)"));

    fake->file_names.push_back(written);
    w()._import_pose_shape_library();
    const auto opened = fake->of_kind(QStringLiteral("open_file"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, QStringLiteral("Import Pose & Shape Library"));
    EXPECT_EQ(opened[0].filter, QStringLiteral("Ombrevale Library (*.ovlib *.zip);;All files (*)"));
    EXPECT_EQ(status(), QStringLiteral("Imported 1 pose(s) and 1 shape(s)"));
    // The import adds to the library and does not replace an item that is already there: the saved
    // pose and its imported copy make two.
    EXPECT_EQ(store().items(QStringLiteral("poses")).size(), 2u);
}

// The reason in the box must be the store's own error text, so the test first gets that text from
// a store directly.
TEST_F(LibraryActionsTest, BundleFailuresShowTheStoresText) {
    const QString garbage = write_file(QStringLiteral("broken.ovlib"), QByteArray("not a zip"));
    QString import_error;
    try {
        // A separate store in its own folder, so that the failed import leaves the window's
        // library alone.
        UserLibraryStore(folders.path() + QStringLiteral("/probe")).import_bundle(garbage);
    } catch (const std::exception& error) {
        import_error = QString::fromUtf8(error.what());
    }
    // An empty text would turn the comparison below into a check of the fixed opening alone.
    ASSERT_FALSE(import_error.isEmpty());
    fake->file_names.push_back(garbage);
    w()._import_pose_shape_library();

    // A folder stands where the bundle must go.
    const QString blocked = folders.path() + QStringLiteral("/blocked.ovlib");
    // A folder under the target's name makes the export fail, and it must still be a folder
    // afterwards.
    ASSERT_TRUE(QDir().mkpath(blocked));
    fake->file_names.push_back(blocked);
    w()._export_pose_shape_library();

    const auto shown = fake->of_kind(QStringLiteral("message"));
    // The import's box comes first and the export's second, in the order of the calls above.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_EQ(shown[0].title, QStringLiteral("Import Library"));
    EXPECT_EQ(shown[0].text, QStringLiteral("The library could not be imported safely.\n\n") + import_error);
    EXPECT_EQ(shown[1].title, QStringLiteral("Export Library"));
    EXPECT_TRUE(shown[1].text.startsWith(QStringLiteral("The library could not be exported.\n\n")));
    EXPECT_GT(shown[1].text.size(), QStringLiteral("The library could not be exported.\n\n").size());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
}

// Goes through the panel's own buttons, to check that they are connected to the window's actions.
TEST_F(LibraryActionsTest, ThePanelsRequestsReachTheActions) {
    // The delete question goes through the window's seam.
    red_shape({8, 8}, Json::object());
    PoseShapeLibraryPanel& p = panel();
    // Looks the kind up by its data and not by its label or position in the box.
    p.kind->setCurrentIndex(p.kind->findData(QStringLiteral("shapes")));
    // The gallery is filled in batches by a timer. Stopping it and adding the batches by hand
    // fills the list without an event loop; the loop ends when no further batch is scheduled.
    while (p.batch_timer->isActive()) {
        p.batch_timer->stop();
        p.add_batch();
    }
    ASSERT_EQ(p.gallery->count(), 1);
    p.gallery->setCurrentRow(0);
    // Answers the question by pressing its "Delete" button. The hook stays installed and expects a
    // message box, so other dialogs must not be run through it.
    fake->on_exec = [](QDialog* dialog) {
        for (QAbstractButton* button : qobject_cast<QMessageBox*>(dialog)->buttons())
            if (button->text() == QLatin1String("Delete")) button->click();
    };
    // Apply goes to the window first.
    p.apply_button->click();
    // The active layer was empty, so the 8 x 8 bounds are those of the applied shape.
    EXPECT_EQ(alpha_bounds(drawing_of(scene().active_layer().id)).size(), QSize(8, 8));
    p.delete_current();
    // One dialog was run through the fake, so the question went by way of the window and did not
    // open a real box.
    EXPECT_EQ(fake->of_kind(QStringLiteral("exec")).size(), 1u);
    EXPECT_TRUE(store().items(QStringLiteral("shapes")).empty());

    p.name_edit->setText(QStringLiteral("Named"));
    // The save button follows the kind that is shown. With poses chosen, the name typed before is
    // used for a pose.
    p.kind->setCurrentIndex(p.kind->findData(QStringLiteral("poses")));
    p.save_button->click();
    EXPECT_EQ(status(), QStringLiteral("Saved reusable pose: Named"));
    // An empty list stands for a cancelled file dialog, so the click ends after the question,
    // which is what is counted here.
    fake->file_lists.push_back({});
    p.import_images_button->click();
    EXPECT_EQ(fake->of_kind(QStringLiteral("open_files")).size(), 1u);
}

}  // namespace
}  // namespace ov::test
