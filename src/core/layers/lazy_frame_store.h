#pragma once
// PNG bytes of each exposure key, held in memory or read on demand from a
// saved project archive.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/layers/frame_key_map.h"
#include "core/layers/helpers.h"

namespace ov {

class ArchiveReader;

using FrameEntryMap = FrameKeyMap<QString>;
using FrameBytesMap = FrameKeyMap<QByteArray>;

// The whole state of a store. The byte strings are shared with the store,
// not copied, and so is each layer's part that neither side changes.
struct FrameStoreSnapshot {
    QString archive_path;
    FrameEntryMap archive_entries;
    FrameBytesMap memory;

    // By value; bytes that share their data compare equal without being read.
    bool operator==(const FrameStoreSnapshot& other) const;
};

// Byte strings by value, shared data counting as equal without a read.
inline bool same_bytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// A map from FrameKey to PNG bytes. A key's bytes lie either in memory or in
// a member of the archive at `archive_path`, never both; empty bytes are a
// valid (blank) drawing. No archive handle stays open between reads: each
// read opens the file, so a save may replace it in the meantime.
//
// Order: memory keys in the order they were first stored, then archive keys
// in registration order. The project writer saves in this order.
class LazyFrameStore {
public:
    class const_iterator;

    // Copies both maps; an archive entry whose key is also in `memory` is dropped.
    explicit LazyFrameStore(QString archive_path = {}, FrameEntryMap archive_entries = {}, FrameBytesMap memory = {});

    const QString& archive_path() const { return _archive_path; }
    const FrameEntryMap& archive_entries() const { return _archive_entries; }
    const FrameBytesMap& memory() const { return _memory; }

    // The key's bytes: from memory, else from the archive member (one opening
    // of the file for this read). MissingEntryError when the key has no bytes,
    // has an archive entry but no archive path, or the archive lacks the
    // member; FileError when the archive has vanished or cannot be read.
    QByteArray read(const FrameKey& key) const;
    // As read(), with `fallback` in place of a MissingEntryError.
    QByteArray get(const FrameKey& key, const QByteArray& fallback = {}) const;
    // The bytes of several keys, the archive ones through one opening of the
    // file. No value for a key without bytes; file errors as read().
    std::vector<std::optional<QByteArray>> read_many(const std::vector<FrameKey>& keys) const;

    // Stores the bytes in memory and forgets the key's archive entry. A key
    // already in memory keeps its place in the order; any other goes last.
    void set(const FrameKey& key, QByteArray bytes);
    // Removes the key without reading it; MissingEntryError when absent.
    void erase(const FrameKey& key);
    // Removes the key without reading it; false when it was absent.
    bool remove(const FrameKey& key);
    // Reads the key's bytes as read() does, then removes it. Nothing is
    // removed when the read fails.
    QByteArray take(const FrameKey& key);

    bool contains(const FrameKey& key) const { return _memory.contains(key) || _archive_entries.contains(key); }
    std::size_t size() const { return _memory.size() + _archive_entries.size(); }
    bool empty() const { return size() == 0; }

    const_iterator begin() const;
    const_iterator end() const;
    std::vector<FrameKey> keys() const;
    // Changes whenever a key may have been added or removed; two stores share
    // a value only when one is a copy of the other left unchanged since.
    std::uint64_t key_revision() const { return _key_revision; }
    // The layer's stored frames (in memory or in the archive), ascending. The
    // list stays as it is while the layer's keys do.
    std::shared_ptr<const std::vector<int>> layer_frames(const QString& layer_id) const;
    // The ids of the layers with stored keys, ascending.
    std::vector<QString> layer_ids() const;
    // Every key's bytes in iteration order.
    std::vector<QByteArray> values() const;
    // (key, bytes) for every key in iteration order, the archive ones through
    // one opening of the file.
    std::vector<std::pair<FrameKey, QByteArray>> items() const;
    // As items(), handing each pair to `visit` as it is read; pairs already
    // handed over stay handed over when a later read fails. When archive
    // entries remain it raises FileError "Archive-backed frame data has no
    // source project path" without a path, or "Archive-backed frame source is
    // unavailable: {path}" when the file cannot be opened. `visit` must not
    // change the store.
    void for_each_item(const std::function<void(const FrameKey&, const QByteArray&)>& visit) const;

    // Records that the key's bytes are member `name` of the archive, unless
    // the key has bytes in memory.
    void register_archive_entry(const FrameKey& key, const QString& name);

    FrameStoreSnapshot snapshot() const;
    static LazyFrameStore from_snapshot(const FrameStoreSnapshot& snapshot);

    // Points the store at a newly written archive: path and entries replaced,
    // memory emptied.
    void rebind_archive(const QString& archive_path, const FrameEntryMap& entries);

private:
    ArchiveReader& reader() const;
    [[noreturn]] void throw_unavailable() const;

    QString _archive_path;
    FrameEntryMap _archive_entries;
    FrameBytesMap _memory;
    // Keeps the archive's member index between reads; shared by copies.
    mutable std::shared_ptr<ArchiveReader> _reader;
    std::uint64_t _key_revision = 0;
    struct LayerFrames {
        std::uint64_t memory_version = 0;
        std::uint64_t archive_version = 0;
        std::shared_ptr<const std::vector<int>> frames;
    };
    mutable std::map<QString, LayerFrames> _layer_frames;

    void bump_key_revision();
};

// Walks the memory keys, then the archive keys.
class LazyFrameStore::const_iterator {
public:
    using value_type = FrameKey;
    using reference = const FrameKey&;
    using pointer = const FrameKey*;
    using difference_type = std::ptrdiff_t;
    using iterator_category = std::forward_iterator_tag;

    const_iterator() = default;
    reference operator*() const { return _mem != _mem_end ? _mem->first : _arch->first; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
        if (_mem != _mem_end)
            ++_mem;
        else
            ++_arch;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const const_iterator& other) const { return _mem == other._mem && _arch == other._arch; }

private:
    friend class LazyFrameStore;
    const_iterator(FrameBytesMap::const_iterator mem, FrameBytesMap::const_iterator mem_end,
                   FrameEntryMap::const_iterator arch)
        : _mem(mem), _mem_end(mem_end), _arch(arch) {}
    FrameBytesMap::const_iterator _mem, _mem_end;
    FrameEntryMap::const_iterator _arch;
};

}  // namespace ov
