#pragma once
// FloatingToolWindow: the separate, never-docking window that hosts one tool
// panel of the main window. Closing it only hides it; it remembers its place
// across runs and keeps itself inside the visible area of its screen.

#include <QDialog>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QScrollArea;
class QSettings;

namespace ov {

class FloatingToolWindow : public QDialog {
    Q_OBJECT

public:
    // The available geometry of the screen a window lies on, before the inset;
    // nullopt when there is no screen.
    using ScreenArea = std::function<std::optional<QRect>(const QWidget& window)>;

    FloatingToolWindow(const QString& title, QWidget* content, const QString& settings_key, QWidget* parent = nullptr,
                       const QSize& default_size = QSize(340, 560), const QString& geometry_revision = QString());
    ~FloatingToolWindow() override;

    // Restores the stored geometry once, fits, shows, raises and activates.
    void show_panel();
    // Keeps the window inside its screen's available area, inset by 6 px.
    void fit_to_screen();

    QString geometry_key() const { return _geometry_key; }
    QWidget* content() const { return _content; }
    QScrollArea* scroll_area() const { return _scroll; }
    std::optional<QSize> preferred_minimum_size() const { return _preferred_minimum; }
    bool geometry_restored() const { return _geometry_restored; }
    bool fit_pending() const { return _fit_pending; }

    // Replaces where the fit takes its area from (an empty function puts the
    // window's own screen back).
    void set_screen_area(ScreenArea area);
    // The available geometry of the widget's screen, by the fit's screen rule.
    static std::optional<QRect> widget_screen_area(const QWidget& window);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _restore_geometry_once();
    void _store_geometry();
    void _schedule_fit();

    std::unique_ptr<QSettings> _settings;
    QWidget* _content = nullptr;
    QScrollArea* _scroll = nullptr;
    QString _geometry_key;
    bool _geometry_restored = false;
    std::optional<QSize> _preferred_minimum;
    bool _fit_pending = false;
    ScreenArea _screen_area;
};

}  // namespace ov
