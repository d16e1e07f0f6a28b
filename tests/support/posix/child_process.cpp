// fork and exec rather than posix_spawn: a file size limit, and the stop a
// tracer waits for, must be set in the child alone, between the two.
#include "tests/support/posix/child_process.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

// The inherited environment with `changes` (NAME=VALUE each) put in:
// made before the fork, as the child may not allocate.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const std::size_t nameLength = equals ? equals - *entry + 1 : std::strlen(*entry);
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || change.compare(0, nameLength, *entry, nameLength) == 0;
        if (!replaced)
            entries.emplace_back(*entry);
    }
    entries.insert(entries.end(), changes.begin(), changes.end());
    return entries;
}

// In the child only, where nothing may allocate: put `path` at `fd`.
bool Redirect(int fd, const char* path) {
    const int opened = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (opened < 0)
        return false;
    if (opened != fd) {
        if (::dup2(opened, fd) < 0)
            return false;
        ::close(opened);
    }
    return true;
}

} // namespace

pid_t StartChild(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildSetup& setup) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> environment = EnvironmentWith(setup.environment);
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (setup.errorToClosedPipe && ::pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        bool ready = Redirect(STDOUT_FILENO, setup.outputPath.c_str());
        if (setup.errorToClosedPipe) {
            ::close(pipeEnds[0]);
            ready = ready && ::dup2(pipeEnds[1], STDERR_FILENO) >= 0;
        } else {
            ready = ready && Redirect(STDERR_FILENO, setup.errorPath.c_str());
        }
        // A test run from a background job inherits SIGINT ignored; the
        // program is to meet interrupts as it would from a terminal.
        sigset_t interrupts;
        ::sigemptyset(&interrupts);
        for (const int interrupt : {SIGINT, SIGTERM, SIGHUP}) {
            ::signal(interrupt, SIG_DFL);
            ::sigaddset(&interrupts, interrupt);
        }
        ::sigprocmask(SIG_UNBLOCK, &interrupts, nullptr);
        if (setup.fileSizeLimit > 0) {
            const rlimit limit{setup.fileSizeLimit, setup.fileSizeLimit};
            ready = ready && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        }
        if (setup.openFileLimit > 0) {
            // Only the standard streams count against the limit, as in a
            // shell that set it.
            for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd)
                ::close(fd);
            const rlimit limit{setup.openFileLimit, setup.openFileLimit};
            ready = ready && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
        }
        if (setup.asUser) {
            ready = ready && ::setgroups(0, nullptr) == 0 && ::setgid(setup.group) == 0 &&
                    ::setuid(setup.user) == 0;
        }
        if (ready && setup.stopForTracer)
            ready = ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && ::raise(SIGSTOP) == 0;
        if (ready)
            ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (setup.errorToClosedPipe) {
        // With the read end closed here too, no process can read the pipe.
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
    }
    return child;
}

int WaitForChild(pid_t child) {
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace testing_support
