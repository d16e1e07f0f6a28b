// Items and arrays for the container tests: name blocks as the run fills
// them, and arrays of small keyed entries whose comparisons and key look-ups
// are counted, so that a test can tell how much work an operation did.
#pragma once

#include "containers/pointer_array.h"

#include <cstdint>
#include <string>
#include <vector>

namespace containers_testing {

// A 260-byte name block holding `name`, from AllocBlock.
void* NewNameBlock(const char* name);

// A name as a key to search for; the arrays never write through keys.
inline void* NameKey(const char* name) {
    return const_cast<char*>(name);
}

// An item whose key is its `key` field; items are the entries themselves.
struct Entry {
    int key;
};

// -1, 0 or +1 for the keys of two entries.
int CompareEntryKeys(void* heldEntry, void* soughtEntry);

// Calls of the virtual operations that look at keys.
struct KeyWork {
    int keyOfCalls = 0;
    int compareCalls = 0;
};

// An array of entries compared by key, counting the work on keys.
template <class Array> class CountingEntryArray : public Array {
public:
    using Array::Array;

    void* KeyOf(void* item) override {
        ++work.keyOfCalls;
        return item;
    }
    int Compare(void* heldKey, void* soughtKey) override {
        ++work.compareCalls;
        return CompareEntryKeys(heldKey, soughtKey);
    }

    KeyWork work;
};

// A sorted array of entries in key order; it never owns them.
class EntryArray : public CountingEntryArray<SortedPointerArray> {
public:
    EntryArray(std::int32_t initialCapacity, std::uint8_t unique);
};

// An unsorted array of entries; it never owns them.
class EntryPointerArray : public CountingEntryArray<PointerArray> {
public:
    explicit EntryPointerArray(std::int32_t initialCapacity);
};

// Entries with the given keys, in that order.
std::vector<Entry> EntriesWithKeys(const std::vector<int>& keys);
// Entries with the keys 0 to count - 1, in that order.
std::vector<Entry> EntriesCountingUp(int count);

// Adds every entry in turn; false when the array refused one.
bool AddEach(PointerArray& array, std::vector<Entry>& entries);

// The held items, or the held names, from index 0 up.
std::vector<void*> ItemsOf(const PointerArray& array);
std::vector<std::string> NamesIn(const PointerArray& array);

} // namespace containers_testing
