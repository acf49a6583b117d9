#pragma once
// The built-in brush presets and the logarithmic brush-size slider map.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <optional>

#include "core/ordered_map.h"

namespace ov {

// One preset's settings. Texts are null pointers and the optional members
// empty where the preset does not carry the key; `kind`, `opacity`,
// `spacing` and `pressure_gamma` are carried by every preset.
struct BrushSpec {
    const char* category = nullptr;
    const char* kind = "line";
    std::optional<double> size{};  // pixels
    double opacity = 1.0;          // 0..1
    std::optional<double> flow{};
    double spacing = 0.1;  // fraction of the stroke width
    std::optional<double> streamline{};
    std::optional<double> min_pressure{};  // width at zero pressure, fraction of the size
    double pressure_gamma = 1.0;
    const char* texture = nullptr;
    std::optional<double> texture_strength{};
    std::optional<double> texture_scale{};
    const char* tip = nullptr;
    std::optional<double> aspect_ratio{};
    std::optional<double> tip_rotation{};     // degrees
    std::optional<double> rotation_jitter{};  // degrees
    std::optional<double> scatter{};          // fraction of the width
    std::optional<double> size_jitter{};
    std::optional<double> opacity_jitter{};
    std::optional<double> taper_start{};
    std::optional<double> taper_end{};
    std::optional<bool> pressure_size{};
    std::optional<bool> pressure_opacity{};
    const char* stamp = nullptr;
    std::optional<double> mix{};
    std::optional<double> minimum_size_ratio{};
    std::optional<double> minimum_opacity{};
    std::optional<bool> follow_stroke_rotation{};

    // The keys this spec carries, in the order of the members above.
    QStringList keys() const;
    // The value under a key name (double, bool or QString), or an invalid
    // QVariant for a key the spec does not carry or does not know.
    QVariant value(QStringView key) const;
    bool contains(QStringView key) const { return value(key).isValid(); }

    // Text helpers: the key's text, or `fallback` when absent.
    QString category_or(const char* fallback = "Other") const;
    QString kind_name() const { return QString::fromLatin1(kind); }
    QString texture_or(const char* fallback) const;
    QString tip_or(const char* fallback) const;
    QString stamp_or(const char* fallback) const;
};

struct BrushPreset {
    const char* name;
    BrushSpec spec;
};

inline constexpr std::size_t BRUSH_PRESET_COUNT = 127;

// Every preset in table order; read-only and shared by the whole program.
extern const std::array<BrushPreset, BRUSH_PRESET_COUNT> BRUSH_PRESETS;

// The index of a preset in BRUSH_PRESETS by exact name, or -1.
int brush_preset_index(const QString& name);
// The spec of a preset by exact name, or nullptr.
const BrushSpec* find_brush_preset(const QString& name);
// Every preset name in table order.
QStringList brush_preset_names();

// Category -> preset names, categories in order of first appearance and the
// names of each in table order; a spec without a category counts as "Other".
// A new map on every call.
OrderedMap<QString, QStringList> brush_categories();

// Size slider positions 0..1000 on a log scale from MIN_BRUSH_SIZE to MAX_BRUSH_SIZE.
int brush_to_slider(double size);
double slider_to_brush(double position);

}  // namespace ov
