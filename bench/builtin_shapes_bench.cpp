// Built-in shapes: drawing cold (one category as the library panel shows it,
// and all 71 keys), serving from the picture cache, and QImage::copy of the
// same pictures for comparison with what a hit would cost if it copied.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QStringList>
#include <chrono>
#include <string>

#include "core/builtin_shape_library/builtin_catalogue.h"

namespace {

QString text(std::string_view value) { return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())); }

QStringList all_keys() {
    QStringList keys;
    for (const ov::BuiltinCategorySpec& category : ov::SPECS) {
        for (const ov::BuiltinShapeSpec& spec : category.rows) {
            if (!keys.contains(text(spec.key))) keys.append(text(spec.key));
        }
    }
    return keys;
}

struct PictureSizes {
    double pixels = 0;
    double bytes = 0;
};

PictureSizes sizes_of(const QStringList& keys) {
    PictureSizes sizes;
    for (const QString& key : keys) {
        const QSize size = ov::builtin_shape_size(key);
        sizes.pixels += static_cast<double>(size.width()) * size.height();
        sizes.bytes += static_cast<double>(size.width()) * size.height() * 4;
    }
    return sizes;
}

// `served` is how many pictures one iteration hands out.
void set_counters(benchmark::State& state, const QStringList& keys, int served) {
    const PictureSizes sizes = sizes_of(keys);
    state.counters["keys"] = static_cast<double>(keys.size());
    state.counters["pixels"] = sizes.pixels;
    state.counters["bytes"] = sizes.bytes;
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(served), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Renders every key after taking it out of the cache: each one is drawn.
void render_cold(benchmark::State& state, const QStringList& keys) {
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& key : keys) ov::IMAGE_CACHE.erase(key);
        state.ResumeTiming();
        for (const QString& key : keys) benchmark::DoNotOptimize(ov::render_builtin_shape(key).constBits());
    }
    set_counters(state, keys, static_cast<int>(keys.size()));
}

// One category's items in table order, as the library panel asks for them.
void BM_BuiltinCategoryCold(benchmark::State& state) {
    const ov::BuiltinCategorySpec& category = ov::SPECS.at(static_cast<std::size_t>(state.range(0)));
    QStringList keys;
    for (const ov::Json& record : ov::builtin_items(text(category.kind))) {
        keys.append(ov::to_qstring(record["shapeKey"]));
    }
    render_cold(state, keys);
    state.SetLabel(std::string(category.kind) + ", " + std::to_string(keys.size()) + " items");
}
BENCHMARK(BM_BuiltinCategoryCold)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_BuiltinAllKeysCold(benchmark::State& state) {
    const QStringList keys = all_keys();
    render_cold(state, keys);
    state.SetLabel("71 keys, sizes 260x420 to 520x280");
}
BENCHMARK(BM_BuiltinAllKeysCold)->Unit(benchmark::kMillisecond);

// All 71 keys served from the cache. The cache holds 64, so the keys go in
// two halves that each fit; each half is made resident untimed, then served
// HIT_PASSES times over, and only the hits are timed.
constexpr int HIT_PASSES = 1000;

void BM_BuiltinAllKeysCached(benchmark::State& state) {
    const QStringList keys = all_keys();
    const QList<QStringList> halves{keys.mid(0, keys.size() / 2), keys.mid(keys.size() / 2)};
    for (auto _ : state) {
        std::chrono::duration<double> hits{0};
        for (const QStringList& half : halves) {
            for (const QString& key : half) ov::render_builtin_shape(key);
            const auto start = std::chrono::steady_clock::now();
            for (int pass = 0; pass < HIT_PASSES; ++pass) {
                for (const QString& key : half) {
                    const QImage picture = ov::render_builtin_shape(key);
                    benchmark::DoNotOptimize(picture.constBits());
                }
            }
            hits += std::chrono::steady_clock::now() - start;
        }
        state.SetIterationTime(hits.count());
    }
    for (const QString& key : halves.back()) {
        if (ov::render_builtin_shape(key).cacheKey() != ov::IMAGE_CACHE.peek(key)->cacheKey()) {
            state.SkipWithError("a cache hit did not share the cached pixels");
        }
    }
    set_counters(state, keys, static_cast<int>(keys.size()) * HIT_PASSES);
    state.SetLabel("time per 1000 passes over the 71 keys");
}
BENCHMARK(BM_BuiltinAllKeysCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

// What each hit would cost if it handed out a deep copy.
void BM_BuiltinAllKeysImageCopy(benchmark::State& state) {
    const QStringList keys = all_keys();
    QList<QImage> pictures;
    for (const QString& key : keys) pictures.append(ov::render_builtin_shape(key));
    for (auto _ : state) {
        for (const QImage& picture : pictures) {
            const QImage copy = picture.copy();
            benchmark::DoNotOptimize(copy.constBits());
        }
    }
    set_counters(state, keys, static_cast<int>(keys.size()));
}
BENCHMARK(BM_BuiltinAllKeysImageCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
