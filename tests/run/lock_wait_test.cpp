// The bounded wait for a file's lock, on a system whose clock moves only
// when the wait pauses: each case places the moment the lock is let go.
#include "run/lock_wait.h"
#include "tests/support/forwarding_system.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using platform::Errc;

// A lock that another process holds until the `freeAfter`th try (0: never),
// or that fails with `failure` at every try.
class ScriptedLock final : public testing_support::ForwardingSystem {
public:
    ScriptedLock(int freeAfter, Errc failure)
        : ForwardingSystem(platform::Native()), freeAfter_(freeAfter), failure_(failure) {}

    platform::Status TryLock(platform::File) override {
        ++tries_;
        triedAt_.push_back(now_);
        if (failure_ != Errc::None)
            return {failure_};
        if (freeAfter_ != 0 && tries_ >= freeAfter_)
            return {};
        return {Errc::AccessDenied};
    }
    std::int64_t MonotonicMilliseconds() override { return now_; }
    void Pause(std::int32_t milliseconds) override {
        pauses_.push_back(milliseconds);
        now_ += milliseconds;
    }

    int tries_ = 0;
    std::vector<std::int64_t> triedAt_;
    std::vector<std::int32_t> pauses_;
    std::int64_t now_ = 1'000'000;

private:
    int freeAfter_;
    Errc failure_;
};

constexpr std::int32_t kWait = 2000;

TEST(LockWait, TakesTheLockOnceItIsLetGoWithinTheWait) {
    const struct {
        const char* what;
        int freeAfter;
    } cases[] = {
        {"a free lock is taken at the first try", 1},
        {"a lock let go soon is taken at the next try", 2},
        {"a lock let go late in the wait is still taken", 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLock system(c.freeAfter, Errc::None);
        EXPECT_TRUE(WaitForLock(system, 3, kWait).ok());
        EXPECT_EQ(system.tries_, c.freeAfter);
        EXPECT_EQ(system.pauses_.size(), static_cast<std::size_t>(c.freeAfter - 1));
        EXPECT_LE(system.now_ - 1'000'000, kWait);
    }
}

TEST(LockWait, ALockStillHeldAtTheEndOfTheWaitIsRefused) {
    ScriptedLock system(0, Errc::None);
    EXPECT_EQ(WaitForLock(system, 3, kWait).error, Errc::AccessDenied);
    // The whole wait, and not a moment past it: the last try is at its end.
    EXPECT_EQ(system.triedAt_.back() - 1'000'000, kWait);
    // No busy spin: every try but the first follows a pause, the first ones
    // short so that a lock let go at once costs little, the later ones
    // long enough that the wait is a few dozen tries.
    ASSERT_EQ(system.pauses_.size(), static_cast<std::size_t>(system.tries_ - 1));
    for (std::int32_t pause : system.pauses_)
        EXPECT_GT(pause, 0);
    EXPECT_LE(system.pauses_.front(), 2);
    EXPECT_LE(system.tries_, 60);
}

TEST(LockWait, AFailureOtherThanAHeldLockIsGivenBackAtOnce) {
    for (Errc failure : {Errc::NoSpace, Errc::Other, Errc::NotFound}) {
        ScriptedLock system(0, failure);
        EXPECT_EQ(WaitForLock(system, 3, kWait).error, failure);
        EXPECT_EQ(system.tries_, 1);
        EXPECT_TRUE(system.pauses_.empty());
    }
}

TEST(LockWait, AnInterruptEndsTheWait) {
    ScriptedLock system(0, Errc::None);
    platform::RequestInterruptForTest(true);
    const platform::Status locked = WaitForLock(system, 3, kWait);
    platform::RequestInterruptForTest(false);
    EXPECT_EQ(locked.error, Errc::AccessDenied);
    EXPECT_EQ(system.tries_, 1);
    EXPECT_TRUE(system.pauses_.empty());
}

} // namespace
