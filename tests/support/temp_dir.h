// A fresh folder for one test, made the working folder while the test runs
// (the program resolves bare names against it), and removed afterwards.
// Also small helpers to put bytes into files, read them back, and see what
// a folder holds.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace testing_support {

class ScopedTempDir {
public:
    ScopedTempDir();
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, const std::string& bytes);
// The file's bytes; a missing file reads as "<missing>", so comparisons
// against expected content fail loudly.
std::string ReadBytes(const std::filesystem::path& file);
bool Exists(const std::filesystem::path& file);
// The bytes of the program's copy of the old bytes of `file` (a bare name)
// left in the working folder; "<missing>" when there is none.
std::string JournalBytes(const std::string& file);
// The names of everything in `folder`, files, folders and links alike.
std::set<std::string> NamesIn(const std::filesystem::path& folder);

} // namespace testing_support
