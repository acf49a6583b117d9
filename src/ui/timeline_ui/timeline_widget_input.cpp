// TimelineWidget: mouse, pen and wheel input and the context menu.

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/monotonic_clock.h"
#include "core/numeric.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/timeline_ui/timeline_guard.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

// The request signals carry a QList while the widget keeps a std::set, so receivers get each frame
// once, in ascending order.
QList<int> sorted_list(const std::set<int>& frames) { return QList<int>(frames.begin(), frames.end()); }

// The numeric retime percentage through the process's dialog seam; none when
// cancelled.
std::optional<double> ask_retime_percent(QWidget* parent) {
    // The answer is a percentage and the menu entry divides it by 100, so 150 becomes a scale of
    // 1.5.
    return AppContext::instance().dialogs().real(parent, QStringLiteral("Retime Selected Frames"),
                                                 QStringLiteral("Timing scale (%)"), 100.0, 1.0, 10000.0, 2);
}

}  // namespace

// ---- Shared by the mouse and the pen ------------------------------------------------

std::vector<int> TimelineWidget::_selected_active_keys() {
    // Walks the ordered selection and keeps the frames that are also keys of the active layer, so
    // front() is the earliest and back() the latest. A selection of {3, 5, 9} on keys {1, 3, 9}
    // gives {3, 9}. The binary search relies on the layer's key list being sorted.
    std::vector<int> keys;
    if (!project) return keys;
    const std::vector<int>& active = project->_sorted_layer_keys(project->active_layer_id);
    for (int frame : selected_frames) {
        if (std::binary_search(active.begin(), active.end(), frame)) keys.push_back(frame);
    }
    return keys;
}

// Works out the selection a click would produce without storing it; _pointer_press assigns and
// announces the result. Needs a project, which _pointer_press has checked. Ctrl toggles one frame,
// Shift takes the keys between an anchor and the click, and a plain click takes the frame alone.
// The result is never empty.
std::set<int> TimelineWidget::_selection_for_click(int frame, Qt::KeyboardModifiers modifiers) {
    const std::vector<int>& active = project->_sorted_layer_keys(project->active_layer_id);
    auto is_key = [&](int f) { return std::binary_search(active.begin(), active.end(), f); };
    if (modifiers & Qt::ControlModifier) {
        std::set<int> result = selected_frames;
        if (result.count(frame)) {
            result.erase(frame);
        } else if (is_key(frame)) {
            result.insert(frame);
        }
        // Ctrl-clicking the only selected frame would leave nothing, so that frame stays selected.
        if (result.empty()) result = {frame};
        return result;
    }
    if ((modifiers & Qt::ShiftModifier) && !selected_frames.empty()) {
        // The selected frame nearest the current frame anchors; a tie goes to
        // the earlier frame, which the ascending walk meets first.
        const int current = project->current_frame;
        int anchor = *selected_frames.begin();
        for (int f : selected_frames) {
            // Widening to long long keeps the subtraction from overflowing for frames far apart.
            // With {4, 10} selected and current frame 7, both are 3 away and the strict comparison
            // keeps 4.
            if (std::abs(static_cast<long long>(f) - current) < std::abs(static_cast<long long>(anchor) - current)) {
                anchor = f;
            }
        }
        const int low = std::min(anchor, frame);
        const int high = std::max(anchor, frame);
        // lower_bound and upper_bound together include both ends. Anchor 4 and a click on 12 over
        // keys {1, 4, 8, 12, 15} select {4, 8, 12}; selected frames outside that span are dropped.
        std::set<int> result(std::lower_bound(active.begin(), active.end(), low),
                             std::upper_bound(active.begin(), active.end(), high));
        if (result.empty()) result = {frame};
        return result;
    }
    return {frame};
}

// The handles sit on the left edge of the first selected key's cell and the right edge of the last
// one's. Fewer than two keys offer no handle, because a retime needs a moving end and a distinct
// pivot.
TimelineMode TimelineWidget::_retime_handle_hit(double x) {
    const std::vector<int> keys = _selected_active_keys();
    if (keys.size() < 2) return TimelineMode::idle;
    const int left = x_for_frame(keys.front());
    const int right = x_for_frame(keys.back()) + cell_width;
    // The grab zone grows with the zoom but never falls below 5 pixels: a cell width of 28 gives
    // 7, while 16 would give 4 and is raised to 5.
    const int tolerance = std::max(5, floor_div(cell_width, 4));
    if (std::abs(x - left) <= tolerance) return TimelineMode::retime_left;
    if (std::abs(x - right) <= tolerance) return TimelineMode::retime_right;
    return TimelineMode::idle;
}

// Sends a frame only when it differs from the last one sent, so several moves inside one cell
// cause one signal. The release passes force to send its frame regardless.
void TimelineWidget::_emit_scrub(double x, bool force) {
    const int frame = frame_at(x);
    if (!force && _last_scrub_frame == frame) return;
    _last_scrub_frame = frame;
    Q_EMIT scrubbed(frame);
}

// Chooses the gesture that later moves and the release will follow, testing the bands first, then
// the retime handles, then the cell under the pointer. The values of the previous gesture are
// reset before any of these branches can return.
void TimelineWidget::_pointer_press(QPointF position, Qt::KeyboardModifiers modifiers) {
    if (!project) return;
    setFocus(Qt::MouseFocusReason);
    const double x = position.x();
    const double y = position.y();
    const int f = frame_at(x);
    press_frame = f;
    box_frame = f;
    press_x = x;
    drag_delta = 0;
    retime_scale = 1.0;
    const TimelineBands b = bands();
    if (y <= b.ruler_height || y >= b.lower_top()) {
        mode = TimelineMode::scrub;
        // The press sends its frame, so a move within that frame sends none.
        _last_scrub_frame = f;
        Q_EMIT scrub_started();
        Q_EMIT scrubbed(f);
        return;
    }
    // Handles are tested before cells, so pressing near the outer edge of an end key starts a
    // retime and leaves the selection as it is.
    const TimelineMode handle = _retime_handle_hit(x);
    if (handle != TimelineMode::idle) {
        mode = handle;
        const std::vector<int> keys = _selected_active_keys();
        // The end opposite the grabbed handle stays fixed for the whole drag and is sent with the
        // request on release.
        retime_pivot = handle == TimelineMode::retime_left ? keys.back() : keys.front();
        return;
    }
    if (project->exact(project->active_layer_id, f)) {
        mode = TimelineMode::key_pending;
        // The selection is computed before frame_requested goes out, because a Shift click anchors
        // on project->current_frame and a receiver may change that frame.
        selected_frames = _selection_for_click(f, modifiers);
        Q_EMIT selection_requested(sorted_list(selected_frames));
        Q_EMIT frame_requested(f);
    } else {
        mode = TimelineMode::box_pending;
        Q_EMIT frame_requested(f);
        // A Ctrl press on a cell without a key keeps the existing selection. If the press grows
        // into a box drag, the box still replaces it.
        if (!(modifiers & Qt::ControlModifier)) {
            selected_frames = {f};
            Q_EMIT selection_requested({f});
        }
    }
    update();
}

void TimelineWidget::_pointer_move(QPointF position) {
    if (!project) return;
    const double x = position.x();
    // Small jitters must not turn a click into a drag. The limit is 3 at a device pixel ratio of 1
    // and 4 at a ratio of 2. Only the pending modes use it; scrubbing and retiming react at once.
    const double threshold = std::max(3.0, 2.0 * devicePixelRatioF());
    const bool past_threshold = std::abs(x - press_x) >= threshold;
    switch (mode) {
        case TimelineMode::scrub:
            _emit_scrub(x);
            break;
        case TimelineMode::retime_left:
        case TimelineMode::retime_right: {
            const std::vector<int> keys = _selected_active_keys();
            // The keys are read afresh on every move and may have changed since the press; with
            // fewer than two left the last scale stands.
            if (keys.size() < 2) break;
            const int moving = mode == TimelineMode::retime_left ? keys.front() : keys.back();
            const int target = frame_at(x);
            // The pivot is the other end of the keys, so moving never equals it.
            const double ratio = static_cast<double>(target - retime_pivot) / (moving - retime_pivot);
            retime_scale = std::max(0.01, std::abs(ratio));
            update();
            break;
        }
        case TimelineMode::box_pending:
        case TimelineMode::box_select: {
            if (mode == TimelineMode::box_pending) {
                if (!past_threshold) break;
                // Once the threshold is passed the mode stays box_select, so moving back near the
                // press point still updates the box.
                mode = TimelineMode::box_select;
            }
            box_frame = frame_at(x);
            const std::vector<int>& active = project->_sorted_layer_keys(project->active_layer_id);
            const int low = std::min(press_frame, box_frame);
            const int high = std::max(press_frame, box_frame);
            // The selection is rebuilt from the press frame on each move, so shrinking the box
            // drops keys again. A box that covers no key selects the frame under the pointer.
            std::set<int> result(std::lower_bound(active.begin(), active.end(), low),
                                 std::upper_bound(active.begin(), active.end(), high));
            if (result.empty()) result = {box_frame};
            selected_frames = std::move(result);
            Q_EMIT selection_requested(sorted_list(selected_frames));
            update();
            break;
        }
        case TimelineMode::key_pending:
        case TimelineMode::key_drag: {
            if (mode == TimelineMode::key_pending) {
                // The selection can hold no key at all, for example after a Ctrl click removed its
                // last key but left other frames selected. There is then nothing to move.
                if (!past_threshold || _selected_active_keys().empty()) break;
                mode = TimelineMode::key_drag;
            }
            // Counted from the press point rather than the previous move, so rounding errors do
            // not add up. At a cell width of 28, 42 pixels are 1.5 cells and round to 2, and 70
            // pixels are 2.5 and also round to 2.
            const int delta = round_half_even((x - press_x) / std::max(1, cell_width));
            if (delta != drag_delta) {
                drag_delta = delta;
                update();
            }
            break;
        }
        case TimelineMode::idle:
            break;
    }
}

// Turns the finished gesture into at most one edit request. A key drag that came back to its start
// and a scale within 0.0001 of 1 send none; the pending modes and box selection have already
// announced their selection. Directly connected receivers run before the mode returns to idle.
void TimelineWidget::_pointer_release(QPointF position) {
    const double x = position.x();
    if (mode == TimelineMode::scrub) {
        _emit_scrub(x, true);
        Q_EMIT scrub_finished();
    } else if (mode == TimelineMode::key_drag && drag_delta != 0) {
        Q_EMIT move_requested(sorted_list(selected_frames), drag_delta);
    } else if ((mode == TimelineMode::retime_left || mode == TimelineMode::retime_right) &&
               std::abs(retime_scale - 1.0) > 0.0001) {
        Q_EMIT retime_requested(sorted_list(selected_frames), retime_scale, retime_ripple, retime_snapping,
                                retime_pivot);
    }
    mode = TimelineMode::idle;
    drag_delta = 0;
    retime_scale = 1.0;
    _last_scrub_frame.reset();
    update();
}

// Zooms while keeping the frame under anchor_x in place, and returns false when the clamped width
// changes nothing or there is no project.
bool TimelineWidget::_set_cell_width_anchored(int width, double anchor_x) {
    const int clamped = std::clamp(width, MIN_CELL_WIDTH, MAX_CELL_WIDTH);
    if (clamped == cell_width || !project) return false;
    // The anchor frame must be taken before cell_width changes, as it describes the old layout.
    const int anchor_frame = frame_at(anchor_x);
    cell_width = clamped;
    // Subtracts the whole cells that fit left of the anchor at the new width. With frame_start 1,
    // anchor frame 11 at x 280 and a new width of 40, the offset is 11 - 1 - 7 = 3. Near the start
    // the result can be negative and is held at 0, so the anchor frame then shifts.
    offset = std::max(
        0, anchor_frame - project->frame_start - static_cast<int>(std::floor(std::max(0.0, anchor_x) / cell_width)));
    _sync_scrollbar();
    _clear_band_images();
    update();
    return true;
}

void TimelineWidget::_release_tablet_grabs() {
    // Releases only a grab that tabletEvent confirmed as this widget's own.
    if (_tablet_grabbed) releaseMouse();
    _tablet_grabbed = false;
}

// ---- Mouse ----------------------------------------------------------------------------

namespace {

// The pen's mouse echoes arrive just after its own events.
bool is_pen_echo(double last_tablet_event) {
    // A monotonic clock keeps the window right when the system time is changed.
    return monotonic_seconds() - last_tablet_event < TimelineWidget::MOUSE_ECHO_SECONDS;
}

}  // namespace

void TimelineWidget::mousePressEvent(QMouseEvent* event) {
    // Accepted even when it is then ignored as an echo, so that it does not travel on to the
    // parent widget.
    event->accept();
    if (is_pen_echo(_last_tablet_event)) return;
    if (event->button() != Qt::LeftButton) return;
    timeline_guarded(this, "Timeline press", [&] { _pointer_press(event->position(), event->modifiers()); });
}

void TimelineWidget::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (is_pen_echo(_last_tablet_event)) return;
    // Needs no button test, since _pointer_move does nothing while the mode is idle.
    timeline_guarded(this, "Timeline drag", [&] { _pointer_move(event->position()); });
}

void TimelineWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (is_pen_echo(_last_tablet_event)) return;
    timeline_guarded(this, "Timeline release", [&] { _pointer_release(event->position()); });
}

// ---- Pen ------------------------------------------------------------------------------

void TimelineWidget::tabletEvent(QTabletEvent* event) {
    event->accept();
    timeline_guarded(this, "Timeline pen input", [&] {
        // Stamped on every pen event, including moves, so the echo window reaches 0.08 seconds
        // past the latest one.
        _last_tablet_event = monotonic_seconds();
        // button() names the button that changed and buttons() those held down, so testing both
        // covers presses as well as moves.
        const bool right = event->button() == Qt::RightButton || (event->buttons() & Qt::RightButton);
        const bool barrel = event->button() == Qt::MiddleButton || (event->buttons() & Qt::MiddleButton);
        const bool zoom_gesture = (event->modifiers() & Qt::ControlModifier) || barrel;
        const QPointF position = event->position();
        switch (event->type()) {
            case QEvent::TabletPress:
                if (right) {
                    // Posting lets this handler return before the menu starts its own event loop;
                    // the event queue takes ownership of the event. Returning here means no grab
                    // is taken and no gesture starts.
                    QCoreApplication::postEvent(
                        this, new QContextMenuEvent(QContextMenuEvent::Mouse, position.toPoint(),
                                                    event->globalPosition().toPoint(), event->modifiers()));
                    return;
                }
                grabMouse();
                // grabMouse may not take effect, so the flag records who really holds the grab.
                _tablet_grabbed = mouseGrabber() == this;
                if (zoom_gesture) {
                    _tablet_zooming = true;
                    _tablet_zoom_last_position = position;
                    _tablet_zoom_anchor_x = position.x();
                    _tablet_zoom_accumulator = 0.0;
                    setCursor(Qt::SizeHorCursor);
                } else {
                    _pointer_press(position, event->modifiers());
                }
                break;
            case QEvent::TabletMove:
                if (_tablet_zooming) {
                    const double dx = position.x() - _tablet_zoom_last_position.x();
                    // Reversed against dx because y grows downward: moving up widens the cells
                    // just as moving right does. The axis with the larger movement counts.
                    const double dy = _tablet_zoom_last_position.y() - position.y();
                    _tablet_zoom_accumulator += std::abs(dx) >= std::abs(dy) ? dx : dy;
                    // Every 6 pixels change the cell width by 2, and the remainder carries over. A
                    // movement of 15 makes 2 steps, widens the cells by 4 and keeps 3; truncation
                    // treats the other direction alike.
                    const int steps = static_cast<int>(std::trunc(_tablet_zoom_accumulator / 6.0));
                    if (steps != 0) {
                        _tablet_zoom_accumulator -= 6.0 * steps;
                        _set_cell_width_anchored(cell_width + 2 * steps, _tablet_zoom_anchor_x);
                    }
                    _tablet_zoom_last_position = position;
                } else if (mode != TimelineMode::idle || event->pressure() > 0.0) {
                    _pointer_move(position);
                }
                break;
            case QEvent::TabletRelease:
                // The gesture chosen at the press decides, not the modifiers held now, so letting
                // go of Ctrl halfway still ends a zoom as a zoom.
                if (_tablet_zooming) {
                    _tablet_zooming = false;
                    _tablet_zoom_accumulator = 0.0;
                    unsetCursor();
                } else {
                    _pointer_release(position);
                }
                _release_tablet_grabs();
                break;
            default:
                break;
        }
    });
}

// ---- Wheel ----------------------------------------------------------------------------

void TimelineWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    timeline_guarded(this, "Timeline wheel", [&] {
        if (!project) return;
        const QPoint pixel = event->pixelDelta();
        const QPoint angle = event->angleDelta();
        const bool has_pixel = !pixel.isNull();
        if (event->modifiers() & Qt::ControlModifier) {
            int delta = has_pixel ? pixel.y() : angle.y();
            if (delta == 0) delta = has_pixel ? pixel.x() : angle.x();
            // Pixel deltas scale the zoom, so 60 gives a step of 2 and small ones still give 1.
            // Wheels that report only angles change the width by 2 per event.
            const int step = has_pixel ? std::max(1, std::abs(delta) / 24) : 2;
            if (delta > 0) {
                _set_cell_width_anchored(cell_width + step, event->position().x());
            } else if (delta < 0) {
                _set_cell_width_anchored(cell_width - step, event->position().x());
            }
        } else {
            double frames = 0.0;
            if (has_pixel) {
                const int raw = std::abs(pixel.x()) >= std::abs(pixel.y()) ? pixel.x() : pixel.y();
                // The minus sign makes a positive delta scroll to earlier frames. At a cell width
                // of 28 one frame takes 18.2 pixels, so wider cells need a longer swipe.
                frames = -raw / std::max(8.0, 0.65 * cell_width);
            } else {
                const int raw = angle.x() != 0 ? angle.x() : angle.y();
                // A standard wheel notch reports 120, which moves 3 frames, or 6 with Shift.
                frames = -raw / 120.0 * ((event->modifiers() & Qt::ShiftModifier) ? 6 : 3);
            }
            _wheel_accumulator += frames;
            // Only whole frames move the view and the fraction waits for the next event: half a
            // notch gives -1.5, which moves by -1 and keeps -0.5. The whole part is used up even
            // at the ends of the range, so no surplus builds up there.
            const double whole = std::trunc(_wheel_accumulator);
            if (whole != 0.0) {
                _wheel_accumulator -= whole;
                offset = std::clamp(offset + static_cast<int>(whole), 0, maximum_offset());
                _sync_scrollbar();
            }
        }
        update();
    });
}

// ---- Context menu ---------------------------------------------------------------------

QMenu* TimelineWidget::_build_context_menu(QPointF position) {
    // The frame is fixed when the menu is built; the entries at the end act on this clicked frame,
    // not on the current one.
    const int f = frame_at(position.x());
    const bool audio_band = position.y() >= bands().lower_top();
    auto* menu = new QMenu(this);
    auto entry = [&](const QString& text, auto action) {
        QAction* item = menu->addAction(text);
        connect(item, &QAction::triggered, this,
                [this, action](bool checked) { timeline_guarded(this, "Timeline menu", [&] { action(checked); }); });
        return item;
    };
    if (audio_band) {
        entry(QStringLiteral("Change / Replace Timeline WAV Audio"),
              [this](bool) { Q_EMIT audio_replace_requested(); });
        QAction* clear =
            entry(QStringLiteral("Remove Timeline Audio"), [this](bool) { Q_EMIT audio_clear_requested(); });
        clear->setEnabled(project && !project->audio_path.trimmed().isEmpty());
        menu->addSeparator();
    }
    entry(QStringLiteral("Copy Selected Frames (Alt+C)"), [this](bool) { Q_EMIT copy_requested(); });
    entry(QStringLiteral("Cut Selected Frames (Alt+X)"), [this](bool) { Q_EMIT cut_requested(); });
    entry(QStringLiteral("Paste at Current Frame (Alt+V)"), [this](bool) { Q_EMIT paste_requested(); });
    entry(QStringLiteral("Delete Selected Frames"), [this](bool) { Q_EMIT delete_requested(); });
    menu->addSeparator();
    entry(QStringLiteral("Numeric Retime Selected..."), [this](bool) {
        const std::optional<double> percent = ask_retime_percent(this);
        if (!percent) return;
        // The earliest selected frame is the pivot whether or not it holds a key, unlike the
        // handles, which use selected keys. With nothing selected the current frame serves.
        const int pivot = selected_frames.empty() ? (project ? project->current_frame : 1) : *selected_frames.begin();
        Q_EMIT retime_requested(sorted_list(selected_frames), *percent / 100.0, retime_ripple, retime_snapping, pivot);
    });
    QAction* ripple = entry(QStringLiteral("Ripple Retime"), [this](bool checked) { retime_ripple = checked; });
    ripple->setCheckable(true);
    // setChecked does not emit triggered, so setting the initial state does not run the action.
    ripple->setChecked(retime_ripple);
    QAction* snap = entry(QStringLiteral("Snap Retime to Frames"), [this](bool checked) { retime_snapping = checked; });
    snap->setCheckable(true);
    snap->setChecked(retime_snapping);
    menu->addSeparator();
    entry(QStringLiteral("Add Frame (Hold Exposure) After %1").arg(f),
          [this, f](bool) { Q_EMIT add_frame_requested(f); });
    entry(QStringLiteral("Remove Frame (Hold Exposure) at %1").arg(f),
          [this, f](bool) { Q_EMIT remove_frame_requested(f); });
    entry(QStringLiteral("Extend Hold to Frame %1").arg(f), [this, f](bool) { Q_EMIT hold_requested(f); });
    return menu;
}

void TimelineWidget::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    timeline_guarded(this, "Timeline menu", [&] {
        // The widget is the menu's parent and would keep each one until its own end; the
        // unique_ptr deletes it once the run returns. A run_menu replacement must therefore be
        // done with the menu before returning.
        std::unique_ptr<QMenu> menu(_build_context_menu(event->pos()));
        if (run_menu) {
            run_menu(*menu, event->globalPos());
        } else {
            menu->exec(event->globalPos());
        }
    });
}

}  // namespace ov
