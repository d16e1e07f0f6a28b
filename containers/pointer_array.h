// Growable arrays of untyped item pointers, and the sorted list of file names
// that a run collects.
//
// `PointerArray` holds items in slots 0..count-1 and grows by a fixed step.
// `SortedPointerArray` keeps them in ascending key order and can refuse equal
// keys. `NameList` orders NUL-terminated names ignoring the case of ASCII
// letters, and can be told to keep names that differ only in case apart. An
// item, its key and (for NameList) its name are one pointer.
//
// Every failure is a result: false, -1 or null. The arrays print nothing and
// never throw; memory comes from AllocBlock and goes back through FreeBlock.
#pragma once

#include "base/alloc_block.h"

#include <cstdint>

class PointerArray {
public:
    PointerArray(std::int32_t initialCapacity, std::int32_t growthStep, std::uint8_t ownsItems);
    virtual ~PointerArray();

    PointerArray(const PointerArray&) = delete;
    PointerArray& operator=(const PointerArray&) = delete;

    // The index at which that very pointer is held, or -1.
    virtual std::int32_t Find(void* item);
    // Adds the item; gives its index, or -1 when it was not added.
    virtual std::int32_t Add(void* item);
    virtual void* KeyOf(void* item);
    // A held item whose key equals `key`, or null. When `position` is given
    // it receives the item's index, or what the array's search defines for a
    // miss (-1 here; the insertion point in a sorted array).
    virtual void* Search(void* key, std::int32_t* position);
    // -1, 0 or +1: the held key against the sought one.
    virtual int Compare(void* heldKey, void* soughtKey);
    virtual void DestroyItem(void* item);

    bool SetCapacity(std::int32_t newCapacity);
    void* GetAt(std::int32_t index) const;
    bool InsertAt(std::int32_t index, void* item);
    void DeleteAll();

    bool RemoveAt(std::int32_t index);
    bool Remove(void* item);
    bool Delete(void* item);

    void** items;
    std::int32_t count;
    std::int32_t capacity;
    std::int32_t growBy;
    std::uint8_t ownsItems;

protected:
    // The plain identity scan, which the sorted arrays use for small counts.
    std::int32_t ScanFor(void* item, std::int32_t from, std::int32_t through) const;
};

class SortedPointerArray : public PointerArray {
public:
    SortedPointerArray(std::int32_t initialCapacity, std::int32_t growthStep,
                       std::uint8_t ownsItems, std::uint8_t unique);
    ~SortedPointerArray() override;

    std::int32_t Find(void* item) override;
    std::int32_t Add(void* item) override;
    void* Search(void* key, std::int32_t* position) override;

    // Below this many items Find scans instead of searching by key.
    static constexpr std::int32_t kFindThreshold = 64;

    std::uint8_t unique;
};

class NameList : public SortedPointerArray {
public:
    NameList(std::int32_t initialCapacity, std::int32_t growthStep, std::uint8_t ownsItems,
             std::uint8_t unique, std::uint8_t distinguishesCase = 0);
    ~NameList() override;

    // The name order (platform/name_order.h). Names that differ only in case
    // compare equal, or, with `distinguishesCase` on, in byte order.
    int Compare(void* heldKey, void* soughtKey) override;

    // Whether names that differ only in letter case are different names.
    std::uint8_t distinguishesCase;
};

// The names that a run converts, in case-insensitive order. Where letter case
// tells the system's names apart, names that differ only in case are each
// listed, in byte order among themselves; elsewhere the list refuses a
// second spelling. Built before main and destroyed at exit.
extern NameList fileNames;

inline constexpr std::int32_t kFileNamesCapacity = 2048;
inline constexpr std::int32_t kFileNamesGrowth = 512;
