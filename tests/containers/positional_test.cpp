// Positional access and insertion, emptying an array, and the unsorted
// array's own Add, Search and address order.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"
#include "tests/support/heap_watch.h"

#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using containers_testing::Entry;
using containers_testing::HeapWatch;
using containers_testing::ItemsOf;

// The tests pin down which indices an array accepts and how items move when one is inserted or
// removed. The number of held items sets the limit, not the number of slots, so most arrays here
// keep free slots to tell the two apart. Later tests cover emptying an array, where DestroyItem is
// the hook for each item, and then the unsorted Add and Search and the default comparison by
// address, which SortedPointerArray also uses for its order.
TEST(GetAt, GivesItemsOnlyFromHeldSlots) {
    Entry a{1}, b{2};
    PointerArray array(4, 4, 0);
    ASSERT_EQ(array.Add(&a), 0);
    ASSERT_EQ(array.Add(&b), 1);

    struct Case {
        const char* behaviour;
        std::int32_t index;
        void* expected;
    };
    // Two of four slots are held, so indices 2 and 3 lie inside the slot block and must still give
    // null.
    const Case cases[] = {
        {"the first item", 0, &a},
        {"the last item", 1, &b},
        {"index -1 gives null", -1, nullptr},
        {"the most negative index gives null", INT32_MIN, nullptr},
        {"index count gives null", 2, nullptr},
        {"the last free slot gives null", 3, nullptr},
        {"index capacity gives null", 4, nullptr},
        {"the largest index gives null", INT32_MAX, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(array.GetAt(c.index), c.expected);
    }
}

TEST(GetAt, SlotLeftByARemovalGivesNull) {
    Entry a{1}, b{2};
    PointerArray array(4, 4, 0);
    ASSERT_EQ(array.Add(&a), 0);
    ASSERT_EQ(array.Add(&b), 1);
    ASSERT_TRUE(array.RemoveAt(0));
    // The removal moves b down from slot 1 to slot 0, so the old last slot falls outside the held
    // range.
    EXPECT_EQ(array.GetAt(0), &b);
    EXPECT_EQ(array.GetAt(1), nullptr);
}

TEST(InsertAt, StoresOnlyWithinTheHeldRange) {
    Entry a{1}, b{2}, x{9};
    struct Case {
        const char* behaviour;
        std::int32_t index;
        bool expected;
        std::vector<void*> expectedItems;
    };
    const Case cases[] = {
        {"at 0 moves the others up", 0, true, {&x, &a, &b}},
        {"in the middle moves the later ones up", 1, true, {&a, &x, &b}},
        {"at count appends", 2, true, {&a, &b, &x}},
        {"a negative index is refused", -1, false, {&a, &b}},
        {"an index above count is refused", 3, false, {&a, &b}},
        {"index capacity is refused", 4, false, {&a, &b}},
        {"an index above capacity is refused", 5, false, {&a, &b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // A fresh array for each case keeps an accepted insertion from shifting the range that the
        // next case tests.
        PointerArray array(4, 4, 0);
        ASSERT_EQ(array.Add(&a), 0);
        ASSERT_EQ(array.Add(&b), 1);

        EXPECT_EQ(array.InsertAt(c.index, &x), c.expected);
        EXPECT_EQ(ItemsOf(array), c.expectedItems);
        // The third item fits into the four slots, so no case here may change the capacity.
        EXPECT_EQ(array.capacity, 4);
    }
}

TEST(InsertAt, FullArrayRefusesABadIndexBeforeGrowing) {
    Entry a{1}, b{2}, x{9};
    PointerArray array(2, 4, 0);
    ASSERT_EQ(array.Add(&a), 0);
    ASSERT_EQ(array.Add(&b), 1);
    HeapWatch heap;

    // Count and capacity are both 2, so a valid insertion would have to grow first. A bad index
    // must be turned down before that, or it would cost a larger block for nothing.
    for (std::int32_t index : {-1, 3, 5}) {
        SCOPED_TRACE(index);
        EXPECT_FALSE(array.InsertAt(index, &x));
    }
    EXPECT_TRUE(heap.requests.empty());
    EXPECT_EQ(array.capacity, 2);
    EXPECT_EQ(ItemsOf(array), (std::vector<void*>{&a, &b}));
}

TEST(DeleteAll, DestroysEachItemInOrderAndKeepsTheSlots) {
    PointerArray array(4, 4, 1);
    std::vector<void*> blocks;
    for (const char* name : {"one", "two", "three"}) {
        blocks.push_back(containers_testing::NewNameBlock(name));
        ASSERT_GE(array.Add(blocks.back()), 0);
    }
    void** slots = array.items;
    // Starting the watch here leaves the releases made by DeleteAll as the only ones recorded.
    HeapWatch heap;

    array.DeleteAll();
    EXPECT_EQ(array.count, 0);
    EXPECT_EQ(array.capacity, 4);
    EXPECT_EQ(array.items, slots);
    // The blocks are released in the order they were added, and the slot block is not among them.
    EXPECT_EQ(heap.released, blocks);
    EXPECT_EQ(array.GetAt(0), nullptr);

    EXPECT_EQ(array.Add(containers_testing::NewNameBlock("four")), 0)
        << "the emptied array takes items again";
}

TEST(DeleteAll, ReachesTheArraysOwnDestroyItem) {
    class Recording : public PointerArray {
    public:
        // The entries are local variables, so the array must not own them. DeleteAll calls
        // DestroyItem all the same, and this override records the pointer without freeing
        // anything.
        Recording() : PointerArray(4, 4, 0) {}
        void DestroyItem(void* item) override { destroyed.push_back(item); }
        std::vector<void*> destroyed;
    };
    Entry a{1}, b{2};
    Recording array;
    ASSERT_EQ(array.Add(&a), 0);
    ASSERT_EQ(array.Add(&b), 1);

    array.DeleteAll();
    EXPECT_EQ(array.destroyed, (std::vector<void*>{&a, &b}));
    EXPECT_EQ(array.count, 0);
}

TEST(UnsortedAdd, AppendsInTurn) {
    // The keys are out of order and hold 1 twice, so sorting or refusing duplicates would show.
    // The third item also makes the array grow from 2 slots to 4.
    std::vector<Entry> entries = containers_testing::EntriesWithKeys({5, 1, 3, 1});
    PointerArray array(2, 2, 0);
    for (std::int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(array.Add(&entries[i]), i);
    EXPECT_EQ(ItemsOf(array),
              (std::vector<void*>{&entries[0], &entries[1], &entries[2], &entries[3]}));
}

TEST(UnsortedSearch, GivesTheFirstMatchInIndexOrder) {
    std::vector<Entry> entries = containers_testing::EntriesWithKeys({5, 1, 3, 1});
    containers_testing::EntryPointerArray array(4);
    ASSERT_TRUE(containers_testing::AddEach(array, entries));

    Entry one{1}, four{4};
    // Starting from a value that Search does not give as a result shows that both the hit and the
    // miss write the position.
    std::int32_t position = -7;
    EXPECT_EQ(array.Search(&one, &position), &entries[1]);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(array.Search(&four, &position), nullptr);
    EXPECT_EQ(position, -1) << "a miss is no insertion point";
    // The position is optional: a null pointer is accepted and the item is still returned.
    EXPECT_EQ(array.Search(&one, nullptr), &entries[1]);
}

TEST(AddressOrder, ComparesAddressesAsUnsignedNumbers) {
    // On a 64-bit platform this is bit 63. Compared as signed numbers, an address with that bit
    // would be negative and come out below 0x1000.
    constexpr std::uintptr_t kTopBit = std::uintptr_t{1} << (sizeof(void*) * CHAR_BIT - 1);
    // These addresses are made up and may be compared but not dereferenced.
    void* low = reinterpret_cast<void*>(std::uintptr_t{0x1000});
    void* lowPlusOne = reinterpret_cast<void*>(std::uintptr_t{0x1001});
    void* high = reinterpret_cast<void*>(kTopBit | 0x10);

    struct Case {
        const char* behaviour;
        void* held;
        void* sought;
        int expected;
    };
    // The results are exactly 1, 0 or -1, and a gap of a single byte is enough to tell two
    // addresses apart.
    const Case cases[] = {
        {"an address with the top bit set is greater", high, low, 1},
        {"an address without it is smaller", low, high, -1},
        {"the next address is greater", lowPlusOne, low, 1},
        {"the same address is equal", high, high, 0},
    };
    PointerArray array(0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(array.Compare(c.held, c.sought), c.expected);
    }

    // The array must not own its items, as nothing was allocated at these addresses. The last Add
    // lands between the two others, at index 1.
    SortedPointerArray sorted(4, 4, 0, 1);
    EXPECT_EQ(sorted.Add(high), 0);
    EXPECT_EQ(sorted.Add(low), 0) << "the address without the top bit goes in front";
    EXPECT_EQ(sorted.Add(lowPlusOne), 1);
    EXPECT_EQ(ItemsOf(sorted), (std::vector<void*>{low, lowPlusOne, high}));
}

} // namespace
