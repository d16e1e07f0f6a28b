// Binary search by key and insertion in key order: where a key is found or
// would go, refusal of equal keys, and equal keys standing newest first.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using containers_testing::NameKey;
using containers_testing::NamesIn;
using containers_testing::NewNameBlock;

// Adds names or keyed entries to sorted arrays and checks the index that Search reports against
// the one Add uses. Both table tests share this struct: one searches for the sought name, the
// other adds it and expects it at that same position. The remaining tests cover what equal keys
// do, which depends on the constructor's last argument: 1 refuses them, 0 lets them in ahead of
// their equals.
struct SearchCase {
    const char* behaviour;
    std::vector<const char*> held;
    const char* sought;
    std::int32_t expectedHitIndex; // -1: no hit
    // The index of the hit, or else the index at which the key would be inserted, from 0 up to and
    // including the number of held names.
    std::int32_t expectedPosition;
};

TEST(SortedSearch, GivesTheHitOrTheInsertionPoint) {
    const SearchCase cases[] = {
        {"an empty array has no hit and position 0", {}, "x", -1, 0},
        {"a key greater than all goes at count", {"a", "b", "c"}, "d", -1, 3},
        {"a key smaller than all goes at 0", {"b", "c", "d"}, "a", -1, 0},
        {"a key between two goes between them", {"a", "c", "e", "g"}, "f", -1, 3},
        {"a held key is found in another case", {"a", "c", "e", "g"}, "E", 2, 2},
        {"the first held key is found", {"a", "c", "e"}, "a", 0, 0},
        {"the last held key is found", {"a", "c", "e"}, "e", 2, 2},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        NameList names(8, 8, 1, 1);
        for (const char* name : c.held)
            ASSERT_GE(names.Add(NewNameBlock(name)), 0);

        // -7 is neither an index nor the -1 of a miss, so a Search that leaves the position
        // unwritten fails the check.
        std::int32_t position = -7;
        void* hit = names.Search(NameKey(c.sought), &position);
        EXPECT_EQ(position, c.expectedPosition);
        if (c.expectedHitIndex < 0) {
            EXPECT_EQ(hit, nullptr);
        } else {
            EXPECT_EQ(hit, names.GetAt(c.expectedHitIndex));
        }
        // The position is optional: a null pointer must give the same hit.
        EXPECT_EQ(names.Search(NameKey(c.sought), nullptr), hit) << "without a position";
    }
}

TEST(SortedSearch, UniqueArrayStopsAtTheFirstEqualKey) {
    // Records whether any comparison came after one that found the key.
    class Watching : public containers_testing::EntryArray {
    public:
        Watching() : EntryArray(128, 1) {}
        int Compare(void* heldKey, void* soughtKey) override {
            // Tested before this call's own result is recorded, so the comparison that finds the
            // key doesn't flag itself. Results of 1, 0 leave the flag false; 1, 0, 1 set it on the
            // third call.
            if (sawEqual)
                comparedAfterEqual = true;
            const int result = EntryArray::Compare(heldKey, soughtKey);
            sawEqual = sawEqual || result == 0;
            return result;
        }
        bool sawEqual = false;
        bool comparedAfterEqual = false;
    };
    std::vector<containers_testing::Entry> entries = containers_testing::EntriesCountingUp(100);
    Watching array;
    ASSERT_TRUE(containers_testing::AddEach(array, entries));

    for (int key = 0; key < 100; ++key) {
        SCOPED_TRACE(key);
        // A separate object with an equal key, so the hit must come from comparing keys, and
        // Search must return the held entry and not this one.
        containers_testing::Entry sought{key};
        // Cleared for each key, because sawEqual otherwise stays true from the previous search.
        array.sawEqual = array.comparedAfterEqual = false;
        std::int32_t position = -7;
        EXPECT_EQ(array.Search(&sought, &position), &entries[key]);
        EXPECT_EQ(position, key);
        EXPECT_FALSE(array.comparedAfterEqual);
    }
}

TEST(SortedAdd, InsertsAtTheSearchedPosition) {
    // "F" goes to 3, between "e" and "g", only because case is ignored; in plain byte order a
    // capital would sort before "a" and land at 0.
    const SearchCase cases[] = {
        {"the first item goes at 0", {}, "m", -1, 0},
        {"a key greater than all is appended", {"a", "b", "c"}, "d", -1, 3},
        {"a key smaller than all goes in front", {"b", "c", "d"}, "a", -1, 0},
        {"a key between two goes between them", {"a", "c", "e", "g"}, "F", -1, 3},
    };
    for (const SearchCase& c : cases) {
        SCOPED_TRACE(c.behaviour);
        NameList names(8, 8, 1, 1);
        for (const char* name : c.held)
            ASSERT_GE(names.Add(NewNameBlock(name)), 0);

        void* block = NewNameBlock(c.sought);
        EXPECT_EQ(names.Add(block), c.expectedPosition);
        // The array holds the very block it was given, not a copy of the name.
        EXPECT_EQ(names.GetAt(c.expectedPosition), block);
        EXPECT_EQ(names.count, static_cast<std::int32_t>(c.held.size()) + 1);
    }
}

TEST(SortedAdd, UniqueListRefusesAnEqualKeyAndLeavesTheItemToItsCaller) {
    NameList names(8, 8, 1, 1);
    void* first = NewNameBlock("README.TXT");
    ASSERT_EQ(names.Add(first), 0);

    void* second = NewNameBlock("readme.txt");
    EXPECT_EQ(names.Add(second), -1);
    EXPECT_EQ(names.count, 1);
    EXPECT_EQ(names.GetAt(0), first);
    EXPECT_STREQ(static_cast<const char*>(names.GetAt(0)), "README.TXT");
    // The refused block must still be readable and unchanged, and the test has to free it, as the
    // list never took it over.
    EXPECT_STREQ(static_cast<const char*>(second), "readme.txt");
    FreeBlock(second);
}

TEST(SortedAdd, EqualKeysStandNewestFirstWithoutUnique) {
    NameList names(8, 8, 1, 0);
    ASSERT_EQ(names.Add(NewNameBlock("a")), 0);
    ASSERT_EQ(names.Add(NewNameBlock("z")), 1);
    void* p = NewNameBlock("same");
    void* q = NewNameBlock("SAME");
    void* r = NewNameBlock("Same");
    // Each newcomer takes index 1 and pushes its equals up: p moves to 2 when q arrives and to 3
    // when r does.
    EXPECT_EQ(names.Add(p), 1);
    EXPECT_EQ(names.Add(q), 1);
    EXPECT_EQ(names.Add(r), 1);

    EXPECT_EQ(NamesIn(names), (std::vector<std::string>{"a", "Same", "SAME", "same", "z"}));
    EXPECT_EQ(names.GetAt(1), r);
    EXPECT_EQ(names.GetAt(2), q);
    EXPECT_EQ(names.GetAt(3), p);

    std::int32_t position = -7;
    // With equal keys allowed, the search has to settle on the lowest of them. It gives r at 1,
    // although p at 3 matches the sought spelling exactly.
    EXPECT_EQ(names.Search(NameKey("same"), &position), r);
    EXPECT_EQ(position, 1);
}

TEST(SortedAdd, KeepsManyItemsInOrder) {
    // Starts with 4 slots for 300 items, so the order must also survive the array's growth.
    containers_testing::EntryArray array(4, 0);
    std::vector<int> keys;
    // 101 is prime, so every 101 steps run through all the keys. 300 steps are two full rounds and
    // 98 more: 98 keys come three times and 3 keys twice.
    for (int i = 0; i < 300; ++i)
        keys.push_back((i * 37) % 101); // every key from 0 to 100, some several times
    std::vector<containers_testing::Entry> entries = containers_testing::EntriesWithKeys(keys);
    ASSERT_TRUE(containers_testing::AddEach(array, entries));

    ASSERT_EQ(array.count, 300);
    // Neighbours may be equal here, hence "not greater" where distinct keys would allow "less".
    for (std::int32_t i = 1; i < array.count; ++i)
        EXPECT_LE(static_cast<containers_testing::Entry*>(array.GetAt(i - 1))->key,
                  static_cast<containers_testing::Entry*>(array.GetAt(i))->key)
            << "at " << i;
}

} // namespace
