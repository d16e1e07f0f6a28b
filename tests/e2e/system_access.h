// What the end-to-end tests need of the system beyond the standard library:
// running the built program as a user would, and a file that the program
// is not allowed to write. One source per system, like the program's own
// platform layer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

struct Outcome {
    bool started = false;
    int status = -1;
    std::string out; // standard output, byte for byte
    std::string err; // standard error, byte for byte
};

// Runs the built eolmend in the current working folder with exactly these
// arguments (on Windows, a command line that splits back into them). Its
// standard output and error go through files in `captureFolder`, which must
// lie outside the working folder so that no pattern can match them.
Outcome RunEolmend(const std::vector<std::string>& arguments,
                   const std::filesystem::path& captureFolder);

// Writes and reads a file whose name is given in the system's ANSI code
// page, as the program's own names are (on Windows, through the ANSI
// calls). ReadNamedFile gives "<missing>" for a file that is not there.
bool WriteNamedFile(const std::string& name, const std::string& bytes);
std::string ReadNamedFile(const std::string& name);

// Keeps a file from being written while the object lives, in the strongest
// way the system offers the tests' user: read-only, immutable, or (on
// Windows) held open by this process without sharing write access.
class WriteProtection {
public:
    explicit WriteProtection(const std::filesystem::path& file);
    ~WriteProtection();
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    // Whether the file really refuses to be opened for writing now.
    bool active() const { return active_; }

private:
    std::filesystem::path file_;
    bool active_ = false;
    bool immutable_ = false;
    [[maybe_unused]] std::intptr_t held_ = -1; // a handle kept open on Windows only
};

} // namespace e2e
