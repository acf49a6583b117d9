// Importing a 6000 x 4000 photo into the active layer of a 3840 x 2160 scene
// through the window: decoding with the orientation applied, the fit and
// smooth scale, the tile capture before painting, the paint, the tile
// comparison and the push of the one history entry.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <memory>

#include "bench_support.h"
#include "core/layers/raster_project.h"
#include "../tests/support/dialog_seam_fake.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/transfer_rules.h"

namespace {

constexpr int PHOTO_WIDTH = 6000;
constexpr int PHOTO_HEIGHT = 4000;
constexpr int SCENE_WIDTH = 3840;
constexpr int SCENE_HEIGHT = 2160;

// A photo-like JPEG: gradients and shapes, so the encoder has real detail.
QString write_photo(const QTemporaryDir& dir) {
    QImage photo(PHOTO_WIDTH, PHOTO_HEIGHT, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, PHOTO_WIDTH, PHOTO_HEIGHT);
    sky.setColorAt(0, QColor(40, 90, 170));
    sky.setColorAt(1, QColor(230, 180, 120));
    painter.fillRect(photo.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 120 + i % 100, 90 + (i * 13) % 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 7919) % PHOTO_WIDTH, (i * 104729) % PHOTO_HEIGHT), 40 + i % 180, 30 + i % 90);
    }
    painter.end();
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    photo.save(path, "JPEG", 90);
    return path;
}

void BM_ImportPhotoIntoActiveLayer(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    const QString photo = write_photo(dir);
    auto window = std::make_unique<ov::MainWindow>();
    auto seam = std::make_unique<ov::test::FakeDialogSeam>();
    ov::test::FakeDialogSeam* answers = seam.get();
    window->set_dialog_seam(std::move(seam));
    window->_replace_project(std::make_unique<ov::RasterProject>(SCENE_WIDTH, SCENE_HEIGHT, 24));
    QCoreApplication::processEvents();

    std::size_t pushed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each run imports into a blank key of its own.
        ov::RasterProject& scene = *window->project;
        const QString id = scene.active_layer().id;
        scene.clear_frame_key(scene.current_frame, id);
        window->undo_stack.clear();
        window->redo_stack.clear();
        answers->file_names.push_back(photo);
        state.ResumeTiming();

        window->_import_image();

        state.PauseTiming();
        pushed += window->undo_stack.size();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["entries_per_import"] = static_cast<double>(pushed) / static_cast<double>(state.iterations());
    state.counters["boxes"] = static_cast<double>(answers->of_kind(QStringLiteral("message")).size());
    state.SetLabel("6000x4000 JPEG into 3840x2160, through the window");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_ImportPhotoIntoActiveLayer)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The decode with the orientation applied alone, for the share of the whole.
void BM_ReadOrientedPhoto(benchmark::State& state) {
    QTemporaryDir dir;
    const QString photo = write_photo(dir);
    for (auto _ : state) {
        QString error;
        benchmark::DoNotOptimize(ov::read_oriented_image(photo, &error));
    }
    state.SetLabel("6000x4000 JPEG to premultiplied ARGB32");
}
BENCHMARK(BM_ReadOrientedPhoto)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
