/*
 * Turns colours into a single text form and carries them out of a widget as a drag.
 * start_color_drag has color_drag_payload build the data and picture, moves both into a QDrag
 * owned by the source, then passes it to the runner. The runners are replaceable because the
 * default ones block until the user finishes.
 */
#include "ui/creative_panels/color_drag.h"

#include <QDrag>
#include <QMenu>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QWidget>
#include <algorithm>

namespace ov {

namespace {

constexpr int PICTURE_SIZE = 42;
const QColor RING_COLOR(0xF3, 0xF5, 0xF6);

}  // namespace

QString _color_hex(const QColor& color) { return color.name(QColor::HexArgb).toUpper(); }

QStringList _normalized_colors(const QStringList& values, int limit) {
    const qsizetype cap = std::max(1, limit);
    QStringList out;
    QSet<QString> seen;
    for (const QString& value : values) {
        const QColor color = QColor::fromString(value.trimmed());
        if (!color.isValid()) continue;
        // Duplicates are judged on the normalized text, so "red", "#f00" and "#FFFF0000" count as
        // one colour and the first one sets the position.
        const QString text = _color_hex(color);
        if (seen.contains(text)) continue;
        seen.insert(text);
        out.append(text);
        if (out.size() >= cap) break;
    }
    return out;
}

ColorDragPayload color_drag_payload(const QColor& color, const QString& text) {
    ColorDragPayload payload;
    payload.mime = std::make_unique<QMimeData>();
    payload.mime->setData(QString::fromLatin1(COLORDROP_MIME_TYPE), text.toUtf8());

    payload.picture = QPixmap(PICTURE_SIZE, PICTURE_SIZE);
    payload.picture.fill(Qt::transparent);
    QPainter painter(&payload.picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(RING_COLOR, 2));
    painter.setBrush(color);
    // The disc's centre is 4 + 17 = 21, the same point as the hot spot, and the 2 px ring reaches
    // from 3 to 39, inside the 42 px picture.
    painter.drawEllipse(QRectF(4, 4, 34, 34));
    painter.end();
    payload.hot_spot = QPoint(PICTURE_SIZE / 2, PICTURE_SIZE / 2);
    return payload;
}

void exec_drag(QDrag& drag, Qt::DropActions actions) { drag.exec(actions); }

QAction* exec_menu(QMenu& menu, const QPoint& global) { return menu.exec(global); }

void start_color_drag(QWidget* source, const QColor& color, const QString& text, const DragRunner& run) {
    if (!color.isValid()) return;
    ColorDragPayload payload = color_drag_payload(color, text);
    // Qt's drag manager disposes of the drag once it ends; the source owns it until then.
    auto* drag = new QDrag(source);
    // QDrag takes ownership of the data, so the unique_ptr must let go of it here.
    drag->setMimeData(payload.mime.release());
    drag->setPixmap(payload.picture);
    drag->setHotSpot(payload.hot_spot);
    // Calling an empty std::function would throw, hence the fallback.
    if (run) {
        run(*drag, Qt::CopyAction);
    } else {
        exec_drag(*drag, Qt::CopyAction);
    }
}

void _begin_color_drag(QWidget* source, const QColor& color, const DragRunner& run) {
    start_color_drag(source, color, _color_hex(color), run);
}

}  // namespace ov
