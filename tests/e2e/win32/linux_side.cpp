// A Linux command is started as Wine starts any Unix program that a Windows
// one names, through the shell; Wine gives no handle to wait on such a
// process, so the shell writes its answer under a name of its own and
// gives the answer its name only once it is whole, and the test waits for
// that name to appear: the answer is read whole or not at all.
#include "tests/e2e/win32/linux_side.h"

#include "tests/support/temp_dir.h"

#include <windows.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoAnswer = "<no answer>";
// How long a command may show no answer before the test gives up on it:
// the guard against a command that never ran, not a measure of anything.
constexpr DWORD kGuardMilliseconds = 120'000;
constexpr DWORD kLookEveryMilliseconds = 5;

using UnixNameCall = char*(CDECL*)(LPCWSTR);

UnixNameCall UnixNameOf() {
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const FARPROC call = kernel ? GetProcAddress(kernel, "wine_get_unix_file_name") : nullptr;
    return reinterpret_cast<UnixNameCall>(reinterpret_cast<void (*)()>(call));
}

// The Linux path of `file`, quoted for the shell; empty where Wine does
// not give one.
std::string LinuxPath(const fs::path& file) {
    const UnixNameCall unixName = UnixNameOf();
    if (!unixName)
        return {};
    char* path = unixName(fs::absolute(file).wstring().c_str());
    if (!path)
        return {};
    std::string quoted = std::string("'") + path + "'";
    HeapFree(GetProcessHeap(), 0, path);
    return quoted;
}

// Runs the shell `command` on the Linux side and gives what it printed.
std::string AskLinux(const std::string& command, const fs::path& captureFolder) {
    const fs::path answer = captureFolder / "linux-answer";
    const std::string whole = LinuxPath(answer);
    const std::string part = LinuxPath(captureFolder / "linux-answer.part");
    if (whole.empty() || part.empty())
        return kNoAnswer;
    std::error_code ignored;
    fs::remove(answer, ignored);
    std::string commandLine =
        "sh -c \"(" + command + ") >" + part + " 2>&1; mv " + part + " " + whole + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA("Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return kNoAnswer;
    for (HANDLE handle : {process.hThread, process.hProcess})
        if (handle)
            CloseHandle(handle);
    for (DWORD waited = 0; !testing_support::Exists(answer); waited += kLookEveryMilliseconds) {
        if (waited >= kGuardMilliseconds)
            return kNoAnswer;
        Sleep(kLookEveryMilliseconds);
    }
    std::string printed = testing_support::ReadBytes(answer);
    while (!printed.empty() && printed.back() == '\n')
        printed.pop_back();
    fs::remove(answer, ignored);
    return printed;
}

} // namespace

bool UnderWine() {
    return UnixNameOf() != nullptr;
}

std::string LinuxModeOf(const fs::path& file, const fs::path& captureFolder) {
    const std::string path = LinuxPath(file);
    return path.empty() ? kNoAnswer : AskLinux("stat -c %a " + path, captureFolder);
}

std::string SetLinuxMode(const fs::path& file, const std::string& mode,
                         const fs::path& captureFolder) {
    const std::string path = LinuxPath(file);
    return path.empty()
               ? kNoAnswer
               : AskLinux("chmod " + mode + " " + path + " && stat -c %a " + path, captureFolder);
}

} // namespace e2e
