/*
 * Routes block requests and releases through two static hooks, which find the live watch through
 * current, record the call and then go to the heap.
 */
#include "tests/support/heap_watch.h"

#include <algorithm>

namespace containers_testing {
namespace {
HeapWatch* current = nullptr;
} // namespace

HeapWatch::HeapWatch()
    : previousAlloc(SetAllocHook(&HeapWatch::Allocate)),
      previousFree(SetFreeHook(&HeapWatch::Release)) {
    current = this;
}

HeapWatch::~HeapWatch() {
    // The hooks go back first, so none of ours can run once current is null.
    SetAllocHook(previousAlloc);
    SetFreeHook(previousFree);
    current = nullptr;
}

void HeapWatch::FailRequest(int nth) {
    // With three requests recorded, an nth of 1 gives 4, the size the list has once the next
    // request is added.
    failingRequest = requests.size() + nth;
}

void HeapWatch::FailEveryRequest(bool on) {
    failEveryRequest = on;
}

// Counts by address, so a block handed out again at the same place adds to the same count.
int HeapWatch::TimesReleased(const void* block) const {
    return static_cast<int>(std::count(released.begin(), released.end(), block));
}

void* HeapWatch::Allocate(std::int32_t size) {
    HeapWatch& watch = *current;
    watch.requests.push_back(size);
    if (watch.failEveryRequest || watch.requests.size() == watch.failingRequest)
        return nullptr;
    return BlockFromHeap(size);
}

void HeapWatch::Release(void* block) {
    current->released.push_back(block);
    BlockToHeap(block);
}

} // namespace containers_testing
