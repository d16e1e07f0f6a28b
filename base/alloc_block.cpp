/*
 * Both entry points turn away empty requests first and then use the installed hook, or malloc and
 * free when none is set, so a hook never sees a size below 1 or a null block.
 */
#include "base/alloc_block.h"

#include <cstdlib>

namespace {
AllocHook allocHook = nullptr;
FreeHook freeHook = nullptr;
} // namespace

// Consults no hook, so an allocation hook can call it without coming back to itself.
void* BlockFromHeap(std::int32_t size) {
    return std::malloc(static_cast<std::size_t>(size));
}

void* AllocBlock(std::int32_t size) {
    if (size <= 0)
        return nullptr;
    return allocHook ? allocHook(size) : BlockFromHeap(size);
}

void BlockToHeap(void* block) {
    std::free(block);
}

void FreeBlock(void* block) {
    if (!block)
        return;
    if (freeHook)
        freeHook(block);
    else
        BlockToHeap(block);
}

AllocHook SetAllocHook(AllocHook hook) {
    AllocHook previous = allocHook;
    allocHook = hook;
    return previous;
}

FreeHook SetFreeHook(FreeHook hook) {
    FreeHook previous = freeHook;
    freeHook = hook;
    return previous;
}
