// Region fill of a 4096 x 4096 line-art image from one seed, next to one full
// read of the same image. Peak heap bytes are counted through the global
// operator new, which every mask and stack of the kernel goes through; image
// pixels (malloc'ed by QImage) are listed separately.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QImage>
#include <QPainter>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/fill_brush/fill_brush_mask.h"
#include "core/fill_kernel/fill_kernel.h"
#include "core/parallel_bands.h"

namespace {

std::atomic<std::size_t> g_live_bytes{0};
std::atomic<std::size_t> g_peak_bytes{0};

void note_allocation(std::size_t bytes) {
    const std::size_t live = g_live_bytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t peak = g_peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

}  // namespace

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    note_allocation(malloc_usable_size(p));
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    g_live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr int SIDE = 4096;
constexpr double MIB = 1024.0 * 1024.0;

// Anti-aliased black rings on transparency; the background around them is one
// region covering about 70 % of the image.
const QImage& line_art() {
    static const QImage image = [] {
        QImage img(SIDE, SIDE, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 3));
        for (int y = 200; y < SIDE; y += 400)
            for (int x = 200; x < SIDE; x += 400) p.drawEllipse(QPointF(x, y), 120, 120);
        return img;
    }();
    return image;
}

const QList<QPointF> SEED{QPointF(10, 10)};

// Heap bytes above the level before the call, at its highest during the call.
template <class F>
double peak_mib_of(F&& call) {
    const std::size_t base = g_live_bytes.load();
    g_peak_bytes.store(base);
    call();
    return static_cast<double>(g_peak_bytes.load() - base) / MIB;
}

void BM_FillImageRead(benchmark::State& state) {
    const QImage& img = line_art();
    const auto* words = reinterpret_cast<const uint64_t*>(img.constBits());
    const size_t n = static_cast<size_t>(img.sizeInBytes()) / sizeof(uint64_t);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += words[i];
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * img.sizeInBytes());
    state.counters["side"] = SIDE;
}
BENCHMARK(BM_FillImageRead)->Unit(benchmark::kMillisecond);

// The kernel alone, on the straight-RGBA copy the fill brush makes.
void BM_FillKernel(benchmark::State& state) {
    const int gap = static_cast<int>(state.range(0));
    const QImage rgba = line_art().convertToFormat(QImage::Format_RGBA8888);
    const ov::RgbaView view{rgba.constBits(), rgba.width(), rgba.height(), rgba.bytesPerLine()};
    long long selected = 0;
    const double peak = peak_mib_of([&] {
        const auto r = ov::build_region_mask(view, SEED, 18, gap, true, 1);
        selected = r ? r->selected.count() : 0;
    });
    for (auto _ : state) {
        auto r = ov::build_region_mask(view, SEED, 18, gap, true, 1);
        benchmark::DoNotOptimize(r);
    }
    state.counters["side"] = SIDE;
    state.counters["selected_px"] = static_cast<double>(selected);
    state.counters["kernel_peak_MiB"] = peak;
}
BENCHMARK(BM_FillKernel)->ArgName("gap")->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// The whole mask: conversion, kernel, edge bleed, crop and feather.
// The band threads last: 0 the default, 1 the one-thread figure beside it.
void BM_FillBrushMask(benchmark::State& state) {
    const int gap = static_cast<int>(state.range(0));
    const int feather = static_cast<int>(state.range(1));
    const ov::BandThreadsScope threads(static_cast<int>(state.range(2)));
    const QImage& reference = line_art();
    double mask_mib = 0;
    int pixels = 0;
    const double peak = peak_mib_of([&] {
        const auto r = ov::build_fill_brush_mask(reference, SEED, 18, gap, true, 1, feather);
        mask_mib = r ? static_cast<double>(r->mask.sizeInBytes()) / MIB : 0;
        pixels = r ? r->pixel_count : 0;
    });
    for (auto _ : state) {
        auto r = ov::build_fill_brush_mask(reference, SEED, 18, gap, true, 1, feather);
        benchmark::DoNotOptimize(r);
    }
    state.counters["side"] = SIDE;
    state.counters["selected_px"] = pixels;
    state.counters["heap_peak_MiB"] = peak;
    // QImage pixels: the result mask (a premultiplied reference is read in place).
    state.counters["image_MiB"] = mask_mib;
    state.counters["threads"] = ov::band_threads();
}
BENCHMARK(BM_FillBrushMask)
    ->ArgNames({"gap", "feather", "threads"})
    ->ArgsProduct({{0, 3}, {0, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
