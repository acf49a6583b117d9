#pragma once
// Physical-memory figures, the pressure level they give, the media worker
// count and the health-check period that follow from it.

#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace ov {

inline constexpr std::int64_t MIB = 1048576;
inline constexpr std::int64_t GIB = 1024 * MIB;

struct MemorySnapshot {
    std::int64_t total_bytes = 0;      // 0 = unknown
    std::int64_t available_bytes = 0;  // 0 = unknown

    // available / total clamped to 0..1; 1 when the total is unknown.
    double available_ratio() const;
    bool operator==(const MemorySnapshot&) const = default;
};

// The text of /proc/meminfo; the empty snapshot when a line it needs is not a
// number.
MemorySnapshot parse_meminfo(QByteArrayView text);
// The figures of GlobalMemoryStatusEx, or the empty snapshot when it failed.
MemorySnapshot snapshot_from_memory_status(bool ok, std::uint64_t total_phys,
                                           std::uint64_t avail_phys);
// The figures of sysconf; any negative value (unknown to the system) gives the
// empty snapshot.
MemorySnapshot snapshot_from_sysconf(long page_size, long phys_pages, long avphys_pages);

// The current figures of this system; never fails.
MemorySnapshot system_memory_snapshot();
// The figures the program goes by: the system's, or those of the source set
// below (a test fixes them so that nothing depends on the host's load).
MemorySnapshot memory_snapshot();
// nullptr returns to the system's figures. Set before any thread reads them.
void set_memory_snapshot_source(MemorySnapshot (*source)());

// "normal", "constrained" or "critical".
QString memory_pressure(std::optional<MemorySnapshot> snapshot = std::nullopt);

// How many media workers may run at once; at least 1. cpu_count: the logical
// processors, the system's count when absent.
int recommended_worker_count(std::int64_t frame_bytes = 0,
                             std::optional<int> cpu_count = std::nullopt,
                             const QString& pressure = QStringLiteral("normal"),
                             bool low_memory = false);

// Period of the main window's health check for a level.
int runtime_health_interval_ms(const QString& pressure);

// Hands freed heap memory back to the system; the count of reclaimed objects,
// always 0 here because every object is freed by its owner at once.
int release_unreachable_memory();

}  // namespace ov
