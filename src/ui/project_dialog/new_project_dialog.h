#pragma once
// The new-scene dialog: a gallery of canvas templates drawn at their aspect
// ratio, a live preview of the chosen canvas and the scene settings. It only
// collects values; the window creates the scene.

#include <QColor>
#include <QDialog>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace ov {

class DialogSeam;

// What "Create Scene" gives back.
struct NewProjectValues {
    int width = 0;
    int height = 0;
    int fps = 0;
    int frames = 0;
    QString color;  // "#RRGGBB", also when the background is transparent
    bool transparent = false;

    // The scene's last frame: the dialog allows one frame more than a
    // timeline starting at frame 1 can hold.
    int last_frame() const;

    bool operator==(const NewProjectValues&) const = default;
};

// "<w/g>:<h/g>" with g the greatest common divisor ("16:9" for 1280 x 720).
QString canvas_ratio_text(int width, int height);
// "Square", "Landscape" or "Portrait".
QString canvas_orientation(int width, int height);

class CanvasPreviewWidget : public QWidget {
    Q_OBJECT
public:
    explicit CanvasPreviewWidget(QWidget* parent = nullptr);

    // Width and height are raised to at least 1.
    void set_canvas(int width, int height, const QColor& color, bool transparent);

    int canvas_width() const { return _width; }
    int canvas_height() const { return _height; }
    QColor canvas_color() const { return _color; }
    bool transparent() const { return _transparent; }

    // Where the canvas is drawn inside a widget rectangle of the given size.
    QRectF canvas_rect(const QSizeF& widget_size) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _width = 1920;
    int _height = 1080;
    QColor _color{0xFF, 0xFF, 0xFF};
    bool _transparent = false;
};

class NewProjectDialog : public QDialog {
    Q_OBJECT
public:
    // Each gallery item keeps its PROJECT_PRESETS name under this role.
    static constexpr int PRESET_ROLE = Qt::UserRole;

    // dialogs: where the modal run and the colour choice go; the process-wide
    // seam when null.
    explicit NewProjectDialog(QWidget* parent = nullptr, DialogSeam* dialogs = nullptr);

    // Runs the dialog modally; the values when "Create Scene" was pressed.
    static std::optional<NewProjectValues> get_values(QWidget* parent, DialogSeam* dialogs = nullptr);

    // The values the dialog holds now, as "Create Scene" returns them.
    NewProjectValues values() const;

    // The 126 x 76 gallery icon of a template of that size.
    static QPixmap _preset_icon(int width, int height, bool custom);

    QListWidget* preset = nullptr;
    QSpinBox* width_value = nullptr;
    QSpinBox* height_value = nullptr;
    QComboBox* fps = nullptr;
    QSpinBox* frames = nullptr;
    QColor canvas_color{0xFF, 0xFF, 0xFF};
    QPushButton* color_button = nullptr;
    QCheckBox* transparent = nullptr;
    QLabel* template_name = nullptr;
    QLabel* ratio_label = nullptr;
    CanvasPreviewWidget* preview = nullptr;

    // The chosen item's template name; empty when nothing is chosen.
    QString current_preset() const;

public Q_SLOTS:
    void _choose_color();

private Q_SLOTS:
    void _preset_changed();
    void _custom_size_changed();
    void _update_preview();

private:
    void _update_color_button();

    DialogSeam* _dialogs;
};

}  // namespace ov
