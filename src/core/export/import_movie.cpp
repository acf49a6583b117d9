// Movie import: the program, the movie, the frame budget and the filter
// graph, the hardware decode decision, then the PNG stream path with the raw
// RGBA path behind it.

#include <algorithm>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_capabilities.h"
#include "core/media_accel/media_process.h"

namespace ov {

// Returns the number of frames stored; 0 also covers a closed dialog, no room and a cancel before
// the first frame.
int ExportController::import_movie() {
    _last_outcome = {};
    if (!_project) return 0;
    RasterProject& scene = *_project;
    const QString program = _ffmpeg(true);
    if (program.isEmpty()) {
        dialogs().information(_parent, QString::fromUtf8(APP_NAME), QStringLiteral("Movie import requires FFmpeg."));
        return 0;
    }
    const QString chosen = dialogs().open_file_name(
        _parent, QStringLiteral("Import Movie"), QString(),
        QStringLiteral("Movies (*.mp4 *.mov *.avi *.mkv *.webm *.wmv *.m4v *.mpeg *.mpg)"), nullptr);
    if (chosen.isEmpty()) return 0;
    const QString movie = absolute_media_path(chosen);
    // Both ends count: with a limit of 100 and current frame 98, three frames fit (98, 99, 100).
    // Past the limit the result is clamped to 0.
    const int budget = std::max(0, MAX_FRAMES - scene.current_frame + 1);
    if (budget == 0) return 0;
    // The fps step resamples the movie to the project's rate, one movie frame per project frame.
    // The fit step gives every frame the canvas size, which the raw path needs to cut its stream
    // into frames.
    const QString filter =
        QStringLiteral("fps=%1,").arg(std::max(1, scene.fps)) + _fit_to_project_filter(scene.width, scene.height);
    const bool hardware = gpu_media_acceleration && gpu_decode_works(program, movie, filter);

    const int start = scene.current_frame;
    // Must be read before any frame is stored, since stored frames make the project count as drawn
    // on.
    const bool blank = _project_is_blank();
    const QString layer_id = _raster_import_layer();

    QStringList input{program, QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};
    // An input option, so it has to come before -i.
    if (hardware) input << QStringLiteral("-hwaccel") << QStringLiteral("auto");
    input << QStringLiteral("-threads") << QStringLiteral("0") << QStringLiteral("-i") << movie << QStringLiteral("-vf")
          << filter << QStringLiteral("-frames:v") << QString::number(budget);

    const QStringList png_command =
        input + QStringList{QStringLiteral("-f"),    QStringLiteral("image2pipe"),         QStringLiteral("-vcodec"),
                            QStringLiteral("png"),   QStringLiteral("-compression_level"), QStringLiteral("1"),
                            QStringLiteral("pipe:1")};
    const StreamResult streamed = _store_ffmpeg_png_stream(png_command, start, layer_id, budget,
                                                           QStringLiteral("Importing movie frames..."), false);
    if (streamed.count > 0) {
        // The end is inclusive: 3 frames from frame 5 end at 7. Frames stored before a cancel are
        // kept this way too.
        _finish_frame_import(layer_id, start, start + streamed.count - 1, blank);
        return streamed.count;
    }
    // Without this exit, a cancel before the first frame would start the whole import again on the
    // raw path.
    if (streamed.cancelled) return 0;

    const QStringList raw_command =
        input + QStringList{QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                            QStringLiteral("rgba"), QStringLiteral("pipe:1")};
    return _import_movie_raw(raw_command, start, layer_id, budget, blank);
}

}  // namespace ov
