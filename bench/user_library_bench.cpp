// Library bundles of a full shape library (400 pictures, about 200 MiB):
// import against unzip alone and against the pictures decoded and encoded
// again one by one on one thread (the work an import cannot avoid); export
// against zip -6 of the same files.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <vector>

#include "bench_support.h"
#include "core/layers/helpers.h"
#include "core/parallel_bands.h"
#include "core/runtime_health/memory_health.h"
#include "core/user_library/user_library_store.h"

namespace {

// Measures import and export of a library bundle beside plain baselines: unzip, zip, and the bare
// decoding and encoding of the pictures on one thread or on the band pool. One Library, built on
// first use and shared by the benchmarks, writes its pictures and index straight into a store's
// folder and exports the bundle that the import and unzip runs read. Each benchmark fetches it
// before its loop, so building it is never timed. Sizes and worker count are reported through one
// helper, which keeps the results comparable.
constexpr int SHAPES = 400;
constexpr int DISTINCT = 16;
constexpr int SIDE = 512;
constexpr int NOISE_ROWS = 250;  // about 500 KB of PNG a picture

// Random rows over line art keep the PNG large: 250 rows of 512 pixels with 24 random bits each
// are 384,000 bytes that hardly compress. The seed fixes both parts, so a picture is the same in
// every run.
QImage library_picture(int seed) {
    QImage image = ov::bench::make_line_art(SIDE, SIDE, 9000u + static_cast<unsigned>(seed), 40);
    QRandomGenerator rng(static_cast<quint32>(seed));
    for (int y = 0; y < NOISE_ROWS; ++y) {
        // Writing whole pixels as quint32 needs a format of 32 bits per pixel. The forced alpha of
        // 255 makes any random colour valid, premultiplied or not.
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < SIDE; ++x) row[x] = rng.generate() | 0xff000000u;
    }
    return image;
}

struct Library {
    // Comes before store, whose initializer asks it for a path; on destruction the store goes
    // first and the folder is removed last.
    QTemporaryDir dir;
    ov::UserLibraryStore store{dir.filePath("library")};
    QString bundle;
    std::vector<QByteArray> pictures;  // the members' bytes, in order
    qint64 bundle_bytes = 0;
    qint64 picture_bytes = 0;

    Library() {
        std::vector<QByteArray> distinct;
        // Only 16 pictures are generated and encoded; the 400 shapes take them in turn, 25 shapes
        // to a picture, so shape 17 gets picture 1. QByteArray shares its data, so the list of 400
        // entries holds 16 buffers in memory, while the folder gets 400 full files.
        for (int i = 0; i < DISTINCT; ++i) distinct.push_back(ov::png_bytes(library_picture(i)));
        ov::Json shapes = ov::Json::array();
        for (int i = 0; i < SHAPES; ++i) {
            // Pads the number to 32 digits with zeros, so the ids have one length and sort in
            // numeric order. The same id names the file and the index entry, which ties the two
            // together.
            const QString id = QStringLiteral("shape_%1").arg(i, 32, 10, QLatin1Char('0'));
            const QByteArray& png = distinct[static_cast<size_t>(i % DISTINCT)];
            QFile f(QDir(store.shapes_dir).filePath(id + ".png"));
            f.open(QIODevice::WriteOnly);
            f.write(png);
            pictures.push_back(png);
            picture_bytes += png.size();
            shapes.push_back(ov::Json{{"id", id.toStdString()},
                                      {"name", "Shape " + std::to_string(i)},
                                      {"file", (id + ".png").toStdString()},
                                      {"width", SIDE},
                                      {"height", SIDE},
                                      {"metadata", ov::Json{{"savedWidth", SIDE}, {"savedHeight", SIDE}}},
                                      {"updated", 1000.0 - i}});
        }
        QFile index(store.index_path);
        index.open(QIODevice::WriteOnly);
        index.write(ov::json_dump(ov::Json{{"schema", 1}, {"poses", ov::Json::array()}, {"shapes", shapes}}, 2, false));
        // Closing flushes QFile's buffer, so the index is complete on disk before the export
        // starts.
        index.close();
        bundle = dir.filePath("library.ovlib");
        store.export_bundle(bundle);
        bundle_bytes = QFileInfo(bundle).size();
    }
};

// Built by the first caller and kept until the program ends; the temporary folder goes with it.
Library& library() {
    static Library l;
    return l;
}

// A picture's footprint is its PNG bytes plus 4 * 512 * 512 = 1,048,576 bytes decoded. The worker
// count is worked out here, after the loop, so it reflects the memory pressure at that moment and
// can differ from the one during the run.
void set_sizes(benchmark::State& state, const Library& l) {
    state.counters["shapes"] = SHAPES;
    state.counters["bundle_MiB"] = static_cast<double>(l.bundle_bytes) / (1024.0 * 1024.0);
    state.counters["pictures_MiB"] = static_cast<double>(l.picture_bytes) / (1024.0 * 1024.0);
    // What an import allows for one picture of this library at the current pressure.
    const qint64 footprint = l.pictures.front().size() + 4ll * SIDE * SIDE;
    state.counters["workers"] = ov::recommended_worker_count(footprint, std::nullopt, ov::memory_pressure());
}

// The program's path, or empty with the benchmark skipped.
QString program(benchmark::State& state, const char* name) {
    const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
    // Marks the benchmark as skipped but does not leave it; the caller has to return on the empty
    // path.
    if (path.isEmpty()) state.SkipWithError((std::string(name) + " is not installed").c_str());
    return path;
}

// Blocks until the program ends, so its start-up is part of the time. The null device keeps
// QProcess from collecting the output in memory, which for unzip -p would be every picture, and -1
// lifts the default limit of 30 seconds on the wait.
int run(const QString& program, const QStringList& args, const QString& folder = {}) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    if (!folder.isEmpty()) process.setWorkingDirectory(folder);
    process.start(program, args);
    process.waitForFinished(-1);
    return process.exitCode();
}

void BM_LibraryBundleImport(benchmark::State& state) {
    Library& l = library();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new folder for each round, so an import never meets shapes from an earlier one.
        // Creating and removing it stays outside the timing.
        ov::UserLibraryStore target(l.dir.filePath(QStringLiteral("import_%1").arg(round++)));
        state.ResumeTiming();
        const ov::LibraryBundleCounts counts = target.import_bundle(l.bundle);
        state.PauseTiming();
        if (counts.shapes != SHAPES) state.SkipWithError("not every shape was imported");
        QDir(target.root).removeRecursively();
        state.ResumeTiming();
    }
    set_sizes(state, l);
}
BENCHMARK(BM_LibraryBundleImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LibraryBundleUnzipToNull(benchmark::State& state) {
    Library& l = library();
    const QString unzip = program(state, "unzip");
    if (unzip.isEmpty()) return;
    for (auto _ : state) run(unzip, {QStringLiteral("-p"), l.bundle});
    set_sizes(state, l);
}
BENCHMARK(BM_LibraryBundleUnzipToNull)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// One picture decoded and encoded again as an import does.
void prepare(const QByteArray& data) {
    QBuffer buffer;
    // QBuffer ignores setData once it is open, so the data goes in first.
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // Asks for the size before the decoding, as a separate step; DoNotOptimize keeps the unused
    // result from being dropped.
    benchmark::DoNotOptimize(reader.size());
    const QImage picture = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    benchmark::DoNotOptimize(ov::png_bytes(picture).size());
}

void BM_LibraryBundlePicturesOneThread(benchmark::State& state) {
    Library& l = library();
    for (auto _ : state)
        for (const QByteArray& data : l.pictures) prepare(data);
    set_sizes(state, l);
}
BENCHMARK(BM_LibraryBundlePicturesOneThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same work spread over the band pool in one piece: what the machine
// gives side by side at the moment, beside the import.
void BM_LibraryBundlePicturesSideBySide(benchmark::State& state) {
    Library& l = library();
    for (auto _ : state) {
        // A band gets the half-open range from first to end. Bands only read the shared list, and
        // prepare keeps its buffer and images local, so they need no lock.
        ov::for_each_band(0, static_cast<int>(l.pictures.size()), 1, [&](int first, int end) {
            for (int i = first; i < end; ++i) prepare(l.pictures[static_cast<size_t>(i)]);
        });
    }
    set_sizes(state, l);
    state.counters["band_threads"] = ov::band_threads();
}
BENCHMARK(BM_LibraryBundlePicturesSideBySide)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LibraryBundleExport(benchmark::State& state) {
    Library& l = library();
    const QString dest = l.dir.filePath("export.ovlib");
    for (auto _ : state) {
        const ov::LibraryBundleCounts counts = l.store.export_bundle(dest);
        if (counts.shapes != SHAPES) state.SkipWithError("not every shape was exported");
    }
    set_sizes(state, l);
}
BENCHMARK(BM_LibraryBundleExport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// zip -6 of the same pictures and the index, from the library folder.
void BM_LibraryBundleZip6(benchmark::State& state) {
    Library& l = library();
    const QString zip = program(state, "zip");
    if (zip.isEmpty()) return;
    const QString dest = l.dir.filePath("zip6.zip");
    for (auto _ : state) {
        state.PauseTiming();
        // zip adds to an archive that already exists, so a leftover from an earlier run would
        // change the work measured.
        QFile::remove(dest);
        state.ResumeTiming();
        // Runs in the store's root because library.json and shapes are relative names; they also
        // become the member names.
        run(zip,
            {QStringLiteral("-6"), QStringLiteral("-q"), QStringLiteral("-r"), dest, QStringLiteral("library.json"),
             QStringLiteral("shapes")},
            l.store.root);
    }
    set_sizes(state, l);
}
BENCHMARK(BM_LibraryBundleZip6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
