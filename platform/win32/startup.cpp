// Command line and names on Windows. The program splits the command line
// itself, with the lead bytes of the ANSI code page, rather than take the C
// library's split: the run's argument rules depend on that split. Names that
// differ only in letter case name one file.
#include "platform/platform.h"

#include <windows.h>

namespace platform {
namespace {

LeadBytes ReadAnsiLeadBytes() {
    LeadBytes leadBytes;
    CPINFO info;
    if (!GetCPInfo(GetACP(), &info))
        return leadBytes;
    // Pairs of first and last lead byte, ended by a pair of zeros.
    for (int i = 0; i + 1 < MAX_LEADBYTES; i += 2) {
        const BYTE first = info.LeadByte[i];
        const BYTE last = info.LeadByte[i + 1];
        if (first == 0 && last == 0)
            break;
        leadBytes.Mark({first, last});
    }
    return leadBytes;
}

} // namespace

const char* RawCommandLine() {
    return GetCommandLineA();
}

// Taken on the first call, which main makes before anything else, and kept
// for the whole run.
const LeadBytes& AnsiLeadBytes() {
    static const LeadBytes leadBytes = ReadAnsiLeadBytes();
    return leadBytes;
}

bool NamesAreCaseSensitive() {
    return false;
}

} // namespace platform
