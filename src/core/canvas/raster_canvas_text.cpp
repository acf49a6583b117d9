// On-canvas text: the in-canvas editor, box drags by handles and the text
// frame overlay. Each finished edit leaves as one "text" command holding the
// layer's text data in its stored form before and after.

#include <QEvent>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygonF>
#include <QScopeGuard>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "core/canvas/raster_canvas.h"
#include "core/canvas/raster_canvas_guard.h"
#include "core/layers/helpers.h"

namespace ov {

// The in-canvas text editor: Ctrl+Return or Ctrl+Enter commits, Escape
// cancels, losing the focus commits; every other key edits as usual.
class CanvasTextEditor : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

Q_SIGNALS:
    // Sent by Ctrl+Return, Ctrl+Enter and each loss of focus, so one edit can send it more than
    // once. The receiver in edit_active_text therefore checks that this editor is still the
    // current one before it closes anything.
    void commit_requested();
    void cancel_requested();

protected:
    bool event(QEvent* event) override {
        // The editor keeps its own keys even where a window shortcut uses them.
        if (event->type() == QEvent::ShortcutOverride) {
            // Qt sends ShortcutOverride with a QKeyEvent, which makes the cast valid. Accepting it
            // tells Qt to deliver the key as a normal key press instead of firing the shortcut, so
            // keyPressEvent then sees the same key.
            const auto* key = static_cast<QKeyEvent*>(event);
            if (is_commit_key(key) || key->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        return QPlainTextEdit::event(event);
    }

    // The two closing keys skip the base class, so Ctrl+Return adds no line break to the text. The
    // editor does not close itself: it only signals, and the canvas decides what happens to the
    // text.
    void keyPressEvent(QKeyEvent* event) override {
        if (is_commit_key(event)) {
            event->accept();
            Q_EMIT commit_requested();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            event->accept();
            Q_EMIT cancel_requested();
            return;
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    // The base class runs first so that the widget finishes its own focus handling before the
    // canvas may hide it in response to the signal.
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        Q_EMIT commit_requested();
    }

private:
    // Keypad Enter adds KeypadModifier, so only the Control bit is tested.
    static bool is_commit_key(const QKeyEvent* event) {
        return (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
               (event->modifiers() & Qt::ControlModifier);
    }
};

namespace {

// Screen pixels: _begin_text divides it by the view scale, so the grab area looks the same at each
// zoom down to 0.02.
constexpr double HANDLE_TOLERANCE_PX = 10.0;
// Measured in layer units, after the text's own scale has been cancelled out in _text_geometry.
constexpr double ROTATION_HANDLE_OFFSET = 32.0;
// The drag factor limits bound how much one drag may multiply the scale; the text scale limits
// further down bound the value that is stored.
constexpr double MIN_DRAG_SCALE_FACTOR = 0.02;
constexpr double MAX_DRAG_SCALE_FACTOR = 100.0;
constexpr double MIN_TEXT_SCALE = 0.02;
constexpr double MAX_TEXT_SCALE = 100.0;
constexpr int MIN_EDITOR_FONT_PX = 10;
constexpr int MIN_EDITOR_WIDTH = 80;
constexpr int MIN_EDITOR_HEIGHT = 32;

const char* const EDITOR_STYLE =
    "QPlainTextEdit { background: rgba(24,27,31,235); color: white; border: 1px solid #2AC7DE; padding: 3px; }";

bool is_text_layer(const Layer& layer) { return layer.layer_type == QLatin1String("text"); }

// The placement with which the text is rendered: position, rotation about
// the box's top-left corner, then the text's own scale.
QTransform text_placement(const TextData& data) {
    // Each QTransform call acts before the ones already made, so a point is scaled first, then
    // rotated, then moved. With x 100, y 50, rotation 90 and scale 2, the point (10, 0) becomes
    // (20, 0), then (0, 20), then (100, 70).
    return QTransform().translate(data.x, data.y).rotate(data.rotation).scale(data.scale_x, data.scale_y);
}

double length(QPointF v) { return std::hypot(v.x(), v.y()); }

// The y axis points down, so positive angles turn clockwise on screen. The result lies within -180
// to 180, and a zero vector gives 0.
double angle_degrees(QPointF v) { return std::atan2(v.y(), v.x()) * 180.0 / std::numbers::pi; }

// max(10, whole part of font size x view scale), kept within int range.
int editor_pixel_size(double font_size, double view_scale) {
    const double value = font_size * view_scale;
    // NaN and infinity fall back to the smallest size. The clamp below comes before the cast
    // because converting a double outside the int range is undefined. A 24 px font at view scale
    // 1.5 gives 36; at 0.25 the product is 6 and the result 10.
    if (!std::isfinite(value)) return MIN_EDITOR_FONT_PX;
    return std::max(MIN_EDITOR_FONT_PX, static_cast<int>(std::clamp(value, 0.0, 100000.0)));
}

// Only the family, the size and the view scale go in; the text's own scale and rotation do not
// affect the editor's font. setPixelSize needs a value above zero, which the minimum in
// editor_pixel_size ensures.
QFont editor_font(const TextData& data, double view_scale) {
    QFont font(data.font_family);
    font.setPixelSize(editor_pixel_size(data.font_size, view_scale));
    return font;
}

// Takes both stored forms by value and moves them into the step. A caller that still needs its
// copy must pass a copy, as _close_text_editor does with its before state.
HistoryCommand text_command(const QString& layer_id, Json before, Json after) {
    HistoryCommand command;
    command.step = TextStep{layer_id, std::move(before), std::move(after)};
    return command;
}

}  // namespace

// The points are in the layer's own coordinates, without the layer transform.
// _position_text_editor adds that transform and the view itself, while the drags compare these
// points directly with the pointer position they are given.
RasterCanvas::TextGeometry RasterCanvas::_text_geometry(const Layer& layer) const {
    const TextData& data = layer.text_data;
    const QTransform placement = text_placement(data);
    TextGeometry geometry;
    // A polygon made from a rectangle starts with its top-left and top-right corners;
    // _draw_text_overlay relies on that order to find the top edge.
    geometry.polygon = placement.map(QPolygonF(QRectF(0.0, 0.0, data.box_width, data.box_height)));
    geometry.scale_handle = placement.map(QPointF(data.box_width, data.box_height));
    // Dividing by scale_y cancels the scale that the placement applies. With scale_y 2 the local
    // offset is -16, which maps back to 32 units above the top edge. The lower limit of 0.02
    // avoids a division by zero.
    geometry.rotation_handle =
        placement.map(QPointF(data.box_width / 2.0, -ROTATION_HANDLE_OFFSET / std::max(0.02, data.scale_y)));
    return geometry;
}

// ---- Box drags ---------------------------------------------------------------

void RasterCanvas::_begin_text(QPointF point) {
    _guarded([&] {
        Layer& active = _project->active_layer();
        if (!is_text_layer(active)) {
            // On success the new layer is the active one, so it is fetched again below instead of
            // using the reference taken before the list of layers changed.
            if (!_project->add_text_layer(point)) {
                Q_EMIT status_changed(QStringLiteral("Maximum layer count reached"));
                return;
            }
            Layer& added = _project->active_layer();
            // Stored as upper-case #RRGGBB, for example #2AC7DE; the brush colour's alpha is
            // dropped. This happens before the editor takes its before state, so the colour is not
            // part of the text command.
            added.text_data.color = brush.color().name(QColor::HexRgb).toUpper();
            _project->touch_layer(added.id);
            Q_EMIT layer_structure_changed();
            invalidate();
            refresh_frame();
            edit_active_text();
            return;
        }
        if (_project->effective_layer_locked(active)) {
            Q_EMIT status_changed(QStringLiteral("Active text layer is locked"));
            return;
        }

        // The editor and a drag share the before state: an open editor is
        // settled first.
        const QString layer_id = active.id;
        // Closing can emit undo_command and content_changed, and their receivers may change the
        // layers. Hence the id is copied first and the layer looked up anew afterwards.
        _close_text_editor(true);
        Layer* layer = _project->layer(layer_id);
        if (!layer || !is_text_layer(*layer)) return;

        const TextData& data = layer->text_data;
        const TextGeometry geometry = _text_geometry(*layer);
        // Converts the screen tolerance to layer units: at view scale 0.5 the 10 pixels become 20
        // units, and below 0.02 the value stays at 500.
        const double tolerance = HANDLE_TOLERANCE_PX / std::max(0.02, view_scale());
        QString interaction;
        // The handles are tested before the box. The scale handle sits on the box's corner, so
        // testing the box first would turn presses on the inner side of that handle into moves.
        if (length(point - geometry.rotation_handle) <= tolerance) {
            interaction = QStringLiteral("rotate");
        } else if (length(point - geometry.scale_handle) <= tolerance) {
            interaction = QStringLiteral("scale");
        } else if (geometry.polygon.containsPoint(point, Qt::WindingFill)) {
            interaction = QStringLiteral("move");
        }
        // A press that hits neither a handle nor the box opens the editor on the active text
        // layer.
        if (interaction.isEmpty()) {
            edit_active_text();
            return;
        }
        // Two copies with different uses: the stored form goes into the undo command, while the
        // typed copy is the base from which each drag step is worked out.
        _text._text_before = data.to_json();
        _text._text_initial = data;
        _text._text_start = point;
        _text._text_origin = QPointF(data.x, data.y);
        _text._text_drag_layer_id = layer->id;
        // A non-empty interaction is what marks a drag as running for _move_text and _finish_text.
        _text._text_interaction = interaction;
    });
}

void RasterCanvas::_move_text(QPointF point) {
    _guarded([&] {
        if (_text._text_interaction.isEmpty() || !_text._text_initial) return;
        Layer* layer = _project->layer(_text._text_drag_layer_id);
        // Checked on each step, since the layer can vanish or become locked during a drag. The
        // step is then skipped, but the drag state stays, so _finish_text still records what had
        // been changed before.
        if (!layer || !is_text_layer(*layer) || _project->effective_layer_locked(*layer)) return;

        // Each step starts from the values at the press, not from the last step, so rounding and
        // clamping do not build up over a long drag.
        const TextData& initial = *_text._text_initial;
        TextData& data = layer->text_data;
        const QPointF center = _text._text_origin;
        const QString& interaction = _text._text_interaction;
        if (interaction == QLatin1String("move")) {
            const QPointF position = _text._text_origin + (point - _text._text_start);
            data.x = position.x();
            data.y = position.y();
        } else if (interaction == QLatin1String("rotate")) {
            // Adds the angle swept around the box's top-left corner. Starting at 10 degrees, a
            // pointer going from 0 to 30 gives 40. The sum is not wrapped: from 170 to -170 it
            // adds -340, which is the same orientation as adding 20.
            data.rotation = initial.rotation + angle_degrees(point - center) - angle_degrees(_text._text_start - center);
        } else if (interaction == QLatin1String("scale")) {
            // The factor is the pointer's distance from the top-left corner now, divided by that
            // at the press: 50 at the start and 100 now gives 2. The 0.001 limits keep a press on
            // the corner itself from dividing by zero.
            const double factor =
                std::clamp(std::max(0.001, length(point - center)) / std::max(0.001, length(_text._text_start - center)),
                           MIN_DRAG_SCALE_FACTOR, MAX_DRAG_SCALE_FACTOR);
            // The record's own range holds too, so the stored form reads back as written.
            data.scale_x = std::clamp(initial.scale_x * factor, MIN_TEXT_SCALE, MAX_TEXT_SCALE);
            // The axes are clamped separately, so the proportions change once one of them reaches
            // its limit: scales 60 and 20 with factor 2 become 100 and 40.
            data.scale_y = std::clamp(initial.scale_y * factor, MIN_TEXT_SCALE, MAX_TEXT_SCALE);
        } else {
            return;
        }
        // The project changes live during the drag, while the undo command follows only in
        // _finish_text.
        _project->touch_layer(layer->id);
        _project->modified = true;
        invalidate();
        refresh_frame();
    });
}

void RasterCanvas::_finish_text() {
    _guarded([&] {
        if (_text._text_interaction.isEmpty()) return;
        const QString layer_id = _text._text_drag_layer_id;
        // Moving out of an optional leaves it holding a moved-from value, so the reset on the next
        // line is needed to make it empty. All drag state is cleared before any signal goes out,
        // so a receiver that calls back finds no drag running.
        std::optional<Json> before = std::move(_text._text_before);
        _text._text_before.reset();
        _text._text_interaction.clear();
        _text._text_initial.reset();
        _text._text_start = QPointF();
        _text._text_origin = QPointF();
        _text._text_drag_layer_id.clear();

        const Layer* layer = _project->layer(layer_id);
        if (!layer || !is_text_layer(*layer) || !before) return;
        Json after = layer->text_data.to_json();
        // A press and release that leaves the text data as it was produces no undo command.
        if (after == *before) return;
        Q_EMIT undo_command(text_command(layer_id, std::move(*before), std::move(after)));
        Q_EMIT content_changed(_project->current_frame);
    });
}

// ---- The editor --------------------------------------------------------------

bool RasterCanvas::edit_active_text() {
    return _guarded_value(false, [&] {
        const Layer& active = _project->active_layer();
        // Both the type and the lock are checked before an open editor is touched, so a refused
        // call leaves that editor as it is.
        if (!is_text_layer(active) || _project->effective_layer_locked(active)) {
            Q_EMIT status_changed(QStringLiteral("Select an unlocked text layer"));
            return false;
        }
        const QString layer_id = active.id;
        // There is one editor and one before state, so an earlier edit has to be committed before
        // either is reused.
        _close_text_editor(true);
        const Layer* layer = _project->layer(layer_id);
        if (!layer || !is_text_layer(*layer)) return false;

        // Taken before the first keystroke reaches the project: Escape restores this form, and a
        // commit compares the final text with it.
        _text._text_before = layer->text_data.to_json();
        _text._text_layer_id = layer_id;

        auto* editor = new CanvasTextEditor(this);
        // The text is filled in before textChanged is connected, so opening the editor does not
        // count as an edit.
        editor->setPlainText(layer->text_data.text);
        editor->setFont(editor_font(layer->text_data, view_scale()));
        editor->setStyleSheet(QString::fromLatin1(EDITOR_STYLE));
        // Set before the handlers and the positioning below, which do nothing unless this field
        // names the editor.
        _text.text_editor = editor;

        // The receiver is the context object of the three connections: once it is destroyed, none
        // of the handlers, which capture the canvas, can run. It is made once and kept for later
        // editors.
        if (!_text._text_editor_receiver) _text._text_editor_receiver = std::make_unique<QObject>();
        QObject* receiver = _text._text_editor_receiver.get();
        connect(editor, &QPlainTextEdit::textChanged, receiver, [this, editor] {
            _guarded([&] {
                // A closed editor lives on until its deferred deletion, so each handler ignores an
                // editor that is no longer the current one.
                if (_text.text_editor != editor) return;
                // Each change of the text goes straight into the project, so the canvas shows it
                // while typing. The undo command is made once, when the editor closes.
                _project->update_text_layer(_text._text_layer_id,
                                            {{QStringLiteral("text"), QVariant(editor->toPlainText())}});
                invalidate();
                refresh_frame();
            });
        });
        connect(editor, &CanvasTextEditor::commit_requested, receiver, [this, editor] {
            _guarded([&] {
                if (_text.text_editor == editor) _close_text_editor(true);
            });
        });
        connect(editor, &CanvasTextEditor::cancel_requested, receiver, [this, editor] {
            _guarded([&] {
                if (_text.text_editor == editor) _close_text_editor(false);
            });
        });

        // Placed before it is shown, so the editor appears at the box straight away.
        _position_text_editor();
        editor->show();
        editor->setFocus(Qt::OtherFocusReason);
        editor->selectAll();
        Q_EMIT status_changed(QStringLiteral("Editing text. Ctrl+Enter commits; Esc cancels."));
        return true;
    });
}

void RasterCanvas::sync_text_editor() {
    _guarded([&] {
        if (!_text.text_editor) return;
        const Layer* layer = _project->layer(_text._text_layer_id);
        if (!layer || !is_text_layer(*layer)) return;
        // Font and position both depend on the view scale and the text data, so they are renewed
        // together when either has changed.
        _text.text_editor->setFont(editor_font(layer->text_data, view_scale()));
        _position_text_editor();
    });
}

void RasterCanvas::finish_text_edit() {
    _guarded([&] { _close_text_editor(true); });
}

void RasterCanvas::_close_text_editor(bool commit) {
    // The flag stops a second close from starting while the first is emitting its signals, for
    // example when a receiver of undo_command calls finish_text_edit. The scope guard clears it on
    // each way out.
    if (!_text.text_editor || _text._text_editor_committing) return;
    _text._text_editor_committing = true;
    const auto clear_guard = qScopeGuard([this] { _text._text_editor_committing = false; });

    // A failure here becomes a status text; the editor is closed regardless.
    _guarded([&] {
        Layer* layer = _project->layer(_text._text_layer_id);
        if (!layer || !is_text_layer(*layer) || !_text._text_before) return;
        const Json& before = *_text._text_before;
        if (!commit) {
            // Typing has already changed the project, so cancelling has to write the before state
            // back. It sends no undo command, and unchanged text leaves the layer untouched.
            if (layer->text_data.to_json() != before) {
                layer->text_data = TextData::from_json(before);
                _project->touch_layer(layer->id);
                _project->modified = true;
            }
            return;
        }
        Json after = layer->text_data.to_json();
        if (after == before) return;
        // The before state is copied, because the reference points into the field that is reset
        // only after this block.
        Q_EMIT undo_command(text_command(layer->id, before, std::move(after)));
        Q_EMIT content_changed(_project->current_frame);
    });

    // Hiding takes the focus away, which must not request another close.
    QPlainTextEdit* editor = _text.text_editor;
    editor->blockSignals(true);
    editor->hide();
    // The close often runs inside the editor's own key or focus handler. Deleting at once would
    // destroy the object whose method is still on the stack, so deletion waits for the event loop.
    editor->deleteLater();
    _text.text_editor = nullptr;
    _text._text_layer_id.clear();
    _text._text_before.reset();

    invalidate();
    refresh_frame();
}

void RasterCanvas::_position_text_editor() {
    _guarded([&] {
        if (!_text.text_editor) return;
        const Layer* layer = _project->layer(_text._text_layer_id);
        if (!layer || !is_text_layer(*layer)) return;

        // The left factor applies first: layer to canvas, then canvas to widget. A rotated box
        // gives a slanted polygon, and its upright bounding rectangle is what the editor covers.
        const QTransform to_widget =
            _project->effective_layer_qtransform(layer->id, _project->current_frame) * canvas_transform();
        const QRectF bounds = to_widget.map(_text_geometry(*layer).polygon).boundingRect();
        QRectF shrunk = bounds.adjusted(2.0, 2.0, -2.0, -2.0);
        // A box of 4 pixels or less in width or height is used up by the inset; it shrinks to a
        // point at its centre and gets the minimum size below.
        if (!shrunk.isValid()) shrunk = QRectF(bounds.center(), QSizeF(0.0, 0.0));
        const QRect whole = shrunk.toAlignedRect();
        const QRect inner = rect().adjusted(4, 4, -4, -4);
        QRect geometry = whole.intersected(inner);
        if (geometry.isEmpty()) {
            // A box outside the view: the smallest editor waits at the nearest
            // place inside it.
            const int left =
                std::clamp(whole.left(), inner.left(), std::max(inner.left(), inner.right() + 1 - MIN_EDITOR_WIDTH));
            // The inner maximum keeps the upper limit from falling below the lower one, which
            // std::clamp requires. In a widget 600 high the inner area ends at 596, so the top is
            // at most 564.
            const int top =
                std::clamp(whole.top(), inner.top(), std::max(inner.top(), inner.bottom() + 1 - MIN_EDITOR_HEIGHT));
            geometry = QRect(left, top, 0, 0);
        }
        if (geometry.width() < MIN_EDITOR_WIDTH || geometry.height() < MIN_EDITOR_HEIGHT) {
            // Only the size changes, so a small editor grows to the right and downwards from its
            // top-left corner.
            geometry.setSize(QSize(std::max(MIN_EDITOR_WIDTH, geometry.width()),
                                   std::max(MIN_EDITOR_HEIGHT, geometry.height())));
        }
        _text.text_editor->setGeometry(geometry);
    });
}

// ---- Overlay -----------------------------------------------------------------

void RasterCanvas::_draw_text_overlay(QPainter& painter) {
    if (_tool_mode != QLatin1String("text")) return;
    const Layer& layer = _project->active_layer();
    if (!is_text_layer(layer)) return;

    // Dividing by the view scale keeps line and handle sizes constant on screen: at scale 2 the
    // pen is 0.5 wide and the radius 2.5, drawn as 1 and 5 pixels. This needs a painter that
    // already carries the view mapping.
    const double s = std::max(0.02, view_scale());
    const double w = 1.0 / s;
    const double radius = 5.0 / s;
    const QColor frame_color(0x2A, 0xC7, 0xDE);
    const TextGeometry geometry = _text_geometry(layer);

    painter.save();
    QPen pen(frame_color, w);
    pen.setStyle(Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(geometry.polygon);
    if (geometry.polygon.size() >= 2) {
        // The first two polygon points are the ends of the top edge, so the line to the rotation
        // handle starts at its middle even when the box is rotated.
        const QPointF top_middle = (geometry.polygon.at(0) + geometry.polygon.at(1)) / 2.0;
        painter.drawLine(top_middle, geometry.rotation_handle);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(frame_color);
    painter.drawEllipse(geometry.scale_handle, radius, radius);
    painter.setBrush(QColor(0xF0, 0xC8, 0x4F));
    painter.drawEllipse(geometry.rotation_handle, radius, radius);
    painter.restore();
}

}  // namespace ov

#include "raster_canvas_text.moc"
