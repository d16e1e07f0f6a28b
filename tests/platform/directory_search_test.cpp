// The native directory search, on real folders: what it hands out for a
// pattern, where a pattern's directory part ends, and where a drive does.
#include "containers/pointer_array.h"
#include "platform/path_rules.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// What a search yields, as names with "/" after directories, sorted.
std::set<std::string> SearchFor(const char* pattern) {
    platform::System& system = platform::Native();
    std::set<std::string> seen;
    platform::FindData found;
    const platform::SearchStart start = system.FindFirst(pattern, &found);
    if (start.step != platform::SearchStep::Found)
        return seen;
    do {
        const bool directory = (found.attributes & platform::kAttributeDirectory) != 0;
        EXPECT_TRUE(seen.insert(std::string(found.fileName) + (directory ? "/" : "")).second)
            << found.fileName << " was handed out twice";
    } while (system.FindNext(start.search, &found) == platform::SearchStep::Found);
    system.FindClose(start.search);
    return seen;
}

class DirectorySearchTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"b.txt", "A.TXT", "c.log", "README", ".hidden.txt"})
            WriteBytes(file, "x\n");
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
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "FIFOs and symbolic links are made only on POSIX systems here";
    std::error_code error;
    fs::create_symlink("nowhere", "dangling.txt", error);
    fs::create_symlink("b.txt", "linked.txt", error);
    fs::create_directory_symlink("sub", "linked-dir.txt", error);
    ASSERT_EQ(std::system("mkfifo pipe.txt"), 0);
    ASSERT_TRUE(fs::is_fifo("pipe.txt"));
    ASSERT_TRUE(fs::is_symlink("dangling.txt"));

    EXPECT_EQ(SearchFor("*.txt"), (std::set<std::string>{".hidden.txt", "A.TXT", "b.txt", "d.txt/",
                                                         "linked.txt", "linked-dir.txt/"}));
}

// The POSIX search hands its names out in the order of the run's name list,
// so that the list only appends: each name goes in at its end.
TEST_F(DirectorySearchTest, HandsOutFilesInTheOrderOfTheNameList) {
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "the system's own search keeps its own order on Windows";
    // Made in an order of their own. '[' and '_' lie between the capitals
    // and the small letters in byte order, '~' after both; the twins of
    // a.txt and b.txt differ only in case.
    for (const char* file : {"~t", "c", "a.TXT", "B.txt", "_u", "a.txt", "["})
        WriteBytes(file, "x\n");

    platform::System& system = platform::Native();
    std::vector<std::string> handedOut;
    platform::FindData found;
    const platform::SearchStart start = system.FindFirst("*", &found);
    for (platform::SearchStep step = start.step; step == platform::SearchStep::Found;
         step = system.FindNext(start.search, &found))
        if (!(found.attributes & platform::kAttributeDirectory))
            handedOut.emplace_back(found.fileName);
    system.FindClose(start.search);

    NameList names(16, 16, 0, 1, 1);
    for (std::string& name : handedOut) {
        SCOPED_TRACE(name);
        const std::int32_t end = names.count;
        EXPECT_EQ(names.Add(name.data()), end) << "the name went in before the end";
    }
    EXPECT_EQ(handedOut,
              (std::vector<std::string>{".hidden.txt", "[", "_u", "A.TXT", "a.TXT", "a.txt",
                                        "B.txt", "b.txt", "c", "c.log", "README", "~t"}));
}

// The program never searches for so long a pattern; one that reaches the
// system all the same reads no folder.
TEST_F(DirectorySearchTest, APatternOfANameFieldOrMoreMatchesNothing) {
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "the system's own search judges long patterns on Windows";
    const std::string longest(platform::kNameFieldSize - 1, '*');
    EXPECT_EQ(SearchFor(longest.c_str()).count("b.txt"), 1u);
    const std::string tooLong(platform::kNameFieldSize, '*');
    EXPECT_EQ(SearchFor(tooLong.c_str()), std::set<std::string>{});
}

TEST(PatternFolderLengthTest, EndsAfterTheLastSeparatorOfEachSystem) {
    struct Case {
        const char* behaviour;
        const char* pattern;
        std::int32_t posix;
        std::int32_t windows;
    };
    const Case cases[] = {
        {"a bare pattern has none", "*.txt", 0, 0},
        {"a slash ends it", "sub/*.txt", 4, 4},
        {"the last slash ends it", "a/b/c*", 4, 4},
        {"the root folder", "/x*", 1, 1},
        {"a backslash is a separator only on Windows", "sub\\*.txt", 0, 4},
        {"the later of slash and backslash", "a\\b/c\\d", 4, 6},
        {"a drive is one only on Windows", "C:*.txt", 0, 2},
        {"a drive and a folder", "C:sub\\*", 0, 6},
        {"an empty pattern has none", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(platform::FolderPartLength(c.pattern, platform::PathStyle::Posix, {}),
                  c.posix);
        EXPECT_EQ(platform::FolderPartLength(c.pattern, platform::PathStyle::Windows, {}),
                  c.windows);
    }
}

TEST(DriveLengthTest, IsTheLetterAndColonOnlyWhereTheStyleHasDrives) {
    struct Case {
        const char* behaviour;
        const char* path;
        std::int32_t posix;
        std::int32_t windows;
    };
    const Case cases[] = {
        {"a drive and a name", "C:notes.txt", 0, 2},
        {"a drive and a folder", "C:\\dir\\x", 0, 2},
        {"a colon further on is no drive", "ab:c", 0, 0},
        {"a name of one byte", "C", 0, 0},
        {"an empty path", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(platform::DriveLength(c.path, platform::PathStyle::Posix), c.posix);
        EXPECT_EQ(platform::DriveLength(c.path, platform::PathStyle::Windows), c.windows);
    }
}

TEST(PatternFolderLengthTest, TakesATwoByteCharacterWholeOnWindows) {
    // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
    const char* pattern = "a\x95\x5C"
                          "b\\*";
    EXPECT_EQ(platform::FolderPartLength(pattern, platform::PathStyle::Windows,
                                            platform::kCodePage932),
              5);
    EXPECT_EQ(platform::FolderPartLength("a\x95\x5C"
                                            "b*",
                                            platform::PathStyle::Windows, platform::kCodePage932),
              0);
    EXPECT_EQ(platform::FolderPartLength("a\x95\x5C"
                                            "b*",
                                            platform::PathStyle::Windows, {}),
              3)
        << "without the code page the byte is a backslash";
}

TEST(PatternFolderLengthTest, FollowsTheRulesOfTheSystemItRunsOn) {
    const bool windows = fs::path::preferred_separator == '\\';
    EXPECT_EQ(platform::PatternFolderLength("sub\\*.txt"), windows ? 4 : 0);
    EXPECT_EQ(platform::PatternFolderLength("sub/*.txt"), 4);
}

} // namespace
