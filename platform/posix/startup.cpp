// The process on POSIX: its command line and code page, its signals, and
// what its file names are. An interrupt only raises a flag that the run
// reads between pieces; the signal's own default action ends the process
// once the file in hand is whole. The system hands the program its arguments
// already split, and file names are plain bytes with no ANSI code page: no
// byte begins a two-byte character, and letter case makes names differ.
#include "platform/path_rules.h"
#include "platform/platform.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

const char* RawCommandLine() {
    return nullptr;
}

const LeadBytes& AnsiLeadBytes() {
    static constexpr LeadBytes none;
    return none;
}

PathStyle NativePathStyle() {
    return PathStyle::Posix;
}

std::int32_t OpenFileLimit() {
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur > 0x7FFFFFFF)
        return 0x7FFFFFFF;
    return static_cast<std::int32_t>(limit.rlim_cur);
}

bool NamesAreCaseSensitive() {
    return true;
}

namespace {

// The first interrupt's signal; 0 while none came. Later ones change
// nothing.
volatile std::sig_atomic_t interruptSignal = 0;

void NoteInterrupt(int signal) {
    if (interruptSignal == 0)
        interruptSignal = signal;
}

} // namespace

void PrepareProcess() {
    // The soft limit of open files is a default for programs that pass
    // descriptors to select(), which this one never does: up to the hard
    // limit, each file of a batch holds itself and its copy.
    struct rlimit openFiles;
    if (::getrlimit(RLIMIT_NOFILE, &openFiles) == 0 && openFiles.rlim_cur < openFiles.rlim_max) {
        openFiles.rlim_cur = openFiles.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &openFiles);
    }
    // A report to a closed pipe is simply lost, and a write past the file
    // size limit fails and is reported: neither may end the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    // SIGQUIT stays the user's way to stop at once.
    struct sigaction interrupt = {};
    interrupt.sa_handler = NoteInterrupt;
    interrupt.sa_flags = SA_RESTART;
    sigemptyset(&interrupt.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal that the caller chose to ignore (nohup) stays ignored.
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &interrupt, nullptr);
    }
}

bool InterruptRequested() {
    return interruptSignal != 0;
}

void EndIfInterrupted() {
    const int signal = interruptSignal;
    // A test's request has no signal to raise.
    if (signal <= 0)
        return;
    std::signal(signal, SIG_DFL);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    ::raise(signal);
    // Only a signal whose default is to be ignored comes back here.
    ::_exit(128 + signal);
}

void RequestInterruptForTest(bool requested) {
    interruptSignal = requested ? -1 : 0;
}

} // namespace platform
