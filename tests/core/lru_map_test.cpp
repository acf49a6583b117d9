/*
 * Drives LruMap through its public calls and checks three things together after each change: use
 * order, byte total and key lookup. Nearly every test starts from the same four entries, changes
 * them, then reads the order back by iterating from oldest to newest. The sizes passed to put are
 * plain numbers chosen by the caller, so the totals can be worked out by hand. Later tests cover
 * pointers that must outlive other entries' removal, and copies that must share nothing.
 */
#include "core/lru_map.h"

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

namespace ov {
namespace {

using Map = LruMap<std::string, int>;

std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> out;
    for (const auto& node : map) out.push_back(node.key);
    return out;
}

// a(10) b(20) c(30) d(40), oldest first.
Map filled() {
    // Sizes add up to 100 and differ from the values, so mixing up the two shows in a byte check.
    Map map;
    map.put("a", 1, 10);
    map.put("b", 2, 20);
    map.put("c", 3, 30);
    map.put("d", 4, 40);
    return map;
}

using Keys = std::vector<std::string>;

TEST(LruMap, GetMakesNewestPeekDoesNot) {
    Map map = filled();
    ASSERT_NE(map.peek("a"), nullptr);
    EXPECT_EQ(*map.peek("a"), 1);
    EXPECT_EQ(keys_of(map), (Keys{"a", "b", "c", "d"}));
    ASSERT_NE(map.get("b"), nullptr);
    EXPECT_EQ(keys_of(map), (Keys{"a", "c", "d", "b"}));
    EXPECT_TRUE(map.touch("a"));
    EXPECT_EQ(keys_of(map), (Keys{"c", "d", "b", "a"}));
    EXPECT_EQ(map.get("missing"), nullptr);
    EXPECT_FALSE(map.touch("missing"));
    EXPECT_EQ(map.size(), 4u);
}

TEST(LruMap, PutReplacesValueAndBytesAndMakesNewest) {
    Map map = filled();
    EXPECT_EQ(map.bytes(), 100);
    // Replacing takes off the old size before adding the new one: 100 - 10 + 25 = 115.
    map.put("a", 11, 25);
    EXPECT_EQ(map.bytes(), 115);
    EXPECT_EQ(*map.peek("a"), 11);
    EXPECT_EQ(keys_of(map), (Keys{"b", "c", "d", "a"}));
    EXPECT_EQ(map.size(), 4u);
}

TEST(LruMap, TrimsOldestFirstByEntriesAndBytes) {
    struct Case {
        const char* name;
        std::int64_t max_entries, max_bytes;
        std::size_t removed;
        Keys left;
        std::int64_t bytes;
    };
    // A limit of -1 is no limit, while 0 empties the map. With both limits set, trimming goes on
    // until both hold: at 3 entries and 40 bytes, dropping a would satisfy the count, but b and c
    // must go too before 40 bytes are left. A total equal to the limit is within it.
    const Case cases[] = {
        {"entries", 2, -1, 2, {"c", "d"}, 70},
        {"bytes", -1, 75, 2, {"c", "d"}, 70},
        {"bytes exact", -1, 90, 1, {"b", "c", "d"}, 90},
        {"both, bytes decide", 3, 40, 3, {"d"}, 40},
        {"both, entries decide", 1, 1000, 3, {"d"}, 40},
        {"zero", 0, -1, 4, {}, 0},
        {"no limits", -1, -1, 0, {"a", "b", "c", "d"}, 100},
        {"within limits", 4, 100, 0, {"a", "b", "c", "d"}, 100},
    };
    for (const Case& c : cases) {
        Map map = filled();
        EXPECT_EQ(map.trim(c.max_entries, c.max_bytes), c.removed) << c.name;
        EXPECT_EQ(keys_of(map), c.left) << c.name;
        EXPECT_EQ(map.bytes(), c.bytes) << c.name;
        // Looks up every key as well, since order and lookup could disagree about a removed entry.
        for (const std::string key : {"a", "b", "c", "d"}) {
            const bool kept = std::find(c.left.begin(), c.left.end(), key) != c.left.end();
            EXPECT_EQ(map.contains(key), kept) << c.name << " " << key;
        }
    }
}

TEST(LruMap, TrimFollowsRecentUse) {
    Map map = filled();
    map.get("a");
    map.trim(2);
    EXPECT_EQ(keys_of(map), (Keys{"d", "a"}));
}

TEST(LruMap, TrimSkipsKeptEntries) {
    Map map = filled();
    // The kept a is skipped, not a stopping point: b and d behind it still go, leaving two entries
    // against a limit of one.
    EXPECT_EQ(map.trim(1, -1, [](const std::string& key) { return key == "a" || key == "c"; }), 2u);
    // Kept entries stay even when the map remains over its limit.
    EXPECT_EQ(keys_of(map), (Keys{"a", "c"}));
    EXPECT_EQ(map.bytes(), 40);

    Map all = filled();
    EXPECT_EQ(all.trim(0, 0, [](const std::string&) { return true; }), 0u);
    EXPECT_EQ(all.size(), 4u);
}

TEST(LruMap, EraseTakeAndRemoveIfKeepTheByteCount) {
    Map map = filled();
    EXPECT_TRUE(map.erase("b"));
    EXPECT_FALSE(map.erase("b"));
    EXPECT_EQ(map.bytes(), 80);
    EXPECT_EQ(map.take("c"), 3);
    EXPECT_EQ(map.take("c"), std::nullopt);
    EXPECT_EQ(map.bytes(), 50);
    EXPECT_EQ(map.remove_if([](const std::string&, int value) { return value == 4; }), 1u);
    EXPECT_EQ(keys_of(map), (Keys{"a"}));
    EXPECT_EQ(map.bytes(), 10);
    EXPECT_FALSE(map.contains("d"));
    // Putting back a key that remove_if dropped shows that no stale lookup entry is left behind.
    map.put("d", 5, 7);
    EXPECT_EQ(keys_of(map), (Keys{"a", "d"}));
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.bytes(), 0);
}

TEST(LruMap, ValuesStayInPlaceWhileOthersComeAndGo) {
    LruMap<int, QString> map;
    map.put(0, "first");
    QString* first = map.peek(0);
    for (int i = 1; i < 200; ++i) map.put(i, QString::number(i));
    // Makes entry 0 the newest, so the trim to 50 spares it and the pointer taken earlier must
    // still be good.
    map.get(0);
    map.trim(50);
    EXPECT_EQ(map.peek(0), first);
    EXPECT_EQ(*first, "first");
}

TEST(LruMap, CopiesAreIndependent) {
    const Map original = filled();
    Map copy = original;
    copy.get("a");
    copy.put("e", 5, 50);
    // The copy's order is b, c, d, a, e by now; dropping b and c leaves 40 + 10 + 50 = 100 bytes.
    copy.trim(3);
    EXPECT_EQ(keys_of(copy), (Keys{"d", "a", "e"}));
    EXPECT_EQ(copy.bytes(), 100);
    EXPECT_EQ(keys_of(original), (Keys{"a", "b", "c", "d"}));
    EXPECT_EQ(original.bytes(), 100);
    EXPECT_NE(original.peek("a"), copy.peek("a"));

    Map assigned;
    assigned = original;
    assigned.erase("a");
    EXPECT_TRUE(original.contains("a"));
    EXPECT_EQ(assigned.bytes(), 90);

    Map moved = std::move(assigned);
    EXPECT_EQ(moved.bytes(), 90);
    // A lookup after the move must reach the moved entries and still be able to reorder them.
    EXPECT_EQ(*moved.get("b"), 2);
    EXPECT_EQ(keys_of(moved), (Keys{"c", "d", "b"}));
}

}  // namespace
}  // namespace ov
