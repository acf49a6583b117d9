// Align and distribute: alpha bounds, content bounds of raster and text
// layers, the six align modes, distribute order and spacing, and the layers
// that are passed over.

#include <gtest/gtest.h>

#include <QPainter>

#include "core/design_studio/align_distribute.h"
#include "core/layers/raster_project.h"

namespace ov {
namespace {

// A 1920 x 1080 scene whose first layer shows a filled square at key 1.
struct Scene {
    Scene() : project(1920, 1080) {
        raster = project.layers.front()->id;
        draw_square(raster, QRect(100, 100, 100, 100));
    }
    void draw_square(const QString& id, const QRect& rect, int frame = 1) {
        QImage image(project.width, project.height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter(&image).fillRect(rect, Qt::red);
        project.set_frame_image(frame, id, image);
    }
    QString add_raster(const QRect& rect) {
        project.add_layer();
        const QString id = project.active_layer().id;
        draw_square(id, rect);
        return id;
    }
    LayerTransformState key(const QString& id, int frame = 1) { return project.layer_transform_keys[id].at(frame); }
    // Whether the layer still shows at its own place at the frame.
    bool unmoved(const QString& id, int frame = 1) {
        const LayerTransformState state = project.layer_transform_state(id, frame);
        return state.translate_x() == 0.0 && state.translate_y() == 0.0;
    }

    RasterProject project;
    QString raster;
};

TEST(AlphaBounds, FindsFaintPixelsAndRejectsEmptyImages) {
    EXPECT_TRUE(_alpha_bounds(QImage()).isEmpty());

    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    EXPECT_TRUE(_alpha_bounds(image).isEmpty());

    // One faint pixel alone, then a second one widening left and bottom.
    image.setPixelColor(25, 4, QColor(0, 0, 0, 1));
    EXPECT_EQ(_alpha_bounds(image), QRectF(25, 4, 1, 1));
    image.setPixelColor(3, 20, QColor(255, 255, 255, 200));
    EXPECT_EQ(_alpha_bounds(image), QRectF(3, 4, 23, 17));

    // Corners of the image count.
    image.setPixelColor(0, 0, Qt::black);
    image.setPixelColor(39, 29, Qt::black);
    EXPECT_EQ(_alpha_bounds(image), QRectF(0, 0, 40, 30));

    // An opaque format is content everywhere.
    QImage rgb(7, 5, QImage::Format_RGB32);
    rgb.fill(Qt::black);
    EXPECT_EQ(_alpha_bounds(rgb), QRectF(0, 0, 7, 5));
}

TEST(LayerContentBounds, RasterTextAndSkippedLayers) {
    Scene scene;
    RasterProject& p = scene.project;
    EXPECT_EQ(layer_content_bounds(p, scene.raster), QRectF(100, 100, 100, 100));
    EXPECT_TRUE(layer_content_bounds(p, QStringLiteral("no such layer")).isEmpty());

    // Held to later frames; nothing before the first key.
    p.frame_end = 10;
    scene.draw_square(scene.raster, QRect(10, 10, 5, 5), 3);
    EXPECT_EQ(layer_content_bounds(p, scene.raster, 2), QRectF(100, 100, 100, 100));
    EXPECT_EQ(layer_content_bounds(p, scene.raster, 7), QRectF(10, 10, 5, 5));
    p.add_layer();
    const QString late = p.active_layer().id;
    scene.draw_square(late, QRect(0, 0, 9, 9), 5);
    EXPECT_TRUE(layer_content_bounds(p, late, 4).isEmpty());
    EXPECT_EQ(layer_content_bounds(p, late, 5), QRectF(0, 0, 9, 9));

    // Moved by the layer's transform; faded to 0 means no content.
    p.set_layer_transform_key(scene.raster, 1, LayerTransformState(30, -20, 1, 1, 0, 1));
    EXPECT_EQ(layer_content_bounds(p, scene.raster, 1), QRectF(130, 80, 100, 100));
    p.set_layer_transform_key(scene.raster, 1, LayerTransformState(30, -20, 1, 1, 0, 0));
    EXPECT_TRUE(layer_content_bounds(p, scene.raster, 1).isEmpty());

    // The layer's own visibility and opacity play no part.
    p.layer(late)->visible = false;
    p.layer(late)->opacity = 0.0;
    EXPECT_EQ(layer_content_bounds(p, late, 5), QRectF(0, 0, 9, 9));

    // A text layer by its box times its scale, its rotation ignored.
    ASSERT_TRUE(p.add_text_layer());
    Layer& text = p.active_layer();
    text.text_data.x = 300;
    text.text_data.y = 200;
    text.text_data.box_width = 400;
    text.text_data.box_height = 100;
    text.text_data.scale_x = 0.5;
    text.text_data.scale_y = 2;
    text.text_data.rotation = 45;
    EXPECT_EQ(layer_content_bounds(p, text.id, 1), QRectF(300, 200, 200, 200));
}

TEST(LayerContentBounds, RotatedLayerGivesTheBoxAroundItsContent) {
    Scene scene;
    // 90 degrees about the canvas centre (960, 540): x' = 960 - (y - 540), y' = 540 + (x - 960).
    scene.project.set_layer_transform_key(scene.raster, 1, LayerTransformState(0, 0, 1, 1, 90, 1));
    const QRectF b = layer_content_bounds(scene.project, scene.raster, 1);
    EXPECT_NEAR(b.left(), 1300, 1e-6);
    EXPECT_NEAR(b.top(), -320, 1e-6);
    EXPECT_NEAR(b.width(), 100, 1e-6);
    EXPECT_NEAR(b.height(), 100, 1e-6);

    // 45 degrees: the box around the diamond, wider than the square.
    scene.project.set_layer_transform_key(scene.raster, 1, LayerTransformState(0, 0, 1, 1, 45, 1));
    const QRectF d = layer_content_bounds(scene.project, scene.raster, 1);
    EXPECT_NEAR(d.width(), 100 * std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(d.height(), 100 * std::sqrt(2.0), 1e-6);
    EXPECT_EQ(align_layers(scene.project, {scene.raster}, QStringLiteral("left"), 1), 1);
    EXPECT_NEAR(layer_content_bounds(scene.project, scene.raster, 1).left(), 96, 1e-6);
}

TEST(AlignLayers, EachModeMovesTheSquareToItsEdgeOrCentre) {
    const struct {
        const char* mode;
        double dx, dy;
    } cases[] = {
        {"left", -4, 0},    {"right", 1624, 0}, {"center", 810, 0}, {"top", 0, -46},
        {"bottom", 0, 826}, {"middle", 0, 390}, {"LEFT", -4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Scene scene;
        scene.project.set_layer_transform_key(scene.raster, 1, LayerTransformState(0, 0, 1, 1, 0, 0.5));
        EXPECT_EQ(align_layers(scene.project, {scene.raster}, QString::fromLatin1(c.mode)), 1);
        const LayerTransformState key = scene.key(scene.raster);
        EXPECT_DOUBLE_EQ(key.translate_x(), c.dx);
        EXPECT_DOUBLE_EQ(key.translate_y(), c.dy);
        // The rest of the evaluated transform is kept.
        EXPECT_DOUBLE_EQ(key.opacity(), 0.5);
        EXPECT_DOUBLE_EQ(key.scale_x(), 1.0);
    }

    // The resulting edges: x = 96, right edge 1824, y = 54, bottom edge 1026.
    Scene scene;
    align_layers(scene.project, {scene.raster}, QStringLiteral("left"));
    EXPECT_DOUBLE_EQ(layer_content_bounds(scene.project, scene.raster).left(), 96);
    align_layers(scene.project, {scene.raster}, QStringLiteral("right"));
    EXPECT_DOUBLE_EQ(layer_content_bounds(scene.project, scene.raster).right(), 1824);
    align_layers(scene.project, {scene.raster}, QStringLiteral("top"));
    EXPECT_DOUBLE_EQ(layer_content_bounds(scene.project, scene.raster).top(), 54);
    align_layers(scene.project, {scene.raster}, QStringLiteral("bottom"));
    EXPECT_DOUBLE_EQ(layer_content_bounds(scene.project, scene.raster).bottom(), 1026);
}

TEST(AlignLayers, MarginRatioCountsAndSkips) {
    Scene scene;
    RasterProject& p = scene.project;
    // A negative ratio is raised to 0; a layer already in place still counts.
    EXPECT_EQ(align_layers(p, {scene.raster}, QStringLiteral("left"), 1, -1.0), 1);
    EXPECT_DOUBLE_EQ(scene.key(scene.raster).translate_x(), -100);
    EXPECT_EQ(align_layers(p, {scene.raster}, QStringLiteral("left"), 1, 0.0), 1);
    EXPECT_DOUBLE_EQ(scene.key(scene.raster).translate_x(), -100);

    // Each layer to the canvas on its own; empty, faded, keyless and unknown
    // layers are passed over.
    const QString other = scene.add_raster(QRect(500, 600, 50, 50));
    p.add_layer();
    const QString blank = p.active_layer().id;
    const QString faded = scene.add_raster(QRect(1, 1, 5, 5));
    p.set_layer_transform_key(faded, 1, LayerTransformState(0, 0, 1, 1, 0, 0));
    p.frame_end = 10;
    p.add_layer();
    const QString later = p.active_layer().id;
    scene.draw_square(later, QRect(0, 0, 9, 9), 6);
    EXPECT_EQ(
        align_layers(p, {scene.raster, blank, faded, later, QStringLiteral("nope"), other}, QStringLiteral("right"), 1),
        2);
    EXPECT_DOUBLE_EQ(layer_content_bounds(p, scene.raster, 1).right(), 1824);
    EXPECT_DOUBLE_EQ(layer_content_bounds(p, other, 1).right(), 1824);
    EXPECT_TRUE(scene.unmoved(blank));
    EXPECT_TRUE(scene.unmoved(faded));
    EXPECT_TRUE(scene.unmoved(later));
    EXPECT_TRUE(scene.unmoved(later, 6));

    // An unknown mode writes nothing.
    const auto keys = p.layer_transform_keys;
    EXPECT_EQ(align_layers(p, {scene.raster, other}, QStringLiteral("diagonal"), 1), 0);
    EXPECT_EQ(p.layer_transform_keys, keys);
}

TEST(DistributeLayers, SortsByCentreAndSpacesEvenly) {
    // Centres x = 100, 700, 300 in that order: the one at 300 moves to 400.
    Scene scene;
    RasterProject& p = scene.project;
    scene.draw_square(scene.raster, QRect(50, 10, 100, 20));
    const QString b = scene.add_raster(QRect(650, 500, 100, 40));
    const QString c = scene.add_raster(QRect(250, 900, 100, 60));
    EXPECT_EQ(distribute_layers(p, {scene.raster, b, c}, QStringLiteral("horizontal"), 1), 1);
    EXPECT_DOUBLE_EQ(scene.key(c).translate_x(), 100);
    EXPECT_DOUBLE_EQ(scene.key(c).translate_y(), 0);
    EXPECT_TRUE(scene.unmoved(scene.raster));
    EXPECT_TRUE(scene.unmoved(b));

    // Vertically by the y centres 20, 520, 930: the middle goes to 475; any
    // word not starting with "h" is vertical.
    EXPECT_EQ(distribute_layers(p, {scene.raster, b, c}, QStringLiteral("up"), 1), 1);
    EXPECT_DOUBLE_EQ(scene.key(b).translate_y(), -45);
    EXPECT_DOUBLE_EQ(scene.key(b).translate_x(), 0);

    // Already even: a key with a 0 shift, still counted.
    Scene even;
    const QString m = even.add_raster(QRect(400, 100, 100, 100));
    const QString r = even.add_raster(QRect(700, 100, 100, 100));
    EXPECT_EQ(distribute_layers(even.project, {r, m, even.raster}, QStringLiteral("H"), 1), 1);
    EXPECT_DOUBLE_EQ(even.key(m).translate_x(), 0);
}

TEST(DistributeLayers, TiesKeepOrderAndFewerThanThreeMoveNothing) {
    // Two layers with content (a blank one beside them) give 0 and no keys.
    Scene scene;
    RasterProject& p = scene.project;
    const QString b = scene.add_raster(QRect(900, 100, 100, 100));
    p.add_layer();
    const QString blank = p.active_layer().id;
    const auto keys = p.layer_transform_keys;
    EXPECT_EQ(distribute_layers(p, {scene.raster, blank, b}, QStringLiteral("horizontal"), 1), 0);
    EXPECT_EQ(p.layer_transform_keys, keys);

    // Five layers: the middle three move. Two share a centre and keep their
    // given order, so the first given becomes the second after sorting.
    const QString t1 = scene.add_raster(QRect(400, 0, 100, 100));
    const QString t2 = scene.add_raster(QRect(400, 500, 100, 100));
    const QString e = scene.add_raster(QRect(1700, 0, 100, 100));
    // Centres: raster 150, b 950, t1 450, t2 450, e 1750; first 150, step 400.
    EXPECT_EQ(distribute_layers(p, {b, t2, scene.raster, t1, e}, QStringLiteral("horizontal"), 1), 3);
    EXPECT_DOUBLE_EQ(scene.key(t2).translate_x(), 550 - 450);
    EXPECT_DOUBLE_EQ(scene.key(t1).translate_x(), 950 - 450);
    EXPECT_DOUBLE_EQ(scene.key(b).translate_x(), 1350 - 950);
    EXPECT_TRUE(scene.unmoved(scene.raster));
    EXPECT_TRUE(scene.unmoved(e));
}

}  // namespace
}  // namespace ov
