// What the end-to-end suites of unlucky and hostile users share on POSIX:
// texts with their converted form, the built program started and waited
// for with a guard against a run that never ends, the users of a stage
// run as root and the tools it runs as them, a small file system of the
// test's own, a watch that tells when the program opens a file, and a
// look at the folder for copies a run left behind.
#pragma once

#include "tests/support/posix/child_process.h"
#include "tests/support/posix/placed_signal.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace hostile {

namespace fs = std::filesystem;

// A file's text before and after a conversion.
struct Text {
    std::string lf;
    std::string crLf;
};

// `count` lines, each `line` and an LF (CR LF once converted). `line`
// holds no CR, LF or Ctrl-Z.
Text Lines(std::size_t count, const std::string& line);

// A file of a run, with the text it is given before the run.
struct NamedText {
    std::string name;
    Text text;
};

// The names of the entries in `folder`.
std::set<std::string> NamesIn(const fs::path& folder);

// The names in `folder` that are named like the program's temporary copies.
std::vector<std::string> TemporaryCopiesIn(const fs::path& folder);

// The name of the backup of the bare `name`: without its extension, plus ".BAK".
std::string BackupOf(const std::string& name);

// How a child process ended.
struct Ending {
    bool hung = false;     // no sign of work for the guard's time: killed then
    bool signaled = false; // ended by a signal...
    int signal = 0;        // ...this one
    int exitStatus = -1;   // else its exit status
};
std::string Describe(const Ending& ending);

// Longer than any run of these suites goes without reading, writing, being
// switched in or out, taking processor time or waiting on the disk.
inline constexpr std::chrono::seconds kHangGuard{30};

// Waits for `child` while it shows signs of work; one that shows none for
// `limit` is killed and reaped, and the ending says that it hung. How long
// a working run takes on a loaded machine does not decide the outcome.
Ending WaitAtMost(pid_t child, std::chrono::seconds limit = kHangGuard);

// Whether `child` has ended (and is not yet reaped).
bool HasEnded(pid_t child);

// Starts the built eolmend in the current folder, its standard error going
// to `errorPath` unless `setup` says otherwise.
pid_t StartEolmend(const std::vector<std::string>& arguments, const std::string& errorPath,
                   testing_support::ChildSetup setup = {});

// Runs the built eolmend in the current folder under a tracer, with a
// signal placed at one of its calls; `file` is the one whose writes count.
testing_support::TracedRun TraceEolmend(const std::vector<std::string>& arguments,
                                        const std::string& file,
                                        std::optional<testing_support::CallPlace> place,
                                        testing_support::PlacedSignal signal,
                                        testing_support::ChildSetup setup = {});

struct RunResult {
    Ending ending;
    std::string err; // standard error, byte for byte
};
// Runs the built eolmend to its end (or the hang guard's).
RunResult RunEolmend(const std::vector<std::string>& arguments, const fs::path& captureFolder,
                     testing_support::ChildSetup setup = {});

// A user of a stage run as root.
struct User {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The user `name`, made (with a group of its own) where there is none;
// none where useradd could not make it.
std::optional<User> UserNamed(const std::string& name, const fs::path& captureFolder);

// The setup of a child that runs as `user`, or as root for none.
testing_support::ChildSetup SetupAs(const User* user);

// Runs a program found on the search path, its output to `captureFolder`,
// as root or as `user`; gives its exit status (127 when it is not there)
// and keeps its standard output in `out`.
int RunTool(const std::vector<std::string>& command, const fs::path& captureFolder,
            const User* user = nullptr, std::string* out = nullptr);

// A file system of `type` and `bytes` mounted on the new folder `where`
// while the object lives: a tmpfs (a disk that fills up for real), or
// "ext4" or "vfat" (through the FUSE FAT driver) made in an image beside
// `where`. Needs root, or a system that lets the user mount, and the
// type's tools.
class DiskMount {
public:
    DiskMount(const fs::path& where, std::size_t bytes, const std::string& type = "tmpfs");
    ~DiskMount();
    DiskMount(const DiskMount&) = delete;
    DiskMount& operator=(const DiskMount&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    fs::path where_;
    fs::path image_; // empty for a tmpfs
    bool mounted_ = false;
    std::string whyNot_;
};

// Tells when some process opens one file: an inotify watch on it.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& file);
    ~OpenWatch();
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool watching() const { return watch_ >= 0; }
    // Waits until the file is opened, at most `limit`; false when it was not.
    bool WaitForOpen(std::chrono::milliseconds limit);

private:
    int inotify_ = -1;
    int watch_ = -1;
};

// A process of its own that holds an exclusive flock on `file` until the
// object ends it, as `flock FILE sleep 30` would; run as the user `asUser`
// with the group `asGroup` where they are given (the caller is then root).
class LockHolder {
public:
    explicit LockHolder(const char* file, std::optional<uid_t> asUser = std::nullopt,
                        gid_t asGroup = 0);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }

private:
    pid_t holder_ = -1;
    bool held_ = false;
};

} // namespace hostile
