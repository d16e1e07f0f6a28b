// A volume flush begun goes on beside its caller, on a thread that no
// signal reaches, and its await waits for it and tells its outcome.
#include "platform/posix/background_flush.h"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <thread>

namespace {

// What the flush saw, set by the flush itself.
std::atomic<bool> callerWentOn{false};
std::atomic<bool> flushSawCallerGoOn{false};
std::atomic<bool> flushBlockedInterrupts{false};
std::atomic<int> flushedDescriptor{-1};
bool flushOutcome = true;

// Waits, at most 10 s, for the caller to go on past the flush's beginning:
// a flush made in the caller's own thread would wait in vain.
bool FlushOnceTheCallerWentOn(int fd) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!callerWentOn && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    flushSawCallerGoOn = callerWentOn.load();
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    flushBlockedInterrupts =
        sigismember(&blocked, SIGINT) == 1 && sigismember(&blocked, SIGTERM) == 1;
    flushedDescriptor = fd;
    return flushOutcome;
}

TEST(BackgroundFlush, AFlushGoesOnBesideItsCallerAndItsAwaitTellsHowItEnded) {
    for (const bool outcome : {true, false, true}) {
        SCOPED_TRACE(outcome ? "a flush that succeeds" : "a flush that fails");
        callerWentOn = false;
        flushSawCallerGoOn = false;
        flushBlockedInterrupts = false;
        flushedDescriptor = -1;
        flushOutcome = outcome;
        platform::posix::BeginBackgroundFlush(42, FlushOnceTheCallerWentOn);
        callerWentOn = true;
        EXPECT_EQ(platform::posix::AwaitBackgroundFlush(), outcome);
        EXPECT_TRUE(flushSawCallerGoOn) << "the flush kept its caller waiting";
        EXPECT_TRUE(flushBlockedInterrupts) << "an interrupt could reach the flush's thread";
        EXPECT_EQ(flushedDescriptor, 42);
    }
}

TEST(BackgroundFlush, AnAwaitWithNoFlushBegunTellsNone) {
    EXPECT_FALSE(platform::posix::AwaitBackgroundFlush());
}

} // namespace
