#pragma once
// FloatingColorPanel: the colour wheel window's panel, with the drawing and
// secondary colours, the project palette and the colour history.

#include <QColor>
#include <QStringList>
#include <QWidget>

#include "ui/creative_panels/color_drag.h"

class QPushButton;

namespace ov {

class FloatingColorPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingColorPanel(QWidget* parent = nullptr);

    // Shows both without signals; an invalid colour keeps the one shown.
    void set_colors(const QColor& primary, const QColor& secondary);
    // Upper-case "#AARRGGBB", duplicates dropped, at most 24 and 32 entries.
    void set_history(const QStringList& colors);
    void set_project_palette(const QStringList& colors);

    QColor primary_color() const { return _primary; }
    QColor secondary_color() const { return _secondary; }
    QStringList history() const { return _history; }
    QStringList project_palette() const { return _palette; }
    // How often each swatch grid was built; a list that did not change is
    // not built again.
    int history_builds() const { return _history_builds; }
    int palette_builds() const { return _palette_builds; }

    QPushButton* primary_button = nullptr;
    QPushButton* secondary_button = nullptr;
    QPushButton* swap_button = nullptr;
    QPushButton* mixer_button = nullptr;
    QPushButton* add_palette_button = nullptr;
    QPushButton* clear_palette_button = nullptr;

Q_SIGNALS:
    void primary_changed(const QColor& color);
    void secondary_changed(const QColor& color);
    void swap_requested();
    void project_palette_changed(const QStringList& colors);
    void mixer_requested();

private:
    void _show_colors();

    QColor _primary{QStringLiteral("#2F7FD3")};
    QColor _secondary{QStringLiteral("#FFFFFF")};
    QStringList _history;
    QStringList _palette;
    int _history_builds = 0;
    int _palette_builds = 0;
};

// Colour texts as upper-case "#AARRGGBB", invalid ones and repeats dropped,
// the first `limit` kept (at least one).
inline QStringList normalized_color_list(const QStringList& colors, int limit) {
    return _normalized_colors(colors, limit);
}

}  // namespace ov
