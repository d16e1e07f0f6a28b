// SortedPointerArray: binary search by key, insertion in key order, and the
// identity lookup that the key order narrows.
#include "containers/pointer_array.h"

SortedPointerArray::SortedPointerArray(std::int32_t initialCapacity, std::int32_t growthStep,
                                       std::uint8_t owns, std::uint8_t uniqueKeys)
    : PointerArray(initialCapacity, growthStep, owns), unique(uniqueKeys) {}

SortedPointerArray::~SortedPointerArray() = default;

void* SortedPointerArray::Search(void* key, std::int32_t* position) {
    std::int32_t lo = 0;
    std::int32_t hi = count - 1;
    bool found = false;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const int r = Compare(KeyOf(items[mid]), key);
        if (r < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (r == 0) {
                found = true;
                if (unique)
                    lo = mid; // the one equal item: stop here
            }
        }
    }
    // Without `unique`, lo ends as the lower bound: the first equal item, or
    // the insertion point when there is none.
    if (position)
        *position = lo;
    return found ? items[lo] : nullptr;
}

std::int32_t SortedPointerArray::Add(void* item) {
    std::int32_t position = 0;
    void* hit = Search(KeyOf(item), &position);
    if (hit && unique)
        return -1; // refused: the item stays its caller's
    return InsertAt(position, item) ? position : -1;
}

std::int32_t SortedPointerArray::Find(void* item) {
    if (count < kFindThreshold)
        return ScanFor(item, 0, count - 1);

    void* key = KeyOf(item);
    std::int32_t position = 0;
    void* hit = Search(key, &position);
    if (hit == item)
        return position;
    if (!hit || unique)
        return -1;

    // The item, if held, stands in the run of equal keys that begins at
    // `position`. Cut away what lies after the run, then scan the rest.
    std::int32_t lo = position;
    std::int32_t hi = count - 1;
    while (lo < hi - kFindThreshold) {
        const std::int32_t mid = (lo + hi) / 2;
        if (Compare(KeyOf(items[mid]), key) > 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return ScanFor(item, position + 1, hi);
}
