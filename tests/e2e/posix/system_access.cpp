// Running the program and protecting files on POSIX. As root, permission
// bits protect nothing, so the file is also made immutable where the file
// system and the user's rights allow it.
#include "tests/e2e/system_access.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs a program found on the search path, quietly; gives its exit status.
int RunQuietly(std::vector<std::string> command) {
    std::vector<char*> argv;
    for (std::string& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

bool RefusesWriting(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC); // no O_TRUNC: nothing changes
    if (fd < 0)
        return true;
    ::close(fd);
    return false;
}

} // namespace

Outcome RunEolmend(const std::vector<std::string>& arguments, const fs::path& captureFolder) {
    const std::string outPath = (captureFolder / "stdout").string();
    const std::string errPath = (captureFolder / "stderr").string();
    std::string program = EOLMEND_PROGRAM;
    std::vector<std::string> words = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    Outcome outcome;
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child)
        return outcome;
    outcome.started = true;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = testing_support::ReadBytes(outPath);
    outcome.err = testing_support::ReadBytes(errPath);
    return outcome;
}

WriteProtection::WriteProtection(const fs::path& file) : file_(file) {
    ::chmod(file_.c_str(), 0444);
    if (!RefusesWriting(file_))
        immutable_ = RunQuietly({"chattr", "+i", file_.string()}) == 0;
    active_ = RefusesWriting(file_);
}

WriteProtection::~WriteProtection() {
    if (immutable_)
        RunQuietly({"chattr", "-i", file_.string()});
    ::chmod(file_.c_str(), 0644);
}

} // namespace e2e
