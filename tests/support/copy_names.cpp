// Today's form: the file's whole bare name, then ".~" and two digits;
// notes.txt's copy is notes.txt.~00 (or .~01 and on where that is taken).
// Files of one base name, as notes.c and notes.txt, have copies of their
// own. (A name too long to take ".~NN" is cut and hashed: the suites use
// no such names.)
#include "tests/support/copy_names.h"

#include <cctype>

namespace testing_support {
namespace {

constexpr std::size_t kMarkAndDigits = 3; // "~NN"

bool EndsInMarkAndDigits(const std::string& name, std::size_t stemLength) {
    return name.size() == stemLength + kMarkAndDigits && name[stemLength] == '~' &&
           std::isdigit(static_cast<unsigned char>(name[stemLength + 1])) &&
           std::isdigit(static_cast<unsigned char>(name[stemLength + 2]));
}

// What a copy's name of `file` begins with: the whole name and its dot.
std::string StemOf(const std::string& file) {
    return file + ".";
}

} // namespace

bool IsCopyName(const std::string& name) {
    return name.size() >= 1 + kMarkAndDigits && name[name.size() - kMarkAndDigits - 1] == '.' &&
           EndsInMarkAndDigits(name, name.size() - kMarkAndDigits);
}

bool IsCopyNameOf(const std::string& name, const std::string& file) {
    const std::string stem = StemOf(file);
    return name.starts_with(stem) && EndsInMarkAndDigits(name, stem.size());
}

} // namespace testing_support
