// Destroying an array: an owning one gives back each item it still holds, in
// index order, and then its slot block; any other gives back only the slot
// block. The whole chain runs when the array goes through a base pointer.
#include "containers/pointer_array.h"
#include "tests/containers/array_doubles.h"
#include "tests/support/heap_watch.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using containers_testing::HeapWatch;
using containers_testing::NewNameBlock;

// Watches which blocks are given back, and in what order, when arrays of several kinds are
// destroyed. The table-driven test builds each array from a factory, fills it, notes its items and
// slot block while it is alive, and only then starts the HeapWatch and destroys it. Two further
// tests cover an array that never had slots and one whose item was removed first.
struct Case {
    const char* behaviour;
    std::function<PointerArray*(std::uint8_t ownsItems)> make;
    std::uint8_t ownsItems;
};

// The flag 0x80 has its lowest bit clear, so a check of that bit alone, or a comparison with 1,
// would wrongly treat the array as not owning.
const Case kCases[] = {
    {"an owning array gives back its items, then its slots",
     [](std::uint8_t owns) { return new PointerArray(2, 2, owns); }, 1},
    {"any non-zero flag owns", [](std::uint8_t owns) { return new PointerArray(2, 2, owns); },
     0x80},
    {"an owning sorted array does the same through a base pointer",
     [](std::uint8_t owns) { return new SortedPointerArray(2, 2, owns, 1); }, 1},
    {"an owning name list does the same through a base pointer",
     [](std::uint8_t owns) { return new NameList(2, 2, owns, 1); }, 1},
    {"an array that does not own gives back only its slots",
     [](std::uint8_t owns) { return new PointerArray(2, 2, owns); }, 0},
    {"a name list that does not own gives back only its slots",
     [](std::uint8_t owns) { return new NameList(2, 2, owns, 0); }, 0},
};

TEST(Destruction, GivesBackHeldItemsInIndexOrderThenTheSlotBlock) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.behaviour);
        std::unique_ptr<PointerArray> array(c.make(c.ownsItems));
        for (const char* name : {"delta", "alpha", "charlie", "bravo", "echo"})
            ASSERT_GE(array->Add(NewNameBlock(name)), 0);
        std::vector<void*> held;
        for (std::int32_t i = 0; i < array->count; ++i)
            held.push_back(array->GetAt(i));
        std::vector<void*> expected = c.ownsItems ? held : std::vector<void*>{};
        // Five items outgrow the initial capacity of 2, and growing can replace the slot block, so
        // its address is read only after the last Add.
        expected.push_back(array->items);

        // Started after the filling, so blocks released while the array grew are not in the list.
        HeapWatch heap;
        array.reset();
        EXPECT_EQ(heap.released, expected);

        if (!c.ownsItems)
            for (void* item : held)
                FreeBlock(item);
    }
}

TEST(Destruction, EmptyArrayWithoutSlotsGivesBackNothing) {
    HeapWatch heap;
    { NameList names(0, 4, 1, 1); }
    EXPECT_TRUE(heap.released.empty());
}

TEST(Destruction, ItemsTakenOutBeforehandAreNotGivenBack) {
    auto* array = new PointerArray(4, 4, 1);
    void* kept = NewNameBlock("kept");
    void* taken = NewNameBlock("taken");
    ASSERT_EQ(array->Add(kept), 0);
    ASSERT_EQ(array->Add(taken), 1);
    ASSERT_TRUE(array->Remove(taken));
    // Saved now, because the array object cannot be read after the delete.
    void** slots = array->items;

    HeapWatch heap;
    delete array;
    EXPECT_EQ(heap.released, (std::vector<void*>{kept, slots}));
    FreeBlock(taken);
}

} // namespace
