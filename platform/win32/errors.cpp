// Each Win32 code that a file operation can leave is sorted into the class
// whose text a user of the program would expect; the rest are "other".
#include "platform/win32/errors.h"

#include <windows.h>

namespace platform {
namespace {

Errc ClassOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return Errc::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CANNOT_MAKE:
    case ERROR_FAIL_I24:
    case ERROR_DRIVE_LOCKED:
    case ERROR_SEEK_ON_DEVICE:
    case ERROR_NOT_LOCKED:
    case ERROR_LOCK_FAILED:
        return Errc::AccessDenied;
    case ERROR_TOO_MANY_OPEN_FILES:
        return Errc::TooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Errc::NoSpace;
    default:
        // Write protection, sharing and lock violations and the other
        // failures of a held or protected medium.
        if (code >= ERROR_WRITE_PROTECT && code <= ERROR_SHARING_BUFFER_EXCEEDED)
            return Errc::AccessDenied;
        return code == ERROR_SUCCESS ? Errc::Unknown : Errc::Other;
    }
}

} // namespace

Status StatusFromWin32Error(std::uint32_t code) {
    return {ClassOf(code)};
}

Status LastWin32Error() {
    return StatusFromWin32Error(GetLastError());
}

} // namespace platform
