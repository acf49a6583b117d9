/*
 * Tests the rules behind the undo history and the timeline without a window, by passing values in
 * and checking what comes back. The history part covers how many entries and bytes a stack may
 * keep, how an entry's memory is estimated and cached, and which part of the scene an entry acts
 * on. The timeline part covers the throttling of scrubbing, the frame label and the comparison of
 * key frames. Most tests are tables whose rows sit on or near the point where a rule changes its
 * answer.
 */
#include <gtest/gtest.h>

#include <memory>

#include "core/constants.h"
#include "core/design_studio/design_snapshot.h"
#include "core/layers/raster_project.h"
#include "support/canvas_helpers.h"
#include "ui/main_window/history_rules.h"
#include "ui/main_window/timeline_rules.h"

namespace ov::test {
namespace {

// Held in 64 bits because the largest size below, 2048 MiB, is 2147483648 and one too many for a
// signed 32-bit integer.
constexpr std::int64_t MiB = 1024 * 1024;

// The size is set by hand, so a test can claim huge entries without allocating pixels. The label
// carries the id, which later tells which entries survived a trim.
HistoryCommand sized_entry(std::int64_t bytes, int id) {
    HistoryCommand entry;
    RasterStep step;
    step.frame = id;
    step.layer = QStringLiteral("layer_a");
    entry.step = step;
    entry.label = QString::number(id);
    entry.estimated_bytes = bytes;
    return entry;
}

// Oldest first, as on a real stack: labels run from "0" to count - 1, and the newest entry is at
// the back.
std::vector<HistoryCommand> sized_entries(int count, std::int64_t bytes) {
    std::vector<HistoryCommand> out;
    for (int i = 0; i < count; ++i) out.push_back(sized_entry(bytes, i));
    return out;
}

// The limits are the highest number of steps, the number of steps kept whatever their size, and
// the byte budget. Low-memory mode matters only at normal pressure, since the rows for constrained
// and critical pressure have the same limits with it or without it. "Critical" shows that the case
// of the level is ignored.
TEST(HistoryLimits, ByPressureAndLowMemoryMode) {
    struct Case {
        const char* level;
        bool low_memory;
        HistoryLimits limits;
    };
    const Case cases[] = {
        {"normal", false, {120, 60, MAX_UNDO_BYTES}},
        {"normal", true, {60, 60, LOW_MEMORY_UNDO_BYTES}},
        {"", false, {120, 60, MAX_UNDO_BYTES}},
        {"constrained", false, {60, 60, CONSTRAINED_UNDO_BYTES}},
        {"constrained", true, {60, 60, CONSTRAINED_UNDO_BYTES}},
        {"critical", false, {60, 60, CRITICAL_UNDO_BYTES}},
        {"Critical", true, {60, 60, CRITICAL_UNDO_BYTES}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.low_memory ? " low-memory" : ""));
        EXPECT_EQ(history_limits(QString::fromLatin1(c.level), c.low_memory), c.limits);
    }
}

// Two limits compete and a floor overrides the budget. 130 small entries take only 130000 bytes,
// so the step limit cuts them to 120. 70 entries of 100 MiB are cut to 60 and no further, although
// 6000 MiB is still over budget. A single oversized entry stays because it is below the floor.
TEST(HistoryLimits, TrimKeepsTheNewestEntriesWithinStepsAndBytes) {
    struct Case {
        const char* name;
        const char* level;
        bool low_memory;
        int entries;
        std::int64_t bytes;
        int kept;
    };
    const Case cases[] = {
        // 64 x 8 MiB is exactly the budget, which the rule allows.
        {"8 MiB entries, normal", "normal", false, 100, 8 * MiB, 64},
        {"8 MiB entries, low memory", "normal", true, 100, 8 * MiB, 60},
        {"8 MiB entries, constrained", "constrained", false, 100, 8 * MiB, 60},
        {"8 MiB entries, critical", "critical", true, 100, 8 * MiB, 60},
        {"small entries, normal", "normal", false, 130, 1000, 120},
        {"small entries, low memory", "normal", true, 130, 1000, 60},
        {"small entries, constrained", "constrained", false, 130, 1000, 60},
        {"small entries, critical", "critical", false, 130, 1000, 60},
        {"over budget, never below the floor", "normal", false, 70, 100 * MiB, 60},
        {"an entry larger than the budget", "critical", false, 1, 2048 * MiB, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<HistoryCommand> stack = sized_entries(c.entries, c.bytes);
        trim_history(stack, history_limits(QString::fromLatin1(c.level), c.low_memory));
        // Stops the test on a wrong count before front() and back() are read, which an empty stack
        // would not allow.
        ASSERT_EQ(static_cast<int>(stack.size()), c.kept);
        EXPECT_EQ(stack.back().label, QString::number(c.entries - 1));
        // Trimming has to take the oldest entries: with 64 of 100 kept, the front is "36" and the
        // back is "99".
        EXPECT_EQ(stack.front().label, QString::number(c.entries - c.kept));
    }
}

TEST(HistoryEstimate, SharedImagesCountOnceAndTheEstimateIsCached) {
    // The pixels are never set, since only the buffers count: 128 x 128 x 4 is 65536 bytes. Copies
    // of one QImage share a buffer, while tile and other have one each.
    const QImage tile(128, 128, QImage::Format_ARGB32_Premultiplied);
    const QImage other(128, 128, QImage::Format_ARGB32_Premultiplied);
    auto raster = [](const QImage& before, const QImage& after) {
        RasterStep step;
        step.layer = QStringLiteral("layer_a");
        step.before.insert_or_assign(QPoint(0, 0), before);
        step.after.insert_or_assign(QPoint(0, 0), after);
        HistoryCommand entry;
        entry.step = step;
        return entry;
    };
    const std::int64_t shared = history_payload_bytes(raster(tile, tile));
    const std::int64_t distinct = history_payload_bytes(raster(tile, other));
    // Swapping the shared image for a second one adds exactly one buffer.
    EXPECT_EQ(distinct - shared, tile.sizeInBytes());
    EXPECT_GE(shared, tile.sizeInBytes());
    // A few bytes of keys and numbers beyond the pixels.
    EXPECT_LT(shared, tile.sizeInBytes() + 1024);

    // Bytes of a stored tile count their length, shared bytes once.
    RasterStep encoded;
    const QByteArray png(1000, 'x');
    encoded.before.insert_or_assign(QPoint(0, 0), png);
    encoded.after.insert_or_assign(QPoint(0, 0), png);
    HistoryCommand encoded_entry;
    encoded_entry.step = encoded;
    EXPECT_GE(history_payload_bytes(encoded_entry), 1000);
    // Counting the shared array twice would reach 2000.
    EXPECT_LT(history_payload_bytes(encoded_entry), 2000);

    HistoryCommand cached = raster(tile, other);
    // A deliberately wrong size, to show that a stored value is returned without being recomputed.
    // A value of -1 means not known yet; the first request then works it out and writes it back
    // into the entry.
    cached.estimated_bytes = 5;
    EXPECT_EQ(history_command_bytes(cached), 5);
    cached.estimated_bytes = -1;
    EXPECT_EQ(history_command_bytes(cached), distinct);
    EXPECT_EQ(cached.estimated_bytes, distinct);
}

// Both snapshots are taken with no edit between them, so they are separate objects that refer to
// the same image.
TEST(HistoryEstimate, SnapshotsSharingTheirImagesCountThemOnce) {
    RasterProject project(256, 256);
    const QString id = project.active_layer_id;
    project.edit_image(1, id)->fill(Qt::red);
    project.mark_dirty(1, id);
    auto before = std::make_shared<const TimelineSnapshot>(project.snapshot_timeline_state());
    auto after = std::make_shared<const TimelineSnapshot>(project.snapshot_timeline_state());
    HistoryCommand entry;
    entry.step = TimelineStep{1, before, after};
    const std::int64_t image_bytes = project.decode(1, id)->sizeInBytes();
    const std::int64_t bytes = history_payload_bytes(entry);
    EXPECT_GE(bytes, image_bytes);
    // The image may count once only; the rest of the total is the bookkeeping of two snapshots.
    EXPECT_LT(bytes, 2 * image_bytes);

    // The same snapshot on both sides counts once as well.
    HistoryCommand same;
    same.step = TimelineStep{1, before, before};
    // Strictly smaller, because the bookkeeping of a second snapshot drops out too.
    EXPECT_LT(history_payload_bytes(same), bytes);
}

// A target names the kind of data and its owner. The raster step's frame 3 does not appear in it,
// so strokes on different frames of a layer share a target, as do text and colour steps on the
// same layer. Timeline and design steps have no single target and give none.
TEST(HistoryTargets, WhatEachEntryActsOn) {
    struct Case {
        const char* name;
        HistoryCommand::Step step;
        std::optional<QString> target;
    };
    RasterStep raster;
    raster.frame = 3;
    raster.layer = QStringLiteral("layer_a");
    TextStep text;
    text.layer = QStringLiteral("layer_t");
    ColourStep colour;
    colour.layer = QStringLiteral("layer_c");
    const auto animation = [](const char* target, const char* id) {
        AnimationStep step;
        step.target = QString::fromLatin1(target);
        step.layer = QString::fromLatin1(id);
        return step;
    };
    const std::vector<Case> cases = {
        {"raster", raster, QStringLiteral("keys:layer_a")},
        {"text", text, QStringLiteral("record:layer_t")},
        {"colour", colour, QStringLiteral("record:layer_c")},
        {"camera", animation("camera", ""), QStringLiteral("track:camera")},
        {"camera when absent", AnimationStep{}, QStringLiteral("track:camera")},
        {"group", animation("group", "group_g"), QStringLiteral("track:group:group_g")},
        {"layer", animation("layer", "layer_a"), QStringLiteral("track:layer:layer_a")},
        {"timeline", TimelineStep{}, std::nullopt},
        {"design", DesignStep{}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryCommand entry;
        entry.step = c.step;
        EXPECT_EQ(history_entry_target(entry), c.target);
    }
}

// The times lie just either side of the limits instead of on them, where rounding of doubles could
// decide the result. A gap of 0.0141 publishes even with the timer running, and 0.0139 does not.
// Within the interval a timer is started if none is active; otherwise the call waits for it.
TEST(TimelineRules, ScrubThrottle) {
    struct Case {
        double now;
        double last_publish;
        bool timer_active;
        ScrubQueueAction action;
    };
    const Case cases[] = {
        {1000.0, 0.0, false, ScrubQueueAction::publish},
        {1000.0141, 1000.0, true, ScrubQueueAction::publish},
        {1000.005, 1000.0, false, ScrubQueueAction::start_timer},
        {1000.0139, 1000.0, true, ScrubQueueAction::wait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now - c.last_publish);
        EXPECT_EQ(scrub_queue_action(c.now, c.last_publish, c.timer_active), c.action);
    }
    // Audio has its own, longer interval, with the change between 0.039 and 0.0401.
    EXPECT_TRUE(scrub_audio_due(1000.0, 0.0));
    EXPECT_TRUE(scrub_audio_due(1000.0401, 1000.0));
    EXPECT_FALSE(scrub_audio_due(1000.039, 1000.0));
}

TEST(TimelineRules, FrameLabelAndChangedKeyFrames) {
    EXPECT_EQ(frame_label_text(12, 1, 120, 1, 48), "Frame 12  |  Timeline 1-120  |  Play 1-48");
    EXPECT_EQ(frame_label_text(-5, -10, 999999, -3, 7), "Frame -5  |  Timeline -10-999999  |  Play -3-7");
    // Keeps the frames found in just one of the two lists: 5 was removed and 12 added, while 1 and
    // 9 are in both. The order of the lists does not matter, as the next check shows. The extra
    // parentheses stop the macro from splitting the set at its comma.
    EXPECT_EQ(changed_key_frames({1, 5, 9}, {1, 9, 12}), (QSet<int>{5, 12}));
    EXPECT_TRUE(changed_key_frames({1, 2}, {2, 1}).isEmpty());
}

}  // namespace
}  // namespace ov::test
