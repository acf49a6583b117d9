// The icons of the Layers tab, painted once per window when the properties
// panel is built: five command icons and seven studio icons with their
// painted fallbacks, each rendered at the size its button shows.
#include <benchmark/benchmark.h>

#include <QIcon>
#include <QPixmap>

#include "ui/toolbar/icons.h"

namespace {

void BM_LayersTabIcons(benchmark::State& state) {
    static const char* const HEADER[] = {"add_raster", "add_text", "add_group", "duplicate_layer", "delete"};
    static const char* const STUDIO[][2] = {
        {"layer_mask_add", "add_raster"},        {"layer_mask_selection", "canvas"},   {"selection", "canvas"},
        {"layer_mask_toggle", "transparent"},    {"layer_mask_invert", "transparent"}, {"layer_mask_remove", "delete"},
        {"layer_merge_down", "duplicate_layer"},
    };
    for (auto _ : state) {
        for (const char* name : HEADER)
            benchmark::DoNotOptimize(ov::action_icon(QString::fromLatin1(name)).pixmap(22, 22).cacheKey());
        for (const auto& [name, fallback] : STUDIO) {
            const QIcon icon = ov::studio_action_icon(QString::fromLatin1(name), QString::fromLatin1(fallback));
            benchmark::DoNotOptimize(icon.pixmap(25, 25).cacheKey());
        }
    }
}
BENCHMARK(BM_LayersTabIcons)->Unit(benchmark::kMicrosecond);

}  // namespace
