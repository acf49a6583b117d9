// Background encodes of dirty keys: the bytes they store, the keys they must
// leave alone, eviction while they run, and saves in between.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "core/layers/helpers.h"
#include "core/layers/raster_project.h"
#include "support/image_assert.h"

namespace ov::test {
namespace {

// Paints a rectangle of the key (made a key first) as an edit leaves it.
void paint(RasterProject& project, int frame, const QString& layer_id, const QRect& rect, const QColor& color) {
    ImageHandle image = project.edit_image(frame, layer_id);
    QPainter painter(image.get());
    painter.fillRect(rect, color);
    painter.end();
    project.mark_dirty(frame, layer_id);
}

// Moves to `frame` as the animator does, making it a key: the key there is
// the one being edited, and the keys left behind get their encodes queued.
void go_to(RasterProject& project, int frame) {
    project.current_frame = frame;
    project.edit_image(frame, project.active_layer_id);
}

// Lets every running encode finish and takes the results. A worker posts its
// word only after its job reads as finished, so waiting for the jobs and then
// draining the event queue could still miss it; the posted word that comes
// later finds nothing left to take.
void deliver(RasterProject& project) {
    project.wait_for_encodes();
    QCoreApplication::sendPostedEvents();
}

class BackgroundEncodes : public ::testing::Test {
protected:
    QString layer_id() const { return project.active_layer_id; }
    FrameKey key(int frame) const { return {frame, project.active_layer_id}; }

    RasterProject project{320, 240};
};

TEST_F(BackgroundEncodes, StoresWhatCommitWouldStoreWithoutARevision) {
    paint(project, 1, layer_id(), QRect(20, 30, 100, 60), QColor(200, 40, 40));
    paint(project, 1, layer_id(), QRect(60, 50, 100, 90), QColor(20, 90, 200, 120));
    const QByteArray expected = png_bytes(*project.decode(1, layer_id()));
    const int revision = project.frame_revisions[key(1)];

    go_to(project, 2);
    ASSERT_EQ(project.pending_encodes().count(key(1)), 1u);
    EXPECT_TRUE(project.dirty.count(key(1))) << "taken before it landed";
    deliver(project);
    EXPECT_FALSE(project.dirty.count(key(1)));
    EXPECT_EQ(project.encoded.get(key(1)), expected);
    EXPECT_EQ(project.frame_revisions[key(1)], revision);
    EXPECT_TRUE(project.pending_encodes().empty());
}

TEST_F(BackgroundEncodes, TheKeyBeingEditedIsNotEncoded) {
    paint(project, 1, layer_id(), QRect(20, 30, 100, 60), QColor(200, 40, 40));
    go_to(project, 1);
    project.evict_around(1);
    EXPECT_TRUE(project.pending_encodes().empty());
    EXPECT_TRUE(project.dirty.count(key(1)));
}

TEST_F(BackgroundEncodes, AKeyPaintedAgainWhileItsEncodeRunsKeepsItsLaterPixels) {
    paint(project, 1, layer_id(), QRect(20, 30, 100, 60), QColor(200, 40, 40));
    go_to(project, 2);
    ASSERT_EQ(project.pending_encodes().count(key(1)), 1u);
    const std::shared_ptr<FrameEncodeJob> first = project.pending_encodes().at(key(1)).job;

    go_to(project, 1);
    paint(project, 1, layer_id(), QRect(150, 100, 60, 60), QColor(20, 160, 60));
    first->wait();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(project.dirty.count(key(1))) << "the older pixels' bytes were taken";

    const QByteArray expected = png_bytes(*project.decode(1, layer_id()));
    go_to(project, 2);
    deliver(project);
    EXPECT_FALSE(project.dirty.count(key(1)));
    EXPECT_EQ(project.encoded.get(key(1)), expected);
}

TEST_F(BackgroundEncodes, KeysGoneWhileTheirEncodeRunsGetNothing) {
    struct Case {
        const char* name;
        std::function<void(RasterProject&, const QString&)> change;
    };
    const Case cases[] = {
        {"cleared", [](RasterProject& p, const QString& id) { p.clear_frame_key(1, id); }},
        {"deleted", [](RasterProject& p, const QString& id) { p.delete_keys({1}, id); }},
        {"layer deleted", [](RasterProject& p, const QString& id) { p.delete_layers({id}); }},
        {"replaced",
         [](RasterProject& p, const QString& id) {
             QImage blue = empty_image(320, 240);
             blue.fill(QColor(0, 0, 255));
             p.set_frame_image(1, id, blue);
         }},
        {"moved", [](RasterProject& p, const QString& id) { p.move_keys({1}, 4, id); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RasterProject scene{320, 240};
        scene.add_layer();  // the one left when the other is deleted
        const QString id = scene.active_layer_id;
        const FrameKey key{1, id};
        paint(scene, 1, id, QRect(20, 30, 100, 60), QColor(200, 40, 40));
        const QImage painted = scene.decode(1, id)->copy();
        go_to(scene, 2);
        ASSERT_EQ(scene.pending_encodes().count(key), 1u);
        const QByteArray kept = [&] {
            c.change(scene, id);
            return scene.encoded.get(key, QByteArray("none"));
        }();
        deliver(scene);
        EXPECT_EQ(scene.encoded.get(key, QByteArray("none")), kept);
        EXPECT_NE(scene.encoded.get(key, QByteArray("none")), png_bytes(painted));
        EXPECT_FALSE(scene.dirty.count(key));
        if (std::string(c.name) == "moved") {
            // The drawing went along, unsaved, and is still whole.
            scene.commit_all();
            EXPECT_IMAGES_EQ(painted, *scene.decode(5, id));
        }
    }
}

TEST(BackgroundEncodesLifetime, AProjectDestroyedWithEncodesRunningWaitsForThemAndHearsNothing) {
    std::vector<std::shared_ptr<FrameEncodeJob>> jobs;
    {
        RasterProject scene{512, 512};
        const QString id = scene.active_layer_id;
        std::mt19937 random(7);
        for (int frame = 1; frame <= 8; ++frame) {
            ImageHandle image = scene.edit_image(frame, id);
            // Noise, so that each encode takes a while.
            for (int y = 0; y < image->height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
                for (int x = 0; x < image->width(); ++x) row[x] = qPremultiply(qRgba(random() & 255, 0, 0, 200));
            }
            scene.mark_dirty(frame, id);
            go_to(scene, frame + 1);
        }
        ASSERT_FALSE(scene.pending_encodes().empty());
        for (const auto& [key, entry] : scene.pending_encodes()) jobs.push_back(entry.job);
    }
    // No encode outlives its project: one still inside the image writer at
    // exit would run while the application is torn down.
    for (const auto& job : jobs) EXPECT_TRUE(job->settled());
    // Word of the finished encodes would reach a destroyed project here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Random edits, frame changes and trims over two layers at every pressure
// level: no unsaved drawing is ever lost, and the decoded cache keeps its budget.
TEST(BackgroundEncodesEviction, NoUnsavedDrawingIsLost) {
    for (const char* level : {"normal", "constrained", "critical"}) {
        SCOPED_TRACE(level);
        // 4 MiB frames: the critical byte budget holds 16 of them.
        RasterProject scene{1024, 1024};
        scene.add_layer();
        const QStringList ids{scene.layers[0]->id, scene.layers[1]->id};
        scene.set_memory_pressure(QString::fromLatin1(level));
        std::map<FrameKey, QColor> expected;
        std::mt19937 random(std::hash<std::string>{}(level));
        for (int step = 0; step < 60; ++step) {
            const int frame = 1 + int(random() % 24);
            const QString& id = ids[random() % 2];
            switch (random() % 5) {
                case 0:
                case 1: {
                    scene.active_layer_id = id;
                    scene.current_frame = frame;
                    const QColor color = QColor::fromHsv(int(random() % 360), 200, 200);
                    paint(scene, frame, id, QRect(0, 0, 1024, 1024), color);
                    expected[FrameKey{frame, id}] = color;
                    break;
                }
                case 2:
                    go_to(scene, frame);
                    break;
                case 3:
                    scene.evict_around(frame);
                    break;
                default:
                    QCoreApplication::sendPostedEvents();
                    break;
            }
            const RasterProject::CacheBudgets budgets = scene.cache_budgets();
            // Only the protected keys may hold the cache over its budget.
            EXPECT_LE(scene.decoded.bytes(), budgets.decoded_bytes + 2 * 1024 * 1024 * 4);
            for (const FrameKey& key : scene.dirty) {
                EXPECT_TRUE(scene.decoded.contains(key) || scene._evicted_encode_image(key))
                    << "step " << step << ": frame " << key.frame << " lost its unsaved image";
            }
            for (const auto& [key, color] : expected) {
                if (scene.dirty.count(key) == 0) {
                    EXPECT_FALSE(scene.encoded.get(key).isEmpty()) << "step " << step << ": frame " << key.frame;
                }
            }
        }
        scene.commit_all();
        EXPECT_EQ(scene.pending_encode_count(), 0);
        for (const auto& [key, color] : expected) {
            EXPECT_EQ(scene.decode(key.frame, key.layer_id)->pixel(1000, 1000), color.rgba())
                << "frame " << key.frame;
        }
    }
}

TEST(BackgroundEncodesSave, ASaveDuringPendingEncodesWritesWhatAQuietSaveWrites) {
    TempDir dir;
    auto draw = [](RasterProject& scene) {
        scene.add_layer();
        for (const auto& layer : scene.layers) {
            scene.active_layer_id = layer->id;
            for (int frame = 1; frame <= 8; ++frame) {
                scene.current_frame = frame;
                paint(scene, frame, layer->id, QRect(frame * 20, 10, 40, 200), QColor(20 * frame, 80, 160));
            }
        }
        go_to(scene, 9);
    };
    RasterProject busy{640, 480};
    draw(busy);
    ASSERT_GT(busy.pending_encode_count(), 0);
    busy.save(dir.file(QStringLiteral("busy.ombrevale2d")));
    EXPECT_EQ(busy.pending_encode_count(), 0);

    RasterProject quiet{640, 480};
    quiet.background_encodes = false;
    draw(quiet);
    quiet.save(dir.file(QStringLiteral("quiet.ombrevale2d")));

    const auto a = RasterProject::load(dir.file(QStringLiteral("busy.ombrevale2d")));
    const auto b = RasterProject::load(dir.file(QStringLiteral("quiet.ombrevale2d")));
    ASSERT_EQ(a->encoded.keys().size(), b->encoded.keys().size());
    for (std::size_t i = 0; i < a->layers.size(); ++i) {
        for (int frame = 1; frame <= 8; ++frame) {
            SCOPED_TRACE(frame);
            EXPECT_IMAGES_EQ(*b->decode(frame, b->layers[i]->id), *a->decode(frame, a->layers[i]->id));
        }
    }
}

}  // namespace
}  // namespace ov::test
