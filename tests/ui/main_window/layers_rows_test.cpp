// The layer list's rows, thumbnails and context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/playback/playback_controller.h"
#include "layers_fixture.h"
#include "support/image_assert.h"
#include "ui/main_window/layer_context_menu.h"
#include "ui/main_window/layer_rows.h"

namespace ov::test {
namespace {

// ---- Row texts and rename parsing -----------------------------------------------

struct FlagCase {
    // One expected row text. `setup` edits a fresh layer already named "Ink", while `has_mask`
    // goes to layer_row_text as a separate argument, so mask settings can be tested with and
    // without a mask.
    const char* name;
    std::function<void(Layer&)> setup;
    bool has_mask;
    const char* row_text;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name on a
// failure instead of a dump of the struct's bytes.
void PrintTo(const FlagCase& c, std::ostream* out) { *out << c.name; }

// The flags share one bracket in a fixed order, and a group id adds four leading spaces before it.
// A disabled mask shows as M× when has_mask is true; with has_mask false the same setting leaves
// no trace, as the last case checks.
const FlagCase FLAG_CASES[] = {
    {"plain", [](Layer&) {}, false, "Ink"},
    {"grouped_plain", [](Layer& l) { l.group_id = QStringLiteral("group_x"); }, false, "    Ink"},
    {"every_flag_in_order",
     [](Layer& l) {
         // Sets three flags at once; together with the text type and has_mask they give the full
         // bracket, "[L R α M T]", which pins the order of the letters.
         l.locked = l.reference = l.alpha_locked = true;
         l.layer_type = QStringLiteral("text");
     },
     true, "[L R α M T] Ink"},
    {"mask_disabled",
     [](Layer& l) {
         // With has_mask true this turns M into M×. The lock adds L before it and the group id
         // adds the indent, so the row reads "    [L M×] Ink".
         l.mask_enabled = false;
         l.group_id = QStringLiteral("group_x");
         l.locked = true;
     },
     true, "    [L M×] Ink"},
    {"mask_flags_without_mask", [](Layer& l) { l.mask_enabled = false; }, false, "Ink"},
};

class LayerRowTextTest : public ::testing::TestWithParam<FlagCase> {};

// The name is set before `setup` runs, so a case could replace it. The expected text is decoded as
// UTF-8 because it holds α and ×.
TEST_P(LayerRowTextTest, RowTextCarriesIndentFlagsAndName) {
    Layer layer;
    layer.name = QStringLiteral("Ink");
    GetParam().setup(layer);
    EXPECT_EQ(layer_row_text(layer, GetParam().has_mask), QString::fromUtf8(GetParam().row_text));
}

// The lambda makes the case name the test's suffix. GoogleTest needs these suffixes to be unique
// and free of spaces and punctuation, which is why the names use underscores.
INSTANTIATE_TEST_SUITE_P(LayerRows, LayerRowTextTest, ::testing::ValuesIn(FLAG_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The second argument says whether the group has members. The one group is changed step by step,
// so the lock set for the second check still holds in the third.
TEST(LayerRows, GroupRowTexts) {
    LayerGroup group;
    group.name = QStringLiteral("Trees");
    EXPECT_EQ(group_row_text(group, true), QStringLiteral("▾ Trees"));
    group.locked = true;
    EXPECT_EQ(group_row_text(group, true), QStringLiteral("▾ Trees  [L]"));
    // The arrow turns from ▾ to ▸ here. The group is still locked, so the missing [L] in the next
    // check comes from the false member argument and not from an unlocked group.
    group.collapsed = true;
    // An empty group shows no lock flag.
    EXPECT_EQ(group_row_text(group, false), QStringLiteral("▸ Trees  [Empty]"));
}

// One edited row text and the name that must come out of it. The same struct serves layers and
// groups; `group` picks the parser.
struct RenameCase {
    const char* name;
    bool group;
    // For a layer this says that the row carried a flag bracket, for a group that it was locked.
    // The parser needs it to tell a decoration from brackets the user typed.
    bool flags_or_locked;
    // Reaches the parser for groups alone; the layer branch ignores it.
    bool members;
    const char* text;
    const char* expected;
};

void PrintTo(const RenameCase& c, std::ostream* out) { *out << c.name; }

// Decoration is removed only where the row really had it: "[WIP] Sky" stays whole on an unflagged
// layer, while "    [L] Sky" on a flagged one gives "Sky". In "▾ Trees [A]  [L]" the last bracket
// is the lock flag and goes, and the user's own [A] stays. When nothing is left after stripping,
// the previous name "Old" comes back.
const RenameCase RENAME_CASES[] = {
    {"flagged_layer_name_after_prefix", false, true, true, "    [L] Sky", "Sky"},
    {"unflagged_layer_keeps_bracket_word", false, false, true, "[WIP] Sky", "[WIP] Sky"},
    {"cleared_layer_keeps_previous", false, true, true, "   ", "Old"},
    {"flagged_layer_only_prefix_left", false, true, true, "[L M]", "Old"},
    {"locked_group_between_arrow_and_flag", true, true, true, "▾ Forest  [L]", "Forest"},
    {"group_own_bracket_kept", true, false, true, "▸ Trees [A]", "Trees [A]"},
    {"locked_group_own_bracket_kept", true, true, true, "▾ Trees [A]  [L]", "Trees [A]"},
    {"empty_group_flag_removed", true, true, false, "▸ Spare  [Empty]", "Spare"},
    {"cleared_group_keeps_previous", true, false, true, "▾ ", "Old"},
};

class RenameTest : public ::testing::TestWithParam<RenameCase> {};

// Both parsers get "Old" as the previous name, so an expected "Old" means that the edit was
// rejected as empty.
TEST_P(RenameTest, EditedRowGivesTheNameWithoutDecoration) {
    const RenameCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QString name = c.group ? group_name_from_row(text, c.flags_or_locked, c.members, QStringLiteral("Old"))
                                 : layer_name_from_row(text, c.flags_or_locked, QStringLiteral("Old"));
    EXPECT_EQ(name, QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(LayerRows, RenameTest, ::testing::ValuesIn(RENAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Zero takes the plural ending, and one is the single tested count without it. The limit falls
// with the pressure level, from 256 to 64 to 24; a true second argument gives 24 even at normal
// pressure.
TEST(LayerRows, PluralAndThumbnailLimits) {
    EXPECT_EQ(plural_s(0), QStringLiteral("s"));
    EXPECT_EQ(plural_s(1), QString());
    EXPECT_EQ(plural_s(3), QStringLiteral("s"));
    EXPECT_EQ(layer_thumbnail_limit(QStringLiteral("normal"), false), 256);
    EXPECT_EQ(layer_thumbnail_limit(QStringLiteral("constrained"), false), 64);
    EXPECT_EQ(layer_thumbnail_limit(QStringLiteral("critical"), false), 24);
    EXPECT_EQ(layer_thumbnail_limit(QStringLiteral("normal"), true), 24);
}

// The thumbnail key must change with whatever alters the picture, and must stay the same when the
// playhead moves within one held drawing.
TEST(LayerRows, ThumbnailKeyFollowsEachInputAndTheFramesHeldKey) {
    RasterProject project(200, 100);
    Layer& layer = project.active_layer();
    const LayerThumbnailKey first = layer_thumbnail_key(project, layer);
    // Stops the test here if there is no held key, since the next lines read the optional's value.
    ASSERT_TRUE(first.held_frame.has_value());
    // The playhead moves three frames on but the same drawing is held, so the key has to be built
    // from the held frame and not from current_frame.
    project.current_frame = first.held_frame.value() + 3;
    EXPECT_EQ(layer_thumbnail_key(project, layer), first) << "same held key";
    // The edits pile up on one layer and are not undone. They capture the project and the layer by
    // reference and run later, in the loop below.
    const std::vector<std::function<void()>> edits = {
        [&] { project.touch_frame(*first.held_frame, layer.id); },
        [&] { layer.filter_strength = 0.51; },
        [&] { layer.timeline_color = QStringLiteral("#123456"); },
        [&] { layer.color_adjustments.gamma = 1.2; },
        [&] { layer.mask_inverted = true; },
        [&] { layer.touch(); },
    };
    LayerThumbnailKey previous = first;
    // Compares with the key from the step before, not with the first one, so each edit must make a
    // difference by itself. The index in the message tells which edit failed.
    for (std::size_t i = 0; i < edits.size(); ++i) {
        edits[i]();
        const LayerThumbnailKey next = layer_thumbnail_key(project, layer);
        EXPECT_NE(next, previous) << i;
        // The text form is checked too because the thumbnail cache is looked up by text(). Two
        // different keys with one text would share an icon.
        EXPECT_NE(next.text(), previous.text()) << i;
        previous = next;
    }
}

// Covers the geometry and colours of the painted 52 x 34 thumbnail by sampling single pixels.
TEST(LayerRows, ThumbnailFitsThePreviewAndDrawsTheKeyBar) {
    // A 4:1 picture is limited by the width: 52 / 200 = 0.26, and 50 x 0.26 = 13 rows. That leaves
    // free background above it for the first sample.
    QImage wide(200, 50, QImage::Format_ARGB32_Premultiplied);
    wide.fill(Qt::red);
    const QImage thumb = paint_layer_thumbnail(wide, QColor(QStringLiteral("#00FF00"))).toImage();
    ASSERT_EQ(thumb.size(), QSize(52, 34));
    // 52 x 13 centred at y 10: background above, picture inside, bar below.
    EXPECT_EQ(QColor(thumb.pixel(26, 5)), QColor(QStringLiteral("#2A2D31")));
    EXPECT_EQ(QColor(thumb.pixel(26, 15)), QColor(Qt::red));
    // The two bar samples sit at the left edge in row 30 and at the right edge in row 33, the last
    // one, so the bar must span the full width down to the bottom.
    EXPECT_EQ(QColor(thumb.pixel(0, 30)), QColor(QStringLiteral("#00FF00")));
    EXPECT_EQ(QColor(thumb.pixel(51, 33)), QColor(QStringLiteral("#00FF00")));
    // A null picture is valid input and leaves the background showing where the picture would be.
    // Rows waiting for a decode use this as their placeholder.
    const QImage empty = paint_layer_thumbnail(QImage(), QColor(Qt::blue)).toImage();
    EXPECT_EQ(QColor(empty.pixel(26, 15)), QColor(QStringLiteral("#2A2D31")));
}

// ---- Rows of small scenes --------------------------------------------------------

struct SceneCase {
    // Doubles as the test's suffix, so it must be unique and free of spaces.
    const char* name;
    // Builds the scene.
    std::function<void(LayersTest&, RasterProject&)> setup;
    // Expected texts from the top row down, which is the reverse of the order in the project's
    // layer list.
    QStringList rows;
    // Index into `rows` of the row that must be current after the rebuild.
    int current_row;
};

// Adds the parameter through WithParamInterface because LayersTest already brings the GoogleTest
// base class; TestWithParam would bring in a second one.
class RowsTest : public LayersTest, public ::testing::WithParamInterface<SceneCase> {};

void PrintTo(const SceneCase& c, std::ostream* out) { *out << c.name; }

// The setups edit the project directly and leave the window's list out of date; the test body does
// the rebuild.
const SceneCase SCENE_CASES[] = {
    {"collapsed_group_with_active_member_makes_header_current",
     [](LayersTest&, RasterProject& p) {
         // The front of the layer list is the bottom layer, so "Base" ends up in the last row.
         p.layers.front()->name = QStringLiteral("Base");
         p.add_layer();
         // Kept now, because the next add_layer makes another layer the active one.
         const QString inner = p.active_layer_id;
         p.active_layer().name = QStringLiteral("Inner");
         p.add_layer();
         p.active_layer().name = QStringLiteral("Top");
         const QString group = p.create_group(QStringLiteral("G"));
         // The active layer is "Top" at this point, so the group gets both upper layers and "Base"
         // stays outside.
         p.assign_layers_to_group({p.active_layer_id, inner}, group);
         p.group(group)->collapsed = true;
         // The active layer now sits in the collapsed group and has no row of its own. The group's
         // header in row 0 has to stand in for it.
         p.active_layer_id = inner;
     },
     {"▸ G", "Base"},
     0},
    {"empty_group_listed_last_without_lock_flag",
     [](LayersTest&, RasterProject& p) {
         p.layers.front()->name = QStringLiteral("Base");
         const QString group = p.create_group(QStringLiteral("Spare"));
         // The lock is set so that the case can show [Empty] taking the place of [L]. The group
         // holds no layer, so it comes after "Base".
         p.group(group)->locked = true;
     },
     {"Base", "▾ Spare  [Empty]"},
     0},
    {"grouped_locked_masked_layer_with_mask_off",
     [](LayersTest&, RasterProject& p) {
         Layer& base = *p.layers.front();
         base.name = QStringLiteral("Ink");
         base.locked = true;
         const QString group = p.create_group(QStringLiteral("G"));
         p.assign_layers_to_group({base.id}, group);
         p.add_layer_mask(base.id);
         // The mask stays on the layer but is switched off, which gives M× and not a missing flag.
         // The layer is active and its group is open, so its own row 1 is current.
         p.set_layer_mask_enabled(base.id, false);
     },
     {"▾ G", "    [L M×] Ink"},
     1},
};

// The setup works behind the window's back, so _sync_layers is called by hand before the rows are
// read.
TEST_P(RowsTest, RebuildListsRowsTopFirstAndPicksTheCurrentRow) {
    GetParam().setup(*this, scene());
    window()._sync_layers();
    EXPECT_EQ(row_texts(), GetParam().rows);
    EXPECT_EQ(list().currentRow(), GetParam().current_row);
}

INSTANTIATE_TEST_SUITE_P(LayerRows, RowsTest, ::testing::ValuesIn(SCENE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayersTest, RowRolesFlagsAndToolTips) {
    const QString base = scene().layers.front()->id;
    const QString group = scene().create_group(QStringLiteral("G"));
    // Collapsing the group hides the base layer's row, which leaves exactly two rows: the new
    // layer and the group header.
    scene().group(group)->collapsed = true;
    scene().group(group)->visible = false;
    scene().assign_layers_to_group({base}, group);
    add_raster(QStringLiteral("Top"));
    scene().active_layer().visible = false;
    window()._sync_layers();
    // An assertion and not an expectation, because the following lines dereference items 0 and 1.
    ASSERT_EQ(row_tokens(), (QStringList{"layer:" + scene().active_layer_id, "group:" + group}));
    const QListWidgetItem* layer_row = list().item(0);
    const QListWidgetItem* group_row = list().item(1);
    EXPECT_EQ(layer_row->data(LayerListWidget::NAME_ROLE).toString(), QStringLiteral("Top"));
    EXPECT_EQ(group_row->data(LayerListWidget::NAME_ROLE).toString(), QStringLiteral("G"));
    EXPECT_TRUE(group_row->data(LayerListWidget::COLLAPSED_ROLE).toBool());
    // Layer rows can be dragged to reorder them; group headers cannot. Editing and the check box
    // are common to both kinds.
    EXPECT_TRUE(layer_row->flags() & Qt::ItemIsDragEnabled);
    EXPECT_FALSE(group_row->flags() & Qt::ItemIsDragEnabled);
    for (const QListWidgetItem* row : {layer_row, group_row}) {
        EXPECT_TRUE(row->flags() & Qt::ItemIsEditable);
        EXPECT_TRUE(row->flags() & Qt::ItemIsUserCheckable);
        // The check box mirrors visibility: both the layer and the group were hidden above, so
        // both rows are unchecked.
        EXPECT_EQ(row->checkState(), Qt::Unchecked);
    }
    EXPECT_TRUE(group_row->font().bold());
    EXPECT_TRUE(group_row->icon().isNull());
    EXPECT_FALSE(layer_row->icon().isNull());
    EXPECT_EQ(group_row->toolTip(), QStringLiteral("Click the arrow to open or close this group"));
    EXPECT_EQ(layer_row->toolTip(), QStringLiteral("Animation key color: %1. Drag this layer up or down to reorder.")
                                        .arg(scene().active_layer().timeline_color));
}

// A rebuild replaces the rows, so the selection has to be carried over by layer id, and filling
// the list must not act like a user's click or edit.
TEST_F(LayersTest, RebuildKeepsTheLayerSelectionAndRunsNoHandler) {
    const QString a = scene().layers.front()->id;
    const QString b = add_raster(QStringLiteral("B"));
    add_raster(QStringLiteral("C"));
    window()._sync_layers();
    select_rows({"layer:" + a, "layer:" + b});
    // Revision and active id are read after select_rows, so a difference found later can only come
    // from the rebuild. A row handler that ran during it could raise the revision or switch the
    // active layer.
    const int revision = scene().active_layer().revision;
    const QString active = scene().active_layer_id;
    window()._sync_layers();
    EXPECT_EQ(window()._selected_layer_ids(false).size(), 3) << "the current row joins the kept selection";
    EXPECT_TRUE(list().item(row_of("layer:" + a))->isSelected());
    EXPECT_TRUE(list().item(row_of("layer:" + b))->isSelected());
    EXPECT_EQ(scene().active_layer_id, active);
    EXPECT_EQ(scene().active_layer().revision, revision);
}

// ---- Thumbnails ------------------------------------------------------------------

QImage row_icon(QListWidget& list, int row) { return list.item(row)->icon().pixmap(QSize(52, 34)).toImage(); }

// The icon's cacheKey tells reuse from an equal repaint: the same key means the same icon was
// handed out again.
TEST_F(LayersTest, DrawingOnTheHeldKeyChangesTheIconAndAFrameChangeReusesIt) {
    Layer& layer = *scene().layers.front();
    const int key = scene().current_frame;
    window()._sync_layers();
    const qint64 before = list().item(0)->icon().cacheKey();
    const QImage before_pixels = row_icon(list(), 0);

    scene().current_frame = key + 4;  // the same held key
    window()._sync_layers();
    EXPECT_EQ(list().item(0)->icon().cacheKey(), before);

    // Red covers the whole canvas, so the sample at (26, 15) lands on red however the canvas is
    // fitted into the preview.
    draw(layer.id, key, QRect(0, 0, scene().width, scene().height), Qt::red);
    window()._sync_layers();
    EXPECT_NE(list().item(0)->icon().cacheKey(), before);
    const QImage after_pixels = row_icon(list(), 0);
    EXPECT_NE(after_pixels, before_pixels);
    EXPECT_EQ(QColor(after_pixels.pixel(26, 15)), QColor(Qt::red));
}

// A scene as opened from its file: every drawing stored as PNG bytes, none
// decoded; `vary` sets up the middle layer.
struct PooledThumbnailCase {
    const char* name;
    // Runs before opened_scene drops the decoded drawings, so anything it causes to be decoded is
    // dropped as well.
    std::function<void(RasterProject&, Layer&)> vary;
};

void PrintTo(const PooledThumbnailCase& c, std::ostream* out) { *out << c.name; }

// Builds the same scene for the same case on each call. The pool test relies on this when it makes
// a second copy to compare with.
std::unique_ptr<RasterProject> opened_scene(const PooledThumbnailCase& c) {
    auto project = std::make_unique<RasterProject>(160, 96, 24);
    while (project->layers.size() < 3) project->add_layer();
    for (std::size_t l = 0; l < project->layers.size(); ++l) {
        QImage art(160, 96, QImage::Format_ARGB32_Premultiplied);
        art.fill(Qt::transparent);
        QPainter painter(&art);
        // Hue, line and rectangle all depend on the layer index (hues 0, 100 and 200), so a
        // thumbnail that landed in the wrong row would show up as a difference.
        painter.setPen(QPen(QColor::fromHsv(static_cast<int>(l) * 100, 220, 230), 5));
        painter.drawLine(10, 10 + static_cast<int>(l) * 20, 150, 86 - static_cast<int>(l) * 15);
        painter.fillRect(QRect(20 + static_cast<int>(l) * 30, 40, 30, 20), QColor(20, 40, 200, 160));
        // The painter has to finish before the image is encoded below.
        painter.end();
        project->set_frame_encoded(1, project->layers[l]->id, png_bytes(art));
    }
    // Set before `vary`, so that a case can move the playhead to a later frame.
    project->current_frame = 1;
    c.vary(*project, *project->layers[1]);
    // Leaves just the encoded bytes, so a thumbnail needs a real decode first.
    project->decoded.clear();
    project->filter_cache.clear();
    return project;
}

// A mask running from 0 at the left edge to 255 at the right: column 80 gives 80 * 255 / 159 = 128
// in integer arithmetic. Its size matches the scenes of opened_scene.
QImage grey_ramp() {
    QImage mask(160, 96, QImage::Format_Grayscale8);
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x) mask.scanLine(y)[x] = static_cast<uchar>(x * 255 / 159);
    }
    return mask;
}

// Every case changes what the middle layer's thumbnail is made from, except the plain one. That
// one must stay first, because the pressure test below takes element 0.
const PooledThumbnailCase POOLED_THUMBNAIL_CASES[] = {
    {"Plain", [](RasterProject&, Layer&) {}},
    {"Blur",
     [](RasterProject&, Layer& layer) {
         layer.filter_name = QStringLiteral("Blur");
         layer.filter_strength = 0.6;
     }},
    {"ColorTint",
     [](RasterProject&, Layer& layer) {
         layer.filter_name = QStringLiteral("Color Tint");
         layer.filter_color = QStringLiteral("#FF8800");
     }},
    {"Adjustments",
     [](RasterProject&, Layer& layer) {
         layer.color_adjustments.hue_shift = 90.0;
         layer.color_adjustments.contrast = 0.4;
     }},
    {"Mask", [](RasterProject& project, Layer& layer) { project.add_layer_mask(layer.id, grey_ramp()); }},
    {"InvertedMask",
     [](RasterProject& project, Layer& layer) {
         project.add_layer_mask(layer.id, grey_ramp());
         layer.mask_inverted = true;
     }},
    {"HeldFromAnEarlierKey", [](RasterProject& project, Layer&) { project.current_frame = 5; }},
    {"KeyColour", [](RasterProject&, Layer& layer) { layer.timeline_color = QStringLiteral("#33CC99"); }},
    {"UndecodableBytes",
     [](RasterProject& project, Layer& layer) { project.set_frame_encoded(1, layer.id, QByteArray("not a png")); }},
};

class PooledThumbnailTest : public LayersTest, public ::testing::WithParamInterface<PooledThumbnailCase> {};

// Rows show the bare background and key bar at once; once the pool's decodes
// land every row shows the thumbnail the window paints from a decode on its
// own thread, pixel for pixel, and a rebuild meanwhile asks for nothing again.
TEST_P(PooledThumbnailTest, PoolMadeThumbnailsEqualTheSynchronousOnes) {
    MainWindow& w = window();
    w._replace_project(opened_scene(GetParam()));
    // An independent copy with its own caches, from which the expected pictures are made on this
    // thread.
    auto twin = opened_scene(GetParam());
    ThumbnailDecodes& decodes = w._thumbnail_decodes();
    decodes.wait();  // the replacement's own rebuild
    // The replacement's rebuild has filled both caches by now. Without clearing them the next
    // rebuild would find its pictures there and ask for no decode.
    scene().decoded.clear();
    w._layer_thumbnail_cache.clear();

    w._sync_layers();
    ASSERT_EQ(list().count(), 3);
    EXPECT_EQ(decodes.in_flight(), 3);
    for (int row = 0; row < 3; ++row) {
        // Rows run from the top layer down, so row 0 is layer 2 and row 2 is layer 0.
        const Layer& layer = *scene().layers[static_cast<std::size_t>(2 - row)];
        EXPECT_IMAGES_EQ(paint_layer_thumbnail(QImage(), QColor(layer.timeline_color)).toImage(),
                         row_icon(list(), row));
        // Requests are filed under the key that holds the drawing. Frame 1 is therefore right even
        // when the case has moved the playhead to frame 5.
        EXPECT_TRUE(decodes.pending(FrameKey{1, layer.id}));
    }
    w._sync_layers();
    EXPECT_EQ(decodes.in_flight(), 3) << "the rebuilt rows keep their requests";
    decodes.wait();

    EXPECT_EQ(decodes.in_flight(), 0);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        const std::size_t index = static_cast<std::size_t>(2 - row);
        Layer& layer = *twin->layers[index];
        const QImage expected =
            paint_layer_thumbnail(layer_thumbnail_picture(*twin, layer), QColor(layer.timeline_color)).toImage();
        // Read straight after wait(), with no event processing in between, so wait() must also
        // have put the finished icons into the rows.
        EXPECT_IMAGES_EQ(expected, row_icon(list(), row));
        // The cache key is computed afresh here, so an icon stored under a key that no longer
        // matches the scene would be noticed.
        EXPECT_TRUE(w._layer_thumbnail_cache.contains(layer_thumbnail_key(scene(), *scene().layers[index]).text()));
    }
    // For the undecodable bytes the pool has to record as many unreadable frames as the
    // synchronous path does.
    EXPECT_EQ(scene().unreadable_frames.size(), twin->unreadable_frames.size());
}
INSTANTIATE_TEST_SUITE_P(LayerRows, PooledThumbnailTest, ::testing::ValuesIn(POOLED_THUMBNAIL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Under critical pressure the rows keep their placeholders and nothing is decoded; the real
// pictures must come once the level is back to normal.
TEST_F(LayersTest, CriticalPressureKeepsPlaceholdersUntilItEases) {
    MainWindow& w = window();
    w._replace_project(opened_scene(POOLED_THUMBNAIL_CASES[0]));
    ThumbnailDecodes& decodes = w._thumbnail_decodes();
    decodes.wait();
    scene().decoded.clear();
    w._layer_thumbnail_cache.clear();
    scene().set_memory_pressure(QStringLiteral("critical"));
    w._sync_layers();
    EXPECT_EQ(decodes.running(), 0);
    decodes.wait();
    // Also rules out a decode on the window's own thread, which running() would not show.
    EXPECT_TRUE(scene().decoded.empty());
    // Layer 0 is the bottom one, hence row 2 of three.
    const QImage placeholder = paint_layer_thumbnail(QImage(), QColor(scene().layers[0]->timeline_color)).toImage();
    EXPECT_IMAGES_EQ(placeholder, row_icon(list(), 2));

    scene().set_memory_pressure(QStringLiteral("normal"));
    // No _sync_layers call follows the change of level: this trim and the wait must be enough to
    // bring the picture into the existing row.
    w._trim_layer_thumbnail_cache();
    decodes.wait();
    EXPECT_EQ(decodes.in_flight(), 0);
    EXPECT_FALSE(images_equal(placeholder, row_icon(list(), 2)));
}

TEST_F(LayersTest, ReplacingTheSceneMidDecodeLeavesNothingRunning) {
    MainWindow& w = window();
    // Six large drawings keep the pool busy long enough for the replacement below to arrive in the
    // middle of the work.
    auto big = std::make_unique<RasterProject>(1024, 768, 24);
    while (big->layers.size() < 6) big->add_layer();
    QImage art(1024, 768, QImage::Format_ARGB32_Premultiplied);
    art.fill(QColor(40, 90, 200, 128));
    const QByteArray bytes = png_bytes(art);
    for (const auto& layer : big->layers) big->set_frame_encoded(1, layer->id, bytes);
    big->decoded.clear();
    w._replace_project(std::move(big));
    scene().decoded.clear();
    w._layer_thumbnail_cache.clear();
    w._sync_layers();
    // Without a running decode the rest of the test would prove nothing, so it stops here.
    ASSERT_GT(w._thumbnail_decodes().running(), 0);
    w._replace_project(std::make_unique<RasterProject>(160, 96, 24));
    // Checked directly after the call, so the replacement itself must have waited for running
    // decodes to end.
    EXPECT_EQ(ThumbnailDecodes::decoding_now(), 0);
    // Delivers whatever the old scene's decodes may have queued; such late results must not
    // disturb the new scene's single row.
    QCoreApplication::processEvents();
    EXPECT_EQ(list().count(), 1);
}

TEST_F(LayersTest, FullCacheTrimsToTheConstrainedLimitAtTheNextInsertion) {
    MainWindow& w = window();
    w._layer_thumbnail_cache.clear();
    // 256 entries fill the cache to its limit at normal pressure, oldest first.
    for (int i = 0; i < 256; ++i) w._layer_thumbnail_cache.put(QStringLiteral("old %1").arg(i), QIcon());
    // The field is set directly, so the cut has to happen at the next insertion.
    scene().memory_pressure_level = QStringLiteral("constrained");
    w._layer_thumbnail(*scene().layers.front());
    // The new thumbnail takes one of the 64 places, which leaves 63 for the newest old entries:
    // 193 to 255. Entry 192 is the youngest one dropped.
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 64u);
    EXPECT_FALSE(w._layer_thumbnail_cache.contains(QStringLiteral("old 192")));
    EXPECT_TRUE(w._layer_thumbnail_cache.contains(QStringLiteral("old 193")));
    EXPECT_TRUE(w._layer_thumbnail_cache.contains(QStringLiteral("old 255")));
    // True asks for the tight limit of 24 whatever the pressure level is.
    w._trim_layer_thumbnail_cache(true);
    EXPECT_EQ(w._layer_thumbnail_cache.size(), 24u);
}

TEST_F(LayersTest, DeferredRebuildWaitsWhileDrawingOrPlaying) {
    MainWindow& w = window();
    QTimer& timer = *w._thumbnail_timer;
    EXPECT_TRUE(timer.isSingleShot());
    EXPECT_EQ(timer.interval(), 140);
    // Renamed without a rebuild, so the row's text reveals whether one has taken place.
    scene().active_layer().name = QStringLiteral("Renamed");
    w.playback->start();
    w._sync_layers_deferred();
    EXPECT_TRUE(timer.isActive());
    // During playback the call only starts the timer, with 260 ms in place of the usual 140, and
    // the row keeps its old text.
    EXPECT_EQ(timer.interval(), 260);
    EXPECT_NE(list().item(0)->text(), QStringLiteral("Renamed"));
    w.playback->stop();
    // Cancels the shot still pending from playback. The text below is read without running the
    // event loop, so the second call must rebuild at once.
    timer.stop();
    w._sync_layers_deferred();
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("Renamed"));
}

// ---- Context menu ----------------------------------------------------------------

QStringList enabled_entries(QMenu& menu) {
    QStringList out;
    for (QAction* action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled()) out.append(action->text());
    }
    return out;
}

TEST_F(LayersTest, ContextMenuEntriesFollowTheActiveLayer) {
    // These four are enabled in each state tested below and stand first in the menu, which is why
    // the other lists are appended to them.
    const QStringList always{"Add Raster Layer", "Add Editable Text Layer", "Duplicate Selected Layer with Animation",
                             "Delete Selected Layer or Group"};
    // Bottom raster layer without a mask.
    std::unique_ptr<QMenu> menu(build_layer_context_menu(window(), nullptr));
    // Counts all actions, including disabled ones and separators, so greying out an entry leaves
    // the number unchanged.
    ASSERT_EQ(menu->actions().size(), 13);
    // With a single layer there is nothing below to merge into, so "Merge Layer Down" is missing
    // here.
    const QStringList no_mask{"Add White Layer Mask", "Mask from Artwork Alpha", "Mask from Canvas Selection",
                              "Set Layer Key Color..."};
    EXPECT_EQ(enabled_entries(*menu), always + no_mask);
    // A raster layer with a mask above another.
    add_raster(QStringLiteral("Upper"));
    scene().add_layer_mask(scene().active_layer_id);
    menu.reset(build_layer_context_menu(window(), nullptr));
    // The entries that create a mask give way to those that work on an existing one.
    const QStringList masked{"Enable or Disable Layer Mask", "Invert Layer Mask", "Remove Layer Mask",
                             "Merge Layer Down", "Set Layer Key Color..."};
    EXPECT_EQ(enabled_entries(*menu), always + masked);
    // A text layer.
    scene().add_text_layer();
    menu.reset(build_layer_context_menu(window(), nullptr));
    // This layer has others below it, yet neither merging nor the mask entries are offered for
    // text.
    EXPECT_EQ(enabled_entries(*menu), always + QStringList{"Set Layer Key Color..."});
    // A group row current.
    window().selected_group_id = scene().create_group(QStringLiteral("G"));
    menu.reset(build_layer_context_menu(window(), nullptr));
    EXPECT_EQ(enabled_entries(*menu), always);
    // An entry runs its command.
    menu->actions().front()->trigger();
    // The first entry is "Add Raster Layer", so its status text shows that the action is connected
    // to the window's command.
    EXPECT_EQ(status(), QStringLiteral("Raster layer added"));
}

}  // namespace
}  // namespace ov::test
