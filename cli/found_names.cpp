#include "cli/found_names.h"

#include "base/alloc_block.h"

#include <cstring>

bool AddFoundName(const platform::FindData& findData, NameList& names) {
    void* block = AllocBlock(platform::kNameFieldSize);
    if (!block)
        return false;
    std::memcpy(block, findData.fileName, platform::kNameFieldSize);
    if (names.Add(block) >= 0)
        return true;
    // The list refuses a name it holds already, and a name it has no room
    // for; only the second is a name lost.
    const bool held = names.Search(block, nullptr) != nullptr;
    FreeBlock(block);
    return held;
}

bool CollectFoundNames(FileFinder& finder, NameList& names) {
    bool listedAll = true;
    platform::SearchStep step;
    while ((step = finder.Next()) == platform::SearchStep::Found) {
        if (finder.findData.attributes & platform::kAttributeDirectory)
            continue;
        if (!AddFoundName(finder.findData, names))
            listedAll = false;
    }
    return listedAll && step != platform::SearchStep::OutOfMemory;
}
