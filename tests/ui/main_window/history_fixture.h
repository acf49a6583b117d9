/*
 * Gives history tests a window they can drive and a text form of the scene in which two states are
 * equal when their strings are. The fixture installs the fake dialogs, loads a small project and
 * fixes the brush, and its stroke helper draws through the canvas with a clock moved by hand. A
 * test typically takes a fingerprint, performs an edit, calls undo or redo and compares again. On
 * teardown the window goes before the application context.
 */
#pragma once
// A never-shown workspace window over a small scene, with the process-level
// boxes answered by a fake, and a fingerprint of the whole scene to compare
// states before an edit, after its undo and after its redo.

#include <QAction>
#include <QCryptographicHash>
#include <QLabel>
#include <QSignalSpy>
#include <QStatusBar>
#include <algorithm>
#include <sstream>
#include <string>

#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "core/monotonic_clock.h"
#include "core/tablet/tablet_sample.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/app_context.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {

// Converts to one format first, so equal pictures stored in different 32-bit formats digest alike,
// while 8-bit grey images keep their single byte per pixel. The size is part of the result because
// the hash alone cannot tell a 2x8 image from an 8x2 one with the same bytes.
inline std::string pixels_digest(const QImage& image) {
    if (image.isNull()) return "null";
    const QImage argb = image.convertToFormat(
        image.format() == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8 : QImage::Format_ARGB32_Premultiplied);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < argb.height(); ++y) {
        // Hashes row by row, leaving out the padding Qt adds to align rows to four bytes: a grey
        // row 30 pixels wide takes 32 bytes, and the last two have no defined value.
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(argb.constScanLine(y)), argb.width() * (argb.depth() / 8)));
    }
    return std::to_string(argb.width()) + "x" + std::to_string(argb.height()) + ":" +
           hash.result().toHex().left(12).toStdString();
}

// One line per part of the scene: timing, records, keys with the decoded
// pixels of each key and its visible off-canvas tiles, masks, tracks, loops.
inline std::string scene_fingerprint(RasterProject& project) {
    // Callers may pick lines by their first word, as with "track " and "loop ", so those prefixes
    // are part of the format. Key and mask lines are indented and belong to the layer line above
    // them.
    std::ostringstream out;
    out << "size " << project.width << "x" << project.height << " fps " << project.fps << " range "
        << project.frame_start << "-" << project.frame_end << " play " << project.playback_start << "-"
        << project.playback_end << " frame " << project.current_frame << " mode " << project.playback_mode.toStdString()
        << "\n";
    out << "background " << project.background_color.toStdString() << " " << project.transparent_background
        << " palette " << project.project_palette.join(',').toStdString() << "\n";
    out << "active " << project.active_layer_id.toStdString() << " group " << project.active_group_id.toStdString()
        << "\n";
    for (const auto& group : project.groups) out << "group " << group->to_json().dump() << "\n";
    for (const auto& layer : project.layers) {
        out << "layer " << layer->to_json().dump() << "\n";
        // A layer of another type contributes its record line and nothing more.
        if (layer->layer_type != QStringLiteral("raster")) continue;
        for (int frame : project._sorted_layer_keys(layer->id)) {
            out << "  key " << frame << " " << pixels_digest(*project.decode(frame, layer->id));
            for (const OffCanvasKey& key : project._offcanvas_keys_for_frame_layer(frame, layer->id)) {
                ImageHandle tile = project.decode_offcanvas_tile(frame, layer->id, key.tile_x, key.tile_y);
                // A tile that is missing or fully transparent is left out, so two scenes that look
                // the same do not differ over an empty stored tile.
                if (tile && image_has_visible_alpha(*tile)) {
                    out << " tile(" << key.tile_x << "," << key.tile_y << ")=" << pixels_digest(*tile);
                }
            }
            out << "\n";
        }
        if (project.has_layer_mask(layer->id)) {
            out << "  mask " << pixels_digest(project.layer_mask(layer->id)) << "\n";
        }
    }
    out << "camera " << project.camera_interpolation.toStdString();
    for (const auto& [frame, state] : project.camera_keys) out << " " << frame << state.to_json().dump();
    out << "\n";
    // Layer and group tracks share one line format and are told apart by their id.
    for (const auto* tracks : {&project.layer_transform_keys, &project.group_transform_keys}) {
        for (const auto& [id, track] : *tracks) {
            out << "track " << id.toStdString();
            for (const auto& [frame, state] : track) out << " " << frame << state.to_json().dump();
            out << "\n";
        }
    }
    for (const auto& [key, loop] : project.animation_loops) out << "loop " << key.toStdString() << loop.dump() << "\n";
    return out.str();
}

class HistoryWindowTest : public MainWindowTest {
public:
    void SetUp() override {
        auto fake = std::make_unique<FakeDialogSeam>();
        // Kept before ownership moves to the context, so tests can still reach the fake. It must
        // not be used after TearDown.
        boxes = fake.get();
        AppContext::instance().set_dialog_seam(std::move(fake));
        // The header strip's read-out and play action, where it is not built yet.
        if (!window().frame_label) window().frame_label = new QLabel(&window());
        if (!window().play_action) window().play_action = new QAction(QStringLiteral("Play"), &window());
        window()._replace_project(std::make_unique<RasterProject>(192, 128));
        w().canvas->brush.set_preset(QStringLiteral("Round Brush"));
        w().canvas->brush.set_size(8);
        w().canvas->brush.set_color(QColor(200, 30, 30));
        // No context object is given, so the connection lasts as long as the canvas. TearDown
        // destroys the window while this fixture and its list still exist.
        QObject::connect(w().canvas, &RasterCanvas::status_changed, [this](const QString& text) { statuses << text; });
    }
    void TearDown() override {
        // The window goes first, while the context it may still consult is in place.
        _window.reset();
        AppContext::instance().reset();
    }

    MainWindow& w() { return window(); }
    // Looked up anew on each call, because replacing the project leaves earlier references
    // dangling.
    RasterProject& scene() { return *w().project; }
    QString fingerprint() { return QString::fromStdString(scene_fingerprint(scene())); }
    // Empty when the window has no status bar.
    QString status() { return w()._status_bar ? w()._status_bar->currentMessage() : QString(); }

    // A freehand stroke through the canvas's own entry points, on the active
    // layer at the current frame.
    void stroke(QPointF from, QPointF to, int moves = 8) {
        RasterCanvas& canvas = *w().canvas;
        canvas._begin_draw(from, mouse_sample());
        // Starts at 1 because the stroke already began at the first point. From (0,0) to (80,40)
        // in 8 moves, the first lands on (10,5) and the last exactly on the end. The cast avoids
        // integer division, which would hold the pen at the start until the final move.
        for (int i = 1; i <= moves; ++i) {
            clock.advance(1.0 / 120);
            canvas._continue_draw(from + (to - from) * (double(i) / moves), mouse_sample());
        }
        canvas._finish_draw();
    }

    ManualClock clock;
    FakeDialogSeam* boxes = nullptr;
    // Messages sent by the canvas, in order; status() reads the window's status bar instead.
    QStringList statuses;
};

}  // namespace ov::test
