/*
 * Answers tool questions from two constant tables, the family table here and the brush engine's
 * BRUSH_PRESETS, matching both by exact name text. The family's effect decides whether it has
 * presets at all; category and name tests then sort each preset under a family. Those tests stand
 * in both preset_family and brush_presets_for_family, so a change to one belongs in the other too.
 * The remaining functions turn values into display text or copy a brush's settings for the studio
 * panel.
 */
#include "ui/main_window/tool_rules.h"

#include <algorithm>
#include <array>

#include "core/brushes/brush_engine.h"
#include "core/brushes/brush_presets.h"
#include "core/numeric.h"

namespace ov {

namespace {

using E = FamilyEffect;

// The order is what family_rules() hands out. The names are also compared as literals further
// down, so renaming a brush family here alone would send its menu to the general brush list.
constexpr std::array<FamilyRule, 16> FAMILY_RULES{{
    {"Pencil", E::preset, nullptr, nullptr},
    {"Brush", E::preset, nullptr, nullptr},
    {"Pen Curve", E::tool_mode, "pen_curve",
     "Pen Curve: click anchors, drag handles, Shift+RMB ends, click first point closes"},
    {"Polyline", E::tool_mode, "polyline",
     "Polyline: click points, Shift constrains, Shift+RMB ends, click first point closes"},
    {"Blend", E::preset, nullptr, nullptr},
    {"Eraser Hard", E::preset, nullptr, nullptr},
    {"Eraser Soft", E::preset, nullptr, nullptr},
    {"Select", E::selection, nullptr, nullptr},
    {"Transform", E::tool_mode, "transform", nullptr},
    {"Shape", E::shape, nullptr, nullptr},
    {"Fill", E::tool_mode, "fill", nullptr},
    {"Text", E::text, "text", nullptr},
    {"Gradient", E::gradient, nullptr, nullptr},
    {"Guides", E::guides, nullptr, nullptr},
    {"Eyedropper", E::tool_mode, "eyedropper", nullptr},
    {"Hand", E::tool_mode, "move", nullptr},
}};

// Matches anywhere in the name and minds case: "Soft Smudge" is a blend name, "soft smudge" is
// not.
bool is_blend_name(const QString& name) {
    return name.contains(QLatin1String("Blender")) || name.contains(QLatin1String("Mixer")) ||
           name.contains(QLatin1String("Smudge"));
}

// Ties go to the even number: 0.125 gives 12.5 and so 12, while 0.375 gives 37.5 and so 38.
int percent(double ratio) { return round_half_even(ratio * 100.0); }

}  // namespace

std::span<const FamilyRule> family_rules() { return FAMILY_RULES; }

const FamilyRule* find_family_rule(const QString& family) {
    const auto it = std::find_if(FAMILY_RULES.begin(), FAMILY_RULES.end(),
                                 [&](const FamilyRule& rule) { return family == QLatin1String(rule.family); });
    // The pointer leads into the constant table, so it stays valid for the whole run and the
    // caller must not delete it.
    return it == FAMILY_RULES.end() ? nullptr : &*it;
}

bool is_brush_family(const QString& family) {
    const FamilyRule* rule = find_family_rule(family);
    return rule && rule->effect == FamilyEffect::preset;
}

QString preset_family(const QString& preset) {
    const BrushSpec* spec = find_brush_preset(preset);
    // The first match wins, so the category outranks the name. A preset that is not found, or has
    // a null category, goes on to the name tests and ends as "Brush" when none fits.
    if (spec && spec->category && QLatin1String(spec->category) == QLatin1String("Pencils"))
        return QStringLiteral("Pencil");
    if (preset == QLatin1String("Hard Eraser")) return QStringLiteral("Eraser Hard");
    if (preset == QLatin1String("Soft Eraser")) return QStringLiteral("Eraser Soft");
    if (is_blend_name(preset)) return QStringLiteral("Blend");
    return QStringLiteral("Brush");
}

std::vector<std::pair<QString, QStringList>> brush_presets_for_family(const QString& family) {
    // Without this return a family such as "Fill" would reach the last branch below and list the
    // general brushes.
    if (!is_brush_family(family)) return {};
    std::vector<std::pair<QString, QStringList>> out;
    for (const BrushPreset& preset : BRUSH_PRESETS) {
        const QString name = QString::fromUtf8(preset.name);
        const QString category = preset.spec.category_or("Brushes");
        const bool pencil = category == QLatin1String("Pencils");
        const bool hard = name == QLatin1String("Hard Eraser");
        const bool soft = name == QLatin1String("Soft Eraser");
        const bool blend = is_blend_name(name);
        bool keep = false;
        if (family == QLatin1String("Pencil")) {
            keep = pencil;
        } else if (family == QLatin1String("Blend")) {
            keep = blend;
        } else if (family == QLatin1String("Eraser Hard")) {
            keep = hard;
        } else if (family == QLatin1String("Eraser Soft")) {
            keep = soft;
        } else {
            // Only "Brush" gets here, since the early return let just the five preset families
            // through. It takes whatever the other four leave.
            keep = !pencil && !blend && !hard && !soft;
        }
        if (!keep) continue;
        // A linear search over a vector keeps the categories in table order, which a sorted map
        // would lose.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& entry) { return entry.first == category; });
        if (it == out.end()) {
            out.emplace_back(category, QStringList{name});
        } else {
            it->second.append(name);
        }
    }
    return out;
}

QString brush_size_label(double size) {
    // The decimals follow the size before rounding, so 9.999 becomes "10.00" and then "10 px". At
    // least one decimal is needed: the zero stripping stops at the point, and without one "10"
    // would shrink to "1".
    const int decimals = size < 1.0 ? 3 : size < 10.0 ? 2 : 1;
    QString text = QString::number(size, 'f', decimals);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text + QStringLiteral(" px");
}

QString fill_reference_words(const QString& mode) {
    if (mode == QLatin1String("all")) return QStringLiteral("all visible layers");
    if (mode == QLatin1String("current")) return QStringLiteral("current layer");
    if (mode == QLatin1String("reference")) return QStringLiteral("reference layers");
    return mode;
}

// A snapshot: later changes to the brush show only after another call. Five ratios pass through
// percent(); the other values are taken as the engine gives them.
BrushStudioState brush_studio_state(const BrushEngine& brush) {
    BrushStudioState s;
    s.preset = brush.preset();
    s.size = brush.size();
    s.flow = brush.flow();
    s.spacing = brush.spacing_multiplier();
    s.streamline = brush.streamline();
    s.scatter = brush.scatter();
    s.rotation_jitter = brush.rotation_jitter();
    s.follow_stroke_rotation = brush.follow_stroke_rotation();
    s.size_jitter = brush.size_jitter();
    s.opacity_jitter = brush.opacity_jitter();
    s.tilt_influence = brush.tilt_influence();
    s.texture_override = brush.texture_override();
    s.texture_scale = brush.texture_scale();
    s.texture_strength = brush.texture_strength();
    s.texture_contrast = brush.texture_contrast();
    s.texture_rotation = brush.texture_rotation();
    s.brush_opacity = percent(brush.brush_opacity());
    s.stamp_recolor = brush.stamp_recolor_enabled();
    s.pressure_curve = brush.pressure_curve();
    s.pressure_smoothing = brush.pressure_smoothing();
    s.tilt_enabled = brush.tilt_enabled();
    s.size_pressure = brush.size_pressure_enabled();
    s.opacity_pressure = brush.opacity_pressure_enabled();
    s.minimum_size = percent(brush.minimum_size_ratio());
    s.minimum_opacity = percent(brush.minimum_opacity_ratio());
    s.start_taper = brush.start_taper_enabled();
    s.end_taper = brush.end_taper_enabled();
    s.taper_length = percent(brush.taper_length_scale());
    s.pressure_sensitivity = percent(brush.pressure_sensitivity());
    s.color = brush.color();
    return s;
}

}  // namespace ov
