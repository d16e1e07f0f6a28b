// The program's one door to the general allocator, at the bottom of its
// layers: the arrays, the POSIX search and the conversion take their memory
// here, and it uses nothing of theirs.
//
// Blocks come from malloc so that exhaustion is a null result, never an
// exception. Tests can put a hook in front of AllocBlock to fail chosen
// allocations, and one in front of FreeBlock to watch what is given back;
// the program never sets either.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

// A fresh, uncleared block of `size` bytes; null for a size of 0 or less and
// when memory is exhausted.
void* AllocBlock(std::int32_t size);

// Gives a block from AllocBlock back; null is ignored.
void FreeBlock(void* block);

// One object of `T` in a block of its own, default-initialised; null when
// memory is exhausted. DeleteInBlock ends it and gives the block back.
template <typename T> T* NewInBlock() {
    void* block = AllocBlock(static_cast<std::int32_t>(sizeof(T)));
    return block ? new (block) T : nullptr;
}
template <typename T> void DeleteInBlock(T* object) {
    if (!object)
        return;
    object->~T();
    FreeBlock(object);
}

// Grows the array `block` of `capacity` elements of `T` (plain bytes) to
// hold at least `needed`, doubling from 4,096; false when memory runs out
// or the block would pass 2 GiB, the block then as it was.
template <typename T> bool GrowBlock(T*& block, std::size_t& capacity, std::size_t needed) {
    if (needed <= capacity)
        return true;
    constexpr std::size_t kLargest = 0x7FFFFFFF;
    std::size_t grown = capacity ? capacity * 2 : 4096;
    while (grown < needed)
        grown *= 2;
    if (grown > kLargest / sizeof(T))
        return false;
    void* moved = AllocBlock(static_cast<std::int32_t>(grown * sizeof(T)));
    if (!moved)
        return false;
    if (capacity > 0)
        std::memcpy(moved, block, capacity * sizeof(T));
    FreeBlock(block);
    block = static_cast<T*>(moved);
    capacity = grown;
    return true;
}

// A hook that decides each allocation: it gets the size and gives the block,
// or null to make the allocation fail. `BlockFromHeap` is the normal answer.
using AllocHook = void* (*)(std::int32_t size);
void* BlockFromHeap(std::int32_t size);

// Installs `hook` (null restores the heap) and gives back the previous one.
AllocHook SetAllocHook(AllocHook hook);

// A hook that takes each block given back (never null) and returns it to the
// heap, normally through `BlockToHeap`.
using FreeHook = void (*)(void* block);
void BlockToHeap(void* block);

// Installs `hook` (null restores the heap) and gives back the previous one.
FreeHook SetFreeHook(FreeHook hook);
