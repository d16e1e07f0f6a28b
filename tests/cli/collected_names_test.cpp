// The collecting phase of a run: what the search finds becomes the list.
#include "cli/collected_names.h"
#include "tests/cli/scripted_search.h"
#include "tests/support/fault_system.h"
#include "tests/support/heap_watch.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cli_testing::ScriptedEntry;
using cli_testing::ScriptedSearch;
using containers_testing::HeapWatch;
using testing_support::ScopedSystem;

// Runs CollectFoundNames over a scripted search and checks which names the list ends up with and
// whether it claims to have them all. Collect is the shared path: it installs the scripted system,
// lets a finder put the entries into the caller's NameList, and copies the result out as strings.
// The tests vary the entries, the list's case rule and capacity, how the search stops, and which
// memory request fails.
struct Collected {
    std::vector<std::string> listed;
    bool listedAll = false;
};

Collected Collect(const std::vector<ScriptedEntry>& entries, NameList& names,
                  platform::SearchStep searchStop = platform::SearchStep::End) {
    ScriptedSearch system(entries);
    system.stop = searchStop;
    ScopedSystem installed(system);
    // Declared after the scripted system is installed, so the finder is destroyed first, while
    // that system is still in place.
    FileFinder finder;
    finder.SetPattern("*");
    Collected collected;
    collected.listedAll = CollectFoundNames(finder, names);
    for (std::int32_t i = 0; i < names.count; ++i)
        collected.listed.emplace_back(static_cast<const char*>(names.GetAt(i)));
    return collected;
}

// With 0, names equal but for case count as one; with 1, they are separate names.
NameList NewList(std::uint8_t distinguishesCase = 0) {
    return NameList(kFileNamesCapacity, kFileNamesGrowth, 1, 1, distinguishesCase);
}

TEST(CollectFoundNamesTest, ListsFilesInNameOrderWithoutDirectoriesOrCaseTwins) {
    struct Case {
        const char* behaviour;
        std::vector<ScriptedEntry> entries;
        std::vector<std::string> listed;
    };
    // In the first case b.a before b.Z shows that ordering ignores case: by byte value Z (0x5A)
    // would come before a (0x61).
    const Case cases[] = {
        {"names are listed in case-insensitive order whatever the search order",
         {{"c.txt"}, {"b.Z"}, {"A.txt"}, {"b.a"}},
         {"A.txt", "b.a", "b.Z", "c.txt"}},
        {"directories are not listed",
         {{".", true}, {"..", true}, {"sub", true}, {"a"}, {"z.txt", true}},
         {"a"}},
        {"of two names equal but for case, the one found first is listed",
         {{"notes.TXT"}, {"Notes.txt"}, {"notes.txt"}},
         {"notes.TXT"}},
        {"only directories: nothing is listed", {{".", true}, {"..", true}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        NameList names = NewList();
        EXPECT_EQ(Collect(c.entries, names).listed, c.listed);
    }
}

TEST(CollectFoundNamesTest, WhereCaseTellsNamesApartListsEverySpellingOnce) {
    NameList names = NewList(1);
    // Names equal but for case are ordered by their bytes: README.TXT precedes Readme.txt because
    // E (0x45) is below e (0x65). The second README.TXT is an exact repeat, so five files give
    // four names.
    EXPECT_EQ(Collect({{"readme.txt"},
                       {"README.TXT"},
                       {"sub", true},
                       {"Readme.txt"},
                       {"notes.txt"},
                       {"README.TXT"}},
                      names)
                  .listed,
              (std::vector<std::string>{"notes.txt", "README.TXT", "Readme.txt", "readme.txt"}));
}

TEST(CollectFoundNamesTest, NameBlockThatCannotBeHadDropsOnlyThatNameAndSaysSo) {
    NameList names = NewList();
    HeapWatch heap;
    // The list was built before the watch, so the requests counted here are for name blocks: a is
    // the first, b the second, c the third. Refusing the second loses b, and collecting goes on to
    // c.
    heap.FailRequest(2);
    const Collected collected = Collect({{"a"}, {"b"}, {"c"}}, names);
    EXPECT_EQ(collected.listed, (std::vector<std::string>{"a", "c"}));
    EXPECT_FALSE(collected.listedAll);
}

TEST(CollectFoundNamesTest, TellsANameLostForWantOfMemoryFromOneAlreadyListed) {
    struct Case {
        const char* behaviour;
        std::int32_t capacity;
        std::int32_t growth;
        platform::SearchStep searchStop;
        std::vector<std::string> listed;
        bool listedAll;
    };
    const Case cases[] = {
        {"a name listed already in another case is not lost",
         4,
         0,
         platform::SearchStep::End,
         {"a"},
         true},
        {"a name the full list cannot grow for is lost",
         1,
         0,
         platform::SearchStep::End,
         {"a"},
         false},
        {"a search that left names out for want of memory",
         4,
         0,
         platform::SearchStep::OutOfMemory,
         {"a"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        NameList names(c.capacity, c.growth, 1, 1);
        // Capacity 1 with growth 0 has no room for b, so a name is lost. In the other cases A is a
        // twin of a, and only the way the search stops can make the result incomplete.
        const std::vector<ScriptedEntry> entries = c.capacity == 1
                                                       ? std::vector<ScriptedEntry>{{"a"}, {"b"}}
                                                       : std::vector<ScriptedEntry>{{"a"}, {"A"}};
        const Collected collected = Collect(entries, names, c.searchStop);
        EXPECT_EQ(collected.listed, c.listed);
        EXPECT_EQ(collected.listedAll, c.listedAll);
    }
}

TEST(CollectFoundNamesTest, NameBlockTheListRefusesIsGivenBackAtOnce) {
    NameList names = NewList();
    HeapWatch heap;
    Collect({{"a"}, {"A"}}, names);
    ASSERT_EQ(names.count, 1);
    EXPECT_EQ(heap.requests.size(), 2u);
    // The block given back is the one for A, which was had before the list refused the name.
    EXPECT_EQ(heap.released.size(), 1u)
        << "the refused block, while the list still holds the other";
    EXPECT_EQ(heap.TimesReleased(names.GetAt(0)), 0);
}

} // namespace
