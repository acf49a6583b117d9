/*
 * Turns text layouts, layer groups and layers into JSON objects and reads them back. Defaults,
 * limits and fallbacks are applied on the reading side, through small helpers that differ in what
 * they count as absent: a missing key alone, or any falsy value as well. A layer nests the stored
 * forms of its text layout and its colour adjustments, and hands their readers an empty object
 * when the key is missing, so each fills in its own defaults. The revision counters are not
 * written, so a record read back starts again at 0.
 */
#include "core/layers/layer.h"

#include <algorithm>
#include <cmath>

#include "core/constants.h"
#include "core/errors.h"
#include "core/layers/helpers.h"

namespace ov {

namespace {

// One shared object that lives until the program ends, so callers may keep a reference to it and
// treat unusable input as a record without keys. Because it is returned by reference, the choice
// between it and the real input copies neither.
const Json& empty_object() {
    static const Json empty = Json::object();
    return empty;
}

// A number as written. JSON has no form for NaN and the infinities (the
// serialiser would write null, which no reader accepts), so those are written
// as the text the number reader understands.
Json real(double value) {
    if (std::isfinite(value)) return value;
    // Tested before the sign: NaN > 0 is false, so a NaN reaching the last line would be written
    // as "-inf".
    if (std::isnan(value)) return "nan";
    return value > 0 ? "inf" : "-inf";
}

double number_or(const Json& obj, const char* key, double fallback) { return json_number_or(obj, key, fallback); }

// Text of a stored value the writer never produces in a text field.
QString stored_text(const Json& value) {
    if (value.is_string()) return to_qstring(value.get_ref<const std::string&>());
    if (value.is_null()) return {};
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    // Numbers, arrays and objects become their JSON text, so a stored 12 reads as "12".
    return QString::fromUtf8(json_dump(value));
}

// Missing gives the fallback.
QString text_or(const Json& obj, const char* key, const QString& fallback) {
    const Json* v = json_find(obj, key);
    return v ? stored_text(*v) : fallback;
}

// Missing, "", null, 0 and false give the fallback.
QString text_or_empty(const Json& obj, const char* key, const QString& fallback) {
    const Json* v = json_find(obj, key);
    return v && !json_is_falsy(*v) ? stored_text(*v) : fallback;
}

QString color_or(const Json& obj, const char* key, const QString& fallback) {
    const Json* v = json_find(obj, key);
    // The fallback serves twice: for a missing key, and inside _valid_color for a stored value.
    return v ? _valid_color(*v, fallback) : fallback;
}

bool flag_or(const Json& obj, const char* key, bool fallback) { return json_flag_or(obj, key, fallback); }

// Whatever was stored, the result is one of three exact spellings: "CENTER" gives "Center", and an
// unlisted word such as "justify" ends at "Left".
QString read_alignment(const Json& obj) {
    // Title case and then a match of the three names is a case-insensitive
    // match of the whole text.
    const QString lower = text_or_empty(obj, "alignment", QStringLiteral("Left")).toLower();
    if (lower == QLatin1String("center")) return QStringLiteral("Center");
    if (lower == QLatin1String("right")) return QStringLiteral("Right");
    return QStringLiteral("Left");
}

// Folds a missing key and a falsy value into a null pointer, for callers that must know whether a
// usable value was stored and not only what it is.
const Json* present(const Json* value) { return value && !json_is_falsy(*value) ? value : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// TextData

Json TextData::to_json() const {
    // The keys must match those in from_json: a key renamed on one side only would read back as
    // its default without an error.
    Json out = Json::object();
    out["text"] = to_std(text);
    out["x"] = real(x);
    out["y"] = real(y);
    out["boxWidth"] = real(box_width);
    out["boxHeight"] = real(box_height);
    out["fontFamily"] = to_std(font_family);
    out["fontSize"] = real(font_size);
    out["letterSpacing"] = real(letter_spacing);
    out["lineSpacing"] = real(line_spacing);
    out["opacity"] = real(opacity);
    out["alignment"] = to_std(alignment);
    out["rotation"] = real(rotation);
    out["scaleX"] = real(scale_x);
    out["scaleY"] = real(scale_y);
    out["color"] = to_std(color);
    return out;
}

TextData TextData::from_json(const Json& value) {
    const Json& obj = value.is_object() ? value : empty_object();
    TextData t;
    // An empty text is a valid value here, so only a missing key gives "Text". The font family
    // below differs: an empty one becomes "Arial".
    t.text = text_or(obj, "text", QStringLiteral("Text"));
    t.x = number_or(obj, "x", 160.0);
    t.y = number_or(obj, "y", 160.0);
    // Lower limit only: a stored 10 becomes 24, while 5000 stays. The limit is the first argument
    // on purpose: std::max returns its first argument when the comparison is false, so a NaN gives
    // 24 and does not pass through.
    t.box_width = std::max(24.0, number_or(obj, "boxWidth", 720.0));
    t.box_height = std::max(24.0, number_or(obj, "boxHeight", 240.0));
    t.font_family = text_or_empty(obj, "fontFamily", QStringLiteral("Arial"));
    t.font_size = std::max(1.0, number_or(obj, "fontSize", 72.0));
    t.letter_spacing = number_or(obj, "letterSpacing", 0.0);
    t.line_spacing = std::max(0.25, number_or(obj, "lineSpacing", 1.0));
    t.opacity = clamp(number_or(obj, "opacity", 1.0), 0.0, 1.0);
    t.alignment = read_alignment(obj);
    t.rotation = number_or(obj, "rotation", 0.0);
    // Zero and negative scales become 0.02, so a scale read from a file can be divided by and
    // never mirrors the text. Rotation above has no limit: 450 stays 450.
    t.scale_x = clamp(number_or(obj, "scaleX", 1.0), 0.02, 100.0);
    t.scale_y = clamp(number_or(obj, "scaleY", 1.0), 0.02, 100.0);
    t.color = color_or(obj, "color", QStringLiteral("#202020"));
    return t;
}

// ---------------------------------------------------------------------------
// LayerGroup

Json LayerGroup::to_json() const {
    Json out = Json::object();
    out["id"] = to_std(id);
    out["name"] = to_std(name);
    out["visible"] = visible;
    out["opacity"] = real(opacity);
    out["locked"] = locked;
    out["collapsed"] = collapsed;
    return out;
}

LayerGroup LayerGroup::from_json(const Json& value) {
    const Json& obj = value.is_object() ? value : empty_object();
    LayerGroup g;
    g.id = text_or_empty(obj, "id", QString());
    // A missing, null, 0, false or "" id arrives here as empty text. It must be replaced, since an
    // empty group id on a layer means that it has no group.
    if (g.id.isEmpty()) g.id = new_id(QStringLiteral("group_"));
    g.name = text_or_empty(obj, "name", QStringLiteral("Group"));
    g.visible = flag_or(obj, "visible", true);
    g.opacity = clamp(number_or(obj, "opacity", 1.0), 0.0, 1.0);
    g.locked = flag_or(obj, "locked", false);
    g.collapsed = flag_or(obj, "collapsed", false);
    return g;
}

// ---------------------------------------------------------------------------
// Layer

Json Layer::to_json() const {
    Json out = Json::object();
    out["id"] = to_std(id);
    out["name"] = to_std(name);
    out["visible"] = visible;
    out["opacity"] = real(opacity);
    out["locked"] = locked;
    out["reference"] = reference;
    out["alphaLocked"] = alpha_locked;
    out["groupId"] = to_std(group_id);
    out["layerType"] = to_std(layer_type);
    // Written for raster layers too, so the text layout survives whatever the layer type is.
    out["textData"] = text_data.to_json();
    out["blendMode"] = to_std(blend_mode);
    out["filterName"] = to_std(filter_name);
    out["filterStrength"] = real(filter_strength);
    out["filterColor"] = to_std(filter_color);
    out["timelineColor"] = to_std(timeline_color);
    out["colorAdjustments"] = color_adjustments.to_json();
    out["maskEnabled"] = mask_enabled;
    out["maskLinked"] = mask_linked;
    out["maskInverted"] = mask_inverted;
    // Anything but an object is written as {}, the same replacement the reader makes.
    out["effects"] = effects.is_object() ? effects : Json::object();
    return out;
}

Layer Layer::from_json(const Json& value) {
    // Stricter than the text and group readers, which treat such input as an empty record: no
    // layer is made up from unusable data.
    if (!value.is_object()) throw InvalidValueError("Layer data must be a JSON object");
    const Json& obj = value;
    Layer l;
    // Kept as pointers because the timeline colour further down depends on whether the id and the
    // name were stored, which the finished fields no longer show.
    const Json* stored_id = present(json_find(obj, "id"));
    const Json* stored_name = present(json_find(obj, "name"));
    l.id = stored_id ? stored_text(*stored_id) : new_id(QStringLiteral("layer_"));
    l.name = stored_name ? stored_text(*stored_name) : QStringLiteral("Drawing");
    l.visible = flag_or(obj, "visible", true);
    l.opacity = clamp(number_or(obj, "opacity", 1.0), 0.0, 1.0);
    l.locked = flag_or(obj, "locked", false);
    l.reference = flag_or(obj, "reference", false);
    l.alpha_locked = flag_or(obj, "alphaLocked", false);
    l.group_id = text_or_empty(obj, "groupId", QString());
    // Case is ignored, so "TEXT" is a text layer; a missing or unknown type becomes "raster".
    l.layer_type = text_or_empty(obj, "layerType", QString()).toLower() == QLatin1String("text")
                       ? QStringLiteral("text")
                       : QStringLiteral("raster");
    const Json* text = json_find(obj, "textData");
    l.text_data = TextData::from_json(text ? *text : empty_object());
    const QString blend = text_or_empty(obj, "blendMode", QStringLiteral("Normal"));
    // An unknown name is replaced, not kept, so the next write stores "Normal" and the old name is
    // lost. The filter name below follows the same rule.
    l.blend_mode = is_blend_mode(blend) ? blend : QStringLiteral("Normal");
    const QString filter = text_or_empty(obj, "filterName", QStringLiteral("None"));
    l.filter_name = is_layer_filter(filter) ? filter : QStringLiteral("None");
    l.filter_strength = clamp(number_or(obj, "filterStrength", 0.5), 0.0, 1.0);
    l.filter_color = color_or(obj, "filterColor", QStringLiteral("#F3B43F"));
    // Seeded by what was stored, not by the id made above for a layer without one.
    const QString seed = stored_id ? l.id : stored_name ? l.name : QString();
    // A record with id "a1" and name "Sky" seeds with "a1", one with only the name seeds with
    // "Sky", and one with neither has an empty seed. A made-up id would give the same record
    // another seed on each load.
    const QString seeded = timeline_color_for_seed(seed);
    l.timeline_color = color_or(obj, "timelineColor", seeded);
    const Json* adjustments = json_find(obj, "colorAdjustments");
    l.color_adjustments = ColorAdjustments::from_json(adjustments ? *adjustments : empty_object());
    l.mask_enabled = flag_or(obj, "maskEnabled", true);
    l.mask_linked = flag_or(obj, "maskLinked", true);
    l.mask_inverted = flag_or(obj, "maskInverted", false);
    const Json* effects = json_find(obj, "effects");
    // The contents are copied without checks; only the outer type is enforced, so users of the
    // effects must validate what they read from them.
    l.effects = effects && effects->is_object() ? *effects : Json::object();
    return l;
}

}  // namespace ov
