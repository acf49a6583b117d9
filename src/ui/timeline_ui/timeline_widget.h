#pragma once
// TimelineWidget: the frame strip below the canvas. From top to bottom a ruler
// with the playhead, one row of frame cells for the active layer with the
// track markers, a minimap of the whole range, the waveform band and a
// scrollbar. It shows the scene and never edits it: every edit leaves as a
// request signal. All painting goes through paint_timeline, which paints into
// any QPainter, so the same pixels reach the GL surface and test images.

#include <QColor>
#include <QImage>
#include <QList>
#include <QOpenGLWidget>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <Qt>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/layers/raster_project.h"

class QMenu;
class QScrollBar;

namespace ov {

// Interaction state of the widget between a press and its release.
enum class TimelineMode { idle, scrub, retime_left, retime_right, key_pending, key_drag, box_pending, box_select };

// The vertical bands, from the widget's font, style and height.
struct TimelineBands {
    int ruler_height = 0;      // R: the ruler spans y 0..R
    int cell_bottom = 0;       // B: the cells span R..B
    int minimap_height = 0;    // M
    int waveform_height = 0;   // W
    int scrollbar_extent = 0;  // E
    int height = 0;
    // height - E - W - M: where the minimap starts for hit tests and repaints.
    int lower_top() const { return height - scrollbar_extent - waveform_height - minimap_height; }
};

// The five marker sets, each sorted ascending: keys of any layer, keys of the
// active layer, camera keys, the active layer's transform keys and its
// group's transform keys.
struct TimelineMarkerSets {
    std::vector<int> union_keys;
    std::vector<int> active_keys;
    std::vector<int> camera_keys;
    std::vector<int> layer_transform_keys;
    std::vector<int> group_transform_keys;

    static bool has(const std::vector<int>& frames, int frame);
};

struct TimelineMarkerSignature {
    struct KeySet {
        QString layer_id;
        std::uint64_t serial = 0;
        int revision = 0;
        bool operator==(const KeySet&) const = default;
    };
    QString active_layer_id;
    std::vector<KeySet> key_sets;
    std::vector<int> camera_frames;
    std::vector<int> layer_transform_frames;
    QString group_id;
    std::vector<int> group_transform_frames;
    bool operator==(const TimelineMarkerSignature&) const = default;
};

struct TimelineMinimapKey {
    int width = 0;
    int band_height = 0;
    int frame_start = 0;
    int frame_end = 0;
    UnionKeysSignature union_keys_signature;
    std::size_t nonempty_count = 0;
    QString active_layer_id;
    QString key_color;
    bool operator==(const TimelineMinimapKey&) const = default;
};

struct TimelineWaveformKey {
    int width = 0;
    int band_height = 0;
    QString audio_path;
    int audio_duration_ms = 0;
    // The peak list has no identity of its own: its values stand for it.
    std::uint64_t waveform_hash = 0;
    std::size_t waveform_length = 0;
    int fps = 0;
    int frame_start = 0;
    int frame_end = 0;
    int offset = 0;
    int cell_width = 0;
    bool operator==(const TimelineWaveformKey&) const = default;
};

class TimelineWidget : public QOpenGLWidget {
    Q_OBJECT

public:
    static constexpr int MIN_CELL_WIDTH = 16;
    static constexpr int MAX_CELL_WIDTH = 96;
    // Mouse events this soon after a pen event are the pen's echoes.
    static constexpr double MOUSE_ECHO_SECONDS = 0.08;

    // The scene is not owned; it must outlive the widget or be replaced first.
    explicit TimelineWidget(RasterProject* project, QWidget* parent = nullptr);
    ~TimelineWidget() override;

    void set_project(RasterProject* project);
    void set_selected_frames(const QList<int>& frames);
    void sync_range();
    void update_frame_transition(int previous, int current);
    void ensure_frame_visible(int frame);
    void invalidate_marker_cache();
    void set_retime_options(bool ripple, bool snapping);

    int visible_count() const;
    int frame_at(double x) const;
    int x_for_frame(int frame) const;
    TimelineBands bands() const;
    int maximum_offset() const;

    // Paints the damaged rectangle of the whole widget.
    void paint_timeline(QPainter& painter, const QRect& damaged);
    // paint_timeline for each rectangle of the region.
    void paint_region(QPainter& painter, const QRegion& damaged);
    // Paints the waveform band at `top`; works on a widget never shown.
    void _paint_waveform(QPainter& painter, int top, int height);

    // The context menu for a point in widget coordinates, its entries wired
    // to their actions; contextMenuEvent runs it.
    QMenu* _build_context_menu(QPointF position);

    // Runs the context menu at a global position (QMenu::exec when empty);
    // tests replace it to answer without an event loop.
    std::function<void(QMenu& menu, const QPoint& global)> run_menu;

    RasterProject* project = nullptr;
    int cell_width = 28;
    int offset = 0;
    std::set<int> selected_frames;
    TimelineMode mode = TimelineMode::idle;
    int press_frame = 1;
    double press_x = 0.0;
    int drag_delta = 0;
    int box_frame = 1;
    double retime_scale = 1.0;
    int retime_pivot = 1;
    bool retime_ripple = false;
    bool retime_snapping = true;
    std::set<int> cache_frames;
    QScrollBar* h_scrollbar = nullptr;
    std::optional<int> _last_scrub_frame;
    double _last_tablet_event = 0.0;
    bool _tablet_grabbed = false;
    bool _tablet_zooming = false;
    QPointF _tablet_zoom_last_position;
    double _tablet_zoom_anchor_x = 0.0;
    double _tablet_zoom_accumulator = 0.0;
    double _wheel_accumulator = 0.0;
    std::optional<TimelineWaveformKey> _waveform_cache_key;
    QImage _waveform_cache;
    std::optional<TimelineMinimapKey> _minimap_cache_key;
    QImage _minimap_cache;
    std::set<int> _drawing_frames_cache;
    bool _drawing_frames_cache_valid = false;
    QString _drawing_frames_layer_id;
    std::optional<TimelineMarkerSignature> _marker_cache_signature;
    TimelineMarkerSets _marker_cache;

public Q_SLOTS:
    void set_cache_frames(const QList<int>& frames);
    void mark_frame_dirty(int frame);

Q_SIGNALS:
    void frame_requested(int frame);
    void selection_requested(const QList<int>& frames);
    void move_requested(const QList<int>& frames, int delta);
    void retime_requested(const QList<int>& frames, double scale, bool ripple, bool snapping, int pivot);
    void copy_requested();
    void cut_requested();
    void paste_requested();
    void delete_requested();
    void hold_requested(int frame);
    void add_frame_requested(int frame);
    void remove_frame_requested(int frame);
    // Declared for the in-between commands; no gesture here emits them.
    void insert_blank_requested(int frame);
    void remove_inbetween_requested(int frame);
    void audio_replace_requested();
    void audio_clear_requested();
    void scrub_started();
    void scrubbed(int frame);
    void scrub_finished();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

public:
    // ---- Inner operations, shared by the mouse and the pen --------------------
    void _pointer_press(QPointF position, Qt::KeyboardModifiers modifiers);
    void _pointer_move(QPointF position);
    void _pointer_release(QPointF position);
    void _emit_scrub(double x, bool force = false);
    std::set<int> _selection_for_click(int frame, Qt::KeyboardModifiers modifiers);
    std::vector<int> _selected_active_keys();
    TimelineMode _retime_handle_hit(double x);
    bool _set_cell_width_anchored(int width, double anchor_x);
    void _release_tablet_grabs();

    void _sync_scrollbar();
    void _scrollbar_changed(int value);
    void _apply_height_limits();
    // Frames where the active layer holds a drawing, rebuilt when stale.
    const std::set<int>& _drawing_frames();
    const TimelineMarkerSets& _marker_sets();
    QColor _active_key_color();

private:
    void _paint_all(QPainter& painter, const QRect& damaged);
    void _report_paint_error(std::exception_ptr error) noexcept;
    void _paint_waveform_band(QPainter& painter, int top, int height);
    void _paint_minimap(QPainter& painter, int top, const TimelineBands& bands);
    void _paint_cells(QPainter& painter, const QRect& damaged, const TimelineBands& bands,
                      std::optional<double>& playhead_x);
    void _paint_playhead(QPainter& painter, double playhead_x, const TimelineBands& bands);
    void _clear_band_images();
    void _repaint_minimap_band();

    QRegion _paint_damaged;
    QImage _backing;
    bool _paint_error_reported = false;
};

}  // namespace ov
