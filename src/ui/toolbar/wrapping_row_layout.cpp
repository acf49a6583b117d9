/*
 * Lays widgets out in lines that wrap at the available width. heightForWidth and setGeometry both
 * go through arrange, the first to measure and the second to place, so the height reported and the
 * height used agree. Items that report themselves empty, such as hidden widgets, take neither
 * width nor gap.
 */
#include "ui/toolbar/wrapping_row_layout.h"

#include <QWidget>
#include <algorithm>

namespace ov {

WrappingRowLayout::WrappingRowLayout(QWidget* parent) : QLayout(parent) {}

// A QLayout subclass must delete its own items. The widgets inside them belong to their parent
// widget and are not deleted here.
WrappingRowLayout::~WrappingRowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingRowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int WrappingRowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* WrappingRowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* WrappingRowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations WrappingRowLayout::expandingDirections() const { return Qt::Horizontal; }

bool WrappingRowLayout::hasHeightForWidth() const { return true; }

int WrappingRowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

// The preferred size is that of a single line holding all the shown items.
QSize WrappingRowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins margins = contentsMargins();
    return QSize(width + std::max(0, shown - 1) * spacing() + margins.left() + margins.right(),
                 height + margins.top() + margins.bottom());
}

QSize WrappingRowLayout::minimumSize() const {
    // Narrow enough for the widest item whole; the height follows the width.
    QSize size;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void WrappingRowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// With width 100, gap 6 and hints 50, 40 and 30, the first two use 96; the third would need 132
// and starts a new line. The spare 4 widens the first two to 52 and 42.
int WrappingRowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    std::vector<QLayoutItem*> shown;
    for (QLayoutItem* item : _items) {
        if (!item->isEmpty()) shown.push_back(item);
    }
    int y = area.y();
    std::size_t first = 0;
    while (first < shown.size()) {
        // Take items while they fit at their hints; a line holds at least one.
        std::size_t end = first + 1;
        int used = shown[first]->sizeHint().width();
        while (end < shown.size() && used + gap + shown[end]->sizeHint().width() <= area.width()) {
            used += gap + shown[end]->sizeHint().width();
            ++end;
        }
        int line_height = 0;
        for (std::size_t i = first; i < end; ++i) line_height = std::max(line_height, shown[i]->sizeHint().height());
        if (apply) {
            // Zero when a single item is wider than the line; it then keeps its hint and sticks
            // out.
            const int spare = std::max(0, area.width() - used);
            const int items = static_cast<int>(end - first);
            int x = area.x();
            for (std::size_t i = first; i < end; ++i) {
                const int index = static_cast<int>(i - first);
                // The first items take the remainder one pixel each: 11 spare over 3 items gives
                // 4, 4 and 3.
                const int share = spare / items + (index < spare % items ? 1 : 0);
                const int width = shown[i]->sizeHint().width() + share;
                shown[i]->setGeometry(QRect(x, y, width, line_height));
                x += width + gap;
            }
        }
        y += line_height + gap;
        first = end;
    }
    const QMargins margins = contentsMargins();
    // Each line added a gap after itself, so the last one is taken off. With nothing shown this
    // would be negative, hence the clamp, and only the margins remain.
    return std::max(0, y - gap - area.y()) + margins.top() + margins.bottom();
}

}  // namespace ov
