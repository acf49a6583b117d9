/*
 * Reads the machine's physical memory and turns it into a pressure level, a worker count and a
 * polling interval. Each platform's raw figures pass through a small converter that yields a
 * MemorySnapshot in bytes, or a default one when the reading failed. memory_pressure grades a
 * snapshot as text, and the two advice functions take that text back in any letter case. The only
 * shared state is an atomic function pointer that, when set, replaces the system reading.
 */
#include "core/runtime_health/memory_health.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <thread>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ov {

namespace {

// The level text in its canonical form; empty means "normal".
QString normalized_level(const QString& pressure) {
    // Unknown text passes through unchanged; it matches neither "critical" nor "constrained", so
    // callers treat it like "normal".
    const QString level = pressure.toLower();
    return level.isEmpty() ? QStringLiteral("normal") : level;
}

}  // namespace

double MemorySnapshot::available_ratio() const {
    // Without a total, memory counts as fully available, which also avoids dividing by zero.
    if (total_bytes <= 0) return 1.0;
    const double ratio = static_cast<double>(available_bytes) / static_cast<double>(total_bytes);
    return std::clamp(ratio, 0.0, 1.0);
}

MemorySnapshot parse_meminfo(QByteArrayView text) {
    // Bytes outside ASCII are dropped before the lines are read.
    QByteArray ascii;
    ascii.reserve(text.size());
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x80) ascii.append(c);
    }
    std::optional<std::int64_t> total, available, free;
    for (const QByteArray& line : ascii.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        std::optional<std::int64_t>* target = nullptr;
        if (name == "MemTotal") target = &total;
        else if (name == "MemAvailable") target = &available;
        else if (name == "MemFree") target = &free;
        if (!target) continue;
        // For "MemTotal:    2048 kB" the words are "2048" and "kB"; the first is parsed and stored
        // as 2097152 bytes.
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qlonglong kib = words.isEmpty() ? 0 : words.first().toLongLong(&ok);
        // A known field with an unreadable number discards the whole reading, whereas a field that
        // is absent merely falls back below.
        if (!ok) return {};
        *target = static_cast<std::int64_t>(kib) * 1024;
    }
    MemorySnapshot snapshot;
    snapshot.total_bytes = total.value_or(0);
    // MemAvailable also counts cache the kernel can reclaim, so it is preferred; MemFree alone
    // gives a lower figure.
    snapshot.available_bytes = available ? *available : free.value_or(0);
    return snapshot;
}

MemorySnapshot snapshot_from_memory_status(bool ok, std::uint64_t total_phys,
                                           std::uint64_t avail_phys) {
    if (!ok) return {};
    return {static_cast<std::int64_t>(total_phys), static_cast<std::int64_t>(avail_phys)};
}

MemorySnapshot snapshot_from_sysconf(long page_size, long phys_pages, long avphys_pages) {
    // sysconf returns -1 for a value it cannot supply. The cast below widens before multiplying,
    // so the product is computed in 64 bits even where long has 32.
    if (page_size < 0 || phys_pages < 0 || avphys_pages < 0) return {};
    return {static_cast<std::int64_t>(page_size) * phys_pages,
            static_cast<std::int64_t>(page_size) * avphys_pages};
}

namespace {
std::atomic<MemorySnapshot (*)()> snapshot_source{nullptr};
}  // namespace

void set_memory_snapshot_source(MemorySnapshot (*source)()) { snapshot_source.store(source); }

MemorySnapshot memory_snapshot() {
    // The pointer is loaded once, so the null test and the call use the same value even if another
    // thread changes the source in between. Storing null brings back the system reading.
    if (MemorySnapshot (*source)() = snapshot_source.load()) return source();
    return system_memory_snapshot();
}

MemorySnapshot system_memory_snapshot() {
#if defined(Q_OS_WIN)
    MEMORYSTATUSEX status;
    // Windows requires the size to be set before the call, which fails otherwise.
    status.dwLength = sizeof(status);
    const bool ok = GlobalMemoryStatusEx(&status) != 0;
    return snapshot_from_memory_status(ok, ok ? status.ullTotalPhys : 0,
                                       ok ? status.ullAvailPhys : 0);
#elif defined(Q_OS_LINUX)
    QFile file(QStringLiteral("/proc/meminfo"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // /proc files report size 0, so read to the end.
    return parse_meminfo(file.readAll());
#else
#if defined(_SC_AVPHYS_PAGES)
    return snapshot_from_sysconf(sysconf(_SC_PAGE_SIZE), sysconf(_SC_PHYS_PAGES),
                                 sysconf(_SC_AVPHYS_PAGES));
#else
    return {};
#endif
#endif
}

QString memory_pressure(std::optional<MemorySnapshot> snapshot) {
    const MemorySnapshot s = snapshot ? *snapshot : memory_snapshot();
    // A figure of zero or less counts as no reading and raises no alarm.
    if (s.total_bytes <= 0 || s.available_bytes <= 0) return QStringLiteral("normal");
    const double ratio = s.available_ratio();
    // Either limit is enough, and the stricter level must be tested first because its range lies
    // inside the next one. With 6 GiB available of 64 GiB the ratio is about 0.094, so the result
    // is "constrained" although 6 GiB is well above 2 GiB.
    if (s.available_bytes < 768 * MIB || ratio < 0.05) return QStringLiteral("critical");
    if (s.available_bytes < 2 * GIB || ratio < 0.12) return QStringLiteral("constrained");
    return QStringLiteral("normal");
}

int recommended_worker_count(std::int64_t frame_bytes, std::optional<int> cpu_count,
                             const QString& pressure, bool low_memory) {
    int cpus = 4;
    if (cpu_count) {
        cpus = *cpu_count;
    } else if (const unsigned reported = std::thread::hardware_concurrency(); reported > 0) {
        cpus = static_cast<int>(std::min<unsigned>(reported, 1u << 20));
    }
    cpus = std::max(cpus, 1);
    // One processor is left free when there are more than two: 2 gives 2, 8 gives 7, and 16 is
    // capped at 8.
    const int cpu_cap = std::clamp(cpus > 2 ? cpus - 1 : cpus, 1, 8);

    const QString level = normalized_level(pressure);
    int worker_cap = 8;
    std::int64_t budget = 512 * MIB;
    // The pressure level outranks low_memory, which counts only when the level is neither of these
    // two.
    if (level == QLatin1String("critical")) {
        worker_cap = 1;
        budget = 96 * MIB;
    } else if (level == QLatin1String("constrained")) {
        worker_cap = 3;
        budget = 192 * MIB;
    } else if (low_memory) {
        worker_cap = 2;
        budget = 160 * MIB;
    }
    const std::int64_t footprint = std::max<std::int64_t>(frame_bytes, 0);
    std::int64_t memory_cap = worker_cap;
    if (footprint > budget) memory_cap = 1;  // also keeps 3 * footprint in range
    else if (footprint > 0) memory_cap = std::max<std::int64_t>(budget / (3 * footprint), 1);
    const std::int64_t result = std::min<std::int64_t>({cpu_cap, worker_cap, memory_cap});
    return static_cast<int>(std::max<std::int64_t>(result, 1));
}

// The scarcer the memory, the shorter the interval; unknown text gets the longest.
int runtime_health_interval_ms(const QString& pressure) {
    const QString level = normalized_level(pressure);
    if (level == QLatin1String("critical")) return 1000;
    if (level == QLatin1String("constrained")) return 2500;
    return 7000;
}

int release_unreachable_memory() {
#if defined(__GLIBC__)
    // Asks glibc to return free heap pages to the system, keeping no extra padding at the top.
    // Other platforms do nothing, and the result is 0 either way.
    malloc_trim(0);
#endif
    return 0;
}

}  // namespace ov
