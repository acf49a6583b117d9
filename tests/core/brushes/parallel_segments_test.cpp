// Segments painted in row bands on the pool equal the same segments painted
// by one thread, byte for byte, for every kind, size and position.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/brushes/tile_undo.h"
#include "core/layers/helpers.h"
#include "core/parallel_bands.h"
#include "core/tablet/tablet_sample.h"
#include "support/image_assert.h"

namespace ov {
namespace {

constexpr int W = 300;
constexpr int H = 260;
constexpr int THREADS = 6;

TabletSample pen(double pressure) {
    TabletSample s;
    s.pressure = pressure;
    s.tilt_amount = 0.15;
    s.device = QStringLiteral("tablet");
    return s;
}

// Colour that varies with position, opaque, half-transparent and empty
// stripes: alpha lock, erasers and the sampling kinds all meet every case.
QImage fixture() {
    QImage image(W, H, argb32());
    for (int y = 0; y < H; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < W; ++x) {
            const int band = (x / 23 + y / 17) % 3;
            const int alpha = band == 0 ? 255 : band == 1 ? 120 : 0;
            row[x] = qPremultiply(qRgba((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256, alpha));
        }
    }
    return image;
}

QString empty_assets() {
    static QTemporaryDir dir;
    return dir.path();
}

struct Kind {
    const char* name;
    const char* preset;
};
// line, soft line, eraser, shaped tips, stamp, textured (dry and wet), blend, smudge.
constexpr std::array<Kind, 11> KINDS{{{"line", "Round Brush"},
                                      {"soft", "Soft Round"},
                                      {"eraser", "Studio Eraser"},
                                      {"soft_eraser", "Soft Eraser"},
                                      {"square_tip", "Square Brush"},
                                      {"star_tip", "Star Brush"},
                                      {"stamp", "Star Stamp"},
                                      {"textured", "Sketch Pencil"},
                                      {"wet_texture", "Watercolour Wash"},
                                      {"blend", "Soft Colour Blender"},
                                      {"smudge", "Smudge Blender"}}};
constexpr std::array<int, 6> SIZES{2, 31, 33, 64, 256, 1024};

// Where the short stroke runs: across the middle (and so across band
// borders), along each edge, and off the image's corner.
struct Place {
    const char* name;
    QPointF start;
    QPointF step;
};
constexpr std::array<Place, 5> PLACES{{{"middle", {140.3, 121.7}, {6.2, 3.1}},
                                       {"top_edge", {90.5, 2.5}, {7.0, 0.5}},
                                       {"bottom_edge", {200.25, 257.75}, {-5.5, 1.0}},
                                       {"left_edge", {1.0, 60.0}, {0.5, 9.0}},
                                       {"off_corner", {-12.0, 270.0}, {8.0, -6.0}}}};

enum class Variant { Plain, AlphaLock, ClipPath, SharedPainter, Rotated };
constexpr std::array<Variant, 5> VARIANTS{Variant::Plain, Variant::AlphaLock, Variant::ClipPath, Variant::SharedPainter,
                                          Variant::Rotated};
const char* variant_name(Variant v) {
    switch (v) {
        case Variant::Plain:
            return "plain";
        case Variant::AlphaLock:
            return "alpha_lock";
        case Variant::ClipPath:
            return "clip_path";
        case Variant::SharedPainter:
            return "shared_painter";
        case Variant::Rotated:
            return "rotated_scattered";
    }
    return "";
}

struct Case {
    int kind;
    int size;
    int place;
    Variant variant;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (int k = 0; k < static_cast<int>(KINDS.size()); ++k) {
        for (int size : SIZES) {
            for (int p = 0; p < static_cast<int>(PLACES.size()); ++p) {
                for (Variant v : VARIANTS) cases.push_back({k, size, p, v});
            }
        }
    }
    return cases;
}

struct Painted {
    QImage image;
    std::vector<QRectF> dirty;
    std::optional<QColor> mix;
    std::optional<QColor> smudge;
};

// Scattered, turned and size-jittered dabs and textures.
void scatter_and_turn(BrushEngine& engine) {
    DynamicsOptions dynamics;
    dynamics.scatter = 0.4;
    dynamics.rotation_jitter = 70.0;
    engine.set_dynamics(dynamics);
    AdvancedDynamicsOptions advanced;
    advanced.texture_rotation = 35.0;
    advanced.size_jitter = 0.3;
    engine.set_advanced_dynamics(advanced);
}

// An engine with a kind's preset, scattered and turned for that variant.
BrushEngine variant_engine(int kind, int size, const QColor& color, Variant variant) {
    BrushEngine engine(empty_assets());
    engine.set_preset(QString::fromLatin1(KINDS[kind].preset));
    engine.set_size(size);
    engine.set_color(color);
    if (variant == Variant::Rotated) scatter_and_turn(engine);
    return engine;
}

// The caller's own painter on the image, for that variant.
void open_shared_painter(std::optional<QPainter>& shared, QImage& image, Variant variant) {
    if (variant != Variant::SharedPainter) return;
    shared.emplace(&image);
    shared->setRenderHint(QPainter::Antialiasing, true);
}

// Ends the stroke, keeping its state first.
void end_stroke(BrushEngine& engine, Painted& out) {
    out.mix = engine.stroke_mix_color();
    out.smudge = engine.stroke_smudge_color();
    engine.end_stroke();
}

// Four segments of one stroke, a dot among them, then the stroke's state.
Painted paint_stroke(const Case& c, int threads) {
    const BandThreadsScope scope(threads);
    BrushEngine engine = variant_engine(c.kind, c.size, QColor(30, 90, 200, 230), c.variant);
    QPainterPath clip;
    clip.addEllipse(QPointF(150.4, 130.6), 120.3, 90.2);
    clip.addRect(QRectF(0, 0, 40, 40));

    Painted out{fixture(), {}, {}, {}};
    const Place& place = PLACES[c.place];
    std::optional<QPainter> shared;
    open_shared_painter(shared, out.image, c.variant);
    SegmentOptions options;
    options.alpha_locked = c.variant == Variant::AlphaLock;
    options.clip_path = c.variant == Variant::ClipPath ? &clip : nullptr;
    options.painter = shared ? &*shared : nullptr;
    NoOpUndo undo;

    engine.begin_stroke(out.image, place.start);
    QPointF at = place.start;
    const double pressures[] = {0.9, 0.55, 1.0, 0.7};
    for (int i = 0; i < 4; ++i) {
        const QPointF next = i == 2 ? at + QPointF(0.02, 0.02) : at + place.step * (i + 1);
        out.dirty.push_back(engine.render_segment(out.image, at, next, pen(pressures[i]), &undo, options));
        at = next;
    }
    end_stroke(engine, out);
    return out;
}

// The pixels, rectangles and stroke state of two ways of painting agree;
// `paints` when the reference must have changed the fixture.
void expect_same_paint(const Painted& one, const Painted& other, bool paints) {
    ASSERT_IMAGES_EQ(one.image, other.image);
    EXPECT_EQ(one.dirty, other.dirty);
    EXPECT_EQ(one.mix, other.mix);
    EXPECT_EQ(one.smudge, other.smudge);
    if (paints) {
        EXPECT_NE(one.image, fixture());
    }
}

class ParallelSegments : public ::testing::TestWithParam<Case> {};

TEST_P(ParallelSegments, BandsEqualOneThread) {
    // The stroke painted something, so the comparison shows the bands' work.
    const bool paints = GetParam().size >= 31 && GetParam().place == 0 && GetParam().variant != Variant::AlphaLock;
    expect_same_paint(paint_stroke(GetParam(), 1), paint_stroke(GetParam(), THREADS), paints);
}

INSTANTIATE_TEST_SUITE_P(KindsSizesPlaces, ParallelSegments, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(KINDS[c.kind].name) + "_" + std::to_string(c.size) + "_" +
                                    PLACES[c.place].name + "_" + variant_name(c.variant);
                         });

// A shared painter the segment cannot stand in for (a transform of the
// caller's own) is painted through, as before.
TEST(ParallelSegmentsSharedPainter, TransformedPainterPaintsThroughIt) {
    auto paint = [](int threads) {
        const BandThreadsScope scope(threads);
        BrushEngine engine(empty_assets());
        engine.set_preset(QStringLiteral("Round Brush"));
        engine.set_size(120);
        QImage image = fixture();
        QPainter painter(&image);
        painter.translate(10.0, -7.0);
        painter.setClipRect(QRect(20, 20, 200, 200));
        SegmentOptions options;
        options.painter = &painter;
        NoOpUndo undo;
        engine.render_segment(image, {100.5, 100.5}, {130.0, 110.0}, pen(0.8), &undo, options);
        painter.end();
        return image;
    };
    const QImage one = paint(1);
    EXPECT_IMAGES_EQ(one, paint(THREADS));
    EXPECT_NE(one, fixture());
}

// ---- Batches ------------------------------------------------------------------

// Eight radial copies of a short stroke queued in one batch, against the same
// copies painted one by one on one thread. Near the centre the copies all
// overlap; on the ring the thin ones stand apart; at the rim they cross the
// image's edges.
struct BatchCase {
    int kind;
    int size;
    int place;
    Variant variant;
};
constexpr std::array<int, 4> BATCH_SIZES{2, 33, 64, 256};
constexpr std::array<Place, 3> BATCH_PLACES{{{"centre", {152.3, 131.7}, {6.2, 3.1}},
                                             {"ring", {221.5, 140.25}, {1.5, 5.0}},
                                             {"rim", {291.0, 128.5}, {2.0, -4.5}}}};
constexpr std::array<Variant, 5> BATCH_VARIANTS{Variant::Plain, Variant::AlphaLock, Variant::ClipPath,
                                                Variant::SharedPainter, Variant::Rotated};

std::vector<BatchCase> batch_cases() {
    std::vector<BatchCase> cases;
    for (int k = 0; k < static_cast<int>(KINDS.size()); ++k) {
        for (int size : BATCH_SIZES) {
            for (int p = 0; p < static_cast<int>(BATCH_PLACES.size()); ++p) {
                for (Variant v : BATCH_VARIANTS) cases.push_back({k, size, p, v});
            }
        }
    }
    return cases;
}

Painted paint_copies(const BatchCase& c, int threads, bool batched) {
    const BandThreadsScope scope(threads);
    BrushEngine engine = variant_engine(c.kind, c.size, QColor(200, 40, 90, 210), c.variant);
    QPainterPath clip;
    clip.addEllipse(QPointF(150.4, 130.6), 110.3, 80.2);
    clip.addRect(QRectF(262.5, 96.0, 50.0, 70.0));  // reaches the rim copies

    Painted out{fixture(), {}, {}, {}};
    std::optional<QPainter> shared;
    open_shared_painter(shared, out.image, c.variant);
    std::vector<QTransform> copies;
    const QPointF centre(150.0, 130.0);
    for (int k = 0; k < 8; ++k) {
        copies.push_back(
            QTransform().translate(centre.x(), centre.y()).rotate(45.0 * k).translate(-centre.x(), -centre.y()));
    }
    std::vector<QPainterPath> clips;
    for (const QTransform& t : copies) clips.push_back(t.map(clip));
    NoOpUndo undo;

    const Place& place = BATCH_PLACES[c.place];
    engine.begin_stroke(out.image, place.start);
    std::optional<SegmentBatchScope> batch;
    if (batched) batch.emplace(engine);
    QPointF at = place.start;
    const double pressures[] = {0.9, 0.55, 1.0, 0.7};
    for (int i = 0; i < 4; ++i) {
        const QPointF next = at + place.step * (i + 1);
        for (std::size_t k = 0; k < copies.size(); ++k) {
            SegmentOptions options;
            options.alpha_locked = c.variant == Variant::AlphaLock;
            options.clip_path = c.variant == Variant::ClipPath ? &clips[k] : nullptr;
            options.painter = shared ? &*shared : nullptr;
            out.dirty.push_back(engine.render_segment(out.image, copies[k].map(at), copies[k].map(next),
                                                      pen(pressures[i]), &undo, options));
        }
        at = next;
    }
    if (batch) batch->finish();
    end_stroke(engine, out);
    return out;
}

class ParallelSegmentBatches : public ::testing::TestWithParam<BatchCase> {};

TEST_P(ParallelSegmentBatches, BatchEqualsCopiesPaintedOneByOne) {
    const bool paints = GetParam().size >= 33 && GetParam().variant != Variant::AlphaLock;
    expect_same_paint(paint_copies(GetParam(), 1, false), paint_copies(GetParam(), THREADS, true), paints);
}

INSTANTIATE_TEST_SUITE_P(KindsSizesPlaces, ParallelSegmentBatches, ::testing::ValuesIn(batch_cases()),
                         [](const ::testing::TestParamInfo<BatchCase>& info) {
                             const BatchCase& c = info.param;
                             return std::string(KINDS[c.kind].name) + "_" + std::to_string(c.size) + "_" +
                                    BATCH_PLACES[c.place].name + "_" + variant_name(c.variant);
                         });

// A whole stroke queued in one batch: its segments chain into one group
// taller than any segment, split in more bands than one segment gets, with
// edges where the segments crowd; against the stroke painted segment by
// segment on one thread.
struct StrokeBatchCase {
    int kind;
    int size;
    int path;
    Variant variant;
    int threads;
};
// Down the image in a curve; and back and forth, so that rows are painted by
// many segments in one place and few in another.
constexpr std::array<const char*, 2> STROKE_PATHS{"curve", "zigzag"};
constexpr std::array<int, 3> STROKE_SIZES{33, 64, 256};

std::vector<StrokeBatchCase> stroke_batch_cases() {
    std::vector<StrokeBatchCase> cases;
    for (int k = 0; k < static_cast<int>(KINDS.size()); ++k) {
        for (int size : STROKE_SIZES) {
            for (int p = 0; p < static_cast<int>(STROKE_PATHS.size()); ++p) {
                for (Variant v : BATCH_VARIANTS) {
                    for (int threads : {THREADS, MAX_BAND_THREADS}) cases.push_back({k, size, p, v, threads});
                }
            }
        }
    }
    return cases;
}

std::vector<QPointF> stroke_points(int path) {
    std::vector<QPointF> points;
    for (int i = 0; i <= 30; ++i) {
        if (path == 0) {
            points.emplace_back(60.25 + 170.0 * std::sin(i / 19.0), -20.5 + 9.75 * i);
        } else {
            // Three passes over the upper rows, then a run to the bottom.
            const double t = i < 21 ? std::abs(std::fmod(i / 7.0, 2.0) - 1.0) : 0.0;
            points.emplace_back(30.5 + 8.5 * i, i < 21 ? 40.25 + 60.0 * t : 40.25 + 11.0 * (i - 20));
        }
    }
    return points;
}

Painted paint_stroke_batch(const StrokeBatchCase& c, int threads, bool batched) {
    const BandThreadsScope scope(threads);
    BrushEngine engine = variant_engine(c.kind, c.size, QColor(40, 160, 90, 190), c.variant);
    QPainterPath clip;
    clip.addEllipse(QPointF(140.4, 120.6), 100.3, 110.2);

    Painted out{fixture(), {}, {}, {}};
    std::optional<QPainter> shared;
    open_shared_painter(shared, out.image, c.variant);
    SegmentOptions options;
    options.alpha_locked = c.variant == Variant::AlphaLock;
    options.clip_path = c.variant == Variant::ClipPath ? &clip : nullptr;
    options.painter = shared ? &*shared : nullptr;
    NoOpUndo undo;

    const std::vector<QPointF> points = stroke_points(c.path);
    engine.begin_stroke(out.image, points.front());
    std::optional<SegmentBatchScope> batch;
    if (batched) batch.emplace(engine);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double pressure = 0.6 + 0.4 * std::sin(static_cast<double>(i) / 4.0);
        out.dirty.push_back(engine.render_segment(out.image, points[i], points[i + 1], pen(pressure), &undo, options));
    }
    if (batch) batch->finish();
    end_stroke(engine, out);
    return out;
}

class ParallelStrokeBatches : public ::testing::TestWithParam<StrokeBatchCase> {};

TEST_P(ParallelStrokeBatches, StrokeInOneBatchEqualsOneThread) {
    const bool paints = GetParam().variant != Variant::AlphaLock;
    expect_same_paint(paint_stroke_batch(GetParam(), 1, false),
                      paint_stroke_batch(GetParam(), GetParam().threads, true), paints);
}

INSTANTIATE_TEST_SUITE_P(KindsSizesPaths, ParallelStrokeBatches, ::testing::ValuesIn(stroke_batch_cases()),
                         [](const ::testing::TestParamInfo<StrokeBatchCase>& info) {
                             const StrokeBatchCase& c = info.param;
                             return std::string(KINDS[c.kind].name) + "_" + std::to_string(c.size) + "_" +
                                    STROKE_PATHS[c.path] + "_" + variant_name(c.variant) + "_" +
                                    std::to_string(c.threads) + "_threads";
                         });

TEST(ParallelSegmentBatches, DroppedBatchPaintsNothing) {
    BrushEngine engine(empty_assets());
    engine.set_preset(QStringLiteral("Round Brush"));
    engine.set_size(64);
    QImage image = fixture();
    NoOpUndo undo;
    engine.begin_stroke(image, QPointF(100, 100));
    {
        SegmentBatchScope batch(engine);
        const QRectF dirty = engine.render_segment(image, QPointF(100, 100), QPointF(140, 120), pen(0.8), &undo);
        EXPECT_FALSE(dirty.isEmpty());
    }
    EXPECT_EQ(image, fixture());
    // A later segment outside any batch paints at once.
    engine.render_segment(image, QPointF(100, 100), QPointF(140, 120), pen(0.8), &undo);
    EXPECT_NE(image, fixture());
}

}  // namespace
}  // namespace ov
