// The pose and shape library's actions: saving poses and shapes from the
// scene, applying them, and importing and exporting the user library.

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

#include "core/animation/animation.h"
#include "core/brushes/tile_undo.h"
#include "core/canvas/raster_canvas.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/numeric.h"
#include "core/runtime_health/crash_log.h"
#include "core/user_library/user_library_store.h"
#include "ui/asset_library_panel/pose_shape_library_panel.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"
#include "ui/timeline_ui/timeline_widget.h"

namespace ov {

namespace {

// Moves poses and shapes between the open project and the library store held by the pose and shape
// panel. Saving reads the active layer, a group or the camera at the current frame, and applying
// writes back a transform key or pixels at the current frame. A saved shape carries its canvas
// size and position as metadata, which the placement code later reads to find its spot on a canvas
// of another size. Applying a shape goes from the record to a target layer, a placement rectangle,
// a scaled picture and then the painting step, which pushes its own undo step. Results go to the
// status text, while store failures are shown in dialogs.
const QString RASTER_TYPE = QStringLiteral("raster");
const QString LIBRARY_EXTENSION = QStringLiteral("ovlib");
const QString SHAPE_UNAVAILABLE = QStringLiteral("The saved shape asset is unavailable");
// Keeps the warning dialog short: with 11 failed files it lists 8 and ends with "And 3 more
// file(s)".
constexpr int MAX_IMPORT_FAILURES_LISTED = 8;
constexpr int MAX_SYMBOL_LAYER_NAME = 64;
// The bundle's own picture limits bound a placement read from a record.
constexpr double MAX_PLACEMENT_SIDE = 32768.0;
// Equal to 8192 x 8192. It is tested along with the side limit, so 32768 x 2048 just passes while
// 32768 x 4096 fails although both sides are allowed.
constexpr std::int64_t MAX_PLACEMENT_AREA = 67108864;
constexpr double MAX_PLACEMENT_OFFSET = 1073741824.0;  // 2^30

QString app_name() { return QString::fromUtf8(APP_NAME); }

QString error_text(const std::exception& error) { return QString::fromUtf8(error.what()); }

// A placement number of a record. Missing: absent, no number or not finite;
// 0, empty text and null read as `empty`.
enum class Placement { Missing, Empty, Number };
// `number` is meaningful only when the result is Number; a missing key, a falsy value or a failed
// conversion leaves it as the caller set it. The falsy test comes before the conversion, so null
// and empty text count as Empty and not as Missing.
Placement placement_value(const Json& record, const char* key, double& number) {
    const Json* value = json_find(record, key);
    if (!value) return Placement::Missing;
    if (json_is_falsy(*value)) return Placement::Empty;
    try {
        number = json_number(*value);
    } catch (const InvalidValueError&) {
        return Placement::Missing;
    }
    // Infinity and NaN stop here, so the later floor, clamp and integer casts work on finite
    // numbers only.
    if (!std::isfinite(number)) return Placement::Missing;
    return number == 0.0 ? Placement::Empty : Placement::Number;
}

// The number when it is one, else nullopt (missing, 0 or empty alike).
std::optional<double> placement_number(const Json& record, const char* key) {
    // Merging Missing and Empty suits sizes, where 0 is no usable value and the next fallback
    // should be tried. Positions need the distinction and call placement_value directly.
    double number = 0.0;
    if (placement_value(record, key, number) != Placement::Number) return std::nullopt;
    return number;
}

// The clamp has to precede the narrowing to int. An offset of 2^30 plus the largest side of 32768
// still lies below 2^31, so the far edges of the resulting QRect cannot overflow.
int held_offset(double value) {
    return round_half_even(std::clamp(value, -MAX_PLACEMENT_OFFSET, MAX_PLACEMENT_OFFSET));
}

// Decides whether applying an item makes a new layer or paints on the active one. The builtin flag
// is required first, so a user item never counts, even with a matching category. Categories match
// by prefix, and the shape key is consulted only when none of them fits.
bool is_symbol_item(const Json& record) {
    if (!json_flag_or(record, "builtin", false)) return false;
    const QString category = json_text_or(record, "category", QString());
    for (const char* prefix : {"builtin_comic", "builtin_speech", "builtin_action", "builtin_emotion", "builtin_manga"}) {
        if (category.startsWith(QLatin1String(prefix))) return true;
    }
    return json_text_or(record, "shapeKey", QString()).startsWith(QLatin1String("comic_"));
}

// True when the one-bit alpha mask of `image` has a set pixel.
bool has_visible_pixel(const QImage& image) {
    // In MonoLSB the leftmost pixel is the lowest bit of its byte, which the mask for the last
    // partial byte relies on.
    const QImage mask = image.createAlphaMask().convertToFormat(QImage::Format_MonoLSB);
    const int whole = mask.width() / 8;
    const int rest = mask.width() % 8;
    // Selects the used bits of the last byte, so padding bits are not taken for pixels. A width of
    // 13 gives one whole byte, a rest of 5 and a tail of 31 (binary 11111). With a rest of 0 that
    // byte is not read, as it would lie past the row's pixels.
    const uchar tail = static_cast<uchar>((1u << rest) - 1u);
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int i = 0; i < whole; ++i)
            if (row[i]) return true;
        if (rest && (row[whole] & tail)) return true;
    }
    return false;
}

// Where a record's shape goes on the canvas; nullopt when its size is
// beyond the bundle's picture limits.
std::optional<QRect> library_shape_placement(const Json& record, QSize image_size, QSize canvas_size) {
    // Metadata that is absent or not an object is treated as empty, so every lookup below falls
    // through to its default.
    const Json* found = json_find(record, "metadata");
    const Json meta = found && found->is_object() ? *found : Json::object();
    auto side = [&](const char* saved, const char* plain, int fallback) -> std::optional<double> {
        // The saved size in the metadata wins, then the record's own size, then the picture's.
        // Zero or unreadable values are passed over. The chosen value is rounded down and held to
        // at least 1: 120.9 becomes 120, while 0.4 and -5 become 1. The upper limit is checked
        // before the cast to int.
        const double value = placement_number(meta, saved).value_or(
            placement_number(record, plain).value_or(static_cast<double>(fallback)));
        if (value > MAX_PLACEMENT_SIDE) return std::nullopt;
        return std::max(1.0, std::floor(value));
    };
    const std::optional<double> w = side("savedWidth", "width", image_size.width());
    const std::optional<double> h = side("savedHeight", "height", image_size.height());
    if (!w || !h) return std::nullopt;
    const int width = static_cast<int>(*w);
    const int height = static_cast<int>(*h);
    // The product is taken in 64 bits, so the comparison does not depend on the range of int.
    if (static_cast<std::int64_t>(width) * height > MAX_PLACEMENT_AREA) return std::nullopt;

    auto source_side = [&](const char* key, int canvas) {
        // A missing source size is taken to be the current canvas size, which leads to the
        // unscaled branch below when both sides are missing.
        const double value = placement_number(meta, key).value_or(static_cast<double>(canvas));
        return std::clamp(std::floor(value), 1.0, MAX_PLACEMENT_OFFSET);
    };
    const double source_w = source_side("sourceWidth", canvas_size.width());
    const double source_h = source_side("sourceHeight", canvas_size.height());
    // A missing position centres the shape in its source: a side of 300 in a source of 1920 starts
    // at 810. A stored 0 is a real position at the left or top edge, so Empty must give 0 and not
    // the centre.
    auto source_pos = [&](const char* key, double source, int size) {
        double number = 0.0;
        switch (placement_value(meta, key, number)) {
            case Placement::Missing:
                return std::floor((source - size) / 2.0);
            case Placement::Empty:
                return 0.0;
            case Placement::Number:
                break;
        }
        return number;
    };
    const double source_x = source_pos("sourceX", source_w, width);
    const double source_y = source_pos("sourceY", source_h, height);
    // On a canvas of the same size the saved position is used directly, with no trip through the
    // scaling arithmetic that could shift it by rounding.
    if (source_w == canvas_size.width() && source_h == canvas_size.height()) {
        return QRect(held_offset(source_x), held_offset(source_y), width, height);
    }
    // The centre keeps its relative place while the shape keeps its pixel size. A shape 200 wide
    // at x = 100 in a source 1000 wide has its centre at 200, or 20 percent; on a canvas 2000 wide
    // the centre goes to 400 and x becomes 300.
    const double x = (source_x + width / 2.0) / source_w * canvas_size.width() - width / 2.0;
    const double y = (source_y + height / 2.0) / source_h * canvas_size.height() - height / 2.0;
    return QRect(held_offset(x), held_offset(y), width, height);
}

}  // namespace

QString layer_limit_text() { return QStringLiteral("The project supports a maximum of %1 layers.").arg(MAX_LAYERS); }

// Returns true once the layer exists; the caller then reaches it through project->active_layer().
// The limit is tested before any history is discarded, so a full project is refused without losing
// undo steps.
bool MainWindow::_add_unrecorded_raster_layer() {
    // An open text edit is finished first, before the layers change under it.
    if (canvas) canvas->finish_text_edit();
    if (project->layers.size() >= static_cast<std::size_t>(MAX_LAYERS)) {
        dialogs().information(this, app_name(), layer_limit_text());
        return false;
    }
    // The new layer is not recorded; an older snapshot entry's undo or redo
    // would remove it with everything drawn on it.
    _discard_archive_dependent_history();
    if (!project->add_layer(RASTER_TYPE, std::nullopt, QString())) {
        dialogs().information(this, app_name(), layer_limit_text());
        return false;
    }
    // With no group selected, _library_group_id falls back to the project's active group.
    selected_group_id.clear();
    return true;
}

// Must be called from inside a catch block: the bare throw rethrows the exception being handled to
// learn its type, and with none in flight it would end the program. Both branches write a crash
// record before the dialog opens.
void MainWindow::_report_library_save_failure() {
    QString text;
    try {
        throw;
    } catch (const std::exception& error) {
        append_crash_record(crash_report_for(error));
        text = error_text(error);
    } catch (...) {
        append_crash_record(crash_report_for(std::current_exception()));
        text = QStringLiteral("Unknown error");
    }
    dialogs().critical(this, app_name(), QStringLiteral("The library item could not be saved.\n\n%1").arg(text));
}

void MainWindow::_import_pose_shape_library() {
    _guarded("Import Library Bundle", [&] {
        if (!pose_shape_panel) return;
        const QString path =
            dialogs().open_file_name(this, QStringLiteral("Import Pose & Shape Library"), QString(),
                                     QStringLiteral("Ombrevale Library (*.ovlib *.zip);;All files (*)"), nullptr);
        if (path.isEmpty()) return;
        LibraryBundleCounts counts;
        // Caught here and not left to _guarded, so the user gets a message about the import; the
        // panel is refreshed only after success.
        try {
            counts = pose_shape_panel->store.import_bundle(path);
        } catch (const std::exception& error) {
            dialogs().warning(this, QStringLiteral("Import Library"),
                              QStringLiteral("The library could not be imported safely.\n\n%1").arg(error_text(error)));
            return;
        }
        pose_shape_panel->refresh();
        _status(QStringLiteral("Imported %1 pose(s) and %2 shape(s)").arg(counts.poses).arg(counts.shapes));
    });
}

// Files are imported one by one, and a failure is noted while the loop goes on. One run can
// therefore both report a success count and show a warning.
void MainWindow::_import_library_images() {
    _guarded("Import Shape Images", [&] {
        if (!pose_shape_panel) return;
        const QStringList paths = dialogs().open_file_names(
            this, QStringLiteral("Import PNG and JPG Shapes"), QString(),
            QStringLiteral("Shape Images (*.png *.jpg *.jpeg);;PNG Images (*.png);;JPEG Images (*.jpg *.jpeg)"),
            nullptr);
        if (paths.isEmpty()) return;
        int imported = 0;
        QStringList failures;
        for (const QString& path : paths) {
            try {
                pose_shape_panel->store.import_shape_file(path);
                ++imported;
            } catch (const std::exception& error) {
                failures << QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error_text(error));
            }
        }
        if (imported > 0) {
            // Switches the panel to shapes so that the new items can be seen. findData gives -1
            // when there is no such entry, and the current choice then stays.
            const int shapes = pose_shape_panel->kind->findData(QStringLiteral("shapes"));
            if (shapes >= 0) pose_shape_panel->kind->setCurrentIndex(shapes);
            pose_shape_panel->refresh(true);
            _status(QStringLiteral("Imported %1 custom shape image(s)").arg(imported));
        }
        if (!failures.isEmpty()) {
            QStringList lines = failures.mid(0, MAX_IMPORT_FAILURES_LISTED);
            if (failures.size() > MAX_IMPORT_FAILURES_LISTED) {
                lines << QStringLiteral("And %1 more file(s)").arg(failures.size() - MAX_IMPORT_FAILURES_LISTED);
            }
            dialogs().warning(this, QStringLiteral("Import Shape Images"),
                              QStringLiteral("Some images could not be imported safely.\n\n") + lines.join('\n'));
        }
    });
}

void MainWindow::_export_pose_shape_library() {
    _guarded("Export Library Bundle", [&] {
        if (!pose_shape_panel) return;
        const QString suggested = QDir::home().filePath(QStringLiteral("Ombrevale_Pose_Shape_Library.ovlib"));
        QString path = dialogs().save_file_name(this, QStringLiteral("Export Pose & Shape Library"), suggested,
                                                QStringLiteral("Ombrevale Library (*.ovlib)"), nullptr);
        if (path.isEmpty()) return;
        // Forces the library extension, ignoring case. "lib" becomes "lib.ovlib", and "lib.zip" is
        // cut to "lib." before the extension is added, so the dot is kept. "lib.OVLIB" is left as
        // typed.
        const QString suffix = QFileInfo(path).suffix();
        if (suffix.toLower() != LIBRARY_EXTENSION) {
            path = suffix.isEmpty() ? path + QLatin1Char('.') + LIBRARY_EXTENSION
                                    : path.left(path.size() - suffix.size()) + LIBRARY_EXTENSION;
        }
        LibraryBundleCounts counts;
        try {
            counts = pose_shape_panel->store.export_bundle(path);
        } catch (const std::exception& error) {
            dialogs().warning(this, QStringLiteral("Export Library"),
                              QStringLiteral("The library could not be exported.\n\n%1").arg(error_text(error)));
            return;
        }
        _status(QStringLiteral("Exported %1 pose(s) and %2 shape(s)").arg(counts.poses).arg(counts.shapes));
    });
}

// An empty result means the user cancelled or left only blanks, and callers then stop without
// saving. The fallback merely prefills the dialog; it is not put back if the user clears it.
QString MainWindow::_library_item_name(const QString& supplied, const QString& fallback) {
    const QString name = supplied.trimmed();
    if (!name.isEmpty()) return name;
    const std::optional<QString> typed =
        dialogs().text(this, app_name(), QStringLiteral("Library item name"), QLineEdit::Normal, fallback);
    return typed ? typed->trimmed() : QString();
}

// A remembered selection counts only while the project still has that group; otherwise the active
// group is used. Saving and applying both go through here, so they pick the group by the same
// rule.
QString MainWindow::_library_group_id() {
    if (!selected_group_id.isEmpty() && project->group(selected_group_id)) return selected_group_id;
    const LayerGroup* active = project->active_group();
    return active ? active->id : QString();
}

void MainWindow::_save_library_pose(const QString& name, const QString& target) {
    _guarded("Save Library Pose", [&] {
        if (!pose_shape_panel) return;
        const int frame = project->current_frame;
        const QString chosen = _library_item_name(name, QStringLiteral("Pose %1").arg(frame));
        if (chosen.isEmpty()) return;
        // An empty target means the active layer, and the last branch below also takes its
        // transform for any target other than camera or group.
        const QString kind = target.isEmpty() ? QStringLiteral("layer") : target;
        Json values;
        if (kind == QLatin1String("camera")) {
            values = project->camera_state(frame).to_json();
        } else if (kind == QLatin1String("group")) {
            const QString group_id = _library_group_id();
            if (group_id.isEmpty()) {
                _status(QStringLiteral("Select a group before saving a group pose"));
                return;
            }
            values = project->group_transform_state(group_id, frame).to_json();
        } else {
            values = project->layer_transform_state(project->active_layer().id, frame).to_json();
        }
        try {
            pose_shape_panel->store.save_pose(chosen, kind, values);
        } catch (...) {
            _report_library_save_failure();
            return;
        }
        pose_shape_panel->refresh();
        _status(QStringLiteral("Saved reusable pose: %1").arg(chosen));
    });
}

void MainWindow::_save_library_shape(const QString& name) {
    _guarded("Save Library Shape", [&] {
        if (!pose_shape_panel) return;
        const int frame = project->current_frame;
        const Layer& layer = project->active_layer();
        QImage source;
        // Text layers are rendered at scale 1.0, in project pixels, so the selection and the saved
        // bounds line up with them. Other layers use the picture displayed at this frame.
        if (layer.layer_type == QLatin1String("text")) {
            source = project->render_text_layer(layer, 1.0);
        } else if (const ImageHandle shown = project->display_image(frame, layer.id)) {
            source = *shown;
        }
        if (source.isNull()) {
            _status(QStringLiteral("The active layer has no visible shape at the current frame"));
            return;
        }
        const QPainterPath path = canvas ? canvas->selection_path() : QPainterPath();
        if (path.isEmpty()) {
            _status(QStringLiteral("Select the shape on the active layer before saving"));
            return;
        }
        // The selection is clipped to the canvas and then rounded outwards: a span from 10.2 to
        // 20.7 becomes 10 to 21, so partly covered edge pixels are kept.
        const QRect bounds =
            path.boundingRect().intersected(QRectF(0, 0, project->width, project->height)).toAlignedRect();
        if (bounds.isEmpty()) return;

        QImage cut = source.copy(bounds).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QImage mask(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // The inner block ends the painter before the mask is used as a source. The path is
            // moved by the bounds' corner because the mask starts at 0, 0.
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path.translated(-bounds.topLeft()), Qt::white);
        }
        {
            QPainter painter(&cut);
            // DestinationIn multiplies the cut by the mask's alpha. Pixels outside the selection
            // are cleared, and antialiased edges stay soft: a mask alpha of 128 leaves about half
            // of an opaque pixel.
            painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            painter.drawImage(0, 0, mask);
        }
        // Tested after masking, since the bounding rectangle may hold pixels that the selection
        // itself leaves out.
        if (!has_visible_pixel(cut)) {
            _status(QStringLiteral("The selected area has no visible shape"));
            return;
        }

        const QString layer_name = layer.name;
        const QString chosen =
            _library_item_name(name, layer_name.isEmpty() ? QStringLiteral("Saved Shape") : layer_name);
        if (chosen.isEmpty()) return;
        // These keys are the ones library_shape_placement reads. The position means something only
        // together with the source size, which lets it be rescaled for another canvas.
        Json metadata = Json::object();
        metadata["sourceWidth"] = project->width;
        metadata["sourceHeight"] = project->height;
        metadata["sourceX"] = bounds.x();
        metadata["sourceY"] = bounds.y();
        metadata["savedWidth"] = bounds.width();
        metadata["savedHeight"] = bounds.height();
        metadata["sourceLayer"] = to_std(layer_name);
        try {
            pose_shape_panel->store.save_shape(chosen, cut, metadata);
        } catch (...) {
            _report_library_save_failure();
            return;
        }
        pose_shape_panel->refresh();
        _status(QStringLiteral("Saved reusable shape: %1").arg(chosen));
    });
}

void MainWindow::_apply_library_pose(const Json& payload) {
    _guarded("Apply Library Pose", [&] {
        if (!payload.is_object()) return;
        const QString target = json_text_or(payload, "target", QStringLiteral("layer"));
        const Json* found = json_find(payload, "values");
        const Json values = found ? *found : Json::object();
        const int frame = project->current_frame;
        QString owner;
        if (target == QLatin1String("group")) {
            // The group is settled before the transaction, so having none ends the action with a
            // message and no key written.
            owner = _library_group_id();
            if (owner.isEmpty()) {
                _status(QStringLiteral("Select a group before applying a group pose"));
                return;
            }
        } else if (target == QLatin1String("layer")) {
            owner = project->active_layer().id;
        }
        // Read before the transaction, so that an unreadable value writes nothing.
        if (target == QLatin1String("camera")) {
            const CameraState state = CameraState::from_json(values);
            _timeline_transaction(QStringLiteral("apply pose library item"),
                                  [&] { project->set_camera_key(frame, state); });
        } else {
            const LayerTransformState state = LayerTransformState::from_json(values);
            _timeline_transaction(QStringLiteral("apply pose library item"), [&] {
                if (target == QLatin1String("group")) {
                    project->set_group_transform_key(owner, frame, state);
                } else if (!owner.isEmpty()) {
                    project->set_layer_transform_key(owner, frame, state);
                }
            });
        }
        _refresh_animation();
        _status(QStringLiteral("Applied pose: %1").arg(json_text_or(payload, "name", QStringLiteral("Pose"))));
    });
}

// Returns true when the picture was drawn within the layer's image. The picture must already have
// the size of `placed`, because it is drawn unscaled at the top left corner. On a false return, a
// key made by this call is removed again.
bool MainWindow::_paint_library_shape(const QString& layer_id, const QImage& picture, const QRect& placed) {
    const int frame = project->current_frame;
    // Has to be read before edit_image, which can itself make the key at this frame; afterwards a
    // new key could not be told from an old one.
    const bool created = !project->exact(layer_id, frame);
    ImageHandle target;
    try {
        target = project->edit_image(frame, layer_id, true);
    } catch (const InvalidValueError&) {
        return false;
    } catch (const WrongTypeError&) {
        return false;
    } catch (const PermissionError&) {
        return false;
    }
    // Removes only a key that was absent at the start, so a drawing that already existed at this
    // frame is never cleared.
    auto drop_created_key = [&] {
        if (created && project->exact(layer_id, frame)) project->clear_frame_key(frame, layer_id);
    };
    // A placement can lie partly or wholly off the image. Clipping limits the undo capture and the
    // canvas refresh to pixels that can change.
    const QRect dirty = placed.intersected(target->rect());
    if (dirty.isEmpty()) {
        drop_created_key();
        return false;
    }
    TileUndo recorder(*project, frame, layer_id, target);
    // The old pixels must be captured before painting and finish() called after it, as the undo
    // step is built from both states.
    recorder.capture(dirty);
    {
        QPainter painter(target.get());
        // SourceAtop keeps the alpha already in the layer, so a locked layer takes new colour only
        // where it has paint.
        if (project->active_layer().alpha_locked) painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.drawImage(placed.topLeft(), picture);
    }
    project->mark_dirty(frame, layer_id);
    std::optional<HistoryCommand> step = recorder.finish();
    if (step && step->raster()) {
        // The step is told whether this call made the key, so that the key's creation is recorded
        // along with the pixels.
        RasterStep& raster = *step->raster();
        raster.created_key = created;
        raster.duplicate_held = created;
        raster.held_tiles_copied = false;
        step->label = QStringLiteral("apply shape library item");
        _push_undo(*step);
    } else {
        drop_created_key();
    }

    if (canvas) {
        canvas->invalidate(frame);
        canvas->refresh_region(QRectF(dirty));
    }
    if (timeline_widget) {
        timeline_widget->mark_frame_dirty(frame);
        timeline_widget->update();
    }
    _sync_layers();
    return true;
}

// A symbol gets a new raster layer, while any other shape needs an unlocked active raster layer.
// Target checks come before the picture is fetched, and both routes then share the same placement
// and painting.
void MainWindow::_apply_library_shape(const Json& payload) {
    _guarded("Apply Library Shape", [&] {
        if (!payload.is_object() || !pose_shape_panel) return;
        const bool symbol = is_symbol_item(payload);
        if (symbol) {
            // No message is needed here, as the helper has already shown its own dialog on
            // failure.
            if (!_add_unrecorded_raster_layer()) return;
            Layer& added = project->active_layer();
            const QString name = json_text_or(payload, "name", QString()).trimmed();
            added.name = (name.isEmpty() ? QStringLiteral("Comic Symbol") : name).left(MAX_SYMBOL_LAYER_NAME);
            project->touch_layer(added.id);
        } else {
            const Layer& active = project->active_layer();
            if (active.layer_type != RASTER_TYPE) {
                _status(QStringLiteral("Select a raster layer before applying a saved shape"));
                return;
            }
            if (project->effective_layer_locked(active)) {
                _status(QStringLiteral("Active layer is locked"));
                return;
            }
        }
        const QString layer_id = project->active_layer().id;
        const QString layer_name = project->active_layer().name;
        // A symbol's layer has already been added when one of these exits is taken, so the layer
        // list must be synced even though nothing was painted. Empty text leaves the status as it
        // is.
        auto stop = [&](const QString& text) {
            if (symbol) _sync_layers();
            if (!text.isEmpty()) _status(text);
        };

        const QImage image = pose_shape_panel->store.shape_image(payload);
        if (image.isNull()) return stop(SHAPE_UNAVAILABLE);
        const std::optional<QRect> placed =
            library_shape_placement(payload, image.size(), QSize(project->width, project->height));
        if (!placed) return stop(SHAPE_UNAVAILABLE);
        // The aspect ratio is ignored so that the result has exactly the placed size, which the
        // painting step relies on. A picture that already fits is used without resampling.
        const QImage picture = image.size() == placed->size() ? image
                                                              : image.scaled(placed->size(), Qt::IgnoreAspectRatio,
                                                                             Qt::SmoothTransformation);

        if (!_paint_library_shape(layer_id, picture, *placed)) return stop({});
        _status(symbol ? QStringLiteral("Inserted comic symbol layer: %1").arg(layer_name)
                       : QStringLiteral("Applied shape to selected layer: %1").arg(layer_name));
    });
}

}  // namespace ov
