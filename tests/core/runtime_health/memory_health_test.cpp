/*
 * Checks the memory-health functions along the path their data takes. Meminfo text or raw platform
 * figures become a MemorySnapshot, the snapshot gives a ratio and a pressure level, and the
 * level's text then steers the worker count and the health interval. The tables use literal
 * inputs, while two tests read the running machine. No test relies on another having run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "core/runtime_health/memory_health.h"

namespace ov {
namespace {

struct MeminfoCase {
    const char* name;
    QByteArray text;
    MemorySnapshot expected;
};

TEST(MemoryHealth, ParsesMeminfoFixtures) {
    // Figures in kB are multiplied by 1024, so 16384 kB becomes 16777216 bytes. A missing total
    // still keeps the available figure, 100 kB giving {0, 102400}. A value that fails to parse
    // empties the whole snapshot, even when the other line is good.
    const MeminfoCase cases[] = {
        {"available line", "MemTotal:       16384 kB\nMemFree:  1024 kB\nMemAvailable:    8192 kB\n",
         {16384LL * 1024, 8192LL * 1024}},
        {"free when no available line", "MemTotal: 4096 kB\nMemFree: 512 kB\nBuffers: 12 kB\n",
         {4096LL * 1024, 512LL * 1024}},
        {"neither available nor free", "MemTotal: 4096 kB\nCached: 12 kB\n", {4096LL * 1024, 0}},
        {"no total", "MemAvailable: 100 kB\n", {0, 100 * 1024}},
        {"non-numeric value", "MemTotal: lots kB\nMemAvailable: 10 kB\n", {}},
        {"non-numeric available", "MemTotal: 10 kB\nMemAvailable: -- kB\n", {}},
        {"non-ASCII bytes dropped", "Mem\xc3\xa9Total: 2048 kB\nMemAvailable:\xff 1024\xfe kB\n",
         {2048LL * 1024, 1024LL * 1024}},
        {"empty file", "", {}},
        {"lines without colon", "garbage\nMemTotal 99 kB\n", {}},
    };
    for (const MeminfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse_meminfo(c.text), c.expected);
    }
}

TEST(MemoryHealth, SystemFiguresOfOtherPlatforms) {
    EXPECT_EQ(snapshot_from_memory_status(true, 8 * GIB, 2 * GIB), (MemorySnapshot{8 * GIB, 2 * GIB}));
    EXPECT_EQ(snapshot_from_memory_status(false, 8 * GIB, 2 * GIB), MemorySnapshot{});
    // Page size times page counts: 4096 * 1000 = 4096000 and 4096 * 250 = 1024000. sysconf reports
    // failure as -1, and such a page size or total gives the default snapshot instead of a
    // negative product.
    EXPECT_EQ(snapshot_from_sysconf(4096, 1000, 250), (MemorySnapshot{4096000, 1024000}));
    EXPECT_EQ(snapshot_from_sysconf(4096, -1, 250), MemorySnapshot{});
    EXPECT_EQ(snapshot_from_sysconf(-1, 1000, 250), MemorySnapshot{});
}

TEST(MemoryHealth, CurrentSnapshotOfThisMachineIsKnown) {
    const MemorySnapshot snapshot = system_memory_snapshot();
    EXPECT_GT(snapshot.total_bytes, 0);
    EXPECT_GT(snapshot.available_bytes, 0);
    EXPECT_LE(snapshot.available_bytes, snapshot.total_bytes);
}

TEST(MemoryHealth, AvailableRatio) {
    // A total of zero or less counts as unknown and gives 1.0. Otherwise the quotient is held to
    // 0..1: 9/4 becomes 1.0 and -1/4 becomes 0.0.
    EXPECT_DOUBLE_EQ((MemorySnapshot{0, 5}).available_ratio(), 1.0);
    EXPECT_DOUBLE_EQ((MemorySnapshot{-4, 5}).available_ratio(), 1.0);
    EXPECT_DOUBLE_EQ((MemorySnapshot{4, 1}).available_ratio(), 0.25);
    EXPECT_DOUBLE_EQ((MemorySnapshot{4, 9}).available_ratio(), 1.0);
    EXPECT_DOUBLE_EQ((MemorySnapshot{4, -1}).available_ratio(), 0.0);
}

TEST(MemoryHealth, PressureLevels) {
    struct Case {
        const char* name;
        MemorySnapshot snapshot;
        const char* level;
    };
    // Bytes and ratio can each lower the level: 3 GiB is plenty in bytes, yet 3/64 = 0.047 is
    // below 0.05. Limits are exclusive, so exactly 768 MiB is still constrained and exactly 2 GiB
    // is normal. An unknown total or zero available memory reads as missing data, hence normal.
    const Case cases[] = {
        {"16 GiB, 700 MiB free", {16 * GIB, 700 * MIB}, "critical"},
        {"64 GiB, 3 GiB free (ratio below 0.05)", {64 * GIB, 3 * GIB}, "critical"},
        {"8 GiB, 1.5 GiB free", {8 * GIB, 1536 * MIB}, "constrained"},
        {"32 GiB, 3.5 GiB free (ratio below 0.12)", {32 * GIB, 3584 * MIB}, "constrained"},
        {"4 GiB, exactly 2 GiB free", {4 * GIB, 2 * GIB}, "normal"},
        {"exactly 768 MiB free of 8 GiB", {8 * GIB, 768 * MIB}, "constrained"},
        {"one byte under 768 MiB", {8 * GIB, 768 * MIB - 1}, "critical"},
        {"total known, available 0", {8 * GIB, 0}, "normal"},
        {"empty snapshot", {}, "normal"},
        {"total unknown", {0, 100 * MIB}, "normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(memory_pressure(c.snapshot), QString::fromLatin1(c.level));
    }
}

TEST(MemoryHealth, WorkerCounts) {
    constexpr std::int64_t uhd = 3840LL * 2160 * 4;
    constexpr std::int64_t hd = 1920LL * 1080 * 4;
    struct Case {
        const char* name;
        std::int64_t frame_bytes;
        std::optional<int> cpus;
        const char* pressure;
        bool low_memory;
        int expected;
    };
    // The smallest limit wins. Of 12 CPUs one is left free and the other 11 are capped at 8; a UHD
    // frame of 33177600 bytes lowers that to 5, and pressure or low memory to 3, 2 or 1. One
    // worker remains even for a frame of 2^62 bytes.
    const Case cases[] = {
        {"8 CPUs, UHD frame", uhd, 8, "normal", false, 5},
        {"16 CPUs, UHD frame", uhd, 16, "normal", false, 5},
        {"2 CPUs", 0, 2, "normal", false, 2},
        {"3 CPUs", 0, 3, "normal", false, 2},
        {"1 CPU", 0, 1, "normal", false, 1},
        {"0 CPUs counts as 1", 0, 0, "normal", false, 1},
        {"12 CPUs, HD frame, constrained", hd, 12, "constrained", false, 3},
        {"12 CPUs, HD frame, low memory", hd, 12, "normal", true, 2},
        {"4096 square frame, critical", 4096LL * 4096 * 4, 12, "critical", false, 1},
        {"level compared without case", 0, 12, "CRITICAL", false, 1},
        {"unknown level is normal", 0, 12, "strange", false, 8},
        {"unknown level in low memory", 0, 12, "strange", true, 2},
        {"empty level is normal", 0, 12, "", false, 8},
        {"negative frame size ignored", -5, 12, "normal", false, 8},
        {"frame larger than the budget", 1LL << 62, 12, "normal", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recommended_worker_count(c.frame_bytes, c.cpus, QString::fromLatin1(c.pressure),
                                           c.low_memory),
                  c.expected);
    }
}

TEST(MemoryHealth, WorkerCountWithTheSystemsCpus) {
    const unsigned reported = std::thread::hardware_concurrency();
    // hardware_concurrency() may return 0 when the count is unknown; 4 is then assumed, which
    // gives 3 workers. Two CPUs both work, while 16 leave 15, clamped to 8.
    const int cpus = reported > 0 ? static_cast<int>(reported) : 4;
    const int expected = std::clamp(cpus > 2 ? cpus - 1 : cpus, 1, 8);
    EXPECT_EQ(recommended_worker_count(), expected);
}

TEST(MemoryHealth, HealthIntervals) {
    // Text that names no known level, the empty one included, gets the normal 7000 ms.
    const std::pair<const char*, int> cases[] = {
        {"critical", 1000}, {"CRITICAL", 1000}, {"constrained", 2500}, {"Constrained", 2500},
        {"normal", 7000},   {"", 7000},         {"unheard of", 7000},
    };
    for (const auto& [level, ms] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(runtime_health_interval_ms(QString::fromLatin1(level)), ms);
    }
}

TEST(MemoryHealth, ReleaseReportsNothingReclaimed) { EXPECT_EQ(release_unreachable_memory(), 0); }

}  // namespace
}  // namespace ov
