// Starting the built program as a child process on POSIX, the one way the
// end-to-end suites and the kill test do it: chosen arguments, standard
// output and error sent to files (or to a pipe no one reads), limits on the
// size of files it writes and on the descriptors it holds, and, for a
// caller that is root, another user to run as.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct ChildSetup {
    std::string outputPath = "/dev/null"; // standard output goes here
    std::string errorPath = "/dev/null";  // standard error goes here...
    bool errorToClosedPipe = false;       // ...or to a pipe whose reader is gone
    std::uint64_t fileSizeLimit = 0;      // bytes; 0 for none
    std::uint64_t openFileLimit = 0;      // descriptors the child may hold; 0 as inherited
    bool asUser = false;                  // run as `user` and `group` (the caller is root)
    uid_t user = 0;
    gid_t group = 0;
    // NAME=VALUE entries that take the place of the inherited ones of that
    // name, or join them.
    std::vector<std::string> environment;
    // Stops with SIGSTOP just before the program starts, as the traced
    // child of its parent (PTRACE_TRACEME), so that a tracer sees every
    // call the program makes.
    bool stopForTracer = false;
};

// Starts `program` (a path, or a name to find on the search path) with
// `arguments` in the current folder, SIGINT, SIGTERM and SIGHUP reaching it
// as they reach a program started from a terminal; gives its process id,
// or -1 when it could not be started.
pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildSetup& setup);

// Waits for the child: its exit status, 128 + the signal that ended it, or
// -1 when it could not be waited for.
int WaitForChild(pid_t child);

} // namespace testing_support
