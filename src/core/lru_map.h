#pragma once
// Least-recently-used map: entries kept oldest first, with a byte count per
// entry so that image caches can be bounded by entries and by bytes.

#include <cstdint>
#include <functional>

#include "core/hashing.h"
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ov {

template <class K, class V, class Hash = ov::Hash<K>>
class LruMap {
public:
    struct Node {
        K key;
        V value;
        std::int64_t bytes = 0;
    };
    using iterator = typename std::list<Node>::iterator;
    using const_iterator = typename std::list<Node>::const_iterator;

    LruMap() = default;
    // A copy rebuilds the index so that it points into its own list.
    LruMap(const LruMap& other) { *this = other; }
    LruMap& operator=(const LruMap& other) {
        if (this != &other) {
            clear();
            for (const Node& node : other._items) put(node.key, node.value, node.bytes);
        }
        return *this;
    }
    LruMap(LruMap&& other) noexcept
        : _items(std::move(other._items)), _index(std::move(other._index)), _bytes(std::exchange(other._bytes, 0)) {}
    LruMap& operator=(LruMap&& other) noexcept {
        if (this != &other) {
            _items = std::move(other._items);
            _index = std::move(other._index);
            _bytes = std::exchange(other._bytes, 0);
        }
        return *this;
    }

    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    std::int64_t bytes() const { return _bytes; }
    bool contains(const K& key) const { return _index.count(key) != 0; }

    // Looks the entry up without changing its age.
    V* peek(const K& key) {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->value;
    }
    const V* peek(const K& key) const {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->value;
    }

    // Looks the entry up and makes it the newest.
    V* get(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return nullptr;
        _items.splice(_items.end(), _items, it->second);
        return &it->second->value;
    }

    bool touch(const K& key) { return get(key) != nullptr; }

    // Inserts or replaces the entry and makes it the newest.
    V& put(const K& key, V value, std::int64_t bytes = 0) {
        auto it = _index.find(key);
        if (it != _index.end()) {
            Node& node = *it->second;
            _bytes += bytes - node.bytes;
            node.value = std::move(value);
            node.bytes = bytes;
            _items.splice(_items.end(), _items, it->second);
            return node.value;
        }
        _items.push_back(Node{key, std::move(value), bytes});
        auto last = std::prev(_items.end());
        _index.emplace(key, last);
        _bytes += bytes;
        return last->value;
    }

    bool erase(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        _bytes -= it->second->bytes;
        _items.erase(it->second);
        _index.erase(it);
        return true;
    }

    std::optional<V> take(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return std::nullopt;
        std::optional<V> out(std::move(it->second->value));
        _bytes -= it->second->bytes;
        _items.erase(it->second);
        _index.erase(it);
        return out;
    }

    void clear() {
        _items.clear();
        _index.clear();
        _bytes = 0;
    }

    // Removes every entry for which pred(key, value) holds; returns the count.
    template <class Pred>
    std::size_t remove_if(Pred pred) {
        std::size_t removed = 0;
        for (auto it = _items.begin(); it != _items.end();) {
            if (pred(it->key, it->value)) {
                _bytes -= it->bytes;
                _index.erase(it->key);
                it = _items.erase(it);
                ++removed;
            } else {
                ++it;
            }
        }
        return removed;
    }

    // Evicts oldest first while there are more than max_entries entries or more
    // than max_bytes bytes (a negative limit is no limit). Entries for which
    // keep(key) holds are skipped. Returns the count evicted.
    template <class Keep>
    std::size_t trim(std::int64_t max_entries, std::int64_t max_bytes, Keep keep) {
        std::size_t removed = 0;
        auto over = [&] {
            return (max_entries >= 0 && static_cast<std::int64_t>(_items.size()) > max_entries) ||
                   (max_bytes >= 0 && _bytes > max_bytes);
        };
        for (auto it = _items.begin(); it != _items.end() && over();) {
            if (keep(it->key)) {
                ++it;
                continue;
            }
            _bytes -= it->bytes;
            _index.erase(it->key);
            it = _items.erase(it);
            ++removed;
        }
        return removed;
    }
    std::size_t trim(std::int64_t max_entries, std::int64_t max_bytes = -1) {
        return trim(max_entries, max_bytes, [](const K&) { return false; });
    }

    // Iteration runs oldest first.
    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

private:
    std::list<Node> _items;
    std::unordered_map<K, iterator, Hash> _index;
    std::int64_t _bytes = 0;
};

}  // namespace ov
