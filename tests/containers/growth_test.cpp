// Slot storage: the reservation made at construction, growth by a fixed step
// when an insertion finds the array full, explicit capacity changes, and what
// a failing allocation leaves behind.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"
#include "tests/support/heap_watch.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using containers_testing::Entry;
using containers_testing::HeapWatch;
using containers_testing::ItemsOf;

// The tests follow the slot block of a PointerArray from construction through growth and explicit
// resizing, with a HeapWatch recording requests and releases or refusing them. Requests are
// compared in bytes, as slots times kSlot. Operations that must fail are bracketed by a Snapshot
// and ExpectUnchanged, which compare the block's address as well as the counts and items, so a
// needless move to a new block also shows up.
constexpr std::int32_t kSlot = static_cast<std::int32_t>(sizeof(void*));

// What a refused operation must leave as it was.
struct Snapshot {
    // The items are copied out, because the slot block itself could be altered or released by the
    // operation under test.
    explicit Snapshot(const PointerArray& array)
        : slots(array.items), count(array.count), capacity(array.capacity), items(ItemsOf(array)) {}
    void** slots;
    std::int32_t count;
    std::int32_t capacity;
    std::vector<void*> items;
};

void ExpectUnchanged(const PointerArray& array, const Snapshot& before) {
    EXPECT_EQ(array.items, before.slots);
    EXPECT_EQ(array.count, before.count);
    EXPECT_EQ(array.capacity, before.capacity);
    EXPECT_EQ(ItemsOf(array), before.items);
}

TEST(Construction, ReservesTheInitialCapacityAndClampsTheGrowthStep) {
    struct Case {
        const char* behaviour;
        std::int32_t initialCapacity;
        std::int32_t growthStep;
        std::int32_t expectedCapacity;
        std::int32_t expectedGrowBy;
    };
    const Case cases[] = {
        {"a positive capacity is reserved", 4, 2, 4, 2},
        {"capacity 0 reserves no slot block", 0, 3, 0, 3},
        {"a negative capacity reserves no slot block", -5, 3, 0, 3},
        {"a negative growth step means no growth", 4, -1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // The watch has to exist before the array, since the reservation happens in the
        // constructor.
        HeapWatch heap;
        PointerArray array(c.initialCapacity, c.growthStep, 0);
        EXPECT_EQ(array.count, 0);
        EXPECT_EQ(array.capacity, c.expectedCapacity);
        EXPECT_EQ(array.growBy, c.expectedGrowBy);
        EXPECT_EQ(array.items == nullptr, c.expectedCapacity == 0);
        // A capacity of zero or less must not even lead to a request for an empty block.
        EXPECT_EQ(heap.requests.size(), c.expectedCapacity > 0 ? 1u : 0u);
    }
}

TEST(Construction, FailedReservationLeavesAnEmptyArrayThatGrowsOnFirstInsertion) {
    HeapWatch heap;
    heap.FailEveryRequest(true);
    PointerArray array(4, 2, 0);
    EXPECT_EQ(array.capacity, 0);
    EXPECT_EQ(array.items, nullptr);

    heap.FailEveryRequest(false);
    Entry entry{1};
    EXPECT_EQ(array.Add(&entry), 0);
    // The first insertion adds one growth step to capacity 0, giving 2; the initial capacity of 4
    // is not tried again.
    EXPECT_EQ(array.capacity, 2);
    // The last request is taken because the watch also records the refused one from the
    // constructor.
    EXPECT_EQ(heap.requests.back(), 2 * kSlot);
}

TEST(Growth, FullArrayGrowsByItsStepAndKeepsItsItems) {
    HeapWatch heap;
    std::vector<Entry> entries = containers_testing::EntriesWithKeys({1, 2, 3});
    PointerArray array(2, 3, 0);
    ASSERT_EQ(array.Add(&entries[0]), 0);
    ASSERT_EQ(array.Add(&entries[1]), 1);
    void** oldSlots = array.items;
    // Dropping the constructor's request leaves the growth as the sole entry: 2 slots plus a step
    // of 3 makes 5.
    heap.requests.clear();

    EXPECT_EQ(array.Add(&entries[2]), 2);
    EXPECT_EQ(array.capacity, 5);
    EXPECT_EQ(heap.requests, std::vector<std::int32_t>{5 * kSlot});
    EXPECT_EQ(heap.TimesReleased(oldSlots), 1);
    EXPECT_EQ(ItemsOf(array), (std::vector<void*>{&entries[0], &entries[1], &entries[2]}));
}

TEST(Growth, EmptyArrayWithoutSlotsGetsOneStepOnFirstInsertion) {
    HeapWatch heap;
    PointerArray array(0, 3, 0);
    Entry entry{1};
    EXPECT_EQ(array.Add(&entry), 0);
    EXPECT_EQ(array.capacity, 3);
    EXPECT_EQ(heap.requests, std::vector<std::int32_t>{3 * kSlot});
}

TEST(Growth, ArrayThatCannotGrowRefusesEveryInsertionWhenFull) {
    struct Case {
        const char* behaviour;
        std::int32_t initialCapacity;
        std::int32_t growthStep;
    };
    // The step of -4 is clamped to 0, so both arrays are full with no way to grow: the first holds
    // 2 items, the second none.
    const Case cases[] = {
        {"a negative growth step refuses when full", 2, -4},
        {"capacity 0 and growth 0 refuse every insertion", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        std::vector<Entry> entries = containers_testing::EntriesWithKeys({1, 2, 3});
        PointerArray array(c.initialCapacity, c.growthStep, 0);
        for (std::int32_t i = 0; i < c.initialCapacity; ++i)
            ASSERT_EQ(array.Add(&entries[i]), i);
        const Snapshot before(array);
        HeapWatch heap;

        EXPECT_EQ(array.Add(&entries[2]), -1);
        EXPECT_FALSE(array.InsertAt(0, &entries[2]));
        EXPECT_FALSE(array.InsertAt(array.count, &entries[2]));
        ExpectUnchanged(array, before);
        // No request at all shows that the growth step caused the refusal, and not a failing
        // allocator.
        EXPECT_TRUE(heap.requests.empty());
    }
}

TEST(Growth, FailingAllocationLeavesTheArrayUnchanged) {
    std::vector<Entry> entries = containers_testing::EntriesWithKeys({10, 20, 30});
    PointerArray array(2, 2, 0);
    ASSERT_EQ(array.Add(&entries[0]), 0);
    ASSERT_EQ(array.Add(&entries[1]), 1);
    const Snapshot before(array);

    HeapWatch heap;
    heap.FailEveryRequest(true);
    EXPECT_EQ(array.Add(&entries[2]), -1);
    EXPECT_FALSE(array.InsertAt(0, &entries[2]));
    EXPECT_FALSE(array.SetCapacity(16));
    ExpectUnchanged(array, before);
    EXPECT_EQ(heap.requests.size(), 3u) << "each refusal came from the allocator";
    // The old block is still held after the failures, so a new block must be obtained before the
    // old one is let go.
    EXPECT_TRUE(heap.released.empty());

    heap.FailEveryRequest(false);
    // A failed growth leaves no lasting mark: the same insertion succeeds once memory can be had.
    EXPECT_EQ(array.Add(&entries[2]), 2);
    EXPECT_EQ(ItemsOf(array), (std::vector<void*>{&entries[0], &entries[1], &entries[2]}));
}

TEST(SetCapacity, ChangesTheSlotBlockOnlyWhenItMust) {
    HeapWatch heap;
    std::vector<Entry> entries = containers_testing::EntriesWithKeys({1, 2, 3});
    PointerArray array(8, 4, 0);
    for (Entry& entry : entries)
        ASSERT_GE(array.Add(&entry), 0);
    const std::vector<void*> items = ItemsOf(array);

    heap.requests.clear();
    void** slots = array.items;
    EXPECT_TRUE(array.SetCapacity(8)) << "the current capacity";
    EXPECT_EQ(array.items, slots);
    EXPECT_TRUE(heap.requests.empty());
    EXPECT_TRUE(heap.released.empty());

    // Three items are held, so a capacity of 2 is refused instead of dropping the third.
    EXPECT_FALSE(array.SetCapacity(2)) << "below count";
    EXPECT_EQ(array.items, slots);
    EXPECT_EQ(array.capacity, 8);
    EXPECT_EQ(ItemsOf(array), items);

    EXPECT_TRUE(array.SetCapacity(20)) << "larger";
    EXPECT_EQ(array.capacity, 20);
    // The list was cleared before these calls, so a single entry also proves that the refused
    // shrink to 2 asked for no memory.
    EXPECT_EQ(heap.requests, std::vector<std::int32_t>{20 * kSlot});
    EXPECT_EQ(heap.TimesReleased(slots), 1);
    EXPECT_EQ(ItemsOf(array), items);

    // The count is the smallest capacity accepted, leaving no free slot.
    EXPECT_TRUE(array.SetCapacity(3)) << "down to count";
    EXPECT_EQ(array.capacity, 3);
    EXPECT_EQ(ItemsOf(array), items);
}

TEST(SetCapacity, ZeroOnAnEmptyArrayGivesTheSlotBlockBack) {
    // A negative capacity is treated as 0, and an empty array accepts either.
    for (std::int32_t zero : {0, -3}) {
        SCOPED_TRACE(zero);
        HeapWatch heap;
        PointerArray array(4, 4, 0);
        void** slots = array.items;
        ASSERT_NE(slots, nullptr);

        EXPECT_TRUE(array.SetCapacity(zero));
        EXPECT_EQ(array.items, nullptr);
        EXPECT_EQ(array.capacity, 0);
        EXPECT_EQ(heap.released, std::vector<void*>{slots});
        // With no slot block left, GetAt must answer from the count without touching the null
        // `items`.
        EXPECT_EQ(array.GetAt(0), nullptr);
    }
}

TEST(SetCapacity, RefusesASlotBlockOf2GiBOrMoreWithoutAskingForIt) {
    // The largest slot block that stays below 2^31 bytes.
    constexpr std::int32_t kLargest = static_cast<std::int32_t>(INT32_MAX / sizeof(void*));
    PointerArray array(4, 4, 0);
    const Snapshot before(array);
    HeapWatch heap;
    heap.FailEveryRequest(true); // the test does not need the memory itself

    // With 8-byte pointers kLargest is 268435455 slots, or 2147483640 bytes. One slot more makes
    // 2^31 bytes, which a signed 32-bit size cannot hold, so the refusal has to come before the
    // size is passed on.
    EXPECT_FALSE(array.SetCapacity(kLargest + 1));
    EXPECT_TRUE(heap.requests.empty());
    EXPECT_FALSE(array.SetCapacity(INT32_MAX));
    EXPECT_TRUE(heap.requests.empty());

    // This size passes the limit and reaches the allocator, where the watch refuses it; the
    // recorded request tells the two kinds of refusal apart.
    EXPECT_FALSE(array.SetCapacity(kLargest));
    EXPECT_EQ(heap.requests, std::vector<std::int32_t>{kLargest * kSlot});
    ExpectUnchanged(array, before);
}

} // namespace
