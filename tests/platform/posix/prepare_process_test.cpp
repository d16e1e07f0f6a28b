// A process readied for a run may hold as many open files as the system
// allows it, whatever lower default it was started with.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

TEST(PrepareProcess, TakesEveryOpenFileTheHardLimitAllows) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max < 128)
        GTEST_SKIP() << "the hard limit leaves no room below it";
    rlimit lowered = before;
    lowered.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    platform::PrepareProcess();
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    EXPECT_EQ(platform::OpenFileLimit(), before.rlim_max > 0x7FFFFFFF
                                             ? 0x7FFFFFFF
                                             : static_cast<std::int32_t>(before.rlim_max));
    ::setrlimit(RLIMIT_NOFILE, &before);
}

} // namespace
