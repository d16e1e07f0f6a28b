// Running the program and protecting files on POSIX. As root, permission
// bits protect nothing, so the file is also made immutable where the file
// system and the user's rights allow it.
#include "tests/e2e/system_access.h"

#include "tests/support/posix/child_process.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Runs a program found on the search path, quietly; gives its exit status.
int RunQuietly(const std::vector<std::string>& command) {
    const std::vector<std::string> arguments(command.begin() + 1, command.end());
    return testing_support::WaitForChild(testing_support::StartChild(command[0], arguments, {}));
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
    testing_support::ChildSetup setup;
    setup.outputPath = (captureFolder / "stdout").string();
    setup.errorPath = (captureFolder / "stderr").string();
    const int status = testing_support::WaitForChild(
        testing_support::StartChild(EOLMEND_PROGRAM, arguments, setup));
    Outcome outcome;
    if (status < 0)
        return outcome;
    outcome.started = true;
    outcome.status = status;
    outcome.out = testing_support::ReadBytes(setup.outputPath);
    outcome.err = testing_support::ReadBytes(setup.errorPath);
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

bool WriteNamedFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

std::string ReadNamedFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace e2e
