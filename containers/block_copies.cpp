#include "containers/block_copies.h"

#include <cstring>

CopyAdded AddCopy(PointerArray& list, const void* bytes, std::int32_t size) {
    void* block = AllocBlock(size);
    if (!block)
        return CopyAdded::Lost;
    std::memcpy(block, bytes, static_cast<std::size_t>(size));
    if (list.Add(block) >= 0)
        return CopyAdded::Listed;
    // A list refuses an item it holds already, and an item it has no room
    // for; only the second is an item lost.
    const bool held = list.Search(block, nullptr) != nullptr;
    FreeBlock(block);
    return held ? CopyAdded::AlreadyHeld : CopyAdded::Lost;
}
