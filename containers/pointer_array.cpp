// PointerArray: slot storage, growth, positional insertion and removal, and
// the unsorted versions of the virtual operations.
#include "containers/pointer_array.h"

#include <cstdint>
#include <cstring>

namespace {
// A slot block must stay below 2^31 bytes, so its size fits a 32-bit count.
constexpr std::int32_t kMaxSlots = static_cast<std::int32_t>(INT32_MAX / sizeof(void*));

// Uses memmove because InsertAt and RemoveAt shift slots within one block, where source and target
// overlap.
void MoveSlots(void** to, void** from, std::int32_t slots) {
    if (slots > 0)
        std::memmove(to, from, static_cast<std::size_t>(slots) * sizeof(void*));
}
} // namespace

PointerArray::PointerArray(std::int32_t initialCapacity, std::int32_t growthStep, std::uint8_t owns)
    : items(nullptr), count(0), capacity(0), growBy(growthStep < 0 ? 0 : growthStep),
      ownsItems(owns) {
    if (initialCapacity > 0)
        SetCapacity(initialCapacity); // on failure the array starts with no slots
}

// By now the derived parts are gone, so DeleteAll reaches this class's own DestroyItem; a derived
// class with an override must call DeleteAll in its own destructor.
PointerArray::~PointerArray() {
    if (ownsItems)
        DeleteAll();
    FreeBlock(items);
}

bool PointerArray::SetCapacity(std::int32_t newCapacity) {
    if (newCapacity < 0)
        newCapacity = 0;
    if (newCapacity == capacity)
        return true;
    // Refusing a capacity below count keeps every held item in a slot.
    if (newCapacity < count || newCapacity > kMaxSlots)
        return false;
    void** block = nullptr;
    if (newCapacity > 0) {
        block =
            static_cast<void**>(AllocBlock(newCapacity * static_cast<std::int32_t>(sizeof(void*))));
        if (!block)
            return false;
        if (capacity > 0)
            MoveSlots(block, items, newCapacity < capacity ? newCapacity : capacity);
    }
    // The old block goes back only once the new one is filled, so a failed allocation leaves the
    // array as it was.
    FreeBlock(items);
    items = block;
    capacity = newCapacity;
    return true;
}

void* PointerArray::GetAt(std::int32_t index) const {
    if (index < 0 || index >= count)
        return nullptr;
    return items[index];
}

bool PointerArray::InsertAt(std::int32_t index, void* item) {
    // Only 0..count is a place for an item: a later index would leave a gap.
    if (index < 0 || index > count)
        return false;
    if (count == capacity) {
        if (growBy == 0)
            return false;
        // Compares by subtraction, since capacity + growBy could overflow; a full array of 2048
        // with step 512 grows to 2560.
        if (capacity > kMaxSlots - growBy || !SetCapacity(capacity + growBy))
            return false;
    }
    // With count 5 and index 2, slots 2 to 4 move to 3 to 5, which frees slot 2.
    MoveSlots(items + index + 1, items + index, count - index);
    items[index] = item;
    ++count;
    return true;
}

// Destroys the items whatever ownsItems says, and keeps the slots for reuse.
void PointerArray::DeleteAll() {
    // DestroyItem may be overridden and may look at the array, so count is
    // read afresh on every pass.
    for (std::int32_t i = 0; i < count; ++i)
        DestroyItem(items[i]);
    count = 0;
}

std::int32_t PointerArray::Add(void* item) {
    return InsertAt(count, item) ? count - 1 : -1;
}

void* PointerArray::KeyOf(void* item) {
    return item;
}

// Scans from the front, so among equal keys the lowest index wins.
void* PointerArray::Search(void* key, std::int32_t* position) {
    for (std::int32_t i = 0; i < count; ++i) {
        if (Compare(KeyOf(items[i]), key) == 0) {
            if (position)
                *position = i;
            return items[i];
        }
    }
    if (position)
        *position = -1;
    return nullptr;
}

// Orders items by address, converted to integers because < on unrelated pointers has no specified
// result.
int PointerArray::Compare(void* heldKey, void* soughtKey) {
    const auto held = reinterpret_cast<std::uintptr_t>(heldKey);
    const auto sought = reinterpret_cast<std::uintptr_t>(soughtKey);
    return held > sought ? 1 : (held < sought ? -1 : 0);
}

void PointerArray::DestroyItem(void* item) {
    FreeBlock(item);
}

// `through` is inclusive: an empty array passes -1 and the loop never runs.
std::int32_t PointerArray::ScanFor(void* item, std::int32_t from, std::int32_t through) const {
    for (std::int32_t i = from; i <= through; ++i)
        if (items[i] == item)
            return i;
    return -1;
}

std::int32_t PointerArray::Find(void* item) {
    return ScanFor(item, 0, count - 1);
}

// Only takes the item out of its slot; the block is not freed and becomes the caller's concern.
bool PointerArray::RemoveAt(std::int32_t index) {
    if (index < 0 || index >= count)
        return false;
    // Lowered first, so count - index is the number of slots behind the gap: removing index 1 of 5
    // moves 3.
    --count;
    MoveSlots(items + index, items + index + 1, count - index);
    return true;
}

// Find is virtual, so a sorted array looks the pointer up its own way.
bool PointerArray::Remove(void* item) {
    const std::int32_t index = Find(item);
    return index >= 0 && RemoveAt(index);
}

// An item that is not held is left untouched; a held one is destroyed even when ownsItems is 0.
bool PointerArray::Delete(void* item) {
    if (!Remove(item))
        return false;
    DestroyItem(item);
    return true;
}
