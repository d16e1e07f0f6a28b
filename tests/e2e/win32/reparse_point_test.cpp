// What the Windows build does where Windows shows a reparse point (a
// symbolic link, a junction) at a name: it follows none. A matched name
// that holds one is skipped, as a link is on Linux; a journal's name that
// holds one is no journal, neither read nor removed; a link at the
// backup's name, or under another name of the file, is a name of its own,
// never the file it leads to; and no name that holds one is moved or
// removed. Wine shows a Unix link to a Windows program as the file it
// leads to, so the reparse points are shown to the Win32 sources over the
// plain files and hard links that Wine does make (see
// tests/support/win32/shown_reparse_points.h).
#include "platform/platform.h"
#include "tests/e2e/win32/run_here.h"
#include "tests/support/converted_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/win32/shown_reparse_points.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>
#include <windows.h>

namespace {

using testing_support::ConvertedText;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::ShownReparsePoints;
using testing_support::WriteBytes;

constexpr const char* kMissing = "<missing>";

// A table's test, in a fresh working folder.
template <typename Case> class InAFolderTest : public testing::TestWithParam<Case> {
protected:
    ScopedTempDir folder_;
};

template <typename Case> std::string NameOf(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// What a run leaves where the names are those of a table row.
struct Expected {
    const char* name;
    std::string bytes; // kMissing: no such name
};

struct RunCase {
    const char* name;
    // What the folder holds before the run: each name with its bytes, and
    // the names that are other names (hard links) of an earlier one.
    std::vector<std::pair<const char*, std::string>> files;
    std::vector<std::pair<const char*, const char*>> alsoNamed; // new name, existing name
    std::vector<std::string> reparsePoints;
    std::vector<Expected> after;
};

// A journal's old bytes, and the file as a run that wrote it over in full
// but was killed before it gave the backup its name left it.
const std::string kOld = "old\nlines\n";
const std::string kWrittenOver = ConvertedText(kOld);

const RunCase kRunCases[] = {
    {"MatchedNameIsSkipped",
     {{"link.txt", "through\nthe link\n"}, {"plain.txt", "plain\n"}},
     {},
     {"link.txt"},
     {{"link.txt", "through\nthe link\n"},
      {"link.BAK", kMissing},
      {"plain.txt", ConvertedText("plain\n")},
      {"plain.BAK", "plain\n"}}},
    {"JournalNameIsNoJournal",
     {{"notes.txt", kWrittenOver}, {"notes.txt.~00", kOld}},
     {},
     {"notes.txt.~00"},
     {{"notes.txt", kWrittenOver}, {"notes.BAK", kWrittenOver}, {"notes.txt.~00", kOld}}},
    {"LinkUnderAnotherNameClaimsNoJournal",
     {{"file.txt", kWrittenOver}, {"link.txt.~00", kOld}},
     {{"other.txt", "file.txt"}, {"link.txt", "file.txt"}},
     {"link.txt"},
     {{"file.txt", kWrittenOver}, {"file.BAK", kWrittenOver}, {"link.txt.~00", kOld}}},
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

using ReparsePointRunTest = InAFolderTest<RunCase>;

TEST_P(ReparsePointRunTest, FollowsNoLink) {
    const RunCase& c = GetParam();
    for (const auto& [name, bytes] : c.files)
        WriteBytes(name, bytes);
    for (const auto& [name, existing] : c.alsoNamed)
        ASSERT_TRUE(CreateHardLinkA(name, existing, nullptr)) << name;

    std::string errors;
    int shown = 0;
    {
        ShownReparsePoints links(c.reparsePoints);
        errors = e2e::RunHere("*.txt", platform::Native());
        shown = links.Shown();
    }
    EXPECT_GT(shown, 0) << "the run looked at the link";
    EXPECT_EQ(errors, "");
    for (const Expected& expected : c.after)
        EXPECT_EQ(ReadBytes(expected.name), expected.bytes) << expected.name;
}

INSTANTIATE_TEST_SUITE_P(Links, ReparsePointRunTest, testing::ValuesIn(kRunCases), NameOf<RunCase>);

// The calls that act on a name act on what stands there itself: a link
// there, to the very file the run converts, is neither moved nor removed,
// nor taken for that file. (The link is a second name of the file, shown
// as a reparse point: what following it reaches is the file itself.)
constexpr const char* kFile = "file.txt";
constexpr const char* kLink = "link.BAK";

struct NameCallCase {
    const char* name;
    // Whether the call, made on the link, refused it.
    bool (*refusedLink)(platform::System& system, platform::Folder folder);
    std::vector<Expected> after;
};

const NameCallCase kNameCallCases[] = {
    {"RemoveLeavesIt",
     [](platform::System& system, platform::Folder folder) {
         return !system.Remove(folder, kLink).ok();
     },
     {{kLink, kOld}, {kFile, kOld}}},
    {"RenameMovesItNot",
     [](platform::System& system, platform::Folder folder) {
         return !system.Rename(folder, kLink, "moved.BAK").ok();
     },
     {{kLink, kOld}, {"moved.BAK", kMissing}}},
    {"WhatNameHoldsTellsItFromTheFile",
     [](platform::System& system, platform::Folder folder) {
         const platform::FileToConvert file = system.OpenToConvert(folder, kFile);
         if (!file.status.ok())
             return false;
         const platform::NameHolds holds = system.WhatNameHolds(folder, kLink, file);
         system.Close(file.file);
         return holds == platform::NameHolds::Other;
     },
     {{kLink, kOld}, {kFile, kOld}}},
};

void PrintTo(const NameCallCase& c, std::ostream* out) {
    *out << c.name;
}

using ReparsePointNameCallTest = InAFolderTest<NameCallCase>;

TEST_P(ReparsePointNameCallTest, RefusesALink) {
    const NameCallCase& c = GetParam();
    WriteBytes(kFile, kOld);
    ASSERT_TRUE(CreateHardLinkA(kLink, kFile, nullptr));
    platform::System& system = platform::Native();
    const platform::FolderResult held = system.HoldFolder("");
    ASSERT_TRUE(held.status.ok());
    bool refused = false;
    {
        ShownReparsePoints links({kLink});
        refused = c.refusedLink(system, held.folder);
    }
    system.ReleaseFolder(held.folder);
    EXPECT_TRUE(refused);
    for (const Expected& expected : c.after)
        EXPECT_EQ(ReadBytes(expected.name), expected.bytes) << expected.name;
}

INSTANTIATE_TEST_SUITE_P(Links, ReparsePointNameCallTest, testing::ValuesIn(kNameCallCases),
                         NameOf<NameCallCase>);

} // namespace
