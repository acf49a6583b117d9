// The animated GIF export: one palette for the whole range, error diffusion,
// looping without end, written through a hidden partial file so that an
// existing GIF changes only when a new one is complete.

#include <QFileInfo>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_media_files.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"

namespace ov {

// Asks for a target, then has _export_gif_file build the animation and swap it into place. The
// scene is prepared and FFmpeg settled before the save dialog opens, so the later lookup in
// _export_gif_file never asks the user again. Failures travel back as text, and only gif() turns
// them into a box.
void ExportController::gif() {
    if (!_begin_export_command(QStringLiteral("GIF export requires FFmpeg."))) return;
    const QString title = QString::fromLatin1(APP_NAME);
    QString path =
        dialogs().save_file_name(_parent, QStringLiteral("Export Animated GIF"), QStringLiteral("Ombrevale2D.gif"),
                                 QStringLiteral("Animated GIF (*.gif)"), nullptr);
    if (path.isEmpty()) return;
    path = with_suffix_appended(path, QStringLiteral(".gif"));
    const auto [ok, detail] = _export_gif_file(path);
    // A cancel is recognised by this exact text, so rewording it in _stream_frames_to_ffmpeg would
    // make a cancel open the failure box.
    if (!ok && detail != QLatin1String("Export cancelled"))
        dialogs().critical(_parent, title, QStringLiteral("GIF export failed.\n\n") + detail);
}

std::pair<bool, QString> ExportController::_export_gif_file(const QString& output_path) {
    const QString program = _ffmpeg(false);
    if (program.isEmpty()) return {false, QStringLiteral("GIF export requires FFmpeg.")};
    if (!_project) return {false, QStringLiteral("FFmpeg export failed")};
    const QString destination = absolute_media_path(output_path);
    const QString partial = _partial_path(destination, QStringLiteral(".gif"));
    const PartialFileGuard guard(partial);
    // palettegen delivers its palette only after the last frame, hence the split: one copy feeds
    // the statistics while the other is held back for paletteuse, so long ranges need more memory.
    const QStringList command =
        _raw_pipe_command(program)
        << QStringLiteral("-filter_complex")
        << QStringLiteral("[0:v]split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=sierra2_4a")
        << QStringLiteral("-loop") << QStringLiteral("0") << partial;
    const auto [fed, detail] = _stream_frames_to_ffmpeg(command, QStringLiteral("Exporting animated GIF"));
    if (!fed) return {false, detail};
    // Exit status 0 alone does not prove that a file was written.
    if (!QFileInfo(partial).isFile()) return {false, QStringLiteral("FFmpeg did not create the GIF file")};
    if (const QString error = replace_file(partial, destination); !error.isEmpty()) return {false, error};
    return {true, QString()};
}

}  // namespace ov
