#pragma once
// The undo history's rules that need no window: its limits by memory
// pressure, the byte estimate of an entry, trimming a list, and the removal of
// the snapshot entries with the entries that can only be applied across them.

#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/history_command.h"

namespace ov {

struct HistoryLimits {
    int step_limit = 0;
    // The byte budget never trims a list below this many entries.
    int floor = 0;
    std::int64_t byte_budget = 0;

    bool operator==(const HistoryLimits&) const = default;
};

// By pressure level ("critical", "constrained", anything else normal), then
// low-memory mode.
HistoryLimits history_limits(const QString& pressure_level, bool low_memory_mode);

// The entry's bytes as one walk over everything it holds: images by their
// size, byte strings and texts by their length, other values 64; an image,
// byte string or snapshot met twice in the walk counts once.
std::int64_t history_payload_bytes(const HistoryCommand& command);
// The cached estimate when the entry holds a non-negative one; else walks,
// caches and gives it.
std::int64_t history_command_bytes(HistoryCommand& command);

// Oldest first: down to the step limit, then while the list is longer than
// the floor and the estimates sum above the budget. Gives how many went.
int trim_history(std::vector<HistoryCommand>& stack, const HistoryLimits& limits);

// The frame an entry marks on the timeline; none when it names none.
std::optional<int> history_entry_frame(const HistoryCommand& command);

// What an entry acts on, as a target name: "keys:<layer>" for a raster step,
// "track:camera", "track:group:<id>" or "track:layer:<id>" for an animation
// step, "record:<layer>" for a text or colour step; none for the snapshot
// entries.
std::optional<QString> history_entry_target(const HistoryCommand& command);
// The targets whose state differs between the two sides of a snapshot entry.
// Stored data is compared by identity, so shared data counts as unchanged and
// anything else as changed.
std::set<QString> history_changed_targets(const HistoryCommand& command);

// Removes every "timeline" and "design" entry from both lists, and with each
// the entries applied after it (older undo entries, redo entries redone after
// it) whose target it changed. Gives how many entries went.
int discard_snapshot_entries(std::vector<HistoryCommand>& undo_stack, std::vector<HistoryCommand>& redo_stack);

}  // namespace ov
