// Another program holds a lock on a file of the run and keeps it: the run
// waits a while, reports the file as in use, leaves it and makes no backup
// of it, converts the next one and ends by itself.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hostile::Describe;
using hostile::LockHolder;
using hostile::NamesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

TEST(ForeignLockTest, AFileLockedByAnotherProgramIsReportedAsInUseAndTheRunGoesOn) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    WriteBytes("one.txt", "locked\n");
    WriteBytes("two.txt", "free\n");
    const LockHolder lock("one.txt");
    ASSERT_TRUE(lock.held()) << "no process could take the lock";

    const hostile::RunResult run = hostile::RunEolmend({"*.txt"}, capture.path());

    EXPECT_EQ(Describe(run.ending), "exited with status 0") << "the run waited for the lock";
    EXPECT_EQ(run.err, "\a\r\nBackup File Error !\r\n: Permission denied\r\n");
    EXPECT_EQ(ReadBytes("one.txt"), "locked\n");
    EXPECT_EQ(ReadBytes("two.txt"), "free\r\n");
    EXPECT_EQ(ReadBytes("two.BAK"), "free\n");
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"one.txt", "two.txt", "two.BAK"}));
}

} // namespace
