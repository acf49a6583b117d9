/*
 * Checks that ThumbnailDecodes, which decodes stored PNG bytes on worker threads, ends with the
 * same images and notes as calling decode() directly. A test builds a project with encoded
 * drawings and an empty decoded cache, queues its keys with request(), and calls wait() to let
 * results land in the cache and in the landed callback. Where pixels matter, an identical second
 * project decoded the plain way is the reference. The later tests change something while requests
 * are open: the memory pressure, the drawing itself, a live edit, or the life of the decoder.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QThread>
#include <map>
#include <memory>

#include "core/layers/layer_thumbnails.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov {
namespace {

// Seeded translucent blots, different for every seed.
QImage blots(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the same seed could give
    // different pictures.
    image.fill(Qt::transparent);
    QRandomGenerator random(seed);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // The OR sets two alpha bits, so alpha is at least 0x60 (96 of 255) and no blot is
        // invisible.
        painter.setBrush(QColor::fromRgba(random.generate() | 0x60000000u));
        // C++ leaves the order of these random calls to the compiler, so a seed repeats its
        // picture within one build but is no fixed reference between compilers. For a width of 160
        // the ellipses are 4 to 83 wide.
        painter.drawEllipse(QRectF(random.bounded(width), random.bounded(height), 4 + random.bounded(width / 2),
                                   4 + random.bounded(height / 2)));
    }
    return image;
}

// Layers whose drawing at frame 1 is stored PNG bytes, as in a project
// opened from its file; the layer `damaged` holds bytes that do not decode.
std::unique_ptr<RasterProject> stored_scene(int width, int height, int layers, int damaged = -1) {
    auto project = std::make_unique<RasterProject>(width, height, 24);
    while (static_cast<int>(project->layers.size()) < layers) project->add_layer();
    for (int l = 0; l < layers; ++l) {
        const QString id = project->layers[static_cast<std::size_t>(l)]->id;
        const QByteArray bytes =
            l == damaged ? QByteArray("not a png") : png_bytes(blots(width, height, static_cast<quint32>(l + 1)));
        project->set_frame_encoded(1, id, bytes);
    }
    // Drops whatever building the scene left in the cache, so that needs_decode() starts out true
    // for the stored drawings.
    project->decoded.clear();
    project->current_frame = 1;
    return project;
}

// Keys come in layer order, so keys[i] belongs to layers[i]; the comparison loops rely on that.
std::vector<FrameKey> keys_of(const RasterProject& project) {
    std::vector<FrameKey> keys;
    for (const auto& layer : project.layers) keys.push_back(FrameKey{1, layer->id});
    return keys;
}

struct LandingCase {
    const char* name;
    QString pressure;
    // Set apart from the pressure: the last case has normal pressure and still expects a single
    // running decode.
    bool low_memory;
    int damaged;          // -1: every drawing decodes
    int running_at_most;  // 0: the project's side-by-side count
};

class ThumbnailDecodesLanding : public ::testing::TestWithParam<LandingCase> {};

// Every drawing decoded on the pool lands in the decoded cache as decode()
// gives it on the project's thread, pixel for pixel and with the same
// unreadable notes; a key asked for again while on its way is not decoded twice.
TEST_P(ThumbnailDecodesLanding, LandsWhatDecodeGivesOnceAtThePressuresCount) {
    const LandingCase& c = GetParam();
    // Two equal projects are needed because decoding fills the cache and the unreadable notes of
    // the project it runs on.
    auto pooled = stored_scene(160, 96, 5, c.damaged);
    auto plain = stored_scene(160, 96, 5, c.damaged);
    for (RasterProject* project : {pooled.get(), plain.get()}) {
        project->low_memory_mode = c.low_memory;
        project->set_memory_pressure(c.pressure);
    }
    std::vector<FrameKey> landed;
    // Declared after the project and the vector its callback fills, so it is destroyed before
    // them.
    ThumbnailDecodes decodes(*pooled);
    decodes.landed = [&](const FrameKey& key, const QString&, const QImage&) { landed.push_back(key); };
    const std::vector<FrameKey> keys = keys_of(*pooled);
    for (const FrameKey& key : keys) {
        ASSERT_TRUE(decodes.needs_decode(key));
        EXPECT_TRUE(decodes.request(key));
    }
    for (const FrameKey& key : keys) EXPECT_TRUE(decodes.request(key)) << "still on its way";
    // Counts running and waiting requests together. The five keys were asked for twice, yet the
    // count is 5 and not 10.
    EXPECT_EQ(decodes.in_flight(), static_cast<int>(keys.size()));
    // With 0 the limit is the project's own count, capped by the threads of the machine. A limit
    // of 8 gives 5 running for five keys, a limit of 2 gives 2; the rest wait their turn.
    const int limit = c.running_at_most > 0 ? c.running_at_most
                                            : std::min(pooled->side_by_side_decodes(), QThread::idealThreadCount());
    EXPECT_EQ(decodes.running(), std::min<int>(limit, static_cast<int>(keys.size())));
    decodes.wait();

    EXPECT_EQ(decodes.in_flight(), 0);
    std::vector<FrameKey> sorted_landed = landed;
    // Workers may finish in a different order from the requests, so both lists are sorted before
    // they are compared.
    std::sort(sorted_landed.begin(), sorted_landed.end());
    std::vector<FrameKey> sorted_keys = keys;
    std::sort(sorted_keys.begin(), sorted_keys.end());
    EXPECT_EQ(sorted_landed, sorted_keys) << "each key lands once";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        EXPECT_FALSE(decodes.needs_decode(keys[i]));
        // peek() gives a pointer to the cached handle, or null when the key is absent; hence the
        // assert first and the double dereference below.
        const ImageHandle* landed_image = pooled->decoded.peek(keys[i]);
        ASSERT_TRUE(landed_image);
        // This includes the damaged layer: it lands an image too, and that must equal what
        // decode() gives for the same bytes.
        EXPECT_IMAGES_EQ(*plain->decode(1, plain->layers[i]->id), **landed_image);
    }
    EXPECT_EQ(pooled->unreadable_frames.size(), plain->unreadable_frames.size());
    EXPECT_EQ(pooled->unreadable_frames.size(), c.damaged >= 0 ? 1u : 0u);
}

const LandingCase LANDING_CASES[] = {
    {"Normal", QStringLiteral("normal"), false, -1, 0},
    {"NormalWithUndecodableBytes", QStringLiteral("normal"), false, 2, 0},
    {"ConstrainedOneAtATime", QStringLiteral("constrained"), false, -1, 1},
    {"LowMemoryOneAtATime", QStringLiteral("normal"), true, 0, 1},
};
INSTANTIATE_TEST_SUITE_P(ThumbnailDecodes, ThumbnailDecodesLanding, ::testing::ValuesIn(LANDING_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A request with a finisher gets back what the finisher makes of the drawing
// decode() gives, with its tag, and leaves the decoded cache as it was.
TEST(ThumbnailDecodes, AFinisherGetsTheDrawingOnTheWorkerAndNothingIsCached) {
    auto pooled = stored_scene(160, 96, 3, 1);
    auto plain = stored_scene(160, 96, 3, 1);
    const auto halve = [](const QImage& drawing) { return drawing.scaled(80, 48, Qt::IgnoreAspectRatio); };
    std::map<QString, QImage> finished;
    ThumbnailDecodes decodes(*pooled);
    // Keyed by tag, so the order in which the results arrive does not matter.
    decodes.landed = [&](const FrameKey&, const QString& tag, const QImage& image) { finished[tag] = image; };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(decodes.request(FrameKey{1, pooled->layers[i]->id}, QString::number(i), halve));
    }
    decodes.wait();
    EXPECT_TRUE(pooled->decoded.empty());
    ASSERT_EQ(finished.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        EXPECT_IMAGES_EQ(halve(*plain->decode(1, plain->layers[i]->id)), finished[QString::number(i)]);
    }
    // Layer 1 holds the damaged bytes; its note is made even though no decoded image is cached.
    EXPECT_EQ(pooled->unreadable_frames.size(), 1u);

    // A drawing changed meanwhile lands no finished image.
    pooled->set_frame_encoded(1, pooled->layers[0]->id, png_bytes(blots(160, 96, 9)));
    ASSERT_TRUE(decodes.request(FrameKey{1, pooled->layers[0]->id}, QStringLiteral("stale"), halve));
    pooled->set_frame_encoded(1, pooled->layers[0]->id, png_bytes(blots(160, 96, 10)));
    decodes.wait();
    // The landing still arrives under its tag, but with a null image. at() throws if the tag is
    // absent, so this also checks that the callback ran.
    EXPECT_TRUE(finished.at(QStringLiteral("stale")).isNull());
}

TEST(ThumbnailDecodes, WhatIsDecodedOrNotStoredNeedsNoDecode) {
    auto project = stored_scene(64, 48, 2);
    ThumbnailDecodes decodes(*project);
    project->decode(1, project->layers[0]->id);
    EXPECT_FALSE(decodes.needs_decode(FrameKey{1, project->layers[0]->id}));
    EXPECT_FALSE(decodes.needs_decode(FrameKey{5, project->layers[1]->id})) << "nothing stored";
    EXPECT_TRUE(decodes.needs_decode(FrameKey{1, project->layers[1]->id}));
}

TEST(ThumbnailDecodes, CriticalPressureStartsNoneUntilItEases) {
    auto project = stored_scene(160, 96, 3);
    ThumbnailDecodes decodes(*project);
    project->set_memory_pressure(QStringLiteral("critical"));
    for (const FrameKey& key : keys_of(*project)) EXPECT_TRUE(decodes.request(key));
    EXPECT_EQ(decodes.running(), 0);
    EXPECT_EQ(decodes.in_flight(), 3);
    // wait() has to return here although three requests are open: it does not block on those that
    // critical pressure holds back.
    decodes.wait();
    EXPECT_TRUE(project->decoded.empty());
    EXPECT_TRUE(decodes.pending(keys_of(*project).front()));

    project->set_memory_pressure(QStringLiteral("constrained"));
    decodes.resume();
    // Three requests are open but constrained pressure lets one run. The wait() below then has to
    // start the others in turn, or in_flight() would not reach 0.
    EXPECT_EQ(decodes.running(), 1);
    decodes.wait();
    EXPECT_EQ(decodes.in_flight(), 0);
    for (const FrameKey& key : keys_of(*project)) EXPECT_FALSE(decodes.needs_decode(key));
}

TEST(ThumbnailDecodes, ADrawingChangedWhileDecodingIsNotLandedStale) {
    auto project = stored_scene(160, 96, 1);
    const FrameKey key{1, project->layers.front()->id};
    ThumbnailDecodes decodes(*project);
    int landings = 0;
    decodes.landed = [&](const FrameKey&, const QString&, const QImage&) { ++landings; };
    ASSERT_TRUE(decodes.request(key));
    const QImage replaced = blots(160, 96, 777);
    project->set_frame_encoded(1, key.layer_id, png_bytes(replaced));
    // pending() answers for the drawing as it is now, so a decode begun on the earlier bytes no
    // longer counts.
    EXPECT_FALSE(decodes.pending(key)) << "the running decode is of the old revision";
    decodes.wait();
    // The callback runs even for a result that is dropped, so one landing does not mean that the
    // cache was filled.
    EXPECT_EQ(landings, 1);
    EXPECT_TRUE(decodes.needs_decode(key)) << "the stale result was dropped";

    // The new revision is asked for anew and lands the new drawing.
    ASSERT_TRUE(decodes.request(key));
    decodes.wait();
    ASSERT_TRUE(project->decoded.peek(key));
    auto fresh = stored_scene(160, 96, 1);
    fresh->set_frame_encoded(1, fresh->layers.front()->id, png_bytes(replaced));
    EXPECT_IMAGES_EQ(*fresh->decode(1, fresh->layers.front()->id), **project->decoded.peek(key));
}

TEST(ThumbnailDecodes, LandingsNeverEvictTheLiveEditsKey) {
    // 8 MB drawings: the constrained budget holds 18 of them.
    auto project = std::make_unique<RasterProject>(2048, 1024, 24);
    while (project->layers.size() < 24) project->add_layer();
    // One PNG serves all the layers, as only the decoded size matters: 2048 x 1024 x 4 bytes is 8
    // MB, and 24 drawings come to 192 MB against a budget of 144 MB.
    const QByteArray bytes = png_bytes(blots(2048, 1024, 5));
    for (const auto& layer : project->layers) project->set_frame_encoded(1, layer->id, bytes);
    project->decoded.clear();
    project->current_frame = 1;
    project->set_memory_pressure(QStringLiteral("constrained"));
    const QString live = project->layers.front()->id;
    // Makes the last layer active, so the live layer is not the active one as well.
    project->active_layer_id = project->layers.back()->id;
    // Decoded ahead of the requests, so the live drawing is the oldest entry in the cache when the
    // landings begin to trim it.
    project->decode(1, live);
    project->begin_live_edit(1, live);
    ThumbnailDecodes decodes(*project);
    for (const FrameKey& key : keys_of(*project)) {
        if (key.layer_id != live) decodes.request(key);
    }
    decodes.wait();
    EXPECT_LT(project->decoded.size(), 24u) << "the landings trimmed the cache";
    EXPECT_TRUE(project->decoded.contains(FrameKey{1, live}));
    project->end_live_edit(1, live);
}

TEST(ThumbnailDecodes, GoingMidDecodeLeavesNothingRunningAndLandsNothing) {
    auto project = stored_scene(1024, 768, 6);
    auto decodes = std::make_unique<ThumbnailDecodes>(*project);
    // Shared and captured by value, so the flag stays valid for the callback however long that
    // lives.
    auto landed = std::make_shared<bool>(false);
    decodes->landed = [landed](const FrameKey&, const QString&, const QImage&) { *landed = true; };
    for (const FrameKey& key : keys_of(*project)) decodes->request(key);
    // Without a decode under way the checks below would pass without testing anything.
    ASSERT_GT(decodes->running(), 0);
    // Destruction has to wait for the workers, as the count is read straight after it. The project
    // goes later, because the decoder was built on a reference to it.
    decodes.reset();
    EXPECT_EQ(ThumbnailDecodes::decoding_now(), 0);
    project.reset();
    // Delivers events still queued for this thread, so a landing posted before the destruction
    // would show up in the flag.
    QCoreApplication::processEvents();
    EXPECT_FALSE(*landed);
}

}  // namespace
}  // namespace ov
