// RasterProject: text layers: their box, their cached rendering and edits of
// their values.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "core/errors.h"
#include "core/layers/raster_project.h"
#include "core/numeric.h"

namespace ov {

namespace {

// Paints a text layer into an image of the scaled canvas size and applies named edits to the
// layer's values. An edit finds the setter for a name in a table; the setter converts and limits
// the value on a copy of the layer's data, which replaces the original once the whole set has
// passed. Rendering first asks a cache keyed by layer id, revision, scale and canvas size; on a
// miss it splits the text into lines, places them by font metrics in the box's own coordinates and
// caches the picture.
bool is_line_break(char16_t c) {
    switch (c) {
        case u'\n':
        case u'\r':
        case u'\x0b':
        case u'\x0c':
        case u'\x1c':
        case u'\x1d':
        case u'\x1e':
        case u'\x85':
        case u'\u2028':
        case u'\u2029':
            return true;
        default:
            return false;
    }
}

// Lines of the text; "\r\n" is one break and a final break adds no line.
QStringList split_lines(const QString& text) {
    // "a\n\nb" gives "a", "" and "b", so blank lines keep their height when drawn, while
    // "a\r\nb\n" gives just "a" and "b". Empty text gives an empty list.
    QStringList lines;
    qsizetype begin = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (!is_line_break(c)) continue;
        lines << text.mid(begin, i - begin);
        if (c == u'\r' && i + 1 < size && text.at(i + 1) == QLatin1Char('\n')) ++i;
        begin = i + 1;
    }
    if (begin < size) lines << text.mid(begin);
    return lines;
}

// Makes scales that differ by floating-point noise share one cache entry: 0.33333 and 0.33334 both
// become 0.3333.
double rounded4(double value) { return std::nearbyint(value * 10000.0) / 10000.0; }

// Text is trimmed first, so " 12.5 " reads as 12.5. A missing or null value raises WrongTypeError;
// text that does not parse, NaN and infinity raise InvalidValueError. The setters rely on this,
// because std::max and clamp would not reliably stop a NaN.
double to_float(const QString& key, const QVariant& value) {
    if (!value.isValid() || value.isNull()) throw WrongTypeError(QStringLiteral("%1 needs a number").arg(key));
    bool ok = false;
    double number = 0.0;
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1.0 : 0.0;
        case QMetaType::QString:
        case QMetaType::QByteArray:
            number = value.toString().trimmed().toDouble(&ok);
            break;
        default:
            number = value.toDouble(&ok);
            break;
    }
    if (!ok || !std::isfinite(number))
        throw InvalidValueError(QStringLiteral("%1 must be a number, not \"%2\"").arg(key, value.toString()));
    return number;
}

// Matches without regard to case: "RIGHT" is lowered to "right", then capitalised to "Right".
// Other input, the empty string included, falls back to "Left", so the result is one of the three
// spellings that render_text_layer compares against.
QString title_alignment(const QString& value) {
    QString lowered = value.toLower();
    if (!lowered.isEmpty()) lowered[0] = lowered.at(0).toUpper();
    if (lowered == QLatin1String("Center") || lowered == QLatin1String("Right")) return lowered;
    return QStringLiteral("Left");
}

using Setter = std::function<void(TextData&, const QString&, const QVariant&)>;

const std::unordered_map<QString, Setter, Hash<QString>>& text_setters() {
    // Built once, on the first call, and shared by later edits. The lambdas capture nothing and
    // write to the TextData they are handed, so limits such as the minimum box side of 24 apply
    // wherever an edit goes through this table.
    static const std::unordered_map<QString, Setter, Hash<QString>> setters{
        {QStringLiteral("text"), [](TextData& d, const QString&, const QVariant& v) { d.text = v.toString(); }},
        {QStringLiteral("x"), [](TextData& d, const QString& k, const QVariant& v) { d.x = to_float(k, v); }},
        {QStringLiteral("y"), [](TextData& d, const QString& k, const QVariant& v) { d.y = to_float(k, v); }},
        {QStringLiteral("box_width"),
         [](TextData& d, const QString& k, const QVariant& v) { d.box_width = std::max(24.0, to_float(k, v)); }},
        {QStringLiteral("box_height"),
         [](TextData& d, const QString& k, const QVariant& v) { d.box_height = std::max(24.0, to_float(k, v)); }},
        {QStringLiteral("font_family"),
         [](TextData& d, const QString&, const QVariant& v) {
             const QString family = v.toString();
             d.font_family = family.isEmpty() ? QStringLiteral("Arial") : family;
         }},
        {QStringLiteral("font_size"),
         [](TextData& d, const QString& k, const QVariant& v) { d.font_size = std::max(1.0, to_float(k, v)); }},
        {QStringLiteral("letter_spacing"),
         [](TextData& d, const QString& k, const QVariant& v) { d.letter_spacing = to_float(k, v); }},
        {QStringLiteral("line_spacing"),
         [](TextData& d, const QString& k, const QVariant& v) { d.line_spacing = std::max(0.25, to_float(k, v)); }},
        {QStringLiteral("opacity"),
         [](TextData& d, const QString& k, const QVariant& v) { d.opacity = clamp(to_float(k, v), 0.0, 1.0); }},
        {QStringLiteral("alignment"),
         [](TextData& d, const QString&, const QVariant& v) { d.alignment = title_alignment(v.toString()); }},
        {QStringLiteral("rotation"),
         [](TextData& d, const QString& k, const QVariant& v) { d.rotation = to_float(k, v); }},
        {QStringLiteral("scale_x"),
         [](TextData& d, const QString& k, const QVariant& v) { d.scale_x = clamp(to_float(k, v), 0.02, 100.0); }},
        {QStringLiteral("scale_y"),
         [](TextData& d, const QString& k, const QVariant& v) { d.scale_y = clamp(to_float(k, v), 0.02, 100.0); }},
        {QStringLiteral("color"),
         [](TextData& d, const QString&, const QVariant& v) { d.color = _valid_color(v.toString(), d.color); }},
    };
    return setters;
}

}  // namespace

// The box before rotation: data.rotation is not applied here, although render_text_layer turns the
// drawing around (x, y). A box 200 wide with scale_x 1.5 gives a width of 300.
QRectF RasterProject::text_bounds(const Layer& target) const {
    const TextData& data = target.text_data;
    return QRectF(data.x, data.y, data.box_width * data.scale_x, data.box_height * data.scale_y);
}

QImage RasterProject::render_text_layer(const Layer& target, double scale) {
    scale = clamp(scale, 0.02, 4.0);
    // The scale is clamped before it enters the key, so requests for 5.0 and 4.0 find the same
    // picture. Canvas width and height belong to the key because they set the image size.
    const TextCacheKey key{target.id, target.revision, rounded4(scale), width, height};
    if (const QImage* cached = text_cache.get(key)) return *cached;

    QImage image =
        empty_image(std::max(1, round_half_even(width * scale)), std::max(1, round_half_even(height * scale)));
    const TextData& data = target.text_data;
    if (target.layer_type != QLatin1String("text") || data.text.isEmpty()) return image;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Painter transforms act on box coordinates in reverse order of these calls: the layer's own
    // scale first, then rotation about the box's top left corner, then the move to (x, y), then
    // the render scale. Swapping them would shift the pivot or skew the text.
    painter.scale(scale, scale);
    painter.translate(data.x, data.y);
    painter.rotate(data.rotation);
    painter.scale(data.scale_x, data.scale_y);
    painter.setOpacity(clamp(data.opacity, 0.0, 1.0));

    QFont font(data.font_family);
    font.setPixelSize(std::max(1, round_half_even(data.font_size)));
    font.setLetterSpacing(QFont::AbsoluteSpacing, data.letter_spacing);
    painter.setFont(font);
    painter.setPen(QColor(_valid_color(data.color, QStringLiteral("#202020"))));

    const QFontMetricsF metrics(font, &image);
    const double ascent = metrics.ascent();
    // Spacing can widen the step but not narrow it below the font height: with a height of 20, a
    // spacing of 1.5 gives 30 and 0.5 still gives 20.
    const double line_step = std::max(metrics.height(), metrics.height() * data.line_spacing);
    // Lines are cut by baseline, not by their full height. With ascent 16, descent 4, step 20 and
    // a box height of 50, the baselines are 16, 36 and 56; the limit is 54, so the third line is
    // dropped.
    const double last_baseline = data.box_height + metrics.descent();
    const QStringList lines = split_lines(data.text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const double baseline = ascent + static_cast<double>(i) * line_step;
        if (baseline > last_baseline) break;
        const double advance = metrics.horizontalAdvance(lines[i]);
        // Lines are not wrapped. One wider than the box gets a negative x when centred or right
        // aligned: 140 in a box of 100 starts at -20 or -40.
        double x = 0.0;
        if (data.alignment == QLatin1String("Center"))
            x = (data.box_width - advance) / 2.0;
        else if (data.alignment == QLatin1String("Right"))
            x = data.box_width - advance;
        painter.drawText(QPointF(x, baseline), lines[i]);
    }
    // The painter must let go of the image before the image is shared with the cache and the
    // caller.
    painter.end();

    text_cache.put(key, image, image.sizeInBytes());
    _trim_text_cache();
    return image;
}

bool RasterProject::update_text_layer(const QString& layer_id, const TextLayerValues& values) {
    Layer* target = layer(layer_id);
    if (!target || target->layer_type != QLatin1String("text") || effective_layer_locked(*target)) return false;
    // Every value is converted before any is applied, so a bad one changes nothing.
    TextData edited = target->text_data;
    const auto& setters = text_setters();
    for (const auto& [name, value] : values) {
        // Names without a setter are skipped silently, so the call returns true and touches the
        // layer even when no value was recognised.
        auto setter = setters.find(name);
        if (setter != setters.end()) setter->second(edited, name, value);
    }
    target->text_data = std::move(edited);
    touch_layer(layer_id);
    modified = true;
    return true;
}

}  // namespace ov
