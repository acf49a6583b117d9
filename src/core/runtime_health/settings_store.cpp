/*
 * Opens the program's persistent settings, turns stored values into typed results and holds a
 * constant table that describes the keys. Each reader works on a handle passed by its caller,
 * fetches the raw variant through one shared helper, directly or by way of another reader, and
 * picks a conversion or a fallback from what it finds. The readers do not consult the table, so a
 * default listed there takes effect only when a caller passes it as the fallback. The table has
 * static storage, so the views and row pointers handed out stay valid for the whole run.
 */
#include "core/runtime_health/settings_store.h"

#include <array>
#include <cmath>

namespace ov {

namespace {

// The stored value as text when it is one, the value otherwise; absent when
// the key is absent.
std::optional<QVariant> stored(const QSettings& settings, const QString& key) {
    // QSettings::value() returns an invalid variant for an absent key, which looks the same as an
    // invalid value that was really stored. Asking contains() first keeps the two apart, and
    // read_stored_text_setting depends on that: absent gives its fallback, stored but invalid
    // gives an empty text.
    if (!settings.contains(key)) return std::nullopt;
    return settings.value(key);
}

// Decides when the bool, int and real readers give up before converting. Text made only of spaces
// counts as empty, so "  " leads to the fallback, and so does an invalid variant. The text readers
// do not use this test, because a blank text can be a real value for them.
bool is_empty_text(const QVariant& value) {
    return (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty()) ||
           !value.isValid();
}

using K = SettingKind;

// The array length is deduced from the rows, so a new key needs only a new row. Keys are full
// paths including their group prefix and must be unique, since find_setting_key returns the first
// match and a later duplicate could never be found. Nothing checks that default_value fits kind:
// write it in a form the matching reader accepts, such as "true" for a Bool or "0.18" for a Real,
// or leave it empty as the SettingKey comment describes.
constexpr std::array KEYS = {
    // Top level.
    SettingKey{"appearance", K::Text, "dark", "theme switching", true},
    SettingKey{"language", K::Text, "", "interface language", true},
    SettingKey{"workspacePreset", K::Text, "Compact Workspace", "workspace presets", true},
    SettingKey{"lowMemory", K::Bool, "false", "preferences", false},
    SettingKey{"frameAccurate", K::Bool, "false", "preview mode", false},
    SettingKey{"previewMode", K::Text, "", "preview mode", false},
    SettingKey{"previewFps", K::Int, "", "preview rate", false},
    SettingKey{"ffmpegPath", K::Text, "", "preferences", false},
    SettingKey{"gpuMediaAcceleration", K::Bool, "true", "preferences", false},
    SettingKey{"secondaryColor", K::Color, "#FFFFFF", "drawing colours", false},
    SettingKey{"recentProjects", K::TextList, "", "project lifecycle", false},
    SettingKey{"projectFolders", K::TextList, "", "project gallery", false},
    // View.
    SettingKey{"view/showResolutionGate", K::Bool, "true", "view overlays", false},
    SettingKey{"view/showSafeActionGate", K::Bool, "true", "view overlays", false},
    SettingKey{"view/showGrid", K::Bool, "false", "view overlays", false},
    SettingKey{"view/allowOffcanvasWorkspace", K::Bool, "true", "view overlays", false},
    SettingKey{"view/viewportColor", K::Color, "#202225", "drawing colours", false},
    // Tool settings.
    SettingKey{"creative/primaryColor", K::Color, "#FF000000", "drawing colours", false},
    SettingKey{"creative/pressureCurve", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/pressureSmoothing", K::Real, "0.18", "tool settings", false},
    SettingKey{"creative/tiltEnabled", K::Bool, "true", "tool settings", false},
    SettingKey{"creative/sizePressure", K::Bool, "true", "tool settings", false},
    SettingKey{"creative/opacityPressure", K::Bool, "true", "tool settings", false},
    SettingKey{"creative/minimumPressureSize", K::Int, "2", "tool settings", false},
    SettingKey{"creative/minimumPressureOpacity", K::Int, "5", "tool settings", false},
    SettingKey{"creative/brushOpacity", K::Int, "100", "tool settings", false},
    SettingKey{"creative/thinStrokeDefaultsOffV3280", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/startTaper", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/endTaper", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/taperLength", K::Int, "100", "tool settings", false},
    SettingKey{"creative/pressureSensitivity", K::Int, "115", "tool settings", false},
    SettingKey{"creative/recolorStampWithBrushColor", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/flow", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/spacing", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/streamline", K::Real, "0.55", "tool settings", false},
    SettingKey{"creative/scatterDefaultZeroV3283", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/scatter", K::Real, "0.0", "tool settings", false},
    SettingKey{"creative/rotation", K::Real, "0.0", "tool settings", false},
    SettingKey{"creative/followStrokeRotation", K::Bool, "true", "tool settings", false},
    SettingKey{"creative/sizeJitter", K::Real, "0.0", "tool settings", false},
    SettingKey{"creative/opacityJitter", K::Real, "0.0", "tool settings", false},
    SettingKey{"creative/tiltInfluence", K::Real, "0.28", "tool settings", false},
    SettingKey{"creative/textureOverride", K::Text, "", "tool settings", false},
    SettingKey{"creative/textureScale", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/textureStrength", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/textureContrast", K::Real, "1.0", "tool settings", false},
    SettingKey{"creative/textureRotation", K::Real, "0.0", "tool settings", false},
    SettingKey{"creative/customTexturePath", K::Text, "", "tool settings", false},
    SettingKey{"creative/customStampPath", K::Text, "", "tool settings", false},
    SettingKey{"creative/perspectiveGuides", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/guideMode", K::Int, "2", "tool settings", false},
    SettingKey{"creative/crossRulers", K::Bool, "false", "tool settings", false},
    SettingKey{"creative/colorDropThreshold", K::Int, "18", "tool settings", false},
    SettingKey{"creative/colorDropGap", K::Int, "0", "tool settings", false},
    SettingKey{"creative/colorDropExpand", K::Int, "1", "tool settings", false},
    SettingKey{"creative/colorDropFeather", K::Int, "0", "tool settings", false},
    SettingKey{"creative/colorDropContiguous", K::Bool, "true", "tool settings", false},
    SettingKey{"creative/colorDropReference", K::Text, "all", "tool settings", false},
    // The colour dialog's recent colours and reusable palette, "#AARRGGBB" texts.
    SettingKey{"recentColors", K::TextList, "", "colour dialog", true},
    SettingKey{"paletteColors", K::TextList, "", "colour dialog", true},
    SettingKey{"lastColor", K::Text, "", "colour dialog", true},
    // Colour command shortcuts; a stored empty text means no shortcut.
    SettingKey{"colourHotkeys/show_panel", K::Text, "Ctrl+Shift+C", "colour shortcuts", false},
    SettingKey{"colourHotkeys/primary", K::Text, "Alt+C", "colour shortcuts", false},
    SettingKey{"colourHotkeys/secondary", K::Text, "Alt+Shift+C", "colour shortcuts", false},
    SettingKey{"colourHotkeys/swap", K::Text, "Alt+X", "colour shortcuts", false},
    SettingKey{"colourHotkeys/defaults", K::Text, "Alt+D", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_enhance", K::Text, "Ctrl+Alt+E", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_levels", K::Text, "Ctrl+Alt+1", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_contrast", K::Text, "Ctrl+Alt+2", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_white", K::Text, "Ctrl+Alt+3", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_saturation", K::Text, "Ctrl+Alt+4", "colour shortcuts", false},
    SettingKey{"colourHotkeys/auto_palette", K::Text, "Ctrl+Alt+P", "colour shortcuts", false},
    SettingKey{"colourHotkeys/grayscale", K::Text, "Ctrl+Alt+5", "colour shortcuts", false},
    SettingKey{"colourHotkeys/invert", K::Text, "Ctrl+Alt+6", "colour shortcuts", false},
    SettingKey{"colourHotkeys/reset_adjustments", K::Text, "Ctrl+Alt+0", "colour shortcuts", false},
    // Floating tool window geometry, under a revision where the window has one.
    SettingKey{"floatingWindows/TransformKeysAutoTweenWindow/geometry", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/ProfessionalColourWindow/geometry", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/FloatingColorWheelWindow/geometry/compact-color-v1", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/FloatingBrushStudioWindow/geometry/compact-v3", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/FloatingColorMixerWindow/geometry", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/FloatingGhostingWindow/geometry", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/PoseShapeLibraryWindow/geometry", K::Bytes, "", "floating tool windows", false},
    SettingKey{"floatingWindows/PosterMotionDesignStudioWindow/geometry/design-studio-v1", K::Bytes, "", "floating tool windows", false},
    // Secondary reference window.
    SettingKey{"secondaryReference/geometry", K::Bytes, "", "secondary reference window", true},
    SettingKey{"secondaryReference/compactGeometryVersion", K::Int, "0", "secondary reference window", true},
    SettingKey{"secondaryReference/opacity", K::Int, "100", "secondary reference window", true},
    SettingKey{"secondaryReference/alwaysOnTop", K::Bool, "false", "secondary reference window", true},
};

}  // namespace

// The caller owns the handle. Handles on the same store within one process see each other's
// changes at once, so opening several is fine. QSettings keeps its fallback lookup enabled by
// default: a key missing from the application's own user settings may still be answered from the
// organization-wide or system-wide ones, and contains() then reports it as present.
std::unique_ptr<QSettings> open_settings_store() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(SETTINGS_ORGANIZATION),
                                       QString::fromLatin1(SETTINGS_APPLICATION));
}

// Tries the variant's own type first, then a fixed set of words, then a number. Stored text "TRUE
// " is trimmed and lowered to "true" and gives true; "yes" matches nothing and gives the fallback.
bool read_bool_setting(const QSettings& settings, const QString& key, bool fallback) {
    const auto value = stored(settings, key);
    if (!value || is_empty_text(*value)) return fallback;
    if (value->typeId() == QMetaType::Bool) return value->toBool();
    if (value->typeId() == QMetaType::QString) {
        // QVariant's own conversion takes any other text ("no", " 0") as true.
        const QString text = value->toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
        // An unknown word gives the fallback instead of false, so a damaged entry keeps a default
        // of true.
        return fallback;
    }
    // Reached by values that are neither bool nor text, such as an integer written earlier in this
    // process: 2 gives true and 0 gives false. A type with no numeric conversion leaves ok false
    // and gives the fallback.
    bool ok = false;
    const qlonglong number = value->toLongLong(&ok);
    return ok ? number != 0 : fallback;
}

// Text "115" gives 115, while "12.5" is not an integer and gives the fallback instead of being cut
// to 12. The result is not limited to any range, so a caller that needs one, such as 0 to 100 for
// an opacity, must clamp it.
int read_int_setting(const QSettings& settings, const QString& key, int fallback) {
    const auto value = stored(settings, key);
    if (!value || is_empty_text(*value)) return fallback;
    bool ok = false;
    const int number = value->toInt(&ok);
    return ok ? number : fallback;
}

// Text is parsed with a decimal point whatever the user's locale, so "0.18" reads the same
// everywhere.
double read_real_setting(const QSettings& settings, const QString& key, double fallback) {
    const auto value = stored(settings, key);
    if (!value || is_empty_text(*value)) return fallback;
    bool ok = false;
    const double number = value->toDouble(&ok);
    // The texts "nan" and "inf" convert with ok set to true. Without the finite test they would
    // reach the caller's arithmetic, where a NaN makes comparisons false and defeats ordinary
    // range checks.
    return ok && std::isfinite(number) ? number : fallback;
}

// Unlike the number readers this one does not trim, so a text of spaces comes back as stored. With
// an empty fallback the caller cannot tell an absent key from an empty text; read_color_setting
// uses exactly that to treat both alike.
QString read_text_setting(const QSettings& settings, const QString& key, const QString& fallback) {
    const auto value = stored(settings, key);
    if (!value) return fallback;
    const QString text = value->toString();
    return text.isEmpty() ? fallback : text;
}

// Needed wherever empty is a choice of its own, as with the colour shortcuts. With the fallback
// "Alt+C", a stored empty text stays empty here, whereas read_text_setting would bring "Alt+C"
// back.
QString read_stored_text_setting(const QSettings& settings, const QString& key,
                                 const QString& fallback) {
    const auto value = stored(settings, key);
    return value ? value->toString() : fallback;
}

QStringList read_text_list_setting(const QSettings& settings, const QString& key) {
    const auto value = stored(settings, key);
    // QSettings writes an empty list to an INI file as an invalid value, so a present key can
    // still hold nothing usable.
    if (!value || !value->isValid()) return {};
    // A single text becomes one entry and is not split, so a path containing a comma survives. The
    // empty case is handled here because toStringList() would turn an empty text into a list with
    // one empty entry.
    if (value->typeId() == QMetaType::QString) {
        const QString text = value->toString();
        return text.isEmpty() ? QStringList() : QStringList{text};
    }
    return value->toStringList();
}

// Absent, empty and blank entries all end as an empty text after the trim, so one test covers
// them.
QColor read_color_setting(const QSettings& settings, const QString& key, const QColor& fallback) {
    const QString text = read_text_setting(settings, key, QString()).trimmed();
    if (text.isEmpty()) return fallback;
    // With eight hex digits the alpha comes first: "#FF000000" is opaque black. Six digits, as in
    // "#202225", give an opaque colour.
    const QColor color = QColor::fromString(text);
    return color.isValid() ? color : fallback;
}

// There is no fallback parameter: an absent key and stored empty bytes both give an empty array.
// The content is not checked, so the caller has to cope with bytes it cannot use.
QByteArray read_bytes_setting(const QSettings& settings, const QString& key) {
    const auto value = stored(settings, key);
    return value ? value->toByteArray() : QByteArray();
}

std::span<const SettingKey> settings_key_index() { return KEYS; }

// Compares the whole key, case included, in a linear scan: "view/showGrid" is found, "showGrid"
// and "view/showgrid" give nullptr. The pointer refers to the static table and must not be freed.
const SettingKey* find_setting_key(std::string_view key) {
    for (const SettingKey& row : KEYS)
        if (row.key == key) return &row;
    return nullptr;
}

}  // namespace ov
