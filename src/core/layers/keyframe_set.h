#pragma once
// The exposure-key frames of one layer, with a change counter.

#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

namespace ov {

// A set of frame numbers. `revision` rises by exactly 1 for every operation
// that changes the contents, however many frames it adds or removes, and stays
// put for one that leaves them as they were. `serial` tells sets apart for
// caches: every set gets a new process-wide number when made, copies included,
// so a set that replaces another never looks like it.
class KeyframeSet {
public:
    using const_iterator = std::set<int>::const_iterator;

    KeyframeSet();
    KeyframeSet(std::initializer_list<int> frames);
    template <class Range>
    explicit KeyframeSet(const Range& frames) : KeyframeSet() {
        for (auto frame : frames) _frames.insert(static_cast<int>(frame));
    }
    // A new set with the same frames: new serial, revision 0.
    KeyframeSet(const KeyframeSet& other);
    KeyframeSet& operator=(const KeyframeSet&) = delete;

    int revision() const { return _revision; }
    std::uint64_t serial() const { return _serial; }

    bool contains(int frame) const { return _frames.count(frame) != 0; }
    std::size_t size() const { return _frames.size(); }
    bool empty() const { return _frames.empty(); }
    const_iterator begin() const { return _frames.begin(); }
    const_iterator end() const { return _frames.end(); }
    std::vector<int> sorted() const { return {_frames.begin(), _frames.end()}; }

    void add(int frame);
    void discard(int frame);
    // Raises MissingEntryError when `frame` is absent, changing nothing.
    void remove(int frame);
    // Takes out the smallest frame and gives it; MissingEntryError when empty.
    int pop();
    void clear();

    // Union with every given collection.
    template <class... Ranges>
    void update(const Ranges&... others) {
        bool changed = false;
        (insert_all(others, changed), ...);
        bump_if(changed);
    }
    void update(std::initializer_list<int> frames) { update<std::initializer_list<int>>(frames); }

    // Removes the frames of every given collection.
    template <class... Ranges>
    void difference_update(const Ranges&... others) {
        bool changed = false;
        (erase_all(others, changed), ...);
        bump_if(changed);
    }
    void difference_update(std::initializer_list<int> frames) { difference_update<std::initializer_list<int>>(frames); }

    // Keeps only the frames found in every given collection.
    template <class... Ranges>
    void intersection_update(const Ranges&... others) {
        bool changed = false;
        (keep_only(others, changed), ...);
        bump_if(changed);
    }
    void intersection_update(std::initializer_list<int> frames) {
        intersection_update<std::initializer_list<int>>(frames);
    }

    // Frames in exactly one of the two sets.
    template <class Range>
    void symmetric_difference_update(const Range& other) {
        const std::set<int> flip = to_set(other);
        for (int frame : flip) {
            if (!_frames.erase(frame)) _frames.insert(frame);
        }
        bump_if(!flip.empty());
    }
    void symmetric_difference_update(std::initializer_list<int> frames) {
        symmetric_difference_update<std::initializer_list<int>>(frames);
    }

private:
    template <class Range>
    static std::set<int> to_set(const Range& range) {
        std::set<int> out;
        for (auto frame : range) out.insert(static_cast<int>(frame));
        return out;
    }
    template <class Range>
    void insert_all(const Range& range, bool& changed) {
        for (auto frame : range) changed |= _frames.insert(static_cast<int>(frame)).second;
    }
    template <class Range>
    void erase_all(const Range& range, bool& changed) {
        for (auto frame : range) changed |= _frames.erase(static_cast<int>(frame)) != 0;
    }
    template <class Range>
    void keep_only(const Range& range, bool& changed) {
        const std::set<int> keep = to_set(range);
        for (auto it = _frames.begin(); it != _frames.end();) {
            if (keep.count(*it)) {
                ++it;
            } else {
                it = _frames.erase(it);
                changed = true;
            }
        }
    }
    void bump_if(bool changed) {
        if (changed) ++_revision;
    }

    std::set<int> _frames;
    int _revision = 0;
    std::uint64_t _serial;
};

}  // namespace ov
