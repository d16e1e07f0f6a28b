// Lists that own copies of what they are given: each item is a block of the
// program's own memory (AllocBlock) holding a copy of some bytes, added to
// a pointer array that owns its items.
#pragma once

#include "containers/pointer_array.h"

#include <cstdint>

enum class CopyAdded : std::uint8_t {
    Listed,      // the copy is in the list
    AlreadyHeld, // the list refused it as equal to one it holds: nothing lost
    Lost,        // no block, or no room in the list: the item is not there
};

// Copies `size` bytes of `bytes` into a new block and adds it to `list`; a
// block that the list refuses is given back at once.
CopyAdded AddCopy(PointerArray& list, const void* bytes, std::int32_t size);
