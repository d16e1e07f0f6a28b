// Lookup of an item by identity. An unsorted array, and a sorted one below
// 64 items, scan the slots for the very pointer; a sorted array from 64 items
// on lets the key order find the item, scanning no further than the run of
// equal keys and a short stretch after it.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using containers_testing::AddEach;
using containers_testing::Entry;
using containers_testing::EntryArray;
using containers_testing::EntryPointerArray;

// Keys 0 .. before-1, then `runLength` entries that share the key `before`,
// then the greater keys; in that order of adding.
std::vector<Entry> EntriesAroundARun(int before, int runLength, int after) {
    std::vector<int> keys;
    for (int i = 0; i < before; ++i)
        keys.push_back(i);
    for (int i = 0; i < runLength; ++i)
        keys.push_back(before);
    for (int i = 0; i < after; ++i)
        keys.push_back(before + 1 + i);
    return containers_testing::EntriesWithKeys(keys);
}

// Every held item found at the index where it stands.
void ExpectEachFoundWhereItStands(PointerArray& array) {
    for (std::int32_t i = 0; i < array.count; ++i)
        ASSERT_EQ(array.Find(array.GetAt(i)), i);
}

TEST(Find, EmptyArrayFindsNothing) {
    Entry entry{1};
    EntryPointerArray plain(4);
    EntryArray sorted(4, 0);
    NameList names(4, 4, 1, 1);
    char name[] = "x";
    EXPECT_EQ(plain.Find(&entry), -1);
    EXPECT_EQ(sorted.Find(&entry), -1);
    EXPECT_EQ(names.Find(name), -1);
}

TEST(Find, UnsortedArrayScansForThePointerWithoutLookingAtKeys) {
    std::vector<int> keys(200, 7); // all keys equal: only identity tells items apart
    std::vector<Entry> entries = containers_testing::EntriesWithKeys(keys);
    EntryPointerArray array(200);
    ASSERT_TRUE(AddEach(array, entries));
    ASSERT_TRUE(array.InsertAt(150, &entries[20])) << "held a second time";
    Entry twin{7};

    array.work = {};
    EXPECT_EQ(array.Find(&entries[0]), 0);
    EXPECT_EQ(array.Find(&entries[199]), 200);
    EXPECT_EQ(array.Find(&entries[20]), 20) << "the lower of two indices";
    EXPECT_EQ(array.Find(&twin), -1);
    EXPECT_EQ(array.work.compareCalls, 0);
    EXPECT_EQ(array.work.keyOfCalls, 0);
}

TEST(Find, SortedArrayScansBelow64ItemsAndSearchesByKeyFrom64) {
    // The sought item's key is changed after it was added, so that the key
    // order no longer leads to it; or kept.
    constexpr int kKeep = INT_MIN;
    struct Case {
        const char* behaviour;
        int count;
        int newKey;
        std::int32_t expected;
        bool expectKeyWork;
    };
    constexpr std::int32_t kSought = 10;
    const Case cases[] = {
        {"63 items: an item moved past all keys is found by scanning", 63, 1000, kSought, false},
        {"63 items: an item moved below all keys is found by scanning", 63, -5, kSought, false},
        {"63 items: an item with its own key is found without comparing", 63, kKeep, kSought,
         false},
        {"64 items: an item moved past all keys is not found", 64, 1000, -1, true},
        {"64 items: an item moved below all keys is not found", 64, -5, -1, true},
        {"64 items: an item with its own key is found by key", 64, kKeep, kSought, true},
        {"200 items: an item moved past all keys is not found", 200, 1000, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<int> keys;
        for (int i = 0; i < c.count; ++i)
            keys.push_back(2 * i);
        std::vector<Entry> entries = containers_testing::EntriesWithKeys(keys);
        EntryArray array(64, 1);
        ASSERT_TRUE(AddEach(array, entries));
        Entry* sought = static_cast<Entry*>(array.GetAt(kSought));
        if (c.newKey != kKeep)
            sought->key = c.newKey;

        array.work = {};
        EXPECT_EQ(array.Find(sought), c.expected);
        EXPECT_EQ(array.work.compareCalls > 0, c.expectKeyWork);
        EXPECT_EQ(array.work.keyOfCalls > 0, c.expectKeyWork);
    }
}

TEST(Find, FindsItemsWithDistinctKeysByOneBinarySearch) {
    for (std::uint8_t unique : {0, 1}) {
        SCOPED_TRACE(unique ? "unique" : "not unique");
        std::vector<containers_testing::Entry> entries =
            containers_testing::EntriesCountingUp(1000);
        EntryArray array(1000, unique);
        ASSERT_TRUE(AddEach(array, entries));

        for (std::int32_t i = 0; i < array.count; ++i) {
            array.work = {};
            ASSERT_EQ(array.Find(&entries[i]), i);
            // A binary search over 1000 items needs at most 10 comparisons.
            ASSERT_LE(array.work.compareCalls, 10) << "item " << i;
        }
    }
}

TEST(Find, FindsEachMemberOfARunOfEqualKeysByIdentity) {
    struct Case {
        const char* behaviour;
        int before;
        int runLength;
        int after;
    };
    const Case cases[] = {
        {"a short run amid other keys", 40, 30, 60},
        {"a run of two", 70, 2, 10},
        {"a run longer than the narrowing window", 30, 150, 200},
        {"a run at the start", 0, 90, 100},
        {"a run at the end", 100, 80, 0},
        {"a run filling the array", 0, 64, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<Entry> entries = EntriesAroundARun(c.before, c.runLength, c.after);
        EntryArray array(64, 0);
        ASSERT_TRUE(AddEach(array, entries));
        ASSERT_GE(array.count, 64);

        // The run's first, middle and last members, and every other item.
        ExpectEachFoundWhereItStands(array);
        Entry sameKeyNotHeld{c.before};
        EXPECT_EQ(array.Find(&sameKeyNotHeld), -1);
    }
}

TEST(Find, UniqueArrayGivesUpOnAnotherItemWithTheKey) {
    std::vector<containers_testing::Entry> entries = containers_testing::EntriesCountingUp(100);
    EntryArray array(100, 1);
    ASSERT_TRUE(AddEach(array, entries));

    ExpectEachFoundWhereItStands(array);
    Entry sameKeyNotHeld{40};
    EXPECT_EQ(array.Find(&sameKeyNotHeld), -1);
}

// Compares entries by key, except that a held entry met as the very key
// sought answers "greater". A pointer placed after the run of its key then
// looks, to every comparison, like one of the greater keys around it: only a
// scan of its slot can see it, so finding it tells that the scan went there.
class ArrayWithAStrayCopy : public EntryArray {
public:
    using EntryArray::EntryArray;
    int Compare(void* heldKey, void* soughtKey) override {
        return heldKey == soughtKey ? 1 : EntryArray::Compare(heldKey, soughtKey);
    }
};

TEST(Find, ScansNoFurtherThan65SlotsAfterTheRun) {
    // Where the narrowing stops depends on the run's length and place, so
    // every length is tried, with a stray copy in every slot beyond the bound.
    constexpr int kGreaterKeys = 200;
    for (int before : {0, 61}) {
        for (int runLength = 1; runLength <= 140; ++runLength) {
            SCOPED_TRACE(testing::Message() << before << " smaller keys, a run of " << runLength);
            std::vector<Entry> entries = EntriesAroundARun(before, runLength, kGreaterKeys);
            ArrayWithAStrayCopy array(512, 0);
            ASSERT_TRUE(AddEach(array, entries));
            const std::int32_t runEnd = before + runLength - 1;
            Entry stray{before};

            for (std::int32_t slot = runEnd + 66; slot <= array.count; ++slot) {
                SCOPED_TRACE(slot);
                ASSERT_TRUE(array.InsertAt(slot, &stray));
                ASSERT_EQ(array.PointerArray::Find(&stray), slot) << "the stray copy is held";
                ASSERT_EQ(array.Find(&stray), -1);
                ASSERT_TRUE(array.RemoveAt(slot));
            }
        }
    }
}

TEST(Find, UniqueArrayDoesNotScanPastTheItemWithTheKey) {
    std::vector<containers_testing::Entry> entries = containers_testing::EntriesCountingUp(100);
    ArrayWithAStrayCopy array(128, 1);
    ASSERT_TRUE(AddEach(array, entries));
    Entry stray{40};
    ASSERT_TRUE(array.InsertAt(41, &stray)) << "right behind the held key 40";

    EXPECT_EQ(array.PointerArray::Find(&stray), 41);
    EXPECT_EQ(array.Find(&stray), -1);
}

} // namespace
