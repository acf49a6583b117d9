#pragma once
// ExportController: the exports and media imports of one main window. Only
// its configuration is in place so far; every operation refuses with "not
// available yet" and changes nothing.

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace ov {

class RasterProject;

// The outcome of the last operation: ok, or the reason it did not run.
struct ExportOutcome {
    bool ok = true;
    QString reason;
};

class ExportController {
public:
    // parent: the window whose dialogs and boxes this controller opens.
    ExportController(QWidget* parent, RasterProject* project);

    void set_project(RasterProject* project);
    RasterProject* project() const { return _project; }
    QWidget* parent_widget() const { return _parent; }

    // Stores find_ffmpeg of the path (empty when nothing is found) and forgets
    // the cached encoder lists.
    void set_ffmpeg_path(const QString& path);
    // Stores the flag and forgets the preferred encoder.
    void set_gpu_media_acceleration(bool enabled);

    // ---- Exports ----
    void current_png();
    void advanced_still();
    void active_layer_still();
    void visible_layers_png();
    void png_sequence();
    void mp4();
    void gif();
    void lottie_json();
    void webgl_html5();

    // ---- Imports: the number of frames stored ----
    int import_image_sequence();
    int import_movie();

    ExportOutcome last_outcome() const { return _last_outcome; }

    QString ffmpeg_path;
    bool gpu_media_acceleration = true;

private:
    void refuse(const QString& operation);

    QWidget* _parent = nullptr;
    RasterProject* _project = nullptr;
    std::optional<QStringList> _available_encoders;
    QString _preferred_encoder;
    ExportOutcome _last_outcome;
};

}  // namespace ov
