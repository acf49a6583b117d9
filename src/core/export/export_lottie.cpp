// The Lottie JSON export: every frame of the range an image layer shown for
// one frame, every distinct picture embedded once as a PNG asset.

#include <QFileInfo>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_media_files.h"
#include "core/export/export_web_files.h"
#include "core/json_util.h"
#include "core/layers/raster_project.h"
#include "core/media_accel/media_process.h"

namespace ov {

namespace {

// Stand-ins the payloads replace in the compact text.
const QByteArray ASSETS_MARKER = QByteArrayLiteral("\"@ombrevale-assets@\"");
// The quotes are part of both markers, so splitting at one removes the whole JSON string value.
// The text put in its place brings its own brackets or quotes.
const QByteArray PAYLOAD_MARKER = QByteArrayLiteral("\"@ombrevale-payload@\"");

// Wraps a constant in the form Lottie uses for properties that could be animated: 100 becomes
// {"a":0,"k":100}, where a zero "a" means there are no keyframes.
Json animated_value(Json value) { return Json{{"a", 0}, {"k", std::move(value)}}; }

}  // namespace

void ExportController::lottie_json() {
    _run_web_export_command({QStringLiteral("Export Lottie JSON"),
                             QStringLiteral("Ombrevale2D_Lottie.json"),
                             QStringLiteral("Lottie JSON (*.json)"),
                             {QStringLiteral(".json")},
                             QStringLiteral("Lottie export failed."),
                             QStringLiteral("Lottie JSON exported: %1"),
                             &ExportController::_export_lottie_file});
}

// The builder runs after all frames have been collected. An empty result means the user cancelled;
// a pair with false carries the error text.
std::optional<std::pair<bool, QString>> ExportController::_export_lottie_file(const QString& output_path) {
    return _export_web_file(output_path, QStringLiteral("Building Lottie animation..."),
                            [this](const EmbeddedFrames& frames) { return _lottie_document(frames); });
}

// Reads _project without a test: _export_web_file returns before it calls the builder when there
// is no project.
ExportController::WebDocument ExportController::_lottie_document(const EmbeddedFrames& frames) const {
    const RasterProject& scene = *_project;
    const int width = scene.width;
    const int height = scene.height;
    const int count = static_cast<int>(frames.frame_payloads.size());
    Json layers = Json::array();
    for (int k = 0; k < count; ++k) {
        Json transform;
        transform["o"] = animated_value(100);
        transform["r"] = animated_value(0);
        // Position and anchor are the same point, so the picture lies exactly over the canvas. At
        // 1920 by 1080 both are (960, 540); changing one alone would shift the picture.
        transform["p"] = animated_value(Json::array({width * 0.5, height * 0.5, 0}));
        transform["a"] = animated_value(Json::array({width * 0.5, height * 0.5, 0}));
        transform["s"] = animated_value(Json::array({100, 100, 100}));
        Json layer;
        layer["ddd"] = 0;
        layer["ind"] = k + 1;
        layer["ty"] = 2;
        // The name shows the timeline number while the times below count from zero: with
        // frame_start 10, the first layer is "Frame 10" and is shown from 0 to 1.
        layer["nm"] = to_std(QStringLiteral("Frame %1").arg(scene.frame_start + k));
        // Has to match the asset id built in wrap below. Frame payloads 0, 0, 1 refer to image_0
        // twice and then image_1, so a repeated picture costs a layer but no second asset.
        layer["refId"] = "image_" + std::to_string(frames.frame_payloads[static_cast<std::size_t>(k)]);
        layer["sr"] = 1;
        layer["ks"] = std::move(transform);
        layer["ao"] = 0;
        // The out point is exclusive. Layer k covers k up to k + 1, so the layers neither overlap
        // nor leave a gap, and their stacking order does not matter.
        layer["ip"] = k;
        layer["op"] = k + 1;
        layer["st"] = k;
        layer["bm"] = 0;
        layers.push_back(std::move(layer));
    }
    Json document;
    document["v"] = "5.12.2";
    document["fr"] = static_cast<double>(scene.fps);
    document["ip"] = 0;
    document["op"] = count;
    document["w"] = width;
    document["h"] = height;
    document["nm"] = "Ombrevale 2D Lottie Export";
    document["ddd"] = 0;
    document["assets"] = "@ombrevale-assets@";
    document["layers"] = std::move(layers);
    document["markers"] = Json::array();
    document["meta"] = Json{{"generator", "Ombrevale 2D"},
                            {"format", "Raster-frame Lottie with embedded PNG assets"},
                            {"sourceFrameStart", scene.frame_start},
                            {"sourceFrameEnd", scene.frame_end}};

    // The payloads are written straight into the file around the small tree.
    const auto [head, tail] = split_at_marker(json_dump(document), ASSETS_MARKER);
    // Gives the text before and after payload j. It is called after this function has returned, so
    // it captures width and height by value; references would dangle.
    const auto wrap = [width, height](std::size_t j) {
        // "e" set to 1 tells the player that "p" holds the picture itself as a data URI, which is
        // why the folder "u" stays empty.
        const Json asset{{"id", "image_" + std::to_string(j)}, {"w", width}, {"h", height}, {"u", ""},
                         {"p", "@ombrevale-payload@"},         {"e", 1}};
        const auto [before, after] = split_at_marker(json_dump(asset), PAYLOAD_MARKER);
        return std::pair<QByteArray, QByteArray>{before + '"', '"' + after};
    };
    // The brackets turn the removed marker into the assets array, with the wrapped payloads
    // between them.
    return {head + '[', wrap, ']' + tail};
}

}  // namespace ov
