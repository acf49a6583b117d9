// The central layout: the canvas with the properties panel beside it, the
// timeline control bar and the timeline below, the hidden tool rail and the
// hidden status bar.

#include <QHBoxLayout>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/canvas/raster_canvas.h"
#include "core/playback/playback_controller.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_control_bar.h"
#include "ui/timeline_ui/timeline_widget.h"
#include "ui/toolbar/layer_list_widget.h"
#include "ui/toolbar/left_tools.h"
#include "ui/toolbar/properties_panel.h"

namespace ov {

void MainWindow::_build_ui() {
    auto* central = new QWidget;
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The rail stands in no layout: the header strip is the visible selector,
    // the rail keeps the current family for the tool context menus.
    left_tools = new LeftTools;
    left_tools->setParent(central);
    _connect_tool_rail();
    left_tools->hide();

    canvas = new RasterCanvas(project.get());
    canvas->set_viewport_color(viewport_color);
    canvas->set_display_overlays(show_resolution_gate, show_safe_action_gate, show_grid, allow_offcanvas_workspace);
    _connect_canvas();
    row->addWidget(canvas, 1);

    properties = new PropertiesPanel;
    properties->color_dialog = [this](const QString& title, const QColor& initial) {
        return dialogs().color(initial, properties, title, {});
    };
    _connect_properties();
    row->addWidget(properties, 0);
    column->addLayout(row, 1);

    timeline_controls = new TimelineControlBar(project.get());
    _connect_control_bar_first();
    timeline_controls->set_preview_options(playback->preview_fps(), playback->preview_mode());
    _connect_control_bar_rest();
    column->addWidget(timeline_controls, 0);

    timeline_widget = new TimelineWidget(project.get());
    _connect_timeline_widget();
    timeline_widget->set_retime_options(timeline_controls->ripple_check->isChecked(),
                                        timeline_controls->snap_check->isChecked());
    column->addWidget(timeline_widget, 0);

    setCentralWidget(central);
    // Status texts are posted to a bar that is never seen; each refreshes the title.
    _status_bar = new QStatusBar(this);
    _status_bar->setSizeGripEnabled(false);
    setStatusBar(_status_bar);
    _status_bar->hide();
}

}  // namespace ov
