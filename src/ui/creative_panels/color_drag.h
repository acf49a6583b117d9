#pragma once
// The colour texts of the colour panels and the colour drag: one private
// format carries a colour from a button or a swatch onto the canvas, where
// the drop sets the drawing colour and fills the region under it.

#include <QColor>
#include <QMimeData>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <Qt>
#include <functional>
#include <memory>

class QAction;
class QDrag;
class QMenu;
class QWidget;

namespace ov {

// Swatch limits of the colour history and of the project palette.
inline constexpr int MAX_HISTORY_COLORS = 24;
inline constexpr int MAX_PROJECT_COLORS = 32;

// The one format of a colour drag: the colour as UTF-8 text.
inline constexpr const char* COLORDROP_MIME_TYPE = "application/x-ombrevale-colordrop";

// "#AARRGGBB" in upper case, alpha first.
QString _color_hex(const QColor& color);

// Each value read as a colour name (white space around it ignored); values
// that are no colour and later repeats dropped; at most max(1, limit)
// entries as _color_hex texts, in input order.
QStringList _normalized_colors(const QStringList& values, int limit);

// What a colour drag carries: the data with the colour-drop format alone, and
// a 42 x 42 picture of the colour (a disc with a light ring) with its hot spot.
struct ColorDragPayload {
    std::unique_ptr<QMimeData> mime;
    QPixmap picture;
    QPoint hot_spot;
};

// `text` is what the data holds; `color` is what the picture shows.
ColorDragPayload color_drag_payload(const QColor& color, const QString& text);

// Runs a prepared drag offering `actions`. The default blocks in QDrag::exec
// until the drop or the cancel; tests put their own in to see the drag.
using DragRunner = std::function<void(QDrag& drag, Qt::DropActions actions)>;
void exec_drag(QDrag& drag, Qt::DropActions actions);

// Pops a menu up at a global position and returns the chosen entry (null when
// cancelled). The default blocks in QMenu::exec.
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& global)>;
QAction* exec_menu(QMenu& menu, const QPoint& global);

// Drags `color` from `source` with `text` as the data, copy action only; an
// invalid colour starts nothing. An empty runner is exec_drag.
void start_color_drag(QWidget* source, const QColor& color, const QString& text, const DragRunner& run = {});

// The colour panels' drag: the colour as its _color_hex text.
void _begin_color_drag(QWidget* source, const QColor& color, const DragRunner& run = {});

}  // namespace ov
