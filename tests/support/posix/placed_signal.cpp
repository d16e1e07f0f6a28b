// One child, stopped by ptrace at the entry and the exit of every system
// call (PTRACE_SYSCALL, with PTRACE_O_TRACESYSGOOD to tell those stops from
// signals). A call's kind is decided at its entry, from its number and
// arguments, and holds until its exit stop. The test's act is done, and
// the signal sent, while the child stands in the stop that was asked for.
// SIGKILL ends it there (at an entry stop the kernel then skips the call);
// any other signal stops it once more as it returns from the call, and is
// passed on to it there, as every signal it gets is.
#include "tests/support/posix/placed_signal.h"

#include "tests/support/posix/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <linux/fs.h>
#include <ostream>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Whether descriptor `fd` of `child` is open on the file at `path` (a
// path without links).
bool IsOpenOn(pid_t child, std::uint64_t fd, const std::string& path) {
    std::error_code error;
    const std::filesystem::path link =
        "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
    return std::filesystem::read_symlink(link, error).string() == path && !error;
}

// The kind of the call `number` with `args`, when it is one a kill can be
// placed at.
std::optional<TracedCall> KindOf(std::uint64_t number, const std::uint64_t* args, pid_t child,
                                 const std::string& file) {
    switch (number) {
    case SYS_copy_file_range:
        return TracedCall::CopyBytes;
    case SYS_ioctl:
        if (args[1] == FICLONE)
            return TracedCall::CopyBytes;
        return std::nullopt;
#ifdef SYS_link
    case SYS_link:
#endif
    case SYS_linkat:
        return TracedCall::Link;
    case SYS_fdatasync:
        return TracedCall::DataFlush;
    case SYS_fsync:
        return TracedCall::FolderFlush;
    case SYS_write:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
        if (IsOpenOn(child, args[0], file))
            return TracedCall::FileWrite;
        return std::nullopt;
#ifdef SYS_rename
    case SYS_rename:
#endif
#ifdef SYS_renameat
    case SYS_renameat:
#endif
    case SYS_renameat2:
        return TracedCall::Rename;
    default:
        return std::nullopt;
    }
}

// The address sanitizer's leak check stops the world through ptrace at the
// end, which a traced process cannot: a traced run goes without it.
std::string OptionsWithoutLeakCheck() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (options ? std::string(options) + ":" : "") +
           "detect_leaks=0";
}

// Waits for `child` to end, and writes down how it did.
void WaitForEnd(pid_t child, TracedRun& run) {
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, 0) != child) {
            run.failure = "the child could not be waited for";
            return;
        }
        if (WIFEXITED(status)) {
            run.exitStatus = WEXITSTATUS(status);
            return;
        }
        if (WIFSIGNALED(status)) {
            run.signaled = true;
            run.signal = WTERMSIG(status);
            return;
        }
    }
}

} // namespace

const char* NameOf(TracedCall call) {
    switch (call) {
    case TracedCall::CopyBytes:
        return "copy bytes";
    case TracedCall::Link:
        return "link";
    case TracedCall::DataFlush:
        return "data flush";
    case TracedCall::FolderFlush:
        return "folder flush";
    case TracedCall::FileWrite:
        return "file write";
    case TracedCall::Rename:
        return "rename";
    }
    return "?";
}

std::string Describe(const CallPlace& place) {
    return std::string(place.edge == CallEdge::Entry ? "as " : "once ") + NameOf(place.call) + " " +
           std::to_string(place.nth) +
           (place.edge == CallEdge::Entry ? " begins" : " has returned");
}

bool TracingAllowed() {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0)
            ::raise(SIGSTOP);
        ::_exit(0);
    }
    if (child < 0)
        return false;
    int status = 0;
    const bool stopped = ::waitpid(child, &status, 0) == child && WIFSTOPPED(status);
    if (stopped)
        ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return stopped;
}

void PrintTo(const CallPlace& place, std::ostream* out) {
    *out << Describe(place);
}

TracedRun RunTraced(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& file, std::optional<CallPlace> place, PlacedSignal signal,
                    ChildSetup setup) {
    TracedRun run;
    std::error_code error;
    const std::string target = std::filesystem::canonical(file, error).string();
    if (error) {
        run.failure = "there is no " + file + " to convert";
        return run;
    }
    setup.stopForTracer = true;
    setup.environment.push_back(OptionsWithoutLeakCheck());
    const pid_t child = StartChild(program, arguments, setup);
    if (child <= 0) {
        run.failure = "the program did not start";
        return run;
    }
    // Ends the child, as the tracing cannot go on.
    const auto giveUp = [&](const char* why) {
        run.failure = why;
        ::kill(child, SIGKILL);
        WaitForEnd(child, run);
        return run;
    };
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) || WSTOPSIG(status) != SIGSTOP)
        return giveUp("the program did not stop for its tracer");
    if (::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                 PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0)
        return giveUp("the program could not be traced");

    // The kind of the counted call the child stands in, from its entry stop
    // to its exit stop.
    bool inCall = false;
    TracedCall kind = TracedCall::CopyBytes;
    int passOn = 0;         // a signal the child is to have
    bool reached = false;   // the placed signal has reached the child
    bool sendAgain = false; // the second one is still to be sent
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, passOn) != 0)
            return giveUp("the child could not be resumed");
        passOn = 0;
        if (::waitpid(child, &status, 0) != child) {
            run.failure = "the child could not be waited for";
            return run;
        }
        if (WIFEXITED(status)) {
            run.exitStatus = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status)) {
            run.signaled = true;
            run.signal = WTERMSIG(status);
            return run;
        }
        if (!WIFSTOPPED(status))
            continue;
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8)))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            passOn = WSTOPSIG(status);
            reached = reached || (run.signalledAt && passOn == signal.signal);
            continue;
        }

        __ptrace_syscall_info info{};
        if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0)
            return giveUp("a system call stop could not be read");
        if (sendAgain && reached) {
            sendAgain = false;
            ::kill(child, signal.signal);
        }
        const bool entry = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entry) {
            const std::optional<TracedCall> counted =
                KindOf(info.entry.nr, info.entry.args, child, target);
            inCall = counted.has_value();
            if (inCall) {
                kind = *counted;
                ++run.calls[static_cast<std::size_t>(kind)];
            }
        }
        if (inCall && place && !run.signalledAt && place->call == kind &&
            place->nth == run.CallsOf(kind) &&
            place->edge == (entry ? CallEdge::Entry : CallEdge::Exit)) {
            if (signal.act)
                signal.act();
            if (signal.signal != 0)
                ::kill(child, signal.signal);
            if (signal.signal == SIGKILL) {
                WaitForEnd(child, run);
                if (run.signaled && run.signal == SIGKILL)
                    run.signalledAt = place;
                return run;
            }
            run.signalledAt = place;
            sendAgain = signal.again && signal.signal != 0;
        }
        if (!entry)
            inCall = false;
    }
}

} // namespace testing_support
