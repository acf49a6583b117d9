#pragma once
// ProfessionalColorDialog: the modal chooser of the drawing colour, "Color
// Studio". Every change is reported at once, so the caller can preview it
// live; leaving through the Eyedropper button rejects the dialog with
// eyedropper_selected set, for the caller to hand over to the eyedropper tool.
//
// This form has the hex entry, the previous and current colours, the
// Eyedropper button and OK/Cancel.

#include <QColor>
#include <QDialog>

class QFrame;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace ov {

class ProfessionalColorDialog : public QDialog {
    Q_OBJECT

public:
    // An invalid colour starts at #2F7FD3.
    explicit ProfessionalColorDialog(const QColor& color, QWidget* parent = nullptr);

    QColor selected_color() const { return _color; }

    // True once the dialog was left through its Eyedropper button.
    bool eyedropper_selected = false;

    QLineEdit* hex_edit = nullptr;
    QToolButton* previous_preview = nullptr;
    QFrame* preview = nullptr;
    QPushButton* eyedropper_button = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // The current colour shown everywhere, and reported unless emit is false.
    // Invalid colours are ignored.
    void _set_color(const QColor& color, bool emit = true);
    // Reads the hex entry: "#" is put in front when missing; the short forms
    // keep the current opacity; a text that does not parse is put back.
    void _hex_changed();
    void _choose_eyedropper();

Q_SIGNALS:
    void color_changed(const QColor& color);

private:
    QColor _color;
    QColor _previous;
    bool _updating = false;
};

}  // namespace ov
