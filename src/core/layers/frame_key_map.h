#pragma once
// Containers of exposure keys that keep each layer's entries apart, so that a
// copy of a whole scene's keys shares every layer it leaves unchanged, and a
// layer's keys can be listed without walking the other layers'.

#include <QString>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/layers/helpers.h"
#include "core/ordered_map.h"

namespace ov {

namespace frame_key_detail {
// Process-wide, so that a number never stands for two different contents.
inline std::uint64_t next_number() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}
}  // namespace frame_key_detail

// The insertion-ordered map from FrameKey: rewriting a key keeps its place, a
// new key goes last, as in any OrderedMap. Each layer's entries are held apart
// and shared between copies until one side changes that layer.
template <class V, class Hash>
class OrderedMap<FrameKey, V, Hash> {
public:
    using value_type = std::pair<const FrameKey, V>;

private:
    using Order = std::vector<const value_type*>;

public:
    class const_iterator {
    public:
        using value_type = std::pair<const FrameKey, V>;
        using reference = const value_type&;
        using pointer = const value_type*;
        using difference_type = std::ptrdiff_t;
        using iterator_category = std::forward_iterator_tag;

        const_iterator() = default;
        reference operator*() const { return **_at; }
        pointer operator->() const { return *_at; }
        const_iterator& operator++() {
            ++_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const { return _at == other._at; }

    private:
        friend class OrderedMap;
        const_iterator(std::shared_ptr<const Order> order, typename Order::const_iterator at)
            : _order(std::move(order)), _at(at) {}
        std::shared_ptr<const Order> _order;  // kept while the walk lasts
        typename Order::const_iterator _at{};
    };
    using iterator = const_iterator;

    std::size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    bool contains(const FrameKey& key) const { return find(key) != nullptr; }

    const V* find(const FrameKey& key) const {
        const Chunk* chunk = chunk_of(key.layer_id);
        if (!chunk) return nullptr;
        auto it = chunk->index.find(key.frame);
        return it == chunk->index.end() ? nullptr : &it->second->item.second;
    }
    V* find(const FrameKey& key) {
        if (!const_cast<const OrderedMap*>(this)->find(key)) return nullptr;
        Chunk& chunk = own(key.layer_id);
        return &chunk.index.find(key.frame)->second->item.second;
    }

    // Inserts at the end, or replaces the value in place.
    V& insert_or_assign(const FrameKey& key, V value) {
        Chunk& chunk = own(key.layer_id);
        auto it = chunk.index.find(key.frame);
        if (it != chunk.index.end()) {
            it->second->item.second = std::move(value);
            return it->second->item.second;
        }
        chunk.nodes.push_back(Node{value_type(key, std::move(value)), frame_key_detail::next_number()});
        chunk.index.emplace(key.frame, std::prev(chunk.nodes.end()));
        chunk.version = frame_key_detail::next_number();
        chunk.add_frame(key.frame);
        ++_size;
        return chunk.nodes.back().item.second;
    }

    V& operator[](const FrameKey& key) {
        if (V* v = find(key)) return *v;
        return insert_or_assign(key, V{});
    }

    bool erase(const FrameKey& key) { return take(key).has_value(); }

    std::optional<V> take(const FrameKey& key) {
        if (!contains(key)) return std::nullopt;
        Chunk& chunk = own(key.layer_id);
        auto it = chunk.index.find(key.frame);
        std::optional<V> out(std::move(it->second->item.second));
        chunk.nodes.erase(it->second);
        chunk.index.erase(it);
        chunk.version = frame_key_detail::next_number();
        chunk.drop_frame(key.frame);
        --_size;
        if (chunk.nodes.empty()) _chunks.erase(key.layer_id);
        return out;
    }

    void clear() {
        _chunks.clear();
        _size = 0;
        _order.reset();
    }

    // Equal when both hold the same keys with equal values in the same order.
    bool operator==(const OrderedMap& other) const { return equal(other, std::equal_to<V>()); }

    // As ==, values compared by `same`.
    template <class Same>
    bool equal(const OrderedMap& other, Same&& same) const {
        if (_size != other._size || _chunks.size() != other._chunks.size()) return false;
        // Layers that agree entry by entry, insertion numbers included, keep
        // their places among the other layers' entries.
        bool placed = true;
        for (auto a = _chunks.begin(), b = other._chunks.begin(); a != _chunks.end(); ++a, ++b) {
            if (a->first != b->first) return false;
            if (a->second == b->second) continue;
            const Chunk& x = *a->second;
            const Chunk& y = *b->second;
            if (x.nodes.size() != y.nodes.size()) return false;
            for (auto i = x.nodes.begin(), j = y.nodes.begin(); i != x.nodes.end(); ++i, ++j) {
                if (i->item.first.frame != j->item.first.frame || !same(i->item.second, j->item.second)) return false;
                placed = placed && i->seq == j->seq;
            }
        }
        if (placed) return true;
        auto theirs = other.begin();
        for (const value_type& item : *this) {
            if (!(item.first == theirs->first) || !same(item.second, theirs->second)) return false;
            ++theirs;
        }
        return true;
    }

    const_iterator begin() const {
        const Order& list = order();
        return const_iterator(_order, list.begin());
    }
    const_iterator end() const {
        const Order& list = order();
        return const_iterator(_order, list.end());
    }

    // ---- Per layer -----------------------------------------------------------

    // Changes whenever a key of the layer is added or removed; equal values
    // mean equal sets of the layer's keys. 0 for a layer without keys.
    std::uint64_t layer_version(const QString& layer_id) const {
        const Chunk* chunk = chunk_of(layer_id);
        return chunk ? chunk->version : 0;
    }
    // The layer's key frames, ascending; null for a layer without keys. The
    // list stays as it is when the map changes.
    std::shared_ptr<const std::vector<int>> layer_frames(const QString& layer_id) const {
        const Chunk* chunk = chunk_of(layer_id);
        if (!chunk) return {};
        if (chunk->frames) return chunk->frames;
        return std::make_shared<const std::vector<int>>(chunk->sorted_frames());
    }
    // The ids of the layers with keys, ascending.
    std::vector<QString> layer_ids() const {
        std::vector<QString> ids;
        ids.reserve(_chunks.size());
        for (const auto& entry : _chunks) ids.push_back(entry.first);
        return ids;
    }

private:
    struct Node {
        value_type item;
        // Process-wide insertion number: orders the entries of all layers.
        std::uint64_t seq = 0;
    };
    struct Chunk {
        std::list<Node> nodes;  // in insertion order
        std::unordered_map<int, typename std::list<Node>::iterator> index;
        std::uint64_t version = 0;
        // The frames ascending, shared with the lists handed out. Kept up as
        // keys are added in ascending order (as a load registers them) and
        // removed; null after a key lands before the last one.
        std::shared_ptr<const std::vector<int>> frames = std::make_shared<std::vector<int>>();

        Chunk() = default;
        Chunk(const Chunk& other) : nodes(other.nodes), version(other.version), frames(other.frames) {
            index.reserve(nodes.size());
            for (auto it = nodes.begin(); it != nodes.end(); ++it) index.emplace(it->item.first.frame, it);
            if (!frames) frames = std::make_shared<std::vector<int>>(sorted_frames());
        }
        Chunk& operator=(const Chunk&) = delete;

        std::vector<int> sorted_frames() const {
            std::vector<int> out;
            out.reserve(nodes.size());
            for (const Node& node : nodes) out.push_back(node.item.first.frame);
            std::sort(out.begin(), out.end());
            return out;
        }
        void add_frame(int frame) {
            if (!frames) return;
            if (!frames->empty() && frames->back() > frame) {
                frames.reset();
                return;
            }
            own_frames().push_back(frame);
        }
        void drop_frame(int frame) {
            if (!frames) return;
            std::vector<int>& list = own_frames();
            list.erase(std::lower_bound(list.begin(), list.end(), frame));
        }
        // The list, copied first when it has been handed out. Every list is
        // made as a non-const vector, so writing through it is sound.
        std::vector<int>& own_frames() {
            if (frames.use_count() > 1) frames = std::make_shared<std::vector<int>>(*frames);
            return const_cast<std::vector<int>&>(*frames);
        }
    };

    const Chunk* chunk_of(const QString& layer_id) const {
        auto it = _chunks.find(layer_id);
        return it == _chunks.end() ? nullptr : it->second.get();
    }
    // The layer's chunk, made this map's own first when a copy shares it.
    Chunk& own(const QString& layer_id) {
        _order.reset();
        std::shared_ptr<Chunk>& chunk = _chunks[layer_id];
        if (!chunk) {
            chunk = std::make_shared<Chunk>();
        } else if (chunk.use_count() > 1) {
            chunk = std::make_shared<Chunk>(*chunk);
        }
        return *chunk;
    }

    // Every entry in insertion order, merged from the layers' lists.
    const Order& order() const {
        if (_order) return *_order;
        auto order = std::make_shared<Order>();
        order->reserve(_size);
        using Cursor = std::pair<typename std::list<Node>::const_iterator, typename std::list<Node>::const_iterator>;
        auto later = [](const Cursor& a, const Cursor& b) { return a.first->seq > b.first->seq; };
        std::priority_queue<Cursor, std::vector<Cursor>, decltype(later)> heads(later);
        for (const auto& entry : _chunks) heads.emplace(entry.second->nodes.cbegin(), entry.second->nodes.cend());
        while (!heads.empty()) {
            Cursor cursor = heads.top();
            heads.pop();
            // A layer's run of entries before the next layer's first one.
            const std::uint64_t limit = heads.empty() ? UINT64_MAX : heads.top().first->seq;
            while (cursor.first != cursor.second && cursor.first->seq < limit) {
                order->push_back(&cursor.first->item);
                ++cursor.first;
            }
            if (cursor.first != cursor.second) heads.push(cursor);
        }
        _order = std::move(order);
        return *_order;
    }

    std::map<QString, std::shared_ptr<Chunk>> _chunks;  // layers with keys only
    std::size_t _size = 0;
    mutable std::shared_ptr<const Order> _order;
};

template <class V>
using FrameKeyMap = OrderedMap<FrameKey, V>;

// A sorted set of FrameKey that also keeps each layer's frames as a list that
// copies share until the layer next changes.
class FrameKeySet {
public:
    using const_iterator = std::set<FrameKey>::const_iterator;
    using iterator = const_iterator;
    using value_type = FrameKey;

    FrameKeySet() = default;
    FrameKeySet(const std::set<FrameKey>& keys) { *this = keys; }  // NOLINT: a set of keys is one
    FrameKeySet& operator=(const std::set<FrameKey>& keys) {
        _all = keys;
        rebuild_layers();
        _version = frame_key_detail::next_number();
        return *this;
    }

    operator const std::set<FrameKey>&() const { return _all; }  // NOLINT: read as the plain set
    const std::set<FrameKey>& keys() const { return _all; }

    std::pair<const_iterator, bool> insert(const FrameKey& key) {
        auto result = _all.insert(key);
        if (result.second) {
            std::vector<int>& frames = own(key.layer_id);
            frames.insert(std::lower_bound(frames.begin(), frames.end(), key.frame), key.frame);
            _version = frame_key_detail::next_number();
        }
        return result;
    }
    std::size_t erase(const FrameKey& key) {
        if (!_all.erase(key)) return 0;
        std::vector<int>& frames = own(key.layer_id);
        frames.erase(std::lower_bound(frames.begin(), frames.end(), key.frame));
        if (frames.empty()) _layers.erase(key.layer_id);
        _version = frame_key_detail::next_number();
        return 1;
    }
    // Removes the keys `doomed` picks; gives how many.
    template <class Pred>
    std::size_t erase_if(Pred doomed) {
        std::vector<FrameKey> picked;
        for (const FrameKey& key : _all) {
            if (doomed(key)) picked.push_back(key);
        }
        for (const FrameKey& key : picked) erase(key);
        return picked.size();
    }
    void clear() {
        if (_all.empty()) return;
        _all.clear();
        _layers.clear();
        _version = frame_key_detail::next_number();
    }

    // Makes the set hold exactly the frames of `layers` (layer id -> frames
    // ascending), sharing their lists. A layer whose frames are these already
    // is left as it is, so that putting back an earlier state costs only the
    // layers that differ.
    void assign_layers(const std::map<QString, std::shared_ptr<const std::vector<int>>>& layers) {
        bool changed = false;
        for (auto it = _layers.begin(); it != _layers.end();) {
            auto wanted = layers.find(it->first);
            if (wanted != layers.end() && (wanted->second == it->second || *wanted->second == *it->second)) {
                ++it;
                continue;
            }
            for (int frame : *it->second) _all.erase(FrameKey{frame, it->first});
            it = _layers.erase(it);
            changed = true;
        }
        for (const auto& [id, frames] : layers) {
            if (frames->empty() || _layers.count(id)) continue;
            for (int frame : *frames) _all.insert(FrameKey{frame, id});
            _layers.emplace(id, frames);
            changed = true;
        }
        if (changed) _version = frame_key_detail::next_number();
    }

    std::size_t count(const FrameKey& key) const { return _all.count(key); }
    bool contains(const FrameKey& key) const { return _all.count(key) != 0; }
    const_iterator find(const FrameKey& key) const { return _all.find(key); }
    std::size_t size() const { return _all.size(); }
    bool empty() const { return _all.empty(); }
    const_iterator begin() const { return _all.begin(); }
    const_iterator end() const { return _all.end(); }

    bool operator==(const FrameKeySet& other) const { return _all == other._all; }
    bool operator==(const std::set<FrameKey>& other) const { return _all == other; }

    // Changes whenever the set does; equal values mean equal sets. 0 for a
    // set never filled.
    std::uint64_t version() const { return _version; }

    // Layer id -> its frames ascending, for the layers with keys; a list
    // handed out stays as it was when the set changes.
    const std::map<QString, std::shared_ptr<const std::vector<int>>>& layer_frames() const { return _layers; }

private:
    // The layer's list, copied first when it has been handed out. Every list
    // is made as a non-const vector (so are those of MarkedKeys, which
    // assign_layers takes in), so writing through it is sound.
    std::vector<int>& own(const QString& layer_id) {
        std::shared_ptr<const std::vector<int>>& frames = _layers[layer_id];
        if (!frames) {
            frames = std::make_shared<std::vector<int>>();
        } else if (frames.use_count() > 1) {
            frames = std::make_shared<std::vector<int>>(*frames);
        }
        return const_cast<std::vector<int>&>(*frames);
    }
    void rebuild_layers() {
        _layers.clear();
        // The set is ordered by frame first: each layer's frames come ascending.
        for (const FrameKey& key : _all) own(key.layer_id).push_back(key.frame);
    }

    std::set<FrameKey> _all;
    std::map<QString, std::shared_ptr<const std::vector<int>>> _layers;
    std::uint64_t _version = 0;
};

// The revision of each key's drawing, raised one at a time; a missing key
// counts as 0. Each layer's revisions are also indexed by frame, with a
// number that changes whenever one of them rises.
class FrameRevisions {
public:
    using const_iterator = std::map<FrameKey, int>::const_iterator;
    using iterator = const_iterator;
    using value_type = std::map<FrameKey, int>::value_type;

    // Gives the new revision.
    int raise(const FrameKey& key) {
        const int revision = ++_all[key];
        Layer& layer = _layers[key.layer_id];
        layer.frames[key.frame] = revision;
        layer.version = frame_key_detail::next_number();
        return revision;
    }

    int operator[](const FrameKey& key) const {
        auto it = _all.find(key);
        return it == _all.end() ? 0 : it->second;
    }
    const_iterator find(const FrameKey& key) const { return _all.find(key); }
    int at(const FrameKey& key) const { return _all.at(key); }
    std::size_t count(const FrameKey& key) const { return _all.count(key); }
    std::size_t size() const { return _all.size(); }
    bool empty() const { return _all.empty(); }
    const_iterator begin() const { return _all.begin(); }
    const_iterator end() const { return _all.end(); }

    // The revision of the layer's key at `frame`, 0 when it has none.
    int layer_revision(const QString& layer_id, int frame) const {
        auto layer = _layers.find(layer_id);
        if (layer == _layers.end()) return 0;
        auto it = layer->second.frames.find(frame);
        return it == layer->second.frames.end() ? 0 : it->second;
    }
    // Each of `frames` with the layer's revision of it, in the same order.
    std::vector<std::pair<int, int>> layer_revisions(const QString& layer_id, const std::vector<int>& frames) const {
        std::vector<std::pair<int, int>> out;
        out.reserve(frames.size());
        auto layer = _layers.find(layer_id);
        if (layer == _layers.end()) {
            for (int frame : frames) out.emplace_back(frame, 0);
            return out;
        }
        const std::unordered_map<int, int>& raised = layer->second.frames;
        for (int frame : frames) {
            auto it = raised.find(frame);
            out.emplace_back(frame, it == raised.end() ? 0 : it->second);
        }
        return out;
    }
    // 0 for a layer whose revisions never rose.
    std::uint64_t layer_version(const QString& layer_id) const {
        auto layer = _layers.find(layer_id);
        return layer == _layers.end() ? 0 : layer->second.version;
    }

private:
    struct Layer {
        std::unordered_map<int, int> frames;
        std::uint64_t version = 0;
    };
    std::map<FrameKey, int> _all;
    std::map<QString, Layer> _layers;
};

// The keys of a set of marks as each layer's frames, shared with the scene's
// set while that layer's marks stay as they are; read as one sorted list of
// keys, made on the first read.
class MarkedKeys {
public:
    MarkedKeys() = default;
    // Sorted keys without repeats.
    MarkedKeys(const std::vector<FrameKey>& keys)  // NOLINT: a list of keys is one
        : _list(std::make_shared<const std::vector<FrameKey>>(keys)) {
        std::map<QString, std::vector<int>> layers;
        for (const FrameKey& key : keys) layers[key.layer_id].push_back(key.frame);
        // Non-const lists: a key set may take them in and write to them.
        for (auto& [id, frames] : layers) _layers.emplace(id, std::make_shared<std::vector<int>>(std::move(frames)));
    }
    static MarkedKeys of(const FrameKeySet& set) {
        MarkedKeys marks;
        marks._layers = set.layer_frames();
        return marks;
    }

    // Layer id -> its frames ascending, for the layers with marks.
    const std::map<QString, std::shared_ptr<const std::vector<int>>>& layer_frames() const { return _layers; }

    const std::vector<FrameKey>& list() const {
        if (!_list) _list = std::make_shared<const std::vector<FrameKey>>(merged());
        return *_list;
    }
    operator const std::vector<FrameKey>&() const { return list(); }  // NOLINT: read as the plain list
    std::vector<FrameKey>::const_iterator begin() const { return list().begin(); }
    std::vector<FrameKey>::const_iterator end() const { return list().end(); }
    std::size_t size() const {
        std::size_t n = 0;
        for (const auto& entry : _layers) n += entry.second->size();
        return n;
    }
    bool empty() const { return _layers.empty(); }

    bool operator==(const MarkedKeys& other) const {
        return std::equal(_layers.begin(), _layers.end(), other._layers.begin(), other._layers.end(),
                          [](const auto& a, const auto& b) {
                              return a.first == b.first && (a.second == b.second || *a.second == *b.second);
                          });
    }

private:
    // By frame, then by layer id: the layers are walked in id order.
    std::vector<FrameKey> merged() const {
        std::vector<FrameKey> keys;
        keys.reserve(size());
        std::vector<std::pair<const QString*, const std::vector<int>*>> layers;
        for (const auto& [id, frames] : _layers) layers.emplace_back(&id, frames.get());
        using Head = std::tuple<int, std::size_t, std::size_t>;  // frame, layer, position
        std::priority_queue<Head, std::vector<Head>, std::greater<Head>> heads;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (!layers[i].second->empty()) heads.emplace((*layers[i].second)[0], i, 0);
        }
        while (!heads.empty()) {
            const auto [frame, layer, at] = heads.top();
            heads.pop();
            keys.push_back(FrameKey{frame, *layers[layer].first});
            const std::vector<int>& frames = *layers[layer].second;
            if (at + 1 < frames.size()) heads.emplace(frames[at + 1], layer, at + 1);
        }
        return keys;
    }

    std::map<QString, std::shared_ptr<const std::vector<int>>> _layers;
    mutable std::shared_ptr<const std::vector<FrameKey>> _list;
};

}  // namespace ov
