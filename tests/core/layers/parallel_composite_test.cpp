// The composite drawn in row bands on the pool equals the one-thread
// composite byte for byte: every blend mode, every filter, a mask, layer and
// group transforms, a text layer, scaled and cropped views.
#include <gtest/gtest.h>

#include <QPainter>
#include <array>
#include <optional>
#include <string>

#include "core/layers/raster_project.h"
#include "core/parallel_bands.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr int W = 320;
// Odd on purpose of the bands: 241 rows split into 6 leave 1 over, and into 11 leave 10 over, so
// the bands cannot all be equally high.
constexpr int H = 241;
constexpr int THREADS = 6;

struct Look {
    const char* blend_mode;
    double opacity;
    const char* filter;
};
// Entry i goes to layer i, and scene() picks layers by index for the mask, the group and the
// transforms. Reordering therefore changes which look meets which of them: layer 3, for one, is
// Overlay with Shadow and gets turned.
constexpr std::array<Look, 12> LOOKS{{{"Normal", 1.0, "None"},
                                      {"Multiply", 0.9, "Blur"},
                                      {"Screen", 0.7, "Glow"},
                                      {"Overlay", 0.8, "Shadow"},
                                      {"Normal", 0.6, "Color Tint"},
                                      {"Multiply", 1.0, "Noise"},
                                      {"Screen", 1.0, "Line Sharpen"},
                                      {"Normal", 1.0, "Opacity FX"},
                                      {"Overlay", 0.5, "None"},
                                      {"Normal", 0.85, "None"},
                                      {"Multiply", 0.75, "None"},
                                      {"Normal", 1.0, "None"}}};

// Seeded translucent shapes over the whole layer, different per layer.
QImage drawing(int seed) {
    QImage image(W, H, argb32());
    // Layer 0 is an opaque ground, so the blend modes of the layers above have colour to work on
    // everywhere.
    image.fill(seed == 0 ? QColor(236, 228, 212) : QColor(Qt::transparent));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 14; ++i) {
        // Everything below derives from k, so a seed always gives the same picture. For seed 1 and
        // i = 0, k is 31: the pen is 5 wide with red 123 (1147 % 256) and alpha 121, and the
        // ellipse is centred at (311, 231).
        const int k = seed * 31 + i * 17;
        painter.setPen(QPen(QColor((k * 37) % 256, (k * 59) % 256, (k * 83) % 256, 90 + (k % 160)), 1 + k % 9));
        painter.setBrush(QColor((k * 13) % 256, (k * 29) % 256, (k * 7) % 256, 40 + (k % 120)));
        painter.drawEllipse(QPointF((k * 41) % W, (k * 23) % H), 10 + k % 60, 8 + (k * 3) % 50);
    }
    return image;
}

// A scene with every look, a gradient mask and a group holding two layers;
// optionally turned, scaled and moved layers and group, and a text layer.
std::unique_ptr<RasterProject> scene(bool with_text, bool transformed) {
    auto project = std::make_unique<RasterProject>(W, H);
    while (static_cast<int>(project->layers.size()) < static_cast<int>(LOOKS.size())) project->add_layer();
    for (std::size_t i = 0; i < LOOKS.size(); ++i) {
        Layer& layer = *project->layers[i];
        ImageHandle image = project->edit_image(1, layer.id);
        *image = drawing(static_cast<int>(i));
        // The pixels were replaced through the handle, so the project is told afterwards that this
        // drawing changed.
        project->mark_dirty(1, layer.id);
        layer.blend_mode = QString::fromLatin1(LOOKS[i].blend_mode);
        layer.opacity = LOOKS[i].opacity;
        layer.filter_name = QString::fromLatin1(LOOKS[i].filter);
    }
    QImage mask(W, H, QImage::Format_Grayscale8);
    for (int y = 0; y < H; ++y) {
        uchar* row = mask.scanLine(y);
        // Rises from 0 to 255 along a row and shifts by one per row, wrapping at 256: the last
        // pixel is 255 in row 0 and 0 in row 1. Neighbouring rows differ, so a band that read the
        // wrong mask row would show.
        for (int x = 0; x < W; ++x) row[x] = static_cast<uchar>((x * 255 / (W - 1) + y) % 256);
    }
    project->add_layer_mask(project->layers[9]->id, mask);
    const QString group = project->create_group(QStringLiteral("Group"));
    // These two carry the Noise and Line Sharpen filters, so the group is composited with filtered
    // layers inside it.
    project->assign_layers_to_group({project->layers[5]->id, project->layers[6]->id}, group);
    // Whole-pixel moves only.
    project->set_layer_transform_key(project->layers[10]->id, 1, LayerTransformState(-7, 3));
    if (with_text) project->add_text_layer(QPointF(40, 60));
    // The untransformed scene ends here; its only move is the one of layer 10 above.
    if (!transformed) return project;
    project->set_layer_transform_key(project->layers[3]->id, 1, LayerTransformState(10.5, -4.25, 1.3, 0.8, 23, 0.9));
    project->set_layer_transform_key(project->layers[7]->id, 1, LayerTransformState(3.5, 6.25, 0.7, 0.65));
    project->set_group_transform_key(group, 1, LayerTransformState(5.75, 2.5, 0.9, 1.1, -11));
    return project;
}

struct View {
    const char* name;
    double scale;
    bool interactive;
    // Without a value no crop is asked for. The one crop used lies inside the canvas: 37 + 203 is
    // 240 of 320, and 19 + 150 is 169 of 241.
    std::optional<QRect> source;
    bool text;
    bool transformed;
};
const View VIEWS[] = {
    {"full", 1.0, false, std::nullopt, false, false},
    {"full_with_text", 1.0, false, std::nullopt, true, false},
    {"cropped", 1.0, false, QRect(37, 19, 203, 150), false, false},
    {"half_interactive", 0.5, true, std::nullopt, false, false},
    {"scaled_down_plain", 0.42, false, std::nullopt, true, false},
    {"turned_layers", 1.0, false, std::nullopt, true, true},
    {"turned_enlarged", 1.7, false, std::nullopt, false, true},
    {"turned_slightly_reduced", 0.8, false, std::nullopt, true, true},
};

QImage composite_with(const View& view, int threads) {
    // Has to live until composite() returns, as the thread count is meant to hold for that call.
    const BandThreadsScope scope(threads);
    // Built anew for each call, so no cache filled by one thread count can supply the picture for
    // another.
    auto project = scene(view.text, view.transformed);
    CompositeOptions options;
    options.interactive = view.interactive;
    options.source_rect = view.source;
    return project->composite(1, view.scale, options);
}

class ParallelComposite : public ::testing::TestWithParam<View> {};

TEST_P(ParallelComposite, BandsEqualOneThread) {
    const QImage one = composite_with(GetParam(), 1);
    // Two null images could compare as equal, so the reference is checked first.
    ASSERT_FALSE(one.isNull());
    EXPECT_IMAGES_EQ(one, composite_with(GetParam(), THREADS));
    // Odd thread counts split rows unevenly; the result stays the same.
    EXPECT_IMAGES_EQ(one, composite_with(GetParam(), 11));
}

INSTANTIATE_TEST_SUITE_P(Views, ParallelComposite, ::testing::ValuesIn(VIEWS),
                         [](const ::testing::TestParamInfo<View>& info) { return std::string(info.param.name); });

// A cold composite decodes the drawings side by side: the same picture as
// decoding them one by one, every drawing cached afterwards, and under
// memory pressure one at a time still.
TEST(ParallelCompositeDecode, SideBySideEqualsOneByOne) {
    // Keeps the first cold picture, from normal pressure with one thread, as the reference for all
    // four combinations.
    QImage one;
    for (const char* pressure : {"normal", "critical"}) {
        for (int threads : {1, THREADS}) {
            const BandThreadsScope scope(threads);
            auto project = scene(false, false);
            const QImage warm = project->composite(1);
            // The drawings were painted in memory and must be stored before the cache is cleared,
            // because the cold composite has to decode them again.
            project->commit_all();
            project->decoded.clear();
            project->scene_cache.clear();
            // All three caches must be empty, or the second composite could reuse finished work
            // and decode little or nothing.
            project->filter_cache.clear();
            // Set after the warm composite, so the pressure bears on the cold one alone.
            project->memory_pressure_level = QString::fromLatin1(pressure);
            const QImage cold = project->composite(1);
            EXPECT_IMAGES_EQ(warm, cold);
            if (one.isNull()) one = cold;
            EXPECT_IMAGES_EQ(one, cold) << pressure << ", " << threads << " threads";
            for (const auto& layer : project->layers) {
                // Holds under critical pressure as well: the composite leaves all twelve drawings
                // in the cache.
                EXPECT_TRUE(project->decoded.contains(FrameKey{1, layer->id})) << layer->id.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace ov
