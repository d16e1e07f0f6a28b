#include "cli/found_names.h"

#include "containers/alloc_block.h"

#include <cstring>

void AddFoundName(const platform::FindData& findData, NameList& names) {
    void* block = AllocBlock(platform::kNameFieldSize);
    if (!block)
        return;
    std::memcpy(block, findData.fileName, platform::kNameFieldSize);
    if (names.Add(block) < 0)
        FreeBlock(block);
}

void CollectFoundNames(FileFinder& finder, NameList& names) {
    while (finder.Next()) {
        if (finder.findData.attributes & platform::kAttributeDirectory)
            continue;
        AddFoundName(finder.findData, names);
    }
}
