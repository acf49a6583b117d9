// MainWindow: construction, destruction and the window's title-bar controls.

#include "ui/main_window/main_window.h"

#include <QApplication>
#include <QPointer>
#include <QSettings>
#include <QSizePolicy>
#include <QStatusBar>
#include <QTimer>

#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/export/export_controller.h"
#include "core/localization/localization.h"
#include "core/playback/playback_controller.h"
#include "core/runtime_health/memory_health.h"
#include "core/runtime_health/settings_store.h"
#include "core/theme/theme.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"

namespace ov {

// Builds the window in dependency order: settings, scene, engines, timers, widgets, menus, then
// signal wiring and a full sync. Moving a step up can make it use a member that is still null.
MainWindow::MainWindow() {
    // 1-2. The store and the interface choices read from it.
    settings = open_settings_store();
    interface_language = load_language_preference(settings.get());
    interface_theme =
        normalize_theme(read_text_setting(*settings, QStringLiteral("appearance"), QStringLiteral("dark")));
    workspace_preset =
        read_text_setting(*settings, QStringLiteral("workspacePreset"), QStringLiteral("Compact Workspace"));

    // 3-5. The scene and the engines over it.
    project = std::make_unique<RasterProject>();
    project->low_memory_mode = read_bool_setting(*settings, QStringLiteral("lowMemory"), false);
    _watch_unreadable_artwork();
    // The engines keep working on this scene through a raw pointer, so the scene is created first.
    // They are also declared after it in the class, which destroys them before it.
    timeline_engine = std::make_unique<TimelineEngine>(project.get());
    playback = std::make_unique<PlaybackController>(project.get());

    // 6. Preview settings.
    const bool frame_accurate = read_bool_setting(*settings, QStringLiteral("frameAccurate"), false);
    QString preview_mode = frame_accurate ? QStringLiteral("Frame Accurate") : QStringLiteral("Realtime");
    // A stored previewMode wins over frameAccurate, which decides only when no mode is stored.
    // With frameAccurate true and previewMode "Realtime" the result is "Realtime".
    if (settings->contains(QStringLiteral("previewMode"))) {
        preview_mode = read_text_setting(*settings, QStringLiteral("previewMode"), QStringLiteral("Realtime"));
    }
    // Without a stored rate the preview starts at the scene's own fps.
    const int preview_fps = read_int_setting(*settings, QStringLiteral("previewFps"), project->fps);
    playback->set_preview_fps(preview_fps);
    playback->set_preview_mode(preview_mode);
    const QString ffmpeg_path = read_text_setting(*settings, QStringLiteral("ffmpegPath"), QString());
    playback->set_ffmpeg_path(ffmpeg_path);

    // 7. The exporter.
    exporter = std::make_unique<ExportController>(this, project.get());
    exporter->set_ffmpeg_path(ffmpeg_path);
    exporter->set_gpu_media_acceleration(read_bool_setting(*settings, QStringLiteral("gpuMediaAcceleration"), true));
    // Asked at each use, so a replaced seam also answers the exporter.
    ExportHooks hooks;
    hooks.sync_text_editor = [this] {
        // The exporter exists before _build_ui makes the canvas, and the destructor sets the
        // pointer back to null, so the hook checks it at each call.
        if (canvas) canvas->sync_text_editor();
    };
    hooks.flush_layer_filter_preview = [this] { _flush_layer_filter_preview(); };
    hooks.status = [this](const QString& text) { _status(text); };
    hooks.dialogs = [this] { return &dialogs(); };
    exporter->set_hooks(std::move(hooks));

    // 8. History, scrub and colour members with their timers.
    _scrub_frame_timer = new QTimer(this);
    // Each start gives one flush, after 12 ms, so the timer can bring about at most some 83
    // flushes a second. The precise type asks for millisecond accuracy in place of Qt's default
    // coarse timing.
    _scrub_frame_timer->setSingleShot(true);
    _scrub_frame_timer->setInterval(12);
    _scrub_frame_timer->setTimerType(Qt::PreciseTimer);
    connect(_scrub_frame_timer, &QTimer::timeout, this, &MainWindow::_flush_timeline_scrub_frame);
    show_resolution_gate = read_bool_setting(*settings, QStringLiteral("view/showResolutionGate"), true);
    show_safe_action_gate = read_bool_setting(*settings, QStringLiteral("view/showSafeActionGate"), true);
    show_grid = read_bool_setting(*settings, QStringLiteral("view/showGrid"), false);
    allow_offcanvas_workspace = read_bool_setting(*settings, QStringLiteral("view/allowOffcanvasWorkspace"), true);
    viewport_color =
        read_color_setting(*settings, QStringLiteral("view/viewportColor"), QColor(QStringLiteral("#202225")));
    secondary_color =
        read_color_setting(*settings, QStringLiteral("secondaryColor"), QColor(QStringLiteral("#FFFFFF")));
    _color_history_timer = new QTimer(this);
    _color_history_timer->setSingleShot(true);
    // Starting the timer again before it fires begins the 420 ms wait anew, so a run of quick
    // restarts ends in a single commit.
    _color_history_timer->setInterval(420);
    connect(_color_history_timer, &QTimer::timeout, this, &MainWindow::_commit_color_history);
    // Gives these five tool families a starting preset before any panel is built.
    last_preset.insert_or_assign(QStringLiteral("Pencil"), QStringLiteral("Pencil Rough"));
    last_preset.insert_or_assign(QStringLiteral("Brush"), QStringLiteral("Ink Brush"));
    last_preset.insert_or_assign(QStringLiteral("Blend"), QStringLiteral("Soft Colour Blender"));
    last_preset.insert_or_assign(QStringLiteral("Eraser Hard"), QStringLiteral("Hard Eraser"));
    last_preset.insert_or_assign(QStringLiteral("Eraser Soft"), QStringLiteral("Soft Eraser"));

    // 9. The window itself.
    setWindowTitle(QStringLiteral("%1 %2").arg(QString::fromUtf8(APP_NAME), QString::fromUtf8(APP_VERSION)));
    _enable_native_window_controls();
    // Empty options switch off tabbed and nested docks as well as dock animation.
    setDockOptions({});
    setDockNestingEnabled(false);
    setAnimated(false);
    resize(1440, 900);
    _fullscreen_restore_maximized = false;

    // 10-14. Central layout and tool windows.
    _build_ui();
    _build_animation_dock();
    _build_colour_dock();
    _build_creative_docks();
    _build_ghosting_dock();
    _build_pose_shape_library_dock();
    _build_design_studio_dock();
    _build_secondary_reference_window();

    // 15-16. Saved tool settings, after every panel they update.
    _restore_creative_settings();
    _hide_animation_dock();
    // Hides it once more when the event loop first runs, in case a later step or the first show
    // brings it up. With this as context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, this, [this] { _guarded("Hide the animation window", [this] { _hide_animation_dock(); }); });

    // 17. Layer thumbnail and filter timers.
    _thumbnail_timer = new QTimer(this);
    _thumbnail_timer->setSingleShot(true);
    _thumbnail_timer->setInterval(140);
    connect(_thumbnail_timer, &QTimer::timeout, this, &MainWindow::_sync_layers_deferred);
    // This timer and the export hook end in the same flush, so an export need not wait out the 70
    // ms.
    _layer_filter_timer = new QTimer(this);
    _layer_filter_timer->setSingleShot(true);
    _layer_filter_timer->setInterval(70);
    connect(_layer_filter_timer, &QTimer::timeout, this, &MainWindow::_flush_layer_filter_preview);
    _pending_filter_layer_id.clear();
    // Both start at the scene's frame rather than the default 1, so the first comparison is made
    // against the real position.
    _last_playback_frame = project->current_frame;
    _last_interactive_frame = project->current_frame;

    // 18-21. Menus, header, workspace, language, shortcuts.
    _build_menus();
    _build_top_toolbar();
    _configure_responsive_workspace();
    // The preset was just read from the settings, so false keeps it from being stored again.
    _set_workspace_preset(workspace_preset, false);
    // Runs after the menus and header are built, so that their texts exist to be translated.
    apply_language(this, interface_language);
    _enable_tablet_tracking();
    _build_shortcuts();

    // 22-23. Engine wiring and the application-wide event filter.
    _connect_engine();
    // On the application object the filter sees events for other windows' objects too, and each
    // MainWindow installs its own.
    qApp->installEventFilter(this);

    // 24. Memory health.
    _last_memory_pressure = QStringLiteral("normal");
    _runtime_health_timer = new QTimer(this);
    // Unlike the timers above this one repeats, beginning with the interval for normal pressure.
    _runtime_health_timer->setInterval(runtime_health_interval_ms(QStringLiteral("normal")));
    connect(_runtime_health_timer, &QTimer::timeout, this, &MainWindow::_check_runtime_health);
    _runtime_health_timer->start();

    // 25-26. Every view in line with the scene, then the first-turn calls.
    _sync_all();
    // A zero timer waits until control returns to the event loop, so the fit and the first health
    // check run after construction has finished.
    QTimer::singleShot(0, this, [this] { _guarded("Fit the workspace", [this] { _fit_workspace_to_screen(); }); });
    QTimer::singleShot(0, this, [this] { _guarded("Check memory health", [this] { _check_runtime_health(); }); });
}

// Takes the widgets down while the members still exist. Left to the base class, they would be
// deleted only after the scene and the engines were gone.
MainWindow::~MainWindow() {
    // The filter still dispatches here while members die before the base.
    if (qApp) qApp->removeEventFilter(this);
    // The search covers all descendants, so timers owned by panels stop too and none can fire
    // during the teardown.
    for (QTimer* timer : findChildren<QTimer*>()) timer->stop();
    // Widgets that hold the raw scene pointer go before the scene.
    delete takeCentralWidget();
    // Handlers may still run while the remaining children are deleted; null makes them skip the
    // widgets that went with the central widget.
    left_tools = nullptr;
    canvas = nullptr;
    properties = nullptr;
    timeline_controls = nullptr;
    timeline_widget = nullptr;
    // Deleting one child can delete another in the list. QPointer then turns null, and deleting
    // null does nothing.
    QList<QPointer<QWidget>> children;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) children.append(child);
    for (const QPointer<QWidget>& child : children) delete child.data();
}

DialogSeam& MainWindow::dialogs() {
    // The Qt dialogs are created on first use, so a seam set earlier is used from the start.
    if (!_dialog_seam) _dialog_seam = std::make_unique<QtDialogSeam>();
    return *_dialog_seam;
}

// Destroys the previous seam, so references from dialogs() must not be kept across this call.
// Passing null brings the Qt dialogs back at the next use.
void MainWindow::set_dialog_seam(std::unique_ptr<DialogSeam> seam) { _dialog_seam = std::move(seam); }

void MainWindow::_guarded(const char* command, const std::function<void()>& body) {
    run_command(this, QString::fromUtf8(command), body);
}

void MainWindow::_enable_native_window_controls() {
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    // Replaces the whole flag set, so hints not listed here are dropped. Qt hides a visible window
    // when its flags change; the constructor calls this before the window is shown.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowFlag(Qt::FramelessWindowHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lifts any size cap, which would otherwise limit resizing and maximising.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace ov
