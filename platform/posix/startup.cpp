// The process on POSIX: its command line and code page, its signals, and
// what its file names are. The system hands the program its arguments
// already split, and file names are plain bytes with no ANSI code page: no
// byte begins a two-byte character, and letter case makes names differ.
#include "platform/path_rules.h"
#include "platform/platform.h"

#include <csignal>

namespace platform {

const char* RawCommandLine() {
    return nullptr;
}

const LeadBytes& AnsiLeadBytes() {
    static constexpr LeadBytes none;
    return none;
}

PathStyle NativePathStyle() {
    return PathStyle::Posix;
}

bool NamesAreCaseSensitive() {
    return true;
}

void PrepareProcess() {
    // A report to a closed pipe is simply lost, and a write past the file
    // size limit fails and is reported: neither may end the run.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace platform
