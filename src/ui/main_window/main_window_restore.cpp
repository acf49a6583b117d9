// Restore of the saved tool settings.

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/numeric.h"
#include "core/runtime_health/settings_store.h"
#include "ui/creative_panels/floating_brush_panel.h"
#include "ui/main_window/main_window.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// Reads the creative keys with the defaults of the settings key index, so
// each default is written down once.
class CreativeReader {
public:
    // Keeps a reference and no copy, so the reader must not outlive the settings object. It is
    // meant for a local variable.
    explicit CreativeReader(const QSettings& settings) : _settings(settings) {}

    bool flag(const char* key) const {
        // Only the exact default text true gives a default of true. A key with no row in the index
        // has an empty default and so falls back to false.
        return read_bool_setting(_settings, name(key), default_text(key) == QLatin1String("true"));
    }
    // An empty or unreadable default text converts to 0, and the same holds for real below.
    int integer(const char* key) const { return read_int_setting(_settings, name(key), default_text(key).toInt()); }
    // Clamps what was read, stored value or default alike. With limits 1 and 3, a stored 7 becomes
    // 3 and a stored 0 becomes 1.
    int integer(const char* key, int low, int high) const { return std::clamp(integer(key), low, high); }
    double real(const char* key) const { return read_real_setting(_settings, name(key), default_text(key).toDouble()); }
    QString text(const char* key) const { return read_text_setting(_settings, name(key), default_text(key)); }

private:
    // Callers pass the bare key; both helpers add the creative/ prefix, so a key that already
    // carries it would not be found.
    static QString name(const char* key) { return QStringLiteral("creative/") + QLatin1String(key); }
    static QString default_text(const char* key) {
        const std::string full = std::string("creative/") + key;
        const SettingKey* row = find_setting_key(full);
        // The length is passed along, so the default text need not end in a null character.
        return row ? QString::fromUtf8(row->default_value.data(), static_cast<qsizetype>(row->default_value.size()))
                   : QString();
    }

    const QSettings& _settings;
};

// Rounding matters because the product can fall just short: 0.29 times 100 is 28.999999999999996
// in a double, which a plain cast would show as 28 instead of 29.
int percent_shown(double fraction) { return round_half_even(fraction * 100.0); }

}  // namespace

// Reads each group of settings, puts it into the panel's widgets and then hands it to the canvas.
// The canvas calls are made here explicitly, with the values as read, and do not rely on the
// widgets' change signals.
void MainWindow::_restore_creative_settings() {
    _guarded("Restore the tool settings", [&] {
        // The settings, canvas and panel are all needed; if one is absent nothing is restored and
        // nothing is written.
        if (!settings || !canvas || !properties) return;
        QSettings& store = *settings;
        const CreativeReader read(store);
        PropertiesPanel& p = *properties;
        BrushEngine& brush = canvas->brush;

        // 1. Drawing colour.
        canvas->set_color(
            read_color_setting(store, QStringLiteral("creative/primaryColor"), QColor(QStringLiteral("#000000"))));

        // 2. Pressure and taper, with the one-time reset of the thin-stroke defaults.
        const double curve = read.real("pressureCurve");
        const double smoothing = read.real("pressureSmoothing");
        const bool tilt = read.flag("tiltEnabled");
        const bool size_pressure = read.flag("sizePressure");
        const bool opacity_pressure = read.flag("opacityPressure");
        const int minimum_size = read.integer("minimumPressureSize");
        const int minimum_opacity = read.integer("minimumPressureOpacity");
        const int opacity = read.integer("brushOpacity");
        bool start_taper = false;
        bool end_taper = false;
        // While the marker reads false, both tapers are stored as off and the marker is set. The
        // next start then takes the other branch, so a taper the user switches on afterwards is
        // kept. The locals are already false, so this start agrees with what was stored.
        if (!read.flag("thinStrokeDefaultsOffV3280")) {
            store.setValue(QStringLiteral("creative/startTaper"), false);
            store.setValue(QStringLiteral("creative/endTaper"), false);
            store.setValue(QStringLiteral("creative/thinStrokeDefaultsOffV3280"), true);
        } else {
            start_taper = read.flag("startTaper");
            end_taper = read.flag("endTaper");
        }
        const int taper_length = read.integer("taperLength");
        const int sensitivity = read.integer("pressureSensitivity");
        _set_widget_value_safely(p.pressure_curve, curve);
        // Smoothing is stored as a fraction and shown as a percentage: 0.35 appears as 35. The
        // canvas below receives the fraction itself, while the opacity and minimum values are
        // whole numbers used alike in both places.
        _set_widget_value_safely(p.pressure_smoothing, percent_shown(smoothing));
        _set_widget_value_safely(p.minimum_pressure_size, minimum_size);
        _set_widget_value_safely(p.minimum_pressure_opacity, minimum_opacity);
        _set_widget_value_safely(p.brush_opacity, opacity);
        _set_widget_value_safely(p.taper_length, taper_length);
        _set_widget_value_safely(p.pressure_sensitivity, sensitivity);
        _set_widget_value_safely(p.tilt_check, tilt);
        _set_widget_value_safely(p.size_pressure_check, size_pressure);
        _set_widget_value_safely(p.opacity_pressure_check, opacity_pressure);
        _set_widget_value_safely(p.start_taper_check, start_taper);
        _set_widget_value_safely(p.end_taper_check, end_taper);
        canvas->set_pressure_options(curve, smoothing, tilt);
        canvas->set_pressure_dynamics(size_pressure, opacity_pressure, minimum_size, minimum_opacity);
        canvas->set_stroke_taper(start_taper, end_taper, taper_length, sensitivity);
        canvas->set_brush_opacity(opacity);

        // 3. Stamp recolouring.
        canvas->set_stamp_recolor_enabled(read.flag("recolorStampWithBrushColor"));

        // 4. Brush dynamics, with the one-time reset of scatter.
        const double flow = read.real("flow");
        const double spacing = read.real("spacing");
        const double streamline = read.real("streamline");
        double scatter = 0.0;
        // Works like the taper reset above: scatter stays 0 on the run that sets the marker, and
        // later runs read the stored value.
        if (!read.flag("scatterDefaultZeroV3283")) {
            store.setValue(QStringLiteral("creative/scatter"), 0.0);
            store.setValue(QStringLiteral("creative/scatterDefaultZeroV3283"), true);
        } else {
            scatter = read.real("scatter");
        }
        const double rotation = read.real("rotation");
        const bool follow = read.flag("followStrokeRotation");
        // The first four are fractions shown as percentages. Rotation is only rounded to a whole
        // number for its widget, with no factor of 100.
        _set_widget_value_safely(p.brush_flow, percent_shown(flow));
        _set_widget_value_safely(p.brush_spacing, percent_shown(spacing));
        _set_widget_value_safely(p.brush_streamline, percent_shown(streamline));
        _set_widget_value_safely(p.brush_scatter, percent_shown(scatter));
        _set_widget_value_safely(p.brush_rotation_jitter, round_half_even(rotation));
        _set_widget_value_safely(p.follow_stroke_rotation, follow);
        // Receives the unrounded values, so a stored 0.125 is not reduced to the whole percentage
        // on display.
        canvas->set_brush_dynamics(flow, spacing, streamline, scatter, rotation, follow);

        // 5. Advanced dynamics and the custom grain.
        AdvancedDynamicsOptions advanced;
        advanced.size_jitter = read.real("sizeJitter");
        advanced.opacity_jitter = read.real("opacityJitter");
        advanced.tilt_influence = read.real("tiltInfluence");
        // Not const because the outcome of loading the custom grain below may replace it.
        QString texture = read.text("textureOverride");
        advanced.texture_scale = read.real("textureScale");
        advanced.texture_strength = read.real("textureStrength");
        advanced.texture_contrast = read.real("textureContrast");
        advanced.texture_rotation = read.real("textureRotation");
        const QString texture_path = read.text("customTexturePath");
        // The brush's own loader: the canvas's would switch the tool at every start.
        if (!texture_path.isEmpty() && QFileInfo(texture_path).isFile() && brush.load_custom_texture(texture_path)) {
            // A grain file that loads takes precedence over whatever override was saved.
            texture = QStringLiteral("custom");
            if (floating_brush_panel) floating_brush_panel->set_custom_texture_status(texture_path);
        } else if (texture == QLatin1String("custom")) {
            // The saved choice was the custom grain, but no file could be loaded for it. The
            // choice is cleared here and in the store, so the next start does not ask for it
            // again; other overrides pass through unchanged.
            texture.clear();
            store.setValue(QStringLiteral("creative/textureOverride"), QString());
            if (floating_brush_panel) floating_brush_panel->set_custom_texture_status(QString());
        }
        // Set only after the load attempt, because that attempt decides the final name.
        advanced.texture_override = texture;
        canvas->set_brush_advanced_dynamics(advanced);

        // 6. Perspective guide.
        const bool guides = read.flag("perspectiveGuides");
        const bool rulers = read.flag("crossRulers");
        // Limited to 1 to 3 since the combo index is derived from it: mode 1 selects row 0 and
        // mode 3 selects row 2.
        const int guide_mode = read.integer("guideMode", 1, 3);
        _set_widget_value_safely(p.guides_enabled_check, guides);
        _set_widget_value_safely(p.rulers_enabled_check, rulers);
        if (p.guide_mode_combo) {
            // Blocks the combo's signals until the end of this block, so the restore does not look
            // like a choice made by the user.
            const QSignalBlocker blocker(p.guide_mode_combo);
            p.guide_mode_combo->setCurrentIndex(guide_mode - 1);
        }
        canvas->set_guide_options(guides, guide_mode, rulers);

        // 7. Fill.
        const int threshold = read.integer("colorDropThreshold", 0, 100);
        const int gap = read.integer("colorDropGap", 0, 8);
        const bool contiguous = read.flag("colorDropContiguous");
        const QString reference = read.text("colorDropReference");
        const int expand = read.integer("colorDropExpand", 0, 12);
        const int feather = read.integer("colorDropFeather", 0, 12);
        _set_widget_value_safely(p.colordrop_threshold, threshold);
        _set_widget_value_safely(p.colordrop_gap, gap);
        _set_widget_value_safely(p.colordrop_expand, expand);
        _set_widget_value_safely(p.colordrop_feather, feather);
        _set_widget_value_safely(p.colordrop_contiguous, contiguous);
        if (p.colordrop_reference) {
            const QSignalBlocker blocker(p.colordrop_reference);
            // findData gives -1 for an unknown reference, which would leave the combo with no
            // selection; the maximum turns that into the first row.
            p.colordrop_reference->setCurrentIndex(std::max(0, p.colordrop_reference->findData(reference)));
        }
        // The label is written from the clamped value, so a threshold of 35 reads 35%.
        if (p.colordrop_threshold_label) p.colordrop_threshold_label->setText(QStringLiteral("%1%").arg(threshold));
        canvas->set_colordrop_options(threshold, gap, contiguous, reference, expand, feather);

        // 8. Custom stamp; a stamp that does not load is simply left out.
        const QString stamp_path = read.text("customStampPath");
        // The stored path is left as it is when the file is absent, so the stamp returns once the
        // file is back. This differs from the grain above, whose saved choice is cleared.
        if (!stamp_path.isEmpty() && QFileInfo(stamp_path).isFile()) brush.load_custom_stamp(stamp_path);
    });
}

}  // namespace ov
