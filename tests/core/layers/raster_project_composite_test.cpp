/*
 * Checks how a RasterProject turns layers into pictures by painting small known drawings and
 * reading back single pixels or whole images. Most tests build a Scene, paint through its
 * edit-then-mark helpers, change layer, group, mask or transform settings, and then render. The
 * same expectation is often run through several renderers from one table, so that the ways of
 * drawing a frame stay in agreement. Cache tests compare QImage cache keys to tell a stored
 * picture from a new one, and the last tests cover baking one layer and merging it into the layer
 * below. The order paint, change, render matters throughout, because the project keeps caches
 * between calls.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr int W = 64;
constexpr int H = 64;

// These colours are fully opaque or fully transparent, so their stored bytes are the same with
// straight or premultiplied alpha and can be compared exactly.
const QRgb CLEAR = qRgba(0, 0, 0, 0);
const QRgb RED = qRgb(255, 0, 0);
const QRgb BLUE = qRgb(0, 0, 255);

// Reads the stored 32-bit pixel with no conversion and no bounds check, so the image must have a
// 32-bit format and x and y must lie inside it. A null image must not be passed.
QRgb at(const QImage& image, int x, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]; }

QImage blank(int width = W, int height = H) {
    QImage image(width, height, argb32());
    image.fill(Qt::transparent);
    return image;
}

// A W x H scene whose drawings are painted through edit_image, as the canvas does.
struct Scene {
    // Must stay declared before base, since members are initialised in declaration order and base
    // reads the first layer of the finished project.
    RasterProject project{W, H};
    QString base = project.layers.front()->id;

    // Dereferences the lookup directly, so the id must belong to an existing layer. Tests that
    // expect a layer to be gone call project.layer instead and compare with nullptr.
    Layer& layer(const QString& id) { return *project.layer(id); }
    // Relies on the project making the new layer active, which is how the new id is found.
    QString add_layer() {
        project.add_layer();
        return project.active_layer_id;
    }
    QString add_group(const QStringList& members) {
        const QString id = project.create_group(QStringLiteral("Group"));
        project.assign_layers_to_group(members, id);
        return id;
    }
    // Follows the edit protocol: fetch the drawing for the frame, change its pixels, then mark
    // that frame and layer dirty so caches and storage learn of the change. Frame 1 and the full
    // canvas are the defaults.
    void paint(const QString& id, QColor colour, QRect rect = QRect(0, 0, W, H), int frame = 1) {
        ImageHandle image = project.edit_image(frame, id);
        QPainter painter(image.get());
        // Source mode replaces pixels instead of blending, so painting with a transparent colour
        // erases. The buffer reuse test depends on this to clear old content.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect, colour);
        // Ends painting before the drawing is marked, so the pixels are complete when the project
        // is told about them.
        painter.end();
        project.mark_dirty(frame, id);
    }
    // Paints `rect` (tile pixels) of tile (tile_x, tile_y) of the layer's key at `frame`.
    void paint_tile(const QString& id, int tile_x, int tile_y, QRect rect, QColor colour, int frame = 1) {
        // The rectangle counts from the tile's own corner. With tiles 128 wide, x 116 in tile -1
        // is scene x 116 - 128 = -12. Unlike paint, this blends over what the tile already holds.
        ImageHandle tile = project.edit_offcanvas_tile(frame, id, tile_x, tile_y);
        QPainter painter(tile.get());
        painter.fillRect(rect, colour);
        painter.end();
        project.mark_offcanvas_dirty(frame, id, tile_x, tile_y);
    }
};

// Gives paint_scene_layers a transparent image and an untransformed painter, so the result can be
// compared with the pictures that the other renderers return.
QImage painted_scene(RasterProject& project, int frame, const PaintSceneOptions& options = {}) {
    QImage out = blank(project.width, project.height);
    QPainter painter(&out);
    project.paint_scene_layers(painter, frame, options);
    return out;
}

// A mask showing the columns left of `edge`.
QImage left_mask(int edge) {
    // A value of 255 shows the layer and 0 hides it. An edge of W shows every column, which gives
    // a layer a mask that changes no pixel.
    QImage mask(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y) {
        uchar* row = mask.scanLine(y);
        for (int x = 0; x < W; ++x) row[x] = x < edge ? 255 : 0;
    }
    return mask;
}

// The renderers that draw layers at canvas size with no background and no
// camera, at frame 1; the last bakes one layer without opacity or blend mode.
struct Renderer {
    const char* name;
    // The layer id matters only to the single-layer renderer; the others draw the whole scene and
    // ignore it.
    std::function<QImage(RasterProject&, const QString& layer_id)> render;
};
// The order is significant. The whole-scene renderers come first, so a loop that stops at
// SCENE_RENDERERS leaves out the single-layer one, which would fail tests of opacity and blend
// mode.
const Renderer RENDERERS[] = {
    {"composite", [](RasterProject& p, const QString&) { return p.composite(1); }},
    {"paint_scene_layers", [](RasterProject& p, const QString&) { return painted_scene(p, 1); }},
    {"frame_image",
     [](RasterProject& p, const QString&) {
         // Without this the background colour would fill the uncovered pixels and CLEAR could not
         // be expected. It changes the project passed in, so each run uses its own Scene.
         p.transparent_background = true;
         return p.frame_image(1);
     }},
    {"render_single_layer_frame",
     [](RasterProject& p, const QString& id) { return p.render_single_layer_frame(1, id); }},
};
// Must equal the number of leading table entries that draw the whole scene. A new scene renderer
// belongs before the single-layer entry, with this count raised.
constexpr int SCENE_RENDERERS = 3;

// ---- Selection, blend modes and opacity -------------------------------------

TEST(Compositing, EachBlendModeOverAKnownBackdrop) {
    struct Case {
        const char* mode;
        QRgb expected;
    };
    // Source (200, 100, 50) over backdrop (100, 200, 128), both opaque.
    const Case cases[] = {
        {"Normal", qRgb(200, 100, 50)},   {"Multiply", qRgb(78, 78, 25)},  // s * d / 255
        {"Screen", qRgb(222, 222, 153)},                                   // s + d - s * d / 255
        {"Overlay", qRgb(157, 188, 51)},   // 2sd / 255 below half, else 255 - 2(255 - s)(255 - d) / 255
        {"Darken", qRgb(200, 100, 50)},    // not in the table: Normal
        {"multiply", qRgb(200, 100, 50)},  // names match exactly
    };
    // For Overlay the backdrop picks the formula per channel. Red has backdrop 100, below half, so
    // 2 * 200 * 100 / 255 = 157. Green has backdrop 200, so 255 - 2 * 55 * 155 / 255 = 188. Blue
    // has backdrop 128, just above half, and gives 51.
    for (const Case& c : cases) {
        for (int r = 0; r < SCENE_RENDERERS; ++r) {
            const Renderer& renderer = RENDERERS[r];
            // A new Scene for each renderer keeps cached pictures and changed settings of one run
            // out of the next.
            Scene s;
            s.paint(s.base, QColor(100, 200, 128));
            const QString top = s.add_layer();
            s.paint(top, QColor(200, 100, 50));
            s.layer(top).blend_mode = c.mode;
            EXPECT_EQ(at(renderer.render(s.project, top), 7, 9), c.expected) << c.mode << " " << renderer.name;
        }
    }
}

// Starts from 0.8 * 0.5 * 0.25 = 0.1 and then changes one factor at a time. With the strength held
// to 1 the product is 0.4, and it stays 0.4 once the filter is no longer Opacity FX.
TEST(Compositing, EffectiveOpacityMultipliesLayerGroupAndOpacityFx) {
    Scene s;
    const QString group = s.add_group({s.base});
    Layer& layer = s.layer(s.base);
    layer.opacity = 0.8;
    s.project.group(group)->opacity = 0.5;
    layer.filter_name = "Opacity FX";
    layer.filter_strength = 0.25;
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 0.1);

    layer.filter_strength = 7;  // clamped to 1
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 0.4);
    layer.filter_name = "Blur";  // strength counts only for Opacity FX
    layer.filter_strength = 0.25;
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 0.4);
    // A layer opacity of 3 with a group opacity of 1 must still come out as 1, so the result
    // cannot exceed full opacity.
    layer.opacity = 3;
    s.project.group(group)->opacity = 1;
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 1.0);
    // A group id that matches no group counts as a factor of 1 and is not an error.
    layer.group_id = "group_gone";
    layer.opacity = 0.6;
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 0.6);
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(0, 0, 1, 1, 0, 0.5));
    EXPECT_DOUBLE_EQ(s.project.effective_layer_opacity(layer), 0.6) << "track opacity is not part of it";
}

TEST(Compositing, DrawingOpacityIsLayerTimesGroupTimesFxTimesTracks) {
    struct Case {
        const char* name;
        double layer, group, fx, layer_track, group_track;
    };
    // An fx of -1 means that no Opacity FX filter is set, which differs from a strength of 0. The
    // last case multiplies to 0.8 * 0.5 * 0.25 * 0.5 * 0.5 = 0.025, an alpha of about 6.
    const Case cases[] = {
        {"layer", 0.5, 1, -1, 1, 1},
        {"layer x group", 0.5, 0.5, -1, 1, 1},
        {"layer x layer track", 0.5, 1, -1, 0.5, 1},
        {"layer x group track", 1, 1, -1, 1, 0.25},
        {"everything", 0.8, 0.5, 0.25, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        const double product = c.layer * c.group * (c.fx < 0 ? 1.0 : c.fx) * c.layer_track * c.group_track;
        QImage red = blank();
        red.fill(Qt::red);
        QImage expected = blank();
        {
            // The reference is drawn once by QPainter with the whole product as its opacity. An
            // exact match therefore requires the renderers to combine the factors first; applying
            // them in several passes could round differently.
            QPainter painter(&expected);
            painter.setOpacity(product);
            painter.drawImage(0, 0, red);
        }
        for (int r = 0; r < SCENE_RENDERERS; ++r) {
            const Renderer& renderer = RENDERERS[r];
            Scene s;
            s.paint(s.base, Qt::red);
            const QString group = s.add_group({s.base});
            s.layer(s.base).opacity = c.layer;
            s.project.group(group)->opacity = c.group;
            if (c.fx >= 0) {
                s.layer(s.base).filter_name = "Opacity FX";
                s.layer(s.base).filter_strength = c.fx;
            }
            s.project.set_layer_transform_key(s.base, 1, LayerTransformState(0, 0, 1, 1, 0, c.layer_track));
            s.project.set_group_transform_key(group, 1, LayerTransformState(0, 0, 1, 1, 0, c.group_track));
            const QImage out = renderer.render(s.project, s.base);
            EXPECT_EQ(at(out, 3, 3), at(expected, 3, 3)) << c.name << " " << renderer.name;
            // Checks the alpha against plain arithmetic as well, so that an error in the painted
            // reference cannot hide one in the renderer. The tolerance of 2 leaves room for
            // rounding to 8 bits.
            EXPECT_NEAR(qAlpha(at(out, 3, 3)), 255 * product, 2.0) << c.name << " " << renderer.name;
        }
    }
}

// Each case either leaves the top layer in or takes it out, and two pixels tell which. Where the
// red half should vanish, blue from the base must show through on both sides.
TEST(Compositing, SelectionOfLayers) {
    struct Case {
        const char* name;
        std::function<void(Scene&, const QString& top, CompositeOptions&)> setup;
        // Left is read at x 5 and right at x 60, either side of the edge of the red half at x 32.
        QRgb left, right;
    };
    // The base is blue everywhere, the top layer red on its left half.
    const Case cases[] = {
        {"everything", [](Scene&, const QString&, CompositeOptions&) {}, RED, BLUE},
        {"hidden layer", [](Scene& s, const QString& top, CompositeOptions&) { s.layer(top).visible = false; }, BLUE,
         BLUE},
        {"hidden group",
         [](Scene& s, const QString& top, CompositeOptions&) { s.project.group(s.add_group({top}))->visible = false; },
         BLUE, BLUE},
        {"excluded", [](Scene&, const QString& top, CompositeOptions& o) { o.exclude_layer_ids = QSet<QString>{top}; },
         BLUE, BLUE},
        {"reference layers only",
         [](Scene& s, const QString& top, CompositeOptions& o) {
             s.layer(top).reference = true;
             o.reference_mode = "reference";
         },
         RED, CLEAR},
        {"the active layer only",
         [](Scene& s, const QString&, CompositeOptions& o) {
             s.project.active_layer_id = s.base;
             o.reference_mode = "current";
         },
         BLUE, BLUE},
        {"another mode keeps all", [](Scene&, const QString&, CompositeOptions& o) { o.reference_mode = "odd"; }, RED,
         BLUE},
        {"Opacity FX at strength 0",
         [](Scene& s, const QString& top, CompositeOptions&) {
             s.layer(top).filter_name = "Opacity FX";
             s.layer(top).filter_strength = 0;
         },
         BLUE, BLUE},
        {"group opacity 0",
         [](Scene& s, const QString& top, CompositeOptions&) { s.project.group(s.add_group({top}))->opacity = 0; },
         BLUE, BLUE},
        {"track opacity 0",
         [](Scene& s, const QString& top, CompositeOptions&) {
             s.project.set_layer_transform_key(top, 1, LayerTransformState(0, 0, 1, 1, 0, 0));
         },
         BLUE, BLUE},
        {"no key at the frame",
         [](Scene& s, const QString& top, CompositeOptions&) { s.project.move_keys({1}, 5, top); }, BLUE, BLUE},
    };
    for (const Case& c : cases) {
        Scene s;
        s.paint(s.base, Qt::blue);
        const QString top = s.add_layer();
        s.paint(top, Qt::red, QRect(0, 0, W / 2, H));
        CompositeOptions options;
        // Runs after both layers are painted and before anything is rendered. The case without a
        // key shifts the top layer's key by 5, from frame 1 to frame 6, so nothing is held at
        // frame 1.
        c.setup(s, top, options);
        const QImage out = s.project.composite(1, 1.0, options);
        EXPECT_EQ(at(out, 5, 5), c.left) << c.name;
        EXPECT_EQ(at(out, 60, 5), c.right) << c.name;
        // paint_scene_layers selects the same way, except for exclusion.
        if (!options.exclude_layer_ids) {
            // The positional fields are the reference mode, whether text is included, the layers
            // whose filters are bypassed, and the exposed area. Leaving the last two empty
            // bypasses no filter and sets no limit on the area.
            const QImage painted = painted_scene(s.project, 1, {options.reference_mode, true, {}, {}});
            EXPECT_EQ(at(painted, 5, 5), c.left) << c.name << " painted";
            EXPECT_EQ(at(painted, 60, 5), c.right) << c.name << " painted";
        }
    }
}

TEST(Compositing, TextLayersFollowIncludeText) {
    Scene s;
    s.project.add_text_layer(QPointF(0, 0));
    Layer& text = s.project.active_layer();
    text.text_data.text = "W";
    text.text_data.font_family = "DejaVu Sans";
    text.text_data.font_size = 40;
    // The text fields were written directly, so the revision has to be moved on by hand. Text
    // renderings are cached by layer id and revision, and an older one could otherwise be served.
    text.touch();
    const QImage rendered = s.project.render_text_layer(text, 1.0);
    // Guards the comparisons below, which would also succeed between two empty pictures.
    ASSERT_TRUE(image_has_visible_alpha(rendered));

    EXPECT_IMAGES_EQ(rendered, s.project.composite(1));
    CompositeOptions no_text;
    no_text.include_text = false;
    EXPECT_FALSE(image_has_visible_alpha(s.project.composite(1, 1.0, no_text)));
    EXPECT_FALSE(image_has_visible_alpha(painted_scene(s.project, 1, {"all", false, {}, {}})));
    // Frame 7 was given no drawing, so an equal picture shows that text does not depend on frame
    // keys.
    EXPECT_IMAGES_EQ(rendered, s.project.render_single_layer_frame(7, text.id)) << "a text layer needs no key";
}

// Below scale 1 the text must be rendered at the output scale, while above 1 the full-size
// rendering is enlarged. The two paths give different pixels, so each is compared with its own
// reference.
TEST(Compositing, TextIsRenderedAtTheScaleBelowOneAndEnlargedAbove) {
    Scene s;
    s.project.add_text_layer(QPointF(4, 2));
    Layer& text = s.project.active_layer();
    text.text_data.text = "Ag";
    text.text_data.font_family = "DejaVu Sans";
    text.text_data.font_size = 30;
    text.touch();

    const QImage half = s.project.composite(1, 0.5);
    EXPECT_IMAGES_EQ(s.project.render_text_layer(text, 0.5), half);

    const QImage doubled = s.project.composite(1, 2.0);
    QImage expected = blank(2 * W, 2 * H);
    {
        QPainter painter(&expected);
        // The enlargement needs the same hints as the composite, because smoothing decides the
        // edge pixels and the comparison covers the whole image.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.scale(2.0, 2.0);
        painter.drawImage(0, 0, s.project.render_text_layer(text, 1.0));
    }
    EXPECT_IMAGES_EQ(expected, doubled);
    // Confirms the path taken as well as the pixels: no text was rendered at scale 2 for the
    // current revision.
    EXPECT_FALSE(s.project.text_cache.contains(TextCacheKey{text.id, text.revision, 2.0, W, H}));
}

// ---- Transforms ----------------------------------------------------------------

TEST(Compositing, LayerTransformActsBeforeTheGroupTransform) {
    for (const Renderer& renderer : RENDERERS) {
        Scene s;
        // A 4 x 4 block at (8, 30); the layer moves it 20 right, the group
        // turns it 90 degrees about the canvas centre (32, 32).
        s.paint(s.base, Qt::red, QRect(8, 30, 4, 4));
        const QString group = s.add_group({s.base});
        s.project.set_layer_transform_key(s.base, 1, LayerTransformState(20, 0));
        s.project.set_group_transform_key(group, 1, LayerTransformState(0, 0, 1, 1, 90));
        // The block at x 8..12, y 30..34 moves to x 28..32. The clockwise quarter turn sends (x,
        // y) to (64 - y, x), so it ends at x 30..34, y 28..32, which holds the three points
        // checked.
        const QImage out = renderer.render(s.project, s.base);
        for (const QPoint p : {QPoint(31, 29), QPoint(32, 30), QPoint(31, 30)}) {
            EXPECT_EQ(at(out, p.x(), p.y()), RED) << renderer.name << " at " << p.x() << "," << p.y();
        }
        // In the opposite order the turn would give x 30..34, y 8..12 and the move would then give
        // x 50..54, which contains (52, 10).
        EXPECT_EQ(at(out, 52, 10), CLEAR) << renderer.name << ": group first, then layer";
        EXPECT_EQ(at(out, 9, 31), CLEAR) << renderer.name << ": not moved";
        // A layer moved but not turned would cover x 28..32, y 30..34, so this point tells the
        // missing group turn apart from the right result.
        EXPECT_EQ(at(out, 29, 31), CLEAR) << renderer.name << ": only translated";
    }
}

// ---- Masks ---------------------------------------------------------------------

TEST(Compositing, MasksHideTheLayerInvertedOrNotUnlessDisabled) {
    struct Case {
        const char* name;
        std::function<void(RasterProject&, const QString&)> change;
        QRgb left, right;
    };
    const Case cases[] = {
        {"mask", [](RasterProject&, const QString&) {}, RED, CLEAR},
        {"inverted", [](RasterProject& p, const QString& id) { p.invert_layer_mask(id); }, CLEAR, RED},
        {"disabled", [](RasterProject& p, const QString& id) { p.set_layer_mask_enabled(id, false); }, RED, RED},
        {"removed", [](RasterProject& p, const QString& id) { p.remove_layer_mask(id); }, RED, RED},
    };
    for (const Case& c : cases) {
        // Masks are baked into a single layer too, so this loop runs over the whole table and not
        // just the scene renderers.
        for (const Renderer& renderer : RENDERERS) {
            Scene s;
            s.paint(s.base, Qt::red);
            ASSERT_TRUE(s.project.add_layer_mask(s.base, left_mask(W / 2)));
            // The change is applied after the mask was added, so disabling and removing are both
            // tested against a mask that really exists. The base is red everywhere, so a hidden
            // half reads as CLEAR.
            c.change(s.project, s.base);
            const QImage out = renderer.render(s.project, s.base);
            EXPECT_EQ(at(out, 5, 5), c.left) << c.name << " " << renderer.name;
            EXPECT_EQ(at(out, 60, 5), c.right) << c.name << " " << renderer.name;
        }
    }
}

TEST(Compositing, TheMaskMovesWithTheLayer) {
    Scene s;
    s.paint(s.base, Qt::red);
    s.project.add_layer_mask(s.base, left_mask(8));
    // The mask shows columns 0..8 of the layer, which land at 10..18 after the move. A mask fixed
    // to the canvas would hide the whole picture, since the moved layer starts only at x 10.
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(10, 0));
    const QImage out = s.project.composite(1);
    EXPECT_EQ(at(out, 5, 5), CLEAR);
    EXPECT_EQ(at(out, 12, 5), RED);
    EXPECT_EQ(at(out, 20, 5), CLEAR);
}

// ---- Off-canvas art ------------------------------------------------------------

TEST(Compositing, OffCanvasArtIsBroughtInByATransformButNeverLandsOnTheCanvas) {
    Scene s;
    // Tile (-1, 0) covers scene x -128..0: its block sits at x -12..-4, y 8..12.
    s.paint_tile(s.base, -1, 0, QRect(116, 8, 8, 4), Qt::red);
    // Tile (0, 0) overlaps the canvas; its pixels inside the canvas stay hidden.
    s.paint_tile(s.base, 0, 0, QRect(20, 40, 4, 4), Qt::blue);
    // Moves the red block from x -12..-4 to 8..16, so (12, 10) falls inside it. The blue block
    // would move to x 40..44, so (42, 42) would be blue if tile pixels within the canvas were
    // drawn.
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(20, 0));
    ASSERT_TRUE(s.project.has_offcanvas(1));

    // Needed for the CLEAR check, as frame_image would otherwise fill that pixel with the
    // background colour.
    s.project.transparent_background = true;
    for (const QImage& out : {s.project.frame_image(1), painted_scene(s.project, 1)}) {
        EXPECT_EQ(at(out, 12, 10), RED);
        EXPECT_EQ(at(out, 42, 42), CLEAR) << "a tile pixel inside the canvas";
    }
    EXPECT_EQ(at(s.project.composite(1), 12, 10), CLEAR) << "the composite holds the canvas only";
    EXPECT_EQ(at(s.project.render_single_layer_frame(1, s.base), 12, 10), CLEAR);
}

TEST(Compositing, PaintSceneLayersDecodesOnlyWhatMeetsTheExposedArea) {
    Scene s;
    s.paint(s.base, Qt::blue, QRect(0, 0, 4, 4));
    s.paint_tile(s.base, -1, 0, QRect(116, 8, 8, 4), Qt::red);
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(20, 0));
    const FrameKey key{1, s.base};
    const OffCanvasKey tile{1, s.base, -1, 0};
    // Commits first, so that the drawings survive in encoded form when their decoded images are
    // dropped. The filter cache goes too, since a stored result could spare a decode and hide what
    // the painting needed.
    auto forget_images = [&] {
        s.project.commit_all();
        s.project.decoded.erase(key);
        s.project.offcanvas_decoded.erase(tile);
        s.project.filter_cache.clear();
    };
    struct Case {
        const char* name;
        QRectF exposed;
        bool canvas, tile;
    };
    // The layer's canvas lies at scene x 20..84; the tile at -108..20.
    const Case cases[] = {
        {"left strip", QRectF(0, 0, 10, 10), false, true},
        {"inner square", QRectF(40, 40, 10, 10), true, false},
        {"both", QRectF(10, 0, 20, 20), true, true},
        {"outside the workspace", QRectF(500, 500, 10, 10), false, false},
    };
    for (const Case& c : cases) {
        // With nothing decoded at the start of a case, an entry found afterwards was put there by
        // this one painting. Left over from the previous case it would prove nothing.
        forget_images();
        const QImage out = painted_scene(s.project, 1, {"all", true, {}, c.exposed});
        EXPECT_EQ(s.project.decoded.contains(key), c.canvas) << c.name;
        EXPECT_EQ(s.project.offcanvas_decoded.contains(tile), c.tile) << c.name;
        // The exposed area limits the work, not what is drawn.
        if (c.canvas) {
            // This point lies outside the inner square at (40, 40), yet it is drawn, since the
            // canvas drawing is painted whole once it is needed at all.
            EXPECT_EQ(at(out, 21, 1), BLUE) << c.name;
        }
        if (c.tile) {
            // For the left strip, which ends at x 10, this point at x 12 is outside the exposed
            // area and must still be painted.
            EXPECT_EQ(at(out, 12, 10), RED) << c.name;
        }
    }
}

TEST(Compositing, OffCanvasFrameImageFollowsEditsOfTheHeldKeyGroupsAndPreview) {
    Scene s;
    s.project.transparent_background = true;
    // A one-pixel checker on the canvas and art in tile (-1, -1); the key at
    // frame 1 is held at frame 5.
    {
        // Neighbouring pixels differ, so any reduction in size mixes them. A plain fill would look
        // the same after a reduced preview and the comparison further down would see nothing.
        ImageHandle image = s.project.edit_image(1, s.base);
        for (int y = 0; y < H; ++y) {
            auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
            for (int x = 0; x < W; ++x) row[x] = (x + y) % 2 ? RED : BLUE;
        }
        s.project.mark_dirty(1, s.base);
    }
    s.paint_tile(s.base, -1, -1, QRect(100, 100, 8, 8), Qt::green);
    const QString group = s.add_group({s.base});
    ASSERT_TRUE(s.project.has_offcanvas(5));
    // Empties the scene cache before rendering, so the result cannot come from a stored picture.
    // It serves as the reference for what the cached path should return.
    auto fresh = [&] {
        s.project.scene_cache.clear();
        return s.project.frame_image(5);
    };

    const QImage first = s.project.frame_image(5);
    // QImage gives copies that share one buffer the same cache key, and a newly rendered picture
    // another. Equal keys therefore mean the same stored picture, where equal pixels would not
    // prove it.
    EXPECT_EQ(first.cacheKey(), s.project.frame_image(5).cacheKey()) << "served from the cache";

    s.paint(s.base, Qt::white, QRect(0, 0, 2, 2), 1);
    const QImage edited = s.project.frame_image(5);
    EXPECT_EQ(at(edited, 0, 0), qRgb(255, 255, 255)) << "an edit of the held key shows";

    // The white corner painted above moves from x 0 to x 10. The key is set at frame 5 while the
    // drawing's key is at frame 1, so both have to be followed.
    s.project.set_group_transform_key(group, 5, LayerTransformState(10, 0));
    const QImage moved = s.project.frame_image(5);
    EXPECT_EQ(at(moved, 10, 0), qRgb(255, 255, 255)) << "a group transform edit shows";

    // Below the canvas size of 64, so that turning the preview on really forces a smaller working
    // image.
    s.project.colour_preview_max_dimension = 16;
    s.layer(s.base).color_adjustments.brightness = 0.2;
    // The brightness was set directly on the layer, so the project has to be told about the
    // change.
    s.project.touch_layer(s.base);
    s.project.set_colour_preview(true, s.base);
    const QImage preview = s.project.frame_image(5);
    s.project.set_colour_preview(false);
    // Taken before the reference, because making the reference clears the cache. In the other
    // order a preview picture left in the cache could no longer be noticed.
    const QImage after = s.project.frame_image(5);
    const QImage expected = fresh();
    EXPECT_FALSE(test::images_equal(expected, preview)) << "the preview renders reduced";
    EXPECT_IMAGES_EQ(expected, after);
}

// ---- Camera and background -----------------------------------------------------

TEST(Compositing, FrameImageAppliesTheCameraToTheScaledScene) {
    struct Case {
        const char* name;
        bool camera_enabled;
        double scale;
        bool offcanvas;
        QPoint red, background;
    };
    // A red block at canvas (20..28, 20..28); the camera pans 8 right.
    const Case cases[] = {
        {"camera", true, 1.0, false, {33, 24}, {22, 24}},
        {"camera at half scale", true, 0.5, false, {16, 12}, {11, 12}},
        {"camera off", false, 1.0, false, {22, 24}, {34, 24}},
        {"camera with off-canvas art", true, 1.0, true, {33, 24}, {22, 24}},
        {"camera at half scale with off-canvas art", true, 0.5, true, {16, 12}, {11, 12}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.paint(s.base, Qt::red, QRect(20, 20, 8, 8));
        // The tile art sits at scene -128..-124, far outside the view. It only makes the frame
        // count as having off-canvas art, so the same pixels are expected with and without it.
        if (c.offcanvas) s.paint_tile(s.add_layer(), -1, -1, QRect(0, 0, 4, 4), Qt::green);
        ASSERT_EQ(s.project.has_offcanvas(1), c.offcanvas);
        s.project.set_camera_key(1, CameraState(8, 0));
        s.project.camera_enabled = c.camera_enabled;
        // The pan is in canvas pixels and shifts the picture right: the block at x 20..28 appears
        // at 28..36. At half scale it appears at 14..18, so x 16 is red; an unscaled shift of 8
        // would put it at 18..22.
        const QImage out = s.project.frame_image(1, c.scale);
        ASSERT_EQ(out.size(), QSize(W * c.scale, H * c.scale)) << c.name;
        EXPECT_EQ(at(out, c.red.x(), c.red.y()), RED) << c.name;
        EXPECT_EQ(at(out, c.background.x(), c.background.y()), qRgb(255, 255, 255)) << c.name;
    }
}

// Transparency is a project setting that a caller can override. The third argument of frame_image
// forces the colour in, and export_frame_image does so unless told otherwise. The corner pixel is
// covered by no drawing, so it shows the background alone.
TEST(Compositing, FrameImageBackground) {
    struct Case {
        const char* name;
        bool transparent;
        std::function<QImage(RasterProject&)> render;
        QRgb corner;
    };
    const QRgb colour = qRgb(0x33, 0x66, 0x99);
    const Case cases[] = {
        {"colour", false, [](RasterProject& p) { return p.frame_image(1); }, colour},
        {"transparent", true, [](RasterProject& p) { return p.frame_image(1); }, CLEAR},
        {"transparent but forced", true, [](RasterProject& p) { return p.frame_image(1, 1.0, true); }, colour},
        {"export", true, [](RasterProject& p) { return p.export_frame_image(1); }, colour},
        {"export unforced", true, [](RasterProject& p) { return p.export_frame_image(1, false); }, CLEAR},
    };
    for (const Case& c : cases) {
        // Repeats each case with art in a tile outside the view, so the background rule must hold
        // whether or not the frame has off-canvas art.
        for (const bool offcanvas : {false, true}) {
            Scene s;
            s.paint(s.base, Qt::red, QRect(20, 20, 8, 8));
            if (offcanvas) s.paint_tile(s.base, -1, -1, QRect(0, 0, 4, 4), Qt::green);
            s.project.set_background(QColor("#336699"), c.transparent);
            const QImage out = c.render(s.project);
            EXPECT_EQ(at(out, 0, 0), c.corner) << c.name << (offcanvas ? " with off-canvas art" : "");
            EXPECT_EQ(at(out, 22, 22), RED) << c.name;
        }
    }
}

TEST(Compositing, SetBackground) {
    Scene s;
    s.project.set_background(QColor(18, 171, 205));
    // The colour is stored as upper-case hex text: 18, 171 and 205 are 12, AB and CD.
    EXPECT_EQ(s.project.background_color, "#12ABCD");
    EXPECT_FALSE(s.project.transparent_background);
    EXPECT_TRUE(s.project.modified);

    // Reset so that the check below shows the effect of the next call alone. That call marks the
    // project modified even though its invalid colour is ignored.
    s.project.modified = false;
    s.project.set_background(QColor());
    EXPECT_EQ(s.project.background_color, "#12ABCD") << "an invalid colour changes nothing";
    EXPECT_FALSE(s.project.transparent_background);
    EXPECT_TRUE(s.project.modified);

    // The two arguments act independently: the invalid colour is ignored while the transparency
    // flag is still taken.
    s.project.set_background(QColor(), true);
    EXPECT_EQ(s.project.background_color, "#12ABCD");
    EXPECT_TRUE(s.project.transparent_background);
    s.project.set_background(QColor(Qt::white), false);
    EXPECT_EQ(s.project.background_color, "#FFFFFF");
    EXPECT_FALSE(s.project.transparent_background);
}

// ---- The scene cache -----------------------------------------------------------

TEST(Compositing, SourceRectangleAndScale) {
    Scene s;
    s.paint(s.base, Qt::red, QRect(32, 0, 32, H));
    CompositeOptions outside;
    // Column W is the first one past the canvas, so this tests the boundary itself. A rectangle
    // with no pixel on the canvas gives a null image, not an empty picture of its size.
    outside.source_rect = QRect(W, 0, 10, 10);
    EXPECT_TRUE(s.project.composite(1, 1.0, outside).isNull());
    outside.source_rect = QRect(-20, -20, 10, 10);
    EXPECT_TRUE(s.project.composite(1, 1.0, outside).isNull());

    CompositeOptions half;
    half.source_rect = QRect(24, -8, 16, 200);  // limited to the canvas
    // The rectangle is cut to x 24..40, y 0..64 and then doubled to 32 by 128. Output x 12 is
    // canvas x 30, left of the red half, and output x 20 is canvas x 34, inside it.
    const QImage part = s.project.composite(1, 2.0, half);
    EXPECT_EQ(part.size(), QSize(32, 128));
    EXPECT_EQ(part.format(), argb32());
    EXPECT_EQ(at(part, 12, 0), CLEAR);
    EXPECT_EQ(at(part, 20, 127), RED);
    // Has to come before the composites below, which have no source rectangle and may fill the
    // cache.
    EXPECT_TRUE(s.project.scene_cache.empty()) << "a source rectangle is not cached";

    // 0.01 is raised to 0.02, and 64 * 0.02 = 1.28 becomes 1.
    EXPECT_EQ(s.project.composite(1, 0.01).size(), QSize(1, 1)) << "scale limited to 0.02, sides at least 1";
    EXPECT_EQ(s.project.composite(1, 9).size(), QSize(256, 256)) << "scale limited to 4";
    EXPECT_EQ(s.project.composite(1, 0.3).size(), QSize(19, 19));
    // 64 * 0.0390625 is exactly 2.5; rounding halves up would give 3.
    EXPECT_EQ(s.project.composite(1, 0.0390625).size(), QSize(2, 2)) << "2.5 rounds to even";
}

// The first composite fills the cache, one thing changes, and the second composite shows by its
// cache key whether the stored picture was used again. The unchanged case proves that reuse
// happens, without which the other cases would mean little.
TEST(Compositing, TheCacheKeyFollowsEverythingThatShows) {
    struct Case {
        const char* name;
        std::function<void(Scene&, const QString& top, const QString& group)> change;
        bool renews;
    };
    const Case cases[] = {
        {"nothing", [](Scene&, const QString&, const QString&) {}, false},
        {"a paint", [](Scene& s, const QString& top, const QString&) { s.paint(top, Qt::green, QRect(0, 0, 1, 1)); },
         true},
        {"a layer touch", [](Scene& s, const QString& top, const QString&) { s.layer(top).touch(); }, true},
        {"a group touch", [](Scene& s, const QString&, const QString& g) { s.project.group(g)->touch(); }, true},
        {"opacity", [](Scene& s, const QString& top, const QString&) { s.layer(top).opacity = 0.5; }, true},
        {"blend mode", [](Scene& s, const QString& top, const QString&) { s.layer(top).blend_mode = "Screen"; }, true},
        {"layer transform",
         [](Scene& s, const QString& top, const QString&) {
             // Writes the key straight into the map and bypasses the setter. A new picture must
             // therefore come from the transform's value being part of the cache key, not from a
             // setter that clears the cache.
             s.project.layer_transform_keys[top][1] = LayerTransformState(1, 0);
         },
         true},
        {"group transform",
         [](Scene& s, const QString&, const QString& g) {
             s.project.group_transform_keys[g][1] = LayerTransformState(0, 0, 1, 1, 0, 0.5);
         },
         true},
        {"colour preview",
         [](Scene& s, const QString& top, const QString&) { s.project.set_colour_preview(true, top); }, true},
        {"low memory", [](Scene& s, const QString&, const QString&) { s.project.low_memory_mode = true; }, true},
    };
    for (const Case& c : cases) {
        Scene s;
        s.paint(s.base, Qt::blue);
        const QString top = s.add_layer();
        s.paint(top, Qt::red, QRect(0, 0, 8, 8));
        const QString group = s.add_group({top});
        const qint64 before = s.project.composite(1).cacheKey();
        c.change(s, top, group);
        // Compares identity and not pixels, so a change that happens to leave the picture alike
        // still counts as a new rendering.
        EXPECT_EQ(s.project.composite(1).cacheKey() != before, c.renews) << c.name;
    }
}

// A composite reuses the buffer of an older one only once nobody holds it:
// a frame still shown never changes under its holder, and a reused buffer
// keeps no pixel of what it showed before.
TEST(Compositing, ReusedBuffersNeverChangeAHeldComposite) {
    Scene s;
    s.paint(s.base, QColor(RED));
    QImage shown = s.project.composite(1);
    // A deep copy with its own buffer. Assigning the image would share the buffer, and a change to
    // the shown frame would then go unnoticed.
    QImage kept = shown.copy();
    for (int round = 0; round < 4; ++round) {
        // Half the picture changes and goes transparent, so leftovers show.
        s.paint(s.base, Qt::transparent);
        s.paint(s.base, round % 2 ? QColor(RED) : QColor(BLUE), QRect(0, 0, W / 2, H));
        const QImage next = s.project.composite(1);
        EXPECT_EQ(shown, kept) << "round " << round;  // painted only while held elsewhere
        EXPECT_EQ(at(next, 0, 0), round % 2 ? RED : BLUE);
        EXPECT_EQ(at(next, W - 1, H - 1), CLEAR);
        // Drops this test's hold on the older picture, which lets a later round reuse that buffer.
        // Four rounds give reuse a chance to happen, and the colours alternate so that a stale
        // picture is visible.
        shown = next;  // the caller moves on and lets the older one go
        kept = shown.copy();
    }
}

// Separates two reasons for not drawing a layer. An empty drawing still takes part in the cache
// key, while a layer with effective opacity 0 takes no part in it.
TEST(Compositing, SkippedLayersAndTheCache) {
    Scene s;
    s.paint(s.base, Qt::blue);
    // A layer whose key has no content at all is not drawn, but is in the key.
    const QString empty = s.add_layer();
    const FrameKey empty_key{1, empty};
    ASSERT_FALSE(s.project.encoded.contains(empty_key) || s.project.decoded.contains(empty_key));
    const QImage first = s.project.composite(1);
    EXPECT_FALSE(s.project.decoded.contains(empty_key)) << "not decoded";
    s.layer(empty).touch();
    const QImage second = s.project.composite(1);
    EXPECT_NE(second.cacheKey(), first.cacheKey());
    // The touch produced a new picture with the same pixels, since the layer still has nothing to
    // show.
    EXPECT_IMAGES_EQ(first, second);

    // A layer left out by its effective opacity is not in the key.
    s.layer(empty).filter_name = "Opacity FX";
    s.layer(empty).filter_strength = 0;
    // Taken after the layer dropped out, because the setting that removes it may itself change the
    // key. Only the later touch is being measured.
    const qint64 left_out = s.project.composite(1).cacheKey();
    s.layer(empty).touch();
    EXPECT_EQ(s.project.composite(1).cacheKey(), left_out);
}

// Pixels of a layer in a live edit can change at any moment, so two composites in a row must be
// two separate renderings. Leaving that layer out makes the rest stable enough to cache again.
TEST(Compositing, LiveEditsAreRenderedAfreshUnlessTheirLayerIsExcluded) {
    Scene s;
    s.paint(s.base, Qt::blue);
    const QString a = s.add_layer();
    s.paint(a, Qt::red);
    s.project.begin_live_edit(1, a);
    EXPECT_NE(s.project.composite(1).cacheKey(), s.project.composite(1).cacheKey());
    CompositeOptions underlay;
    underlay.exclude_layer_ids = QSet<QString>{a};
    const QImage under = s.project.composite(1, 1.0, underlay);
    EXPECT_EQ(under.cacheKey(), s.project.composite(1, 1.0, underlay).cacheKey());
    EXPECT_EQ(at(under, 0, 0), BLUE);
    // Ending the edit must bring caching back for both composite and frame_image.
    s.project.end_live_edit(1, a);
    EXPECT_EQ(s.project.composite(1).cacheKey(), s.project.composite(1).cacheKey());
    EXPECT_EQ(s.project.frame_image(1).cacheKey(), s.project.frame_image(1).cacheKey());
}

// A bypassed filter gives a picture that differs from the normal one for the same settings. It is
// rendered afresh on each call and must not replace the tinted picture in the cache.
TEST(Compositing, BypassedFiltersAreDrawnRawAndNotCached) {
    Scene s;
    s.paint(s.base, Qt::blue);
    s.layer(s.base).filter_name = "Color Tint";
    s.layer(s.base).filter_strength = 1.0;
    s.layer(s.base).filter_color = "#FF0000";
    const QImage tinted = s.project.composite(1);
    EXPECT_NE(at(tinted, 0, 0), BLUE);

    CompositeOptions bypass;
    bypass.bypass_filter_layer_ids = QSet<QString>{s.base};
    const QImage raw = s.project.composite(1, 1.0, bypass);
    EXPECT_EQ(at(raw, 0, 0), BLUE);
    EXPECT_NE(raw.cacheKey(), s.project.composite(1, 1.0, bypass).cacheKey());
    EXPECT_EQ(at(painted_scene(s.project, 1, {"all", true, QSet<QString>{s.base}, {}}), 0, 0), BLUE);

    // The option now holds a set, but one without members. It has to lead to the same cached
    // picture as not setting the option.
    bypass.bypass_filter_layer_ids = QSet<QString>();
    EXPECT_EQ(s.project.composite(1, 1.0, bypass).cacheKey(), tinted.cacheKey()) << "an empty set bypasses nothing";
}

// At scale 0.5 the filter must work on a 32-pixel-wide image in both modes. They differ in where
// that image comes from: interactive rendering avoids the full decode, exact rendering decodes in
// full and then reduces.
TEST(Compositing, ScaledDownFiltersRunAtOutputResolution) {
    struct Case {
        const char* name;
        bool interactive;
        bool full_decode;
    };
    const Case cases[] = {{"interactive: proxy", true, false}, {"exact: full decode, then reduced", false, true}};
    for (const Case& c : cases) {
        Scene s;
        s.paint(s.base, Qt::red, QRect(0, 0, 32, 64));
        // Leaves the drawing in encoded form only, so that its presence among the decoded images
        // later shows whether a full decode took place.
        s.project.commit_all();
        s.project.decoded.clear();
        s.layer(s.base).filter_name = "Blur";
        CompositeOptions options;
        options.interactive = c.interactive;
        const QImage out = s.project.composite(1, 0.5, options);
        EXPECT_EQ(out.size(), QSize(32, 32));
        EXPECT_EQ(s.project.decoded.contains(FrameKey{1, s.base}), c.full_decode) << c.name;
        // Stops the test here when the count is wrong, since the next check dereferences the first
        // entry.
        ASSERT_EQ(s.project.filter_cache.size(), 1u) << c.name;
        EXPECT_EQ(s.project.filter_cache.begin()->key.image_width, 32) << c.name;
        // The red half ends at output x 16, so x 1 and x 30 are far enough from the edge to be
        // untouched by the blur.
        EXPECT_EQ(at(out, 1, 16), RED) << c.name;
        EXPECT_EQ(at(out, 30, 16), CLEAR) << c.name;
    }
}

// A frame that is listed but cannot be read must show as empty and let rendering go on. The
// bookkeeping around decoding and the caller's painter must end up as they were.
TEST(Compositing, DrawingsOfAVanishedFileShowEmptyAndTheDecodeBatchCloses) {
    Scene s;
    s.paint(s.base, Qt::red);
    s.project.commit_all();
    s.project.decoded.clear();
    // Gives the painting a reason to change the painter's opacity, so that finding 1.0 afterwards
    // means it was restored.
    s.layer(s.base).opacity = 0.5;
    FrameEntryMap entries;
    entries.insert_or_assign(FrameKey{1, s.base}, QStringLiteral("frames/1.png"));
    // The index still names an entry for the drawing, but the file it points to does not exist, so
    // the failure comes only when the frame is read.
    s.project.encoded = LazyFrameStore(QStringLiteral("/nonexistent/gone.ombrevale2d"), entries);

    const QImage frame = s.project.composite(1);
    EXPECT_EQ(qAlpha(frame.pixel(1, 1)), 0);
    // Both counters must be back at zero although the decode failed; otherwise later rendering
    // would run as if a batch were still open.
    EXPECT_EQ(s.project._decode_batch_depth, 0);
    EXPECT_EQ(s.project._decode_batch_count, 0);
    EXPECT_FALSE(s.project.frame_image(1).isNull());

    QImage out = blank();
    QPainter painter(&out);
    s.project.paint_scene_layers(painter, 1);
    EXPECT_EQ(painter.opacity(), 1.0) << "the painter's state is restored";
    EXPECT_TRUE(painter.transform().isIdentity());
    // The failed frame is recorded by its key, so the loss stays known after rendering has carried
    // on without it.
    EXPECT_EQ(s.project.unreadable_frames, (std::set<FrameKey>{{1, s.base}}));
}

// ---- Single layers and merge-down ---------------------------------------------

// bottom then top, each with its own opacity and blend mode, as merge-down draws them.
QImage merged_reference(RasterProject& p, int frame, const QString& bottom, const QString& top) {
    QImage out = blank(p.width, p.height);
    QPainter painter(&out);
    // The bottom goes first, because the blend mode and opacity of the top apply to what is
    // already in the image.
    for (const QString& id : {bottom, top}) {
        const Layer& layer = *p.layer(id);
        // Uses the layer's own opacity alone. Group opacity, track opacity and Opacity FX are left
        // out, unlike in effective_layer_opacity.
        painter.setOpacity(std::clamp(layer.opacity, 0.0, 1.0));
        painter.setCompositionMode(RasterProject::_composition_mode(layer.blend_mode));
        painter.drawImage(0, 0, p.render_single_layer_frame(frame, id));
    }
    return out;
}

// Only what changes a layer's own pixels is baked in. Opacity of layer, group and track and the
// blend mode are set here to values that would show, and none of them may affect the result.
TEST(Compositing, RenderSingleLayerFrameBakesFilterMaskAndTransformsOnly) {
    Scene s;
    s.paint(s.base, QColor(0, 0, 255));
    const QString group = s.add_group({s.base});
    s.layer(s.base).opacity = 0.25;
    s.layer(s.base).blend_mode = "Multiply";
    s.project.group(group)->opacity = 0.5;
    s.layer(s.base).filter_name = "Color Tint";
    s.layer(s.base).filter_strength = 1.0;
    s.layer(s.base).filter_color = "#FF0000";
    s.project.set_layer_transform_key(s.base, 1, LayerTransformState(32, 0, 1, 1, 0, 0.5));
    // The block lies at scene x -28..0 and the transform takes it to 4..32. If tiles were drawn,
    // the pixel at (5, 5) would be green.
    s.paint_tile(s.base, -1, 0, QRect(100, 0, 28, 28), Qt::green);

    const QImage single = s.project.render_single_layer_frame(1, s.base);
    // Builds the reference by applying the filter to the decoded drawing without a transform. Its
    // x 8 corresponds to x 40 after the move by 32.
    const QImage filtered = s.project._apply_filter(*s.project.decode(1, s.base), s.layer(s.base), 1);
    EXPECT_EQ(at(single, 40, 5), at(filtered, 8, 5)) << "full strength, moved by the transform";
    EXPECT_EQ(qAlpha(at(single, 40, 5)), 255);
    EXPECT_EQ(at(single, 5, 5), CLEAR) << "no tiles";
    // An unknown id gives an empty picture and no failure.
    EXPECT_FALSE(image_has_visible_alpha(s.project.render_single_layer_frame(1, "layer_unknown")));
    // Shifts the key from frame 1 to frame 5, so frame 2 comes before the first key and holds no
    // drawing.
    s.project.move_keys({1}, 4, s.base);
    EXPECT_FALSE(image_has_visible_alpha(s.project.render_single_layer_frame(2, s.base))) << "no key held";
}

// The result needs a key wherever either layer has one: 1, 3 and 5. At 1 only the top has a
// drawing, at 3 the top's frame 1 drawing is still held, and at 5 the bottom's frame 3 drawing is.
TEST(Compositing, MergeDownBakesBothLayersAtEveryKey) {
    Scene s;
    const QString bottom = s.base;
    // The bottom has a key at 3; the top keys 1 (green left half) and 5 (red right half).
    s.project.move_keys({1}, 2, bottom);
    s.project.current_frame = 1;
    s.paint(bottom, QColor(0, 0, 255), QRect(0, 0, W, H), 3);
    s.layer(bottom).opacity = 0.5;
    s.layer(bottom).filter_name = "Color Tint";
    s.layer(bottom).filter_color = "#00FF00";
    // Shows every column, so no pixel changes, but the bottom now has a mask that the merge has to
    // remove.
    s.project.add_layer_mask(bottom, left_mask(W));
    s.project.set_layer_transform_key(bottom, 1, LayerTransformState(4, 0));
    const QString top = s.add_layer();
    s.paint(top, Qt::green, QRect(0, 0, W / 2, H), 1);
    s.paint(top, Qt::red, QRect(W / 2, 0, W / 2, H), 5);
    s.layer(top).blend_mode = "Screen";
    s.layer(top).opacity = 0.75;
    // Group and track opacity are not applied by merge-down.
    s.project.group(s.add_group({top}))->opacity = 0.5;
    s.project.set_layer_transform_key(top, 1, LayerTransformState(0, 0, 1, 1, 0, 0.5));

    std::map<int, QImage> expected;
    // Must run before the merge, which replaces the bottom's drawings and deletes the top layer.
    for (int frame : {1, 3, 5}) expected[frame] = merged_reference(s.project, frame, bottom, top);
    // Puts an entry in the cache so that finding it empty later proves the merge cleared it.
    s.project.scene_cache.put(SceneCacheKey{{qint64(1)}}, blank(2, 2), 16);
    s.project.modified = false;

    ASSERT_TRUE(s.project.merge_layer_down(top));
    EXPECT_EQ(s.project._sorted_layer_keys(bottom), (std::vector<int>{1, 3, 5}));
    for (int frame : {1, 3, 5}) {
        const FrameKey key{frame, bottom};
        EXPECT_IMAGES_EQ(expected[frame], *s.project.decode(frame, bottom)) << "frame " << frame;
        // The merged drawing is known as changed and not empty, and no encoded form of it remains.
        // An old encoded form left behind could bring back the pixels from before the merge.
        EXPECT_TRUE(s.project.dirty.count(key)) << frame;
        EXPECT_TRUE(s.project.nonempty.count(key)) << frame;
        EXPECT_FALSE(s.project.encoded.contains(key)) << frame;
    }

    const Layer& merged = s.layer(bottom);
    EXPECT_EQ(s.project.layers.size(), 1u);
    EXPECT_EQ(s.project.layer(top), nullptr);
    // Opacity, blend mode, filter, mask and transform are already in the pixels. Each must return
    // to its neutral value, or it would be applied a second time when the layer is drawn.
    EXPECT_EQ(merged.opacity, 1.0);
    EXPECT_EQ(merged.blend_mode, "Normal");
    EXPECT_EQ(merged.filter_name, "None");
    EXPECT_TRUE(merged.color_adjustments.is_identity());
    EXPECT_TRUE(merged.group_id.isEmpty());
    EXPECT_FALSE(s.project.has_layer_mask(bottom));
    EXPECT_TRUE(merged.mask_enabled);
    EXPECT_FALSE(merged.mask_inverted);
    // The moved track is replaced by one neutral key at the first frame.
    EXPECT_EQ(s.project.layer_transform_keys.at(bottom),
              (std::map<int, LayerTransformState>{{s.project.frame_start, LayerTransformState()}}));
    EXPECT_EQ(s.project.layer_interpolation.at(bottom), "Ease In Out");
    EXPECT_EQ(s.project.active_layer_id, bottom);
    EXPECT_TRUE(s.project.active_group_id.isEmpty());
    EXPECT_TRUE(s.project.scene_cache.empty());
    EXPECT_TRUE(s.project.modified);
    // The bottom now draws its merged pixels as they are.
    EXPECT_IMAGES_EQ(expected[3], s.project.composite(3));
}

// The merged drawings are stored in the same layer that the merge reads from. Each frame must use
// the bottom as it was before the merge, not a result written for an earlier frame.
TEST(Compositing, MergeDownReadsEachFramesOriginalDrawings) {
    Scene s;
    const QString bottom = s.base;
    s.project.move_keys({1}, 2, bottom);
    s.project.current_frame = 1;
    s.paint(bottom, Qt::blue, QRect(0, 0, W, H), 3);
    const QString top = s.add_layer();
    s.paint(top, Qt::green, QRect(0, 0, W / 2, H), 1);
    s.paint(top, Qt::red, QRect(W / 2, 0, W / 2, H), 5);
    // Called without an id, the merge takes the active layer, which is the top one just added.
    ASSERT_TRUE(s.project.merge_layer_down());
    const QImage frame3 = *s.project.decode(3, bottom);
    const QImage frame5 = *s.project.decode(5, bottom);
    EXPECT_EQ(at(*s.project.decode(1, bottom), 5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(at(*s.project.decode(1, bottom), 60, 5), CLEAR);
    EXPECT_EQ(at(frame3, 5, 5), qRgb(0, 255, 0));
    EXPECT_EQ(at(frame3, 60, 5), BLUE);
    // Frame 5 uses the bottom's blue drawing from frame 3. Had it read the merged frame 3, the
    // left half would already be green.
    EXPECT_EQ(at(frame5, 5, 5), BLUE) << "frame 1's top drawing does not reach frame 5";
    EXPECT_EQ(at(frame5, 60, 5), RED);
}

// A refused merge must return false and leave the layer count, the active layer and the modified
// flag alone. Both the layer given and the one beneath it have to be drawing layers.
TEST(Compositing, MergeDownRefusals) {
    struct Case {
        const char* name;
        std::function<QString(Scene&)> setup;  // gives the id to merge
    };
    const Case cases[] = {
        {"the bottom layer", [](Scene& s) { return s.base; }},
        {"an unknown layer", [](Scene&) { return QStringLiteral("layer_unknown"); }},
        {"a text layer",
         [](Scene& s) {
             s.project.add_text_layer();
             return s.project.active_layer_id;
         }},
        {"onto a text layer",
         [](Scene& s) {
             s.project.add_text_layer();
             // The new layer lies directly above the text layer, so the text layer would be the
             // target of the merge.
             return s.add_layer();
         }},
    };
    for (const Case& c : cases) {
        Scene s;
        s.paint(s.base, Qt::red);
        const QString id = c.setup(s);
        // Cleared after the setup, because painting and adding layers may set it themselves.
        s.project.modified = false;
        const std::size_t count = s.project.layers.size();
        const QString active = s.project.active_layer_id;
        EXPECT_FALSE(s.project.merge_layer_down(id)) << c.name;
        EXPECT_EQ(s.project.layers.size(), count) << c.name;
        EXPECT_EQ(s.project.active_layer_id, active) << c.name;
        EXPECT_FALSE(s.project.modified) << c.name;
    }
}

}  // namespace
}  // namespace ov
