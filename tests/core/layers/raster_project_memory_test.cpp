/*
 * Checks how a RasterProject keeps its image caches within limits: the budgets for each pressure
 * level, the trims that enforce them, the eviction around a frame and the clean-up when pressure
 * changes. The tests fill caches through the project or directly, run one pass and compare what is
 * left, often in order of last use. Two rules run through them: unsaved paint reaches the encoded
 * store before its image leaves a cache, and protected entries, such as those under a live edit,
 * stay even when the budget is exceeded. Many tests write the pressure level straight into the
 * project, which changes the budgets without the clean-up that set_memory_pressure runs.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <vector>

#include "core/constants.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr std::int64_t MIB = 1024 * 1024;

QImage filled(int width, int height, QColor colour) {
    QImage image(width, height, argb32());
    image.fill(colour);
    return image;
}

// Replaces the layer's whole key set by direct assignment, so no touch or invalidation call is
// involved.
void set_keys(RasterProject& scene, const QString& layer_id, std::vector<int> frames) {
    scene.keys[layer_id] = std::make_shared<KeyframeSet>(frames);
}

// Follows the cache's own order, least recently used first, so comparing the result checks recency
// as well as content.
std::vector<int> decoded_frames(const RasterProject& scene, const QString& layer_id) {
    std::vector<int> frames;
    for (const auto& node : scene.decoded) {
        if (node.key.layer_id == layer_id) frames.push_back(node.key.frame);
    }
    return frames;
}

// The remaining fields keep their defaults, so keys made here differ by frame and layer alone.
FilterCacheKey filter_key(int frame, const QString& layer_id) {
    FilterCacheKey key;
    key.source_frame = frame;
    key.layer_id = layer_id;
    return key;
}

void fill_render_caches(RasterProject& scene, const QString& layer_id) {
    // 64 is the true size of the image, 4 by 4 pixels of 4 bytes. Tests that depend on byte totals
    // pass their own figures.
    scene.filter_cache.put(filter_key(1, layer_id), filled(4, 4, Qt::red), 64);
    scene.scene_cache.put(SceneCacheKey{{qint64(1)}}, filled(4, 4, Qt::red), 64);
    scene.text_cache.put(TextCacheKey{layer_id, 0, 1.0, 4, 4}, filled(4, 4, Qt::red), 64);
}

bool render_caches_empty(const RasterProject& scene) {
    // One surviving entry makes this false, so a false result shows that something was kept, not
    // that all three caches were.
    return scene.filter_cache.empty() && scene.scene_cache.empty() && scene.text_cache.empty();
}

// ---- Budgets -----------------------------------------------------------------

TEST(CacheBudgets, TableByLevelAndLowMemoryModeAt1080p) {
    struct Row {
        const char* level;
        bool low_memory;
        std::int64_t decoded_bytes, decoded_entries;
        int radius, interval;
        std::int64_t offcanvas_bytes, offcanvas_entries;
        std::int64_t filter_entries, filter_bytes, scene_entries, scene_bytes, text_entries, text_bytes;
    };
    // The entry limits follow from the bytes. A 1080p frame takes 8,294,400 bytes, so 64 MiB holds
    // 8 whole frames and 2 are added, giving 10; 512 MiB gives 64 + 2 = 66. Off-canvas tiles take
    // 64 KiB, so 32 MiB gives 512 + 64 = 576. Low-memory mode lowers the budgets at normal, at
    // constrained it just takes the radius from 1 to 0, and at critical it changes nothing.
    const std::vector<Row> rows = {
        {"critical", false, 64 * MIB, 10, 0, 1, 32 * MIB, 576, 2, 24 * MIB, 2, 24 * MIB, 3, 16 * MIB},
        {"critical", true, 64 * MIB, 10, 0, 1, 32 * MIB, 576, 2, 24 * MIB, 2, 24 * MIB, 3, 16 * MIB},
        {"constrained", false, 128 * MIB, 18, 1, 2, 64 * MIB, 1088, 4, 64 * MIB, 4, 64 * MIB, 6, 32 * MIB},
        {"constrained", true, 128 * MIB, 18, 0, 2, 64 * MIB, 1088, 4, 64 * MIB, 4, 64 * MIB, 6, 32 * MIB},
        {"normal", true, 192 * MIB, 26, 0, 2, 96 * MIB, 1600, 8, 96 * MIB, 4, 48 * MIB, 6, 32 * MIB},
        {"normal", false, 512 * MIB, 66, 1, 8, 256 * MIB, 4160, 24, 320 * MIB, 16, 256 * MIB, 24, 128 * MIB},
    };
    for (const Row& r : rows) {
        RasterProject scene(1920, 1080);
        scene.memory_pressure_level = r.level;
        scene.low_memory_mode = r.low_memory;
        const RasterProject::CacheBudgets b = scene.cache_budgets();
        const std::string name = std::string(r.level) + (r.low_memory ? " low-memory" : "");
        EXPECT_EQ(scene.decoded_cache_budget(), r.decoded_bytes) << name;
        EXPECT_EQ(b.decoded_entries, r.decoded_entries) << name;
        EXPECT_EQ(scene.cache_radius(), r.radius) << name;
        EXPECT_EQ(scene._decode_batch_trim_interval(), r.interval) << name;
        EXPECT_EQ(scene.offcanvas_cache_budget(), r.offcanvas_bytes) << name;
        EXPECT_EQ(b.offcanvas_entries, r.offcanvas_entries) << name;
        EXPECT_EQ(b.filter_entries, r.filter_entries) << name;
        EXPECT_EQ(b.filter_bytes, r.filter_bytes) << name;
        EXPECT_EQ(b.scene_entries, r.scene_entries) << name;
        EXPECT_EQ(b.scene_bytes, r.scene_bytes) << name;
        EXPECT_EQ(b.text_entries, r.text_entries) << name;
        EXPECT_EQ(b.text_bytes, r.text_bytes) << name;
    }
}

TEST(CacheBudgets, CanvasSizeSetsTheNormalTrimIntervalAndTheEntryLimits) {
    struct Case {
        int width, height;
        int interval;
        std::int64_t decoded_entries;
    };
    // The byte budget is 512 MiB in all of these. A 2560 by 1600 frame is 16,384,000 bytes, so 32
    // fit and the limit is 34; at 64 by 64 it is 32,768 + 2. The trim interval falls from 8 to 2
    // as frames grow, so fewer large images pile up between trims.
    for (const Case& c : {Case{1920, 1080, 8, 66}, Case{2560, 1600, 4, 34}, Case{4096, 2160, 2, 17},
                          Case{4096, 4096, 2, 10}, Case{64, 64, 8, 32770}}) {
        RasterProject scene(c.width, c.height);
        EXPECT_EQ(scene._decode_batch_trim_interval(), c.interval) << c.width << "x" << c.height;
        EXPECT_EQ(scene.cache_budgets().decoded_entries, c.decoded_entries) << c.width << "x" << c.height;
    }
    RasterProject huge(4096, 4096);
    huge.memory_pressure_level = "critical";
    // One such frame is exactly 64 MiB, the whole critical budget, so the limit is 1 + 2 = 3.
    EXPECT_EQ(huge.cache_budgets().decoded_entries, 3);
}

// ---- Decoded-frame trim ------------------------------------------------------

// At "critical" a 1080p frame is 8,294,400 bytes against a 64 MiB budget, so
// the ninth decoded frame is one too many.
struct CriticalScene {
    RasterProject project{1920, 1080};
    QString id = project.layers.front()->id;
    CriticalScene() {
        // Set before anything is decoded, so the small budget applies from the first frame on.
        project.memory_pressure_level = "critical";
        // Each of these frames is a key of its own, so decoding it adds an entry instead of
        // reusing an earlier held drawing.
        set_keys(project, id, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    }
};

TEST(DecodedTrim, OldestUnprotectedFrameLeavesFirst) {
    CriticalScene s;
    // Eight frames take 66,355,200 of the 67,108,864 bytes, so none has to leave yet.
    for (int frame = 1; frame <= 8; ++frame) s.project.decode(frame, s.id);
    EXPECT_EQ(s.project.decoded.size(), 8u);
    // Key 1 is the active layer's held key at the playhead (frame 1).
    s.project.decode(9, s.id);
    // Key 1 is the oldest but protected, so the trim passes over it and takes 2.
    EXPECT_EQ(decoded_frames(s.project, s.id), (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_LE(s.project.decoded.bytes(), CRITICAL_DECODED_CACHE_BYTES);

    // Reading moves an entry to the recent end.
    s.project.decode(3, s.id);
    // The order is now 1, 4, 5, 6, 7, 8, 9, 3. Frame 10 is again one too many, so 4 leaves, and 3
    // stays because it was just read.
    s.project.decode(10, s.id);
    EXPECT_EQ(decoded_frames(s.project, s.id), (std::vector<int>{1, 5, 6, 7, 8, 9, 3, 10}));
}

TEST(DecodedTrim, DirtyFramePushedOutIsCommittedAndDecodesBackEqual) {
    CriticalScene s;
    ImageHandle painted = s.project.edit_image(2, s.id);
    QPainter(painted.get()).fillRect(100, 200, 300, 50, QColor(20, 140, 220, 180));
    s.project.mark_dirty(2, s.id);
    // A deep copy, so the expected pixels do not depend on the image the cache shares with the
    // handle.
    const QImage expected = painted->copy();
    // Together with frame 2 these make nine, and 2 is then the oldest without protection, as the
    // playhead is at key 1.
    for (int frame = 3; frame <= 10; ++frame) s.project.decode(frame, s.id);
    ASSERT_FALSE(s.project.decoded.contains({2, s.id}));
    EXPECT_FALSE(s.project.dirty.count({2, s.id}));
    // The image has left the cache, so this decode has to rebuild it from the committed bytes;
    // equality shows that no paint was lost.
    EXPECT_IMAGES_EQ(expected, *s.project.decode(2, s.id));
}

TEST(DecodedTrim, ProtectedFramesMayKeepTheCacheOverBudget) {
    CriticalScene s;
    for (int frame = 1; frame <= 9; ++frame) {
        auto image = std::make_shared<QImage>(empty_image(1920, 1080));
        // Putting images in directly bypasses the trim that comes with decoding, which lets nine
        // frames, 74,649,600 bytes, gather.
        s.project.decoded.put({frame, s.id}, image, image->sizeInBytes());
    }
    std::set<FrameKey> every;
    for (int frame = 1; frame <= 9; ++frame) every.insert({frame, s.id});
    // With all nine entries in the protected set there is nothing to evict, and the trim has to
    // finish over budget.
    s.project._trim_decoded_cache(1, every);
    EXPECT_EQ(s.project.decoded.size(), 9u);
    EXPECT_GT(s.project.decoded.bytes(), CRITICAL_DECODED_CACHE_BYTES);
}

TEST(DecodedTrim, KeyUnderALiveEditIsNeverEvicted) {
    CriticalScene s;
    ASSERT_TRUE(s.project.add_layer());
    const QString active = s.project.active_layer_id;
    // The protection of the active layer's held key falls on this layer, so it cannot be what
    // saves the edited key.
    set_keys(s.project, active, {1});
    // The live edit is on a layer that is not the active one.
    ImageHandle image = s.project.edit_image(1, s.id);
    s.project.begin_live_edit(1, s.id);
    // Eleven more frames make the edited key the oldest entry, the first one a trim would take.
    for (int frame = 2; frame <= 12; ++frame) s.project.decode(frame, s.id);
    // At frame 20 the edited layer holds key 12, so neither the position nor recent use covers key
    // 1 in these two passes. The live edit alone keeps it.
    s.project._trim_decoded_cache(20);
    s.project.evict_around(20);
    ASSERT_TRUE(s.project.decoded.contains({1, s.id}));
    // It has to be the same object: an equal image decoded anew would miss whatever is painted
    // later through the handle.
    EXPECT_EQ(s.project.decoded.peek({1, s.id})->get(), image.get());

    // Paint made through the handle after the passes still reaches the store.
    image->fill(Qt::green);
    s.project.mark_dirty(1, s.id);
    s.project.end_live_edit(1, s.id);
    // A direct commit has its bytes in the store on return, so the next line can read them without
    // waiting for encodes.
    s.project.commit({1, s.id});
    EXPECT_IMAGES_EQ(filled(1920, 1080, Qt::green), image_from_png(s.project.encoded.get({1, s.id}), 1920, 1080));
}

// ---- Eviction passes ---------------------------------------------------------

TEST(EvictAround, KeepsTheKeysHeldWithinTheRadius) {
    struct Case {
        const char* level;
        std::vector<int> kept_a, kept_b;
    };
    // At normal the radius is 1, so frames 5 to 7 count: layer a holds key 5 throughout and b has
    // a key on each. At critical the radius is 0 and frame 6 alone counts, which leaves 5 and 6.
    for (const Case& c : {Case{"normal", {5}, {5, 6, 7}}, Case{"critical", {5}, {6}}}) {
        RasterProject scene(96, 64);
        const QString a = scene.layers.front()->id;
        ASSERT_TRUE(scene.add_layer());
        const QString b = scene.layers.back()->id;
        // Adding a layer makes it active, so the choice is set back to the first one.
        scene.active_layer_id = a;
        scene.memory_pressure_level = c.level;
        set_keys(scene, a, {1, 5, 9});
        set_keys(scene, b, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        for (int frame : {1, 5, 9}) scene.decode(frame, a);
        for (int frame = 1; frame <= 10; ++frame) scene.decode(frame, b);
        // Key 9 lies outside both windows, so the pass has to save this paint while evicting it.
        ImageHandle dirty_image = scene.decode(9, b);
        dirty_image->fill(Qt::red);
        scene.mark_dirty(9, b);

        // The window follows the centre passed in, not the playhead, so key 1 of the active layer
        // leaves as well.
        scene.evict_around(6);
        EXPECT_EQ(decoded_frames(scene, a), c.kept_a) << c.level;
        EXPECT_EQ(decoded_frames(scene, b), c.kept_b) << c.level;
        // The evicted dirty key's bytes land from the background.
        scene.wait_for_encodes();
        EXPECT_TRUE(scene.dirty.empty()) << c.level;
        EXPECT_IMAGES_EQ(filled(96, 64, Qt::red), *scene.decode(9, b)) << c.level;
        EXPECT_EQ(scene._last_evict_center, 6);
    }
}

TEST(EvictAround, WindowStaysInsideTheFrameRange) {
    RasterProject scene(96, 64);
    const QString id = scene.layers.front()->id;
    // A new project is at normal pressure with radius 1, so the window around 120 would reach 121
    // if it were not cut off.
    set_keys(scene, id, {1, 2, 3, 119, 120, 121});
    for (int frame : {1, 2, 3, 119, 120, 121}) scene.decode(frame, id);
    scene.evict_around(120);
    // 121 lies past frame_end, so only the keys held at 119 and 120 remain.
    EXPECT_EQ(decoded_frames(scene, id), (std::vector<int>{119, 120}));
}

TEST(EvictAround, ThrottleByStrideIntervalForceAndPressure) {
    ManualClock clock;
    RasterProject scene(96, 64);
    // Sets the starting point for the table: a pass at frame 10 at the clock's present time.
    scene.evict_around(10);
    struct Step {
        const char* name;
        double advance;
        int center;
        EvictOptions options;
        bool pressure;
        bool low_memory;
        bool due;
    };
    // The steps share one scene and must stay in order. A pass is due once the centre has moved by
    // the stride or the interval has run out since the last pass. Steps that are not due leave
    // that last pass in place, so their waits add up: 0.05 + 0.06 = 0.11 s makes the fourth step
    // due, and 0.01 + 0.015 = 0.025 s passes the floor of 0.02.
    const std::vector<Step> steps = {
        {"two frames, 0.05 s", 0.05, 12, {}, false, false, false},
        {"three frames", 0.0, 13, {}, false, false, true},
        {"same place, 0.05 s", 0.05, 13, {}, false, false, false},
        {"same place, 0.11 s", 0.06, 13, {}, false, false, true},
        {"stride 0 acts as 1", 0.0, 14, {.frame_stride = 0}, false, false, true},
        {"interval 0 acts as 0.02", 0.01, 14, {.minimum_interval = 0.0}, false, false, false},
        {"interval reached", 0.015, 14, {.minimum_interval = 0.0}, false, false, true},
        {"long stride", 0.0, 20, {.minimum_interval = 0.2, .frame_stride = 8}, false, false, false},
        {"forced", 0.0, 14, {.force = true}, false, false, true},
        {"under pressure", 0.0, 14, {}, true, false, true},
        {"low-memory mode", 0.0, 14, {}, false, true, true},
    };
    for (const Step& step : steps) {
        clock.advance(step.advance);
        scene.memory_pressure_level = step.pressure ? "constrained" : "normal";
        scene.low_memory_mode = step.low_memory;
        // Read before the call, which overwrites it when a pass is due.
        const int center_before = scene._last_evict_center;
        EXPECT_EQ(scene.maybe_evict_around(step.center, step.options), step.due) << step.name;
        EXPECT_EQ(scene._last_evict_center, step.due ? step.center : center_before) << step.name;
        if (step.due) {
            // Exact equality holds because the clock is moved by hand and stands still during the
            // call.
            EXPECT_EQ(scene._last_evict_time, clock.now()) << step.name;
        }
    }
}

TEST(EvictAround, FirstPassIsDueOnANewScene) {
    ManualClock clock;
    RasterProject scene(96, 64);
    // No time has passed and the centre is the playhead itself, so the pass is due just because
    // none has run before.
    EXPECT_TRUE(scene.maybe_evict_around(scene.current_frame));
}

// ---- Pressure and clean-up ---------------------------------------------------

TEST(MemoryPressure, LevelSwitchStoresTheLevelAndCleansUpOnChange) {
    RasterProject scene(96, 64);
    const QString id = scene.layers.front()->id;
    fill_render_caches(scene, id);
    // The name is lowered before it is stored, so the later call with the lower-case name counts
    // as no change.
    EXPECT_TRUE(scene.set_memory_pressure("CRITICAL"));
    EXPECT_EQ(scene.memory_pressure_level, "critical");
    EXPECT_TRUE(render_caches_empty(scene));

    fill_render_caches(scene, id);
    EXPECT_FALSE(scene.set_memory_pressure("critical"));
    EXPECT_FALSE(render_caches_empty(scene)) << "no change cleans nothing";

    struct Case {
        const char* level;
        const char* stored;
        bool changed;
    };
    // The rows run in sequence on one scene, so changed depends on the level the row before left.
    // Unknown, empty and null names all mean normal, which is why the empty one after "high"
    // changes nothing.
    for (const Case& c : {Case{"high", "normal", true}, Case{"", "normal", false},
                          Case{"Constrained", "constrained", true}, Case{nullptr, "normal", true}}) {
        EXPECT_EQ(scene.set_memory_pressure(c.level ? QString(c.level) : QString()), c.changed) << c.stored;
        EXPECT_EQ(scene.memory_pressure_level, c.stored);
    }
    // Back at normal without low-memory mode the clean-up is not aggressive.
    fill_render_caches(scene, id);
    scene.set_memory_pressure("critical");
    // Going to critical emptied the caches, so they are filled again to make the switch back to
    // normal observable.
    fill_render_caches(scene, id);
    scene.set_memory_pressure("normal");
    EXPECT_FALSE(render_caches_empty(scene));
}

TEST(MemoryPressure, CleanupClearsRenderCachesWhenAggressiveLowMemoryOrPressed) {
    struct Case {
        const char* level;
        bool low_memory;
        bool aggressive;
        bool cleared;
    };
    // The first row has none of the three causes and the others have one each, so each is shown to
    // be enough by itself.
    for (const Case& c : {Case{"normal", false, false, false}, Case{"normal", false, true, true},
                          Case{"normal", true, false, true}, Case{"constrained", false, false, true}}) {
        RasterProject scene(96, 64);
        const QString id = scene.layers.front()->id;
        scene.memory_pressure_level = c.level;
        scene.low_memory_mode = c.low_memory;
        // Key 30 is far outside the window around frame 1 at either radius, so it has to go even
        // in the row that keeps the render caches.
        set_keys(scene, id, {1, 30});
        scene.decode(30, id);
        fill_render_caches(scene, id);
        // Without a centre the pass works around the current frame.
        scene.cleanup_memory(std::nullopt, c.aggressive);
        EXPECT_EQ(render_caches_empty(scene), c.cleared) << c.level << c.low_memory << c.aggressive;
        EXPECT_FALSE(scene.decoded.contains({30, id})) << "evicted around the current frame";
    }
}

// ---- Image-cache trims -------------------------------------------------------

TEST(ImageCacheTrim, OldestGoFirstByEntriesAndByRealBytes) {
    RasterProject scene(96, 64);
    scene.memory_pressure_level = "critical";  // filter cache: 2 entries, 24 MiB
    for (int frame = 1; frame <= 3; ++frame) scene.filter_cache.put(filter_key(frame, "a"), filled(4, 4, Qt::red), 64);
    scene._trim_filter_cache();
    EXPECT_FALSE(scene.filter_cache.contains(filter_key(1, "a")));
    EXPECT_EQ(scene.filter_cache.size(), 2u);

    // 2048 x 1600 x 4 bytes = 12.5 MiB each; two exceed 24 MiB even when the
    // recorded byte counts say otherwise.
    scene.filter_cache.clear();
    // Recorded as 0 bytes, so a trim that relied on the cache's own total would see nothing to do.
    scene.filter_cache.put(filter_key(1, "a"), filled(2048, 1600, Qt::red), 0);
    scene.filter_cache.put(filter_key(2, "a"), filled(2048, 1600, Qt::red), 0);
    scene._trim_filter_cache();
    EXPECT_FALSE(scene.filter_cache.contains(filter_key(1, "a")));
    // A single image of 12.5 MiB fits into 24 MiB, so the trim stops after the older one.
    EXPECT_TRUE(scene.filter_cache.contains(filter_key(2, "a")));

    // At critical the limits are 3 text and 2 scene entries, so each cache is filled to one more
    // than it may keep.
    for (int i = 0; i < 4; ++i) scene.text_cache.put(TextCacheKey{"t", i, 1.0, 4, 4}, filled(4, 4, Qt::red), 64);
    scene._trim_text_cache();
    EXPECT_EQ(scene.text_cache.size(), 3u);
    for (int i = 0; i < 3; ++i) scene.scene_cache.put(SceneCacheKey{{qint64(i)}}, filled(4, 4, Qt::red), 64);
    scene._trim_scene_cache();
    EXPECT_EQ(scene.scene_cache.size(), 2u);
    EXPECT_FALSE(scene.scene_cache.contains(SceneCacheKey{{qint64(0)}}));
}

// ---- Off-canvas trim ---------------------------------------------------------

TEST(OffcanvasTrim, CommitsAndEvictsUnprotectedTilesOldestFirst) {
    RasterProject scene(1920, 1080);
    const QString active = scene.layers.front()->id;
    ASSERT_TRUE(scene.add_layer());
    const QString other = scene.layers.back()->id;
    ASSERT_TRUE(scene.add_layer());
    const QString live = scene.layers.back()->id;
    // Set after both layers exist, because adding one changes the active layer.
    scene.active_layer_id = active;
    scene.memory_pressure_level = "critical";  // 512 tiles of 64 KiB fit
    // The list is indexed up to 529 without a check, so the workspace must give at least 530
    // tiles.
    const std::vector<QPoint> positions = scene.offcanvas_tile_coordinates(scene.workspace_rect());

    // Oldest: four painted and one transparent dirty tile of another layer,
    // then two tiles of a live-edited key, then 510 of the active layer.
    for (int i = 0; i < 5; ++i) {
        scene.edit_offcanvas_tile(1, other, positions[i].x(), positions[i].y())
            ->fill(i < 4 ? Qt::blue : Qt::transparent);
        scene.mark_offcanvas_dirty(1, other, positions[i].x(), positions[i].y());
    }
    scene.begin_live_edit(1, live);
    for (int i = 0; i < 2; ++i) scene.edit_offcanvas_tile(1, live, positions[i].x(), positions[i].y());
    for (int i = 0; i < 510; ++i) scene.edit_offcanvas_tile(1, active, positions[i].x(), positions[i].y());
    // 5 + 2 + 510 tiles, which is 5 more than the bytes allow. That matches the unprotected ones
    // exactly, so one tile too few or too many evicted would show.
    ASSERT_EQ(scene.offcanvas_decoded.size(), 517u);

    scene._trim_offcanvas_cache(1);
    EXPECT_EQ(scene.offcanvas_decoded.size(), 512u);
    for (int i = 0; i < 5; ++i) {
        const OffCanvasKey key{1, other, positions[i].x(), positions[i].y()};
        EXPECT_FALSE(scene.offcanvas_decoded.contains(key)) << i;
        EXPECT_FALSE(scene.offcanvas_dirty.count(key)) << i;
        // The fifth tile is fully transparent: its dirty mark goes, but no encoded bytes are kept
        // for it.
        EXPECT_EQ(scene.offcanvas_encoded.count(key) != 0, i < 4) << i;
    }
    EXPECT_IMAGES_EQ(filled(TILE_SIZE, TILE_SIZE, Qt::blue),
                     *scene.decode_offcanvas_tile(1, other, positions[0].x(), positions[0].y()));

    // Protected alone over budget: nothing more leaves.
    for (int i = 510; i < 530; ++i) scene.edit_offcanvas_tile(1, active, positions[i].x(), positions[i].y());
    // The comparison above may have brought this tile back into the cache; it is taken out so that
    // just protected tiles remain, 2 live and 530 active.
    scene.offcanvas_decoded.erase({1, other, positions[0].x(), positions[0].y()});
    scene._trim_offcanvas_cache(1);
    EXPECT_EQ(scene.offcanvas_decoded.size(), 532u);
    scene.end_live_edit(1, live);
}

// ---- Invalidations -----------------------------------------------------------

TEST(Invalidations, TouchFrameAndTouchLayerDropWhatTheyAddress) {
    RasterProject scene(96, 64);
    const QString id = scene.layers.front()->id;
    ASSERT_TRUE(scene.add_layer());
    const QString other = scene.layers.back()->id;
    auto fill = [&] {
        // Clearing first gives each round the same start: 4 filter entries, 4 proxies and 2 text
        // entries.
        scene.filter_cache.clear();
        scene.raster_proxy_cache.clear();
        scene.text_cache.clear();
        for (const QString& layer_id : {id, other}) {
            for (int frame : {4, 5}) {
                scene.filter_cache.put(filter_key(frame, layer_id), filled(2, 2, Qt::red), 16);
                scene.raster_proxy_cache.put(RasterProxyKey{frame, layer_id, 500, 0, 0}, filled(2, 2, Qt::red), 16);
            }
            scene.text_cache.put(TextCacheKey{layer_id, 0, 1.0, 4, 4}, filled(2, 2, Qt::red), 16);
        }
    };

    fill();
    // Indexing yields 0 for a frame that was never touched, so the increase by one can be checked
    // either way.
    const int frame_revision = scene.frame_revisions[{5, id}];
    scene.touch_frame(5, id);
    EXPECT_EQ(scene.frame_revisions.at({5, id}), frame_revision + 1);
    // Touching frame 5 drops the filter results of the whole layer, frame 4 included, while the
    // proxies below go for the touched frame alone.
    EXPECT_FALSE(scene.filter_cache.contains(filter_key(4, id)));
    EXPECT_FALSE(scene.filter_cache.contains(filter_key(5, id)));
    EXPECT_TRUE(scene.filter_cache.contains(filter_key(5, other)));
    EXPECT_FALSE(scene.raster_proxy_cache.contains(RasterProxyKey{5, id, 500, 0, 0}));
    EXPECT_TRUE(scene.raster_proxy_cache.contains(RasterProxyKey{4, id, 500, 0, 0}));
    EXPECT_EQ(scene.text_cache.size(), 2u);

    fill();
    const int revision = scene.layer(id)->revision;
    scene.touch_layer(id);
    EXPECT_EQ(scene.layer(id)->revision, revision + 1);
    // A layer touch ignores frames: each cache loses all entries of this layer and keeps those of
    // the other.
    EXPECT_EQ(scene.filter_cache.size(), 2u);
    EXPECT_EQ(scene.raster_proxy_cache.size(), 2u);
    EXPECT_EQ(scene.text_cache.size(), 1u);
    EXPECT_TRUE(scene.text_cache.contains(TextCacheKey{other, 0, 1.0, 4, 4}));
    // An unknown layer has to be tolerated; the call just has to return.
    scene.touch_layer("layer_nobody");

    struct Case {
        std::optional<int> frame;
        std::optional<QString> layer_id;
        std::size_t left;
    };
    // Each value given narrows what is dropped from the 4 proxies: a frame alone or a layer alone
    // matches 2, both together match 1, and with neither the cache is emptied.
    for (const Case& c : {Case{5, std::nullopt, 2}, Case{std::nullopt, other, 2}, Case{4, other, 3},
                          Case{std::nullopt, std::nullopt, 0}}) {
        fill();
        scene._invalidate_raster_proxy_cache(c.frame, c.layer_id);
        EXPECT_EQ(scene.raster_proxy_cache.size(), c.left);
    }
}

}  // namespace
}  // namespace ov
