// The guard polls the child rather than waiting on it, so that a run that
// never ends is killed instead of holding the suite. It reads the child's
// signs of work in /proc: the bytes and calls of its reads and writes, the
// times it gave up or lost the processor, the processor time it took, and
// whether it waits on the disk; a run that does any of these is at work,
// however slow a loaded machine makes it. The tmpfs is detached
// lazily at the end, so that a file still open in it cannot keep it up.
#include "tests/support/posix/hostile_support.h"

#include "tests/support/copy_names.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <pwd.h>
#include <sstream>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace hostile {

// The two forms are built side by side, each sized exactly beforehand: 3 lines of "ab" make 9
// bytes in `lf` and 12 in `crLf`. A count of 0 gives two empty texts.
Text Lines(std::size_t count, const std::string& line) {
    Text text;
    text.lf.reserve(count * (line.size() + 1));
    text.crLf.reserve(count * (line.size() + 2));
    for (std::size_t i = 0; i < count; ++i) {
        text.lf += line;
        text.lf += '\n';
        text.crLf += line;
        text.crLf += "\r\n";
    }
    return text;
}

// The set puts the names in sorted order, so two looks at one folder compare equal whatever order
// the file system lists them in. Subfolders are named but not entered, and a folder that cannot be
// opened throws.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::vector<std::string> TemporaryCopiesIn(const fs::path& folder) {
    std::vector<std::string> copies;
    for (const std::string& name : NamesIn(folder)) {
        if (testing_support::IsCopyName(name))
            copies.push_back(name);
    }
    return copies;
}

std::string BackupOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // Only the last dot counts: "a.b.txt" gives "a.b.BAK", "notes" gives "notes.BAK" and
    // ".profile" gives ".BAK". A path would go wrong here, since a dot in a folder's name could be
    // the one that is found.
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".BAK";
}

std::string Describe(const Ending& ending) {
    if (ending.hung)
        return "still running, with no sign of work for " + std::to_string(kHangGuard.count()) +
               " s";
    if (ending.signaled)
        return std::string("ended by signal ") + std::to_string(ending.signal) + " (" +
               strsignal(ending.signal) + ")";
    // An ending left at its defaults also comes here and reads "exited with status -1", which is
    // how a child that could not be started or waited for shows up.
    return "exited with status " + std::to_string(ending.exitStatus);
}

namespace {

Ending EndingOf(int status) {
    Ending ending;
    if (WIFSIGNALED(status)) {
        ending.signaled = true;
        ending.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        ending.exitStatus = WEXITSTATUS(status);
    }
    return ending;
}

// The whole of a file in /proc, or empty.
std::string ProcFile(pid_t child, const char* name) {
    std::ifstream in("/proc/" + std::to_string(child) + "/" + name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SignsOfWork {
    std::string counts;  // its I/O counts, context switches and processor time
    bool onDisk = false; // waiting on the disk: at work, the disk is what is slow
};

SignsOfWork SignsOfWorkOf(pid_t child) {
    const std::string stat = ProcFile(child, "stat");
    // The name stands in parentheses and may itself hold spaces or a ')', so the last one is
    // sought: in "42 (a) b) S 1" the state is still read as S. A file that could not be read has
    // none, and gives empty signs.
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    // After the name: state, then 10 fields, then utime and stime.
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string state, field, userTime, systemTime;
    fields >> state;
    for (int i = 0; i < 10; ++i)
        fields >> field;
    fields >> userTime >> systemTime;
    std::string switches;
    std::istringstream status(ProcFile(child, "status"));
    // Two lines match, the voluntary and the nonvoluntary switches, and both are kept.
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches") != std::string::npos)
            switches += line + ";";
    // The counts are only ever compared for equality, so they stay text. If "io" may not be read,
    // that part is empty and the switches and times still tell.
    return {ProcFile(child, "io") + switches + userTime + "/" + systemTime, state == "D"};
}

} // namespace

// The limit is on silence, not on the whole run: with 30 s, a child whose counts last changed at
// second 50 is killed near second 80.
Ending WaitAtMost(pid_t child, std::chrono::seconds limit) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + limit;
    // Starts empty, so the first reading that holds anything counts as work. If /proc gives
    // nothing, the counts stay equal and this becomes a plain time limit.
    std::string lastCounts;
    auto nextLook = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t got = ::waitpid(child, &status, WNOHANG);
        if (got == child)
            return EndingOf(status);
        // An interrupted wait goes on with the loop; any other error, such as the child being
        // already reaped, gives the default ending with status -1.
        if (got < 0 && errno != EINTR)
            return {};
        // The end of the child is asked for about every millisecond, but its files in /proc are
        // read only every 100 ms, as that costs more.
        if (Clock::now() >= nextLook) {
            nextLook = Clock::now() + std::chrono::milliseconds(100);
            SignsOfWork signs = SignsOfWorkOf(child);
            if (signs.onDisk || signs.counts != lastCounts) {
                lastCounts = std::move(signs.counts);
                deadline = Clock::now() + limit;
            }
        }
        if (Clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            Ending ending;
            ending.hung = true;
            return ending;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool HasEnded(pid_t child) {
    siginfo_t info{};
    // WNOWAIT leaves the child to be reaped, so WaitAtMost can still collect its ending
    // afterwards. With WNOHANG the call also succeeds when nothing has ended; `si_pid` is then 0,
    // hence the second test.
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == child;
}

pid_t StartEolmend(const std::vector<std::string>& arguments, const std::string& errorPath,
                   testing_support::ChildSetup setup) {
    setup.errorPath = errorPath;
    return testing_support::StartChild(EOLMEND_PROGRAM, arguments, setup);
}

testing_support::TracedRun TraceEolmend(const std::vector<std::string>& arguments,
                                        const std::string& file,
                                        std::optional<testing_support::CallPlace> place,
                                        testing_support::PlacedSignal signal,
                                        testing_support::ChildSetup setup) {
    return testing_support::RunTraced(EOLMEND_PROGRAM, arguments, file, place, signal, setup);
}

RunResult RunEolmend(const std::vector<std::string>& arguments, const fs::path& captureFolder,
                     testing_support::ChildSetup setup) {
    const std::string errorPath = (captureFolder / "stderr").string();
    RunResult result;
    const pid_t child = StartEolmend(arguments, errorPath, setup);
    if (child < 0)
        return result;
    // The error file is read only after this wait, once the program can write no more to it.
    result.ending = WaitAtMost(child);
    result.err = testing_support::ReadBytes(errorPath);
    return result;
}

std::optional<User> UserNamed(const std::string& name, const fs::path& captureFolder) {
    if (!::getpwnam(name.c_str()))
        RunTool({"useradd", "--system", "--no-create-home", "--user-group", "--shell",
                 "/usr/sbin/nologin", name},
                captureFolder);
    // The second lookup decides, not the status of useradd. The ids are copied out at once,
    // because the entry lies in storage that the next lookup may overwrite.
    const passwd* entry = ::getpwnam(name.c_str());
    if (!entry)
        return std::nullopt;
    return User{name, entry->pw_uid, entry->pw_gid};
}

testing_support::ChildSetup SetupAs(const User* user) {
    testing_support::ChildSetup setup;
    if (user) {
        setup.asUser = true;
        setup.user = user->uid;
        setup.group = user->gid;
    }
    return setup;
}

int RunTool(const std::vector<std::string>& command, const fs::path& captureFolder,
            const User* user, std::string* out) {
    testing_support::ChildSetup setup = SetupAs(user);
    setup.outputPath = (captureFolder / "tool-output").string();
    setup.errorPath = (captureFolder / "tool-error").string();
    // `command` must hold at least the program's name; the rest become its arguments.
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    const int status =
        testing_support::WaitForChild(testing_support::StartChild(command[0], arguments, setup));
    if (out)
        *out = testing_support::ReadBytes(setup.outputPath);
    return status;
}

// A refused mount does not throw: `mounted_` stays false and `whyNot_` tells the step that failed.
// The path is made absolute so that the destructor finds it even after a change of the current
// folder.
DiskMount::DiskMount(const fs::path& where, std::size_t bytes, const std::string& type)
    : where_(fs::absolute(where)) {
    std::error_code made;
    fs::create_directory(where_, made);
    if (made) {
        whyNot_ = "cannot make " + where_.string() + ": " + made.message();
        return;
    }
    if (type == "tmpfs") {
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            whyNot_ = std::string("mount -t tmpfs refused: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        return;
    }
    // Set before the image is made, so that the destructor also removes one left by a failed mkfs
    // or mount.
    image_ = where_.string() + ".img";
    const std::string quiet = " >/dev/null 2>&1";
    // The shell runs this, so the path may hold spaces but no single quote. truncate makes a
    // sparse file, which takes up disk space only as it is written.
    const std::string make = "truncate -s " + std::to_string(bytes) + " '" + image_.string() +
                             "' && mkfs." + type + (type == "ext4" ? " -q -F '" : " '") +
                             image_.string() + "'" + quiet;
    if (std::system(make.c_str()) != 0) {
        whyNot_ = "mkfs." + type + " could not make the image";
        return;
    }
    const std::string mount = (type == "vfat" ? "fusefat -o rw+ '" : "mount -o loop '") +
                              image_.string() + "' '" + where_.string() + "'" + quiet;
    if (std::system(mount.c_str()) != 0) {
        whyNot_ = "the " + type + " image could not be mounted";
        return;
    }
    mounted_ = true;
}

// The unmount comes first, since a folder that is still a mount point cannot be removed.
DiskMount::~DiskMount() {
    if (mounted_)
        ::umount2(where_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove(where_, ignored);
    if (!image_.empty())
        fs::remove(image_, ignored);
}

OpenWatch::OpenWatch(const fs::path& file) {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ >= 0)
        watch_ = ::inotify_add_watch(inotify_, file.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
    if (inotify_ >= 0)
        ::close(inotify_);
}

// The watch stands from construction, so an open made before this call is queued and not missed.
// The read takes all the events that fit, so several opens may answer a single wait.
bool OpenWatch::WaitForOpen(std::chrono::milliseconds limit) {
    if (!watching())
        return false;
    pollfd ready{inotify_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    alignas(inotify_event) char events[4096];
    return ::read(inotify_, events, sizeof events) > 0;
}

// The pipe makes the constructor wait until the child has the lock or has failed. If another
// process holds the lock, flock blocks, and the constructor with it.
LockHolder::LockHolder(const char* file, std::optional<uid_t> asUser, gid_t asGroup) {
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    holder_ = ::fork();
    if (holder_ == 0) {
        ::close(ready[0]);
        // The group is changed first, as after setuid the child would no longer have the right to.
        if (asUser && (::setgid(asGroup) != 0 || ::setuid(*asUser) != 0))
            ::_exit(1);
        const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
        if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(ready[1], "L", 1) == 1) {
            for (;;)
                ::pause();
        }
        ::_exit(1);
    }
    ::close(ready[1]);
    char said = 0;
    // The parent has closed its own writing end, so a child that exits without the lock ends the
    // read with 0 bytes and `held_` stays false.
    held_ = holder_ > 0 && ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
}

LockHolder::~LockHolder() {
    // Without this test, a `holder_` of -1 would make kill signal every process it may reach. The
    // wait that follows the kill means the holder is gone, and its lock with it, when the
    // destructor returns.
    if (holder_ > 0) {
        ::kill(holder_, SIGKILL);
        ::waitpid(holder_, nullptr, 0);
    }
}

} // namespace hostile
