/*
 * Changes an ordered set of frame numbers and raises its revision only when the contents really
 * changed, so a cache can compare serial and revision to notice stale data.
 */
#include "core/layers/keyframe_set.h"

#include <atomic>

#include "core/errors.h"

namespace ov {

namespace {

std::uint64_t next_serial() {
    // Atomic, so sets made on different threads still get distinct numbers; the first is 1.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

KeyframeSet::KeyframeSet() : _serial(next_serial()) {}

KeyframeSet::KeyframeSet(std::initializer_list<int> frames) : _frames(frames), _serial(next_serial()) {}

KeyframeSet::KeyframeSet(const KeyframeSet& other) : _frames(other._frames), _serial(next_serial()) {}

void KeyframeSet::add(int frame) { bump_if(_frames.insert(frame).second); }

void KeyframeSet::discard(int frame) { bump_if(_frames.erase(frame) != 0); }

void KeyframeSet::remove(int frame) {
    if (_frames.erase(frame) == 0) throw MissingEntryError(QStringLiteral("Frame %1 is not a key").arg(frame));
    ++_revision;
}

int KeyframeSet::pop() {
    if (_frames.empty()) throw MissingEntryError("pop from an empty key set");
    const int frame = *_frames.begin();
    _frames.erase(_frames.begin());
    ++_revision;
    return frame;
}

void KeyframeSet::clear() {
    // Tested before the frames go, since afterwards the set would always be empty.
    bump_if(!_frames.empty());
    _frames.clear();
}

}  // namespace ov
