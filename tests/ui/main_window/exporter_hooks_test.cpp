// The window's exporter reaches the window through its hooks: the window's
// current dialog seam (also after it was replaced), the filter preview flush,
// the text editor and the status routine. The window is built, never shown.
#include <gtest/gtest.h>

#include <QStatusBar>

#include "core/export/export_controller.h"
#include "core/layers/raster_project.h"
#include "support/dialog_seam_fake.h"
#include "ui/main_window/main_window_fixture.h"

namespace ov::test {
namespace {

class ExporterHooksTest : public MainWindowTest {};

TEST_F(ExporterHooksTest, TheWindowsCurrentSeamAnswersTheExporter) {
    ExportController& exporter = *window().exporter;
    EXPECT_EQ(&exporter.dialogs(), &window().dialogs());
    auto first = std::make_unique<FakeDialogSeam>();
    FakeDialogSeam* first_seam = first.get();
    window().set_dialog_seam(std::move(first));
    EXPECT_EQ(&exporter.dialogs(), first_seam);
    // The replaced seam is gone; the exporter asks the new one.
    auto second = std::make_unique<FakeDialogSeam>();
    FakeDialogSeam* second_seam = second.get();
    window().set_dialog_seam(std::move(second));
    EXPECT_EQ(&exporter.dialogs(), second_seam);

    // The feed's progress dialog opens on the window's seam, over the window.
    window().project->frame_start = window().project->frame_end = 1;
    second_seam->progress_cancel_from = FakeProgress::CANCEL_AT_ONCE;
    exporter._stream_frames_to_ffmpeg({QStringLiteral("/bin/cat")}, QStringLiteral("Exporting MP4"));
    ASSERT_EQ(second_seam->progress_dialogs.size(), 1u);
    EXPECT_EQ(second_seam->progress_dialogs[0]->parent, &window());
}

TEST_F(ExporterHooksTest, PreparationFlushesThePendingFilterPreview) {
    MainWindow& w = window();
    w._layer_filter_strength_changed(40);
    ASSERT_FALSE(w._pending_filter_layer_id.isEmpty());
    EXPECT_EQ(w.exporter->_prepare_export_state(), std::make_pair(true, QString()));
    EXPECT_TRUE(w._pending_filter_layer_id.isEmpty());
    EXPECT_TRUE(w.project->scene_cache.empty());
}

TEST_F(ExporterHooksTest, StatusGoesToTheWindow) {
    MainWindow& w = window();
    ASSERT_TRUE(w.exporter->hooks().status);
    ASSERT_TRUE(w.exporter->hooks().sync_text_editor);
    w.exporter->hooks().sync_text_editor();
    w.exporter->hooks().status(QStringLiteral("Lottie JSON exported"));
    EXPECT_EQ(w._status_bar->currentMessage(), QStringLiteral("Lottie JSON exported"));
}

}  // namespace
}  // namespace ov::test
