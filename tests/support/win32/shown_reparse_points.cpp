// The look that the Win32 sources make at an open handle is replaced by one
// that asks the system, then finds the name the handle was opened by
// (GetFinalPathNameByHandleA) and marks a shown name as a reparse point.
#include "tests/support/win32/shown_reparse_points.h"

#include "platform/win32/file_calls.h"

#include <cstring>
#include <utility>
#include <windows.h>

namespace testing_support {
namespace {

std::vector<std::string> shownNames;
platform::win32::FileInformationCall systemCall = nullptr;
int shown = 0;

bool IsShown(HANDLE file) {
    char path[4 * MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleA(file, path, sizeof path, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= sizeof path)
        return false;
    const char* bare = std::strrchr(path, '\\');
    bare = bare ? bare + 1 : path;
    for (const std::string& name : shownNames)
        if (lstrcmpiA(bare, name.c_str()) == 0)
            return true;
    return false;
}

BOOL WINAPI ShowingReparsePoints(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    const BOOL known = systemCall ? systemCall(file, info) : GetFileInformationByHandle(file, info);
    if (known && IsShown(file)) {
        info->dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        ++shown;
    }
    return known;
}

} // namespace

ShownReparsePoints::ShownReparsePoints(std::vector<std::string> names) {
    shownNames = std::move(names);
    shown = 0;
    systemCall = platform::win32::ReplaceFileInformationCall(ShowingReparsePoints);
}

ShownReparsePoints::~ShownReparsePoints() {
    platform::win32::ReplaceFileInformationCall(systemCall);
    shownNames.clear();
}

int ShownReparsePoints::Shown() const {
    return shown;
}

} // namespace testing_support
