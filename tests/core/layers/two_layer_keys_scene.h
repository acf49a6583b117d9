#pragma once
// Two layers keyed on frames 1 and 8 of a 32 x 32 canvas, with a dirty key at
// frame 4 of the second: a revision or a stored key of one layer can be told
// from the other's.

#include <QColor>
#include <QImage>

#include "core/layers/raster_project.h"

namespace ov::test {

inline QImage filled32(QColor colour) {
    QImage image(32, 32, argb32());
    image.fill(colour);
    return image;
}

struct TwoLayerKeysScene {
    RasterProject project{32, 32};
    QString a = project.layers.front()->id;
    QString b;

    TwoLayerKeysScene() {
        project.add_layer();
        b = project.active_layer_id;
        for (const QString& id : {a, b}) {
            project.set_frame_image(1, id, filled32(Qt::red));
            project.set_frame_image(8, id, filled32(Qt::green));
        }
        project.edit_image(4, b)->fill(Qt::blue);
        project.mark_dirty(4, b);
        project.active_layer_id = a;
    }
};

}  // namespace ov::test
