// Where a pattern's folder part ends by the rules of either system, where a
// drive does, and the splits of a pattern built on them.
#include "platform/path_rules.h"
#include "tests/support/code_pages.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(PatternFolderLengthTest, EndsAfterTheLastSeparatorOfEachSystem) {
    struct Case {
        const char* behaviour;
        const char* pattern;
        std::int32_t posix;
        std::int32_t windows;
    };
    // In "a\b/c\d" the slash is at index 3 and the last backslash at index 5, hence 4 for Posix
    // and 6 for Windows. "C:sub\*" gives 6 on Windows because the folder part takes in the drive
    // as well as the folder after it.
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
        // The empty last argument means no code page, so every 0x5C byte counts as a backslash by
        // itself.
        EXPECT_EQ(platform::FolderPartLength(c.pattern, platform::PathStyle::Posix, {}), c.posix);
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
    // "C:\dir\x" still gives 2, since the backslash after the colon is not part of the drive. For
    // the empty path, a look at index 1 for the colon would already be past the terminating NUL.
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

// The literals are split after \x5C because the b that follows is a hex digit and would be read
// into the escape.
TEST(PatternFolderLengthTest, TakesATwoByteCharacterWholeOnWindows) {
    // 0x95 0x5C is one Shift-JIS character whose second byte is a backslash.
    const char* pattern = "a\x95\x5C"
                          "b\\*";
    // The real backslash is at index 4, after the two-byte character and the b, so it is still
    // found and the length is 5.
    EXPECT_EQ(platform::FolderPartLength(pattern, platform::PathStyle::Windows,
                                         testing_support::kCodePage932),
              5);
    // Here the only 0x5C is the second byte of the character, so there is no separator at all.
    // With the next check, on the same bytes, this shows that the code page alone decides between
    // 0 and 3.
    EXPECT_EQ(platform::FolderPartLength("a\x95\x5C"
                                         "b*",
                                         platform::PathStyle::Windows,
                                         testing_support::kCodePage932),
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
    // A slash separates under both styles, so this needs no branch on the system.
    EXPECT_EQ(platform::PatternFolderLength("sub/*.txt"), 4);
}

TEST(FolderPartOfTest, SplitsAPatternIntoItsFolderAndItsBareName) {
    const bool windows = fs::path::preferred_separator == '\\';
    struct Case {
        const char* behaviour;
        const char* pattern;
        const char* folder;
        const char* windowsFolder;
    };
    const Case cases[] = {
        {"a bare pattern has an empty folder part", "*.txt", "", ""},
        {"the folder part keeps its separator", "notes/*.txt", "notes/", "notes/"},
        {"only the last separator ends it", "a/b/c*", "a/b/", "a/b/"},
        {"the root folder", "/x*", "/", "/"},
        {"a backslash ends it on Windows only", "sub\\*.txt", "", "sub\\"},
        {"a drive with no folder on Windows only", "C:*.txt", "", "C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const platform::FolderPart folder = platform::FolderPartOf(c.pattern);
        const std::string expected = windows ? c.windowsFolder : c.folder;
        EXPECT_EQ(std::string(folder.text), expected);
        EXPECT_EQ(folder.length, static_cast<std::int32_t>(expected.size()));
        // The name must begin exactly where the folder part stops, so that the two joined give the
        // pattern back: "C:" and "*.txt" on Windows, an empty folder and "C:*.txt" elsewhere.
        EXPECT_EQ(std::string(platform::NamePartOf(c.pattern)),
                  std::string(c.pattern + expected.size()));
    }
}

TEST(FolderPartOfTest, TakesAFolderPartAsLongAsTheLongestPattern) {
    // The longest pattern a run takes: a name field less its NUL, all of it
    // folder but the last byte.
    const std::string pattern = std::string(platform::kNameFieldSize - 3, 'd') + "/*";
    // With a field of 16 bytes this would be 13 letters, a slash and a star: a pattern of 15 and a
    // folder part of 14.
    ASSERT_EQ(pattern.size(), static_cast<std::size_t>(platform::kNameFieldSize - 1));
    const platform::FolderPart folder = platform::FolderPartOf(pattern.c_str());
    EXPECT_EQ(folder.length, platform::kNameFieldSize - 2);
    // The text has to be ended by a NUL right after its last byte even at this length, so its
    // storage needs room for one byte more than the folder part.
    EXPECT_EQ(std::strlen(folder.text), static_cast<std::size_t>(platform::kNameFieldSize - 2));
    EXPECT_STREQ(platform::NamePartOf(pattern.c_str()), "*");
}

} // namespace
