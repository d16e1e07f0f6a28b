/*
 * Gives a test its own working folder and reads or writes files by bare name in it. The
 * constructor remembers the old working folder before it enters the new one, and the destructor
 * goes back before it deletes. `JournalBytes` searches the current folder, so it depends on that
 * switch being in force.
 */
#include "tests/support/temp_dir.h"

#include "tests/support/copy_names.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace testing_support {
namespace fs = std::filesystem;

namespace {
fs::path UniqueFolder() {
    // Tells apart folders made by one process within the same clock tick.
    static std::atomic<unsigned> serial{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    std::ostringstream name;
    name << "eolmend-test-" << stamp << '-' << serial++;
    return fs::temp_directory_path() / name.str();
}
} // namespace

ScopedTempDir::ScopedTempDir() : previous_(fs::current_path()), path_(UniqueFolder()) {
    fs::create_directories(path_);
    fs::current_path(path_);
}

ScopedTempDir::~ScopedTempDir() {
    std::error_code ignored;
    // Windows does not remove a process's current folder, so leave it first. The error codes keep
    // the destructor from throwing.
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    // Binary mode keeps Windows from turning "\n" into "\r\n".
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadBytes(const fs::path& file) {
    // Some files are large and read many times: one read of their length.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return "<missing>";
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Drops the zero filling if fewer bytes arrived than the length promised.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

bool Exists(const fs::path& file) {
    std::error_code ignored;
    return fs::exists(file, ignored);
}

std::string JournalBytes(const std::string& file) {
    // Iteration order is unspecified, so with several matching copies either may be returned.
    for (const auto& entry : fs::directory_iterator(".")) {
        if (IsCopyNameOf(entry.path().filename().string(), file))
            return ReadBytes(entry.path());
    }
    return "<missing>";
}

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace testing_support
