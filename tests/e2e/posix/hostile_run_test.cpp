// Runs that an unlucky moment or a hostile folder makes hard: runs on one
// file at once (started at moments of the first, and at the first's write
// through a tracer), a report to a pipe no one reads, a file size limit, a
// folder part near the longest a pattern takes, a backup name that the file
// system refuses. POSIX only: they need processes, pipes and limits.
#include "tests/support/posix/child_process.h"
#include "tests/support/posix/placed_signal.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ChildSetup;
using testing_support::NamesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::StartChild;
using testing_support::WaitForChild;
using testing_support::WriteBytes;

// `count` lines of 99 letters and an LF, and the same lines with CR LF.
struct Text {
    std::string lf;
    std::string crLf;
};
Text Lines(std::size_t count) {
    Text text;
    const std::string line(99, 'q');
    for (std::size_t i = 0; i < count; ++i) {
        text.lf += line + "\n";
        text.crLf += line + "\r\n";
    }
    return text;
}

class HostileRunTest : public testing::Test {
protected:
    // Runs the program to its end; gives its exit status and keeps its
    // standard error in `err`.
    int Run(const std::vector<std::string>& arguments, ChildSetup setup = {}) {
        if (!setup.errorToClosedPipe)
            setup.errorPath = (capture_.path() / "stderr").string();
        const int status = WaitForChild(StartChild(EOLMEND_PROGRAM, arguments, setup));
        err = setup.errorToClosedPipe ? "" : ReadBytes(setup.errorPath);
        return status;
    }

    ScopedTempDir capture_; // made first, so it is not the working folder
    ScopedTempDir folder_;
    std::string err;
};

TEST_F(HostileRunTest, RunsAtOnceOnOneFileTakeTurns) {
    const Text text = Lines(400000); // 40 MB: each run takes a while
    WriteBytes("d.txt", text.lf);
    // The later runs start while the first is copying or rewriting.
    std::vector<pid_t> runs{StartChild(EOLMEND_PROGRAM, {"d.txt"}, {})};
    for (const int delay : {10, 25, 50}) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        runs.push_back(StartChild(EOLMEND_PROGRAM, {"d.txt"}, {}));
    }
    for (const pid_t run : runs)
        EXPECT_EQ(WaitForChild(run), 0);
    EXPECT_TRUE(ReadBytes("d.txt") == text.crLf) << "the file holds its converted bytes";
    const std::string backup = ReadBytes("d.BAK");
    EXPECT_TRUE(backup == text.lf || backup == text.crLf)
        << "the backup is whole: the file before one of the runs";
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"d.txt", "d.BAK"}));
}

// Whether `child` stands in a sleep: a run does so only while it waits for
// a lock that another holds.
bool IsSleeping(pid_t child) {
    std::ifstream call("/proc/" + std::to_string(child) + "/syscall");
    long number = -1;
    call >> number;
    return call && (number == SYS_clock_nanosleep || number == SYS_nanosleep);
}

// The same, with the moments placed: the later runs start while the first
// stands stopped at its first write, and it goes on only once each of them
// waits for the lock it holds.
TEST_F(HostileRunTest, RunsThatFindTheFileHeldWaitTheirTurn) {
    if (!testing_support::TracingAllowed())
        GTEST_SKIP() << "this system lets no process trace its children";
    const Text text = Lines(400000);
    WriteBytes("d.txt", text.lf);
    std::vector<pid_t> later;
    bool allWaited = true;
    testing_support::PlacedSignal atPlace;
    atPlace.signal = 0;
    atPlace.act = [&] {
        for (int i = 0; i < 3; ++i)
            later.push_back(StartChild(EOLMEND_PROGRAM, {"d.txt"}, {}));
        for (const pid_t run : later) {
            // A waiting run tries the lock between its pauses, so what is
            // judged is the pause seen, not a second look that may fall on
            // a try.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            bool paused = false;
            while (!(paused = IsSleeping(run)) && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            allWaited = allWaited && paused;
        }
    };
    const testing_support::CallPlace firstWrite{testing_support::TracedCall::FileWrite, 1,
                                                testing_support::CallEdge::Entry};
    const testing_support::TracedRun first =
        testing_support::RunTraced(EOLMEND_PROGRAM, {"d.txt"}, "d.txt", firstWrite, atPlace);
    ASSERT_EQ(first.failure, "");
    EXPECT_EQ(first.signalledAt, std::optional(firstWrite)) << "the first run never wrote";
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_TRUE(allWaited) << "a later run did not wait for the lock";
    for (const pid_t run : later)
        EXPECT_EQ(WaitForChild(run), 0);
    EXPECT_TRUE(ReadBytes("d.txt") == text.crLf) << "the file holds its converted bytes";
    const std::string backup = ReadBytes("d.BAK");
    EXPECT_TRUE(backup == text.lf || backup == text.crLf)
        << "the backup is whole: the file before one of the runs";
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"d.txt", "d.BAK"}));
}

TEST_F(HostileRunTest, AReportToAClosedPipeDoesNotEndTheRun) {
    WriteBytes("a.BAK", "its own backup\n"); // reported, to no one
    WriteBytes("b.txt", "next\n");
    ChildSetup setup;
    setup.errorToClosedPipe = true;
    EXPECT_EQ(Run({"*"}, setup), 0);
    EXPECT_EQ(ReadBytes("b.txt"), "next\r\n");
    EXPECT_EQ(ReadBytes("a.BAK"), "its own backup\n");
}

// Under a file size limit, a copy or a rewrite that passes it fails like a
// write to a full disk: reported, the file given back, and the run goes on.
TEST_F(HostileRunTest, AFileSizeLimitFailsTheWriteThatPassesItAndTheRunGoesOn) {
    constexpr std::uint64_t kLimit = 64 * 1024;
    const Text big = Lines(1000);  // 100 KB: its backup cannot be made
    const Text grows = Lines(650); // 65,000 bytes: fits, but not once converted
    WriteBytes("a.txt", big.lf);
    WriteBytes("a.BAK", "an older backup\n");
    WriteBytes("b.txt", grows.lf);
    WriteBytes("c.txt", "small\n");
    ChildSetup setup;
    setup.fileSizeLimit = kLimit;

    EXPECT_EQ(Run({"*.txt"}, setup), 0);

    EXPECT_EQ(err, "\a\r\nBackup File Error !\r\n: No space left on device\r\n"
                   "\a\r\nWrite Output File Error !\r\n: No space left on device\r\n");
    EXPECT_TRUE(ReadBytes("a.txt") == big.lf);
    EXPECT_EQ(ReadBytes("a.BAK"), "an older backup\n") << "a copy that fails half way";
    EXPECT_TRUE(ReadBytes("b.BAK") == grows.lf);
    EXPECT_TRUE(ReadBytes("b.txt") == grows.lf) << "a rewrite that fails is given back";
    EXPECT_EQ(ReadBytes("c.txt"), "small\r\n");
    EXPECT_EQ(NamesIn("."),
              (std::set<std::string>{"a.txt", "a.BAK", "b.txt", "b.BAK", "c.txt", "c.BAK"}));
}

TEST_F(HostileRunTest, ALongFolderPartIsNeverCutAndTheBackupStandsBesideItsFile) {
    // 257 bytes of folder part, and a pattern of 258.
    const std::string outer(120, 'o');
    const std::string inner(135, 'i');
    fs::create_directories(outer + "/" + inner);
    const std::string folder = outer + "/" + inner + "/";
    WriteBytes(folder + "n.txt", "one\n");

    EXPECT_EQ(Run({folder + "*"}), 0);

    EXPECT_EQ(err, "");
    EXPECT_EQ(ReadBytes(folder + "n.txt"), "one\r\n");
    EXPECT_EQ(ReadBytes(folder + "n.BAK"), "one\n");
    EXPECT_EQ(NamesIn(outer), std::set<std::string>{inner}) << "nothing landed a folder up";
}

TEST_F(HostileRunTest, ABackupNameTheFileSystemRefusesIsABackupError) {
    // 255 bytes without a dot: the longest name there is, and its backup
    // name, 259 bytes, is longer.
    const std::string name(255, 'n');
    WriteBytes(name, "one\n");
    WriteBytes("z.txt", "next\n");

    EXPECT_EQ(Run({"*"}), 0);

    EXPECT_EQ(err, "\a\r\nBackup File Error !\r\n: No such file or directory\r\n");
    EXPECT_EQ(ReadBytes(name), "one\n");
    EXPECT_EQ(ReadBytes("z.txt"), "next\r\n");
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{name, "z.txt", "z.BAK"}));
}

} // namespace
