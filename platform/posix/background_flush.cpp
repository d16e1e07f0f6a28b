// The flush thread lives as long as the process: it waits for a request
// under a mutex, makes the flush without holding it, and wakes the caller.
// It is started with every signal blocked, so that an interrupt always
// reaches the run's own thread; and its state is static, so that it takes
// no memory of the program's and leaves none behind at the exit, where it
// is never in a flush (each flush is awaited before the run ends).
#include "platform/posix/background_flush.h"

#include <pthread.h>
#include <signal.h>

namespace platform::posix {

namespace {

struct FlushRequests {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    bool (*flush)(int) = nullptr;
    int fd = -1;
    bool asked = false; // a flush waits for the thread
    bool done = false;  // the flush asked last is over
    bool flushed = false;
};

FlushRequests requests;

enum class Thread { NotStarted, Running, Refused };
Thread thread = Thread::NotStarted;
// A flush begun where the thread was refused, made when awaited.
bool (*deferredFlush)(int) = nullptr;
int deferredFd = -1;
// A flush begun on the thread and not yet awaited; the caller's alone.
bool begun = false;

void* FlushWhenAsked(void*) {
    pthread_mutex_lock(&requests.lock);
    for (;;) {
        while (!requests.asked)
            pthread_cond_wait(&requests.changed, &requests.lock);
        requests.asked = false;
        bool (*const flush)(int) = requests.flush;
        const int fd = requests.fd;
        pthread_mutex_unlock(&requests.lock);
        const bool flushed = flush(fd);
        pthread_mutex_lock(&requests.lock);
        requests.flushed = flushed;
        requests.done = true;
        pthread_cond_broadcast(&requests.changed);
    }
    return nullptr;
}

bool StartThread() {
    // The flush needs no stack of its own to speak of.
    constexpr size_t kStackBytes = 256 << 10;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t started;
    const bool ok = pthread_create(&started, &attributes, FlushWhenAsked, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attributes);
    return ok;
}

} // namespace

void BeginBackgroundFlush(int fd, bool (*flush)(int fd)) {
    if (thread == Thread::NotStarted)
        thread = StartThread() ? Thread::Running : Thread::Refused;
    if (thread == Thread::Refused) {
        deferredFlush = flush;
        deferredFd = fd;
        return;
    }
    begun = true;
    pthread_mutex_lock(&requests.lock);
    requests.flush = flush;
    requests.fd = fd;
    requests.done = false;
    requests.asked = true;
    pthread_cond_broadcast(&requests.changed);
    pthread_mutex_unlock(&requests.lock);
}

bool AwaitBackgroundFlush() {
    if (thread == Thread::Refused) {
        bool (*const flush)(int) = deferredFlush;
        deferredFlush = nullptr;
        return flush != nullptr && flush(deferredFd);
    }
    if (!begun)
        return false;
    begun = false;
    pthread_mutex_lock(&requests.lock);
    while (!requests.done)
        pthread_cond_wait(&requests.changed, &requests.lock);
    const bool flushed = requests.flushed;
    pthread_mutex_unlock(&requests.lock);
    return flushed;
}

} // namespace platform::posix
