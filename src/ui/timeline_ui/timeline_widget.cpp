/*
 * Draws a scene's frames as a scrolling row of cells with a ruler above and minimap, waveform and
 * scrollbar below. The setters change state and request an update; paintEvent stores the damaged
 * region, and paintGL repaints those rectangles in a backing image and copies them to the surface.
 * Marker sets and band images are cached under signatures, while the set of drawn frames has only
 * a layer id and a flag, so edits to drawings must pass through mark_frame_dirty or sync_range.
 * Paint errors are caught and reported later from the event loop.
 */
#include "ui/timeline_ui/timeline_widget.h"

#include <QEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "core/tablet/tablet_bridge.h"
#include "ui/timeline_ui/timeline_guard.h"

namespace ov {

namespace {

constexpr const char* SCROLLBAR_STYLE =
    "QScrollBar:horizontal { background: #202328; height: 16px; margin: 0px; }"
    "QScrollBar::handle:horizontal { background: #FFD84A; border: 1px solid #E4B72A; min-width: 26px;"
    " border-radius: 6px; }"
    "QScrollBar::sub-page:horizontal { background: #D0A52C; }"
    "QScrollBar::add-page:horizontal { background: #2F353B; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; background: none;"
    " border: none; }";

constexpr const char* HOVER_HELP =
    "Ctrl + mouse wheel zooms the timeline. With a pen, Ctrl-drag or drag with the barrel (middle) button "
    "to zoom around the pointer.";

// Fallback for a missing active layer or a layer colour that does not parse.
const QColor DEFAULT_KEY_COLOR(QStringLiteral("#4FC3F7"));

QColor hex(const char* name) { return QColor(QString::fromLatin1(name)); }

// The result keeps the map's iteration order. TimelineMarkerSets::has later bisects these vectors,
// so the map must iterate in ascending frame order.
template <class Map>
std::vector<int> frames_of(const Map& map) {
    std::vector<int> frames;
    frames.reserve(map.size());
    for (const auto& entry : map) frames.push_back(entry.first);
    return frames;
}

}  // namespace

// Binary search, so the frames must be sorted ascending; an empty vector gives false.
bool TimelineMarkerSets::has(const std::vector<int>& frames, int frame) {
    return std::binary_search(frames.begin(), frames.end(), frame);
}

// ---- Construction -------------------------------------------------------------

TimelineWidget::TimelineWidget(RasterProject* project_, QWidget* parent) : QOpenGLWidget(parent), project(project_) {
    // Without a project frame 1 stands in, so the selection starts with one frame in either case.
    const int current = project ? project->current_frame : 1;
    selected_frames = {current};
    press_frame = current;
    box_frame = current;
    retime_pivot = current;
    // Only the damaged cells are painted, so the surface must keep the rest.
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);

    setProperty(NATIVE_TABLET_INPUT_PROPERTY, true);
    // Lets pen moves arrive while the pen hovers, as mouse tracking below does for a mouse with no
    // button pressed.
    setAttribute(Qt::WA_TabletTracking, true);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setToolTip(QString::fromLatin1(HOVER_HELP));

    h_scrollbar = new QScrollBar(Qt::Horizontal, this);
    h_scrollbar->setProperty(FORCE_TABLET_BRIDGE_PROPERTY, true);
    h_scrollbar->setFocusPolicy(Qt::StrongFocus);
    h_scrollbar->setStyleSheet(QString::fromLatin1(SCROLLBAR_STYLE));
    // _sync_scrollbar blocks this signal, so the slot reacts to moves of the bar and not to
    // offsets the widget writes into it.
    connect(h_scrollbar, &QScrollBar::valueChanged, this,
            [this](int value) { timeline_guarded(this, "Timeline scroll", [&] { _scrollbar_changed(value); }); });

    _apply_height_limits();
    _sync_scrollbar();
}

TimelineWidget::~TimelineWidget() = default;

// ---- Geometry -----------------------------------------------------------------

TimelineBands TimelineWidget::bands() const {
    const int fh = fontMetrics().height();
    TimelineBands b;
    b.scrollbar_extent = std::max(16, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    b.ruler_height = std::max(24, fh + 8);
    b.waveform_height = std::max(30, fh + 14);
    b.minimap_height = std::max(12, round_half_even(0.65 * fh));
    b.height = height();
    // The cells get what the lower bands leave, but at least 34 pixels under the ruler. With a
    // font height of 16, a scrollbar of 16 and a widget height of 200, the bands are 24 (ruler),
    // 30 (waveform) and 12 (minimap), so cell_bottom is max(58, 200 - 16 - 30 - 12) = 142.
    b.cell_bottom = std::max(b.ruler_height + 34, b.height - b.scrollbar_extent - b.waveform_height - b.minimap_height);
    return b;
}

// Derives the height limits from font and style, so it must run again when either changes;
// changeEvent does that. For a font height of 16 and an extent of 16 the minimum is max(142, 140)
// = 142 and the maximum max(164, 182) = 182. The maximum stays at least 22 above the minimum.
void TimelineWidget::_apply_height_limits() {
    const int fh = fontMetrics().height();
    const int extent = std::max(16, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    const int minimum = std::max(142, 5 * fh + 44 + extent);
    const int maximum = std::max(minimum + 22, 7 * fh + 54 + extent);
    setMinimumHeight(minimum);
    setMaximumHeight(maximum);
}

// Counts the partly shown column at the right edge too: a width of 100 with 24-pixel cells gives 4
// + 1 = 5. The result is at least 1, even before the widget has a width.
int TimelineWidget::visible_count() const { return std::max(1, floor_div(width(), std::max(1, cell_width)) + 1); }

// Gives the left edge of the frame's cell, which is negative or past the width for a frame
// scrolled out of view. With frame_start 1, offset 10 and 20-pixel cells, frame 13 lies at (13 - 1
// - 10) * 20 = 40.
int TimelineWidget::x_for_frame(int frame) const {
    const int start = project ? project->frame_start : 1;
    return (frame - start - offset) * cell_width;
}

// Inverse of x_for_frame: with the same numbers x = 59 gives 1 + 10 + 2 = 13. The x is first held
// inside the widget, so a pointer dragged outside yields the frame at the edge.
int TimelineWidget::frame_at(double x) const {
    if (!project) return 1;
    const double clamped = std::clamp(x, 0.0, static_cast<double>(std::max(0, width() - 1)));
    const int frame = project->frame_start + offset + static_cast<int>(std::floor(clamped / cell_width));
    // The inner max keeps the bounds in order when frame_end lies before frame_start, since
    // std::clamp is undefined for reversed bounds.
    return std::clamp(frame, project->frame_start, std::max(project->frame_start, project->frame_end));
}

// The largest offset that still puts the last frame in the last counted column. For frames 1 to
// 100 with 11 visible it is 100 - 1 - 11 + 1 = 89, and 1 + 89 + 10 = 100. A range that fits gives
// 0.
int TimelineWidget::maximum_offset() const {
    if (!project) return 0;
    return std::max(0, project->frame_end - project->frame_start - visible_count() + 1);
}

// ---- Scrolling ----------------------------------------------------------------

void TimelineWidget::_sync_scrollbar() {
    const int maximum = maximum_offset();
    // A wider widget or a shorter range lowers the maximum, so the old offset may now lie past it.
    offset = std::clamp(offset, 0, maximum);
    // setRange can clamp the bar's old value and emit valueChanged before setValue runs.
    // Unblocked, that would reach _scrollbar_changed and replace offset with the old position.
    const QSignalBlocker blocker(h_scrollbar);
    h_scrollbar->setRange(0, maximum);
    h_scrollbar->setPageStep(std::max(1, visible_count()));
    h_scrollbar->setSingleStep(1);
    h_scrollbar->setValue(offset);
}

void TimelineWidget::_scrollbar_changed(int value) {
    const int clamped = std::clamp(value, 0, maximum_offset());
    // An unchanged offset needs no repaint.
    if (clamped == offset) return;
    offset = clamped;
    update();
}

// Scrolls only as far as needed: a frame on the left becomes the first column, one on the right
// the last counted column, and one already in view leaves the offset alone. With frame_start 1 and
// 11 visible, frame 30 gives offset 30 - 1 - 11 + 1 = 19, whose last column is 1 + 19 + 10 = 30.
void TimelineWidget::ensure_frame_visible(int frame) {
    timeline_guarded(this, "Timeline scroll", [&] {
        if (!project) return;
        const int first = project->frame_start + offset;
        const int last = first + visible_count() - 1;
        if (frame < first) {
            offset = std::max(0, frame - project->frame_start);
        } else if (frame > last) {
            offset = std::max(0, frame - project->frame_start - visible_count() + 1);
        }
        _sync_scrollbar();
    });
}

// ---- Operations other views call -------------------------------------------------

void TimelineWidget::_clear_band_images() {
    // Dropping the keys is enough: the band painters rebuild an image whose key is missing, so the
    // old pixels are not shown again.
    _waveform_cache_key.reset();
    _minimap_cache_key.reset();
}

void TimelineWidget::set_project(RasterProject* project_) {
    timeline_guarded(this, "Timeline project", [&] {
        // Assigned before the rest, because the fallback selection and the scroll limits are
        // computed from the new project.
        project = project_;
        offset = 0;
        selected_frames = {project ? project->current_frame : 1};
        _last_scrub_frame.reset();
        _wheel_accumulator = 0.0;
        _sync_scrollbar();
        _clear_band_images();
        // The drawing set is recognised by layer id alone, and another project could use the same
        // id, so the flag must be cleared here.
        _drawing_frames_cache.clear();
        _drawing_frames_cache_valid = false;
        _drawing_frames_layer_id.clear();
        _marker_cache_signature.reset();
        update();
    });
}

void TimelineWidget::set_selected_frames(const QList<int>& frames) {
    timeline_guarded(this, "Timeline selection", [&] {
        // The set drops duplicates and sorts the frames, whatever order the caller passes.
        selected_frames = std::set<int>(frames.begin(), frames.end());
        // With a project an empty selection falls back to the current frame.
        if (selected_frames.empty() && project) selected_frames = {project->current_frame};
        update();
    });
}

// For changes to the scene as a whole, such as its frame range: the offset is clamped again, and
// the drawing, marker and band caches are marked stale. They are rebuilt by the next paint, not
// here.
void TimelineWidget::sync_range() {
    timeline_guarded(this, "Timeline range", [&] {
        _sync_scrollbar();
        _clear_band_images();
        _drawing_frames_cache_valid = false;
        _marker_cache_signature.reset();
        update();
    });
}

void TimelineWidget::set_cache_frames(const QList<int>& frames) {
    timeline_guarded(this, "Timeline cache frames", [&] {
        cache_frames = std::set<int>(frames.begin(), frames.end());
        update();
    });
}

// Requests no repaint; the next _marker_sets call builds the sets anew.
void TimelineWidget::invalidate_marker_cache() { _marker_cache_signature.reset(); }

void TimelineWidget::set_retime_options(bool ripple, bool snapping) {
    retime_ripple = ripple;
    retime_snapping = snapping;
}

// Covers the full width, because the minimap's playhead and view box may have moved anywhere along
// it. The extra rows take in the pen of the lines that end on the band's lower edge.
void TimelineWidget::_repaint_minimap_band() {
    const TimelineBands b = bands();
    update(QRect(0, b.lower_top(), width(), b.minimap_height + 2));
}

// Call it after project->nonempty has been updated, since the frame's new state is read from
// there.
void TimelineWidget::mark_frame_dirty(int frame) {
    timeline_guarded(this, "Timeline frame refresh", [&] {
        if (!project) return;
        // The minimap key holds only the number of drawings. Removing one and adding another
        // leaves that number equal, so the key alone would not notice the change.
        _minimap_cache_key.reset();
        _marker_cache_signature.reset();
        // Patches one entry instead of scanning the project's drawings again. A cache that is
        // stale or belongs to another layer is left alone, because _drawing_frames will rebuild it
        // in full.
        if (_drawing_frames_cache_valid && _drawing_frames_layer_id == project->active_layer_id) {
            if (project->nonempty.count(FrameKey{frame, project->active_layer_id})) {
                _drawing_frames_cache.insert(frame);
            } else {
                _drawing_frames_cache.erase(frame);
            }
        }
        const TimelineBands b = bands();
        const int x = x_for_frame(frame);
        // x may be as low as minus one cell width, so a cell cut by the left edge is still
        // refreshed. The margins take in the borders, whose pens reach outside the cell.
        if (-cell_width <= x && x <= width()) {
            update(QRect(x - 3, b.ruler_height - 2, cell_width + 6, b.cell_bottom - b.ruler_height + 5));
        }
        _repaint_minimap_band();
    });
}

// Repaints the column the playhead leaves and the one it enters, over the whole height because its
// line also crosses the lower bands. The minimap follows, as it shows the current frame too.
void TimelineWidget::update_frame_transition(int previous, int current) {
    timeline_guarded(this, "Timeline playhead", [&] {
        auto column = [&](int frame) {
            const int x = x_for_frame(frame);
            if (-cell_width <= x && x <= width()) update(QRect(x - 7, 0, cell_width + 14, height()));
        };
        column(previous);
        if (current != previous) column(current);
        _repaint_minimap_band();
    });
}

// ---- Caches ---------------------------------------------------------------------

const std::set<int>& TimelineWidget::_drawing_frames() {
    // Needs a project, which _paint_all checks before painting the cells and bands. The returned
    // reference is to the member set, so a later rebuild or patch changes what the caller sees.
    const QString& active = project->active_layer_id;
    if (!_drawing_frames_cache_valid || _drawing_frames_layer_id != active) {
        _drawing_frames_cache.clear();
        for (const FrameKey& key : project->nonempty) {
            if (key.layer_id == active) _drawing_frames_cache.insert(key.frame);
        }
        _drawing_frames_layer_id = active;
        _drawing_frames_cache_valid = true;
    }
    return _drawing_frames_cache;
}

const TimelineMarkerSets& TimelineWidget::_marker_sets() {
    // The signature is built on every call and compared with the stored one; only a difference
    // costs the lookups of the sorted key lists. Like _drawing_frames, this needs a project.
    const QString& active = project->active_layer_id;
    const Layer* layer = project->layer(active);
    TimelineMarkerSignature signature;
    signature.active_layer_id = active;
    signature.key_sets.reserve(project->keys.size());
    for (const auto& [layer_id, set] : project->keys) {
        // Serial and revision stand for the contents of a key set, so an edit has to change one of
        // them to be noticed. A null set counts as 0 and 0.
        signature.key_sets.push_back({layer_id, set ? set->serial() : 0, set ? set->revision() : 0});
    }
    // The transform and camera frames are compared by value, so changes to those maps are found
    // without a revision number.
    signature.camera_frames = frames_of(project->camera_keys);
    if (auto it = project->layer_transform_keys.find(active); it != project->layer_transform_keys.end()) {
        signature.layer_transform_frames = frames_of(it->second);
    }
    signature.group_id = layer ? layer->group_id : QString();
    if (auto it = project->group_transform_keys.find(signature.group_id); it != project->group_transform_keys.end()) {
        signature.group_transform_frames = frames_of(it->second);
    }
    if (_marker_cache_signature && *_marker_cache_signature == signature) return _marker_cache;

    TimelineMarkerSets sets;
    sets.union_keys = project->union_keys();
    sets.active_keys = project->_sorted_layer_keys(active);
    sets.camera_keys = signature.camera_frames;
    sets.layer_transform_keys = signature.layer_transform_frames;
    sets.group_transform_keys = signature.group_transform_frames;
    // Stored only once the new sets are complete, so an exception in the lookups above leaves the
    // old sets paired with their old signature.
    _marker_cache = std::move(sets);
    _marker_cache_signature = std::move(signature);
    return _marker_cache;
}

// The layer stores its colour as text, so it is parsed on each call and checked before use.
QColor TimelineWidget::_active_key_color() {
    const Layer* layer = project ? project->layer(project->active_layer_id) : nullptr;
    if (!layer) return DEFAULT_KEY_COLOR;
    const QColor color(layer->timeline_color);
    return color.isValid() ? color : DEFAULT_KEY_COLOR;
}

// ---- Events -----------------------------------------------------------------------

void TimelineWidget::resizeEvent(QResizeEvent* event) {
    timeline_guarded(this, "Timeline resize", [&] {
        const TimelineBands b = bands();
        h_scrollbar->setGeometry(0, std::max(0, height() - b.scrollbar_extent), width(), b.scrollbar_extent);
        _sync_scrollbar();
        // The band images are as wide as the widget and would no longer fit.
        _clear_band_images();
    });
    // Outside the guard, so the base class resizes its framebuffer even when the layout above has
    // failed.
    QOpenGLWidget::resizeEvent(event);
}

void TimelineWidget::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    // These events can change the font height or the scrollbar extent, from which the height
    // limits are derived.
    if (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::ApplicationFontChange) {
        timeline_guarded(this, "Timeline layout", [&] { _apply_height_limits(); });
    }
    QOpenGLWidget::changeEvent(event);
}

void TimelineWidget::paintEvent(QPaintEvent* event) {
    // Must come before the base call, which runs paintGL; paintGL receives no event and reads the
    // region from this member.
    _paint_damaged = event->region();
    QOpenGLWidget::paintEvent(event);
}

void TimelineWidget::paintGL() {
    QRegion damaged = _paint_damaged.isEmpty() ? QRegion(rect()) : _paint_damaged;
    // A paint outside a paint event (a framebuffer grab) covers everything.
    _paint_damaged = QRegion();
    // The raster engine paints a backing image and the surface shows it 1:1,
    // so the screen holds exactly the pixels of an image painting.
    const qreal ratio = devicePixelRatioF();
    // The backing image is sized in device pixels: a widget of 800 by 200 at ratio 1.5 gets an
    // image of 1200 by 300.
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (_backing.size() != pixels || !qFuzzyCompare(_backing.devicePixelRatio(), ratio)) {
        _backing = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        _backing.setDevicePixelRatio(ratio);
        // A new QImage has undefined contents, so the small damaged region is not enough and the
        // whole widget is painted.
        damaged = QRegion(rect());
    }
    {
        QPainter backing(&_backing);
        paint_region(backing, damaged);
    }
    QPainter painter(this);
    // Source mode replaces the surface's pixels, alpha included, instead of blending the image
    // over what an earlier paint left there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& part : damaged) {
        // The target is in widget units and the source in device pixels. At ratio 2, a part at x =
        // 10 that is 30 wide is read from x = 20, 60 wide.
        painter.drawImage(part, _backing, QRectF(QPointF(part.topLeft()) * ratio, QSizeF(part.size()) * ratio));
    }
}

void TimelineWidget::paint_region(QPainter& painter, const QRegion& damaged) {
    // Each rectangle on its own: a playhead column and the full-width minimap
    // band would otherwise make one rectangle over every cell.
    for (const QRect& part : damaged) paint_timeline(painter, part);
}

// ---- Painting ---------------------------------------------------------------------

void TimelineWidget::paint_timeline(QPainter& painter, const QRect& damaged) {
    // Saved outside the try block and restored after it, so the clip and pens set by _paint_all
    // are undone on failure as well, and the next rectangle starts from a plain painter.
    painter.save();
    try {
        _paint_all(painter, damaged);
        // A paint that succeeds ends the run of failures, so a later error is reported again.
        _paint_error_reported = false;
    } catch (...) {
        _report_paint_error(std::current_exception());
    }
    painter.restore();
}

void TimelineWidget::_report_paint_error(std::exception_ptr error) noexcept {
    // A failing paint repeats at every update: report the first of a run,
    // and after the paint, since a box must not open inside it.
    if (_paint_error_reported) return;
    _paint_error_reported = true;
    try {
        // With the widget as context, the timer is dropped if the widget is destroyed first.
        // Rethrowing inside the guard sends the error down the same path as that of a failing
        // slot.
        QTimer::singleShot(0, this, [this, error] {
            timeline_guarded(this, "Timeline paint", [&] { std::rethrow_exception(error); });
        });
    } catch (...) {
        // Nothing more can be reported from a paint.
    }
}

// Later drawing covers earlier: background and bands first, then the tint and the cells, then
// selection handles, range lines and the playhead on top. The clip confines everything to the
// damaged rectangle, so parts may be drawn whole without touching other cells.
void TimelineWidget::_paint_all(QPainter& painter, const QRect& damaged) {
    painter.setClipRect(damaged);
    painter.fillRect(damaged, hex("#40464B"));
    // Without a project only the background is painted. The helpers below use the project
    // unchecked and rely on this return.
    if (!project) return;
    const TimelineBands b = bands();
    const int R = b.ruler_height;
    const int B = b.cell_bottom;
    const int w = width();
    painter.setFont(font());
    painter.fillRect(QRect(0, 0, w, R), hex("#656C72"));
    _paint_minimap(painter, B, b);
    _paint_waveform_band(painter, B + b.minimap_height, b.waveform_height);

    const int in_x = x_for_frame(project->playback_start);
    // The last playback frame is included, so its right edge counts. With frame_start 1, offset 0
    // and 20-pixel cells, playback from 5 to 8 spans x = 80 to 160.
    const int out_x = x_for_frame(project->playback_end) + cell_width;
    const int tint_left = std::max(0, in_x);
    // The width is held at 0 or more, since a playback range scrolled out of view would otherwise
    // give a negative one.
    painter.fillRect(QRect(tint_left, R, std::max(0, std::min(w, out_x) - tint_left), B - R), QColor(60, 96, 74, 34));

    // Filled in by _paint_cells when it meets the current frame, and left empty when that frame is
    // outside the columns visited; then no playhead is drawn.
    std::optional<double> playhead_x;
    _paint_cells(painter, damaged, b, playhead_x);

    painter.setRenderHint(QPainter::Antialiasing, false);
    const std::vector<int> active_selected = _selected_active_keys();
    // The handles mark the outer edges of a span of keys, so they need at least two selected keys
    // on the active layer.
    if (active_selected.size() >= 2) {
        const int left = x_for_frame(active_selected.front());
        const int right = x_for_frame(active_selected.back()) + cell_width;
        const QColor handle = hex("#5ED7A3");
        painter.setPen(QPen(handle, 1.5));
        painter.setBrush(handle);
        painter.drawLine(QPointF(left, R), QPointF(left, B));
        painter.drawLine(QPointF(right, R), QPointF(right, B));
        painter.drawRect(QRect(left - 3, R + 4, 6, 14));
        painter.drawRect(QRect(right - 3, R + 4, 6, 14));
    }
    if (mode == TimelineMode::box_select) {
        // The box may be dragged to the left. Pressing at 12 and moving to 8 still covers frames 8
        // to 12, both included.
        const int left = x_for_frame(std::min(press_frame, box_frame));
        const int right = x_for_frame(std::max(press_frame, box_frame)) + cell_width;
        QPen pen(hex("#66BDE7"), 1.5);
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        painter.setBrush(QColor(102, 189, 231, 35));
        painter.drawRect(QRectF(left, R, right - left, B - R));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hex("#55C67A"), 2));
    painter.drawLine(QPointF(in_x, 0), QPointF(in_x, B));
    painter.setPen(QPen(hex("#E4A84D"), 2));
    painter.drawLine(QPointF(out_x, 0), QPointF(out_x, B));
    if (playhead_x) _paint_playhead(painter, *playhead_x, b);
}

// Draws the columns near the damage in one pass, each from its fill to its markers, and reports
// the playhead's x to the caller. Outlines that land on other cells are collected and drawn after
// the loop.
void TimelineWidget::_paint_cells(QPainter& painter, const QRect& damaged, const TimelineBands& b,
                                  std::optional<double>& playhead_x) {
    const int R = b.ruler_height;
    const int B = b.cell_bottom;
    const int cw = cell_width;
    const QString& active = project->active_layer_id;
    const std::set<int>& drawings = _drawing_frames();
    const TimelineMarkerSets& markers = _marker_sets();
    const QColor key_color = _active_key_color();
    // Chooses a dark or a light key mark for contrast with the fill. The default #4FC3F7 has
    // lightness (247 + 79) / 2 = 163 and so gets the dark mark.
    const bool light_key = key_color.lightness() >= 140;
    const int current = project->current_frame;
    const bool retiming = mode == TimelineMode::retime_left || mode == TimelineMode::retime_right;

    // The previews outline target cells, which may be painted after the
    // cell they belong to, so they are drawn once every cell stands.
    std::optional<QRect> drag_preview;
    std::vector<QRect> retime_previews;

    const bool below_cells = damaged.top() > B;
    // One column more on either side redraws borders and ruler numbers that reach over from a
    // neighbour. With 20-pixel cells, damage from x = 45 to 64 touches columns 2 and 3, and the
    // loop visits 1 to 4.
    const int first_index = std::max(0, floor_div(damaged.left(), cw) - 1);
    const int end_index = std::min(visible_count(), floor_div(damaged.right(), cw) + 2);
    for (int i = first_index; i < end_index; ++i) {
        const int f = project->frame_start + offset + i;
        if (f > project->frame_end) break;
        const int x = i * cw;
        if (below_cells) {
            // Nothing of the cell shows, but its playhead crosses the bands.
            if (f == current) playhead_x = x + cw / 2;
            continue;
        }
        const QRect r(x + 1, R + 1, cw - 2, std::max(12, B - R - 2));
        const bool drawing = drawings.count(f) != 0;
        const bool is_key = TimelineMarkerSets::has(markers.active_keys, f);
        const bool held = project->source_frame(active, f).has_value();

        QColor fill;
        // The first match wins: a drawing keeps the layer's colour, lightened on the current
        // frame, and a key without a drawing shows the current-frame shade rather than its own.
        if (drawing && f == current) {
            fill = key_color.lighter(116);
        } else if (drawing) {
            fill = key_color;
        } else if (f == current) {
            fill = hex("#4A555E");
        } else if (is_key) {
            fill = hex("#373E44");
        } else if (TimelineMarkerSets::has(markers.union_keys, f)) {
            fill = hex("#343A40");
        } else if (held) {
            fill = hex("#30363B");
        } else {
            fill = hex("#292E33");
        }
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(r, fill);

        // Straight edges stay sharp; the small shapes are smoothed.
        painter.setBrush(Qt::NoBrush);
        // The current frame outranks the selection, so a selected current frame gets the white
        // border and not the blue one.
        if (f == current) {
            painter.setPen(QPen(hex("#F4F7F8"), 2.5));
            playhead_x = x + cw / 2;
        } else if (selected_frames.count(f)) {
            painter.setPen(QPen(hex("#66BDE7"), 2));
        } else {
            painter.setPen(QPen(hex("#596168"), 1));
        }
        painter.drawRect(r);

        painter.setPen(Qt::NoPen);
        if (cache_frames.count(f)) {
            painter.fillRect(QRect(r.left() + 2, r.bottom() - 3, std::max(2, r.width() - 4), 2), hex("#49C6A2"));
        }
        painter.setRenderHint(QPainter::Antialiasing, true);
        // The triangle sits at the top centre, the diamond at the bottom centre and the dot at the
        // bottom right, so a frame with several kinds of transform key can show them side by side.
        const int cx = r.center().x();
        if (TimelineMarkerSets::has(markers.camera_keys, f)) {
            painter.setBrush(hex("#42D4F4"));
            painter.drawPolygon(
                QPolygonF({QPointF(cx, r.top() + 2), QPointF(cx - 4, r.top() + 8), QPointF(cx + 4, r.top() + 8)}));
        }
        if (TimelineMarkerSets::has(markers.layer_transform_keys, f)) {
            const double cy = r.bottom() - 6;
            painter.setBrush(hex("#D77BFF"));
            painter.drawPolygon(
                QPolygonF({QPointF(cx, cy - 4), QPointF(cx + 4, cy), QPointF(cx, cy + 4), QPointF(cx - 4, cy)}));
        }
        if (TimelineMarkerSets::has(markers.group_transform_keys, f)) {
            painter.setBrush(hex("#65E08A"));
            painter.drawEllipse(QPointF(r.right() - 6, r.bottom() - 7), 3.0, 3.0);
        }
        if (is_key) {
            // The contrast colours apply only where a drawing fills the cell with the layer
            // colour; on the dark shades a grey mark is used.
            QColor mark = hex("#8A9399");
            if (drawing) mark = light_key ? hex("#111111") : hex("#F5F7F8");
            painter.setBrush(mark);
            painter.drawRoundedRect(r.adjusted(5, 6, -5, -11), 3, 3);
        } else if (held) {
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setBrush(Qt::NoBrush);
            QPen dotted(hex("#788087"), 1);
            dotted.setStyle(Qt::DotLine);
            painter.setPen(dotted);
            painter.drawLine(QPointF(r.left() + 3, r.center().y()), QPointF(r.right() - 3, r.center().y()));
            painter.setPen(Qt::NoPen);
        }
        // Tied to the pressed cell so that it is set once. Pressing frame 10 with a delta of 3
        // outlines frame 13.
        if (f == press_frame && mode == TimelineMode::key_drag && drag_delta != 0) {
            drag_preview = QRect(x_for_frame(press_frame + drag_delta) + 2, R + 2, cw - 4, B - R - 4);
        }
        if (retiming && is_key && selected_frames.count(f)) {
            // Scales the distance from the pivot and rounds halves to the even frame. With pivot
            // 10 and scale 1.5, frame 14 goes to 16, and frame 13 to 14.5, which becomes 14.
            const int target = round_half_even(retime_pivot + (f - retime_pivot) * retime_scale);
            retime_previews.emplace_back(x_for_frame(target) + 3, R + 3, cw - 6, B - R - 6);
        }
        // The first frame and multiples of 5 are numbered: a range starting at 3 shows 3, 5, 10
        // and so on.
        if (f == project->frame_start || floor_mod(f, 5) == 0) {
            painter.setPen(hex("#F2F4F5"));
            painter.drawText(QPointF(x + 3, R - 6), QString::number(f));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    if (drag_preview) {
        painter.setPen(QPen(hex("#48AADB"), 2));
        painter.drawRect(*drag_preview);
    }
    painter.setPen(QPen(hex("#5ED7A3"), 2));
    for (const QRect& preview : retime_previews) painter.drawRect(preview);
}

void TimelineWidget::_paint_playhead(QPainter& painter, double px, const TimelineBands& b) {
    const int R = b.ruler_height;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hex("#FFD84A"), 2));
    painter.drawLine(QPointF(px, 0), QPointF(px, height()));

    const QFontMetrics metrics = painter.fontMetrics();
    const QString text = QString::number(project->current_frame);
    // Fits the label into the ruler, but not below 18 pixels. With a ruler of 24 and a text height
    // of 16 it is max(18, min(19, 22)) = 19.
    const int label_height = std::max(18, std::min(R - 5, metrics.height() + 6));
    const int label_width = std::max(24, metrics.horizontalAdvance(text) + 12);
    // Near an edge the label stops 2 pixels inside while the pointer below it stays at the
    // playhead: px = 5 with a label width of 30 gives -10, which becomes 2. The inner max keeps
    // the bounds ordered in a very narrow widget.
    const int left = std::clamp(round_half_even(px - label_width * 0.5), 2, std::max(2, width() - label_width - 2));
    const QRect label(left, 2, label_width, label_height);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(hex("#FFD84A"));
    painter.drawRoundedRect(label, 4, 4);
    painter.drawPolygon(QPolygonF({QPointF(px - 4, label.bottom()), QPointF(px + 4, label.bottom()),
                                   QPointF(px, std::min(R - 1, label.bottom() + 6))}));
    painter.setPen(hex("#17191C"));
    painter.drawText(label, Qt::AlignCenter, text);
}

void TimelineWidget::_paint_minimap(QPainter& painter, int top, const TimelineBands& b) {
    const int M = b.minimap_height;
    const int w = width();
    // Refreshes the project's union cache only when a key set changed; the
    // frames are then read from the cache without a copy.
    if (project->union_keys_signature() != project->_union_keys_cache.signature) project->union_keys();
    const std::vector<int>& keys = project->_union_keys_cache.frames;
    const QColor key_color = _active_key_color();
    // Lists what the strip image depends on. The offset and the current frame are left out because
    // the view box and playhead are drawn over the image, so scrolling and playback reuse it.
    TimelineMinimapKey key{w,
                           M,
                           project->frame_start,
                           project->frame_end,
                           project->_union_keys_cache.signature,
                           project->nonempty.size(),
                           project->active_layer_id,
                           key_color.name()};
    const int total = std::max(1, project->frame_end - project->frame_start + 1);
    if (!_minimap_cache_key || !(*_minimap_cache_key == key) || _minimap_cache.isNull()) {
        QImage image(std::max(1, w), std::max(1, M), QImage::Format_ARGB32_Premultiplied);
        image.fill(hex("#3C4247"));
        QPainter band(&image);
        const std::set<int>& drawings = _drawing_frames();
        const QColor plain = hex("#899197");
        // Keys ascend and so do their columns: the last key of a column is the
        // one that shows, so each column is drawn once.
        const double span = std::max(1, total - 1);
        // First and last frame map to the first and last pixel column, hence the minus one in both
        // counts; the max avoids a division by zero for a single frame.
        const double columns = std::max(1, w - 1);
        auto draw = [&](int f, int x) {
            band.setPen(QPen(drawings.count(f) ? key_color : plain, 1));
            band.drawLine(x, 2, x, M - 2);
        };
        std::optional<std::pair<int, int>> pending;  // (key, column) not drawn yet
        for (const int f : keys) {
            // For frames 1 to 100 on a width of 200, frame 50 falls on 49 / 99 * 199 = 98.49, so
            // column 98.
            const int x = round_half_even((f - project->frame_start) / span * columns);
            if (pending && pending->second != x) draw(pending->first, pending->second);
            pending = std::make_pair(f, x);
        }
        if (pending) draw(pending->first, pending->second);
        // Ends the painting before the image is shared with the cache, since copying a QImage that
        // is still being painted on forces a deep copy.
        band.end();
        _minimap_cache = image;
        _minimap_cache_key = std::move(key);
    }
    painter.drawImage(0, top, _minimap_cache);

    const int first = project->frame_start + offset;
    const int last = std::min(project->frame_end, first + visible_count() - 1);
    // The view box measures whole cells, so it divides by the frame count. For frames 1 to 100,
    // offset 20, 11 visible and a width of 200, it runs from 20 / 100 * 200 = 40 to 31 / 100 * 200
    // = 62.
    const int left = round_half_even(static_cast<double>(first - project->frame_start) / total * w);
    const int right = round_half_even(static_cast<double>(last - project->frame_start + 1) / total * w);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(hex("#F3D174"), 1.5));
    painter.drawRect(QRectF(left, top + 1, std::max(2, right - left), std::max(2, M - 3)));

    // Uses the same scale as the key columns, not that of the view box, so the playhead falls
    // exactly on the column of a key at the current frame.
    const int x = round_half_even(static_cast<double>(project->current_frame - project->frame_start) /
                                  std::max(1, total - 1) * std::max(1, w - 1));
    painter.setPen(QPen(hex("#FFD84A"), 2));
    painter.drawLine(QPointF(x, top), QPointF(x, top + M));
}

// Guarded entry to the band drawing. _paint_all calls _paint_waveform_band directly instead, so
// that its errors reach the catch in paint_timeline and are reported after the paint.
void TimelineWidget::_paint_waveform(QPainter& painter, int top, int band_height) {
    timeline_guarded(this, "Timeline waveform", [&] {
        painter.save();
        try {
            _paint_waveform_band(painter, top, band_height);
        } catch (...) {
            // The painter is restored before the error travels on to the guard, so the save above
            // is balanced on both paths.
            painter.restore();
            throw;
        }
        painter.restore();
    });
}

void TimelineWidget::_paint_waveform_band(QPainter& painter, int top, int band_height) {
    if (!project) return;
    const int w = width();
    const std::vector<double>& peaks = project->audio_waveform;
    TimelineWaveformKey key;
    key.width = w;
    key.band_height = band_height;
    key.audio_path = project->audio_path;
    key.audio_duration_ms = project->audio_duration_ms;
    // Hashing the samples catches new contents of equal length. It reads the whole array on every
    // call, even when the cached image is then reused.
    key.waveform_hash = peaks.empty() ? 0 : qHashBits(peaks.data(), peaks.size() * sizeof(double));
    key.waveform_length = peaks.size();
    key.fps = project->fps;
    key.frame_start = project->frame_start;
    key.frame_end = project->frame_end;
    // Unlike the minimap, this image shows only the scrolled section, so offset and cell width
    // belong to the key and a scroll redraws it.
    key.offset = offset;
    key.cell_width = cell_width;
    if (!_waveform_cache_key || !(*_waveform_cache_key == key) || _waveform_cache.isNull()) {
        QImage image(std::max(1, w), std::max(1, band_height), QImage::Format_ARGB32_Premultiplied);
        image.fill(peaks.empty() ? hex("#555C62") : hex("#50575D"));
        QPainter band(&image);
        band.setFont(font());
        band.setPen(hex("#C9CFD3"));
        const QString label = project->audio_path.isEmpty()
                                  ? QStringLiteral("No WAV audio - click Audio or right-click here")
                                  : QStringLiteral("WAV Audio: %1").arg(QFileInfo(project->audio_path).fileName());
        band.drawText(QPointF(8, band_height - 7), label);
        // Duration and fps are divisors below. When one is not positive, or there are no peaks,
        // the band shows just its label.
        if (!peaks.empty() && band_height > 2 && project->audio_duration_ms > 0 && project->fps > 0) {
            band.setPen(QPen(hex("#B9DDE5"), 1));
            const double count = static_cast<double>(peaks.size());
            const double duration = project->audio_duration_ms / 1000.0;
            const double middle = band_height * 0.5;
            for (int x = 0; x < w; ++x) {
                // Column x stands for frame position offset + x / cell width
                // from frame_start, that is for that many frames of sound.
                const double t = (offset + static_cast<double>(x) / cell_width) / project->fps;
                // The sound ends before the visible frames do; the remaining columns stay blank.
                if (t >= duration) break;
                // Picks the peak at the same fraction of the array as t is of the duration. At 24
                // fps, offset 48, 20-pixel cells and x = 120, t is (48 + 6) / 24 = 2.25 s; with
                // 1000 peaks over 10 s that is index 225.
                const auto index = static_cast<std::size_t>(std::floor(t / duration * count));
                // Rounding in the product could reach the count even though t is below the
                // duration.
                if (index >= peaks.size()) break;
                // A peak of 1.0 reaches 45 percent of the band to either side of the middle, which
                // is 13.5 pixels up and down in a band of 30.
                const double a = peaks[index] * 0.45 * band_height;
                band.drawLine(QPointF(x, middle - a), QPointF(x, middle + a));
            }
        }
        band.end();
        _waveform_cache = image;
        _waveform_cache_key = std::move(key);
    }
    painter.drawImage(0, top, _waveform_cache);
}

}  // namespace ov
