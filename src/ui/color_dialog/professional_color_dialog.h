#pragma once
// ProfessionalColorDialog: the modal chooser of the drawing colour, "Color
// Studio". A hue wheel beside seven channel sliders and a hex entry, the
// starting colour beside the current one, and tabs of recent, palette and
// harmony swatches. Every change is reported at once, so the caller can
// preview it live; leaving through the Eyedropper button rejects the dialog
// with eyedropper_selected set, for the caller to hand over to the eyedropper
// tool. Recent colours are saved on OK, palette edits as they happen.

#include <QColor>
#include <QDialog>
#include <QList>
#include <QSettings>
#include <QStringList>
#include <memory>

class QComboBox;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace ov {

class GradientSlider;
class HsvWheel;

class ProfessionalColorDialog : public QDialog {
    Q_OBJECT

public:
    // An invalid colour starts at #2F7FD3.
    explicit ProfessionalColorDialog(const QColor& color, QWidget* parent = nullptr);

    QColor selected_color() const { return _color; }

    // Saves the accepted colour first in the recent list, the palette and
    // the last colour, then closes accepted.
    void accept() override;

    // True once the dialog was left through its Eyedropper button.
    bool eyedropper_selected = false;

    std::unique_ptr<QSettings> settings;
    QStringList recent_colors;  // newest first
    QStringList palette_colors;

    HsvWheel* wheel = nullptr;
    GradientSlider* hue_slider = nullptr;
    GradientSlider* saturation_slider = nullptr;
    GradientSlider* value_slider = nullptr;
    GradientSlider* red_slider = nullptr;
    GradientSlider* green_slider = nullptr;
    GradientSlider* blue_slider = nullptr;
    GradientSlider* opacity_slider = nullptr;
    QLineEdit* hex_edit = nullptr;
    QToolButton* previous_preview = nullptr;
    QFrame* preview = nullptr;
    QTabWidget* tabs = nullptr;
    QHBoxLayout* recent_row = nullptr;
    QGridLayout* palette_grid = nullptr;
    QPushButton* add_palette_button = nullptr;
    QPushButton* remove_palette_button = nullptr;
    QComboBox* harmony_combo = nullptr;
    QHBoxLayout* harmony_row = nullptr;
    QPushButton* eyedropper_button = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // Valid entries of a stored list as "#AARRGGBB", later repeats dropped;
    // the fallback when the key is absent.
    QStringList _load_colors(const QString& key, const QStringList& fallback) const;

    // The current colour shown everywhere, and reported unless emit is false.
    // Invalid colours are ignored.
    void _set_color(const QColor& color, bool emit = true);
    void _wheel_changed(const QColor& color);
    void _hsv_changed();
    void _rgb_changed();
    void _opacity_changed();
    // Reads the hex entry: "#" is put in front when missing; the short forms
    // keep the current opacity; a text that does not parse is put back.
    void _hex_changed();
    void _update_gradients();
    QList<QColor> _harmony_colors() const;
    void _rebuild_swatches();
    void _rebuild_harmony();
    void _add_palette();
    void _remove_palette();
    void _save_palette_colors();
    void _choose_eyedropper();

Q_SIGNALS:
    void color_changed(const QColor& color);

private:
    QColor _color;
    QColor _previous;
    bool _updating = false;
};

}  // namespace ov
