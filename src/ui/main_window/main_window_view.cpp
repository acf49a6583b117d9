// Full screen and view overlays, workspace presets, theme and language
// switching and screen fit.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>
#include <map>

#include "core/canvas/raster_canvas.h"
#include "core/localization/localization.h"
#include "core/theme/theme.h"
#include "ui/creative_panels/floating_tool_window.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/view_rules.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/icons.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

namespace {

// A menu mark set without running the action's command.
void set_mark(QAction* action, bool checked) {
    // Callers pass their action pointers untested, so a null one is ignored here.
    if (!action) return;
    const QSignalBlocker blocker(action);
    action->setChecked(checked);
}

// With the action's signals blocked its exclusive group does not hear of the
// change, so the other entries are unchecked here.
void set_mark(const std::map<QString, QAction*>& actions, const QString& key) {
    // Each entry is set, checked or not, by comparing its key. A key that is not in the map leaves
    // them all unchecked.
    for (const auto& [name, action] : actions) set_mark(action, name == key);
}

// Names of dynamic properties kept on the window itself. The first marks a fit that is already
// queued, the second that the screen signals are connected.
const char FIT_PENDING_PROPERTY[] = "workspaceFitPending";
const char SCREEN_SIGNALS_PROPERTY[] = "responsiveScreenSignalsConnected";

}  // namespace

// ---- Full screen ----

void MainWindow::_toggle_fullscreen() {
    _guarded("Full Screen Workspace", [this] {
        // The branch asks the window for its present state instead of a remembered flag, so it
        // stays right when the window system has ended full screen by itself.
        if (isFullScreen()) {
            _exit_fullscreen();
        } else {
            _enter_fullscreen();
        }
    });
}

void MainWindow::_enter_fullscreen() {
    _guarded("Enter full screen", [this] {
        if (isFullScreen()) {
            _set_fullscreen_action_state(true);
            return;
        }
        // Entering and leaving each raise the counter, and a queued step acts only if its number
        // is still current. If entering takes 1 and leaving follows at once with 2, the queued
        // step holding 1 does nothing and cannot bring full screen back.
        const int generation = ++_fullscreen_generation;
        // This must be read before showFullScreen(), which clears the maximized state.
        // _exit_fullscreen uses it to choose between normal and maximized.
        _fullscreen_restore_maximized = isMaximized();
        showFullScreen();
        // Some window systems apply the first request late; insist once more,
        // unless full screen was left again in the meantime.
        QTimer::singleShot(0, this, [this, generation] {
            _guarded("Enter full screen", [this, generation] {
                // The flag is added to the present state, so the other state bits survive.
                if (generation == _fullscreen_generation) setWindowState(windowState() | Qt::WindowFullScreen);
            });
        });
        _set_fullscreen_action_state(true);
        _status(QStringLiteral("Full Screen Workspace enabled - press F11 or Esc to exit"));
    });
}

void MainWindow::_exit_fullscreen() {
    _guarded("Leave full screen", [this] {
        // Full screen may already have ended by other means; then only the action's mark is
        // brought into line.
        if (!isFullScreen()) {
            _set_fullscreen_action_state(false);
            return;
        }
        const int generation = ++_fullscreen_generation;
        const bool restore_maximized = _fullscreen_restore_maximized;
        showNormal();
        if (restore_maximized) {
            // Maximizing waits for the next turn of the event loop, so that it follows
            // showNormal() as a separate request. The counter check drops it if full screen was
            // entered again in between.
            QTimer::singleShot(0, this, [this, generation] {
                _guarded("Leave full screen", [this, generation] {
                    if (generation == _fullscreen_generation) showMaximized();
                });
            });
        }
        _set_fullscreen_action_state(false);
        _status(QStringLiteral("Full Screen Workspace disabled"));
    });
}

void MainWindow::_set_fullscreen_action_state(bool checked) { set_mark(fullscreen_action, checked); }

// ---- View aids ----

namespace {

// One routine serves the four view flags through a pointer to member. The flag is flipped first,
// because the mark, the overlays, the stored settings and the status text are all taken from its
// new value.
void toggle_view_aid(MainWindow& window, bool MainWindow::*state, QAction* action, ViewAid aid) {
    window.*state = !(window.*state);
    set_mark(action, window.*state);
    window._apply_view_overlay_state();
    window._status(view_aid_status(aid, window.*state));
}

}  // namespace

void MainWindow::_toggle_resolution_gate() {
    _guarded("Resolution Gate", [this] {
        toggle_view_aid(*this, &MainWindow::show_resolution_gate, resolution_gate_action, ViewAid::resolution_gate);
    });
}

void MainWindow::_toggle_safe_action_gate() {
    _guarded("Safe Action Gate", [this] {
        toggle_view_aid(*this, &MainWindow::show_safe_action_gate, safe_action_gate_action, ViewAid::safe_action_gate);
    });
}

void MainWindow::_toggle_grid() {
    _guarded("Grid", [this] { toggle_view_aid(*this, &MainWindow::show_grid, grid_action, ViewAid::grid); });
}

void MainWindow::_toggle_offcanvas_workspace() {
    _guarded("Unclipped Camera Workspace", [this] {
        toggle_view_aid(*this, &MainWindow::allow_offcanvas_workspace, offcanvas_workspace_action,
                        ViewAid::offcanvas_workspace);
    });
}

void MainWindow::_apply_view_overlay_state() {
    if (canvas) {
        // The canvas takes the four flags together, so changing one passes on the current value of
        // the other three as well.
        canvas->set_display_overlays(show_resolution_gate, show_safe_action_gate, show_grid, allow_offcanvas_workspace);
    }
    if (!settings) return;
    settings->setValue(QStringLiteral("view/showResolutionGate"), show_resolution_gate);
    settings->setValue(QStringLiteral("view/showSafeActionGate"), show_safe_action_gate);
    settings->setValue(QStringLiteral("view/showGrid"), show_grid);
    settings->setValue(QStringLiteral("view/allowOffcanvasWorkspace"), allow_offcanvas_workspace);
}

// ---- Workspace presets, theme and language ----

void MainWindow::_set_workspace_preset(const QString& name, bool persist) {
    _guarded("Workspace Layout", [this, &name, persist] {
        // The normalized name is used from here on, so the field, the menu marks, the combo and
        // the stored setting cannot differ in spelling.
        const QString preset = normalize_workspace_preset(name);
        const WorkspaceLayout layout = workspace_layout(preset);
        workspace_preset = preset;

        if (left_tools) left_tools->setVisible(layout.tool_rail);
        if (properties) properties->setVisible(layout.properties);
        if (timeline_controls) timeline_controls->setVisible(layout.timeline);
        if (timeline_widget) timeline_widget->setVisible(layout.timeline);

        set_mark(workspace_actions, preset);
        if (workspace_combo) {
            const QSignalBlocker blocker(workspace_combo);
            set_combo_source_text(workspace_combo, preset);
        }

        // With persist false the layout is applied but neither stored nor announced. sync() writes
        // the setting out at once instead of leaving it to a later flush.
        if (persist && settings) {
            settings->setValue(QStringLiteral("workspacePreset"), preset);
            settings->sync();
            _status(preset);
        }
        // The studio is opened on the next turn of the event loop, after the visibility changes
        // above are done.
        if (layout.opens_design_studio && design_studio_dock) {
            QTimer::singleShot(0, this, [this] { _show_design_studio(); });
        }
        _schedule_workspace_fit();
    });
}

void MainWindow::_set_interface_theme(const QString& value) {
    _guarded("Appearance", [this, &value] {
        interface_theme = normalize_theme(value);
        // The cast gives null when there is no QApplication; the sheet is then skipped, but the
        // choice is still kept and stored.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) apply_theme(app, interface_theme);
        // The painted icons take the new sheet's pen.
        repaint_painted_icons(this);
        if (settings) {
            settings->setValue(QStringLiteral("appearance"), interface_theme);
            settings->sync();
        }
        set_mark(appearance_actions, interface_theme);

        const QString label = theme_label(interface_theme);
        if (theme_action) {
            // The new English text becomes the source the next pass starts from.
            const QString tooltip = QStringLiteral("Appearance: ") + label;
            // The source property and the visible tooltip change together, and both before
            // apply_language below. With the old source still in place, the translation pass would
            // start from the previous theme's name.
            theme_action->setProperty(SOURCE_TOOLTIP_PROPERTY, tooltip);
            theme_action->setToolTip(tooltip);
        }
        apply_language(this, interface_language);
        _remeasure_after_switch();
        _status(QStringLiteral("Appearance: ") + label);
    });
}

void MainWindow::_cycle_interface_theme() {
    _guarded("Theme", [this] { _set_interface_theme(next_interface_theme(interface_theme)); });
}

void MainWindow::_set_interface_language(const QString& code) {
    _guarded("Interface Language", [this, &code] {
        // The code returned by the save is the one used from here on, not the one passed in, so
        // the marks, the texts and the status agree with what was kept.
        interface_language = save_language_preference(code, settings.get());
        set_mark(language_actions, interface_language);
        apply_language(this, interface_language);
        _remeasure_after_switch();
        _status(QStringLiteral("Interface language: ") + language_label(interface_language));
    });
}

void MainWindow::_remeasure_after_switch() {
    // A combo box keeps the size of its longest text so far until its size
    // policy or style changes.
    for (QComboBox* combo : findChildren<QComboBox*>()) {
        const QComboBox::SizeAdjustPolicy policy = combo->sizeAdjustPolicy();
        // Setting the policy a combo already has does nothing, so a different one is set first and
        // the real one put back. Both changes drop the cached size hint.
        combo->setSizeAdjustPolicy(policy == QComboBox::AdjustToContents ? QComboBox::AdjustToContentsOnFirstShow
                                                                         : QComboBox::AdjustToContents);
        combo->setSizeAdjustPolicy(policy);
    }
    // The menu bar sizes its corner widget only when the widget is set.
    if (donation_button && menuBar()->cornerWidget(Qt::TopRightCorner) == donation_button) {
        // Polishing applies the style sheet before the size is asked for, so the button is
        // measured with its final font and padding.
        donation_button->ensurePolished();
        donation_button->updateGeometry();
        menuBar()->setCornerWidget(donation_button, Qt::TopRightCorner);
    }
}

// ---- Screen fit ----

void MainWindow::_configure_responsive_workspace() {
    // A zero minimum keeps the central widget's contents from setting a lower bound on the window
    // size.
    if (QWidget* central = centralWidget()) central->setMinimumSize(0, 0);
    // Large child minimums must not force the window past the screen.
    if (layout()) layout()->setSizeConstraint(QLayout::SetNoConstraint);
    if (canvas) canvas->setMinimumSize(260, 150);
    if (properties) properties->setMinimumWidth(190);
    if (left_tools) left_tools->setMinimumWidth(112);
    for (QDockWidget* dock : findChildren<QDockWidget*>()) _force_dock_floating_only(dock);

    // The sizes above are applied on each call, the connections once per window. The two
    // application signals below are connected without Qt::UniqueConnection, so a second pass would
    // make their slots run twice.
    if (property(SCREEN_SIGNALS_PROPERTY).toBool()) return;
    setProperty(SCREEN_SIGNALS_PROPERTY, true);
    // Screens present now are connected here; later ones arrive through screenAdded and
    // _register_responsive_screen.
    for (QScreen* screen : QGuiApplication::screens()) {
        connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::_schedule_workspace_fit,
                Qt::UniqueConnection);
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::_schedule_workspace_fit, Qt::UniqueConnection);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, &MainWindow::_register_responsive_screen);
        connect(app, &QGuiApplication::screenRemoved, this, &MainWindow::_schedule_workspace_fit);
    }
}

void MainWindow::_register_responsive_screen(QScreen* screen) {
    if (!screen) return;
    _guarded("Add a screen", [this, screen] {
        // A screen met twice keeps one connection of each signal.
        connect(screen, &QScreen::availableGeometryChanged, this, &MainWindow::_schedule_workspace_fit,
                Qt::UniqueConnection);
        connect(screen, &QScreen::geometryChanged, this, &MainWindow::_schedule_workspace_fit, Qt::UniqueConnection);
        _schedule_workspace_fit();
    });
}

void MainWindow::_schedule_workspace_fit() {
    // Requests made before the event loop turns share one fit: three screen signals in a row queue
    // a single call.
    if (property(FIT_PENDING_PROPERTY).toBool()) return;
    setProperty(FIT_PENDING_PROPERTY, true);
    QTimer::singleShot(0, this, [this] {
        // The mark is cleared before the fit runs, so a request raised during the fit queues
        // another one instead of being lost.
        setProperty(FIT_PENDING_PROPERTY, false);
        _guarded("Fit the workspace", [this] { _fit_workspace_to_screen(); });
    });
}

void MainWindow::_fit_workspace_to_screen() {
    const std::optional<QRect> available = _available_screen_area(this);
    if (!available) return;
    const QRect area = inset_screen_area(*available);
    if (area.isEmpty()) return;

    // An earlier maximum could cut the target size below, so it is lifted first.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (isMaximized() || isFullScreen()) {
        // The window system owns the geometry of those states.
        setMinimumSize(0, 0);
    } else {
        const QSize minimum = workspace_minimum_size(area.size());
        // Taken first: the new minimum may resize the window by itself.
        const QRect current = geometry();
        setMinimumSize(minimum);
        // The target is worked out from the rectangle taken before the minimum changed, so a
        // resize caused by setMinimumSize does not shift the result.
        const QRect target = fit_rect_into_area(current, minimum, area);
        if (target != geometry()) setGeometry(target);
    }
    if (properties) properties->setMaximumWidth(properties_max_width(area.width()));

    // Docks and tool windows are looked up anew for each fit, so ones created since the last fit
    // are included.
    for (QDockWidget* dock : findChildren<QDockWidget*>()) _force_dock_floating_only(dock);
    for (FloatingToolWindow* tool_window : findChildren<FloatingToolWindow*>()) tool_window->fit_to_screen();
}

QScreen* MainWindow::_screen_for_widget(QWidget* widget) const {
    // The sources are tried from the most direct to the most general: the native window's screen,
    // the widget's own, the one under the frame's centre, then the primary screen. The result can
    // still be null when no screen exists.
    QScreen* screen = nullptr;
    if (widget) {
        if (QWindow* handle = widget->windowHandle()) screen = handle->screen();
        if (!screen) screen = widget->screen();
        if (!screen) screen = QGuiApplication::screenAt(widget->frameGeometry().center());
    }
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen;
}

std::optional<QRect> MainWindow::_available_screen_area(QWidget* widget) const {
    if (!widget) return std::nullopt;
    // When set, this function replaces the screen lookup altogether. It takes a reference, hence
    // the null test before it.
    if (screen_area_source) return screen_area_source(*widget);
    QScreen* screen = _screen_for_widget(widget);
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

void MainWindow::_fit_floating_widget_to_screen(QWidget* widget) {
    const std::optional<QRect> available = _available_screen_area(widget);
    // A null widget also ends here, because _available_screen_area gives no area for it; the code
    // below may therefore use the pointer.
    if (!available) return;
    const QRect area = inset_screen_area(*available);
    if (area.isEmpty()) return;

    const QSize minimum = clamp_minimum_to_area(widget->minimumSize(), area.size());
    const QRect current = widget->geometry();
    widget->setMinimumSize(minimum);
    // The maximum is the usable area, so the user cannot drag the widget larger than the screen
    // allows. The widget's position is then corrected from the rectangle taken before either limit
    // changed.
    widget->setMaximumSize(area.size());
    const QRect target = fit_rect_into_area(current, minimum, area);
    if (target != widget->geometry()) widget->setGeometry(target);
}

}  // namespace ov
