#pragma once
// Rules of the tool families that need no window: what selecting a family
// does, which family a brush preset belongs to, the presets a family's menu
// lists, the size label, and what Brush Studio shows for a brush.

#include <QString>
#include <QStringList>
#include <span>
#include <utility>
#include <vector>

#include "ui/creative_panels/floating_brush_panel.h"

namespace ov {

class BrushEngine;

// What selecting a family does.
enum class FamilyEffect {
    preset,     // the family's last preset
    tool_mode,  // a canvas tool mode, with an optional status text
    selection,  // the selection mode shown in the Tools tab
    shape,      // the shape shown in the Tools tab
    text,       // the text tool, and the editor on a text layer
    gradient,   // the gradient style shown in the Tools tab
    guides,     // toggles the perspective guide
};

struct FamilyRule {
    const char* family;
    FamilyEffect effect;
    const char* tool_mode;  // for tool_mode and text; nullptr otherwise
    const char* status;     // nullptr when the family posts none of its own
};

// The sixteen families in rail order.
std::span<const FamilyRule> family_rules();
// nullptr for a name that is not a family.
const FamilyRule* find_family_rule(const QString& family);
// The five families that select a brush preset.
bool is_brush_family(const QString& family);

// The family a preset is remembered and listed under: category "Pencils"
// gives "Pencil", the two named erasers their own families, blend names
// "Blend", every other preset "Brush".
QString preset_family(const QString& preset);

// Category -> preset names of the family, categories in first-seen table
// order; empty for a family that lists no presets. A preset without a
// category is listed under "Brushes".
std::vector<std::pair<QString, QStringList>> brush_presets_for_family(const QString& family);

// A category with more presets than this becomes its own submenu.
inline constexpr int PRESET_SUBMENU_THRESHOLD = 6;

// "4 px", "0.05 px", "12.5 px": 3 decimals below 1 px, 2 below 10 px, else 1,
// without trailing zeros or point.
QString brush_size_label(double size);

// The words of a fill reference mode for its status text; any other mode is
// given back as it is.
QString fill_reference_words(const QString& mode);

// Brush Studio's thirty values for the brush; ratios shown as percents are
// rounded half to even.
BrushStudioState brush_studio_state(const BrushEngine& brush);

}  // namespace ov
