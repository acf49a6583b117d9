#include "click_track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "support/wav_fixture.h"

namespace ov::bench {

QByteArray click_track_wav(int seconds, int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds) * rate, 0);
    const int burst = rate / 100;
    for (int second = 0; second < seconds; ++second) {
        std::int16_t* start = samples.data() + static_cast<std::size_t>(second) * rate;
        for (int i = 0; i < burst; ++i)
            start[i] = static_cast<std::int16_t>(std::lround(29000.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate)));
    }
    return ov::test::wav_bytes({.rate = rate}, ov::test::pcm16(samples));
}

std::vector<std::int64_t> click_onsets(const std::vector<std::int16_t>& samples, int rate) {
    constexpr int threshold = 32768 / 4;
    const std::int64_t quiet_needed = rate / 2;
    std::vector<std::int64_t> onsets;
    std::int64_t last_loud = -quiet_needed;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(samples.size()); ++i) {
        if (std::abs(static_cast<int>(samples[static_cast<std::size_t>(i)])) < threshold) continue;
        if (i - last_loud >= quiet_needed) onsets.push_back(i);
        last_loud = i;
    }
    return onsets;
}

double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const double rank = std::ceil(share * static_cast<double>(values.size()));
    const std::size_t index = rank < 1.0 ? 0 : static_cast<std::size_t>(rank) - 1;
    return values[std::min(values.size() - 1, index)];
}

}  // namespace ov::bench
