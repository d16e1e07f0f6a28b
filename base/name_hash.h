// The one hash of a name, for every look-up by name and for the journal
// names of long names: FNV-1a over its bytes, as they stand (no case is
// folded). Quick and well spread; not made to resist names chosen to
// collide, so no decision rests on a hash alone.
#pragma once

#include <cstddef>
#include <cstdint>

// Of the `length` bytes at `bytes`.
constexpr std::uint32_t NameHash(const char* bytes, std::size_t length) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 16777619u;
    return hash;
}

// Of the NUL-terminated `name`.
constexpr std::uint32_t NameHash(const char* name) {
    std::uint32_t hash = 2166136261u;
    for (; *name != '\0'; ++name)
        hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}
