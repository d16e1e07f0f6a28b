/*
 * Builds the name blocks and keyed entries that the container tests put into arrays, and reads
 * arrays back as plain vectors for comparison. Entry arrays hold pointers into a vector the test
 * owns, so that vector must neither grow nor go away while the array is in use. Name blocks come
 * from AllocBlock and must go back through FreeBlock, by an owning array or by the test.
 */
#include "tests/containers/array_doubles.h"

#include <algorithm>
#include <cstring>

namespace containers_testing {
namespace {
constexpr std::int32_t kNameBlockSize = 260;
constexpr std::int32_t kEntryGrowth = 64;
} // namespace

void* NewNameBlock(const char* name) {
    auto* block = static_cast<char*>(AllocBlock(kNameBlockSize));
    if (!block)
        return nullptr;
    // A name of 300 bytes is cut to 259, which leaves the last byte for the null.
    const std::size_t length = std::min(std::strlen(name), std::size_t{kNameBlockSize - 1});
    std::memcpy(block, name, length);
    block[length] = '\0';
    return block;
}

int CompareEntryKeys(void* heldEntry, void* soughtEntry) {
    const int held = static_cast<Entry*>(heldEntry)->key;
    const int sought = static_cast<Entry*>(soughtEntry)->key;
    // Compares instead of subtracting, since a difference of two ints can overflow.
    return held < sought ? -1 : (held > sought ? 1 : 0);
}

EntryArray::EntryArray(std::int32_t initialCapacity, std::uint8_t unique)
    : CountingEntryArray(initialCapacity, kEntryGrowth, 0, unique) {}

EntryPointerArray::EntryPointerArray(std::int32_t initialCapacity)
    : CountingEntryArray(initialCapacity, kEntryGrowth, 0) {}

std::vector<Entry> EntriesWithKeys(const std::vector<int>& keys) {
    std::vector<Entry> entries;
    for (int key : keys)
        entries.push_back(Entry{key});
    return entries;
}

std::vector<Entry> EntriesCountingUp(int count) {
    std::vector<Entry> entries;
    for (int key = 0; key < count; ++key)
        entries.push_back(Entry{key});
    return entries;
}

bool AddEach(PointerArray& array, std::vector<Entry>& entries) {
    // Stops at the first refusal; entries added before it stay in the array.
    for (Entry& entry : entries)
        if (array.Add(&entry) < 0)
            return false;
    return true;
}

std::vector<void*> ItemsOf(const PointerArray& array) {
    std::vector<void*> items;
    for (std::int32_t i = 0; i < array.count; ++i)
        items.push_back(array.GetAt(i));
    return items;
}

std::vector<std::string> NamesIn(const PointerArray& array) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < array.count; ++i)
        names.emplace_back(static_cast<const char*>(array.GetAt(i)));
    return names;
}

} // namespace containers_testing
