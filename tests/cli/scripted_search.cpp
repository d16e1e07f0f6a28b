#include "tests/cli/scripted_search.h"

#include <cstring>

namespace cli_testing {

bool ScriptedSearch::Give(platform::FindData* found) {
    if (next_ >= entries_.size())
        return false;
    const ScriptedEntry& entry = entries_[next_++];
    *found = platform::FindData{};
    found->attributes = entry.directory ? platform::kAttributeDirectory : 0;
    std::memcpy(found->fileName, entry.name.c_str(), entry.name.size() + 1);
    return true;
}

platform::FindHandle ScriptedSearch::FindFirst(const char* pattern, platform::FindData* found) {
    ++started;
    lastPattern = pattern;
    next_ = 0;
    return Give(found) ? kHandle : platform::kFindFailed;
}

bool ScriptedSearch::FindNext(platform::FindHandle search, platform::FindData* found) {
    return search == kHandle && Give(found);
}

void ScriptedSearch::FindClose(platform::FindHandle search) {
    if (search == kHandle)
        ++closed;
}

} // namespace cli_testing
