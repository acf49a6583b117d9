/*
 * Writes the number of a second as bursts of sound and reads it back from samples. Both directions
 * share the slot positions and lengths, so a change to the timing reaches writer and reader alike.
 * The reader first finds burst starts by loudness after a quiet gap, then measures the slots
 * relative to each start. A click whose slots contradict each other or run past the end is kept,
 * with its second left at -1.
 */
#include "click_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

#include "support/wav_fixture.h"

namespace ov::bench {

namespace {

// Six bits hold 0 to 63; second 64 would sound like second 0.
constexpr int BITS = 6;
constexpr int SLOTS = 2 * BITS;

// Bit b of the second sounds in slot 2b when set, in slot 2b + 1 when clear:
// exactly one of each pair sounds, so a code cut to silence or overlaid by
// other clicks does not check.
bool slot_sounds(int second, int slot) { return ((second >> (slot / 2)) & 1) == (slot % 2 == 0 ? 1 : 0); }

// Start and length of a slot in samples, from the burst's start.
int slot_start(int slot, int rate) { return (20 + 12 * slot) * rate / 1000; }
int slot_length(int rate) { return 8 * rate / 1000; }

void tone(std::int16_t* out, int length, int rate) {
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(29000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate)));
}

}  // namespace

QByteArray click_track_wav(int seconds, int rate) {
    return ov::test::wav_bytes({.rate = rate}, ov::test::pcm16(click_track_samples(seconds, rate)));
}

std::vector<std::int16_t> click_track_samples(int seconds, int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * rate, 0);
    for (int second = 0; second < seconds; ++second) {
        std::int16_t* start = samples.data() + static_cast<std::size_t>(second) * rate;
        tone(start, rate / 100, rate);
        for (int slot = 0; slot < SLOTS; ++slot)
            if (slot_sounds(second, slot)) tone(start + slot_start(slot, rate), slot_length(rate), rate);
    }
    return samples;
}

std::vector<HeardClick> heard_clicks(const std::vector<std::int16_t>& samples, int rate) {
    constexpr int threshold = 32768 / 4;
    const std::int64_t quiet_needed = rate / 2;
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<HeardClick> clicks;
    // Set so that a burst at sample 0 already counts as following enough quiet.
    std::int64_t last_loud = -quiet_needed;
    for (std::int64_t i = 0; i < count; ++i) {
        if (std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)])) < threshold) continue;
        // The code ends 160 ms after the burst starts, so its own bursts do not open a new click.
        // The tone rises from zero, so the start is found slightly late: at 48000 Hz on sample 3,
        // the first to reach 8192.
        if (i - last_loud >= quiet_needed) clicks.push_back({i, -1});
        last_loud = i;
    }
    // A slot sounds when its middle half averages over a fifth of full scale.
    const int length = slot_length(rate);
    const auto sounds = [&](std::int64_t burst, int slot) -> std::optional<bool> {
        const std::int64_t from = burst + slot_start(slot, rate) + length / 4;
        const std::int64_t to = from + length / 2;
        if (to > count) return std::nullopt;
        double sum = 0.0;
        for (std::int64_t i = from; i < to; ++i)
            sum += std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)]));
        return sum / static_cast<double>(to - from) > 32768.0 / 5;
    };
    for (HeardClick& click : clicks) {
        int second = 0;
        bool checks = true;
        for (int bit = 0; bit < BITS && checks; ++bit) {
            const std::optional<bool> set = sounds(click.sample, 2 * bit);
            const std::optional<bool> clear = sounds(click.sample, 2 * bit + 1);
            // Second 5 sounds slots 0, 3, 4, 7, 9 and 11. A pair that is both loud, both quiet or
            // cut off ends the reading.
            checks = set && clear && *set != *clear;
            if (checks && *set) second |= 1 << bit;
        }
        if (checks) click.second = second;
    }
    return clicks;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    // Nearest rank: for ten values a share of 0.5 gives rank 5, index 4, and 0.95 gives rank 10,
    // index 9. A share of 0 takes the smallest, and the min below holds a share over 1 to the
    // largest.
    const double rank = std::ceil(share * static_cast<double>(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(values.size() - 1, index)];
}

}  // namespace ov::bench
