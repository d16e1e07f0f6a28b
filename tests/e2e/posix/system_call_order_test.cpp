// The built program under strace: for each file, the copy of its old bytes
// is on stable storage with its name (the copy flushed and its folder after
// the name, or the whole volume) before the first write to the file, and
// the file is on stable storage before the copy takes the backup's name.
// Runs over one file and over several, where the program works in batches.
// (A leak checker cannot work under a tracer: the sanitized build's is
// turned off for the traced run.)
#include "tests/support/posix/child_process.h"
#include "tests/support/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// One traced call, with the names its descriptor stood for when it was made.
struct Call {
    std::string name;   // the system call
    std::string target; // the file, "copy of" a file, "folder", or a path
    std::string to;     // where a link or rename put it
};

// Reads strace's log: descriptors are followed from their opening to their
// closing, so each call names what it worked on.
std::vector<Call> ReadTrace(const std::string& log) {
    std::ifstream in(log);
    const std::regex open(
        R"re(^(?:\d+ +)?openat\((?:AT_FDCWD|\d+), "([^"]*)", ([A-Z_|]+).*\) = (\d+))re");
    const std::regex link(R"re(^(?:\d+ +)?linkat\((\d+), "", (?:AT_FDCWD|\d+), "([^"]*)")re");
    const std::regex onDescriptor(
        R"re(^(?:\d+ +)?(fdatasync|fsync|syncfs|pwrite64|close)\((\d+))re");
    const std::regex rename(
        R"re(^(?:\d+ +)?rename(?:at2?)?\((?:(?:AT_FDCWD|\d+), )?"([^"]*)", (?:(?:AT_FDCWD|\d+), )?"([^"]*)")re");
    std::map<std::string, std::string> descriptors;
    std::vector<Call> calls;
    std::string line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_search(line, m, open)) {
            const std::string flags = m[2];
            if (flags.find("O_TMPFILE") != std::string::npos)
                descriptors[m[3]] = "new copy";
            else if (flags.find("O_DIRECTORY") != std::string::npos)
                descriptors[m[3]] = "folder";
            else
                descriptors[m[3]] = m[1];
        } else if (std::regex_search(line, m, link)) {
            calls.push_back({"link", descriptors[m[1]], m[2]});
            descriptors[m[1]] = "copy " + std::string(m[2]);
        } else if (std::regex_search(line, m, onDescriptor)) {
            calls.push_back({m[1], descriptors[m[2]], ""});
            if (m[1] == "close")
                descriptors.erase(m[2]);
        } else if (std::regex_search(line, m, rename)) {
            calls.push_back({"rename", m[1], m[2]});
        }
    }
    return calls;
}

std::size_t Find(const std::vector<Call>& calls, std::size_t from, const std::string& name,
                 const std::string& target) {
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].name == name && calls[i].target == target)
            return i;
    return calls.size();
}

std::size_t FindSync(const std::vector<Call>& calls, std::size_t from) {
    for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].name == "syncfs")
            return i;
    return calls.size();
}

TEST(SystemCallOrder, EachCopyIsOnDiskBeforeItsFileIsWrittenAndTheFileBeforeTheBackupIsNamed) {
    if (testing_support::WaitForChild(
            testing_support::StartChild("strace", {"-o", "/dev/null", "true"}, {})) != 0)
        GTEST_SKIP() << "no strace here (the test command installs it)";
    for (const int files : {1, 5}) {
        SCOPED_TRACE(std::to_string(files) + " files");
        ScopedTempDir capture;
        const std::string log = (capture.path() / "trace").string();
        ScopedTempDir dir;
        std::vector<std::string> names;
        for (int i = 0; i < files; ++i) {
            names.push_back("f" + std::to_string(i) + ".txt");
            WriteBytes(names.back(), std::string(3000, 'x') + "\n" + std::string(3000, 'y') + "\n");
        }
        const int status = testing_support::WaitForChild(testing_support::StartChild(
            "strace",
            {"-f", "-o", log, "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
             "trace=openat,close,linkat,fdatasync,fsync,syncfs,pwrite64,rename,"
             "renameat,renameat2",
             EOLMEND_PROGRAM, "*.txt"},
            {}));
        ASSERT_EQ(status, 0);
        const std::vector<Call> calls = ReadTrace(log);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const std::string stem = name.substr(0, name.size() - 3);
            const std::size_t write = Find(calls, 0, "pwrite64", name);
            ASSERT_LT(write, calls.size()) << "the file was never written";
            std::size_t linked = calls.size();
            std::string copyName;
            for (std::size_t i = 0; i < write; ++i) {
                if (calls[i].name == "link" && calls[i].to.starts_with(name + ".~")) {
                    linked = i;
                    copyName = calls[i].to;
                }
            }
            ASSERT_LT(linked, write) << "no copy was named before the file was written";
            const std::size_t copyFlushed = Find(calls, linked, "fdatasync", "copy " + copyName);
            const bool each =
                copyFlushed < write && Find(calls, copyFlushed, "fsync", "folder") < write;
            EXPECT_TRUE(each || FindSync(calls, linked) < write)
                << "written over before its copy and its name were on disk";
            std::size_t lastWrite = write;
            for (std::size_t i = write; i < calls.size(); ++i)
                if (calls[i].name == "pwrite64" && calls[i].target == name)
                    lastWrite = i;
            const std::size_t named = Find(calls, lastWrite, "rename", copyName);
            ASSERT_LT(named, calls.size()) << "the copy never became the backup";
            EXPECT_EQ(calls[named].to, stem + "BAK");
            EXPECT_TRUE(Find(calls, lastWrite, "fdatasync", name) < named ||
                        FindSync(calls, lastWrite) < named)
                << "the backup was named before the file was on disk";
        }
    }
}

} // namespace
