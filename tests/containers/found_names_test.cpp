// One search read into a list of names: which entries are listed, how much
// of each is copied, and what a want of memory costs.
#include "containers/found_names.h"
#include "tests/support/heap_watch.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using containers_testing::HeapWatch;

// The tests drive ListFoundNames with a scripted search in place of a real one. List turns a
// vector of entries into search steps, runs the listing and copies the result into strings,
// together with the flag that tells whether everything was listed. Where memory matters, a
// HeapWatch counts the requests or makes a chosen one fail.
struct Entry {
    const char* name;
    bool folder = false;
};

struct Listing {
    std::vector<std::string> names;
    bool listedAll = false;
};

// Reads `entries` as a search would hand them out, then `stop`.
Listing List(const std::vector<Entry>& entries, NameCopy copy, PointerArray& names,
             bool (*wanted)(const char*) = AnyName,
             platform::SearchStep stop = platform::SearchStep::End) {
    platform::FindData found;
    std::size_t next = 0;
    // The step and ListFoundNames share `found`: a step fills it before it answers Found. Once the
    // entries run out, `next` stays put, so a further call would give `stop` again.
    const auto step = [&] {
        if (next == entries.size())
            return stop;
        // Clearing the record first keeps the tail of a longer earlier name or an old folder flag
        // from showing through.
        found = platform::FindData{};
        std::strcpy(found.fileName, entries[next].name);
        found.attributes = entries[next].folder ? platform::kAttributeDirectory : 0;
        ++next;
        return platform::SearchStep::Found;
    };
    Listing listing;
    listing.listedAll = ListFoundNames(step, found, wanted, copy, names);
    for (std::int32_t i = 0; i < names.count; ++i)
        listing.names.emplace_back(static_cast<const char*>(names.GetAt(i)));
    return listing;
}

// The name must hold at least one character, since the last one is read at length minus one.
bool EndsInTilde(const char* name) {
    return name[std::strlen(name) - 1] == '~';
}

TEST(ListFoundNamesTest, ListsTheWantedEntriesThatAreNoFolders) {
    PointerArray names(0, 4, 1);
    // "sub~" passes the name test, so its folder flag alone keeps it out, while "b" is dropped by
    // the name test alone.
    const Listing listing =
        List({{"a~"}, {"b"}, {"sub~", true}, {"c~"}}, NameCopy::NameOnly, names, EndsInTilde);
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a~", "c~"}));
    EXPECT_TRUE(listing.listedAll);
}

TEST(ListFoundNamesTest, CopiesTheWholeFieldOrTheNameAlone) {
    struct Case {
        const char* behaviour;
        NameCopy copy;
        std::vector<std::int32_t> blocks;
    };
    // With NameOnly, "a" takes 2 bytes and "notes" 6, each counting its NUL.
    const Case cases[] = {
        {"a name field each",
         NameCopy::WholeField,
         {platform::kNameFieldSize, platform::kNameFieldSize}},
        {"the name and its NUL", NameCopy::NameOnly, {2, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PointerArray names(4, 4, 1); // its slots are had before the watch
        HeapWatch heap;
        List({{"a"}, {"notes"}}, c.copy, names);
        EXPECT_EQ(heap.requests, c.blocks);
    }
}

TEST(ListFoundNamesTest, AWantOfMemoryCostsOneNameAndTheSearchGoesOn) {
    struct Case {
        const char* behaviour;
        int failingRequest; // 0: none
        platform::SearchStep stop;
        std::vector<std::string> listed;
    };
    // The slots exist before the watch starts, so request 2 is the copy of "b". In the last case
    // all names are kept, yet the listing still counts as incomplete because of how the search
    // stopped.
    const Case cases[] = {
        {"a name without its block", 2, platform::SearchStep::End, {"a", "c"}},
        {"the first name without its block", 1, platform::SearchStep::End, {"b", "c"}},
        {"a search that had to leave names out",
         0,
         platform::SearchStep::OutOfMemory,
         {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        PointerArray names(4, 4, 1);
        HeapWatch heap;
        if (c.failingRequest > 0)
            heap.FailRequest(c.failingRequest);
        const Listing listing =
            List({{"a"}, {"b"}, {"c"}}, NameCopy::NameOnly, names, AnyName, c.stop);
        EXPECT_EQ(listing.names, c.listed);
        EXPECT_FALSE(listing.listedAll);
    }
}

TEST(ListFoundNamesTest, AListThatCannotGrowLosesTheNameAndGivesItsBlockBack) {
    PointerArray names(1, 0, 1); // room for one, and no growing
    HeapWatch heap;
    const Listing listing = List({{"a"}, {"b"}}, NameCopy::NameOnly, names);
    EXPECT_EQ(listing.names, (std::vector<std::string>{"a"}));
    EXPECT_FALSE(listing.listedAll);
    // Both names are copied before the array is asked to take them, so the second copy exists when
    // Add refuses it and has to be released.
    ASSERT_EQ(heap.requests.size(), 2u);
    EXPECT_EQ(heap.released.size(), 1u) << "the refused block is given back at once";
}

} // namespace
