// The native directory search, on real folders: what it hands out for a
// pattern.
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// What a search yields, as names with "/" after directories, sorted.
std::set<std::string> SearchFor(const char* pattern) {
    // The set puts the names in order, whatever order the system yields them in, but would hide a
    // repeat; the result of each insert is therefore checked.
    platform::System& system = platform::Native();
    std::set<std::string> seen;
    platform::FindData found;
    const platform::SearchStart start = system.FindFirst(pattern, &found);
    // Nothing was found, so there is no search to close.
    if (start.step != platform::SearchStep::Found)
        return seen;
    // FindFirst has already filled in the first entry, so it is recorded before FindNext
    // overwrites it.
    do {
        const bool directory = (found.attributes & platform::kAttributeDirectory) != 0;
        EXPECT_TRUE(seen.insert(std::string(found.fileName) + (directory ? "/" : "")).second)
            << found.fileName << " was handed out twice";
    } while (system.FindNext(start.search, &found) == platform::SearchStep::Found);
    system.FindClose(start.search);
    return seen;
}

// As a member, folder_ is constructed before SetUp makes the files and removed only after the test
// body has ended.
class DirectorySearchTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"b.txt", "A.TXT", "c.log", "README", ".hidden.txt"})
            WriteBytes(file, "x\n");
        // A folder named like a text file shows that patterns match folders too. The file inside
        // sub must not turn up for *.txt, as a search does not descend.
        fs::create_directory("d.txt");
        fs::create_directories("sub/deeper");
        WriteBytes("sub/inner.txt", "x\n");
    }

    ScopedTempDir folder_;
};

TEST_F(DirectorySearchTest, HandsOutMatchingFilesAndDirectoriesOnce) {
    struct Case {
        const char* behaviour;
        const char* pattern;
        std::set<std::string> found;
    };
    // README has no dot and still matches *.*, and the pattern readme gives the name back as it is
    // stored, README. The last three cases expect an empty set, not a failure.
    const Case cases[] = {
        {"an extension in any case, a dot file, and a directory",
         "*.txt",
         {".hidden.txt", "A.TXT", "b.txt", "d.txt/"}},
        {"star dot star takes every name, with the current and parent folder",
         "*.*",
         {"./", "../", ".hidden.txt", "A.TXT", "README", "b.txt", "c.log", "d.txt/", "sub/"}},
        {"a directory part searches that folder and gives bare names",
         "sub/*",
         {"./", "../", "deeper/", "inner.txt"}},
        {"a name without wildcards finds that one file", "readme", {"README"}},
        {"a pattern that matches nothing", "*.none", {}},
        {"a folder that does not exist", "missing/*", {}},
        {"an empty pattern", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(SearchFor(c.pattern), c.found);
    }
}

// FIFOs, sockets, devices and links that lead nowhere are never handed out,
// so a run cannot hang opening one. Only where the system has them.
TEST_F(DirectorySearchTest, HandsOutNothingButFilesAndFolders) {
    // The preferred separator tells the two kinds of system apart at run time, so the test
    // compiles on both.
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "FIFOs and symbolic links are made only on POSIX systems here";
    std::error_code error;
    // A link's target need not exist when it is made. Passing error keeps these calls from
    // throwing; the checks below show whether the dangling link and the FIFO are really there.
    fs::create_symlink("nowhere", "dangling.txt", error);
    fs::create_symlink("b.txt", "linked.txt", error);
    fs::create_directory_symlink("sub", "linked-dir.txt", error);
    ASSERT_EQ(std::system("mkfifo pipe.txt"), 0);
    ASSERT_TRUE(fs::is_fifo("pipe.txt"));
    ASSERT_TRUE(fs::is_symlink("dangling.txt"));

    // Links are judged by what they lead to: linked.txt counts as a file and linked-dir.txt as a
    // folder. The names pipe.txt and dangling.txt match the pattern too, so their absence is due
    // to their kind.
    EXPECT_EQ(SearchFor("*.txt"), (std::set<std::string>{".hidden.txt", "A.TXT", "b.txt", "d.txt/",
                                                         "linked.txt", "linked-dir.txt/"}));
}

// The program never searches for so long a pattern; one that reaches the
// system all the same reads no folder.
TEST_F(DirectorySearchTest, APatternOfANameFieldOrMoreMatchesNothing) {
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "the system's own search judges long patterns on Windows";
    // With its closing NUL this pattern fills a name field exactly. A row of stars matches what
    // one star does, so b.txt must be found.
    const std::string longest(platform::kNameFieldSize - 1, '*');
    EXPECT_EQ(SearchFor(longest.c_str()).count("b.txt"), 1u);
    // One star more leaves no room for the NUL, and the same kind of pattern now has to match
    // nothing.
    const std::string tooLong(platform::kNameFieldSize, '*');
    EXPECT_EQ(SearchFor(tooLong.c_str()), std::set<std::string>{});
}

} // namespace
