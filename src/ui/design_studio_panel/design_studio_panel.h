#pragma once
// DesignStudioPanel: the poster and motion design studio's panel. For now an
// empty panel that carries the studio's requests.

#include <QString>
#include <QWidget>

namespace ov {

class DesignStudioPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesignStudioPanel(QWidget* parent = nullptr);

Q_SIGNALS:
    void template_requested(const QString& template_id);
    void blank_design_requested(const QString& preset_id);
    void element_requested(const QString& element_id, const QString& primary, const QString& secondary);
    void text_style_requested(const QString& style_id, const QString& text, const QString& colour);
    void text_color_requested(const QString& target, const QString& colour);
    void background_requested(const QString& style_id, const QString& primary, const QString& secondary);
    void motion_requested(const QString& preset_id, const QString& target, int duration, int stagger);
    void align_requested(const QString& mode);
    void distribute_requested(const QString& axis);
    void palette_requested(const QString& palette_id);
    void save_template_requested();
    void open_template_requested();
};

}  // namespace ov
