// Names with two-byte characters of the ANSI code page 932 (Shift-JIS),
// whose second byte may be 0x5C, the backslash. "表" is 0x95 0x5C. Such a
// name must be found, converted and backed up under its own name: no split
// of the command line, the pattern or the backup name may take that byte
// for a separator.
//
// Files are made and looked at through the program's platform layer, so
// their names pass through the same code page as the program's.
#include "platform/platform.h"
#include "tests/e2e/system_access.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using testing_support::ScopedTempDir;

std::set<std::string> NamesHere() {
    platform::System& system = platform::Native();
    std::set<std::string> names;
    platform::FindData found;
    const platform::FindHandle search = system.FindFirst("*", &found).search;
    if (search == platform::kFindFailed)
        return names;
    do {
        if (std::strcmp(found.fileName, ".") != 0 && std::strcmp(found.fileName, "..") != 0)
            names.insert(found.fileName);
    } while (system.FindNext(search, &found) == platform::SearchStep::Found);
    system.FindClose(search);
    return names;
}

TEST(DoubleByteNamesTest, NameWithTrailByte5CIsFoundConvertedAndBackedUp) {
    if (!platform::AnsiLeadBytes().IsLead('\x95'))
        GTEST_SKIP() << "needs the ANSI code page 932 (Shift-JIS): the Windows build under Wine "
                        "with LC_ALL=ja_JP.UTF-8, a locale that `localedef -i ja_JP -f UTF-8 "
                        "ja_JP.UTF-8` makes";
    struct Case {
        const char* behaviour;
        std::string name;
        std::string pattern;
        std::string backup;
    };
    const Case cases[] = {
        {"the trail byte stands before the closing quote of the command line", "x \x95\x5C",
         "x \x95\x5C", "x \x95\x5C.BAK"},
        {"the trail byte is not the end of a directory part", "\x95\x5C.txt", "\x95\x5C*.txt",
         "\x95\x5C.BAK"},
        {"the trail byte is not a separator of the backup name",
         "a\x95\x5C"
         "b.c",
         "*.c",
         "a\x95\x5C"
         "b.BAK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir capture;
        ScopedTempDir folder;
        ASSERT_TRUE(e2e::WriteNamedFile(c.name, "one\ntwo\n"));
        ASSERT_EQ(NamesHere(), std::set<std::string>{c.name});

        const e2e::Outcome outcome = e2e::RunEolmend({c.pattern}, capture.path());

        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(NamesHere(), (std::set<std::string>{c.name, c.backup}));
        EXPECT_EQ(e2e::ReadNamedFile(c.name), "one\r\ntwo\r\n");
        EXPECT_EQ(e2e::ReadNamedFile(c.backup), "one\ntwo\n");
    }
}

} // namespace
