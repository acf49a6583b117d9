// Window shortcuts, the hotkey gate and tablet tracking.

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QSlider>
#include <algorithm>

#include "core/canvas/raster_canvas.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/workspace_rules.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

// Sets up direct input for the main window: tablet tracking on its widgets, the single-key
// shortcuts, and the small actions behind the arrow and bracket keys. A key press reaches its
// shortcut, passes the typing gate and then runs its callback through run_command. The shortcut
// table can be built again at any time because the old shortcuts are deleted first. Tracking is
// set only on children that exist at the time of the call, so it belongs after the panels are
// built.
void MainWindow::_enable_tablet_tracking() {
    setAttribute(Qt::WA_TabletTracking);
    // The tool windows are children of the window, so they and their panels come too.
    for (QWidget* widget : findChildren<QWidget*>()) widget->setAttribute(Qt::WA_TabletTracking);
}

// Judges the widget that has the focus at this moment. The Space key handling in eventFilter asks
// the same question.
bool MainWindow::_hotkeys_allowed() const { return !widget_takes_typing(QApplication::focusWidget()); }

void MainWindow::_add_shortcut(const QString& sequence, std::function<void()> callback) {
    auto* shortcut = new QShortcut(QKeySequence::fromString(sequence, QKeySequence::PortableText), this);
    // Limits the key to times when this window is the active one.
    shortcut->setContext(Qt::WindowShortcut);
    // The gate is asked at each press, so leaving a field makes the key work again at once.
    connect(shortcut, &QShortcut::activated, this, [this, sequence, callback = std::move(callback)] {
        if (!_hotkeys_allowed()) return;
        // The key sequence doubles as the command name, since a bare shortcut has no menu text.
        run_command(this, sequence, callback);
    });
    // The list lets _build_shortcuts find and remove these objects later.
    _shortcuts.append(shortcut);
}

void MainWindow::_build_shortcuts() {
    // Old shortcuts must go before new ones are made. Two enabled shortcuts with the same key are
    // ambiguous to Qt, which then stops emitting activated for a press.
    for (QShortcut* shortcut : std::as_const(_shortcuts)) delete shortcut;
    _shortcuts.clear();
    // Makes a callback that selects one family. It keeps only the pointer to the name, which is
    // sound for string literals because they last as long as the program.
    const auto family = [this](const char* name) {
        return [this, name] { _select_family(QString::fromLatin1(name)); };
    };
    const std::pair<const char*, std::function<void()>> rows[] = {
        {"P", family("Pencil")},
        {"B", family("Brush")},
        {"C", family("Pen Curve")},
        {"Shift+C", family("Polyline")},
        {"M", family("Blend")},
        {"E", family("Eraser Hard")},
        {"Shift+E", family("Eraser Soft")},
        {"V", family("Select")},
        {"L", [this] { _activate_lasso_selection(); }},
        {"Shift+L", [this] { _activate_rectangle_selection(); }},
        {"T", family("Transform")},
        {"W", [this] { _activate_selection_warp(); }},
        {"Ctrl+Shift+D", [this] { _show_design_studio(); }},
        {"D", [this] { _toggle_pivot_edit_mode(); }},
        {"Shift+D", [this] { _reset_transform_pivot(); }},
        {"S", family("Shape")},
        {"G", family("Fill")},
        {"X", family("Text")},
        {"H", family("Hand")},
        {"I", family("Eyedropper")},
        {"[", [this] { _adjust_brush_size(-1); }},
        {"]", [this] { _adjust_brush_size(1); }},
        {"Left", [this] { _warp_nudge_or_frame(-1); }},
        {"Right", [this] { _warp_nudge_or_frame(1); }},
    };
    for (const auto& [key, callback] : rows) _add_shortcut(QString::fromLatin1(key), callback);
}

// The arrow keys serve two purposes, and an active warp comes first. If the nudge is refused
// because no point is chosen, a hint is shown and the frame still does not change.
void MainWindow::_warp_nudge_or_frame(int direction) {
    _guarded("Nudge the warp point or step the frame", [&] {
        if (canvas && canvas->warp_active()) {
            if (!canvas->nudge_selection_warp(direction, 0))
                _status(QStringLiteral("Click a Selection Warp lattice point before using arrow-key nudge"));
            return;
        }
        if (direction < 0) {
            _previous_frame();
        } else {
            _next_frame();
        }
    });
}

void MainWindow::_adjust_brush_size(int direction) {
    _guarded("Change the brush size", [&] {
        QSlider* slider = properties ? properties->size_slider : nullptr;
        if (!slider) return;
        const int step = direction > 0 ? 18 : -18;
        // The slider's own change signal applies the diameter everywhere.
        slider->setValue(std::clamp(slider->value() + step, slider->minimum(), slider->maximum()));
    });
}

void MainWindow::_previous_frame() {
    // The engine clamps to the range and signals only a real change: no wrap.
    _guarded("Previous frame", [&] {
        // On frame 5 this asks for frame 4.
        if (timeline_engine && project) timeline_engine->set_frame(project->current_frame - 1);
    });
}

}  // namespace ov
