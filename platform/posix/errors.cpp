// Each errno the file operations can leave is sorted into the class whose
// text a user of the program would expect; the rest are "other".
#include "platform/posix/errors.h"

#include <cerrno>

namespace platform {
namespace {

Errc ClassOf(int number) {
    switch (number) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return Errc::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EISDIR:
    case EBUSY:
        return Errc::AccessDenied;
    case EMFILE:
    case ENFILE:
        return Errc::TooManyOpenFiles;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Errc::NoSpace;
    case EEXIST:
        return Errc::Exists;
    default:
        // A failure that left no number has nothing to name it by.
        return number > 0 ? Errc::Other : Errc::Unknown;
    }
}

} // namespace

Status StatusFromErrno(int number) {
    return {ClassOf(number)};
}

} // namespace platform
