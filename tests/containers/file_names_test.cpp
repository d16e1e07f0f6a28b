// The run's name list: how the global one starts, and how a list built the
// same way refuses a name it holds in another case or, where case tells
// names apart, keeps each spelling, and grows past its first 2048 names.
#include "containers/pointer_array.h"
#include "platform/platform.h"
#include "tests/containers/array_doubles.h"
#include "tests/support/heap_watch.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using containers_testing::HeapWatch;
using containers_testing::NamesIn;
using containers_testing::NewNameBlock;

// The tests check the name list's starting state and its handling of case, order, growth and
// failed allocation. Two of them read the global fileNames without changing it; the others build a
// NameList of their own with the same capacity and growth constants, so nothing they add reaches
// the global. FillWithEvenNames brings such a list to exactly full and leaves the odd numbers
// free, so that a later name can land between held ones.
constexpr std::int32_t kSlot = static_cast<std::int32_t>(sizeof(void*));

std::string NumberedName(const char* pattern, int number) {
    char name[16];
    std::snprintf(name, sizeof name, pattern, number);
    return name;
}

// The first 2048 names, n00000 to n04094 by twos, added out of order.
void FillWithEvenNames(NameList& list) {
    for (int i = 0; i < 2048; ++i) {
        // The multiplier visits each even number once but out of order: i = 292 gives 4088, and i
        // = 293 wraps round to 6. The list therefore has to sort the names, not just append them.
        const int number = 2 * ((i * 7) % 2048); // 7 and 2048 share no factor
        ASSERT_GE(list.Add(NewNameBlock(NumberedName("n%05d", number).c_str())), 0) << number;
    }
}

TEST(FileNames, StartsEmptyWithRoomFor2048OwnedUniqueNames) {
    EXPECT_EQ(fileNames.count, 0);
    EXPECT_EQ(fileNames.capacity, 2048);
    EXPECT_NE(fileNames.items, nullptr);
    EXPECT_EQ(fileNames.growBy, 512);
    EXPECT_NE(fileNames.ownsItems, 0);
    EXPECT_NE(fileNames.unique, 0);
}

TEST(FileNames, TellsCaseApartWhereTheSystemsNamesDo) {
    EXPECT_EQ(fileNames.distinguishesCase != 0, platform::NamesAreCaseSensitive());
}

TEST(FileNames, RefusesANameHeldInAnotherCaseAndLeavesItToTheCaller) {
    // The final 0 makes the list ignore case whatever the platform does. The list is made with new
    // so that its deletion can happen inside the heap watch below.
    auto* list = new NameList(kFileNamesCapacity, kFileNamesGrowth, 1, 1, 0);
    void* held = NewNameBlock("README.TXT");
    void* refused = NewNameBlock("readme.txt");
    ASSERT_EQ(list->Add(held), 0);

    EXPECT_EQ(list->Add(refused), -1);
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(list->GetAt(0), held);
    EXPECT_STREQ(static_cast<const char*>(list->GetAt(0)), "README.TXT");

    void** slots = list->items;
    {
        HeapWatch heap;
        delete list;
        // The held name goes first, then the slot block. The refused name is missing from the
        // record, which shows that the list took no ownership of it.
        EXPECT_EQ(heap.released, (std::vector<void*>{held, slots}));
    }
    EXPECT_STREQ(static_cast<const char*>(refused), "readme.txt");
    FreeBlock(refused);
}

TEST(FileNames, WhereCaseTellsNamesApartKeepsEachSpellingOnceInByteOrder) {
    NameList list(kFileNamesCapacity, kFileNamesGrowth, 1, 1, 1);
    struct Step {
        const char* name;
        std::int32_t index; // -1: refused
    };
    // Letters are compared without case first, and byte values decide between spellings of one
    // name. So notes.txt goes before README.TXT although 'R' is the smaller byte, while
    // README.TXT, Readme.txt and readme.txt follow byte order.
    const Step steps[] = {
        {"readme.txt", 0},  {"README.TXT", 0},  {"notes.txt", 0},
        {"Readme.txt", 2},  {"readme.txt", -1}, // the very same name again
        {"README.TXT", -1}, {"zeta", 4},
    };
    std::vector<void*> refused;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        void* block = NewNameBlock(step.name);
        EXPECT_EQ(list.Add(block), step.index);
        if (step.index < 0)
            refused.push_back(block);
    }
    EXPECT_EQ(NamesIn(list), (std::vector<std::string>{"notes.txt", "README.TXT", "Readme.txt",
                                                       "readme.txt", "zeta"}));
    for (void* block : refused)
        FreeBlock(block);
}

TEST(FileNames, GrowsBy512SlotsWhenFullAndKeepsTheOrder) {
    NameList list(kFileNamesCapacity, kFileNamesGrowth, 1, 1);
    FillWithEvenNames(list);
    // A failed assertion in the helper returns from the helper alone, so the test makes sure here
    // that the list is full.
    ASSERT_EQ(list.count, 2048);
    EXPECT_EQ(list.capacity, 2048);
    std::vector<std::string> expected = NamesIn(list);

    struct Step {
        const char* name;
        std::int32_t expectedIndex; // among the names n00000, n00002, ...
        bool grows;
    };
    // The 1025 names n00000 to n02048 sort before N02049, hence index 1025. Its capital letter
    // does not move it away from the others.
    const Step steps[] = {
        {"N02049", 1025, true}, // the 2049th name
        {"n00001", 1, false},   // the 2050th
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        void* block = NewNameBlock(step.name);
        void** oldSlots = list.items;
        // The watch starts after the name block is made, so it records what Add itself requests
        // and releases.
        HeapWatch heap;

        EXPECT_EQ(list.Add(block), step.expectedIndex);
        EXPECT_EQ(list.capacity, 2560);
        EXPECT_EQ(heap.requests, step.grows ? std::vector<std::int32_t>{2560 * kSlot}
                                            : std::vector<std::int32_t>{});
        EXPECT_EQ(heap.released, step.grows ? std::vector<void*>{oldSlots} : std::vector<void*>{});
        expected.insert(expected.begin() + step.expectedIndex, step.name);
        EXPECT_EQ(NamesIn(list), expected);
    }

    // The count is 2050 here, so 510 odd names, n00003 to n01021, fill the 2560 slots without
    // meeting the held N02049.
    for (int number = 3; list.count < 2560; number += 2)
        ASSERT_GE(list.Add(NewNameBlock(NumberedName("n%05d", number).c_str())), 0);
    EXPECT_EQ(list.capacity, 2560);
    ASSERT_GE(list.Add(NewNameBlock("zzz")), 0) << "the 2561st name";
    EXPECT_EQ(list.capacity, 3072);
    EXPECT_EQ(list.count, 2561);
}

TEST(FileNames, NameThatFindsNoRoomStaysWithTheCaller) {
    NameList list(kFileNamesCapacity, kFileNamesGrowth, 1, 1);
    FillWithEvenNames(list);
    const std::vector<std::string> before = NamesIn(list);
    void* block = NewNameBlock("n00003");
    {
        HeapWatch heap;
        heap.FailEveryRequest(true);
        EXPECT_EQ(list.Add(block), -1);
        // Neither the old slot block nor the refused name may be released when growth fails.
        EXPECT_TRUE(heap.released.empty());
    }
    EXPECT_EQ(list.capacity, 2048);
    EXPECT_EQ(NamesIn(list), before);
    FreeBlock(block);
}

} // namespace
