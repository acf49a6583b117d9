// The project gallery over a tree of 500 small project files: a refresh (run
// at every keystroke in its search field) and the time until every card has
// its picture, with an empty and with a filled thumbnail cache.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <memory>

#include "core/layers/raster_project.h"
#include "ui/project_manager/project_manager_dialog.h"

namespace {

constexpr int PROJECTS = 500;
constexpr int FOLDERS = 10;
constexpr int RECENT = 50;

// Five saved scenes of different sizes, copied into ten folders with
// distinct modification times; the newest 50 are also recent projects.
struct GalleryTree {
    QTemporaryDir dir;
    QString root;
    std::unique_ptr<QSettings> settings;

    GalleryTree() : root(dir.filePath(QStringLiteral("projects"))) {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
        QStringList sources;
        const QSize sizes[] = {{320, 180}, {256, 256}, {180, 320}, {400, 225}, {300, 200}};
        for (const QSize& size : sizes) {
            ov::RasterProject project(size.width(), size.height(), 24);
            QImage* image = project.edit_image(1, project.layers.front()->id).get();
            QPainter painter(image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(Qt::black, 6));
            painter.drawEllipse(QRect(QPoint(20, 20), size - QSize(40, 40)));
            painter.end();
            project.dirty.insert({1, project.layers.front()->id});
            const QString path = dir.filePath(QStringLiteral("source_%1.ombrevale2d").arg(sources.size()));
            project.save(path);
            sources << path;
        }
        QStringList recent;
        const auto now = std::filesystem::file_time_type::clock::now();
        for (int i = 0; i < PROJECTS; ++i) {
            const QString folder = QStringLiteral("%1/show_%2/scenes").arg(root).arg(i % FOLDERS);
            QDir().mkpath(folder);
            const QString path = QStringLiteral("%1/shot_%2.ombrevale2d").arg(folder).arg(i, 3, 10, QLatin1Char('0'));
            QFile::copy(sources[i % sources.size()], path);
            std::filesystem::last_write_time(QFile::encodeName(path).toStdString(), now - std::chrono::minutes(i));
            if (i < RECENT) recent << path;
        }
        settings = std::make_unique<QSettings>(dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        settings->setValue(QStringLiteral("recentProjects"), recent);
        settings->setValue(QStringLiteral("projectFolders"), QStringList{root});
    }

    void clear_cache() const {
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/project_gallery"))
            .removeRecursively();
    }
};

GalleryTree& tree() {
    static GalleryTree fixture;
    return fixture;
}

void BM_GalleryRefresh(benchmark::State& state) {
    GalleryTree& fixture = tree();
    ov::ProjectManagerDialog dialog(fixture.settings.get());
    for (auto _ : state) {
        dialog.refresh();
        benchmark::DoNotOptimize(dialog.gallery);
    }
    state.counters["cards"] = double(dialog._thumbnail_queue.size());
}
BENCHMARK(BM_GalleryRefresh)->Unit(benchmark::kMillisecond);

// A keystroke that narrows the search to a tenth of the cards.
void BM_GallerySearchKeystroke(benchmark::State& state) {
    GalleryTree& fixture = tree();
    ov::ProjectManagerDialog dialog(fixture.settings.get());
    bool narrow = false;
    for (auto _ : state) {
        narrow = !narrow;
        dialog.search->setText(narrow ? QStringLiteral("show_3") : QStringLiteral("show_"));
    }
}
BENCHMARK(BM_GallerySearchKeystroke)->Unit(benchmark::kMillisecond);

// From the dialog's construction until the last card has its picture, with
// the event loop running the one-card-per-turn timer as it does on screen.
void all_pictures(benchmark::State& state, bool cold) {
    GalleryTree& fixture = tree();
    if (!cold) {
        ov::ProjectManagerDialog warm(fixture.settings.get());
        while (!warm._thumbnail_queue.empty()) warm._load_next_thumbnail();
    }
    double work_ms = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            fixture.clear_cache();
            state.ResumeTiming();
        }
        ov::ProjectManagerDialog dialog(fixture.settings.get());
        QEventLoop loop;
        while (!dialog._thumbnail_queue.empty()) loop.processEvents(QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        // The same work without the timer's turns between cards.
        if (cold) fixture.clear_cache();
        QElapsedTimer direct;
        direct.start();
        ov::ProjectManagerDialog again(fixture.settings.get());
        while (!again._thumbnail_queue.empty()) again._load_next_thumbnail();
        work_ms += double(direct.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    state.counters["cards"] = PROJECTS;
    state.counters["work_ms"] = benchmark::Counter(work_ms, benchmark::Counter::kAvgIterations);
}

void BM_GalleryAllPicturesColdCache(benchmark::State& state) { all_pictures(state, true); }
void BM_GalleryAllPicturesWarmCache(benchmark::State& state) { all_pictures(state, false); }
BENCHMARK(BM_GalleryAllPicturesColdCache)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GalleryAllPicturesWarmCache)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
