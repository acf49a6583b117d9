/*
 * Declares a panel that only reports what the user asks for: controls are reachable as public
 * pointers, and a request leaves as a Qt signal carrying strings, plus two integers for motion. No
 * signal names a widget, so a receiver can act without knowing how the panel is laid out. The
 * private builders return one QWidget for each of the four tabs.
 */
#pragma once
// DesignStudioPanel: the poster and motion design studio's panel. Lists the
// design tables on four tabs and turns each button into one request carrying
// ids and colour names; it never touches the scene.

#include <QString>
#include <QWidget>

#include "ui/design_studio_panel/color_button.h"

// Forward declarations are enough because these classes appear only as pointers. ColorButton needs
// its full header, since color_dialog is a member of a type nested inside it.
class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace ov {

class DesignStudioPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesignStudioPanel(QWidget* parent = nullptr);

    // Where the colour buttons ask for a colour; Qt's colour dialog until
    // replaced.
    ColorButton::ColorDialog color_dialog;

    // The widget pointers start null and are plain, non-owning handles. The class declares no
    // destructor to delete them, so their release rests on Qt's parent-child ownership.
    QTabWidget* tabs = nullptr;

    // Templates tab.
    QComboBox* template_category = nullptr;
    QLineEdit* template_search = nullptr;
    QListWidget* template_list = nullptr;
    QLabel* template_description = nullptr;
    QPushButton* create_template_button = nullptr;

    // Poster tab.
    QComboBox* canvas_preset = nullptr;
    QPushButton* create_blank_button = nullptr;
    QComboBox* background_style = nullptr;
    ColorButton* primary_color = nullptr;
    ColorButton* secondary_color = nullptr;
    QPushButton* background_button = nullptr;
    QComboBox* graphic_element = nullptr;
    QPushButton* element_button = nullptr;
    QComboBox* text_style = nullptr;
    QLineEdit* text_override = nullptr;
    QCheckBox* override_text_color = nullptr;
    ColorButton* poster_text_color = nullptr;
    QPushButton* text_style_button = nullptr;

    // Motion tab.
    QComboBox* motion_target = nullptr;
    QComboBox* motion_preset = nullptr;
    QSpinBox* motion_duration = nullptr;
    QSpinBox* motion_stagger = nullptr;
    QPushButton* motion_button = nullptr;
    QComboBox* motion_text_target = nullptr;
    ColorButton* motion_text_color = nullptr;
    QPushButton* text_color_button = nullptr;

    // Brand tab.
    QComboBox* brand_palette = nullptr;
    QWidget* palette_preview = nullptr;
    QPushButton* palette_button = nullptr;
    QPushButton* save_template_button = nullptr;
    QPushButton* open_template_button = nullptr;

Q_SIGNALS:
    void template_requested(const QString& template_id);
    void blank_design_requested(const QString& preset_id);
    // Both colours are strings, so the compiler accepts them in the wrong order. Primary comes
    // before secondary here and in background_requested.
    void element_requested(const QString& element_id, const QString& primary, const QString& secondary);
    void text_style_requested(const QString& style_id, const QString& text, const QString& colour);
    void text_color_requested(const QString& target, const QString& colour);
    void background_requested(const QString& style_id, const QString& primary, const QString& secondary);
    // Duration comes before stagger; both are int, so a swapped pair would compile and connect
    // without complaint.
    void motion_requested(const QString& preset_id, const QString& target, int duration, int stagger);
    // Alignment and distribution have no button among the public members, unlike saving and
    // opening a template.
    void align_requested(const QString& mode);
    void distribute_requested(const QString& axis);
    void palette_requested(const QString& palette_id);
    void save_template_requested();
    void open_template_requested();

private:
    QWidget* _build_templates_tab();
    QWidget* _build_poster_tab();
    QWidget* _build_motion_tab();
    QWidget* _build_brand_tab();
    ColorButton* _color_button(const QString& color, const QString& label);
    void _refresh_templates();
    void _describe_template();
    void _refresh_palette_preview();
    void _request_template();

    QHBoxLayout* _palette_strip = nullptr;
};

}  // namespace ov
