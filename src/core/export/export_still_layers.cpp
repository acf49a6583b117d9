// Every visible layer of the current frame as its own PNG file.

#include <QDir>

#include "core/constants.h"
#include "core/dialog_seam/dialog_seam.h"
#include "core/export/export_controller.h"
#include "core/export/export_still_files.h"
#include "core/layers/raster_project.h"

namespace ov {

// Writes one PNG for each layer that is visible once its group is taken into account, rendered at
// the current frame with opacity baked in. The first failure ends the loop, and files already
// written stay in the folder.
void ExportController::visible_layers_png() {
    _last_outcome = {};
    if (!_project) return;
    const QString title = QString::fromUtf8(APP_NAME);
    const QString folder =
        dialogs().existing_directory(_parent, QStringLiteral("Export Visible Layers as PNG"), QString());
    if (folder.isEmpty()) return;
    const QDir target(folder);
    int written = 0;
    const QString failure = failure_of([&] {
        // Numbers count every layer from the bottom, the skipped ones too.
        for (size_t index = 0; index < _project->layers.size(); ++index) {
            const Layer& layer = *_project->layers[index];
            if (!_effective_layer_state(layer).first) continue;
            // With the bottom layer hidden, the first file starts with "002". The number also
            // keeps layers of the same name from overwriting each other.
            const QString number = padded_number(static_cast<int>(index) + 1, 3);
            QString stem = safe_file_stem(layer.name);
            if (stem.isEmpty()) stem = QStringLiteral("layer_") + number;
            const QString name = number + QLatin1Char('_') + stem + QLatin1String(".png");
            write_file_bytes(target.filePath(name), _image_png_bytes(_layer_export_image(layer, true)));
            ++written;
        }
    });
    if (!failure.isNull()) {
        dialogs().critical(_parent, title, QStringLiteral("Visible layer export failed.\n\n") + failure);
        return;
    }
    // With no visible layer this still appears and reports 0.
    dialogs().information(_parent, title, QStringLiteral("Exported %1 visible layer(s).").arg(written));
}

}  // namespace ov
