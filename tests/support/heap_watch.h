// Watches the arrays' allocator for the life of a scope: the sizes asked of
// AllocBlock, the blocks given back through FreeBlock in their order, and
// chosen allocations made to fail. One watch at a time; the previous hooks
// come back when it ends.
#pragma once

#include "base/alloc_block.h"

#include <cstdint>
#include <vector>

namespace containers_testing {

class HeapWatch {
public:
    HeapWatch();
    ~HeapWatch();

    HeapWatch(const HeapWatch&) = delete;
    HeapWatch& operator=(const HeapWatch&) = delete;

    // The nth request from now on (1 is the next one) gives null.
    void FailRequest(int nth);
    // While on, every request gives null.
    void FailEveryRequest(bool on);

    int TimesReleased(const void* block) const;

    // Sizes of the requests that reached the allocator, failed ones included.
    std::vector<std::int32_t> requests;
    // Blocks given back, in the order they came.
    std::vector<void*> released;

private:
    static void* Allocate(std::int32_t size);
    static void Release(void* block);

    AllocHook previousAlloc;
    FreeHook previousFree;
    std::size_t failingRequest = 0;
    bool failEveryRequest = false;
};

} // namespace containers_testing
