// The conversion lock's one try on the native system, through two opens of
// one file, as two runs hold it: taken at once where it is free, refused
// at once while the other holds it, taken once the other closes.
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using platform::Errc;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

class FileLock : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes("held.txt", "old\n");
        folder_ = system_.HoldFolder("");
        ASSERT_TRUE(folder_.status.ok());
    }
    void TearDown() override { system_.ReleaseFolder(folder_.folder); }

    platform::FileToConvert Open() { return system_.OpenToConvert(folder_.folder, "held.txt"); }

    ScopedTempDir dir_;
    platform::System& system_ = platform::Native();
    platform::FolderResult folder_;
};

TEST_F(FileLock, ATryIsRefusedWhileAnotherOpenHoldsTheLockAndTakesItOnceThatIsClosed) {
    const platform::FileToConvert first = Open();
    const platform::FileToConvert second = Open();
    ASSERT_TRUE(first.status.ok());
    ASSERT_TRUE(second.status.ok());

    EXPECT_TRUE(system_.TryLock(first.file).ok());
    EXPECT_EQ(system_.TryLock(second.file).error, Errc::AccessDenied);
    // Asked again, a held lock is still refused, and the holder keeps it.
    EXPECT_EQ(system_.TryLock(second.file).error, Errc::AccessDenied);

    ASSERT_TRUE(system_.Close(first.file).ok());
    EXPECT_TRUE(system_.TryLock(second.file).ok());
    const platform::FileToConvert third = Open();
    ASSERT_TRUE(third.status.ok());
    EXPECT_EQ(system_.TryLock(third.file).error, Errc::AccessDenied);
    system_.Close(third.file);
    system_.Close(second.file);
}

TEST_F(FileLock, TheClockMovesForwardAcrossAPause) {
    const std::int64_t before = system_.MonotonicMilliseconds();
    system_.Pause(30);
    const std::int64_t after = system_.MonotonicMilliseconds();
    // The clock counts at least the pause; how much more is the machine's.
    EXPECT_GE(after - before, 30 - 16); // Windows' tick is up to 16 ms coarse
}

} // namespace
