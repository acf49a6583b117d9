// The undo history's costs that users feel: recording an edit (the byte
// estimate and the trim), the signature and snapshot every timing edit takes,
// comparing snapshots, and a design transaction over many layers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "bench_support.h"
#include "core/design_studio/design_snapshot.h"
#include "core/layers/raster_project.h"
#include "ui/main_window/main_window.h"

namespace {

// A window never shown, with its store in a temporary folder.
struct BenchWindow {
    BenchWindow() {
        ov::bench::use_user_folders_in(dir.path());
        window = std::make_unique<ov::MainWindow>();
    }
    ~BenchWindow() {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QTemporaryDir dir;
    std::unique_ptr<ov::MainWindow> window;
};

// Small PNG-like bytes: a scene's stored keys, distinct per key.
QByteArray key_bytes(int frame, int layer) {
    QByteArray bytes(96, '\0');
    bytes[0] = char(frame & 0xff);
    bytes[1] = char(layer & 0xff);
    bytes[2] = char((frame >> 8) & 0xff);
    return bytes;
}

// `layers` raster layers with `keys` in-memory keys each.
std::unique_ptr<ov::RasterProject> keyed_scene(int layers, int keys, int width = 1920, int height = 1080) {
    auto project = std::make_unique<ov::RasterProject>(width, height);
    project->background_encodes = false;
    while (static_cast<int>(project->layers.size()) < layers) project->add_layer();
    project->set_frame_range(1, keys);
    for (int l = 0; l < layers; ++l) {
        const QString id = project->layers[static_cast<std::size_t>(l)]->id;
        for (int frame = 1; frame <= keys; ++frame) {
            project->set_frame_encoded(frame, id, key_bytes(frame, l), ov::FrameEncodedOptions{.defer_touch = true});
        }
        project->finalize_frame_batch(id);
    }
    project->current_frame = 1;
    return project;
}

// The changed tiles of one long stroke across a 4096 x 4096 drawing: a
// band of tiles along the diagonal, before and after each.
ov::HistoryCommand stroke_entry() {
    ov::RasterStep step;
    step.frame = 1;
    for (int i = 0; i < 32; ++i) {
        for (int band = 0; band < 2 && i + band < 32; ++band) {
            QImage before(128, 128, QImage::Format_ARGB32_Premultiplied);
            before.fill(Qt::transparent);
            QImage after(128, 128, QImage::Format_ARGB32_Premultiplied);
            after.fill(Qt::black);
            step.before.insert_or_assign(QPoint(i + band, i), before);
            step.after.insert_or_assign(QPoint(i + band, i), after);
        }
    }
    ov::HistoryCommand entry;
    entry.step = step;
    return entry;
}

void BM_PushUndoRasterStroke4096(benchmark::State& state) {
    BenchWindow bench;
    ov::MainWindow& window = *bench.window;
    window._replace_project(std::make_unique<ov::RasterProject>(4096, 4096));
    ov::HistoryCommand entry = stroke_entry();
    entry.raster()->layer = window.project->active_layer_id;
    // A full list, so every push also trims.
    for (int i = 0; i < 130; ++i) window._push_undo(entry);
    for (auto _ : state) {
        window._push_undo(entry);
        benchmark::DoNotOptimize(window.undo_stack.back().estimated_bytes);
    }
    state.counters["tiles"] = static_cast<double>(entry.raster()->before.size());
    state.counters["entries"] = static_cast<double>(window.undo_stack.size());
}
BENCHMARK(BM_PushUndoRasterStroke4096)->Unit(benchmark::kMicrosecond);

void BM_PushUndoTimeline3x2000(benchmark::State& state) {
    BenchWindow bench;
    ov::MainWindow& window = *bench.window;
    window._replace_project(keyed_scene(3, 2000));
    ov::RasterProject& project = *window.project;
    auto before = std::make_shared<const ov::TimelineSnapshot>(project.snapshot_timeline_state());
    project.current_frame = 2;
    auto after = std::make_shared<const ov::TimelineSnapshot>(project.snapshot_timeline_state());
    ov::HistoryCommand entry;
    entry.step = ov::TimelineStep{2, before, after};
    for (int i = 0; i < 130; ++i) window._push_undo(entry);
    for (auto _ : state) {
        window._push_undo(entry);
        benchmark::DoNotOptimize(window.undo_stack.back().estimated_bytes);
    }
    state.counters["keys"] = 3 * 2000;
    state.counters["estimate_bytes"] = static_cast<double>(window.undo_stack.back().estimated_bytes.value_or(0));
}
BENCHMARK(BM_PushUndoTimeline3x2000)->Unit(benchmark::kMicrosecond);

// The first signature and snapshot of a freshly built scene, which build the
// indexes the later ones share, in milliseconds.
double first_signature_and_snapshot_ms(ov::RasterProject& project) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(project.timeline_state_signature());
    benchmark::DoNotOptimize(project.snapshot_timeline_state());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What every timing edit takes before it runs: the signature and a snapshot,
// the previous edit's having been taken.
void signature_and_snapshot(benchmark::State& state, int layers, int keys) {
    auto project = keyed_scene(layers, keys, 640, 360);
    state.counters["first_ms"] = first_signature_and_snapshot_ms(*project);
    for (auto _ : state) {
        benchmark::DoNotOptimize(project->timeline_state_signature());
        benchmark::DoNotOptimize(project->snapshot_timeline_state());
    }
    state.counters["keys"] = static_cast<double>(layers) * keys;
}
void BM_SignatureAndSnapshot128x5000(benchmark::State& state) { signature_and_snapshot(state, 128, 5000); }
BENCHMARK(BM_SignatureAndSnapshot128x5000)->Unit(benchmark::kMillisecond);
void BM_SignatureAndSnapshot8x500(benchmark::State& state) { signature_and_snapshot(state, 8, 500); }
BENCHMARK(BM_SignatureAndSnapshot8x500)->Unit(benchmark::kMillisecond);

// The scene saved once per run, for the benchmarks that open it.
const QString& saved_scene(int layers, int keys) {
    static QTemporaryDir dir;
    static std::map<std::pair<int, int>, QString> paths;
    QString& path = paths[{layers, keys}];
    if (path.isEmpty()) {
        path = dir.filePath(QStringLiteral("scene_%1x%2.ovproj").arg(layers).arg(keys));
        keyed_scene(layers, keys, 640, 360)->save(path);
    }
    return path;
}

// The first timing edit after a project opens: its signature and snapshot.
void first_signature_after_load(benchmark::State& state, int layers, int keys) {
    const QString& path = saved_scene(layers, keys);
    double load_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto start = std::chrono::steady_clock::now();
        auto project = ov::RasterProject::load(path);
        load_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.ResumeTiming();
        benchmark::DoNotOptimize(project->timeline_state_signature());
        benchmark::DoNotOptimize(project->snapshot_timeline_state());
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.counters["load_ms"] = load_ms / static_cast<double>(state.iterations());
    state.counters["keys"] = static_cast<double>(layers) * keys;
}
void BM_FirstSignatureAfterLoad128x5000(benchmark::State& state) { first_signature_after_load(state, 128, 5000); }
BENCHMARK(BM_FirstSignatureAfterLoad128x5000)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_FirstSignatureAfterLoad8x500(benchmark::State& state) { first_signature_after_load(state, 8, 500); }
BENCHMARK(BM_FirstSignatureAfterLoad8x500)->Unit(benchmark::kMillisecond)->Iterations(50);

// Undo of a timing edit: the restore of the snapshot taken before a key of
// one layer moved, and the signature and snapshot the next edit takes.
void restore_after_timing_edit(benchmark::State& state, int layers, int keys) {
    auto project = keyed_scene(layers, keys, 640, 360);
    const QString id = project->layers[static_cast<std::size_t>(layers / 2)]->id;
    const int frame = keys / 2;
    project->clear_frame_key(frame + 1, id);
    benchmark::DoNotOptimize(project->timeline_state_signature());
    const ov::TimelineSnapshot before = project->snapshot_timeline_state();
    double next_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        if (project->move_keys({frame}, 1, id).empty()) state.SkipWithError("the key did not move");
        benchmark::DoNotOptimize(project->timeline_state_signature());
        benchmark::DoNotOptimize(project->snapshot_timeline_state());
        state.ResumeTiming();
        project->restore_timeline_state(before);
        state.PauseTiming();
        next_ms += first_signature_and_snapshot_ms(*project);
        state.ResumeTiming();
    }
    state.counters["next_edit_ms"] = next_ms / static_cast<double>(state.iterations());
    state.counters["keys"] = static_cast<double>(layers) * keys;
}
void BM_RestoreAfterTimingEdit128x5000(benchmark::State& state) { restore_after_timing_edit(state, 128, 5000); }
BENCHMARK(BM_RestoreAfterTimingEdit128x5000)->Unit(benchmark::kMillisecond);
void BM_RestoreAfterTimingEdit8x500(benchmark::State& state) { restore_after_timing_edit(state, 8, 500); }
BENCHMARK(BM_RestoreAfterTimingEdit8x500)->Unit(benchmark::kMillisecond);

// The same work done the way it was before the per-layer indexes: one walk
// over the frame revisions, the dirty and the nonempty sets for the
// signature, and a copy of the whole ordered store for the snapshot.
void old_signature_and_snapshot(benchmark::State& state, int layers, int keys) {
    auto project = keyed_scene(layers, keys, 640, 360);
    using PlainKey = std::pair<int, QString>;
    const std::set<ov::FrameKey>& dirty = project->dirty;
    const std::set<ov::FrameKey>& nonempty = project->nonempty;
    auto walk = [](const std::set<ov::FrameKey>& set, const std::vector<ov::FrameKey>& last) {
        auto it = set.begin();
        std::size_t same = 0;
        while (same < last.size() && it != set.end() && *it == last[same]) {
            ++it;
            ++same;
        }
        return same;
    };
    const std::vector<ov::FrameKey> dirty_list(dirty.begin(), dirty.end());
    const std::vector<ov::FrameKey> nonempty_list(nonempty.begin(), nonempty.end());
    ov::OrderedMap<PlainKey, QByteArray> plain;
    for (const auto& [key, bytes] : project->encoded.memory()) plain.insert_or_assign({key.frame, key.layer_id}, bytes);
    for (auto _ : state) {
        std::vector<std::pair<QString, std::vector<std::pair<int, int>>>> signature;
        QHash<QString, std::size_t> slot;
        for (const auto& [id, set] : project->keys) {
            std::vector<std::pair<int, int>> frames;
            for (int frame : project->_sorted_layer_keys(id)) frames.emplace_back(frame, 0);
            slot.insert(id, signature.size());
            signature.emplace_back(id, std::move(frames));
        }
        for (const auto& [key, revision] : project->frame_revisions) {
            auto& frames = signature[slot.value(key.layer_id)].second;
            auto it = std::lower_bound(frames.begin(), frames.end(), key.frame,
                                       [](const std::pair<int, int>& e, int f) { return e.first < f; });
            if (it != frames.end() && it->first == key.frame) it->second = revision;
        }
        benchmark::DoNotOptimize(signature);
        benchmark::DoNotOptimize(walk(dirty, dirty_list));
        benchmark::DoNotOptimize(walk(nonempty, nonempty_list));
        std::map<QString, std::vector<int>> key_lists;
        for (const auto& [id, set] : project->keys) key_lists[id] = project->_sorted_layer_keys(id);
        benchmark::DoNotOptimize(key_lists);
        ov::OrderedMap<PlainKey, QByteArray> copy = plain;
        benchmark::DoNotOptimize(copy);
        benchmark::DoNotOptimize(walk(nonempty, nonempty_list));
        std::vector<ov::FrameKey> marks = nonempty_list;
        benchmark::DoNotOptimize(marks);
    }
    state.counters["keys"] = static_cast<double>(layers) * keys;
    state.SetLabel("old path");
}
void BM_SignatureAndSnapshotOld128x5000(benchmark::State& state) { old_signature_and_snapshot(state, 128, 5000); }
BENCHMARK(BM_SignatureAndSnapshotOld128x5000)->Unit(benchmark::kMillisecond);
void BM_SignatureAndSnapshotOld8x500(benchmark::State& state) { old_signature_and_snapshot(state, 8, 500); }
BENCHMARK(BM_SignatureAndSnapshotOld8x500)->Unit(benchmark::kMillisecond);

// A whole timing edit as the window runs it on one layer of the scene: the
// signature and snapshot before, a key moved by one frame (back and forth
// from one run to the next), and the signature and snapshot after.
void timing_edit(benchmark::State& state, int layers, int keys) {
    auto project = keyed_scene(layers, keys, 640, 360);
    const QString id = project->layers[static_cast<std::size_t>(layers / 2)]->id;
    // A gap to move a key into and out of.
    int frame = keys / 2;
    project->clear_frame_key(frame + 1, id);
    state.counters["first_ms"] = first_signature_and_snapshot_ms(*project);
    int delta = 1;
    for (auto _ : state) {
        const ov::TimelineSignature before = project->timeline_state_signature();
        auto snapshot = std::make_shared<const ov::TimelineSnapshot>(project->snapshot_timeline_state());
        if (project->move_keys({frame}, delta, id).empty()) state.SkipWithError("the key did not move");
        frame += delta;
        delta = -delta;
        benchmark::DoNotOptimize(project->timeline_state_signature() == before);
        benchmark::DoNotOptimize(project->snapshot_timeline_state());
    }
    state.counters["keys"] = static_cast<double>(layers) * keys;
}
void BM_TimingEdit128x5000(benchmark::State& state) { timing_edit(state, 128, 5000); }
BENCHMARK(BM_TimingEdit128x5000)->Unit(benchmark::kMillisecond);
void BM_TimingEdit8x500(benchmark::State& state) { timing_edit(state, 8, 500); }
BENCHMARK(BM_TimingEdit8x500)->Unit(benchmark::kMillisecond);

void BM_TimelineSignature128x5000(benchmark::State& state) {
    auto project = keyed_scene(128, 5000, 640, 360);
    for (auto _ : state) benchmark::DoNotOptimize(project->timeline_state_signature());
    state.counters["keys"] = 128.0 * 5000.0;
}
BENCHMARK(BM_TimelineSignature128x5000)->Unit(benchmark::kMillisecond);

void BM_TimelineSnapshot128x5000(benchmark::State& state) {
    auto project = keyed_scene(128, 5000, 640, 360);
    for (auto _ : state) benchmark::DoNotOptimize(project->snapshot_timeline_state());
    state.counters["keys"] = 128.0 * 5000.0;
}
BENCHMARK(BM_TimelineSnapshot128x5000)->Unit(benchmark::kMillisecond);

// Two snapshots of one unchanged scene: equal without reading a stored byte.
void BM_CompareSnapshots128x5000(benchmark::State& state) {
    auto project = keyed_scene(128, 5000, 640, 360);
    const ov::TimelineSnapshot a = project->snapshot_timeline_state();
    const ov::TimelineSnapshot b = project->snapshot_timeline_state();
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
    state.counters["keys"] = 128.0 * 5000.0;
}
BENCHMARK(BM_CompareSnapshots128x5000)->Unit(benchmark::kMillisecond);

// One design edit over a keyed scene: two snapshots, the comparison, the push
// and the refresh of the views. Arguments: layers, keys per layer, and whether
// the edit changes the palette (1) or nothing (0).
void BM_DesignTransaction64Layers(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    const int keys = static_cast<int>(state.range(1));
    const bool changes = state.range(2) != 0;
    BenchWindow bench;
    ov::MainWindow& window = *bench.window;
    window._replace_project(keyed_scene(layers, keys));
    ov::RasterProject& project = *window.project;
    int round = 0;
    for (auto _ : state) {
        ++round;
        window._design_transaction(QStringLiteral("apply brand palette"), [&] {
            if (!changes) return;
            project.project_palette =
                QStringList{QStringLiteral("#FF%1").arg(round % 0xFFFFFF, 6, 16, QLatin1Char('0'))};
        });
    }
    state.counters["layers"] = layers;
    state.counters["keys"] = static_cast<double>(layers) * keys;
    state.SetLabel(changes ? "palette edit" : "no-op");
}
BENCHMARK(BM_DesignTransaction64Layers)->Args({64, 24, 1})->Args({128, 120, 0})->Unit(benchmark::kMillisecond);

// What a design edit cannot avoid on the same scene: a timeline snapshot and
// a copy of the layer records, before and after.
void BM_DesignTransactionReference(benchmark::State& state) {
    const int layers = static_cast<int>(state.range(0));
    const int keys = static_cast<int>(state.range(1));
    auto project = keyed_scene(layers, keys);
    for (auto _ : state) {
        for (int side = 0; side < 2; ++side) {
            benchmark::DoNotOptimize(project->snapshot_timeline_state());
            ov::Json records = ov::Json::array();
            for (const auto& layer : project->layers) records.push_back(layer->to_json());
            benchmark::DoNotOptimize(records);
        }
    }
    state.counters["layers"] = layers;
    state.counters["keys"] = static_cast<double>(layers) * keys;
    state.SetLabel("2 x (snapshot_timeline_state + layer records)");
}
BENCHMARK(BM_DesignTransactionReference)->Args({128, 120})->Unit(benchmark::kMillisecond);

}  // namespace
