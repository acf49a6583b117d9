// Saving through the workspace window: 4 layers x 500 dirty Full HD keys of
// line art, all still to encode, under the window's progress dialog. Besides the whole save it
// prints the longest pause between two progress reports, the time in which
// the window neither repaints nor runs its timers.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "core/canvas/raster_canvas.h"
#include "core/layers/raster_project.h"
#include "ui/main_window/dialog_seam.h"
#include "ui/main_window/main_window.h"

namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
constexpr int LAYERS = 4;
constexpr int FRAMES = 500;
// Keys cycle through these drawings and share their pixels, so the scene fits
// in memory while every key still has to be encoded.
constexpr int DRAWINGS = 8;

const std::vector<QImage>& drawings() {
    static const std::vector<QImage> images = [] {
        std::vector<QImage> out;
        for (int i = 0; i < DRAWINGS; ++i) out.push_back(ov::bench::make_line_art(WIDTH, HEIGHT, 9100u + i, 120));
        return out;
    }();
    return images;
}

// Makes every key of the scene dirty and decoded; keys showing the same
// drawing share its pixels. Done after the scene is installed, since the
// canvas's first composite would trim the decoded cache and encode them.
void make_keys_dirty(ov::RasterProject& project) {
    while (project.layers.size() < LAYERS) project.add_layer();
    project.frame_end = FRAMES;
    project.playback_end = FRAMES;
    int n = 0;
    for (const auto& layer : project.layers) {
        for (int frame = 1; frame <= FRAMES; ++frame) {
            const ov::FrameKey key{frame, layer->id};
            auto image = std::make_shared<QImage>(drawings()[n++ % DRAWINGS]);
            project._keyframe_set(layer->id).add(frame);
            project.decoded.put(key, image, image->sizeInBytes());
            project.dirty.insert(key);
            project.nonempty.insert(key);
        }
    }
    project.modified = true;
}

// Answers every dialog as cancelled, so that a failed save cannot wait for a click.
class SilentSeam : public ov::DialogSeam {
public:
    QMessageBox::StandardButton message(QMessageBox::Icon, QWidget*, const QString&, const QString&,
                                        QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        return QMessageBox::Cancel;
    }
    QString open_file_name(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QStringList open_file_names(QWidget*, const QString&, const QString&, const QString&, QString*) override {
        return {};
    }
    QString save_file_name(QWidget*, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return {}; }
    QColor color(const QColor&, QWidget*, const QString&, QColorDialog::ColorDialogOptions) override { return {}; }
    std::optional<QString> text(QWidget*, const QString&, const QString&, QLineEdit::EchoMode,
                                const QString&) override {
        return std::nullopt;
    }
    std::optional<int> integer(QWidget*, const QString&, const QString&, int, int, int, int) override {
        return std::nullopt;
    }
    std::optional<double> real(QWidget*, const QString&, const QString&, double, double, double, int) override {
        return std::nullopt;
    }
    std::optional<QString> item(QWidget*, const QString&, const QString&, const QStringList&, int, bool) override {
        return std::nullopt;
    }
    int exec(QDialog*) override { return 0; }
    bool open_url(const QUrl&) override { return false; }
};

void BM_WindowSave_DirtyKeys(benchmark::State& state) {
    QTemporaryDir dir;
    ov::bench::use_user_folders_in(dir.path());
    const QString path = dir.filePath("window.ombrevale2d");
    auto window = std::make_unique<ov::MainWindow>();
    window->set_dialog_seam(std::make_unique<SilentSeam>());

    double longest_pause = 0;
    double save_seconds = 0;
    int reports = 0;
    bool saved = true;
    for (auto _ : state) {
        state.PauseTiming();
        window->_replace_project(std::make_unique<ov::RasterProject>(WIDTH, HEIGHT, 24));
        // The canvas's deferred refresh of the new scene runs before the keys
        // exist, so the save itself meets every dirty key.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        make_keys_dirty(*window->project);
        // The canvas's idle eviction would trim 2000 over-budget keys between
        // two reports, which the trim's wait on encodes does not survive today.
        for (QTimer* timer : window->canvas->findChildren<QTimer*>()) timer->stop();
        window->project->path = path;
        QFile::remove(path);
        QFile::remove(path + ".bak");
        QElapsedTimer clock;
        qint64 last = 0;
        reports = 0;
        window->progress_event_pump = [&](QEventLoop::ProcessEventsFlags flags) {
            const qint64 now = clock.nsecsElapsed();
            longest_pause = std::max(longest_pause, static_cast<double>(now - last) / 1e6);
            last = now;
            ++reports;
            QCoreApplication::processEvents(flags);
        };
        state.ResumeTiming();

        clock.start();
        saved = window->_save_project() && saved;
        const qint64 end = clock.nsecsElapsed();
        longest_pause = std::max(longest_pause, static_cast<double>(end - last) / 1e6);
        save_seconds += static_cast<double>(end) / 1e9;
    }
    state.counters["save_s"] = save_seconds / static_cast<double>(state.iterations());
    state.counters["longest_pause_ms"] = longest_pause;
    state.counters["reports"] = reports;
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
    state.counters["saved"] = saved ? 1 : 0;
    state.SetLabel("1920x1080, 4 layers x 500 dirty keys, through the window");
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_WindowSave_DirtyKeys)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
