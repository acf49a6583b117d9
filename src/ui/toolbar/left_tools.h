#pragma once
// LeftTools: the tool rail, a titled, scrolling column of checkable buttons,
// one per tool family. The window keeps it hidden; its buttons are the list
// of known families. The object names are style-sheet hooks.

#include <QFrame>
#include <QPoint>
#include <QString>

#include "core/ordered_map.h"

class QScrollArea;
class QToolButton;

namespace ov {

// A tool family of the rail: its id, its button label and the shortcut the
// window binds for it (shown in the tooltip only).
struct ToolFamily {
    const char* id;
    const char* label;
    const char* shortcut;
};

inline constexpr ToolFamily TOOL_FAMILIES[] = {
    {"Pencil", "Pencil", "P"},
    {"Brush", "Brush", "B"},
    {"Pen Curve", "Pen Curve", "C"},
    {"Polyline", "Polyline", "Shift+C"},
    {"Blend", "Blend", "M"},
    {"Eraser Hard", "Eraser", "E"},
    {"Eraser Soft", "Soft Erase", "Shift+E"},
    {"Select", "Select", "V"},
    {"Transform", "Transform", "T"},
    {"Shape", "Shape", "S"},
    {"Fill", "Fill", "G"},
    {"Text", "Text", "X"},
    {"Gradient", "Gradient", "Shift+G"},
    {"Guides", "Guides", "Ctrl+Shift+P"},
    {"Eyedropper", "Pick", "I"},
    {"Hand", "Hand", "H"},
};

class LeftTools : public QFrame {
    Q_OBJECT

public:
    LeftTools();

    // Checks that family's button and unchecks every other; an unknown id unchecks all.
    void set_family(const QString& family);
    // The checked state of the "Guides" button alone.
    void set_guide_active(bool active);

    // The scroll area around the column of buttons.
    QScrollArea* scroll_area = nullptr;
    // Family id -> its button, in rail order.
    OrderedMap<QString, QToolButton*> buttons;

Q_SIGNALS:
    void family_requested(const QString& family);
    void context_requested(const QString& family, const QPoint& global_position);
};

}  // namespace ov
