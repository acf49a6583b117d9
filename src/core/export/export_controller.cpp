#include "core/export/export_controller.h"

#include "core/export/ffmpeg_discovery.h"

namespace ov {

ExportController::ExportController(QWidget* parent, RasterProject* project)
    : _parent(parent), _project(project) {}

void ExportController::set_project(RasterProject* project) { _project = project; }

void ExportController::set_ffmpeg_path(const QString& path) {
    ffmpeg_path = find_ffmpeg(path);
    _available_encoders.reset();
    _preferred_encoder.clear();
}

void ExportController::set_gpu_media_acceleration(bool enabled) {
    gpu_media_acceleration = enabled;
    _preferred_encoder.clear();
}

void ExportController::refuse(const QString& operation) {
    _last_outcome = {false, QStringLiteral("%1 is not available yet.").arg(operation)};
}

void ExportController::current_png() { refuse(QStringLiteral("PNG export")); }
void ExportController::advanced_still() { refuse(QStringLiteral("Still image export")); }
void ExportController::active_layer_still() { refuse(QStringLiteral("Active layer export")); }
void ExportController::visible_layers_png() { refuse(QStringLiteral("Visible layers export")); }
void ExportController::png_sequence() { refuse(QStringLiteral("PNG sequence export")); }
void ExportController::mp4() { refuse(QStringLiteral("MP4 export")); }
void ExportController::gif() { refuse(QStringLiteral("GIF export")); }
void ExportController::lottie_json() { refuse(QStringLiteral("Lottie JSON export")); }
void ExportController::webgl_html5() { refuse(QStringLiteral("WebGL HTML5 export")); }

int ExportController::import_image_sequence() {
    refuse(QStringLiteral("Image sequence import"));
    return 0;
}

int ExportController::import_movie() {
    refuse(QStringLiteral("Movie import"));
    return 0;
}

}  // namespace ov
