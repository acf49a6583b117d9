// Design edits on a scene: blank designs, styled text, recolouring, generated
// backgrounds, element and raster layers, and the drawings they store decoded
// with their PNGs made in the background.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include "core/constants.h"
#include "core/design_studio/design_artwork.h"
#include "core/design_studio/design_edits.h"
#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// The layers vector runs from the bottom of the stack to the top, so comparing this list shows an
// added, a lost and a moved layer alike.
QStringList layer_ids(const RasterProject& project) {
    QStringList out;
    for (const auto& item : project.layers) out << item->id;
    return out;
}

QStringList layer_names(const RasterProject& project) {
    QStringList out;
    for (const auto& item : project.layers) out << item->name;
    return out;
}

// Fills the project up to the layer limit with raster layers.
void fill_to_limit(RasterProject& project) {
    while (project.add_layer()) {
    }
    // A failed ASSERT returns only from this helper, not from the test that called it, which would
    // then go on with a project that isn't full.
    ASSERT_EQ(static_cast<int>(project.layers.size()), MAX_LAYERS);
}

// Waits for the background encodes and takes their results.
void deliver(RasterProject& project) {
    // The encodes must be finished first, because sendPostedEvents handles only what is already in
    // the queue. These tests run no event loop of their own, so without the second call the
    // results would stay there.
    project.wait_for_encodes();
    QCoreApplication::sendPostedEvents();
}

// A style's size is given for a shorter side of 1080 and scaled from there. For 2480 x 3508 the
// hero's 120 becomes 120 * 2480 / 1080 = 275.56 and its spacing of -2 becomes -4.59; for 1584 x
// 396 the size is 120 * 396 / 1080 = 44.
TEST(DesignEdits, TextStylesScaleWithTheShorterCanvasSide) {
    const struct {
        int width, height;
        double hero_size, hero_spacing, caption_size;
    } cases[] = {
        {1920, 1080, 120.0, -2.0, 24.0},
        {2480, 3508, 275.56, -4.59, 55.11},
        // The caption's 8.8 is raised to the minimum of 12.
        {1584, 396, 44.0, -0.73, 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RasterProject project(c.width, c.height);
        const QString hero = add_text_style(project, QStringLiteral("hero_bold"));
        const QString caption = add_text_style(project, QStringLiteral("caption"));
        ASSERT_FALSE(hero.isEmpty());
        ASSERT_FALSE(caption.isEmpty());
        // The table holds values rounded to two decimals, such as 275.56 for 275.5556, so the
        // tolerance is half a unit of the last digit.
        EXPECT_NEAR(project.layer(hero)->text_data.font_size, c.hero_size, 0.005);
        EXPECT_NEAR(project.layer(hero)->text_data.letter_spacing, c.hero_spacing, 0.005);
        EXPECT_NEAR(project.layer(caption)->text_data.font_size, c.caption_size, 0.005);
        const TextData& data = project.layer(hero)->text_data;
        // Position and box are fractions of the side they lie along, unlike the font size: on 1584
        // x 396 the text starts at x = 158.4 and y = 55.44.
        EXPECT_DOUBLE_EQ(data.x, 0.1 * c.width);
        EXPECT_DOUBLE_EQ(data.y, 0.14 * c.height);
        EXPECT_DOUBLE_EQ(data.box_width, 0.78 * c.width);
        EXPECT_DOUBLE_EQ(data.box_height, 0.24 * c.height);
    }
}

TEST(DesignEdits, TextStyleBecomesALiveTextLayerOnTop) {
    RasterProject project(1080, 1080);
    const QString id = add_text_style(project, QStringLiteral("editorial_serif"));
    ASSERT_FALSE(id.isEmpty());
    const Layer& added = *project.layers.back();
    EXPECT_EQ(added.id, id);
    EXPECT_EQ(project.active_layer_id, id);
    EXPECT_EQ(added.layer_type, QStringLiteral("text"));
    EXPECT_EQ(added.name, QStringLiteral("Editorial Serif"));
    EXPECT_TRUE(added.group_id.isEmpty());
    EXPECT_EQ(added.text_data.text, QStringLiteral("Editorial\nHeadline"));
    EXPECT_EQ(added.text_data.font_family, QStringLiteral("Georgia"));
    EXPECT_EQ(added.text_data.alignment, QStringLiteral("Left"));
    EXPECT_EQ(added.text_data.color, QStringLiteral("#111111"));
    EXPECT_DOUBLE_EQ(added.text_data.line_spacing, 1.0);
    EXPECT_TRUE(project.exact(id, project.frame_start));
    EXPECT_TRUE(project.modified);

    // The given text is used unless it is empty: three spaces are kept, while an empty string
    // gives the style's own $49. Colours end as #RRGGBB in upper case. Qt reads #8000FF00 as alpha
    // 80 followed by green, and the alpha is dropped. An unreadable colour ends as #FFFFFF.
    const struct {
        QString text, color;
        QString want_text, want_color;
    } overrides[] = {
        {QStringLiteral("   "), QStringLiteral("#00ff7f"), QStringLiteral("   "), QStringLiteral("#00FF7F")},
        {{}, QStringLiteral("not a colour"), QStringLiteral("$49"), QStringLiteral("#FFFFFF")},
        {QStringLiteral("SALE"), QStringLiteral("#8000FF00"), QStringLiteral("SALE"), QStringLiteral("#00FF00")},
    };
    for (const auto& o : overrides) {
        const QString made = add_text_style(project, QStringLiteral("price"), o.text, o.color);
        ASSERT_FALSE(made.isEmpty());
        EXPECT_EQ(project.layer(made)->text_data.text, o.want_text);
        EXPECT_EQ(project.layer(made)->text_data.color, o.want_color);
    }
}

TEST(DesignEdits, RefusalsAddNothing) {
    RasterProject project(200, 200);
    project.modified = false;
    EXPECT_TRUE(add_text_style(project, QStringLiteral("no_such_style")).isEmpty());
    EXPECT_TRUE(add_graphic_element(project, QStringLiteral("no_such_element"), {}, {}).isEmpty());
    EXPECT_EQ(project.layers.size(), 1u);
    EXPECT_FALSE(project.modified);

    fill_to_limit(project);
    const QStringList before = layer_ids(project);
    // The style is a known one this time, so the limit alone causes the refusal. The raster layer
    // asks for the bottom place and is refused just the same.
    EXPECT_TRUE(add_text_style(project, QStringLiteral("caption")).isEmpty());
    EXPECT_TRUE(add_graphic_element(project, QStringLiteral("star"), {}, {}).isEmpty());
    EXPECT_TRUE(add_raster_layer(project, QStringLiteral("Extra"), _new_image(200, 200), true).isEmpty());
    EXPECT_EQ(layer_ids(project), before);
}

// The stack holds one raster layer and four captions: a and b are free, one is locked by its own
// flag and one only through its group. The captions start as #FFFFFF, so another colour shows that
// a call reached them.
class TextColour : public ::testing::Test {
protected:
    void SetUp() override {
        a = add_text_style(project, QStringLiteral("caption"));
        b = add_text_style(project, QStringLiteral("caption"));
        locked = add_text_style(project, QStringLiteral("caption"));
        project.layer(locked)->locked = true;
        grouped = add_text_style(project, QStringLiteral("caption"));
        // The lock is set on the group and not on the layer, so recolouring has to look at the
        // layer's group to find it.
        const QString group = project.create_group(QStringLiteral("Locked"));
        project.assign_layers_to_group({grouped}, group);
        project.group(group)->locked = true;
        raster = project.layers.front()->id;
        project.modified = false;
    }

    QString colour(const QString& id) { return project.layer(id)->text_data.color; }

    RasterProject project{400, 400};
    QString a, b, locked, grouped, raster;
};

TEST_F(TextColour, EachTargetOnceSkippingLockedRasterAndMissingLayers) {
    // The result counts the layers changed, not the ids given. a counts once though it is listed
    // twice, and b once; the locked, grouped, raster and missing ones are passed over without an
    // error, which gives 2.
    EXPECT_EQ(apply_text_color(project, QStringLiteral("#ff8800"), {a, a, b, locked, grouped, raster, "nope"}), 2);
    EXPECT_EQ(colour(a), QStringLiteral("#FF8800"));
    EXPECT_EQ(colour(b), QStringLiteral("#FF8800"));
    EXPECT_EQ(colour(locked), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(colour(grouped), QStringLiteral("#FFFFFF"));
    EXPECT_EQ(project.layer(raster)->layer_type, QStringLiteral("raster"));
    EXPECT_TRUE(project.modified);
}

TEST_F(TextColour, NoListMeansTheActiveLayer) {
    // The active layer has to be an unlocked text layer for the count to be 1. The call also takes
    // a colour name, which is stored in its #RRGGBB form.
    project.active_layer_id = b;
    EXPECT_EQ(apply_text_color(project, QStringLiteral("red")), 1);
    EXPECT_EQ(colour(b), QStringLiteral("#FF0000"));
    EXPECT_EQ(colour(a), QStringLiteral("#FFFFFF"));
}

TEST_F(TextColour, NothingToChangeLeavesTheSceneAsItWas) {
    // This entry is a probe: it stays until something clears the cached pictures of the scene, and
    // so tells whether a call invalidated them.
    const SceneCacheKey cached{{QStringLiteral("marker")}};
    project.scene_cache.put(cached, QImage(4, 4, argb32()), 64);
    const struct {
        const char* what;
        QString colour;
        QStringList ids;
    } cases[] = {
        {"present colour", QStringLiteral("#ffffff"), {a, b}},
        {"invalid colour", QStringLiteral("#12"), {a}},
        {"only skipped layers", QStringLiteral("#000000"), {locked, raster, "nope"}},
    };
    // The cases can share one project because none of them may change it. The first passes #ffffff
    // to layers that hold #FFFFFF, so a difference in letter case alone is no change.
    for (const auto& c : cases) {
        EXPECT_EQ(apply_text_color(project, c.colour, c.ids), 0) << c.what;
        EXPECT_FALSE(project.modified) << c.what;
        EXPECT_TRUE(project.scene_cache.contains(cached)) << c.what;
    }
    // A real change does drop the probe. Without this step the checks above would also pass if
    // recolouring never cleared the cache.
    EXPECT_EQ(apply_text_color(project, QStringLiteral("#000000"), {a}), 1);
    EXPECT_FALSE(project.scene_cache.contains(cached));
}

TEST(DesignEdits, BackgroundReusesOnlyAnActiveRasterBackgroundLayer) {
    // Reuse depends on the active layer's type and on a name that starts with "background" in any
    // letter case: "BACKGROUND 2" qualifies, "My background" doesn't. A lock doesn't prevent it,
    // but a text layer is left alone even with the right name.
    const struct {
        const char* what;
        QString name;
        QString type;
        bool locked;
        bool reused;
    } cases[] = {
        {"any letter case", QStringLiteral("BACKGROUND 2"), QStringLiteral("raster"), false, true},
        {"locked", QStringLiteral("background"), QStringLiteral("raster"), true, true},
        {"text layer", QStringLiteral("Background"), QStringLiteral("text"), false, false},
        {"other name", QStringLiteral("My background"), QStringLiteral("raster"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RasterProject project(120, 90);
        // The added layer sits above the project's first one, so a reused background stays second
        // in the stack, while a new one has to go below both.
        project.add_layer(c.type);
        Layer& active = project.active_layer();
        active.name = c.name;
        active.locked = c.locked;
        const QString active_id = active.id;
        const QStringList before = layer_ids(project);
        project.transparent_background = true;

        const QString id =
            apply_background(project, QStringLiteral("linear"), QStringLiteral("#102030"), QStringLiteral("#f0f0f0"));
        ASSERT_FALSE(id.isEmpty());
        const QImage expected =
            render_background(120, 90, QStringLiteral("linear"), QStringLiteral("#102030"), QStringLiteral("#f0f0f0"));
        if (c.reused) {
            EXPECT_EQ(id, active_id);
            EXPECT_EQ(layer_ids(project), before);
        } else {
            EXPECT_NE(id, active_id);
            EXPECT_EQ(project.layers.front()->id, id);
            EXPECT_EQ(project.active_layer_id, id);
            EXPECT_EQ(static_cast<qsizetype>(project.layers.size()), before.size() + 1);
        }
        // A reused layer is renamed too, so "BACKGROUND 2" ends as "Background".
        EXPECT_EQ(project.layer(id)->name, QStringLiteral("Background"));
        EXPECT_IMAGES_EQ(expected, *project.decode(project.current_frame, id));
        EXPECT_EQ(project.background_color, QStringLiteral("#102030"));
        EXPECT_FALSE(project.transparent_background);
        EXPECT_TRUE(project.modified);
    }
}

// With no room for a layer the returned id is empty, yet the scene colour and the transparency
// still change, so an empty id doesn't mean that nothing happened. The word "invalid" is no colour
// and gives #FFFFFF.
TEST(DesignEdits, BackgroundAtTheLayerLimitStillSetsTheSceneColour) {
    RasterProject project(100, 100);
    fill_to_limit(project);
    const QStringList before = layer_ids(project);
    project.transparent_background = true;
    EXPECT_TRUE(apply_background(project, QStringLiteral("solid"), QStringLiteral("invalid"), {}).isEmpty());
    EXPECT_EQ(layer_ids(project), before);
    EXPECT_EQ(project.background_color, QStringLiteral("#FFFFFF"));
    EXPECT_FALSE(project.transparent_background);

    // An active background layer is reused even then.
    project.active_layer().name = QStringLiteral("Background");
    EXPECT_EQ(apply_background(project, QStringLiteral("solid"), QStringLiteral("#00AA00"), {}),
              project.active_layer_id);
    EXPECT_EQ(project.background_color, QStringLiteral("#00AA00"));
}

TEST(DesignEdits, RasterLayersGoOnTopOrToTheVeryBottom) {
    RasterProject project(64, 48);
    project.add_layer();
    project.add_text_layer();
    // Three layers with a text layer on top: a raster layer has to go above that one by default
    // and, with the last argument true, below the project's first layer.
    const QStringList before = layer_ids(project);

    const QString top = add_raster_layer(project, QStringLiteral("Top"), _new_image(64, 48));
    EXPECT_EQ(layer_ids(project), before + QStringList{top});
    EXPECT_EQ(project.active_layer_id, top);

    const QString bottom = add_raster_layer(project, QStringLiteral("Under"), _new_image(64, 48), true);
    EXPECT_EQ(layer_ids(project), QStringList{bottom} + before + QStringList{top});
    EXPECT_EQ(project.active_layer_id, bottom);
    EXPECT_EQ(project.layer(bottom)->name, QStringLiteral("Under"));
    EXPECT_TRUE(project.exact(bottom, project.current_frame));
}

TEST(DesignEdits, GraphicElementsAreNamedRasterLayersOfTheRenderedElement) {
    RasterProject project(160, 120);
    const QString id = add_graphic_element(project, QStringLiteral("burst"), QStringLiteral("#aa0000"), {});
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(project.layers.back()->id, id);
    EXPECT_EQ(project.layer(id)->name, QStringLiteral("Sale Burst"));
    EXPECT_EQ(project.layer(id)->layer_type, QStringLiteral("raster"));
    EXPECT_IMAGES_EQ(render_element(160, 120, QStringLiteral("burst"), QStringLiteral("#aa0000"), {}),
                     *project.decode(project.current_frame, id));
}

// The frame count becomes an inclusive range from 1, for playback as well: 120 frames give 1 to
// 120, and a still of one frame gives 1 to 1. An unknown preset gives the 1080 x 1080 canvas
// without an error.
TEST(DesignEdits, BlankDesignsComeFromTheCanvasPreset) {
    const struct {
        QString preset;
        int width, height, fps, frames;
    } cases[] = {
        {QStringLiteral("no_such_preset"), 1080, 1080, 24, 1},
        {QStringLiteral("story_reel"), 1080, 1920, 30, 120},
        {QStringLiteral("linkedin_banner"), 1584, 396, 24, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset.toStdString());
        const auto project = create_blank_design(c.preset, QStringLiteral("#abcdef"));
        EXPECT_EQ(project->width, c.width);
        EXPECT_EQ(project->height, c.height);
        EXPECT_EQ(project->fps, c.fps);
        EXPECT_EQ(project->frame_start, 1);
        EXPECT_EQ(project->frame_end, c.frames);
        EXPECT_EQ(project->playback_start, 1);
        EXPECT_EQ(project->playback_end, c.frames);
        EXPECT_EQ(project->current_frame, 1);
        // A new project already starts with one layer, so the background must not be added beside
        // it: the design ends with a single layer.
        EXPECT_EQ(layer_names(*project), QStringList{QStringLiteral("Background")});
        EXPECT_EQ(project->background_color, QStringLiteral("#ABCDEF"));
        EXPECT_FALSE(project->transparent_background);
        EXPECT_FALSE(project->modified);
        EXPECT_TRUE(project->path.isEmpty());
        EXPECT_TRUE(project->project_palette.isEmpty());
        EXPECT_TRUE(project->color_history.isEmpty());
        const QImage drawing = *project->decode(1, project->layers.front()->id);
        // Two opposite corners show that the fill reaches the edges of the canvas, down to the
        // last pixel at width - 1 and height - 1.
        EXPECT_EQ(drawing.pixelColor(0, 0), QColor(0xAB, 0xCD, 0xEF));
        EXPECT_EQ(drawing.pixelColor(c.width - 1, c.height - 1), QColor(0xAB, 0xCD, 0xEF));
    }
    const auto fallback = create_blank_design(QStringLiteral("instagram_square"), QStringLiteral("none"));
    EXPECT_EQ(fallback->background_color, QStringLiteral("#FFFFFF"));
}

TEST(DesignEdits, RenameActiveNamesAndTouchesTheActiveLayer) {
    RasterProject project(64, 64);
    // This id names no layer, so the call has to settle on one itself and takes the last in the
    // list. The reference it returns must be that very layer and not a copy.
    project.active_layer_id = QStringLiteral("stale");
    const int revision = project.layers.back()->revision;
    Layer& renamed = _rename_active(project, QStringLiteral("Poster"));
    EXPECT_EQ(&renamed, project.layers.back().get());
    EXPECT_EQ(renamed.name, QStringLiteral("Poster"));
    EXPECT_GT(renamed.revision, revision);
}

// The store the edits use: set_frame_image's result without its encode on
// the calling thread.
class DeferredStore : public ::testing::Test {
protected:
    RasterProject project{200, 150};
};

TEST_F(DeferredStore, BytesLandFromTheQueueAsSetFrameImageWouldStoreThem) {
    const QString id = add_graphic_element(project, QStringLiteral("gradient_orb"), QStringLiteral("#224466"),
                                           QStringLiteral("#ffeedd"));
    const FrameKey key{project.current_frame, id};
    const QByteArray expected = png_bytes(
        render_element(200, 150, QStringLiteral("gradient_orb"), QStringLiteral("#224466"), QStringLiteral("#ffeedd")));
    // Right after the edit the key is dirty, counts as nonempty and has an encode pending. The
    // bytes are taken over in deliver, which also leads to the dirty mark being cleared.
    EXPECT_TRUE(project.dirty.count(key));
    EXPECT_TRUE(project.nonempty.count(key));
    EXPECT_EQ(project.pending_encodes().count(key), 1u);
    deliver(project);
    EXPECT_FALSE(project.dirty.count(key));
    EXPECT_EQ(project.encoded.get(key, QByteArray()), expected);

    // A commit right away stores the same bytes.
    const QString second = add_graphic_element(project, QStringLiteral("gradient_orb"), QStringLiteral("#224466"),
                                               QStringLiteral("#ffeedd"));
    // No deliver comes before this, so commit_all has to end up with the right bytes whether or
    // not the background encode has finished.
    project.commit_all();
    EXPECT_EQ(project.encoded.get(FrameKey{project.current_frame, second}, QByteArray()), expected);

    // Without background encodes the key waits, dirty, for its commit.
    project.background_encodes = false;
    const QString third = add_graphic_element(project, QStringLiteral("gradient_orb"), QStringLiteral("#224466"),
                                              QStringLiteral("#ffeedd"));
    const FrameKey third_key{project.current_frame, third};
    EXPECT_EQ(project.pending_encodes().count(third_key), 0u);
    EXPECT_TRUE(project.dirty.count(third_key));
    project.commit_all();
    EXPECT_EQ(project.encoded.get(third_key, QByteArray()), expected);
}

TEST_F(DeferredStore, ReplacesALockedBackgroundsDrawingWithoutAnError) {
    const QString id = project.active_layer_id;
    project.active_layer().name = QStringLiteral("Background");
    project.active_layer().locked = true;
    // The red drawing goes in first, so that the checks below can tell the new picture and its
    // bytes from old ones left in place. The lock is already set here, and set_frame_image accepts
    // that.
    project.set_frame_image(1, id, render_background(200, 150, QStringLiteral("solid"), "#FF0000", {}));
    ASSERT_NO_THROW(
        apply_background(project, QStringLiteral("radial"), QStringLiteral("#003366"), QStringLiteral("#99CCFF")));
    const QImage expected =
        render_background(200, 150, QStringLiteral("radial"), QStringLiteral("#003366"), QStringLiteral("#99CCFF"));
    // Read before deliver: the new drawing can be decoded at once, while its PNG may still be in
    // the making.
    EXPECT_IMAGES_EQ(expected, *project.decode(1, id));
    deliver(project);
    EXPECT_EQ(project.encoded.get(FrameKey{1, id}, QByteArray()), png_bytes(expected));
}

TEST_F(DeferredStore, ActsAsSetFrameImage) {
    const QString id = project.active_layer_id;
    // A tile beside the canvas belongs to the key it replaces.
    ImageHandle tile = project.edit_offcanvas_tile(300, id, -1, 0);
    tile->fill(Qt::red);
    project.mark_offcanvas_dirty(300, id, -1, 0);
    project.modified = false;
    const FrameKey key{300, id};
    const int revision = project.frame_revisions[key];

    // Another size is fitted and centred, as set_frame_image does.
    QImage small(100, 50, QImage::Format_RGB32);
    small.fill(Qt::blue);
    project.set_frame_image_deferred(300, id, small);
    EXPECT_FALSE(project.has_offcanvas_tile(300, id, -1, 0));
    EXPECT_TRUE(project.exact(id, 300));
    EXPECT_EQ(project.frame_end, 300);
    EXPECT_TRUE(project.modified);
    EXPECT_GT(project.frame_revisions[key], revision);
    const QImage stored = *project.decode(300, id);
    EXPECT_EQ(stored.format(), argb32());
    EXPECT_EQ(stored.size(), QSize(200, 150));
    EXPECT_EQ(stored.pixelColor(100, 75), QColor(Qt::blue));
    EXPECT_EQ(stored.pixelColor(100, 5).alpha(), 0);

    // The reference uses another frame and layer, which doesn't matter because the PNG depends on
    // the pixels alone. Equal bytes show that fitting, format and encoding agree with
    // set_frame_image.
    RasterProject reference(200, 150);
    reference.set_frame_image(1, reference.active_layer_id, small);
    deliver(project);
    EXPECT_EQ(project.encoded.get(FrameKey{300, id}, QByteArray()),
              reference.encoded.get(FrameKey{1, reference.active_layer_id}, QByteArray()));

    project.add_text_layer();
    // A text layer and an unknown id are refused with an exception, unlike the locked layer in the
    // test above. A caller has to make sure of the type and the id beforehand.
    EXPECT_ANY_THROW(project.set_frame_image_deferred(1, project.active_layer_id, small));
    EXPECT_ANY_THROW(project.set_frame_image_deferred(1, QStringLiteral("nope"), small));
}

}  // namespace
}  // namespace ov
