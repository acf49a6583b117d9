#include "click_track.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "support/wav_fixture.h"

namespace ov::bench {

namespace {

constexpr int DATA_BITS = 6;
constexpr int CODE_BITS = DATA_BITS + 1;

int code_bit(int second, int bit) {
    if (bit < DATA_BITS) return (second >> bit) & 1;
    // Odd parity: a code cut to silence does not check.
    return (std::popcount(static_cast<unsigned>(second)) & 1) ^ 1;
}

// Start and length of a slot in samples, from the burst's start.
int slot_start(int bit, int rate) { return (20 + 12 * bit) * rate / 1000; }
int slot_length(int rate) { return 8 * rate / 1000; }

void tone(std::int16_t* out, int length, int rate) {
    for (int i = 0; i < length; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(29000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate)));
}

}  // namespace

QByteArray click_track_wav(int seconds, int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * rate, 0);
    for (int second = 0; second < seconds; ++second) {
        std::int16_t* start = samples.data() + static_cast<std::size_t>(second) * rate;
        tone(start, rate / 100, rate);
        for (int bit = 0; bit < CODE_BITS; ++bit)
            if (code_bit(second, bit)) tone(start + slot_start(bit, rate), slot_length(rate), rate);
    }
    return ov::test::wav_bytes({.rate = rate}, ov::test::pcm16(samples));
}

std::vector<HeardClick> heard_clicks(const std::vector<std::int16_t>& samples, int rate) {
    constexpr int threshold = 32768 / 4;
    const std::int64_t quiet_needed = rate / 2;
    const auto count = static_cast<std::int64_t>(samples.size());
    std::vector<HeardClick> clicks;
    std::int64_t last_loud = -quiet_needed;
    for (std::int64_t i = 0; i < count; ++i) {
        if (std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)])) < threshold) continue;
        if (i - last_loud >= quiet_needed) clicks.push_back({i, -1});
        last_loud = i;
    }
    // A slot sounds when its middle half averages over a fifth of full scale.
    const int length = slot_length(rate);
    for (HeardClick& click : clicks) {
        int second = 0;
        bool whole = true;
        for (int bit = 0; bit < CODE_BITS && whole; ++bit) {
            const std::int64_t from = click.sample + slot_start(bit, rate) + length / 4;
            const std::int64_t to = from + length / 2;
            if (to > count) {
                whole = false;
                break;
            }
            double sum = 0.0;
            for (std::int64_t i = from; i < to; ++i) sum += std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)]));
            const int set = sum / static_cast<double>(to - from) > 32768.0 / 5 ? 1 : 0;
            if (bit < DATA_BITS) {
                second |= set << bit;
            } else if (set != code_bit(second, bit)) {
                whole = false;
            }
        }
        if (whole) click.second = second;
    }
    return clicks;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(share * static_cast<double>(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(values.size() - 1, index)];
}

}  // namespace ov::bench
