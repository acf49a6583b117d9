/*
 * Keeps the brush settings and the named presets that fill them, and loads the images that
 * textures and stamps are built from. Live values sit in _s, while _preset and _spec say which
 * preset they belong to. Changing presets stores the outgoing values under their name, then brings
 * back the stored values of the new preset or, on its first use, derives them from its spec.
 * Setters limit each number before it reaches _s and drop the cached textures or stamps that their
 * change makes stale. Custom images are read, shrunk and, for textures, turned into an alpha mask
 * before they replace the current one.
 */
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/brushes/brush_engine.h"
#include "core/constants.h"
#include "core/layers/helpers.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Has to name a preset that find_brush_preset knows, because set_preset returns without an error
// on an unknown name and the engine would start with no preset applied.
constexpr const char* START_PRESET = "Pencil Rough";

// `value` clamped into lo..hi; a NaN keeps `current`.
double clamped_or(double value, double lo, double hi, double current) {
    // The NaN test comes first because comparisons with NaN are false and a clamp can let it
    // through. Infinity is not caught here and ends at a bound, so a flow of +infinity becomes
    // 1.0.
    return std::isnan(value) ? current : clamp(value, lo, hi);
}

// An angle in degrees folded into [0, 360); a non-finite value keeps `current`.
double wrapped_degrees_or(double value, double current) {
    if (!std::isfinite(value)) return current;
    // fmod keeps the sign of its input: 750 gives 30, while -30 stays -30 and needs the added turn
    // to become 330.
    double r = std::fmod(value, 360.0);
    if (r < 0) r += 360.0;
    // A tiny negative remainder such as -1e-20 plus 360 rounds to exactly 360.0, which lies
    // outside the half-open range, so it is set to 0.
    if (r >= 360.0) r = 0.0;
    return r;
}

// The tolerance keeps rounding noise in a value that is sent again from counting as a change and
// emptying the texture cache.
bool moved(double a, double b) { return std::abs(a - b) > 1e-9; }

// An empty path and a failed read both give a null image, which is the one failure signal that
// callers test.
QImage read_image(const QString& path) {
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    return reader.read();
}

// Shrinks but does not enlarge. The longer side ends at the limit and the other follows, so an
// image twice as wide as the limit and exactly as tall comes out at limit by half the limit.
QImage fit_custom_image(const QImage& image) {
    const int limit = BrushEngine::CUSTOM_IMAGE_LIMIT;
    if (image.width() > limit || image.height() > limit) {
        return image.scaled(limit, limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

}  // namespace

// The fields are listed by hand, so a setting added to PresetSettings stays out of the JSON until
// it gets a line here.
Json PresetSettingsSnapshot::to_json() const {
    const PresetSettings& v = values;
    Json out = Json::object();
    out["preset"] = to_std(preset);
    out["size"] = v.size;
    out["pressure_curve"] = v.pressure_curve;
    out["pressure_smoothing"] = v.pressure_smoothing;
    out["tilt_enabled"] = v.tilt_enabled;
    out["size_pressure_enabled"] = v.size_pressure_enabled;
    out["opacity_pressure_enabled"] = v.opacity_pressure_enabled;
    out["minimum_size_ratio"] = v.minimum_size_ratio;
    out["minimum_opacity_ratio"] = v.minimum_opacity_ratio;
    out["brush_opacity"] = v.brush_opacity;
    out["pressure_sensitivity"] = v.pressure_sensitivity;
    out["start_taper_enabled"] = v.start_taper_enabled;
    out["end_taper_enabled"] = v.end_taper_enabled;
    out["taper_length_scale"] = v.taper_length_scale;
    out["flow"] = v.flow;
    out["spacing_multiplier"] = v.spacing_multiplier;
    out["streamline"] = v.streamline;
    out["scatter"] = v.scatter;
    out["rotation_jitter"] = v.rotation_jitter;
    out["follow_stroke_rotation"] = v.follow_stroke_rotation;
    out["size_jitter"] = v.size_jitter;
    out["opacity_jitter"] = v.opacity_jitter;
    out["tilt_influence"] = v.tilt_influence;
    out["texture_override"] = to_std(v.texture_override);
    out["texture_scale"] = v.texture_scale;
    out["texture_strength"] = v.texture_strength;
    out["texture_contrast"] = v.texture_contrast;
    out["texture_rotation"] = v.texture_rotation;
    out["stamp_recolor_enabled"] = v.stamp_recolor_enabled;
    return out;
}

// ---- Construction and presets -----------------------------------------------

BrushEngine::BrushEngine() : BrushEngine(brush_assets_folder()) {}

// Neither step reports failure. Images that cannot be read are left out, and the drawing code then
// uses its coded textures and shapes.
BrushEngine::BrushEngine(const QString& assets_folder) {
    _load_assets(assets_folder);
    // With no active preset nothing is remembered before the first one applies.
    set_preset(QString::fromLatin1(START_PRESET));
}

QString BrushEngine::brush_assets_folder() {
    // The application folder can be asked for only while a QCoreApplication exists. The empty
    // result makes _load_assets skip all reading.
    if (!QCoreApplication::instance()) return {};
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/brushes"));
}

void BrushEngine::_load_assets(const QString& folder) {
    struct Asset {
        const char* file;
        const char* name;
        // Chooses the destination: true goes to _stamp_sources, false to _texture_sources.
        bool stamp;
    };
    static constexpr Asset ASSETS[] = {
        {"dry_brush_alpha_64.png", "dry", false},          {"paint_grain_alpha_128.png", "paint_grain", false},
        {"bristle_alpha_128.png", "bristle_asset", false}, {"sponge_alpha_128.png", "sponge_asset", false},
        {"water_wash_alpha_128.png", "water_wash", false}, {"paint_dab_stamp_color_128.png", "paint_dab", true},
        {"foliage_stamp_color_128.png", "foliage", true},
    };
    const QDir dir(folder);
    for (const Asset& asset : ASSETS) {
        QImage image;
        if (!folder.isEmpty()) image = read_image(dir.filePath(QString::fromLatin1(asset.file)));
        // Converting once at load gives the stored images one pixel layout, so later pixel passes
        // need not handle the file's own format.
        if (!image.isNull()) image = image.convertToFormat(argb32());
        const QString name = QString::fromLatin1(asset.name);
        if (asset.stamp) {
            if (!image.isNull()) _stamp_sources.insert(name, image);
        } else if (!image.isNull() || name == QLatin1String("dry")) {
            // "dry" is stored even when its image is null, so its key exists in any case. Having a
            // key therefore does not prove there is an image, and lookups must test isNull as
            // well.
            _texture_sources.insert(name, image);
        }
    }
    _texture_source = _texture_sources.value(QStringLiteral("dry"));
}

PresetSettingsSnapshot BrushEngine::snapshot_preset_settings() const { return {_preset, _s}; }

// An unknown name changes nothing. Choosing the active preset again keeps its edits and just
// refreshes its stored copy. Stored values win over the spec: set flow to 0.5 in one preset, visit
// another and come back, and flow is 0.5 again.
void BrushEngine::set_preset(const QString& name) {
    const BrushSpec* spec = find_brush_preset(name);
    if (!spec) return;
    // Must run before the restore or apply step, since both overwrite _preset and _s and the
    // user's edits would be lost.
    _remember_active_preset_settings();
    if (name == _preset) return;
    if (_restore_preset_settings(name)) return;
    _apply_preset_spec(name, *spec);
}

void BrushEngine::_remember_active_preset_settings() {
    if (find_brush_preset(_preset)) _preset_settings_cache.insert(_preset, snapshot_preset_settings());
}

// Replaces the whole of _s, including values that a spec does not define, such as the pressure
// curve. These go back to what they were when the preset was last left.
bool BrushEngine::_restore_preset_settings(const QString& name) {
    auto it = _preset_settings_cache.constFind(name);
    if (it == _preset_settings_cache.constEnd()) return false;
    const BrushSpec* spec = find_brush_preset(name);
    if (!spec) return false;
    _preset = name;
    _spec = spec;
    _s = it->values;
    // Restored values may differ in texture settings and in the recolour switch, so both caches
    // go. _apply_preset_spec leaves that switch alone and empties just the textures.
    _texture_cache.clear();
    _stamp_cache.clear();
    return true;
}

// Clamps to the same ranges as the setters, so a preset cannot put a value into _s that a setter
// would refuse. Settings not assigned here, such as pressure curve, tilt, texture contrast,
// texture rotation and stamp recolouring, carry over from the preset before.
void BrushEngine::_apply_preset_spec(const QString& name, const BrushSpec& spec) {
    _preset = name;
    // Holds the address of the spec and not a copy, so the spec must stay in place for as long as
    // the preset is active.
    _spec = &spec;
    // A preset without a size of its own keeps the current brush size.
    if (spec.size) _s.size = clamp(*spec.size, MIN_BRUSH_SIZE, MAX_BRUSH_SIZE);
    _s.brush_opacity = clamp(spec.opacity, 0.01, 1.0);
    _s.flow = clamp(spec.flow.value_or(1.0), 0.01, 1.0);
    _s.spacing_multiplier = 1.0;
    _s.streamline = clamp(spec.streamline.value_or(0.35), 0.0, 0.95);
    _s.scatter = clamp(spec.scatter.value_or(0.0), 0.0, 2.0);
    _s.rotation_jitter = clamp(spec.rotation_jitter.value_or(0.0), 0.0, 180.0);
    _s.size_jitter = clamp(spec.size_jitter.value_or(0.0), 0.0, 0.95);
    _s.opacity_jitter = clamp(spec.opacity_jitter.value_or(0.0), 0.0, 0.95);
    _s.size_pressure_enabled = spec.pressure_size.value_or(true);
    _s.opacity_pressure_enabled = spec.pressure_opacity.value_or(true);
    // Falls back in two steps: the preset's own minimum size, then its min_pressure, then 0.05.
    _s.minimum_size_ratio = clamp(spec.minimum_size_ratio.value_or(spec.min_pressure.value_or(0.05)), 0.0, 0.95);
    _s.minimum_opacity_ratio = clamp(spec.minimum_opacity.value_or(0.05), 0.0, 1.0);
    const double taper_start = spec.taper_start.value_or(0.0);
    const double taper_end = spec.taper_end.value_or(0.0);
    _s.start_taper_enabled = taper_start > 0;
    _s.end_taper_enabled = taper_end > 0;
    // One scale serves both ends, so the longer taper decides. With a start of 0.1 and an end of
    // 0.3 it is 0.55 + 2.4 * 0.3 = 1.27; with no taper it rests at 0.55 while both switches are
    // off.
    _s.taper_length_scale = clamp(0.55 + 2.4 * std::max(taper_start, taper_end), 0.25, 2.0);
    const QString kind = spec.kind_name();
    const bool textured = kind == QLatin1String("dry_line") || kind == QLatin1String("textured_line");
    // Only these two kinds bring a texture. The others clear the override, so a texture picked
    // under the earlier preset does not leak into this one.
    _s.texture_override = textured ? spec.texture_or("") : QString();
    _s.texture_scale = clamp(spec.texture_scale.value_or(1.0), 0.25, 4.0);
    _s.texture_strength = clamp(spec.texture_strength.value_or(1.0), 0.05, 2.0);
    _s.follow_stroke_rotation = spec.follow_stroke_rotation.value_or(true);
    _texture_cache.clear();
    // Stored at once, so the preset counts as known from here on and later visits go through
    // _restore_preset_settings. The entry is written anew on the next valid set_preset call.
    _preset_settings_cache.insert(name, snapshot_preset_settings());
}

// ---- Grouped setters --------------------------------------------------------

void BrushEngine::set_dynamics(const DynamicsOptions& o) {
    // An option that is not set leaves its value alone. No cache is emptied, because none of these
    // values is part of a texture or stamp key.
    if (o.flow) _s.flow = clamped_or(*o.flow, 0.01, 1.0, _s.flow);
    if (o.spacing) _s.spacing_multiplier = clamped_or(*o.spacing, 0.25, 4.0, _s.spacing_multiplier);
    if (o.streamline) _s.streamline = clamped_or(*o.streamline, 0.0, 0.95, _s.streamline);
    if (o.scatter) _s.scatter = clamped_or(*o.scatter, 0.0, 2.0, _s.scatter);
    if (o.rotation_jitter) _s.rotation_jitter = clamped_or(*o.rotation_jitter, 0.0, 180.0, _s.rotation_jitter);
    if (o.follow_stroke_rotation) _s.follow_stroke_rotation = *o.follow_stroke_rotation;
}

void BrushEngine::set_advanced_dynamics(const AdvancedDynamicsOptions& o) {
    // The old values are compared after clamping. Asking for a texture scale of 9 when it already
    // stands at 4 changes nothing, and the cached brushes survive.
    const PresetSettings old = _s;
    if (o.size_jitter) _s.size_jitter = clamped_or(*o.size_jitter, 0.0, 0.95, _s.size_jitter);
    if (o.opacity_jitter) _s.opacity_jitter = clamped_or(*o.opacity_jitter, 0.0, 0.95, _s.opacity_jitter);
    if (o.tilt_influence) _s.tilt_influence = clamped_or(*o.tilt_influence, 0.0, 1.5, _s.tilt_influence);
    // An empty override switches the override off, and _effective_texture_name then goes by the
    // name it is asked for.
    if (o.texture_override) _s.texture_override = o.texture_override->isNull() ? QString() : *o.texture_override;
    if (o.texture_scale) _s.texture_scale = clamped_or(*o.texture_scale, 0.25, 4.0, _s.texture_scale);
    if (o.texture_strength) _s.texture_strength = clamped_or(*o.texture_strength, 0.05, 2.0, _s.texture_strength);
    if (o.texture_contrast) _s.texture_contrast = clamped_or(*o.texture_contrast, 0.25, 3.0, _s.texture_contrast);
    if (o.texture_rotation) _s.texture_rotation = wrapped_degrees_or(*o.texture_rotation, _s.texture_rotation);
    // Jitter and tilt do not shape the tile and are left out of the test. The alpha cache is kept,
    // since its keys hold the name, tile size, strength and contrast, and its tiles fit again if
    // those values return.
    const bool texture_changed =
        _s.texture_override != old.texture_override || moved(_s.texture_scale, old.texture_scale) ||
        moved(_s.texture_strength, old.texture_strength) || moved(_s.texture_contrast, old.texture_contrast) ||
        moved(_s.texture_rotation, old.texture_rotation);
    if (texture_changed) _texture_cache.clear();
}

void BrushEngine::set_stamp_recolor_enabled(bool enabled) {
    _s.stamp_recolor_enabled = enabled;
    // stamp_key also records this switch, so this drops stamps made in the mode just left, which
    // would otherwise take up cache space.
    _stamp_cache.clear();
}

// ---- Single-value setters ---------------------------------------------------

void BrushEngine::set_size(double value) { _s.size = clamped_or(value, MIN_BRUSH_SIZE, MAX_BRUSH_SIZE, _s.size); }

void BrushEngine::set_color(const QColor& color) {
    if (!color.isValid()) return;
    _color = color;
    // Texture brushes have the paint colour baked in, while the alpha tiles behind them are
    // colourless and stay. Stamps depend on the colour only when recolouring is on.
    _texture_cache.clear();
    if (_s.stamp_recolor_enabled) _stamp_cache.clear();
}

void BrushEngine::set_pressure_curve(double value) {
    _s.pressure_curve = clamped_or(value, 0.35, 2.5, _s.pressure_curve);
}

void BrushEngine::set_pressure_smoothing(double value) {
    _s.pressure_smoothing = clamped_or(value, 0.0, 0.92, _s.pressure_smoothing);
}

void BrushEngine::set_tilt_enabled(bool enabled) { _s.tilt_enabled = enabled; }

void BrushEngine::set_brush_opacity(double value) { _s.brush_opacity = clamped_or(value, 0.01, 1.0, _s.brush_opacity); }

// Writes both switches on each call and stores the minimums even when their switch is off. Passing
// NaN keeps a minimum as it is.
void BrushEngine::set_pressure_dynamics(bool size_enabled, bool opacity_enabled, double minimum_size,
                                        double minimum_opacity) {
    _s.size_pressure_enabled = size_enabled;
    _s.opacity_pressure_enabled = opacity_enabled;
    _s.minimum_size_ratio = clamped_or(minimum_size, 0.0, 0.95, _s.minimum_size_ratio);
    _s.minimum_opacity_ratio = clamped_or(minimum_opacity, 0.0, 1.0, _s.minimum_opacity_ratio);
}

// Here too the switches are replaced on each call, while a NaN length or sensitivity keeps the
// present value.
void BrushEngine::set_stroke_taper(bool start_enabled, bool end_enabled, double length_scale,
                                   double pressure_sensitivity) {
    _s.start_taper_enabled = start_enabled;
    _s.end_taper_enabled = end_enabled;
    _s.taper_length_scale = clamped_or(length_scale, 0.25, 2.0, _s.taper_length_scale);
    _s.pressure_sensitivity = clamped_or(pressure_sensitivity, 0.5, 2.0, _s.pressure_sensitivity);
}

// ---- Custom texture and stamp -----------------------------------------------

bool BrushEngine::load_custom_texture(const QString& path) {
    // All steps that can fail come before the first member is written, so a failed load leaves the
    // earlier texture, path and override in place.
    const QImage image = read_image(path);
    if (image.isNull()) return false;
    QImage mask = _normalized_texture_mask(fit_custom_image(image));
    if (mask.isNull()) return false;
    _custom_texture = std::move(mask);
    _custom_texture_path = path;
    _s.texture_override = QStringLiteral("custom");
    _texture_cache.clear();
    // Alpha tiles of a custom texture are keyed by its path and not by its pixels. Without this,
    // loading a changed file from the same path would bring back the old tiles.
    _texture_alpha_cache.clear();
    return true;
}

void BrushEngine::clear_custom_texture() {
    _custom_texture = QImage();
    _custom_texture_path.clear();
    // Only an override that points at the custom texture is dropped; one that names another
    // texture stays.
    if (_s.texture_override == QLatin1String("custom")) _s.texture_override.clear();
    _texture_cache.clear();
    _texture_alpha_cache.clear();
}

// Changes only the path that texture_key puts into custom keys. The image in _custom_texture is
// neither read again nor replaced.
void BrushEngine::set_custom_texture_path(const QString& path) {
    _custom_texture_path = path;
    _texture_alpha_cache.clear();
}

bool BrushEngine::load_custom_stamp(const QString& path) {
    const QImage image = read_image(path);
    if (image.isNull()) return false;
    // Unlike a texture, a stamp keeps its colours, because it may be painted with recolouring off.
    _custom_stamp = fit_custom_image(image).convertToFormat(argb32());
    _custom_stamp_path = path;
    // The stamp key holds the path alone, so a file that changed under the same path needs the
    // cache emptied.
    _stamp_cache.clear();
    return true;
}

// Turns any picture into a grain mask in three passes: sample it to learn whether alpha matters
// and whether the ground is light, reduce each pixel to one value, then stretch those values over
// 0 to 255.
QImage BrushEngine::_normalized_texture_mask(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return {};
    const QImage image = source.convertToFormat(argb32());
    const int w = image.width();
    const int h = image.height();

    // Statistics on a sparse grid.
    const int sx = std::max(1, w / 48);
    const int sy = std::max(1, h / 48);
    int min_alpha = 255;
    int max_alpha = 0;
    std::int64_t border_sum = 0;
    std::int64_t border_count = 0;
    for (int y = 0; y < h; y += sy) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        // The outer two grid lines on each side count as border and stand for the picture's
        // background.
        const bool border_row = y < 2 * sy || y >= h - 2 * sy;
        for (int x = 0; x < w; x += sx) {
            // Grey must come from straight colour, as premultiplied values would make half-clear
            // pixels look darker than they are.
            const QRgb px = qUnpremultiply(row[x]);
            min_alpha = std::min(min_alpha, qAlpha(px));
            max_alpha = std::max(max_alpha, qAlpha(px));
            if (border_row || x < 2 * sx || x >= w - 2 * sx) {
                border_sum += qGray(px);
                ++border_count;
            }
        }
    }
    // An opaque photo has a spread of 0, so its alpha is ignored and brightness alone makes the
    // grain.
    const bool meaningful_alpha = max_alpha - min_alpha >= 20 && min_alpha < 245;
    const double background = border_count ? static_cast<double>(border_sum) / static_cast<double>(border_count) : 0.0;
    // A light border means dark marks on a light ground. With an average of 240 the values are
    // flipped, so the white ground falls to 0 and black marks rise to 255.
    const bool inverted = background >= 128.0;

    // Raw grain values and their histogram.
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<std::uint8_t> raw(n);
    std::array<std::size_t, 256> histogram{};
    std::size_t i = 0;
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x, ++i) {
            const QRgb px = qUnpremultiply(row[x]);
            const int lum = qGray(px);
            const int l = inverted ? 255 - lum : lum;
            int value = l;
            // Brightness only scales the alpha and keeps at least 35 percent of it, so a black
            // shape on a clear ground still shows: alpha 255 with l = 0 gives 89, with l = 255 it
            // gives 255.
            if (meaningful_alpha) value = round_half_even(qAlpha(px) * (0.35 + 0.65 * l / 255.0));
            value = std::clamp(value, 0, 255);
            raw[i] = static_cast<std::uint8_t>(value);
            ++histogram[static_cast<std::size_t>(value)];
        }
    }
    // The value at a sorted index, read from the histogram.
    auto nth = [&](std::size_t index) {
        std::size_t seen = 0;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[static_cast<std::size_t>(v)];
            // The index counts from zero. With three pixels at 0 and five at 7, index 2 gives 0
            // and index 3 gives 7.
            if (seen > index) return v;
        }
        return 255;
    };
    // Cutting about 2 percent at each end keeps a few stray pixels from setting the range. For 100
    // pixels the indexes are 1 and 98; tiny images are held within 0 and n - 1.
    const std::size_t low_index = static_cast<std::size_t>(
        std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(0.02 * static_cast<double>(n))) - 1));
    const std::size_t high_index = std::min(n - 1, static_cast<std::size_t>(std::floor(0.98 * static_cast<double>(n))));
    const int low = nth(low_index);
    const int high = nth(high_index);
    // The floor of 8 avoids a division by zero on a flat image and keeps faint noise from being
    // blown up to full contrast.
    const int span = std::max(8, high - low);

    std::array<std::uint8_t, 256> alpha_of{};
    for (int v = 0; v < 256; ++v) {
        // With low 40 and high 200, a value of 120 gives 255 * 80 / 160 = 127.5, which rounds to
        // the even 128. Values at or below low become fully clear.
        alpha_of[static_cast<std::size_t>(v)] =
            static_cast<std::uint8_t>(round_half_even(255.0 * std::clamp(v - low, 0, span) / span));
    }
    QImage mask(w, h, argb32());
    // Starts again at 0 and walks row by row as the filling loop did, so raw[i] belongs to the
    // same pixel.
    i = 0;
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < w; ++x, ++i) {
            const int a = alpha_of[raw[i]];
            // The same number in all four channels is white in premultiplied form with alpha a.
            row[x] = qRgba(a, a, a, a);
        }
    }
    return mask;
}

}  // namespace ov
