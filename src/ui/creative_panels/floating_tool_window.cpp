/*
 * Hosts a panel in a tool window whose position and size outlive the run through the settings
 * store. Showing the window restores the stored geometry on the first occasion and then clamps it
 * to the screen; hiding or closing it writes the geometry back. A show or a change of size also
 * queues one more clamp through a zero timer, so the final size is checked once pending events are
 * handled.
 */
#include "ui/creative_panels/floating_tool_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "core/runtime_health/settings_store.h"
#include "ui/main_window/app_context.h"

namespace ov {

namespace {
constexpr int SCREEN_INSET = 6;
}

FloatingToolWindow::FloatingToolWindow(const QString& title, QWidget* content, const QString& settings_key,
                                       QWidget* parent, const QSize& default_size, const QString& geometry_revision)
    : QDialog(parent), _settings(open_settings_store()), _content(content) {
    setWindowTitle(title);
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(settings_key);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _scroll = new QScrollArea(this);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (content) _scroll->setWidget(content);
    layout->addWidget(_scroll);

    // With the key "colors" and the revision "v2" the entry is
    // "floatingWindows/colors/geometry/v2". A new revision therefore starts without a stored
    // geometry, and default_size applies.
    _geometry_key = QStringLiteral("floatingWindows/%1/geometry").arg(settings_key);
    const QString revision = geometry_revision.trimmed();
    if (!revision.isEmpty()) _geometry_key += QLatin1Char('/') + revision;

    resize(default_size);
}

FloatingToolWindow::~FloatingToolWindow() = default;

void FloatingToolWindow::set_screen_area(ScreenArea area) { _screen_area = std::move(area); }

// The native handle exists only once the window has been created, so the later sources serve a
// window not yet shown.
std::optional<QRect> FloatingToolWindow::widget_screen_area(const QWidget& window) {
    QScreen* screen = nullptr;
    if (QWindow* handle = window.windowHandle()) screen = handle->screen();
    if (!screen) screen = window.screen();
    if (!screen) screen = QGuiApplication::screenAt(window.frameGeometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

// The restore and the fit come before show so that the window appears in its place at once. The
// fit also serves a window already visible, for which show sends no event.
void FloatingToolWindow::show_panel() {
    _restore_geometry_once();
    fit_to_screen();
    show();
    raise();
    activateWindow();
}

void FloatingToolWindow::fit_to_screen() {
    const std::optional<QRect> screen_area = _screen_area ? _screen_area(*this) : widget_screen_area(*this);
    if (!screen_area) return;
    const QRect area = screen_area->adjusted(SCREEN_INSET, SCREEN_INSET, -SCREEN_INSET, -SCREEN_INSET);
    if (area.width() <= 0 || area.height() <= 0) return;
    // Read once, before setMinimumSize below overwrites it, so a minimum cut down on a small
    // screen comes back on a larger one.
    if (!_preferred_minimum) _preferred_minimum = minimumSize();

    const int min_width = std::clamp(_preferred_minimum->width(), 0, area.width());
    const int min_height = std::clamp(_preferred_minimum->height(), 0, area.height());
    // Capture the geometry first: the size limits below may resize the window.
    const QRect current = geometry();
    setMinimumSize(min_width, min_height);
    setMaximumSize(area.size());

    const int width = std::min(std::max(min_width, current.width()), area.width());
    const int height = std::min(std::max(min_height, current.height()), area.height());
    // Pulls the window back by its far edge: with an area from 6 to 1913 and a width of 340, an x
    // of 1800 becomes 1913 - 340 + 1 = 1574.
    const int x = std::min(std::max(current.x(), area.left()), std::max(area.left(), area.right() - width + 1));
    const int y = std::min(std::max(current.y(), area.top()), std::max(area.top(), area.bottom() - height + 1));
    const QRect target(x, y, width, height);
    // Setting an unchanged geometry is skipped; a resize would queue another fit, and this is
    // where that chain ends.
    if (target != geometry()) setGeometry(target);
}

void FloatingToolWindow::showEvent(QShowEvent* event) {
    run_command(this, QStringLiteral("Show a tool window"), [this] {
        _restore_geometry_once();
        fit_to_screen();
    });
    QDialog::showEvent(event);
    _schedule_fit();
}

void FloatingToolWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (event->oldSize() != event->size()) _schedule_fit();
}

void FloatingToolWindow::hideEvent(QHideEvent* event) {
    run_command(this, QStringLiteral("Hide a tool window"), [this] { _store_geometry(); });
    QDialog::hideEvent(event);
}

void FloatingToolWindow::closeEvent(QCloseEvent* event) {
    // Qt's dialog handling would reject; a close only hides the window.
    run_command(this, QStringLiteral("Close a tool window"), [this] { _store_geometry(); });
    event->accept();
}

void FloatingToolWindow::_restore_geometry_once() {
    if (_geometry_restored) return;
    // Set before reading, so later shows keep the place the user has given the window even if
    // nothing usable was stored.
    _geometry_restored = true;
    const QVariant stored = _settings->value(_geometry_key);
    if (stored.typeId() != QMetaType::QByteArray) return;
    const QByteArray bytes = stored.toByteArray();
    if (!bytes.isEmpty()) restoreGeometry(bytes);
}

void FloatingToolWindow::_store_geometry() { _settings->setValue(_geometry_key, saveGeometry()); }

// Many resizes before the timer runs share one fit. The flag is cleared before fitting so that a
// resize made by the fit itself can queue a further check.
void FloatingToolWindow::_schedule_fit() {
    if (_fit_pending) return;
    _fit_pending = true;
    QTimer::singleShot(0, this, [this] {
        _fit_pending = false;
        run_command(this, QStringLiteral("Fit a tool window"), [this] { fit_to_screen(); });
    });
}

}  // namespace ov
