/*
 * Checks the state a RasterProject has once it is built, and the small queries that read it: the
 * active layer, lookup by id and the two rectangles. Each test constructs its own scene, so
 * nothing passes between them. The defaults also fix how the containers relate: the id of the one
 * layer is the key into keys, layer_transform_keys and layer_interpolation, and active_layer_id
 * holds the same value. Later tests set a field directly and then call a method to see whether it
 * repairs the scene or leaves it alone.
 */
#include <gtest/gtest.h>

#include <QRectF>
#include <cmath>
#include <limits>

#include "core/layers/raster_project.h"

namespace ov {
namespace {

TEST(RasterProjectScene, NewSceneDefaults) {
    RasterProject scene;
    EXPECT_EQ(scene.width, 1920);
    EXPECT_EQ(scene.height, 1080);
    EXPECT_EQ(scene.fps, 24);
    EXPECT_EQ(scene.frame_start, 1);
    EXPECT_EQ(scene.frame_end, 120);
    EXPECT_EQ(scene.playback_start, 1);
    EXPECT_EQ(scene.playback_end, 120);
    EXPECT_EQ(scene.current_frame, 1);
    EXPECT_EQ(scene.playback_mode, "Cycle");

    // Asserted rather than expected, because front() on an empty container is undefined and the
    // checks below depend on this layer's id.
    ASSERT_EQ(scene.layers.size(), 1u);
    const Layer& first = *scene.layers.front();
    EXPECT_EQ(first.name, "Drawing 1");
    EXPECT_EQ(first.layer_type, "raster");
    EXPECT_EQ(first.timeline_color, "#4FC3F7");
    EXPECT_TRUE(first.id.startsWith("layer_"));
    EXPECT_EQ(scene.active_layer_id, first.id);
    EXPECT_TRUE(scene.groups.empty());
    EXPECT_EQ(scene.active_group_id, "");

    ASSERT_EQ(scene.keys.size(), 1u);
    ASSERT_TRUE(scene.keys.count(first.id));
    EXPECT_EQ(scene.keys.at(first.id)->sorted(), std::vector<int>{1});
    // Frame 1 is a key, yet nothing is stored for it: a blank key has no encoded bytes, no decoded
    // image and no nonempty mark.
    EXPECT_EQ(scene.encoded.size(), 0u);
    EXPECT_TRUE(scene.decoded.empty());
    EXPECT_TRUE(scene.dirty.empty());
    EXPECT_TRUE(scene.nonempty.empty());
    EXPECT_TRUE(scene.frame_revisions.empty());
    EXPECT_EQ(scene._live_edit_depth, 0);
    EXPECT_FALSE(scene._live_edit_key.has_value());
    EXPECT_FALSE(scene._live_offcanvas_changed);
    EXPECT_EQ(scene._decode_batch_depth, 0);
    EXPECT_EQ(scene._decode_batch_count, 0);

    EXPECT_TRUE(scene.layer_masks.empty());
    EXPECT_EQ(scene.layer_mask_archive_path, "");
    EXPECT_TRUE(scene.offcanvas_encoded.empty());
    EXPECT_EQ(scene.offcanvas_archive_path, "");
    EXPECT_TRUE(scene.offcanvas_decoded.empty());
    EXPECT_EQ(scene.offcanvas_revision, 0);
    EXPECT_TRUE(scene.filter_cache.empty());
    EXPECT_TRUE(scene.raster_proxy_cache.empty());
    EXPECT_TRUE(scene.scene_cache.empty());
    EXPECT_TRUE(scene.text_cache.empty());
    EXPECT_TRUE(scene._noise_tile.isNull());
    EXPECT_FALSE(scene.colour_preview_active);
    EXPECT_EQ(scene.colour_preview_layer_id, "");
    EXPECT_EQ(scene.colour_preview_max_dimension, 768);

    EXPECT_FALSE(scene.low_memory_mode);
    EXPECT_EQ(scene.memory_pressure_level, "normal");
    EXPECT_EQ(scene._last_evict_center, 1);
    EXPECT_EQ(scene._last_evict_time, 0.0);

    EXPECT_TRUE(scene.camera_enabled);
    EXPECT_EQ(scene.camera_interpolation, "Ease In Out");
    ASSERT_EQ(scene.camera_keys.size(), 1u);
    EXPECT_EQ(scene.camera_keys.begin()->first, 1);
    EXPECT_EQ(scene.camera_keys.begin()->second, CameraState());
    ASSERT_EQ(scene.layer_transform_keys.at(first.id).size(), 1u);
    EXPECT_EQ(scene.layer_transform_keys.at(first.id).at(1), LayerTransformState());
    EXPECT_EQ(scene.layer_interpolation.at(first.id), "Ease In Out");
    EXPECT_TRUE(scene.group_transform_keys.empty());
    EXPECT_TRUE(scene.group_interpolation.empty());
    EXPECT_TRUE(scene.animation_loops.empty());

    EXPECT_EQ(scene.path, "");
    EXPECT_FALSE(scene.modified);
    EXPECT_EQ(scene.audio_path, "");
    EXPECT_TRUE(scene.audio_waveform.empty());
    EXPECT_EQ(scene.audio_duration_ms, 0);
    EXPECT_EQ(scene.background_color, "#FFFFFF");
    EXPECT_FALSE(scene.transparent_background);
    EXPECT_TRUE(scene.project_palette.isEmpty());
    EXPECT_TRUE(scene.color_history.isEmpty());
    EXPECT_EQ(scene.onion_pre_color, "#D94B50");
    EXPECT_EQ(scene.onion_post_color, "#3E9B72");
}

// Sizes are held to 64..4096 and the rate to 1..240, with fractions dropped rather than rounded:
// 640.7 becomes 640 and 24.9 becomes 24. 63.99 still ends at 64 because the lower bound lifts it.
TEST(RasterProjectScene, ConstructorTruncatesAndClamps) {
    // NaN compares false with every number, so its outcome depends on how the clamp is written.
    // The last row pins it to the upper bound: 4096 for the width, 240 for the rate.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double width, height, fps;
        int expected_width, expected_height, expected_fps;
    };
    const Case cases[] = {
        {10, 99999, 0, 64, 4096, 1},           {640.7, 480, 24.9, 640, 480, 24}, {64, 4096, 240, 64, 4096, 240},
        {63.99, 4096.5, 240.9, 64, 4096, 240}, {-1920, 100, -3, 64, 100, 1},     {nan, 720, nan, 4096, 720, 240},
    };
    for (const Case& c : cases) {
        RasterProject scene(c.width, c.height, c.fps);
        EXPECT_EQ(scene.width, c.expected_width) << c.width;
        EXPECT_EQ(scene.height, c.expected_height) << c.height;
        EXPECT_EQ(scene.fps, c.expected_fps) << c.fps;
    }
}

TEST(RasterProjectScene, ActiveLayerRepairsStaleId) {
    RasterProject scene(64, 64);
    ASSERT_TRUE(scene.add_layer());
    const QString bottom = scene.layers.front()->id;
    const QString top = scene.layers.back()->id;
    scene.active_layer_id = bottom;
    EXPECT_EQ(scene.active_layer().id, bottom);

    // An id that matches no layer makes active_layer() fall back to the top layer, the last in
    // layers, and write that id back. The getter can therefore change the scene.
    scene.active_layer_id = "layer_gone";
    EXPECT_EQ(scene.active_layer().id, top);
    EXPECT_EQ(scene.active_layer_id, top);
}

TEST(RasterProjectScene, CanvasAndWorkspaceRects) {
    RasterProject scene(1920, 1080);
    EXPECT_EQ(scene.canvas_rect(), QRectF(0, 0, 1920, 1080));
    // The workspace adds one whole canvas on each side: it starts at -1920, -1080 and measures 3 x
    // 1920 = 5760 by 3 x 1080 = 3240.
    EXPECT_EQ(scene.workspace_rect(), QRectF(-1920, -1080, 5760, 3240));
}

TEST(RasterProjectScene, LayerLookupByIdChangesNothing) {
    RasterProject scene(64, 64);
    const QString id = scene.layers.front()->id;
    EXPECT_EQ(scene.layer(id), scene.layers.front().get());
    // Unlike active_layer(), a failed lookup repairs nothing: it returns null and adds neither a
    // layer nor an entry in keys, so callers must test the pointer.
    EXPECT_EQ(scene.layer("layer_nobody"), nullptr);
    EXPECT_EQ(scene.layers.size(), 1u);
    EXPECT_EQ(scene.keys.size(), 1u);
    EXPECT_FALSE(scene.modified);
}

}  // namespace
}  // namespace ov
