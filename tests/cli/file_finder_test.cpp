// FileFinder: one pass over a search, and the search closed exactly once.
#include "cli/file_finder.h"
#include "tests/cli/scripted_search.h"
#include "tests/support/fault_system.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using cli_testing::ScriptedSearch;
using platform::SearchStep;
using testing_support::ScopedSystem;

// Calls Next twice after the last entry. ScriptedSearch goes back to its first entry at each
// start, so a finder that searched again at the end would give b.txt a second time and raise the
// count of starts.
TEST(FileFinderTest, NextGivesEveryEntryOnceThenStaysAtTheEnd) {
    ScriptedSearch system({{"b.txt"}, {"sub", true}, {"a.txt"}});
    ScopedSystem installed(system);
    FileFinder finder;
    ASSERT_TRUE(finder.SetPattern("*"));

    std::string seen;
    // The script sets attributes to zero for files, so the slash marks directories, and one string
    // checks names, kinds and order together.
    while (finder.Next() == SearchStep::Found)
        seen += std::string(finder.findData.fileName) + (finder.findData.attributes ? "/ " : " ");
    EXPECT_EQ(seen, "b.txt sub/ a.txt ");
    EXPECT_EQ(finder.Next(), SearchStep::End);
    EXPECT_EQ(system.started, 1);
    EXPECT_EQ(system.lastPattern, "*");
}

TEST(FileFinderTest, NextSaysWhyTheSearchStopped) {
    struct Case {
        const char* behaviour;
        // An empty list makes FindFirst itself fail and carry the reason; with an entry the reason
        // comes from a later FindNext. The rows cover both ways for Next to learn it.
        std::vector<cli_testing::ScriptedEntry> entries;
        SearchStep stop;
    };
    const Case cases[] = {
        {"a search run to its end", {{"a"}}, SearchStep::End},
        {"a search that left entries out for want of memory", {{"a"}}, SearchStep::OutOfMemory},
        {"a start that found nothing for want of memory", {}, SearchStep::OutOfMemory},
        {"a start that found nothing", {}, SearchStep::End},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScriptedSearch system(c.entries);
        system.stop = c.stop;
        ScopedSystem installed(system);
        FileFinder finder;
        finder.SetPattern("*");
        // Uses up the entries first. For an empty list the loop does not run, and the check below
        // is the finder's first call to Next.
        for (std::size_t found = 0; found < c.entries.size(); ++found)
            ASSERT_EQ(finder.Next(), SearchStep::Found);
        EXPECT_EQ(finder.Next(), c.stop);
    }
}

TEST(FileFinderTest, ClosesTheSearchItStartedOnce) {
    struct Case {
        const char* behaviour;
        std::vector<cli_testing::ScriptedEntry> entries;
        // Calls to Next before the finder goes. With two entries, 3 calls reach the end and 1
        // stops in the middle; with 0 no search is ever started.
        int nexts;
        bool closedByHand;
        int closes;
    };
    const Case cases[] = {
        {"the destructor closes a search run to its end", {{"a"}, {"b"}}, 3, false, 1},
        {"the destructor closes a search left in the middle", {{"a"}, {"b"}}, 1, false, 1},
        {"a search closed by hand is not closed again", {{"a"}, {"b"}}, 1, true, 1},
        {"a search that matched nothing has nothing to close", {}, 1, false, 0},
        {"a finder that never searched has nothing to close", {{"a"}}, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScriptedSearch system(c.entries);
        ScopedSystem installed(system);
        {
            // The inner braces destroy the finder before the count is read, while the scripted
            // system is still there to receive the close.
            FileFinder finder;
            finder.SetPattern("*");
            for (int i = 0; i < c.nexts; ++i)
                finder.Next();
            if (c.closedByHand)
                finder.Close();
        }
        EXPECT_EQ(system.closed, c.closes);
    }
}

TEST(FileFinderTest, NewPatternClosesTheSearchInHandAndStartsAfresh) {
    ScriptedSearch system({{"a"}, {"b"}});
    ScopedSystem installed(system);
    FileFinder finder;
    finder.SetPattern("*");
    ASSERT_EQ(finder.Next(), SearchStep::Found);
    // Both entries are now read, so "a" can come again below only if the search is started anew.
    ASSERT_EQ(finder.Next(), SearchStep::Found);

    finder.SetPattern("a*");
    // Checked before the next call to Next: SetPattern itself closes the old search and does not
    // leave that to the new start.
    EXPECT_EQ(system.closed, 1);
    ASSERT_EQ(finder.Next(), SearchStep::Found);
    EXPECT_STREQ(finder.findData.fileName, "a");
    EXPECT_EQ(system.started, 2);
    EXPECT_EQ(system.lastPattern, "a*");
}

// 259 bytes and the terminating null make 260. Both sides of the limit are tried, 259 and 260.
TEST(FileFinderTest, TakesPatternsUpTo259BytesAndRefusesLongerOnes) {
    FileFinder finder;
    const std::string longest(259, '?');
    EXPECT_TRUE(finder.SetPattern(longest.c_str()));
    EXPECT_EQ(std::string(finder.pattern), longest);

    const std::string tooLong(260, '?');
    EXPECT_FALSE(finder.SetPattern(tooLong.c_str()));
    // The same finder held an accepted pattern just before, so this also shows that a refusal
    // clears the old pattern and does not leave it to be searched for.
    EXPECT_STREQ(finder.pattern, "") << "no part of a refused pattern is searched for";
}

} // namespace
