// The one hash of a name, for every look-up by name and for the journal
// names of long names: FNV-1a over its bytes, as they stand (no case is
// folded). Quick and well spread; not made to resist names chosen to
// collide, so no decision rests on a hash alone.
#pragma once

#include <cstdint>

constexpr std::uint32_t NameHash(const char* name) {
    std::uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}
