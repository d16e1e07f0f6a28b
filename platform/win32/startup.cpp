// The process on Windows: its command line and code page, and what its file
// names are. The program splits the command line itself, with the lead
// bytes of the ANSI code page, rather than take the C library's split: the
// run's argument rules depend on that split. Names that differ only in
// letter case name one file.
#include "platform/path_rules.h"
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

PathStyle NativePathStyle() {
    return PathStyle::Windows;
}

// A process's handles are bounded only by its memory.
std::int32_t OpenFileLimit() {
    return 0x7FFFFFFF;
}

bool NamesAreCaseSensitive() {
    return false;
}

namespace {

// Set by the first Ctrl+C, Ctrl+Break or closing of the console; read by
// the run between pieces.
volatile LONG interrupted = 0;

BOOL WINAPI NoteInterrupt(DWORD event) {
    InterlockedExchange(&interrupted, 1);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The console is going away, and the process with it once this
    // returns: wait while the run finishes or gives back the file in hand
    // and ends the process itself.
    Sleep(INFINITE);
    return TRUE;
}

} // namespace

// No signal ends a Windows process on a failed write.
void PrepareProcess() {
    SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

bool InterruptRequested() {
    return interrupted != 0;
}

void EndIfInterrupted() {
    if (interrupted != 1)
        return;
    // What a console program stopped by Ctrl+C ends with.
    ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

void RequestInterruptForTest(bool requested) {
    interrupted = requested ? 2 : 0;
}

} // namespace platform
