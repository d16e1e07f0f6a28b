// A System whose directory search hands out a fixed list of entries, in the
// list's order, whatever the pattern, and then stops as told; every other
// call goes to the system it wraps (the native one unless told otherwise).
// It counts searches started and closed, so tests can see that a finder
// closes what it opens.
#pragma once

#include "tests/support/forwarding_system.h"

#include <string>
#include <vector>

namespace cli_testing {

struct ScriptedEntry {
    std::string name;
    bool directory = false;
};

class ScriptedSearch final : public testing_support::ForwardingSystem {
public:
    explicit ScriptedSearch(std::vector<ScriptedEntry> entries,
                            platform::System& inner = platform::Native())
        : ForwardingSystem(inner), entries_(std::move(entries)) {}

    int started = 0;
    int closed = 0;
    std::string lastPattern;
    // How the search stops once its entries are given out.
    platform::SearchStep stop = platform::SearchStep::End;

    platform::SearchStart FindFirst(const char* pattern, platform::FindData* found) override;
    platform::SearchStep FindNext(platform::FindHandle search, platform::FindData* found) override;
    void FindClose(platform::FindHandle search) override;

private:
    static constexpr platform::FindHandle kHandle = 7;
    platform::SearchStep Give(platform::FindData* found);

    std::vector<ScriptedEntry> entries_;
    std::size_t next_ = 0;
};

} // namespace cli_testing
