#pragma once
// A sound of clicks, one at the start of every second, each carrying its
// second in a short code after it, and those clicks found again in a
// recording: a player that seeks or stalls still tells which click was heard.

#include <QByteArray>
#include <cstdint>
#include <vector>

namespace ov::bench {

// A mono 16-bit WAV file of `seconds` seconds (at most 64) at `rate`: a 10 ms
// 1 kHz burst at the start of each second, then the second's six bits, low
// first, each as one of two 8 ms bursts 12 ms apart (the first for a set bit),
// from 20 ms on; silence between.
QByteArray click_track_wav(int seconds, int rate);
// The same sound as mono 16-bit samples.
std::vector<std::int16_t> click_track_samples(int seconds, int rate);

struct HeardClick {
    std::int64_t sample = 0;  // where the burst starts
    int second = -1;          // -1: the code was cut or does not check
};

// The clicks in `samples`: a burst starts at the first sample over a quarter
// of full scale after at least half a second under it.
std::vector<HeardClick> heard_clicks(const std::vector<std::int16_t>& samples, int rate);

// The value below which `share` (0..1) of the sorted values lie; 0 for none.
double percentile(std::vector<double> values, double share);

}  // namespace ov::bench
