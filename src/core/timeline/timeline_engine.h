#pragma once
// The controller between the timeline widgets and one scene: the current
// frame, the selected frames and a clipboard of keys, with the key and timing
// edits of the active layer.

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "core/layers/raster_project.h"

namespace ov {

// (ok, reason): on refusal `reason` is the user text.
struct TimelineEditResult {
    bool ok = false;
    QString reason;
};

// Signals are emitted synchronously after every change to the scene, so a
// slot may call back into the engine. The engine does not own its scene.
class TimelineEngine : public QObject {
    Q_OBJECT

public:
    // Selects the scene's current frame; emits nothing.
    explicit TimelineEngine(RasterProject* project, QObject* parent = nullptr);

    RasterProject* project() const { return _project; }
    // Ascending, distinct, never empty.
    const QList<int>& selected_frames() const { return _selected_frames; }
    const KeyClipboard& clipboard() const { return _clipboard; }

    // Selects the new scene's current frame and empties the clipboard.
    void set_project(RasterProject* project);
    // Limits the frame to the frame range. Unless `interactive` (scrubbing),
    // caches are maintained around the new frame.
    void set_frame(int frame, bool interactive = false);
    // Limited to the frame range, sorted and distinct; empty means the current frame.
    void set_selection(const QList<int>& frames);
    void set_frame_range(int start, int end);
    void set_timeline_length(int length);
    void set_playback_range(int start, int end);

    // The methods below act on the active layer; those that need a raster
    // layer do nothing on a text layer.
    void delete_key();
    // True when the clipboard now holds keys; a selection without keys empties it.
    bool copy_selected();
    QList<int> paste_at_current();
    // The clipboard changes only when the keys were deleted.
    bool cut_selected();
    QList<int> move_selected(int delta);
    QList<int> retime_selected(double scale, bool ripple = false, bool snapping = true,
                               std::optional<int> pivot = std::nullopt);
    bool extend_selected_hold(int end_frame);
    // One held frame after the anchor (the current frame when absent).
    std::optional<int> add_exposure_frame(std::optional<int> after_frame = std::nullopt);
    TimelineEditResult remove_exposure_frame(std::optional<int> frame = std::nullopt);
    // One blank key after the anchor, later keys moving one frame right.
    std::optional<int> insert_blank_inbetween(std::optional<int> after_frame = std::nullopt);
    // Takes out one blank or held frame, later keys moving one frame left.
    TimelineEditResult remove_inbetween(std::optional<int> frame = std::nullopt);

Q_SIGNALS:
    void frame_changed(int frame);
    void keys_changed();
    void range_changed();
    void selection_changed(const QList<int>& frames);

private:
    // Null when the active layer is not a raster layer.
    Layer* _raster_active_layer();
    std::vector<int> _selection_vector() const;
    // Sets the current frame without a signal; gives whether it changed.
    bool _apply_frame(int frame, bool interactive);
    // Selection, playhead and signals after keys moved or were retimed.
    void _after_key_move(int frame_before, const std::vector<int>& frames);
    // Playhead, selection and signals after an exposure edit.
    void _after_exposure_edit(int frame_before, int frame);

    RasterProject* _project;
    QList<int> _selected_frames;
    KeyClipboard _clipboard;
};

}  // namespace ov
