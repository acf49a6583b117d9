/*
 * Measures what is visible of a layer as a box in canvas pixels, then turns the distance between
 * that box and a target into a translation key. Both edits resolve the frame once, measure through
 * layer_content_bounds and write through shift_layer, so measuring and keying refer to the same
 * frame. Layers with an empty box are passed over and not counted. Aligning handles the layers one
 * after another, while distributing has to measure them all before the first one moves.
 */
#include "core/design_studio/align_distribute.h"

#include <algorithm>
#include <vector>

#include "core/design_studio/motion_presets.h"

namespace ov {

namespace {

// Adds the shift to the layer's evaluated translation and keys it at the frame.
void shift_layer(RasterProject& project, const QString& layer_id, int frame, double dx, double dy) {
    const LayerTransformState state = project.layer_transform_state(layer_id, frame);
    project.set_layer_transform_key(
        layer_id, frame,
        _state_with(state, {.translate_x = state.translate_x() + dx, .translate_y = state.translate_y() + dy}));
}

}  // namespace

QRectF _alpha_bounds(const QImage& image) {
    if (image.isNull()) return {};
    // Reducing the image to one byte per pixel lets the scan below compare plain bytes, whatever
    // format the image came in.
    const QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    if (alpha.isNull()) return QRectF(0, 0, image.width(), image.height());
    const int width = alpha.width();
    // The start values lie outside the image, so the first visible row replaces them all; top
    // staying at -1 later means that no pixel was visible.
    int left = width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < alpha.height(); ++y) {
        const uchar* row = alpha.constScanLine(y);
        const uchar* end = row + width;
        const uchar* first = std::find_if(row, end, [](uchar a) { return a != 0; });
        if (first == end) continue;
        // The backward scan needs no bounds check: this row holds a nonzero byte at first, where
        // it stops at the latest.
        const uchar* last = end - 1;
        while (*last == 0) --last;
        left = std::min(left, static_cast<int>(first - row));
        right = std::max(right, static_cast<int>(last - row));
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    // The edges are inclusive indices, hence the + 1: visible columns 3 to 7 give a width of 5.
    return QRectF(left, top, right - left + 1, bottom - top + 1);
}

QRectF layer_content_bounds(RasterProject& project, const QString& layer_id, std::optional<int> frame) {
    const Layer* layer = project.layer(layer_id);
    if (!layer) return {};
    const int at = frame.value_or(project.current_frame);
    if (project.layer_transform_state(layer_id, at).opacity() <= 0.0) return {};
    QRectF box;
    if (layer->layer_type == QLatin1String("text")) {
        box = project.text_bounds(*layer);
    } else {
        const std::optional<int> key = project.source_frame(layer_id, at);
        if (!key) return {};
        const ImageHandle image = project.decode(*key, layer_id);
        box = image ? _alpha_bounds(*image) : QRectF();
    }
    if (box.isEmpty()) return {};
    // mapRect gives the upright box around the mapped rectangle, so a rotated layer is measured by
    // the corners of its turned box, which can reach beyond its visible pixels.
    return project.layer_qtransform(layer_id, at).mapRect(box);
}

int align_layers(RasterProject& project, const QStringList& layer_ids, const QString& mode, std::optional<int> frame,
                 double margin_ratio) {
    const QString how = mode.toLower();
    // "center" moves along x only and "middle" along y only; each mode leaves the other axis as it
    // is.
    static const QStringList MODES = {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right"),
                                      QStringLiteral("top"),  QStringLiteral("middle"), QStringLiteral("bottom")};
    if (!MODES.contains(how)) return 0;
    const int at = frame.value_or(project.current_frame);
    const double ratio = std::max(0.0, margin_ratio);
    const double w = project.width, h = project.height;
    // On a 1920 by 1080 canvas a ratio of 0.05 gives margins of 96 and 54. A box whose left edge
    // is at 300 then gets dx = 96 - 300 = -204 for "left".
    const double mx = w * ratio, my = h * ratio;
    int moved = 0;
    for (const QString& id : layer_ids) {
        const QRectF b = layer_content_bounds(project, id, at);
        if (b.isEmpty()) continue;
        double dx = 0.0, dy = 0.0;
        if (how == QLatin1String("left"))
            dx = mx - b.left();
        else if (how == QLatin1String("center"))
            dx = w / 2.0 - b.center().x();
        else if (how == QLatin1String("right"))
            dx = (w - mx) - (b.x() + b.width());
        else if (how == QLatin1String("top"))
            dy = my - b.top();
        else if (how == QLatin1String("middle"))
            dy = h / 2.0 - b.center().y();
        else
            dy = (h - my) - (b.y() + b.height());
        shift_layer(project, id, at, dx, dy);
        ++moved;
    }
    return moved;
}

int distribute_layers(RasterProject& project, const QStringList& layer_ids, const QString& axis,
                      std::optional<int> frame) {
    const int at = frame.value_or(project.current_frame);
    const bool horizontal = axis.toLower().startsWith(QLatin1Char('h'));
    struct Item {
        QString id;
        double centre;
    };
    std::vector<Item> items;
    for (const QString& id : layer_ids) {
        const QRectF b = layer_content_bounds(project, id, at);
        if (b.isEmpty()) continue;
        items.push_back({id, horizontal ? b.center().x() : b.center().y()});
    }
    // Three items also keep the divisor n - 1 below at 2 or more.
    if (items.size() < 3) return 0;
    // Stable, so layers with equal centres keep the order in which they were passed.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.centre < b.centre; });
    const int n = static_cast<int>(items.size());
    const double first = items.front().centre;
    // Centres 100, 150 and 500 give a step of 200, so the middle layer goes to 300 with a shift of
    // 150.
    const double step = (items.back().centre - first) / (n - 1);
    for (int i = 1; i < n - 1; ++i) {
        const double shift = first + step * i - items[i].centre;
        shift_layer(project, items[i].id, at, horizontal ? shift : 0.0, horizontal ? 0.0 : shift);
    }
    return n - 2;
}

}  // namespace ov
