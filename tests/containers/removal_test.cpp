// Taking items out: by index, by identity, and with destruction. The rest
// keep their order and the slot block stays as it was.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"
#include "tests/support/heap_watch.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using containers_testing::Entry;
using containers_testing::HeapWatch;
using containers_testing::ItemsOf;
using containers_testing::NewNameBlock;

// The bound that counts is the number of items, not of slots: with five items in eight slots,
// index 5 names a slot that exists but holds no item, and is refused just as -1 and 9 are. A
// refusal must leave the array unchanged, so those cases expect all five items.
TEST(RemoveAt, TakesOutOneSlotAndKeepsTheOrder) {
    std::vector<Entry> e = containers_testing::EntriesWithKeys({0, 1, 2, 3, 4});
    struct Case {
        const char* behaviour;
        std::int32_t index;
        bool expected;
        std::vector<void*> expectedItems;
    };
    const Case cases[] = {
        {"the first moves the rest down", 0, true, {&e[1], &e[2], &e[3], &e[4]}},
        {"a middle one moves the later ones down", 2, true, {&e[0], &e[1], &e[3], &e[4]}},
        {"the last moves nothing", 4, true, {&e[0], &e[1], &e[2], &e[3]}},
        {"index count is refused", 5, false, {&e[0], &e[1], &e[2], &e[3], &e[4]}},
        {"a negative index is refused", -1, false, {&e[0], &e[1], &e[2], &e[3], &e[4]}},
        {"an index beyond capacity is refused", 9, false, {&e[0], &e[1], &e[2], &e[3], &e[4]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A new array for each case, since a removal would shift the indexes of the next one. The
        // entries are shared, as only their addresses are compared.
        PointerArray array(8, 8, 0);
        ASSERT_TRUE(containers_testing::AddEach(array, e));
        void** slots = array.items;
        // The watch starts after the array is filled, so only what RemoveAt itself requests or
        // releases is recorded.
        HeapWatch heap;

        EXPECT_EQ(array.RemoveAt(c.index), c.expected);
        EXPECT_EQ(ItemsOf(array), c.expectedItems);
        EXPECT_EQ(array.capacity, 8);
        EXPECT_EQ(array.items, slots);
        EXPECT_TRUE(heap.requests.empty());
        EXPECT_TRUE(heap.released.empty());
    }
}

// Index 0 equals the count in both arrays, so it is refused whether or not there are slots behind
// it.
TEST(RemoveAt, EmptyArrayRefusesIndexZero) {
    PointerArray withSlots(4, 4, 0);
    PointerArray withoutSlots(0, 4, 0);
    EXPECT_FALSE(withSlots.RemoveAt(0));
    EXPECT_FALSE(withoutSlots.RemoveAt(0));
    EXPECT_EQ(withSlots.count, 0);
    EXPECT_EQ(withoutSlots.count, 0);
}

TEST(RemoveAt, RepeatedRemovalsKeepASortedArraySorted) {
    std::vector<int> keys;
    // 31 and 100 share no factor, so this gives each key from 0 to 99 once, out of order: 0, 31,
    // 62, 93, 24 and so on. Distinct keys are what allow the strict comparison below.
    for (int i = 0; i < 100; ++i)
        keys.push_back((i * 31) % 100);
    std::vector<Entry> entries = containers_testing::EntriesWithKeys(keys);
    containers_testing::EntryArray array(128, 1);
    ASSERT_TRUE(containers_testing::AddEach(array, entries));

    // Each index applies to the array as the removals before it left it. The keys taken out are
    // 99, 0, 51, 18, 19 and 64: the second 17 meets the item that moved down into the gap.
    for (std::int32_t index : {99, 0, 50, 17, 17, 60})
        ASSERT_TRUE(array.RemoveAt(index)) << index;
    EXPECT_EQ(array.count, 94);
    EXPECT_EQ(array.capacity, 128);
    for (std::int32_t i = 1; i < array.count; ++i)
        EXPECT_LT(static_cast<Entry*>(array.GetAt(i - 1))->key,
                  static_cast<Entry*>(array.GetAt(i))->key);
    for (std::int32_t i = 0; i < array.count; ++i)
        EXPECT_EQ(array.Find(array.GetAt(i)), i) << "found by key after removals";
}

TEST(Remove, PointerHeldTwiceLosesItsLowerIndexFirst) {
    struct Case {
        const char* behaviour;
        std::function<std::unique_ptr<PointerArray>()> make;
        int itemCount;
    };
    const Case cases[] = {
        {"an unsorted array", [] { return std::make_unique<PointerArray>(8, 8, 0); }, 5},
        {"a sorted array below 64 items",
         [] { return std::make_unique<containers_testing::EntryArray>(8, 0); }, 9},
        {"a sorted array searched by key",
         [] { return std::make_unique<containers_testing::EntryArray>(8, 0); }, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<containers_testing::Entry> entries =
            containers_testing::EntriesCountingUp(c.itemCount);
        std::unique_ptr<PointerArray> array = c.make();
        ASSERT_TRUE(containers_testing::AddEach(*array, entries));
        // In the unsorted case this is the entry at index 2 of five. The second Add appends it at
        // 5, so removing the lower copy leaves the other at 4.
        Entry* twice = &entries[c.itemCount / 2];
        ASSERT_GE(array->Add(twice), 0);
        const std::int32_t lower = array->Find(twice);
        // The scan starts above the index that Find gave. Had Find given the upper copy, nothing
        // would be found, upper would stay -1 and the assertion below would fail.
        std::int32_t upper = -1;
        for (std::int32_t i = lower + 1; i < array->count; ++i)
            if (array->GetAt(i) == twice)
                upper = i;
        ASSERT_GT(upper, lower);
        std::vector<void*> expected = ItemsOf(*array);
        expected.erase(expected.begin() + lower);

        EXPECT_TRUE(array->Remove(twice));
        EXPECT_EQ(ItemsOf(*array), expected);
        EXPECT_EQ(array->Find(twice), upper - 1) << "the other copy, moved down by one";
        EXPECT_TRUE(array->Remove(twice));
        EXPECT_EQ(array->Find(twice), -1);
        EXPECT_FALSE(array->Remove(twice));
    }
}

TEST(RemoveAndDelete, OnlyDeleteOfAHeldItemReleasesIt) {
    enum class Operation { Remove, Delete };
    struct Case {
        const char* behaviour;
        Operation operation;
        bool held;
        bool expected;
        bool expectReleased;
    };
    const Case cases[] = {
        {"Delete of a held item takes it out and releases it", Operation::Delete, true, true, true},
        {"Delete of an unheld item releases nothing", Operation::Delete, false, false, false},
        {"Remove of a held item takes it out and keeps it", Operation::Remove, true, true, false},
        {"Remove of an unheld item does nothing", Operation::Remove, false, false, false},
    };
    // The middle item is n002 in the short list and n050 in the long one. Both lists hold n002,
    // the name that the unheld block repeats.
    for (std::int32_t names : {5, 100}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.behaviour);
            SCOPED_TRACE(names);
            NameList list(8, 8, 1, 1);
            for (std::int32_t i = 0; i < names; ++i) {
                char name[16];
                // The padding to three digits makes name order and number order agree, so index
                // names / 2 holds the name with that number.
                std::snprintf(name, sizeof name, "n%03d", static_cast<int>(i));
                ASSERT_GE(list.Add(NewNameBlock(name)), 0);
            }
            // An unheld item with a held name: identity, not the key, decides.
            void* item = c.held ? list.GetAt(names / 2) : NewNameBlock("n002");
            std::vector<void*> expected = ItemsOf(list);
            if (c.expected)
                expected.erase(expected.begin() + names / 2);

            bool result;
            {
                // The inner scope ends the watch before FreeBlock below and the list's own
                // destruction, whose releases are not to be counted.
                HeapWatch heap;
                result = c.operation == Operation::Delete ? list.Delete(item) : list.Remove(item);
                EXPECT_EQ(heap.TimesReleased(item), c.expectReleased ? 1 : 0);
                // The total is checked as well as the item's own count, so that releasing a
                // neighbour or the slot block would show.
                EXPECT_EQ(heap.released.size(), c.expectReleased ? 1u : 0u);
            }
            EXPECT_EQ(result, c.expected);
            EXPECT_EQ(ItemsOf(list), expected);
            // After a Delete that released the item, its pointer must not be used again, so only a
            // block that is still alive goes to Find and FreeBlock.
            if (!c.expectReleased) {
                EXPECT_EQ(list.Find(item), -1);
                FreeBlock(item); // still the caller's (unheld, or taken out by Remove)
            }
        }
    }
}

} // namespace
