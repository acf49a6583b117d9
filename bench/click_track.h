#pragma once
// A sound of clicks, one at the start of every second, and the onsets of
// such clicks found again in a recording.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace ov::bench {

// A mono 16-bit WAV file of `seconds` seconds at `rate`: a 10 ms 1 kHz burst
// at the start of each second, silence between.
QByteArray click_track_wav(int seconds, int rate);

// Sample indices where a click starts in `samples`: the first sample over a
// quarter of full scale after at least half a second under it.
std::vector<std::int64_t> click_onsets(const std::vector<std::int16_t>& samples, int rate);

// The value below which `share` (0..1) of the sorted values lie; 0 for none.
double percentile(std::vector<double> values, double share);

}  // namespace ov::bench
