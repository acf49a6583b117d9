#pragma once
// The brush: the active preset, the drawing colour and every value that shapes
// a stroke, the texture and stamp images with their caches, and the colour
// helpers that segment rendering uses.
//
// Implementation by concern:
//   brush_engine_settings.cpp   construction, presets, per-preset memory, setters,
//                               custom texture and stamp loading
//   brush_engine_textures.cpp   texture patterns, stamps, colour helpers
//   brush_engine_pressure.cpp   pressure, tilt, taper and spacing
//   brush_engine_render.cpp     stroke segments, shaped tips, per-stroke state

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/brushes/brush_presets.h"
#include "core/brushes/tile_undo.h"
#include "core/json_util.h"
#include "core/lru_map.h"
#include "core/parallel_bands.h"
#include "core/tablet/tablet_sample.h"

class QPainter;

namespace ov {

// The values remembered per preset. Defaults are those of a new engine.
struct PresetSettings {
    double size = 4.0;                 // pixels, MIN_BRUSH_SIZE .. MAX_BRUSH_SIZE
    double pressure_curve = 1.0;       // 0.35 .. 2.5
    double pressure_smoothing = 0.18;  // 0 .. 0.92
    bool tilt_enabled = true;
    bool size_pressure_enabled = true;
    bool opacity_pressure_enabled = true;
    double minimum_size_ratio = 0.24;     // 0 .. 0.95
    double minimum_opacity_ratio = 0.05;  // 0 .. 1
    double brush_opacity = 0.78;          // 0.01 .. 1
    double pressure_sensitivity = 1.15;   // 0.5 .. 2
    bool start_taper_enabled = false;
    bool end_taper_enabled = false;
    double taper_length_scale = 0.55;  // 0.25 .. 2
    double flow = 1.0;                 // 0.01 .. 1
    double spacing_multiplier = 1.0;   // 0.25 .. 4
    double streamline = 0.35;          // 0 .. 0.95
    double scatter = 0.0;              // 0 .. 2, fraction of the width
    double rotation_jitter = 0.0;      // degrees, 0 .. 180
    bool follow_stroke_rotation = true;
    double size_jitter = 0.0;                               // 0 .. 0.95
    double opacity_jitter = 0.0;                            // 0 .. 0.95
    double tilt_influence = 0.28;                           // 0 .. 1.5
    QString texture_override = QStringLiteral("graphite");  // "", a texture name, or "custom"
    double texture_scale = 1.0;                             // 0.25 .. 4
    double texture_strength = 1.0;                          // 0.05 .. 2
    double texture_contrast = 1.0;                          // 0.25 .. 3
    double texture_rotation = 0.0;                          // degrees, [0, 360)
    bool stamp_recolor_enabled = false;

    bool operator==(const PresetSettings&) const = default;
};

// The names of PresetSettings' members, in member order.
inline constexpr std::array<const char*, 28> _PERSISTENT_PRESET_FIELDS{"size",
                                                                       "pressure_curve",
                                                                       "pressure_smoothing",
                                                                       "tilt_enabled",
                                                                       "size_pressure_enabled",
                                                                       "opacity_pressure_enabled",
                                                                       "minimum_size_ratio",
                                                                       "minimum_opacity_ratio",
                                                                       "brush_opacity",
                                                                       "pressure_sensitivity",
                                                                       "start_taper_enabled",
                                                                       "end_taper_enabled",
                                                                       "taper_length_scale",
                                                                       "flow",
                                                                       "spacing_multiplier",
                                                                       "streamline",
                                                                       "scatter",
                                                                       "rotation_jitter",
                                                                       "follow_stroke_rotation",
                                                                       "size_jitter",
                                                                       "opacity_jitter",
                                                                       "tilt_influence",
                                                                       "texture_override",
                                                                       "texture_scale",
                                                                       "texture_strength",
                                                                       "texture_contrast",
                                                                       "texture_rotation",
                                                                       "stamp_recolor_enabled"};

// A preset's remembered settings, kept in memory only.
struct PresetSettingsSnapshot {
    QString preset;
    PresetSettings values;

    // {"preset": name, then each persistent field in list order}.
    Json to_json() const;
    bool operator==(const PresetSettingsSnapshot&) const = default;
};

// Arguments of set_dynamics; an empty member leaves its field alone.
struct DynamicsOptions {
    std::optional<double> flow{};
    std::optional<double> spacing{};  // sets spacing_multiplier
    std::optional<double> streamline{};
    std::optional<double> scatter{};
    std::optional<double> rotation_jitter{};
    std::optional<bool> follow_stroke_rotation{};
};

// Arguments of set_advanced_dynamics; an empty member leaves its field alone.
struct AdvancedDynamicsOptions {
    std::optional<double> size_jitter{};
    std::optional<double> opacity_jitter{};
    std::optional<double> tilt_influence{};
    std::optional<QString> texture_override{};
    std::optional<double> texture_scale{};
    std::optional<double> texture_strength{};
    std::optional<double> texture_contrast{};
    std::optional<double> texture_rotation{};
};

// Everything a texture pattern depends on.
struct TextureKey {
    QString rgb;   // paint colour, six hex digits, alpha ignored
    QString name;  // effective texture name
    int tile = 0;
    int strength = 0;     // round(strength x 20)
    int contrast = 0;     // round(contrast x 10)
    int rotation = 0;     // degrees, multiple of 5
    QString custom_path;  // only for "custom"

    bool operator==(const TextureKey&) const = default;
};

// Everything a coloured stamp depends on.
struct StampKey {
    QString name;
    QString source;  // custom stamp path, asset name, or "builtin"
    bool recolor = false;
    QString color;  // "#AARRGGBB" when recoloured, else "source-rgba"
    int size = 0;
    int opacity = 0;  // round(opacity x 255)

    bool operator==(const StampKey&) const = default;
};

struct TextureKeyHash {
    std::size_t operator()(const TextureKey& k) const noexcept {
        return qHashMulti(0, k.rgb, k.name, k.tile, k.strength, k.contrast, k.rotation, k.custom_path);
    }
};
struct StampKeyHash {
    std::size_t operator()(const StampKey& k) const noexcept {
        return qHashMulti(0, k.name, k.source, k.recolor, k.color, k.size, k.opacity);
    }
};

// Options of render_segment, given by name: {.alpha_locked = true}.
struct SegmentOptions {
    // Paint only where the target already has alpha (erasers erase anyway).
    bool alpha_locked = false;
    // Clips the segment when given and not empty, replacing the painter's clip.
    const QPainterPath* clip_path = nullptr;
    // Flat pen caps instead of round ones; shaped tips and stamps ignore it.
    bool flat_caps = false;
    // An open painter on the target to paint through; every state the call
    // changes is restored. Without one the call opens and ends its own.
    QPainter* painter = nullptr;
    // False when the caller captured the area already.
    bool capture_undo = true;
};

class BrushEngine {
public:
    using TextureCache = LruMap<TextureKey, QBrush, TextureKeyHash>;
    using StampCache = LruMap<StampKey, QImage, StampKeyHash>;

    static constexpr std::size_t TEXTURE_CACHE_LIMIT = 24;
    static constexpr std::size_t STAMP_CACHE_LIMIT = 40;
    // Custom textures and stamps are scaled down to fit this square.
    static constexpr int CUSTOM_IMAGE_LIMIT = 512;

    // ---- Construction and presets ------------------------------------------

    // Reads the brush assets from brush_assets_folder().
    BrushEngine();
    // Reads the brush assets from `assets_folder` (missing files are drawn in code).
    explicit BrushEngine(const QString& assets_folder);

    // "assets/brushes" beside the program; empty without an application object.
    static QString brush_assets_folder();

    const QString& preset() const { return _preset; }
    // The spec of the active preset; `preset` always names a table entry.
    const BrushSpec& spec() const { return *_spec; }

    // Chooses a preset by exact name; unknown names are ignored. Never changes the colour.
    void set_preset(const QString& name);
    PresetSettingsSnapshot snapshot_preset_settings() const;
    // Every remembered snapshot, by preset name.
    const QHash<QString, PresetSettingsSnapshot>& preset_settings_cache() const { return _preset_settings_cache; }

    // ---- Settings -----------------------------------------------------------

    const PresetSettings& settings() const { return _s; }
    double size() const { return _s.size; }
    const QColor& color() const { return _color; }
    double pressure_curve() const { return _s.pressure_curve; }
    double pressure_smoothing() const { return _s.pressure_smoothing; }
    bool tilt_enabled() const { return _s.tilt_enabled; }
    bool size_pressure_enabled() const { return _s.size_pressure_enabled; }
    bool opacity_pressure_enabled() const { return _s.opacity_pressure_enabled; }
    double minimum_size_ratio() const { return _s.minimum_size_ratio; }
    double minimum_opacity_ratio() const { return _s.minimum_opacity_ratio; }
    double brush_opacity() const { return _s.brush_opacity; }
    double pressure_sensitivity() const { return _s.pressure_sensitivity; }
    bool start_taper_enabled() const { return _s.start_taper_enabled; }
    bool end_taper_enabled() const { return _s.end_taper_enabled; }
    double taper_length_scale() const { return _s.taper_length_scale; }
    double flow() const { return _s.flow; }
    double spacing_multiplier() const { return _s.spacing_multiplier; }
    double streamline() const { return _s.streamline; }
    double scatter() const { return _s.scatter; }
    double rotation_jitter() const { return _s.rotation_jitter; }
    bool follow_stroke_rotation() const { return _s.follow_stroke_rotation; }
    double size_jitter() const { return _s.size_jitter; }
    double opacity_jitter() const { return _s.opacity_jitter; }
    double tilt_influence() const { return _s.tilt_influence; }
    const QString& texture_override() const { return _s.texture_override; }
    double texture_scale() const { return _s.texture_scale; }
    double texture_strength() const { return _s.texture_strength; }
    double texture_contrast() const { return _s.texture_contrast; }
    double texture_rotation() const { return _s.texture_rotation; }
    bool stamp_recolor_enabled() const { return _s.stamp_recolor_enabled; }

    // Grouped setters of the Brush Studio options. Every value is clamped to
    // its range; a NaN leaves its field alone.
    void set_dynamics(const DynamicsOptions& options);
    // Empties the texture cache only when a texture setting changed.
    void set_advanced_dynamics(const AdvancedDynamicsOptions& options);
    // Empties the stamp cache, changed or not.
    void set_stamp_recolor_enabled(bool enabled);

    // Single-value setters, each clamping to its range (NaN is ignored).
    void set_size(double value);
    // Ignores an invalid colour. Empties the texture cache, and the stamp
    // cache when stamps are recoloured.
    void set_color(const QColor& color);
    void set_pressure_curve(double value);
    void set_pressure_smoothing(double value);
    void set_tilt_enabled(bool enabled);
    void set_brush_opacity(double value);
    void set_pressure_dynamics(bool size_enabled, bool opacity_enabled, double minimum_size, double minimum_opacity);
    void set_stroke_taper(bool start_enabled, bool end_enabled, double length_scale, double pressure_sensitivity);

    // ---- Pressure, tilt, taper and spacing --------------------------------

    // Raw pressure at or below this gives no response.
    static constexpr double PRESSURE_DEAD_ZONE = 0.0015;

    // The exponent of the pressure curve.
    double _pressure_gamma() const noexcept;
    // 0..1 through the pressure curve; always 1 for the mouse.
    double pressure_response(const TabletSample& sample) const noexcept;
    // The exact inverse of pressure_response: the raw pressure giving `response`.
    double pressure_for_response(double response, QStringView device = u"tablet") const noexcept;
    // The sample whose response is `envelope` (0..1) times this one's.
    TabletSample tapered_sample(const TabletSample& sample, double envelope) const;
    // Width as a fraction of `size`, without tilt.
    double pressure_width_ratio(const TabletSample& sample) const noexcept;
    // Stroke width in pixels; tilt only widens.
    double pressure_width(const TabletSample& sample) const noexcept;
    // Opacity factor 0..1; tilt has no effect.
    double pressure_opacity(const TabletSample& sample) const noexcept;

    // Taper length in canvas pixels, 14..48.
    double taper_length_pixels() const noexcept;
    // Quintic smoothstep of a position 0..1 along the taper.
    static double taper_ease(double value) noexcept;
    // The distance the pen travels before the next packet is rendered; coarser
    // when the pen moves fast. `elapsed` in seconds.
    double adaptive_spacing(double distance, double elapsed, double width) const noexcept;
    // The segment's bounding box grown by max(2, 0.8 x width + 2) on every side.
    static QRectF segment_rect(const QPointF& start, const QPointF& end, double width) noexcept;

    // ---- Stroke segment rendering -------------------------------------------

    // Opens the per-stroke colour state from the image under the stroke start.
    void begin_stroke(const QImage& image, const QPointF& point);
    void end_stroke();

    // Captures the segment's area in `undo` (may be null), then paints the
    // segment by the preset's kind. Returns the dirty rectangle, which holds
    // every pixel the segment can change, painted or not.
    QRectF render_segment(QImage& image, const QPointF& start, const QPointF& end, const TabletSample& sample,
                          CaptureSink* undo, const SegmentOptions& options = {});
    // Between begin_segment_batch and end_segment_batch, wide segments whose
    // paint reads no pixels are worked out as always (undo captured, stroke
    // state moved, rectangle returned) but painted together at the end,
    // copies far apart side by side, with the pixels of painting them one by
    // one. Any other segment first paints what is queued. The image and a
    // painter passed in options must stay open until the batch ends.
    void begin_segment_batch();
    void end_segment_batch();
    // Forgets what is queued without painting it (a batch left by an error).
    void drop_segment_batch() noexcept;

    // The rectangle every pixel of a segment painted `width` wide (after size
    // jitter) with the active preset lies in: segment_rect of its extent, grown
    // to the reach of rotated and scattered tips and stamps. Callers that
    // capture undo themselves use it with an upper bound of the width.
    QRectF segment_bounds(const QPointF& start, const QPointF& end, double width) const;

    // The tip outline centred on the origin.
    static QPainterPath _shape_tip_path(const QString& tip, double width, double aspect_ratio = 1.0);
    // Fills the dabs of one shaped-tip segment, both ends included. Leaves the
    // painter's pen and brush set to the dab's.
    void _draw_shaped_tip_segment(QPainter& painter, const QPointF& start, const QPointF& end, double width,
                                  const QColor& color, const QString& tip);

    const std::optional<QColor>& stroke_mix_color() const { return _stroke_mix_color; }
    const std::optional<QColor>& stroke_smudge_color() const { return _stroke_smudge_color; }
    int stroke_texture_sample_counter() const { return _stroke_texture_sample_counter; }

    // ---- Custom texture and stamp -----------------------------------------

    // Reads, scales down to CUSTOM_IMAGE_LIMIT and normalises an image into the
    // custom texture, and selects it as the override. False, with nothing
    // changed, when the file cannot be read.
    bool load_custom_texture(const QString& path);
    void clear_custom_texture();
    // Reads and scales down an image as the custom stamp, colours kept.
    bool load_custom_stamp(const QString& path);

    const QImage& custom_texture() const { return _custom_texture; }
    const QString& custom_texture_path() const { return _custom_texture_path; }
    // Points the path at a stored copy of the texture; the caller then empties texture_cache().
    void set_custom_texture_path(const QString& path);
    const QImage& custom_stamp() const { return _custom_stamp; }
    const QString& custom_stamp_path() const { return _custom_stamp_path; }

    // A white mask whose alpha carries the image's grain, stretched to 0..255;
    // a null image for an empty source.
    static QImage _normalized_texture_mask(const QImage& source);

    // ---- Asset images and caches -------------------------------------------

    // Texture name -> alpha image; "dry" is always present (null without its file).
    const QHash<QString, QImage>& texture_sources() const { return _texture_sources; }
    // The "dry" texture image.
    const QImage& texture_source() const { return _texture_source; }
    // Stamp name -> colour image.
    const QHash<QString, QImage>& stamp_sources() const { return _stamp_sources; }

    TextureCache& texture_cache() { return _texture_cache; }
    const TextureCache& texture_cache() const { return _texture_cache; }
    StampCache& stamp_cache() { return _stamp_cache; }
    const StampCache& stamp_cache() const { return _stamp_cache; }

    // ---- Textures and stamps -----------------------------------------------

    // A size x size white tile whose alpha follows the named recipe.
    static QImage _procedural_texture(const QString& name, int size);
    // The cached tiled pattern for a textured stroke, in `color_override` (or
    // the brush colour when it is invalid). The tile follows the nominal brush
    // size, not `width`; `opacity` is left to the painter.
    QBrush _texture_brush(double width, double opacity, const QString& texture_name = QStringLiteral("dry"),
                          const QColor& color_override = QColor());
    // Square image whose alpha is the stamp's shape.
    QImage _stamp_alpha(const QString& stamp_name, int size) const;
    // Square image of the stamp in its own colours.
    QImage _stamp_source_rgba(const QString& stamp_name, int size) const;
    // The coloured stamp drawn in code.
    static QImage _builtin_stamp_source(const QString& stamp_name, int size);
    // A copy whose alpha is scaled by `opacity` (clamped to 0..1), colours kept.
    static QImage _apply_stamp_opacity(const QImage& source, double opacity);
    // The cached stamp image that a stamp dab draws.
    QImage _colored_stamp(const QString& stamp_name, int size, double opacity);

    // The texture key _texture_brush uses for these arguments.
    TextureKey texture_key(const QString& texture_name, const QColor& color_override = QColor()) const;
    // The stamp key _colored_stamp uses for these arguments.
    StampKey stamp_key(const QString& stamp_name, int size, double opacity) const;

    // ---- Colour helpers -----------------------------------------------------

    // sin(12.9898 v + 78.233) / 2 + 1/2: a repeatable value in 0..1.
    static double _deterministic_unit(double value);
    // Channel-wise mix, second weighted by `second_weight` (clamped), ties to even.
    static QColor _mix_colors(const QColor& first, const QColor& second, double second_weight);
    // The alpha-weighted mean straight colour of at most 9 x 9 pixels around
    // `point`; (0, 0, 0, 0) when none is visible.
    static QColor _sample_average_color(const QImage& image, const QPointF& point, double radius);

private:
    void _load_assets(const QString& folder);
    void _apply_preset_spec(const QString& name, const BrushSpec& spec);
    void _remember_active_preset_settings();
    bool _restore_preset_settings(const QString& name);
    // The texture name a pattern is built from, after the override and fallbacks.
    QString _effective_texture_name(const QString& texture_name) const;
    // The tile's alpha image for a texture key, with contrast and strength applied.
    QImage _texture_alpha(const TextureKey& key) const;

    // Active preset.
    QString _preset;
    const BrushSpec* _spec = nullptr;
    PresetSettings _s;
    QHash<QString, PresetSettingsSnapshot> _preset_settings_cache;

    // Shared by all presets.
    QColor _color = QColor(0, 0, 0);
    QImage _custom_texture;
    QString _custom_texture_path;
    QImage _custom_stamp;
    QString _custom_stamp_path;

    // Asset images, read once.
    QHash<QString, QImage> _texture_sources;
    QImage _texture_source;
    QHash<QString, QImage> _stamp_sources;

    TextureCache _texture_cache;
    StampCache _stamp_cache;
    // Colourless alpha tiles behind the texture patterns (key without colour
    // and rotation), so that a new paint colour only recolours a tile. Emptied
    // when the custom texture changes.
    LruMap<TextureKey, QImage, TextureKeyHash> _texture_alpha_cache;

    // Per-stroke colour state of the blend and wet kinds.
    std::optional<QColor> _stroke_mix_color;
    std::optional<QColor> _stroke_smudge_color;
    int _stroke_texture_sample_counter = 0;
    // Band helpers wait for the stroke's next segment between segments.
    std::shared_ptr<HotBandHelpers> _stroke_helpers;

    // ---- Segment rendering state --------------------------------------------

    enum class SegmentKind { Line, Textured, Dry, Soft, Stamp, Eraser, Blend, Smudge, WetBlend, ColorMixer, Other };
    // What a segment of the active preset paints, worked out once per preset.
    struct SegmentStyle {
        const BrushSpec* spec = nullptr;
        SegmentKind kind = SegmentKind::Line;
        QString tip;          // trimmed, lower case, "round" when absent
        bool pen_tip = true;  // the tip draws a pen line rather than dabs
        QString stamp;        // stamp name
        QString texture;      // spec texture name
        double aspect_ratio = 1.0;
        double tip_rotation = 0.0;
        double mix = 0.35;
    };
    const SegmentStyle& _segment_style() const;
    // Whether this segment takes the textured path.
    bool _textured_segment(const SegmentStyle& style) const;
    // How far the active preset's paint reaches from the segment line.
    double _segment_reach(const SegmentStyle& style, double width) const;
    void _render_textured(QPainter& painter, const QImage& image, const QPointF& start, const QPointF& end,
                          double width, double opacity, const QPen& segment_pen, const SegmentStyle& style);
    void _render_stamps(QPainter& painter, const QPointF& start, const QPointF& end, double width, double opacity,
                        const SegmentStyle& style);
    void _render_blend(QPainter& painter, const QImage& image, const QPointF& start, const QPointF& end, double width,
                       double opacity, QPen& segment_pen, const SegmentStyle& style);

    mutable SegmentStyle _style_memo;
    // The unit outline (half width 1) of the last tip drawn, scaled per dab.
    struct TipOutlineMemo {
        QString tip;
        double aspect_ratio = -1.0;
        QPainterPath unit;
    };
    TipOutlineMemo _tip_memo;
    // The exact outline of a dab too small to scale the unit outline to.
    QPainterPath _small_tip;

    // Segments queued by a batch, all on one image and one band device.
    bool _batching = false;
    QImage* _batch_image = nullptr;
    BandDevice _batch_device = BandDevice::Rows;
    std::vector<BatchPiece> _batch_pieces;
    void _paint_segment_batch();
};

// A segment batch for a scope: finish() paints it; a scope left without
// finish() (an error) drops what is queued.
class SegmentBatchScope {
public:
    explicit SegmentBatchScope(BrushEngine& engine) : _engine(engine) { _engine.begin_segment_batch(); }
    ~SegmentBatchScope() { _engine.drop_segment_batch(); }
    SegmentBatchScope(const SegmentBatchScope&) = delete;
    SegmentBatchScope& operator=(const SegmentBatchScope&) = delete;
    void finish() { _engine.end_segment_batch(); }

private:
    BrushEngine& _engine;
};

}  // namespace ov
