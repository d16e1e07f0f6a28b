// One search of a folder read into a list of names: the loop that both the
// run's list of files and the list of copies left by stopped runs are made
// by, with one way of meeting a want of memory.
#pragma once

#include "containers/block_copies.h"
#include "platform/platform.h"

#include <cstring>

// How much of a found entry's name field each name's block holds.
enum class NameCopy : std::uint8_t {
    WholeField, // all of it, so that a name in the list is a name field
    NameOnly,   // the name and its NUL
};

// Reads a search to its end: `next()` gives each step, and after a Found
// step `found` holds the entry. Every entry that is not a folder and
// that `wanted(name)` accepts is copied into a block of its own and added
// to `names`. A name the list refuses as one it holds already is not lost.
// False when a name was lost for want of memory (for its block, or for
// room in the list), or the search itself had to leave names out: the
// names listed are still there, and the search goes on after a lost one.
template <typename NextStep, typename Wanted>
bool ListFoundNames(NextStep next, const platform::FindData& found, Wanted wanted, NameCopy copy,
                    PointerArray& names) {
    bool listedAll = true;
    platform::SearchStep step;
    while ((step = next()) == platform::SearchStep::Found) {
        if ((found.attributes & platform::kAttributeDirectory) || !wanted(found.fileName))
            continue;
        const std::int32_t size = copy == NameCopy::WholeField
                                      ? platform::kNameFieldSize
                                      : static_cast<std::int32_t>(std::strlen(found.fileName) + 1);
        if (AddCopy(names, found.fileName, size) == CopyAdded::Lost)
            listedAll = false;
    }
    return listedAll && step != platform::SearchStep::OutOfMemory;
}

// Every name is wanted.
inline bool AnyName(const char*) {
    return true;
}
