/*
 * Keeps the entries in a linked list, which gives the order, and a hash index from each key to its
 * list node, which gives the lookup. Every change must update both together. List nodes never
 * move, so stored iterators, and pointers or references handed out, last until their own entry is
 * removed.
 */
#pragma once
// Insertion-ordered map. Rewriting a key keeps its place; erasing is O(1).

#include <functional>

#include "core/hashing.h"
#include <list>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ov {

template <class K, class V, class Hash = ov::Hash<K>>
class OrderedMap {
public:
    using value_type = std::pair<const K, V>;
    using iterator = typename std::list<value_type>::iterator;
    using const_iterator = typename std::list<value_type>::const_iterator;

    OrderedMap() = default;
    // A memberwise copy would leave the index pointing into the other map's list, so copying
    // inserts each entry anew, in order.
    OrderedMap(const OrderedMap& other) { *this = other; }
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) {
            clear();
            for (const auto& [k, v] : other) insert_or_assign(k, v);
        }
        return *this;
    }
    // Moving can stay defaulted because list iterators remain valid and follow the nodes to the
    // new owner.
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(OrderedMap&&) noexcept = default;

    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    bool contains(const K& key) const { return _index.count(key) != 0; }

    // The pointer allows changing the value in place; null means the key is absent.
    V* find(const K& key) {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }
    const V* find(const K& key) const {
        auto it = _index.find(key);
        return it == _index.end() ? nullptr : &it->second->second;
    }

    // Inserts at the end, or replaces the value in place.
    V& insert_or_assign(const K& key, V value) {
        auto it = _index.find(key);
        if (it != _index.end()) {
            it->second->second = std::move(value);
            return it->second->second;
        }
        _items.emplace_back(key, std::move(value));
        auto last = std::prev(_items.end());
        _index.emplace(key, last);
        return last->second;
    }

    V& operator[](const K& key) {
        // A missing key is added at the end with a default value, so even reading through this
        // operator can grow the map.
        if (V* v = find(key)) return *v;
        return insert_or_assign(key, V{});
    }

    bool erase(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        _items.erase(it->second);
        // Erased by iterator, not by key: the caller's key may be a reference into the list node
        // just destroyed.
        _index.erase(it);
        return true;
    }

    std::optional<V> take(const K& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return std::nullopt;
        // The value is moved out before its node goes away.
        std::optional<V> out(std::move(it->second->second));
        _items.erase(it->second);
        _index.erase(it);
        return out;
    }

    void clear() {
        _items.clear();
        _index.clear();
    }

    // Equal when both hold the same keys with equal values in the same order.
    bool operator==(const OrderedMap& other) const { return _items == other._items; }

    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

private:
    std::list<value_type> _items;
    // Each iterator here must point at the node in _items that holds the same key.
    std::unordered_map<K, iterator, Hash> _index;
};

}  // namespace ov
