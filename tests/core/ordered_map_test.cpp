/*
 * Exercises a map that iterates in insertion order: rewriting a key keeps its place, while erasing
 * it and adding it again moves it to the end. Lookup gives a pointer to the value, null when the
 * key is absent. Copies must not share entries with their source, and lookup must still agree with
 * the order after erasing, copying and moving.
 */
#include "core/ordered_map.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QString>
#include <string>
#include <vector>

namespace ov {
namespace {

using Map = OrderedMap<std::string, int>;

struct QStringHash {
    std::size_t operator()(const QString& text) const noexcept { return qHash(text); }
};
using TextMap = OrderedMap<QString, QString, QStringHash>;
using Keys = std::vector<std::string>;

Keys keys_of(const Map& map) {
    Keys out;
    for (const auto& [key, value] : map) out.push_back(key);
    return out;
}

TEST(OrderedMap, KeepsInsertionOrderAndPlaceOnRewrite) {
    Map map;
    // The size is read before the insertion, so the values are 0, 1, 2 and 3.
    for (const char* key : {"m", "z", "a", "q"}) map.insert_or_assign(key, static_cast<int>(map.size()));
    EXPECT_EQ(keys_of(map), (Keys{"m", "z", "a", "q"}));
    map.insert_or_assign("z", 99);
    map["a"] = 42;
    EXPECT_EQ(keys_of(map), (Keys{"m", "z", "a", "q"}));
    EXPECT_EQ(*map.find("z"), 99);
    EXPECT_EQ(*map.find("a"), 42);
    // Indexing an absent key adds it at the end with a zero value, whereas find adds nothing.
    map["new"];
    EXPECT_EQ(keys_of(map), (Keys{"m", "z", "a", "q", "new"}));
    EXPECT_EQ(*map.find("new"), 0);
    EXPECT_EQ(map.find("missing"), nullptr);
}

TEST(OrderedMap, EraseAndTakeThenReinsertAtEnd) {
    Map map;
    for (const char* key : {"a", "b", "c", "d"}) map[key] = 1;
    EXPECT_TRUE(map.erase("b"));
    EXPECT_FALSE(map.erase("b"));
    // The first take removes the entry and hands its value over, so the second has nothing to
    // return.
    EXPECT_EQ(map.take("a"), 1);
    EXPECT_EQ(map.take("a"), std::nullopt);
    EXPECT_EQ(keys_of(map), (Keys{"c", "d"}));
    map["a"] = 2;
    EXPECT_EQ(keys_of(map), (Keys{"c", "d", "a"}));
    EXPECT_FALSE(map.contains("b"));
    EXPECT_EQ(map.size(), 3u);
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(map.find("c"), nullptr);
}

TEST(OrderedMap, CopiesKeepOrderAndAreIndependent) {
    TextMap original;
    for (const char* key : {"3", "1", "2"}) original.insert_or_assign(key, QString("v") + key);
    auto copy = original;
    // The copy goes from 3, 1, 2 to 1, 2, 0: "1" is rewritten in place, "3" leaves and "0" joins
    // at the end.
    copy.insert_or_assign("1", "changed");
    copy.erase("3");
    copy.insert_or_assign("0", "v0");

    std::vector<QString> original_keys, copy_keys;
    for (const auto& [k, v] : original) original_keys.push_back(k);
    for (const auto& [k, v] : copy) copy_keys.push_back(k);
    EXPECT_EQ(original_keys, (std::vector<QString>{"3", "1", "2"}));
    EXPECT_EQ(copy_keys, (std::vector<QString>{"1", "2", "0"}));
    EXPECT_EQ(*original.find("1"), "v1");
    EXPECT_EQ(*copy.find("1"), "changed");

    TextMap assigned;
    assigned.insert_or_assign("x", "y");
    // Assignment replaces the old contents instead of merging into them, so "x" must be gone.
    assigned = original;
    EXPECT_FALSE(assigned.contains("x"));
    EXPECT_EQ(assigned.begin()->first, "3");
    assigned.erase("3");
    EXPECT_TRUE(original.contains("3"));

    auto moved = std::move(assigned);
    // "1" became the first entry when "3" was erased; the rewrite has to find it there, after the
    // move as well.
    moved.insert_or_assign("1", "m");
    EXPECT_EQ(moved.begin()->first, "1");
    EXPECT_EQ(*moved.find("1"), "m");
}

}  // namespace
}  // namespace ov
