#pragma once
// The records of the layer stack: text layout, layer groups and layers, with
// their stored forms.
//
// Stored forms are JSON objects with camelCase keys in field order. Writers
// store values as they are; readers default missing keys, coerce and clamp
// numbers, read flags by truth value and ignore unknown keys. A number that
// cannot be read as one raises InvalidValueError, so no partial record is
// ever made. Constructors apply no limits.

#include <QString>

#include "core/color_processing/color_adjustments.h"
#include "core/json_util.h"

namespace ov {

// Content and layout of a text layer. Every layer holds one; raster layers
// keep the default.
struct TextData {
    QString text = QStringLiteral("Text");
    double x = 160.0;           // left edge of the box, canvas pixels
    double y = 160.0;           // top edge of the box, canvas pixels
    double box_width = 720.0;   // at least 24
    double box_height = 240.0;  // at least 24
    QString font_family = QStringLiteral("Arial");
    double font_size = 72.0;                     // pixel size, at least 1
    double letter_spacing = 0.0;                 // extra pixels between letters
    double line_spacing = 1.0;                   // multiple of the line height, at least 0.25
    double opacity = 1.0;                        // 0 .. 1
    QString alignment = QStringLiteral("Left");  // "Left", "Center" or "Right"
    double rotation = 0.0;                       // degrees about the box's top-left corner
    double scale_x = 1.0;                        // 0.02 .. 100
    double scale_y = 1.0;                        // 0.02 .. 100
    QString color = QStringLiteral("#202020");

    Json to_json() const;
    // Anything that is not a map reads as an empty map.
    static TextData from_json(const Json& value);
};

// A named group of layers. `id` and `name` are required.
struct LayerGroup {
    QString id{};
    QString name{};
    bool visible = true;     // a hidden group hides its layers
    double opacity = 1.0;    // multiplies its layers' opacity
    bool locked = false;     // a locked group locks its layers
    bool collapsed = false;  // folded in the layers panel
    int revision = 0;        // change counter; not stored

    void touch() { ++revision; }

    Json to_json() const;
    // Anything that is not a map reads as an empty map: a new "group_" id,
    // named "Group".
    static LayerGroup from_json(const Json& value);
};

// One raster or text layer. `id` and `name` are required.
struct Layer {
    QString id{};
    QString name{};
    bool visible = true;
    double opacity = 1.0;
    bool locked = false;
    bool reference = false;
    bool alpha_locked = false;
    QString group_id{};                             // "" for none
    QString layer_type = QStringLiteral("raster");  // "raster" or "text"
    TextData text_data{};
    QString blend_mode = QStringLiteral("Normal");
    QString filter_name = QStringLiteral("None");
    double filter_strength = 0.5;
    QString filter_color = QStringLiteral("#F3B43F");
    QString timeline_color = QStringLiteral("#4FC3F7");
    ColorAdjustments color_adjustments{};
    bool mask_enabled = true;
    bool mask_linked = true;
    bool mask_inverted = false;
    Json effects = Json::object();  // free-form; kept unchanged
    int revision = 0;               // change counter; not stored

    // Every change that alters how the layer looks ends with touch(), which
    // retires the caches keyed on the revision.
    void touch() { ++revision; }

    Json to_json() const;
    // Raises InvalidValueError unless `value` is a map.
    static Layer from_json(const Json& value);
};

}  // namespace ov
