/*
 * Plays a directory search from a list in memory. FindFirst goes back to the first entry, and both
 * it and FindNext take their answer from Give, which moves one shared position forward. All
 * searches share that position and one handle value, so run them one after another.
 */
#include "tests/cli/scripted_search.h"

#include <cstring>

namespace cli_testing {

platform::SearchStep ScriptedSearch::Give(platform::FindData* found) {
    if (next_ >= entries_.size())
        return stop;
    const ScriptedEntry& entry = entries_[next_++];
    *found = platform::FindData{};
    found->attributes = entry.directory ? platform::kAttributeDirectory : 0;
    std::memcpy(found->fileName, entry.name.c_str(), entry.name.size() + 1);
    return platform::SearchStep::Found;
}

platform::SearchStart ScriptedSearch::FindFirst(const char* pattern, platform::FindData* found) {
    ++started;
    lastPattern = pattern;
    next_ = 0;
    const platform::SearchStep first = Give(found);
    // An empty list gives no handle, and the stop step tells why.
    return {first == platform::SearchStep::Found ? kHandle : platform::kFindFailed, first};
}

platform::SearchStep ScriptedSearch::FindNext(platform::FindHandle search,
                                              platform::FindData* found) {
    return search == kHandle ? Give(found) : platform::SearchStep::End;
}

void ScriptedSearch::FindClose(platform::FindHandle search) {
    if (search == kHandle)
        ++closed;
}

} // namespace cli_testing
