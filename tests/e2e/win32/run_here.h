// One run of the program in the test's own process, as the fault and
// allocation campaigns run it: for what only a System installed beneath the
// run can show.
#pragma once

#include "platform/platform.h"

#include <string>

namespace e2e {

// Converts the files of the working folder that `pattern` matches, as
// `eolmend PATTERN` does, its file calls made through `files`; gives what
// it wrote to standard error.
std::string RunHere(const char* pattern, platform::System& files);

} // namespace e2e
