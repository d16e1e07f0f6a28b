// Reparse points (symbolic links, junctions) shown to the Windows build
// where the file system holds plain files: Wine shows a Unix link to a
// Windows program as the file it leads to, and makes no reparse point of
// its own, so what the program does with one is tried this way. Beneath
// the System that a FaultSystem wraps: the Win32 sources themselves see the
// reparse point, as they would see a link on Windows, wherever they open a
// name.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

// While it lives, every open of one of the bare `names` (in any folder,
// letter case ignored) shows the Win32 sources a reparse point there: the
// name's own attributes carry FILE_ATTRIBUTE_REPARSE_POINT; volume, index
// and links are those of the file that stands there. One at a time.
class ShownReparsePoints {
public:
    explicit ShownReparsePoints(std::vector<std::string> names);
    ~ShownReparsePoints();
    ShownReparsePoints(const ShownReparsePoints&) = delete;
    ShownReparsePoints& operator=(const ShownReparsePoints&) = delete;

    // How many times a look at a name found one of them.
    int Shown() const;
};

} // namespace testing_support
