// Track evaluation: one million frames looked up on a 1,000-key track, as the
// canvas does for every layer, group and the camera per paint.
#include <benchmark/benchmark.h>

#include <map>

#include "core/animation/animation.h"

namespace {

constexpr int KEY_COUNT = 1000;
constexpr int KEY_SPACING = 4;
constexpr int EVALUATIONS = 1000000;

template <class S, class Make>
std::map<int, S> make_track(Make make) {
    std::map<int, S> keys;
    for (int i = 0; i < KEY_COUNT; ++i) keys.emplace(i * KEY_SPACING, make(i));
    return keys;
}

void set_counters(benchmark::State& state) {
    state.counters["keys"] = KEY_COUNT;
    state.counters["evaluations"] = EVALUATIONS;
    state.counters["ns/eval"] = benchmark::Counter(
        static_cast<double>(EVALUATIONS), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Frames step by 7 over the keyed range and a little beyond it, so most fall
// between keys, some on keys and some outside.
int frame_for(int i) { return (i * 7) % (KEY_COUNT * KEY_SPACING + 40) - 20; }

void BM_EvaluateCameraTrack(benchmark::State& state) {
    const auto keys = make_track<ov::CameraState>(
        [](int i) { return ov::CameraState(i * 3.0, -i * 1.5, 1.0 + (i % 7) * 0.25, (i * 37) % 720 - 360.0); });
    const QString easing = QStringLiteral("Ease In Out");
    for (auto _ : state) {
        double sink = 0.0;
        for (int i = 0; i < EVALUATIONS; ++i) {
            sink += ov::evaluate_track(keys, frame_for(i), easing, ov::CameraState()).pan_x();
        }
        benchmark::DoNotOptimize(sink);
    }
    set_counters(state);
}
BENCHMARK(BM_EvaluateCameraTrack)->Unit(benchmark::kMillisecond);

void BM_EvaluateLayerTrack(benchmark::State& state) {
    const auto keys = make_track<ov::LayerTransformState>([](int i) {
        return ov::LayerTransformState(i * 2.0, i * -1.0, 1.0 + (i % 5) * 0.1, 1.0 - (i % 3) * 0.1, (i * 53) % 360,
                                       (i % 10) / 10.0);
    });
    const QString easing = QStringLiteral("Bezier Soft");
    for (auto _ : state) {
        double sink = 0.0;
        for (int i = 0; i < EVALUATIONS; ++i) {
            sink += ov::evaluate_track(keys, frame_for(i), easing, ov::LayerTransformState()).opacity();
        }
        benchmark::DoNotOptimize(sink);
    }
    set_counters(state);
}
BENCHMARK(BM_EvaluateLayerTrack)->Unit(benchmark::kMillisecond);

}  // namespace
