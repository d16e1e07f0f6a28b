// A signal placed at a system call: the built program runs as a child
// under ptrace, every call it makes that decides where a file's old bytes
// are is counted by kind, and at a chosen one (the Nth of a kind, as it
// begins or once it has returned) the child is sent a signal while it
// stands stopped there. SIGKILL at a call's beginning lands before the
// kernel has done any of it; at its return, after all of it. Another
// signal reaches the program as the call returns, as it would reach a
// program that was not traced. Nothing depends on timing, so a place that
// is met once is met on every run of the same input.
//
// Linux only: it reads each call through PTRACE_GET_SYSCALL_INFO and tells
// a write to the file in hand by the descriptor's link in /proc.
#pragma once

#include "tests/support/posix/child_process.h"

#include <array>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The calls that a signal can be placed at.
enum class TracedCall : std::uint8_t {
    CopyBytes,   // copy_file_range, or the FICLONE ioctl: bytes go into a copy
    Link,        // link, linkat: an unnamed copy is given a name
    DataFlush,   // fdatasync: a file's bytes go to stable storage
    FolderFlush, // fsync: the program flushes a folder with it
    FileWrite,   // write, pwrite64, pwritev, pwritev2 to the file in hand
    Rename,      // rename, renameat, renameat2
};
inline constexpr std::size_t kTracedCallKinds = 6;

const char* NameOf(TracedCall call);

enum class CallEdge : std::uint8_t {
    Entry, // as the call begins: none of it is done
    Exit,  // once it has returned: all of it is done
};

struct CallPlace {
    TracedCall call;
    int nth; // counted from 1 over the calls of that kind
    CallEdge edge;
    bool operator==(const CallPlace&) const = default;
};

std::string Describe(const CallPlace& place);
// For test messages.
void PrintTo(const CallPlace& place, std::ostream* out);

// What is done at the place: `act`, where one is given, while the child
// stands stopped there (another program's change to its files, made at
// that moment of the run), then the signal is sent, where one is.
struct PlacedSignal {
    int signal = SIGKILL; // 0 for none
    // The same signal once more, at the first call the program makes once
    // the first has reached it: a second signal while it acts on the first.
    bool again = false;
    std::function<void()> act;
};

struct TracedRun {
    // Why the run could not be traced; empty when it was.
    std::string failure;
    // Where the signal was sent (or the act done), set only when the tracer
    // found the child stopped at the placed call and sent it there (and,
    // for SIGKILL, the child died of it).
    std::optional<CallPlace> signalledAt;
    // How it ended: the exit status, or the signal that ended it.
    bool signaled = false;
    int signal = 0;
    int exitStatus = -1;
    // How many calls of each kind were begun before it ended.
    std::array<int, kTracedCallKinds> calls{};

    int CallsOf(TracedCall call) const { return calls[static_cast<std::size_t>(call)]; }
};

// Whether this process may trace its children here: a system may forbid it
// (Yama's ptrace_scope 3, a container's seccomp profile); tests that place
// their moments then say so and skip.
bool TracingAllowed();

// Runs `program` with `arguments` in the current folder, as `setup` says,
// to its end, with `signal` sent at `place` where one is given. `file` is
// the path of the file whose writes count as the file in hand's.
TracedRun RunTraced(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& file, std::optional<CallPlace> place,
                    PlacedSignal signal = {}, ChildSetup setup = {});

} // namespace testing_support
