// A volume flush begun goes on beside its caller, in a process that holds
// no descriptor but the one it flushes through, and its await waits for it
// and tells its outcome.
#include "platform/posix/background_flush.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A descriptor of the caller's that the flush must not hold.
int otherDescriptor = -1;

// Succeeds where the caller, once the flush was begun, sends 'y' through
// `fd` (a pipe) and the flush holds no other descriptor of the caller's. A
// flush made in the caller's own course would wait 10 s in vain.
bool FlushOnceTheCallerWentOn(int fd) {
    pollfd ready = {fd, POLLIN, 0};
    char sent = 0;
    if (::poll(&ready, 1, 10000) != 1 || ::read(fd, &sent, 1) != 1)
        return false;
    return sent == 'y' && ::fcntl(otherDescriptor, F_GETFD) == -1;
}

TEST(BackgroundFlush, AFlushGoesOnBesideItsCallerAndItsAwaitTellsHowItEnded) {
    struct Case {
        const char* behaviour;
        char sent;
        bool flushed;
    };
    const Case cases[] = {
        {"a flush that succeeds", 'y', true},
        {"a flush that fails", 'n', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        otherDescriptor = pipeEnds[1];
        platform::posix::BeginBackgroundFlush(pipeEnds[0], FlushOnceTheCallerWentOn);
        ASSERT_EQ(::write(pipeEnds[1], &c.sent, 1), 1);
        EXPECT_EQ(platform::posix::AwaitBackgroundFlush(), c.flushed);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
}

TEST(BackgroundFlush, AnAwaitWithNoFlushBegunTellsNone) {
    EXPECT_FALSE(platform::posix::AwaitBackgroundFlush());
}

} // namespace
