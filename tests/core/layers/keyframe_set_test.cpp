/*
 * Runs the mutating calls of KeyframeSet on a fresh {1, 5, 9} and compares contents, revision and
 * serial with a table row afterwards. The plain tests after the table take the cases that need
 * more than one step: calls that throw, walking the set, and copies. Together they pin two
 * counters: the revision rises by one for a call that changes the contents and stays for one that
 * does not, while the serial belongs to the object and survives edits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/layers/keyframe_set.h"

namespace ov {
namespace {

struct KeyOp {
    const char* label;
    std::function<void(KeyframeSet&)> apply;
    // In sorted order, since it is compared with sorted(). The row with reals expects truncation
    // toward zero: 2.9 goes in as 2 and -1.5 as -1.
    std::vector<int> frames;  // contents afterwards, starting from {1, 5, 9}
    // Counted per call, not per frame: update({2, 3, 4}) inserts three frames and expects 1,
    // update({1, 9}) inserts none and expects 0.
    int revision_rise;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// KeyOp; a failing case then prints its label instead of raw bytes.
void PrintTo(const KeyOp& op, std::ostream* os) { *os << op.label; }

// Only the 5 has an effect, as 20 is not in the starting set: taking away {1} and then this leaves
// {9}.
const std::vector<int> kSecond{5, 20};

// clang-format off
const KeyOp kKeyOps[] = {
    {"add new", [](KeyframeSet& s) { s.add(3); }, {1, 3, 5, 9}, 1},
    {"add present", [](KeyframeSet& s) { s.add(5); }, {1, 5, 9}, 0},
    {"discard present", [](KeyframeSet& s) { s.discard(5); }, {1, 9}, 1},
    {"discard absent", [](KeyframeSet& s) { s.discard(4); }, {1, 5, 9}, 0},
    {"remove present", [](KeyframeSet& s) { s.remove(9); }, {1, 5}, 1},
    {"pop", [](KeyframeSet& s) { EXPECT_EQ(s.pop(), 1); }, {5, 9}, 1},
    {"clear", [](KeyframeSet& s) { s.clear(); }, {}, 1},
    {"update three new", [](KeyframeSet& s) { s.update({2, 3, 4}); }, {1, 2, 3, 4, 5, 9}, 1},
    {"update two collections", [](KeyframeSet& s) { s.update(std::vector<int>{2}, std::set<int>{7, 8}); },
     {1, 2, 5, 7, 8, 9}, 1},
    {"update nothing new", [](KeyframeSet& s) { s.update({1, 9}); }, {1, 5, 9}, 0},
    {"update with reals", [](KeyframeSet& s) { s.update(std::vector<double>{2.9, -1.5}); }, {-1, 1, 2, 5, 9}, 1},
    {"difference", [](KeyframeSet& s) { s.difference_update({1, 5, 100}); }, {9}, 1},
    {"difference of two", [](KeyframeSet& s) { s.difference_update(std::vector<int>{1}, kSecond); }, {9}, 1},
    {"difference disjoint", [](KeyframeSet& s) { s.difference_update({2, 3}); }, {1, 5, 9}, 0},
    {"intersection", [](KeyframeSet& s) { s.intersection_update({5, 9, 11}); }, {5, 9}, 1},
    {"intersection of two", [](KeyframeSet& s) { s.intersection_update(std::vector<int>{1, 5, 9}, kSecond); }, {5}, 1},
    {"intersection superset", [](KeyframeSet& s) { s.intersection_update({0, 1, 5, 9}); }, {1, 5, 9}, 0},
    {"symmetric difference", [](KeyframeSet& s) { s.symmetric_difference_update({5, 6}); }, {1, 6, 9}, 1},
    {"symmetric difference empty", [](KeyframeSet& s) { s.symmetric_difference_update(std::vector<int>{}); },
     {1, 5, 9}, 0},
};
// clang-format on

class KeyframeSetOps : public ::testing::TestWithParam<KeyOp> {};

TEST_P(KeyframeSetOps, ChangesContentsAndRevisionByTheRule) {
    const KeyOp& op = GetParam();
    KeyframeSet set{1, 5, 9};
    set.add(1);  // revision 0 stays: nothing changed
    ASSERT_EQ(set.revision(), 0);
    const auto serial = set.serial();
    op.apply(set);
    EXPECT_EQ(set.sorted(), op.frames);
    // The set starts at revision 0, so the revision itself equals the rise.
    EXPECT_EQ(set.revision(), op.revision_rise);
    EXPECT_EQ(set.serial(), serial);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeyframeSetOps, ::testing::ValuesIn(kKeyOps),
                         [](const ::testing::TestParamInfo<KeyOp>& info) {
                             std::string name = info.param.label;
                             // GoogleTest allows no spaces in test names, so "add new" becomes
                             // add_new; labels must stay distinct after this change.
                             for (char& c : name) {
                                 if (c == ' ') c = '_';
                             }
                             return name;
                         });

TEST(KeyframeSet, FailedRemoveAndPopChangeNothing) {
    KeyframeSet set{4};
    EXPECT_THROW(set.remove(5), MissingEntryError);
    EXPECT_EQ(set.sorted(), std::vector<int>{4});
    EXPECT_EQ(set.revision(), 0);

    EXPECT_EQ(set.pop(), 4);
    EXPECT_EQ(set.revision(), 1);
    EXPECT_THROW(set.pop(), MissingEntryError);
    EXPECT_EQ(set.revision(), 1);
    set.clear();  // already empty
    EXPECT_EQ(set.revision(), 1);
}

TEST(KeyframeSet, MembershipIterationAndSortedCopy) {
    const KeyframeSet set(std::vector<int>{30, -2, 7, 7});
    // Four values go in, but the doubled 7 is kept once.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(-2));
    EXPECT_FALSE(set.contains(8));
    std::vector<int> walked(set.begin(), set.end());
    EXPECT_EQ(walked, (std::vector<int>{-2, 7, 30}));
    EXPECT_EQ(set.sorted(), walked);
}

TEST(KeyframeSet, EverySetHasItsOwnSerial) {
    KeyframeSet a{1};
    const KeyframeSet copy(a);
    EXPECT_NE(copy.serial(), a.serial());
    EXPECT_EQ(copy.sorted(), a.sorted());
    EXPECT_EQ(copy.revision(), 0);
    // Two fresh sets at revision 0 with the same address reused still differ.
    std::uint64_t first = 0;
    {
        auto* p = new KeyframeSet{1};
        // Read before the delete, because the next allocation may get the same address and only
        // the number can then tell the two sets apart.
        first = p->serial();
        delete p;
    }
    auto* q = new KeyframeSet{1};
    EXPECT_NE(q->serial(), first);
    delete q;
}

}  // namespace
}  // namespace ov
