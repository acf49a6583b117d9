#pragma once
// ColorMixerPanel: mixes the drawing colour and the secondary colour at the
// ratio of its slider and offers the mix as the new drawing colour.

#include <QColor>
#include <QWidget>

class QPushButton;
class QSlider;

namespace ov {

class DragColorButton;

class ColorMixerPanel : public QWidget {
    Q_OBJECT

public:
    explicit ColorMixerPanel(QWidget* parent = nullptr);

    // Each valid colour replaces the panel's own; then the mix is shown again.
    void set_colors(const QColor& primary, const QColor& secondary);
    QColor primary_color() const { return _primary; }
    QColor secondary_color() const { return _secondary; }
    // The two colours mixed channel by channel (alpha too) at slider / 100.
    QColor mixed_color() const;

    QPushButton* primary = nullptr;
    QPushButton* secondary = nullptr;
    QSlider* mix = nullptr;
    // Clicked for the mix; a drag from it drops the mix, alpha included.
    DragColorButton* preview = nullptr;
    QPushButton* brush_button = nullptr;

Q_SIGNALS:
    void mixed_color_requested(const QColor& color);
    void mixer_brush_requested();

private:
    void _refresh();

    QColor _primary{QStringLiteral("#2F7FD3")};
    QColor _secondary{QStringLiteral("#FFFFFF")};
};

}  // namespace ov
