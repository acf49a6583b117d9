/*
 * Overrides the canvas's tool operations so that a test can read back what was called, in which
 * order and with what arguments. The overrides go through one private function, which appends to
 * the call list and then runs the hook. Some stop there and leave the canvas state alone, some go
 * on to the base class, and others return a fixed or preset result. Recording comes first, so an
 * operation stands in the list before the operations it triggers itself, and a hook that throws
 * keeps the base version from running.
 */
#pragma once
// A canvas that records which tool operation each event reaches, so that the
// routing can be checked on its own. Operations with behaviour of their own
// still run it after recording.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/canvas/raster_canvas.h"
#include "support/canvas_helpers.h"

namespace ov::test {

// Recorded names are the method names, leading underscore included, and tests look them up as
// strings. Calls made while the base constructor runs do not reach these overrides, so recording
// begins with the finished object.
class RecordingCanvas : public RasterCanvas {
public:
    using RasterCanvas::RasterCanvas;

    struct Call {
        QString name;
        // Not always a position: a nudge stores its offset here and the context menu its global
        // point. Operations without a point leave (0, 0).
        QPointF point;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        bool flag = false;  // close, commit, ...
    };
    std::vector<Call> calls;
    // Runs at every recorded call with its name; may raise.
    std::function<void(const QString&)> hook;
    // What the commit operations give; a successful commit empties its path.
    bool commit_result = false;

    QStringList names() const {
        QStringList out;
        for (const Call& call : calls) out << call.name;
        return out;
    }
    // Adds each comparison as 0 or 1; the name must match in full.
    int count(const QString& name) const {
        int n = 0;
        for (const Call& call : calls) n += call.name == name;
        return n;
    }
    // Searches from the newest call backwards and gives null when there is none. The pointer goes
    // into the vector, so the next recorded call or clear() can invalidate it.
    const Call* last(const QString& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->name == name) return &*it;
        }
        return nullptr;
    }
    // Empties just the call list; the stored samples, hook, snap function and commit result stay
    // as they are.
    void clear() { calls.clear(); }

    // From here to _sample the operations are recorded without running the base version, so they
    // leave no gradient, fill or colour behind.
    void _begin_gradient(QPointF p) override { record("_begin_gradient", p); }
    void _update_gradient(QPointF p) override { record("_update_gradient", p); }
    void _finish_gradient() override { record("_finish_gradient"); }
    void _begin_fill_brush(QPointF p) override { record("_begin_fill_brush", p); }
    void _continue_fill_brush(QPointF p) override { record("_continue_fill_brush", p); }
    void _finish_fill_brush() override { record("_finish_fill_brush"); }
    void _sample(double x, double y) override { record("_sample", QPointF(x, y)); }

    // The default argument is repeated because C++ takes it from the static type of the object
    // used for the call. The tablet sample is passed on but not recorded.
    void _begin_draw(QPointF p, const TabletSample& s, Qt::KeyboardModifiers m = Qt::NoModifier) override {
        record("_begin_draw", p, m);
        RasterCanvas::_begin_draw(p, s, m);
    }
    void _continue_draw(QPointF p, const TabletSample& s, Qt::KeyboardModifiers m = Qt::NoModifier) override {
        record("_continue_draw", p, m);
        // Call has no room for the sample, so it is kept in a parallel list: the nth entry belongs
        // to the nth "_continue_draw", until clear() empties one list and not the other.
        continue_samples.push_back(s);
        RasterCanvas::_continue_draw(p, s, m);
    }
    void _finish_draw() override {
        // The flag holds whether a stroke was in progress, so it has to be read before the base
        // version ends it.
        record("_finish_draw", QPointF(), Qt::NoModifier, drawing());
        RasterCanvas::_finish_draw();
    }
    std::vector<TabletSample> continue_samples;

    std::pair<QPointF, std::optional<QPointF>> _snap_to_active_guide(QPointF start, QPointF point,
                                                                     std::optional<QPointF> locked) override {
        record("_snap_to_active_guide", point);
        // A test can replace the guide logic with its own function; while that is unset, the real
        // snapping runs.
        if (snap) return snap(start, point, locked);
        return RasterCanvas::_snap_to_active_guide(start, point, locked);
    }
    std::function<std::pair<QPointF, std::optional<QPointF>>(QPointF, QPointF, std::optional<QPointF>)> snap;

    void _begin_selection(QPointF p, Qt::KeyboardModifiers m) override { record("_begin_selection", p, m); }
    void _update_selection(QPointF p) override { record("_update_selection", p); }
    void _finish_selection() override { record("_finish_selection"); }
    void clear_selection() override {
        record("clear_selection");
        RasterCanvas::clear_selection();
    }

    void _begin_transform(QPointF p, Qt::KeyboardModifiers m) override { record("_begin_transform", p, m); }
    void _update_transform(QPointF p) override { record("_update_transform", p); }
    void _finish_transform() override { record("_finish_transform"); }
    void _update_transform_cursor(std::optional<QPointF> p) override {
        // A missing point is stored as (0, 0), and the flag tells it from a pointer that really is
        // at the origin.
        record("_update_transform_cursor", p.value_or(QPointF()), Qt::NoModifier, p.has_value());
        RasterCanvas::_update_transform_cursor(p);
    }

    void _begin_warp(QPointF p, Qt::KeyboardModifiers m) override { record("_begin_warp", p, m); }
    void _update_warp(QPointF p, Qt::KeyboardModifiers m) override { record("_update_warp", p, m); }
    void _finish_warp_drag() override { record("_finish_warp_drag"); }
    // The comma operator records first and then yields true, so the caller sees success though the
    // warp is untouched.
    bool reset_selection_warp() override { return record("reset_selection_warp"), true; }
    bool nudge_selection_warp(double dx, double dy) override {
        return record("nudge_selection_warp", QPointF(dx, dy)), true;
    }
    bool cancel_selection_warp() override { return record("cancel_selection_warp"), true; }
    bool commit_selection_warp() override {
        record("commit_selection_warp");
        // Clears the flag as a commit that succeeded would, so that callers which test it
        // afterwards take the right path. On failure the warp stays active.
        if (commit_result) CanvasProbe::warp(*this).warp_active = false;
        return commit_result;
    }

    void _begin_shape(QPointF p) override { record("_begin_shape", p); }
    void _finish_shape() override { record("_finish_shape"); }
    void _begin_pen_curve(QPointF p, Qt::KeyboardModifiers m) override { record("_begin_pen_curve", p, m); }
    void _update_pen_curve(QPointF p, Qt::KeyboardModifiers m) override { record("_update_pen_curve", p, m); }
    void _finish_pen_curve_drag() override { record("_finish_pen_curve_drag"); }
    void _begin_polyline(QPointF p, Qt::KeyboardModifiers m) override { record("_begin_polyline", p, m); }
    void _update_polyline_hover(QPointF p, Qt::KeyboardModifiers m) override { record("_update_polyline_hover", p, m); }
    // The flag keeps the close argument, which tells a closed path from an open one;
    // commit_polyline works alike with its own points.
    bool commit_pen_curve(bool close) override {
        record("commit_pen_curve", QPointF(), Qt::NoModifier, close);
        if (commit_result) CanvasProbe::shapes(*this).pen_curve_nodes.clear();
        return commit_result;
    }
    // Reports success without removing a node, so the number of nodes stays the same.
    bool delete_pen_curve_point() override { return record("delete_pen_curve_point"), true; }
    void cancel_pen_curve() override {
        record("cancel_pen_curve");
        RasterCanvas::cancel_pen_curve();
    }
    bool commit_polyline(bool close) override {
        record("commit_polyline", QPointF(), Qt::NoModifier, close);
        if (commit_result) CanvasProbe::shapes(*this).polyline_points.clear();
        return commit_result;
    }
    bool delete_polyline_point() override { return record("delete_polyline_point"), true; }
    void cancel_polyline() override {
        record("cancel_polyline");
        RasterCanvas::cancel_polyline();
    }

    void _begin_text(QPointF p) override { record("_begin_text", p); }
    void _move_text(QPointF p) override { record("_move_text", p); }
    void _finish_text() override { record("_finish_text"); }
    void sync_text_editor() override { record("sync_text_editor"); }
    // The flag tells whether the text was to be kept or dropped.
    void _close_text_editor(bool commit) override {
        record("_close_text_editor", QPointF(), Qt::NoModifier, commit);
        RasterCanvas::_close_text_editor(commit);
    }
    void _position_text_editor() override { record("_position_text_editor"); }

    void _show_canvas_context_menu(QPoint global) override { record("_show_canvas_context_menu", global); }

    void refresh_frame() override {
        record("refresh_frame");
        RasterCanvas::refresh_frame();
    }

private:
    void record(const char* name, QPointF point = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                bool flag = false) {
        const QString text = QString::fromLatin1(name);
        // Stored before the hook runs, so the hook finds its own call as the last entry, and the
        // entry remains even if the hook throws.
        calls.push_back({text, point, modifiers, flag});
        if (hook) hook(text);
    }
};

}  // namespace ov::test
