#pragma once
// FloatingColorPanel: the colour wheel window's panel. A hue wheel with the
// Primary, Secondary and swap buttons, and a fold-out with H/S/B/A channel
// rows, a hex entry, the project palette and the colour history. The panel
// changes nothing itself: it reports through its signals, and the window
// pushes the result back through the silent setters.

#include <QColor>
#include <QMap>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "ui/creative_panels/color_drag.h"

class QDialog;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace ov {

class DragColorButton;
class HsvWheel;

class FloatingColorPanel : public QWidget {
    Q_OBJECT

public:
    explicit FloatingColorPanel(QWidget* parent = nullptr);

    // Shows both without signals; an invalid colour keeps the one shown.
    void set_colors(const QColor& primary, const QColor& secondary);
    // Upper-case "#AARRGGBB", duplicates dropped, at most 24 and 32 entries;
    // a grid is rebuilt only when its list changed.
    void set_history(const QStringList& colors);
    void set_project_palette(const QStringList& colors);
    // The primary colour first, the rest after it; reported even unchanged.
    void add_current_to_project_palette();
    // Reports an empty palette unless it is empty already.
    void clear_project_palette();

    QColor primary_color() const { return _primary; }
    QColor secondary_color() const { return _secondary; }
    QStringList history() const { return _history; }
    QStringList project_palette() const { return _project_palette; }
    // How often a setter rebuilt each swatch grid.
    int history_builds() const { return _history_builds; }
    int palette_builds() const { return _palette_builds; }

    // Runs the colour dialogs modally (QDialog::exec by default); the window
    // puts its dialog seam here.
    std::function<int(QDialog*)> run_dialog;

    DragColorButton* primary_button = nullptr;
    QPushButton* secondary_button = nullptr;
    QToolButton* swap_button = nullptr;
    QToolButton* mixer_button = nullptr;
    HsvWheel* wheel = nullptr;
    QToolButton* details_button = nullptr;
    QWidget* details = nullptr;
    // Keyed "h", "s", "v" and "a".
    QMap<QString, QSlider*> channel_sliders;
    QMap<QString, QSpinBox*> channel_values;
    QLineEdit* hex_edit = nullptr;
    QTabWidget* tabs = nullptr;
    QPushButton* add_palette_button = nullptr;
    QPushButton* clear_palette_button = nullptr;
    QGridLayout* palette_grid = nullptr;
    QGridLayout* history_grid = nullptr;

    void _set_details_visible(bool visible);
    void _style_button(QPushButton* button, const QColor& color, const QString& title);
    void _sync_channel_widgets(const QColor& color);
    void _emit_primary(const QColor& color);
    void _wheel_changed(const QColor& color);
    void _sliders_changed();
    void _spin_changed(const QString& key, int value);
    void _hex_changed();
    void _apply_swatch(const QColor& color);
    void _remove_project_color(const QString& value);
    void _choose_primary();
    void _choose_secondary();
    void _rebuild_grid(QGridLayout* layout, const QStringList& colors, bool removable);

Q_SIGNALS:
    void primary_changed(const QColor& color);
    void secondary_changed(const QColor& color);
    void swap_requested();
    void project_palette_changed(const QStringList& colors);
    void mixer_requested();

private:
    int _run(QDialog* dialog);

    bool _syncing = false;
    QColor _primary{QStringLiteral("#2F7FD3")};
    QColor _secondary{QStringLiteral("#FFFFFF")};
    QStringList _history;
    QStringList _project_palette;
    int _history_builds = 0;
    int _palette_builds = 0;
};

// Colour texts as upper-case "#AARRGGBB", invalid ones and repeats dropped,
// the first `limit` kept (at least one).
inline QStringList normalized_color_list(const QStringList& colors, int limit) {
    return _normalized_colors(colors, limit);
}

}  // namespace ov
