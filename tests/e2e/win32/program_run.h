// Starting a program of the Windows build as a user starts the program
// itself, for the suites that run more than eolmend.exe: one command line,
// quoted so that the program's own split gives back the arguments, the
// standard streams through files.
#pragma once

#include "tests/e2e/system_access.h"

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

// Runs `program` (its path as the build names it, on the Linux side under
// Wine) in the current working folder with exactly these arguments, and
// waits for it to end. Its standard output and error go through files in
// `captureFolder`, outside the working folder.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const std::filesystem::path& captureFolder);

} // namespace e2e
