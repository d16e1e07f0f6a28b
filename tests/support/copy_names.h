// How the program names the copy of a file's old bytes that it makes before
// it rewrites the file, and that a stopped run leaves behind. The suites
// learn the form here and nowhere else, so that a change of it is made in
// this one place.
#pragma once

#include <string>

namespace testing_support {

// Whether `name` is named like the copy of some file.
bool IsCopyName(const std::string& name);

// Whether `name` is named like the copy of the file `file` (a bare name).
bool IsCopyNameOf(const std::string& name, const std::string& file);

} // namespace testing_support
