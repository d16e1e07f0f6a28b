// A file that no one else may write (modes 0600, 0640 and 0444 on the
// Linux side), killed while the Windows build writes it over under Wine:
// the copy the run left is the program's own journal of the file, and the
// next run obeys it, so the file ends converted from its old bytes with
// those bytes in its backup, and no journal is left. The kill is placed at
// a write of the rewrite (its first, one in the middle, its last), counted
// from an undisturbed run over the same bytes, and made by the fault
// system, which ends the process there as a kill would; the modes are set
// and read on the Linux side, where Wine keeps them.
#include "tests/e2e/system_access.h"
#include "tests/e2e/win32/linux_side.h"
#include "tests/e2e/win32/program_run.h"
#include "tests/e2e/win32/run_here.h"
#include "tests/support/converted_text.h"
#include "tests/support/fault_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

using testing_support::CallKind;
using testing_support::ConvertedText;
using testing_support::Exists;
using testing_support::FaultSystem;
using testing_support::JournalBytes;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr const char* kFile = "private.txt";
constexpr const char* kBackup = "private.BAK";
constexpr const char* kPattern = "*.txt";

// About 1.5 MiB of lines, most ended by LF and some by CR LF: a rewrite of
// many writes, each of which changes the file.
const std::string& OldBytes() {
    static const std::string bytes = [] {
        std::string text;
        for (int line = 0; text.size() < (3u << 19); ++line) {
            text += "line " + std::to_string(line) + ' ' +
                    std::string(static_cast<std::size_t>(line % 61),
                                static_cast<char>('a' + line % 26));
            text += line % 5 == 0 ? "\r\n" : "\n";
        }
        return text;
    }();
    return bytes;
}

// How many writes a run makes over OldBytes() when nothing stops it.
int WritesOfAWholeRun() {
    ScopedTempDir scratch;
    WriteBytes(kFile, OldBytes());
    FaultSystem counting;
    e2e::RunHere(kPattern, counting);
    return counting.Calls(CallKind::Write);
}

// Bytes compared without printing megabytes where they differ.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, the first difference at byte " << at
                                       << (actual == "<missing>" ? " (missing)" : "");
}

// A table's test: its files in a fresh working folder, what the program
// prints in another, the modes read on the Linux side.
template <typename Case> class UnderWineTest : public testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        if (!e2e::UnderWine())
            GTEST_SKIP() << "needs Wine: the modes are set and read on its Linux side";
    }

    // Made first, so the working folder made after it holds nothing of the run's own.
    ScopedTempDir capture_;
    ScopedTempDir folder_;
};

template <typename Case> std::string NameOf(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

enum class Moment { FirstWrite, MiddleWrite, LastWrite };

int NumberOf(Moment moment, int writes) {
    switch (moment) {
    case Moment::FirstWrite:
        return 1;
    case Moment::MiddleWrite:
        return writes / 2 + 1;
    case Moment::LastWrite:
        return writes;
    }
    return 0;
}

struct KilledCase {
    const char* name;
    const char* mode;
    Moment moment;
};

const KilledCase kKilledCases[] = {
    {"OwnersAloneAtTheFirstWrite", "600", Moment::FirstWrite},
    {"OwnersAloneAtAMiddleWrite", "600", Moment::MiddleWrite},
    {"OwnersAloneAtTheLastWrite", "600", Moment::LastWrite},
    {"GroupReadsAtTheFirstWrite", "640", Moment::FirstWrite},
    {"GroupReadsAtAMiddleWrite", "640", Moment::MiddleWrite},
    {"GroupReadsAtTheLastWrite", "640", Moment::LastWrite},
    {"ReadOnlyAtTheFirstWrite", "444", Moment::FirstWrite},
    {"ReadOnlyAtAMiddleWrite", "444", Moment::MiddleWrite},
    {"ReadOnlyAtTheLastWrite", "444", Moment::LastWrite},
};

void PrintTo(const KilledCase& c, std::ostream* out) {
    *out << c.name;
}

using PrivateFileKilledTest = UnderWineTest<KilledCase>;

TEST_P(PrivateFileKilledTest, IsGivenBackByTheNextRunAndConvertedFromItsOldBytes) {
    const KilledCase& c = GetParam();
    static const int writes = WritesOfAWholeRun();
    ASSERT_GE(writes, 3) << "the file is written over in several writes";
    const int at = NumberOf(c.moment, writes);
    WriteBytes(kFile, OldBytes());
    ASSERT_EQ(e2e::SetLinuxMode(kFile, c.mode, capture_.path()), c.mode);

    const e2e::Outcome killed =
        e2e::RunProgram(EOLMEND_ENDED_RUN, {std::to_string(at), kPattern}, capture_.path());
    ASSERT_TRUE(killed.started);
    ASSERT_EQ(killed.status, FaultSystem::kEndedStatus)
        << "the run ended at its write " << at << " of " << writes;
    ASSERT_TRUE(SameBytes(JournalBytes(kFile), OldBytes()))
        << "the killed run left the file's old bytes in its journal";
    if (c.moment != Moment::FirstWrite) {
        ASSERT_FALSE(ReadBytes(kFile) == OldBytes()) << "the file was written over in part";
    }
    ASSERT_FALSE(Exists(kBackup));

    const e2e::Outcome next = e2e::RunEolmend({kPattern}, capture_.path());
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, "") << "the file is given back and converted, nothing reported";
    EXPECT_TRUE(SameBytes(ReadBytes(kFile), ConvertedText(OldBytes())))
        << "the file is converted from its old bytes";
    EXPECT_TRUE(SameBytes(ReadBytes(kBackup), OldBytes())) << "its backup holds its old bytes";
    EXPECT_TRUE(JournalBytes(kFile) == "<missing>") << "its journal was obeyed and removed";
    EXPECT_EQ(e2e::LinuxModeOf(kFile, capture_.path()), c.mode) << "the file keeps its mode";
}

INSTANTIATE_TEST_SUITE_P(Modes, PrivateFileKilledTest, testing::ValuesIn(kKilledCases),
                         NameOf<KilledCase>);

// The backup of a file lets in no one whom the file's mode keeps out:
// others may read or write it only where they may the file, its group may
// write it only where it may write the file, and its owner may read and
// write it as the file's owner may. Wine gives the group of a file that a
// Windows program makes the rights its list gives the owner (no list has
// a place for the group), so the group's reading is Wine's to decide, not
// the program's.
struct BackupCase {
    const char* name;
    const char* mode;
};

const BackupCase kBackupCases[] = {
    {"OwnersAlone", "600"},
    {"GroupReads", "640"},
    {"ReadOnly", "444"},
};

void PrintTo(const BackupCase& c, std::ostream* out) {
    *out << c.name;
}

using PrivateFileBackupTest = UnderWineTest<BackupCase>;

TEST_P(PrivateFileBackupTest, LetsInNoOneTheFileKeepsOut) {
    const BackupCase& c = GetParam();
    WriteBytes(kFile, "only\nmine\n");
    ASSERT_EQ(e2e::SetLinuxMode(kFile, c.mode, capture_.path()), c.mode);

    const e2e::Outcome run = e2e::RunEolmend({kPattern}, capture_.path());
    ASSERT_EQ(run.err, "");
    ASSERT_EQ(ReadBytes(kBackup), "only\nmine\n");

    const std::string shown = e2e::LinuxModeOf(kBackup, capture_.path());
    ASSERT_TRUE(!shown.empty() && shown.find_first_not_of("01234567") == std::string::npos)
        << "the Linux side shows the backup's mode: " << shown;
    const unsigned file = std::stoul(c.mode, nullptr, 8);
    const unsigned backup = std::stoul(shown, nullptr, 8);
    constexpr unsigned kOthersReadWrite = 0006;
    constexpr unsigned kGroupWrite = 0020;
    constexpr unsigned kOwnerReadWrite = 0600;
    EXPECT_EQ(backup & kOthersReadWrite & ~file, 0u) << "backup mode " << shown;
    EXPECT_EQ(backup & kGroupWrite & ~file, 0u) << "backup mode " << shown;
    EXPECT_EQ(backup & kOwnerReadWrite, file & kOwnerReadWrite) << "backup mode " << shown;
}

INSTANTIATE_TEST_SUITE_P(Modes, PrivateFileBackupTest, testing::ValuesIn(kBackupCases),
                         NameOf<BackupCase>);

} // namespace
