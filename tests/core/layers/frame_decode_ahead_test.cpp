/*
 * Checks that decoding drawings before their frames are shown changes no pixel, and that the queue
 * behind it keeps its order and its limits. Scenes are filled with PNG bytes, so there is
 * something left to decode. A test calls request with the frames in showing order, a scale and how
 * many frames ahead to go, then lands the results with wait, or with finish for one frame. After
 * that, ready and pending tell what became of each frame. The memory pressure set on the project
 * decides how much is decoded, so tests that count decodes set it before the request.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>
#include <memory>

#include "core/layers/frame_decode_ahead.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Seeded line art, different for every seed.
QImage line_art(int width, int height, quint32 seed) {
    // The same seed gives the same picture, which lets two scenes built separately be compared.
    // The fill is needed because a new QImage has undefined contents and the lines cover only part
    // of it.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QRandomGenerator random(seed);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 12; ++i) {
        painter.setPen(QPen(QColor::fromRgb(random.generate() | 0xFF000000u), 1 + random.bounded(4)));
        painter.drawLine(QPointF(random.bounded(width), random.bounded(height)),
                         QPointF(random.bounded(width), random.bounded(height)));
    }
    return image;
}

struct SceneShape {
    int width = 160, height = 96;
    int layers = 3;
    int frames = 6;
    // With 2 and six frames the keys fall on frames 1, 3 and 5; with 3 they fall on 1 and 4. The
    // frames between have no drawing of their own.
    int hold_every = 0;  // > 0: a key only on every n-th frame
};

// A scene whose drawings are stored PNG bytes, as a project opened from its file.
std::unique_ptr<RasterProject> stored_scene(const SceneShape& shape) {
    auto project = std::make_unique<RasterProject>(shape.width, shape.height, 24);
    while (static_cast<int>(project->layers.size()) < shape.layers) project->add_layer();
    for (int l = 0; l < shape.layers; ++l) {
        const QString id = project->layers[static_cast<std::size_t>(l)]->id;
        for (int frame = 1; frame <= shape.frames; ++frame) {
            if (shape.hold_every > 0 && (frame - 1) % shape.hold_every != 0) continue;
            // Layer and frame together give a distinct seed as long as a scene has fewer than 1000
            // frames: layer index 2 at frame 3 gives 2003. A drawing taken from the wrong layer or
            // frame therefore shows.
            const quint32 seed = static_cast<quint32>(l * 1000 + frame);
            project->set_frame_encoded(frame, id, png_bytes(line_art(shape.width, shape.height, seed)));
        }
    }
    project->playback_start = 1;
    project->playback_end = shape.frames;
    return project;
}

// Both scenes of a comparison are rendered through this one call, so their options cannot differ.
QImage shown(RasterProject& project, int frame, double scale) {
    FrameImageOptions options;
    options.interactive = true;
    return project.frame_image(frame, scale, true, options);
}

// Both ends are included; a last frame before the first gives an empty list.
std::vector<int> frames_from(int first, int last) {
    std::vector<int> frames;
    for (int f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

struct EqualityCase {
    const char* name;
    SceneShape shape;
    double scale;
    int hidden_layer;  // -1: every layer shown
};

class DecodeAheadPixels : public ::testing::TestWithParam<EqualityCase> {};

// Every frame shown after its drawings were decoded ahead is the frame
// rendered with no decode ahead, pixel for pixel.
TEST_P(DecodeAheadPixels, ShownFramesEqualThoseRenderedWithout) {
    const EqualityCase& c = GetParam();
    // The two scenes share a shape and therefore seeds, so their drawings are identical and only
    // the decoding ahead sets them apart.
    auto ahead = stored_scene(c.shape);
    auto plain = stored_scene(c.shape);
    if (c.hidden_layer >= 0) {
        ahead->layers[static_cast<std::size_t>(c.hidden_layer)]->visible = false;
        plain->layers[static_cast<std::size_t>(c.hidden_layer)]->visible = false;
    }
    for (int frame = 1; frame <= c.shape.frames; ++frame) {
        SCOPED_TRACE(frame);
        ahead->current_frame = frame;
        plain->current_frame = frame;
        FrameDecodeAhead& decodes = ahead->decode_ahead();
        // The list shrinks as the frame advances, as in playback: at frame 4 of 6 it is 4, 5, 6.
        // The last frame asks for itself alone.
        decodes.request(frames_from(frame, c.shape.frames), c.scale, 3);
        decodes.wait();
        // Without this check the comparison would also pass if nothing had been decoded ahead,
        // since the frame would then be rendered the plain way in both scenes.
        ASSERT_TRUE(decodes.ready(frame, c.scale));
        EXPECT_FALSE(decodes.pending(frame, c.scale));
        EXPECT_IMAGES_EQ(shown(*ahead, frame, c.scale), shown(*plain, frame, c.scale));
    }
}

// The shape values are width, height, layers, frames and the key spacing. Scales below 1 exercise
// the reduced proxies, and 1.0 the full-size drawings.
INSTANTIATE_TEST_SUITE_P(Scenes, DecodeAheadPixels,
                         ::testing::Values(EqualityCase{"ProxiesOneLayer", {160, 96, 1, 6, 0}, 0.5, -1},
                                           EqualityCase{"ProxiesThreeLayers", {160, 96, 3, 6, 0}, 0.42, -1},
                                           EqualityCase{"ProxiesHeldKeys", {160, 96, 3, 6, 2}, 0.5, -1},
                                           EqualityCase{"ProxiesHiddenLayer", {160, 96, 3, 6, 0}, 0.3, 1},
                                           EqualityCase{"FullSize", {160, 96, 3, 6, 0}, 1.0, -1},
                                           EqualityCase{"FullSizeHeldKeysHiddenLayer", {160, 96, 3, 6, 3}, 1.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeAhead, DecodesInShowingOrderWithinTheCachesAndDropsWhatIsNoLongerWanted) {
    auto project = stored_scene({160, 96, 5, 12, 0});
    project->set_memory_pressure(QStringLiteral("constrained"));
    FrameDecodeAhead& decodes = project->decode_ahead();
    // One decode at a time: the first drawing of the first frame runs, the rest wait.
    decodes.request({4, 5, 6}, 0.5, 2);
    EXPECT_EQ(decodes.running(), 1);
    // Three frames of five layers make 15 drawings, and the count takes in the one that runs as
    // well as those that wait.
    EXPECT_EQ(decodes.in_flight(), 15);
    EXPECT_TRUE(decodes.pending(4, 0.5));
    EXPECT_TRUE(decodes.pending(6, 0.5));
    // The way back (a ping-pong turn): frames 5 and 6 are no longer wanted.
    decodes.request({4, 3, 2}, 0.5, 2);
    EXPECT_FALSE(decodes.pending(5, 0.5));
    EXPECT_FALSE(decodes.pending(6, 0.5));
    EXPECT_TRUE(decodes.pending(2, 0.5));
    decodes.wait();
    for (int frame : {4, 3, 2}) EXPECT_TRUE(decodes.ready(frame, 0.5)) << frame;
    EXPECT_FALSE(decodes.ready(6, 0.5));

    // The governor's limit decides how far ahead, never whether the frame itself decodes.
    project->set_memory_pressure(QStringLiteral("normal"));
    // A limit of 0 leaves just the first frame of the list, so 9 is decoded and 10 is not.
    decodes.request({9, 10, 11}, 0.5, 0);
    decodes.wait();
    EXPECT_TRUE(decodes.ready(9, 0.5));
    EXPECT_FALSE(decodes.ready(10, 0.5));
    // No more frames than the drawings' proxy cache holds beside the one shown.
    const int fit = decodes.frames_cached_at_once(0.5);
    // These bounds give the last two checks their meaning: fit + 1 must still be one of the twelve
    // frames, or its not being ready would prove nothing. The limit of 100 is above the list's
    // length, which leaves the cache as the bound.
    ASSERT_GE(fit, 2);
    ASSERT_LT(fit, 12);
    decodes.request(frames_from(1, 12), 0.5, 100);
    decodes.wait();
    EXPECT_TRUE(decodes.ready(fit, 0.5));
    EXPECT_FALSE(decodes.ready(fit + 1, 0.5));
}

TEST(DecodeAhead, StopsAtCriticalPressure) {
    auto project = stored_scene({160, 96, 2, 6, 0});
    FrameDecodeAhead& decodes = project->decode_ahead();
    project->set_memory_pressure(QStringLiteral("constrained"));
    decodes.request({1, 2, 3}, 0.5, 2);
    // More than one decode must be outstanding, so that work is still queued when the pressure
    // rises.
    ASSERT_GT(decodes.in_flight(), 1);
    project->set_memory_pressure(QStringLiteral("critical"));
    decodes.request({2, 3, 4}, 0.5, 2);
    EXPECT_EQ(decodes.in_flight(), 0);
    // Frame 3 is in both requests, so it is dropped because of the pressure and not because it is
    // no longer wanted.
    EXPECT_FALSE(decodes.pending(3, 0.5));
    decodes.wait();
    EXPECT_FALSE(decodes.ready(4, 0.5));
}

TEST(DecodeAhead, ADrawingChangedWhileDecodingIsNotLandedStale) {
    SceneShape shape{160, 96, 1, 3, 0};
    auto project = stored_scene(shape);
    const QString id = project->layers.front()->id;
    FrameDecodeAhead& decodes = project->decode_ahead();
    decodes.request({2}, 0.5, 0);
    // The decode must still be outstanding here, or the replacement below would not fall between
    // the request and the landing.
    ASSERT_TRUE(decodes.pending(2, 0.5));
    // The drawing is replaced before its decode lands.
    const QImage replaced = line_art(shape.width, shape.height, 777);
    project->set_frame_encoded(2, id, png_bytes(replaced));
    decodes.wait();
    // The reference scene has only ever held the new drawing, so a stale proxy in the other scene
    // shows as a difference.
    auto fresh = std::make_unique<RasterProject>(shape.width, shape.height, 24);
    fresh->set_frame_encoded(2, fresh->layers.front()->id, png_bytes(replaced));
    EXPECT_IMAGES_EQ(shown(*project, 2, 0.5), shown(*fresh, 2, 0.5));
}

TEST(DecodeAhead, FullSizeDecodesNeverEvictTheLiveEditsKey) {
    // Landed by waiting for all, or the shown frame first (a step).
    for (const bool frame_first : {false, true}) {
        SCOPED_TRACE(frame_first ? "frame first" : "all");
        // 8 MB drawings: the constrained budget holds 18 of them.
        auto project = stored_scene({2048, 1024, 3, 8, 0});
        project->set_memory_pressure(QStringLiteral("constrained"));
        const QString live = project->layers.front()->id;
        // This puts 15 drawings in the cache, with the live layer's frame 1 decoded first and so
        // the oldest. The nine asked for below would make 24, more than the 18 that fit, so
        // something has to be trimmed.
        for (int frame = 1; frame <= 5; ++frame) {
            for (const auto& layer : project->layers) project->decode(frame, layer->id);
        }
        project->begin_live_edit(1, live);
        project->current_frame = 6;
        FrameDecodeAhead& decodes = project->decode_ahead();
        decodes.request({6, 7, 8}, 1.0, 2);
        if (frame_first) {
            decodes.finish(6, 1.0);
            EXPECT_TRUE(decodes.ready(6, 1.0));
        }
        decodes.wait();
        EXPECT_TRUE(decodes.ready(6, 1.0));
        // The landing trimmed the oldest drawings, the live edit's key aside.
        EXPECT_FALSE(project->decoded.contains(FrameKey{1, project->layers[1]->id}));
        EXPECT_TRUE(project->decoded.contains(FrameKey{1, live}));
        project->end_live_edit(1, live);
    }
}

TEST(DecodeAhead, FinishingAFrameStartsItsDecodesFirstAndLeavesTheRestQueued) {
    auto project = stored_scene({160, 96, 4, 8, 0});
    project->set_memory_pressure(QStringLiteral("constrained"));
    FrameDecodeAhead& decodes = project->decode_ahead();
    decodes.request({4, 5, 6}, 0.5, 2);
    ASSERT_TRUE(decodes.pending(5, 0.5));
    // Frame 5 is second in the list, so it has to overtake the drawings of frame 4 that were
    // queued before it.
    decodes.finish(5, 0.5);
    EXPECT_FALSE(decodes.pending(5, 0.5));
    EXPECT_TRUE(decodes.ready(5, 0.5));
    // Frame 4 waited behind it; frame 6 is still to come.
    EXPECT_TRUE(decodes.pending(4, 0.5));
    EXPECT_TRUE(decodes.pending(6, 0.5));
    decodes.wait();
    // Both frames land after all, so finishing one frame out of turn only reorders the queue and
    // drops nothing.
    for (int frame : {4, 6}) EXPECT_TRUE(decodes.ready(frame, 0.5)) << frame;

    // At critical pressure nothing is queued, so nothing is waited for.
    project->set_memory_pressure(QStringLiteral("critical"));
    decodes.request({7, 8}, 0.5, 1);
    decodes.finish(7, 0.5);
    EXPECT_FALSE(decodes.ready(7, 0.5));
    EXPECT_EQ(decodes.in_flight(), 0);
}

TEST(DecodeAhead, AProjectDestroyedMidDecodeLeavesNoDecodeRunning) {
    auto project = stored_scene({1024, 768, 4, 4, 0});
    project->decode_ahead().request({1, 2, 3, 4}, 1.0, 3);
    // The second request asks for the same frames at another scale while decodes of the first may
    // still run, so the project can be destroyed with both kinds under way.
    project->decode_ahead().request({1, 2, 3, 4}, 0.5, 3);
    ASSERT_GT(project->decode_ahead().running(), 0);
    project.reset();
    // The count is read through the class and not through an object, because the project and its
    // decoder no longer exist at this point.
    EXPECT_EQ(FrameDecodeAhead::decoding_now(), 0);
}

}  // namespace
}  // namespace ov
