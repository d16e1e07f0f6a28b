// Another program holds a lock on a file of the run and keeps it: the run
// waits a while, reports the file as in use, leaves it and makes no backup
// of it, converts the next one and ends by itself.
#include "tests/e2e/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using hostile::Describe;
using hostile::NamesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// A process of its own that holds an exclusive flock on a file until the
// object ends it, as `flock FILE sleep 30` would.
class LockHolder {
public:
    explicit LockHolder(const char* file) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        holder_ = ::fork();
        if (holder_ == 0) {
            ::close(ready[0]);
            const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(ready[1], "L", 1) == 1) {
                for (;;)
                    ::pause();
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        char said = 0;
        held_ = holder_ > 0 && ::read(ready[0], &said, 1) == 1;
        ::close(ready[0]);
    }
    ~LockHolder() {
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    bool held_ = false;
};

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
