#pragma once
// The design studio's fixed tables: canvas sizes, brand palettes, text styles,
// graphic elements, generated backgrounds, motion presets and templates. Each
// is an ordered map from id to record, listed in table order; nothing writes
// them at run time.

#include <QString>
#include <QStringList>

#include "core/ordered_map.h"

namespace ov {

struct CanvasPreset {
    QString name;
    int width = 0;
    int height = 0;
    int fps = 24;
    int frames = 1;  // 1 makes a single-frame poster
};

struct BrandPalette {
    QString name;
    QStringList colors;  // five "#RRGGBB", addressed by position
};

struct TextStyle {
    QString name;
    QString text;
    QString font;
    double size = 0.0;  // pixels at a 1080-pixel reference
    QString color;      // "#RRGGBB"
    QString alignment;  // "Left" or "Center"
    // The text box as fractions of the canvas width and height.
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    double letter = 0.0;  // extra letter spacing at the reference size
};

struct GraphicElement {
    QString name;
    QString kind;
};

struct BackgroundStyle {
    QString name;
};

struct MotionPreset {
    QString name;
    QString interpolation;
    bool loop = false;
    bool camera = false;
};

struct DesignTemplate {
    QString name;
    QString category;  // "Poster", "Social", "Print" or "Motion"
    QString preset;    // a CANVAS_PRESETS id
    QString palette;   // a BRAND_PALETTES id
    QString description;
    bool motion = false;
};

extern const OrderedMap<QString, CanvasPreset> CANVAS_PRESETS;
extern const OrderedMap<QString, BrandPalette> BRAND_PALETTES;
extern const OrderedMap<QString, TextStyle> TEXT_STYLES;
extern const OrderedMap<QString, GraphicElement> GRAPHIC_ELEMENTS;
extern const OrderedMap<QString, BackgroundStyle> BACKGROUND_STYLES;
extern const OrderedMap<QString, MotionPreset> MOTION_PRESETS;
extern const OrderedMap<QString, DesignTemplate> DESIGN_TEMPLATES;

// The record constructor of DESIGN_TEMPLATES.
DesignTemplate _template(const QString& name, const QString& category, const QString& preset, const QString& palette,
                         const QString& description, bool motion = false);
// A fresh copy of the palette's five colours; an unknown id gives the first
// palette's.
QStringList _palette_colors(const QString& palette_id);
// The preset with that id, else the first row.
const CanvasPreset& canvas_preset(const QString& preset_id);
// The template with that id, else the first row.
const DesignTemplate& design_template(const QString& template_id);

}  // namespace ov
