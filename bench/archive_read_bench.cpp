// Random member reads from a large project archive: one opening for all reads
// against the frame store's reopen-per-read, with libzip alone for reference.
#include <benchmark/benchmark.h>

#include <zip.h>
#include <QFile>
#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

#include "core/layers/archive_reader.h"
#include "core/layers/lazy_frame_store.h"

namespace {

// Enlarging this makes every run costlier to set up, since the whole archive is written before the
// first measurement.
constexpr int MEMBERS = 20000;
constexpr int READS = 1000;
constexpr int MEMBER_BYTES = 2048;
// libzip parses the whole member directory on every opening; a few reads
// show its per-read cost without a run of minutes.
constexpr int LIBZIP_REOPEN_READS = 20;

// Takes a zero-based number and writes a one-based frame folder: 0 gives frames/1/ and 19999 gives
// frames/20000/. The frame store benchmark pairs the same i + 1 with this name, so the two must
// change together.
QString member_name(int i) { return QStringLiteral("frames/%1/layer_0123456789ab.png").arg(i + 1); }

// The archive on disk and the read order shared by the four benchmarks. The temporary folder is
// deleted with this object, so it must outlive every reader of path.
struct Archive {
    QTemporaryDir dir;
    QString path;
    std::vector<int> order;  // READS random member numbers

    Archive() {
        path = dir.filePath("bench.ombrevale2d");
        // One fixed seed drives the member bytes and then the read order, so runs are comparable.
        // Changing the number or size of members also changes the order, because it is drawn from
        // the same generator afterwards.
        std::mt19937 rng(20240611);
        // libzip keeps pointers into these buffers and reads them only in zip_close, so they must
        // stay alive and unmoved until then. The last argument of zip_source_buffer, 0, leaves
        // their ownership here.
        std::vector<QByteArray> data(MEMBERS);
        int error = 0;
        zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        for (int i = 0; i < MEMBERS; ++i) {
            data[i].resize(MEMBER_BYTES);
            for (char& c : data[i]) c = static_cast<char>(rng());
            const QByteArray name = member_name(i).toUtf8();
            zip_source_t* src = zip_source_buffer(za, data[i].constData(), MEMBER_BYTES, 0);
            const zip_int64_t index = zip_file_add(za, name.constData(), src, ZIP_FL_ENC_UTF_8);
            // Stored members need no inflating, so the timings show opening, lookup and copying.
            zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        zip_close(za);
        std::uniform_int_distribution<int> pick(0, MEMBERS - 1);
        // Numbers are drawn with replacement, so a member may be read more than once.
        for (int i = 0; i < READS; ++i) order.push_back(pick(rng));
    }
};

// Built on the first call and then shared. Each benchmark calls it before its loop, which keeps
// the construction out of the timings.
const Archive& archive() {
    static const Archive a;
    return a;
}

void set_counters(benchmark::State& state, int reads) {
    state.counters["members"] = MEMBERS;
    state.counters["reads"] = reads;
    // The rate is reads times iterations over elapsed time, and inverting it gives seconds per
    // read: 1000 reads in a 20 ms iteration show 0.00002.
    state.counters["per_read_s"] =
        benchmark::Counter(reads, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * reads * MEMBER_BYTES);
}

// One opening for all reads, member index built on that opening.
void BM_ArchiveRead_OpenOnce(benchmark::State& state) {
    const Archive& a = archive();
    for (auto _ : state) {
        ov::ArchiveReader reader(a.path);
        // Reader and session are made inside the timed loop, so each iteration pays for one
        // opening, spread over 1000 reads.
        ov::ArchiveSession session = reader.open();
        for (int i : a.order) benchmark::DoNotOptimize(session.read(member_name(i)));
    }
    set_counters(state, READS);
    state.SetLabel("20000 stored members of 2 KiB, 1000 random reads");
}
BENCHMARK(BM_ArchiveRead_OpenOnce)->Unit(benchmark::kMillisecond);

// The frame store's path: every read opens the file and checks the cached
// member index against it.
void BM_ArchiveRead_ReopenPerRead(benchmark::State& state) {
    const Archive& a = archive();
    ov::LazyFrameStore store(a.path);
    // Registration is untimed, so unlike the other variants the loop below formats no member
    // names.
    for (int i = 0; i < MEMBERS; ++i) store.register_archive_entry({i + 1, "layer_0123456789ab"}, member_name(i));
    benchmark::DoNotOptimize(store.get({1, "layer_0123456789ab"}));  // the first read builds the index
    for (auto _ : state) {
        for (int i : a.order) benchmark::DoNotOptimize(store.get({i + 1, "layer_0123456789ab"}));
    }
    set_counters(state, READS);
    state.SetLabel("20000 stored members of 2 KiB, 1000 random reads");
}
BENCHMARK(BM_ArchiveRead_ReopenPerRead)->Unit(benchmark::kMillisecond);

QByteArray libzip_read(zip_t* za, const QString& name) {
    zip_file_t* f = zip_fopen(za, name.toUtf8().constData(), 0);
    QByteArray out(MEMBER_BYTES, Qt::Uninitialized);
    const zip_int64_t n = zip_fread(f, out.data(), MEMBER_BYTES);
    zip_fclose(f);
    // A failed read returns -1 and becomes an empty array; a short one is cut to the bytes
    // received, so no uninitialised tail is returned.
    out.resize(n < 0 ? 0 : static_cast<qsizetype>(n));
    return out;
}

void BM_ArchiveRead_LibzipOpenOnce(benchmark::State& state) {
    const Archive& a = archive();
    for (auto _ : state) {
        int error = 0;
        zip_t* za = zip_open(QFile::encodeName(a.path).constData(), ZIP_RDONLY, &error);
        for (int i : a.order) benchmark::DoNotOptimize(libzip_read(za, member_name(i)));
        // Closes the handle without writing anything back, which suits an archive opened only for
        // reading.
        zip_discard(za);
    }
    set_counters(state, READS);
    state.SetLabel("libzip, 20000 members, 1000 random reads");
}
BENCHMARK(BM_ArchiveRead_LibzipOpenOnce)->Unit(benchmark::kMillisecond);

void BM_ArchiveRead_LibzipReopenPerRead(benchmark::State& state) {
    const Archive& a = archive();
    for (auto _ : state) {
        for (int k = 0; k < LIBZIP_REOPEN_READS; ++k) {
            int error = 0;
            zip_t* za = zip_open(QFile::encodeName(a.path).constData(), ZIP_RDONLY, &error);
            benchmark::DoNotOptimize(libzip_read(za, member_name(a.order[k])));
            zip_discard(za);
        }
    }
    // Passing the smaller count keeps per_read_s comparable with the runs of 1000 reads.
    set_counters(state, LIBZIP_REOPEN_READS);
    state.SetLabel("libzip, 20000 members, 20 random reads");
}
BENCHMARK(BM_ArchiveRead_LibzipReopenPerRead)->Unit(benchmark::kMillisecond);

}  // namespace
