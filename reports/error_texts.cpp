#include "reports/error_texts.h"

const char* ErrorText(platform::Errc error, FailedCall call) {
    using platform::Errc;
    switch (error) {
    case Errc::NotFound:
        return "No such file or directory";
    case Errc::AccessDenied:
        // A write refused for want of access finds its file unusable for
        // writing, which users have always been told as a bad descriptor.
        return call == FailedCall::Write ? "Bad file descriptor" : "Permission denied";
    case Errc::TooManyOpenFiles:
        return "Too many open files";
    case Errc::NoSpace:
        return "No space left on device";
    case Errc::NoMemory:
        return "Not enough space";
    case Errc::Exists:
    case Errc::Other:
        return "Invalid argument";
    case Errc::None:
    case Errc::Unknown:
        break;
    }
    return "Unknown error";
}
