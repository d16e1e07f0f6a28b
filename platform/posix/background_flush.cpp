// The run stays one thread: the flush is a process of its own, which
// shares no memory with the run and tells its outcome by its exit status.
// It lets go of every other descriptor first, so that a child outliving a
// killed run holds no lock and no copy of the run's; the run awaits every
// flush before it closes the file the flush went through, so no child ever
// holds a file the run has let go.
#include "platform/posix/background_flush.h"

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace platform::posix {

namespace {

// The child of the flush begun last, or a flush to make when awaited where
// no child could be had.
pid_t flushing = -1;
bool (*deferredFlush)(int) = nullptr;
int deferredFd = -1;

void CloseAllBut(int kept) {
#if defined(__linux__) && defined(SYS_close_range)
    if (kept > 0)
        ::syscall(SYS_close_range, 0u, static_cast<unsigned>(kept - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(kept + 1), ~0u, 0u);
#else
    (void)kept;
#endif
}

} // namespace

void BeginBackgroundFlush(int fd, bool (*flush)(int fd)) {
    const pid_t child = ::fork();
    if (child == 0) {
        CloseAllBut(fd);
        ::_exit(flush(fd) ? 0 : 1);
    }
    if (child < 0) {
        deferredFlush = flush;
        deferredFd = fd;
        return;
    }
    flushing = child;
}

bool AwaitBackgroundFlush() {
    if (deferredFlush != nullptr) {
        bool (*const flush)(int) = deferredFlush;
        deferredFlush = nullptr;
        return flush(deferredFd);
    }
    if (flushing < 0)
        return false;
    const pid_t child = flushing;
    flushing = -1;
    int status = 0;
    pid_t reaped;
    do
        reaped = ::waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
    // A child reaped by someone else (SIGCHLD ignored) tells nothing: its
    // flush counts as failed, and each file is flushed on its own.
    return reaped == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace platform::posix
