#pragma once
// Checks the image-sequence and movie import tests share.

#include <gtest/gtest.h>

#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"

namespace ov::test {

// An import stopped by critical memory after 8 frames: the frames 1 to 8 of
// the layer, the range ending there, and the one information box.
inline void expect_stopped_at_eight(RasterProject& scene, const QString& layer_id, const FakeDialogSeam& seam) {
    EXPECT_TRUE(scene.exact(layer_id, 8));
    EXPECT_FALSE(scene.exact(layer_id, 9));
    EXPECT_EQ(scene.frame_end, 8);
    const auto boxes = seam.of_kind(QStringLiteral("message"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(boxes[0].text,
              QStringLiteral("Import stopped early because memory is nearly full. 8 frames were imported."));
}

}  // namespace ov::test
