// The kill test: the built program converts a 64 MiB file and is stopped
// with SIGKILL, at each system call that decides where the file's old bytes
// are (placed there through ptrace, so that every run meets each one), and
// at moments drawn from a fixed seed. Wherever it stopped, the file's old
// bytes are whole in the file, its backup or the copy the run was making;
// the file holds its old bytes, or the start of its converted ones followed
// by the rest of its old ones (it is written over in place and cut to its
// new length only at the end), or its converted bytes whole; at most that
// one copy is left beside them; and the next run gives the file back and
// converts it from its old bytes.
//
// POSIX only: it starts and kills processes; the placed kills need Linux.
#include "tests/support/copy_names.h"
#include "tests/support/posix/child_process.h"
#include "tests/support/posix/placed_signal.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr std::size_t kFileSize = 64u << 20;
constexpr int kKills = 50;
constexpr const char* kFileName = "big.txt";
constexpr const char* kBackupName = "big.BAK";

struct Contents {
    std::string original;
    std::string converted;
};

// Lines of arbitrary bytes (no CR, LF or 0x1A), some with a CR inside,
// ended by LF or CR LF, made from a fixed seed.
Contents MakeContents() {
    std::mt19937_64 random(20240607);
    Contents c;
    c.original.reserve(kFileSize);
    c.converted.reserve(kFileSize + kFileSize / 8);
    std::string line;
    while (c.original.size() < kFileSize) {
        line.assign(random() % 160, 'x');
        for (std::size_t i = 0; i < line.size(); i += 8) {
            std::uint64_t bits = random();
            for (std::size_t j = i; j < i + 8 && j < line.size(); ++j, bits >>= 8) {
                const char b = static_cast<char>(bits & 0xFF);
                if (b != '\r' && b != '\n' && b != '\x1A')
                    line[j] = b;
            }
        }
        if (line.size() > 2 && random() % 8 == 0)
            line[line.size() / 2] = '\r'; // followed by a byte that is not LF
        c.original += line;
        c.converted += line;
        if (random() % 3 == 0) {
            c.original += "\r\n";
        } else {
            c.original += "\n";
        }
        c.converted += "\r\n";
    }
    return c;
}

// Starts the built program on the file, quietly; gives its process id.
pid_t StartConversion() {
    return testing_support::StartChild(EOLMEND_PROGRAM, {kFileName}, {});
}

// The file holds the start of its converted bytes, and after them as many
// of its old bytes, from the same place on, as the converted ones have not
// yet covered.
bool OldAfterNew(const std::string& file, const Contents& c) {
    std::size_t same = 0;
    while (same < file.size() && same < c.converted.size() && file[same] == c.converted[same])
        ++same;
    if (same == file.size())
        return true;
    return file.size() == c.original.size() &&
           file.compare(same, std::string::npos, c.original, same) == 0;
}

enum class Ending { Finished, Killed, Lost };

Ending WaitFor(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return Ending::Lost;
    return WIFSIGNALED(status) ? Ending::Killed : Ending::Finished;
}

// The folder holds the file with its old bytes and nothing else.
void PrepareFile(const Contents& c) {
    for (const std::string& name : testing_support::NamesIn("."))
        std::filesystem::remove(name);
    WriteBytes(kFileName, c.original);
}

// What the file holds after a kill.
enum class FileState { Old, Torn, Converted, Other };

const char* NameOf(FileState state) {
    switch (state) {
    case FileState::Old:
        return "its old bytes";
    case FileState::Torn:
        return "the start of its new bytes, then the rest of its old ones";
    case FileState::Converted:
        return "its new bytes whole";
    case FileState::Other:
        return "neither its old bytes nor the start of its new ones";
    }
    return "?";
}

struct Left {
    FileState file;
    int copies; // copies of the file's old bytes beside it
};

// Checks what every kill must leave, and says what this one left.
Left CheckWhatTheKillLeft(const Contents& c) {
    const std::string file = ReadBytes(kFileName);
    const std::string backup = ReadBytes(kBackupName);
    std::string copy;
    int copies = 0;
    for (const std::string& name : testing_support::NamesIn(".")) {
        if (name == kFileName || name == kBackupName)
            continue;
        ++copies;
        EXPECT_TRUE(testing_support::IsCopyNameOf(name, kFileName)) << name << " was left behind";
        copy = ReadBytes(name);
    }
    EXPECT_LE(copies, 1) << "at most the copy of the file in hand is left";
    const bool copyWhole = copies == 1 && copy == c.original;
    EXPECT_TRUE(file == c.original || backup == c.original || copyWhole)
        << "the old bytes are lost";
    FileState state = FileState::Other;
    if (file == c.original)
        state = FileState::Old;
    else if (file == c.converted)
        state = FileState::Converted;
    else if (OldAfterNew(file, c))
        state = FileState::Torn;
    EXPECT_NE(state, FileState::Other) << "the file holds " << NameOf(state);
    return {state, copies};
}

// The next run gives the file back from what the killed one left, and
// converts it from its old bytes; it leaves the file and its backup only.
void CheckTheNextRun(const Contents& c, const Left& left) {
    const pid_t again = StartConversion();
    ASSERT_GT(again, 0);
    ASSERT_EQ(WaitFor(again), Ending::Finished);
    EXPECT_TRUE(ReadBytes(kFileName) == c.converted) << "the file is not converted";
    if (left.file == FileState::Converted && left.copies == 0) {
        // The killed run had finished: this one converts the converted, and
        // its backup holds them.
        EXPECT_TRUE(ReadBytes(kBackupName) == c.converted);
    } else {
        EXPECT_TRUE(ReadBytes(kBackupName) == c.original) << "the backup is not the old bytes";
    }
    for (const std::string& name : testing_support::NamesIn("."))
        EXPECT_TRUE(name == kFileName || name == kBackupName) << name << " was left behind";
}

using testing_support::CallEdge;
using testing_support::CallPlace;
using testing_support::TracedCall;

// Call numbers counted from the end of a whole run's calls of a kind.
constexpr int kLast = -1;
constexpr int kMiddle = -2;

int Resolve(int nth, int calls) {
    if (nth == kLast)
        return calls;
    if (nth == kMiddle)
        return (calls + 1) / 2;
    return nth;
}

// A whole run over the file as PrepareFile lays it, traced.
testing_support::TracedRun TraceAWholeRun(const Contents& c) {
    PrepareFile(c);
    return testing_support::RunTraced(EOLMEND_PROGRAM, {kFileName}, kFileName, std::nullopt);
}

TEST(KillTest, AKillAtEachCallThatDecidesWhereTheOldBytesAreLosesNothing) {
    if (!testing_support::TracingAllowed())
        GTEST_SKIP() << "this system lets no process trace its children";
    const Contents c = MakeContents();
    ScopedTempDir dir;

    // A whole run, traced, counts the calls of each kind that the placed
    // kills below fall at.
    const testing_support::TracedRun whole = TraceAWholeRun(c);
    ASSERT_EQ(whole.failure, "");
    ASSERT_FALSE(whole.signaled) << "signal " << whole.signal;
    ASSERT_EQ(whole.exitStatus, 0);
    ASSERT_TRUE(ReadBytes(kFileName) == c.converted);
    ASSERT_TRUE(ReadBytes(kBackupName) == c.original);
    std::printf("a whole run: %d calls that copy bytes, %d links, %d data flushes, %d folder "
                "flushes, %d writes to the file, %d renames\n",
                whole.CallsOf(TracedCall::CopyBytes), whole.CallsOf(TracedCall::Link),
                whole.CallsOf(TracedCall::DataFlush), whole.CallsOf(TracedCall::FolderFlush),
                whole.CallsOf(TracedCall::FileWrite), whole.CallsOf(TracedCall::Rename));
    // The copy is made, named, flushed with its folder, the file written in
    // several pieces and flushed, and the copy renamed to the backup.
    for (const TracedCall call :
         {TracedCall::CopyBytes, TracedCall::Link, TracedCall::FolderFlush, TracedCall::Rename})
        ASSERT_GE(whole.CallsOf(call), 1) << "no " << testing_support::NameOf(call);
    ASSERT_GE(whole.CallsOf(TracedCall::DataFlush), 2) << "the copy and the file are flushed";
    ASSERT_GE(whole.CallsOf(TracedCall::FileWrite), 3) << "the file is written in pieces";

    struct Place {
        const char* moment;
        TracedCall call;
        int nth;
        CallEdge edge;
        FileState file;
    };
    const Place places[] = {
        {"as the copy's bytes begin", TracedCall::CopyBytes, 1, CallEdge::Entry, FileState::Old},
        {"once the copy has all the bytes, before it has a name", TracedCall::CopyBytes, kLast,
         CallEdge::Exit, FileState::Old},
        {"once the copy has its name", TracedCall::Link, 1, CallEdge::Exit, FileState::Old},
        {"once the copy is flushed", TracedCall::DataFlush, 1, CallEdge::Exit, FileState::Old},
        {"once the copy's name is flushed", TracedCall::FolderFlush, kLast, CallEdge::Exit,
         FileState::Old},
        {"as the first write begins", TracedCall::FileWrite, 1, CallEdge::Entry, FileState::Old},
        {"once the first write is done", TracedCall::FileWrite, 1, CallEdge::Exit, FileState::Torn},
        {"once a write in the middle is done", TracedCall::FileWrite, kMiddle, CallEdge::Exit,
         FileState::Torn},
        {"as the last write begins", TracedCall::FileWrite, kLast, CallEdge::Entry,
         FileState::Torn},
        {"once the last write is done", TracedCall::FileWrite, kLast, CallEdge::Exit,
         FileState::Converted},
        {"once the file is flushed", TracedCall::DataFlush, kLast, CallEdge::Exit,
         FileState::Converted},
        {"as the copy takes the backup's name", TracedCall::Rename, kLast, CallEdge::Entry,
         FileState::Converted},
        {"once the copy has the backup's name", TracedCall::Rename, kLast, CallEdge::Exit,
         FileState::Converted},
    };
    for (const Place& p : places) {
        const CallPlace place{p.call, Resolve(p.nth, whole.CallsOf(p.call)), p.edge};
        SCOPED_TRACE(std::string("killed ") + p.moment + " (" + testing_support::Describe(place) +
                     ")");
        PrepareFile(c);
        const testing_support::TracedRun killed =
            testing_support::RunTraced(EOLMEND_PROGRAM, {kFileName}, kFileName, place);
        ASSERT_EQ(killed.failure, "");
        ASSERT_EQ(killed.signalledAt, std::optional<CallPlace>(place))
            << "the kill did not fall where it was placed; the run ended "
            << (killed.signaled ? "by signal " + std::to_string(killed.signal)
                                : "with status " + std::to_string(killed.exitStatus));
        const Left left = CheckWhatTheKillLeft(c);
        EXPECT_EQ(left.file, p.file)
            << "the file holds " << NameOf(left.file) << ", not " << NameOf(p.file);
        CheckTheNextRun(c, left);
    }
}

TEST(KillTest, AKilledConversionLosesNothingAndTheNextRunGivesTheFileBack) {
    const Contents c = MakeContents();
    ScopedTempDir dir;

    // Two whole conversions, to see them succeed and to learn how long one
    // takes here, so that the kills fall across all of one. A conversion
    // that ends before its kill shows that one takes less, and the later
    // kills are drawn within that. Where they fall is left to chance: the
    // placed kills above meet each moment that matters; these try others.
    auto duration = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 2; ++run) {
        PrepareFile(c);
        const auto start = std::chrono::steady_clock::now();
        const pid_t whole = StartConversion();
        ASSERT_GT(whole, 0);
        ASSERT_EQ(WaitFor(whole), Ending::Finished);
        duration = std::min(duration, std::chrono::steady_clock::now() - start);
        ASSERT_TRUE(ReadBytes(kFileName) == c.converted);
        ASSERT_TRUE(ReadBytes(kBackupName) == c.original);
    }

    std::mt19937 moments(1979);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int duringCopy = 0;
    int duringRewrite = 0;
    int afterEnd = 0;
    for (int kill = 1; kill <= kKills; ++kill) {
        const auto delay =
            std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction(moments));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us");
        PrepareFile(c);
        const pid_t child = StartConversion();
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
        const Ending ending = WaitFor(child);
        ASSERT_NE(ending, Ending::Lost);
        if (ending == Ending::Finished)
            duration = delay;

        const Left left = CheckWhatTheKillLeft(c);
        if (left.copies == 1 && left.file == FileState::Old)
            ++duringCopy;
        else if (left.copies == 1)
            ++duringRewrite;
        else if (left.file == FileState::Converted)
            ++afterEnd;
        CheckTheNextRun(c, left);
    }
    std::printf("kills: %d; while the copy was made: %d, during the rewrite: %d, "
                "after the end: %d\n",
                kKills, duringCopy, duringRewrite, afterEnd);
}

} // namespace

// Two runs over one folder: the second begins in a file that the first
// has listed but not reached, and is killed there. The journal it left was
// made after the first run read the folder, and the first still finds it
// before it converts the file: the file ends converted from its old bytes,
// its backup holds them, and no copy is left. (The first run finds it
// where it names its own copy: that name is taken.)
TEST(KillTest, AJournalMadeAfterTheFolderWasReadIsFoundBeforeItsFileIsConverted) {
    if (!testing_support::TracingAllowed())
        GTEST_SKIP() << "this system lets no process trace its children";
    const Contents c = MakeContents();
    ScopedTempDir dir;
    const testing_support::TracedRun whole = TraceAWholeRun(c);
    ASSERT_EQ(whole.failure, "");
    ASSERT_GE(whole.CallsOf(TracedCall::FileWrite), 3) << "the file is written in pieces";

    struct Place {
        const char* moment;
        TracedCall call;
        int nth;
        FileState file;
    };
    const Place places[] = {
        {"once its copy has its name", TracedCall::Link, 1, FileState::Old},
        {"once its first write is done", TracedCall::FileWrite, 1, FileState::Torn},
        {"once a write in the middle is done", TracedCall::FileWrite, kMiddle, FileState::Torn},
        {"once its last write is done", TracedCall::FileWrite, kLast, FileState::Converted},
    };
    for (const Place& p : places) {
        const CallPlace otherPlace{p.call, Resolve(p.nth, whole.CallsOf(p.call)), CallEdge::Exit};
        SCOPED_TRACE(std::string("the other run killed ") + p.moment);
        PrepareFile(c);
        WriteBytes("a.txt", "first\n"); // before big.txt in the order of names
        testing_support::TracedRun other;
        std::string fileWhenKilled;
        testing_support::PlacedSignal meanwhile;
        meanwhile.signal = 0;
        meanwhile.act = [&] {
            other = testing_support::RunTraced(EOLMEND_PROGRAM, {kFileName}, kFileName, otherPlace);
            fileWhenKilled = ReadBytes(kFileName);
        };
        // Once the first run has named the copy of a.txt, it has read the
        // folder and not yet opened big.txt.
        const CallPlace firstPlace{TracedCall::Link, 1, CallEdge::Exit};
        const testing_support::TracedRun first = testing_support::RunTraced(
            EOLMEND_PROGRAM, {"*.txt"}, "a.txt", firstPlace, std::move(meanwhile));
        ASSERT_EQ(first.failure, "");
        ASSERT_EQ(first.signalledAt, std::optional<CallPlace>(firstPlace));
        ASSERT_EQ(other.failure, "");
        ASSERT_EQ(other.signalledAt, std::optional<CallPlace>(otherPlace))
            << "the other run was not killed where it was placed";
        const FileState left = fileWhenKilled == c.original     ? FileState::Old
                               : fileWhenKilled == c.converted  ? FileState::Converted
                               : OldAfterNew(fileWhenKilled, c) ? FileState::Torn
                                                                : FileState::Other;
        ASSERT_EQ(left, p.file) << "the other run left the file holding " << NameOf(left);
        ASSERT_FALSE(first.signaled);
        ASSERT_EQ(first.exitStatus, 0);

        EXPECT_TRUE(ReadBytes(kFileName) == c.converted) << "the file is not converted";
        EXPECT_TRUE(ReadBytes(kBackupName) == c.original) << "the backup is not the old bytes";
        EXPECT_EQ(ReadBytes("a.txt"), "first\r\n");
        for (const std::string& name : testing_support::NamesIn("."))
            EXPECT_TRUE(name == kFileName || name == kBackupName || name == "a.txt" ||
                        name == "a.BAK")
                << name << " was left behind";
    }
}
