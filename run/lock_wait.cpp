#include "run/lock_wait.h"

namespace {

// The pauses between tries start short, as a lock another run holds is
// mostly let go within a few milliseconds (its file is small), and double up
// to a ceiling that keeps a long wait to a few dozen tries.
constexpr std::int32_t kFirstPauseMilliseconds = 1;
constexpr std::int32_t kLongestPauseMilliseconds = 50;

} // namespace

platform::Status WaitForLock(platform::System& system, platform::File file,
                             std::int32_t waitMilliseconds) {
    const std::int64_t giveUp = system.MonotonicMilliseconds() + waitMilliseconds;
    std::int32_t pause = kFirstPauseMilliseconds;
    for (;;) {
        const platform::Status taken = system.TryLock(file);
        if (taken.error != platform::Errc::AccessDenied)
            return taken;
        const std::int64_t left = giveUp - system.MonotonicMilliseconds();
        if (left <= 0 || platform::InterruptRequested())
            return taken;
        system.Pause(left < pause ? static_cast<std::int32_t>(left) : pause);
        pause = pause * 2 < kLongestPauseMilliseconds ? pause * 2 : kLongestPauseMilliseconds;
    }
}
