/*
 * Keeps the bytes of each frame either in a memory map or as the name of an archive member that is
 * read on request. Lookups try memory first, then go through a reader that is created on first use
 * and replaced when the path changes. Storing, removing and registering keep every key in at most
 * one of the two maps; the size, the iteration and the merged frame lists depend on that. Changes
 * to the set of keys take a new key revision, while replacing the bytes of a key already in memory
 * does not.
 */
#include "core/layers/lazy_frame_store.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "core/errors.h"
#include "core/layers/archive_reader.h"

namespace ov {

namespace {

// The frame number fills its marker first and the layer id goes in last, so a "%1" inside an id is
// not expanded.
MissingEntryError no_bytes(const FrameKey& key) {
    return MissingEntryError(QStringLiteral("No frame data for frame %1 of layer %2").arg(key.frame).arg(key.layer_id));
}

// Shared by all stores: with a counter in each, two stores with different keys could both arrive
// at 5 and look alike to a cache. The first number handed out is 1.
std::atomic<std::uint64_t> next_key_revision{0};

}  // namespace

void LazyFrameStore::bump_key_revision() { _key_revision = ++next_key_revision; }

LazyFrameStore::LazyFrameStore(QString archive_path, FrameEntryMap archive_entries, FrameBytesMap memory)
    : _archive_path(std::move(archive_path)), _archive_entries(std::move(archive_entries)), _memory(std::move(memory)) {
    // Memory wins over the archive. A key left in both maps would be counted twice by size() and
    // visited twice by the iterator.
    if (!_memory.empty() && !_archive_entries.empty()) {
        for (const auto& [key, bytes] : _memory) _archive_entries.erase(key);
    }
    bump_key_revision();
}

ArchiveReader& LazyFrameStore::reader() const {
    // A new reader replaces the pointer and leaves the old object alone, so a copy of the store
    // that shares it is not disturbed.
    if (!_reader || _reader->path() != _archive_path) _reader = std::make_shared<ArchiveReader>(_archive_path);
    return *_reader;
}

void LazyFrameStore::throw_unavailable() const {
    throw FileError(QStringLiteral("Archive-backed frame source is unavailable: %1").arg(_archive_path));
}

QByteArray LazyFrameStore::read(const FrameKey& key) const {
    if (const QByteArray* bytes = _memory.find(key)) return *bytes;
    const QString* name = _archive_entries.find(key);
    // An entry without an archive path counts as a missing key here, so get() answers it with the
    // fallback; for_each_item() raises FileError for the same state.
    if (!name || _archive_path.isEmpty()) throw no_bytes(key);
    try {
        return reader().read(*name);
    } catch (const ArchiveUnavailableError&) {
        throw_unavailable();
    }
}

// Only missing bytes give the fallback. An archive that cannot be opened still raises, so a lost
// file is not taken for an absent drawing.
QByteArray LazyFrameStore::get(const FrameKey& key, const QByteArray& fallback) const {
    try {
        return read(key);
    } catch (const MissingEntryError&) {
        return fallback;
    }
}

// Each pass adds exactly one element, so the result matches `keys` index by index, duplicates
// included. An empty optional means no bytes, which is different from empty bytes, a blank
// drawing.
std::vector<std::optional<QByteArray>> LazyFrameStore::read_many(const std::vector<FrameKey>& keys) const {
    std::vector<std::optional<QByteArray>> out;
    out.reserve(keys.size());
    std::optional<ArchiveSession> session;
    for (const FrameKey& key : keys) {
        if (const QByteArray* bytes = _memory.find(key)) {
            out.emplace_back(*bytes);
            continue;
        }
        const QString* name = _archive_entries.find(key);
        if (!name || _archive_path.isEmpty()) {
            out.emplace_back();
            continue;
        }
        // Opened at the first key that needs the archive, so a request served from memory never
        // touches the file.
        if (!session) {
            try {
                session.emplace(reader().open());
            } catch (const ArchiveUnavailableError&) {
                throw_unavailable();
            }
        }
        if (session->contains(*name))
            out.emplace_back(session->read(*name));
        else
            out.emplace_back();
    }
    return out;
}

void LazyFrameStore::set(const FrameKey& key, QByteArray bytes) {
    // Must run before the insert, which would make contains() true for a new key. A key coming
    // from the archive counts as a change because it moves in the order; one already in memory
    // keeps the revision, so key_revision() does not reveal changed bytes.
    if (_archive_entries.erase(key) || !_memory.contains(key)) bump_key_revision();
    _memory.insert_or_assign(key, std::move(bytes));
}

void LazyFrameStore::erase(const FrameKey& key) {
    if (!remove(key)) throw no_bytes(key);
}

bool LazyFrameStore::remove(const FrameKey& key) {
    // Both erasures run before the results are combined; joined directly with ||, the second would
    // be skipped whenever the first succeeded.
    const bool in_memory = _memory.erase(key);
    const bool in_archive = _archive_entries.erase(key);
    if (in_memory || in_archive) bump_key_revision();
    return in_memory || in_archive;
}

QByteArray LazyFrameStore::take(const FrameKey& key) {
    QByteArray bytes = read(key);
    remove(key);
    return bytes;
}

LazyFrameStore::const_iterator LazyFrameStore::begin() const {
    // The iterator carries the end of memory to know when to switch maps: with two memory keys and
    // one archive key, two steps move through memory and the third through the archive.
    return const_iterator(_memory.begin(), _memory.end(), _archive_entries.begin());
}

LazyFrameStore::const_iterator LazyFrameStore::end() const {
    return const_iterator(_memory.end(), _memory.end(), _archive_entries.end());
}

std::vector<FrameKey> LazyFrameStore::keys() const { return {begin(), end()}; }

// Returns a null pointer, not an empty list, for a layer without keys. The cached list is reused
// while the layer's version in both maps is unchanged. The cache is written even though the method
// is const, so calls on one store must not overlap between threads.
std::shared_ptr<const std::vector<int>> LazyFrameStore::layer_frames(const QString& layer_id) const {
    const std::uint64_t in_memory = _memory.layer_version(layer_id);
    const std::uint64_t in_archive = _archive_entries.layer_version(layer_id);
    if (!in_memory && !in_archive) {
        _layer_frames.erase(layer_id);
        return {};
    }
    LayerFrames& cached = _layer_frames[layer_id];
    if (!cached.frames || cached.memory_version != in_memory || cached.archive_version != in_archive) {
        std::shared_ptr<const std::vector<int>> held = _memory.layer_frames(layer_id);
        std::shared_ptr<const std::vector<int>> archived = _archive_entries.layer_frames(layer_id);
        if (held && archived) {
            // A key is in memory or in the archive, never both.
            auto frames = std::make_shared<std::vector<int>>();
            frames->reserve(held->size() + archived->size());
            // Both lists are ascending, as std::merge requires: 2, 5 in memory and 1, 3 in the
            // archive give 1, 2, 3, 5. The result is a new vector, so lists handed out earlier
            // stay as they were.
            std::merge(held->begin(), held->end(), archived->begin(), archived->end(), std::back_inserter(*frames));
            held = std::move(frames);
        }
        cached = {in_memory, in_archive, held ? std::move(held) : std::move(archived)};
    }
    return cached.frames;
}

std::vector<QString> LazyFrameStore::layer_ids() const {
    const std::vector<QString> a = _memory.layer_ids();
    const std::vector<QString> b = _archive_entries.layer_ids();
    std::vector<QString> ids;
    ids.reserve(a.size() + b.size());
    // A layer with frames in both maps is listed once: a, c and b, c give a, b, c. Both inputs
    // must be sorted.
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(ids));
    return ids;
}

std::vector<QByteArray> LazyFrameStore::values() const {
    std::vector<QByteArray> out;
    out.reserve(size());
    for_each_item([&](const FrameKey&, const QByteArray& bytes) { out.push_back(bytes); });
    return out;
}

std::vector<std::pair<FrameKey, QByteArray>> LazyFrameStore::items() const {
    std::vector<std::pair<FrameKey, QByteArray>> out;
    out.reserve(size());
    for_each_item([&](const FrameKey& key, const QByteArray& bytes) { out.emplace_back(key, bytes); });
    return out;
}

void LazyFrameStore::for_each_item(const std::function<void(const FrameKey&, const QByteArray&)>& visit) const {
    for (const auto& [key, bytes] : _memory) visit(key, bytes);
    // Comes before the path check, so a store held wholly in memory can be walked without an
    // archive.
    if (_archive_entries.empty()) return;
    if (_archive_path.isEmpty()) throw FileError("Archive-backed frame data has no source project path");
    std::optional<ArchiveSession> session;
    try {
        session.emplace(reader().open());
    } catch (const ArchiveUnavailableError&) {
        throw_unavailable();
    }
    for (const auto& [key, name] : _archive_entries) visit(key, session->read(name));
}

void LazyFrameStore::register_archive_entry(const FrameKey& key, const QString& name) {
    if (_memory.contains(key)) return;
    // Checked before the insert; giving a known key another member name leaves the set of keys,
    // and so the revision, as it was.
    if (!_archive_entries.contains(key)) bump_key_revision();
    _archive_entries.insert_or_assign(key, name);
}

bool FrameStoreSnapshot::operator==(const FrameStoreSnapshot& other) const {
    // The cheaper comparisons come first, so bytes are looked at only when path and entries agree.
    return archive_path == other.archive_path && archive_entries == other.archive_entries &&
           memory.equal(other.memory, same_bytes);
}

FrameStoreSnapshot LazyFrameStore::snapshot() const { return {_archive_path, _archive_entries, _memory}; }

LazyFrameStore LazyFrameStore::from_snapshot(const FrameStoreSnapshot& snapshot) {
    // Passes through the constructor, so the restored store gets its own key revision even when
    // its keys equal those of the source.
    return LazyFrameStore(snapshot.archive_path, snapshot.archive_entries, snapshot.memory);
}

// `entries` must name every drawing worth keeping, including those held in memory until now: a key
// absent from it is gone afterwards.
void LazyFrameStore::rebind_archive(const QString& archive_path, const FrameEntryMap& entries) {
    _archive_path = archive_path;
    _archive_entries = entries;
    _memory.clear();
    // Needed even when the path stays the same: reader() compares paths only and would go on using
    // the member index of the replaced file.
    _reader.reset();
    bump_key_revision();
}

}  // namespace ov
