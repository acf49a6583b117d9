// The secondary reference window and its timeline glue.

#include <QSettings>

#include "core/playback/playback_controller.h"
#include "core/timeline/timeline_engine.h"
#include "ui/main_window/main_window.h"
#include "ui/reference_window/secondary_reference_window.h"

namespace ov {

// Ties a second reference window to the main timeline in both directions. Its signals ask the main
// window to change frame, scrub or toggle playback, and the sync methods push the project's range,
// rate, frame and playing state back to it. Scrub requests are checked against the playback
// controller's scrubbing state, so a start or an end that does not fit is ignored. The settings
// must exist before the window is built, while the project, engine and playback controller are
// tested at each use.
void MainWindow::_build_secondary_reference_window() {
    auto* window = new SecondaryReferenceWindow(*settings, this);
    secondary_reference_window = window;
    // The seam is looked up at each call instead of being stored. The written return type matters:
    // without it the lambda would try to return a copy.
    window->set_dialogs([this]() -> DialogSeam& { return dialogs(); });
    connect(window, &SecondaryReferenceWindow::status_changed, this,
            [this](const QString& text) { _guarded("Show the status", [&] { _status(text); }); });
    connect(window, &SecondaryReferenceWindow::frame_requested, this,
            &MainWindow::_secondary_reference_frame_requested);
    connect(window, &SecondaryReferenceWindow::scrub_started, this, &MainWindow::_begin_secondary_reference_scrub);
    connect(window, &SecondaryReferenceWindow::scrub_finished, this, &MainWindow::_end_secondary_reference_scrub);
    // The controller is tested when the button is pressed, so the connection can be made before
    // there is one.
    connect(window, &SecondaryReferenceWindow::playback_toggle_requested, this, [this] {
        _guarded("Play or stop", [this] {
            if (playback) playback->toggle();
        });
    });
    // Gives the new window the present range and frame at once; without a project it does nothing.
    _sync_secondary_reference_timeline(true);
}

// Following counts as active only while the window is on screen and has a file path.
bool MainWindow::_secondary_reference_sync_active() const {
    return secondary_reference_window && secondary_reference_window->isVisible() &&
           !secondary_reference_window->_current_path.isEmpty();
}

// The range, rate and playing state are sent on each call; force_seek adds a forced jump to the
// project's current frame.
void MainWindow::_sync_secondary_reference_timeline(bool force_seek) {
    if (!secondary_reference_window || !project) return;
    _guarded("Follow the timeline in the secondary reference", [&] {
        const bool playing = playback && playback->playing();
        secondary_reference_window->configure_timeline(project->frame_start, project->frame_end, project->fps,
                                                       project->current_frame, playing);
        if (force_seek) secondary_reference_window->sync_from_main_frame(project->current_frame, true);
    });
}

void MainWindow::_secondary_reference_frame_requested(int frame) {
    _guarded("Go to the reference frame", [&] {
        // The timeline moves first. Playback is told only during a scrub, so a single step outside
        // one changes just the timeline frame.
        if (timeline_engine) timeline_engine->set_frame(frame);
        if (playback && playback->scrubbing()) playback->scrub_to_frame(frame);
    });
}

void MainWindow::_begin_secondary_reference_scrub() {
    _guarded("Start scrubbing", [&] {
        // A scrub already under way is left alone, so a second start does not begin another one.
        if (playback && !playback->scrubbing()) _begin_timeline_scrub();
    });
}

void MainWindow::_end_secondary_reference_scrub() {
    _guarded("End scrubbing", [&] {
        if (playback && playback->scrubbing()) _end_timeline_scrub();
    });
}

void MainWindow::_show_secondary_reference_window() {
    _guarded("Show the secondary reference", [&] {
        if (!secondary_reference_window) return;
        // Synchronised before it is shown, so the window does not first appear on an old frame.
        _sync_secondary_reference_timeline(true);
        secondary_reference_window->show_reference_window(false);
    });
}

void MainWindow::_add_secondary_reference() {
    _guarded("Add a secondary reference", [&] {
        if (!secondary_reference_window) return;
        // Takes the same steps as _show_secondary_reference_window; only the argument to
        // show_reference_window differs.
        _sync_secondary_reference_timeline(true);
        secondary_reference_window->show_reference_window(true);
    });
}

// Takes the frame from the caller and leaves the range and rate as they are, which makes it
// lighter than the full timeline sync.
void MainWindow::_seek_secondary_reference(int frame, bool force) {
    if (!secondary_reference_window) return;
    _guarded("Follow the frame in the secondary reference",
             [&] { secondary_reference_window->sync_from_main_frame(frame, force); });
}

void MainWindow::_secondary_reference_playback_state(bool playing) {
    if (!secondary_reference_window) return;
    _guarded("Follow the playback in the secondary reference",
             [&] { secondary_reference_window->sync_from_main_playback(playing); });
}

}  // namespace ov
