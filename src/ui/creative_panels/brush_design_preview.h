#pragma once
// BrushDesignPreview: the strip at the top of Brush Studio that draws the
// brush tip with its grain and a sample stroke whose width and opacity follow
// a synthetic pen pressure, the tapers and the jitters. It paints with the
// painter alone from a set of brush values and the preset table; every
// variation comes from a fixed hash of the sample index, so the same values
// and width give the same picture.

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

class QPainter;

namespace ov {

// Everything the preview draws from. `follow`, `tilt_influence`,
// `texture_contrast`, `pressure_smoothing` and `rotation_jitter` are kept but
// not drawn; `spacing` and `scatter` only appear in the footer.
struct BrushDesign {
    QString preset = QStringLiteral("Pencil Rough");  // untranslated name
    double size = 4.0;                                // pixels
    QColor color{0x2F, 0x7F, 0xD3};
    double brush_opacity = 1.0;
    double flow = 1.0;
    double spacing = 1.0;
    double streamline = 0.55;
    double scatter = 0.0;
    double rotation_jitter = 0.0;  // degrees
    bool follow = true;
    double size_jitter = 0.0;
    double opacity_jitter = 0.0;
    double tilt_influence = 0.28;
    QString texture;  // texture key; empty: the preset's own
    double texture_scale = 1.0;
    double texture_strength = 1.0;
    double texture_contrast = 1.0;
    double texture_rotation = 0.0;  // degrees
    double pressure_curve = 1.0;
    double pressure_smoothing = 0.18;
    bool size_pressure = true;
    bool opacity_pressure = true;
    double minimum_size = 0.02;
    double minimum_opacity = 0.05;
    bool start_taper = false;
    bool end_taper = false;
    double taper_length = 1.0;
    double pressure_sensitivity = 1.15;

    bool operator==(const BrushDesign&) const = default;
};

// Any subset of the values; the engaged ones replace the stored ones.
struct BrushDesignValues {
    std::optional<QString> preset{};
    std::optional<double> size{};
    std::optional<QColor> color{};
    std::optional<double> brush_opacity{};
    std::optional<double> flow{};
    std::optional<double> spacing{};
    std::optional<double> streamline{};
    std::optional<double> scatter{};
    std::optional<double> rotation_jitter{};
    std::optional<bool> follow{};
    std::optional<double> size_jitter{};
    std::optional<double> opacity_jitter{};
    std::optional<double> tilt_influence{};
    std::optional<QString> texture{};
    std::optional<double> texture_scale{};
    std::optional<double> texture_strength{};
    std::optional<double> texture_contrast{};
    std::optional<double> texture_rotation{};
    std::optional<double> pressure_curve{};
    std::optional<double> pressure_smoothing{};
    std::optional<bool> size_pressure{};
    std::optional<bool> opacity_pressure{};
    std::optional<double> minimum_size{};
    std::optional<double> minimum_opacity{};
    std::optional<bool> start_taper{};
    std::optional<bool> end_taper{};
    std::optional<double> taper_length{};
    std::optional<double> pressure_sensitivity{};
};

// Overwrites the engaged values of `values` in `design`.
void apply_design_values(BrushDesign& design, const BrushDesignValues& values);

// frac(sin((n + 1) * 12.9898 + salt * 78.233) * 43758.5453), in [0, 1).
double brush_preview_hash(int n, int salt = 0);

enum class BrushTipShape { circle, soft_disc, marker, leaf, star };
enum class GrainMarkShape { dot, dash, bar };

struct GrainMark {
    QPointF at;
    double radius = 0.0;  // dots only
};

struct BrushStrokeSample {
    QPointF point;
    double width = 0.0;  // of the segment ending here
    double alpha = 0.0;
    bool hole = false;
    double hole_radius = 0.0;
};

// What one paint draws, computed without a painter. Text is kept whole; the
// paint elides it to its rectangle.
struct BrushPreviewMarks {
    QRect inner;  // the widget rectangle inset by 1 px
    QString header;
    QRect header_rect;
    QString footer;
    QRect footer_rect;
    QRectF tip_box;
    QRectF stroke_box;

    BrushTipShape tip_shape = BrushTipShape::circle;
    QPointF tip_centre;
    double tip_diameter = 0.0;
    double tip_rotation = 0.0;  // degrees, clockwise on screen
    QColor tip_color;
    QPainterPath tip_outline;  // placed at the centre (the soft disc's circle for soft tips)

    QString texture;    // effective texture key, empty for none
    QRectF grain_rect;  // the outline's bounds, the grain's grid origin
    double grain_step = 0.0;
    int grain_alpha = 0;
    int grain_columns = 0;
    int grain_rows = 0;
    GrainMarkShape grain_shape = GrainMarkShape::dot;
    std::vector<GrainMark> grain_marks;  // empty when no grain is drawn

    QColor stroke_color;  // the ink; each segment takes its own alpha
    std::vector<BrushStrokeSample> samples;
    QColor hole_color;
};

inline constexpr int BRUSH_PREVIEW_HEIGHT = 120;
inline constexpr int BRUSH_PREVIEW_SAMPLES = 40;

// The marks of the preview at `width` pixels wide.
BrushPreviewMarks brush_preview_marks(const BrushDesign& design, int width);
// Draws the marks with the painter's font; `widget` is the full widget rectangle.
void paint_brush_preview(QPainter& painter, const BrushPreviewMarks& marks, const QRect& widget);

class BrushDesignPreview : public QWidget {
    Q_OBJECT

public:
    explicit BrushDesignPreview(QWidget* parent = nullptr);

    // Replaces the given values and schedules one repaint.
    void set_design(const BrushDesignValues& values);
    const BrushDesign& design() const { return _design; }
    BrushPreviewMarks marks() const { return brush_preview_marks(_design, width()); }

    // Paint events handled so far; for tests.
    int paint_count() const { return _paint_count; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    BrushDesign _design;
    int _paint_count = 0;
};

}  // namespace ov
