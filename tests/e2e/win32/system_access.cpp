// Running the program and protecting files on Windows. The program gets one
// command line, quoted so that its own split gives back the arguments; the
// tests run under Wine, where the built program's Linux path is reached
// through drive Z:. As root under Wine the read-only attribute protects
// nothing, so a file is then held open without sharing write access, which
// the system refuses to let another process open for writing.
#include "tests/e2e/system_access.h"

#include "platform/platform.h"
#include "tests/e2e/win32/program_run.h"
#include "tests/support/temp_dir.h"

#include <windows.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Only a path from the root gets the drive: "/build/eolmend" becomes "Z:\build\eolmend", while
// "build/eolmend" just has its slashes turned. An empty path stays empty.
std::string WindowsPath(std::string path) {
    if (!path.empty() && path[0] == '/')
        path.insert(0, "Z:");
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Quotes an argument for the program's split: backslashes are doubled only
// where a double quote follows them, and two-byte characters go over whole.
std::string Quoted(const std::string& argument) {
    // An empty argument must go on to be quoted, or it would vanish from the command line. One
    // without blanks, tabs or double quotes goes over as it is, backslashes included, since no
    // quote follows them.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    const platform::LeadBytes& leadBytes = platform::AnsiLeadBytes();
    std::string quoted = "\"";
    // Backslashes met but not yet written: how many to write depends on the character after them.
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        const char c = argument[i];
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Twice the backslashes stand for themselves, and one more makes the quote a plain
            // character: one backslash before a quote becomes three.
            quoted.append(2 * backslashes + 1, '\\');
        } else {
            quoted.append(backslashes, '\\');
        }
        backslashes = 0;
        quoted += c;
        // The second byte of a two-byte character can have the value of a backslash, so it is
        // copied here, before the loop could count it as one. A lead byte at the very end stands
        // alone.
        if (leadBytes.IsLead(c) && i + 1 < argument.size())
            quoted += argument[++i];
    }
    // The closing quote follows these, so they are doubled too: without that, an argument such as
    // "a b\" would escape its own closing quote.
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// The TRUE in the security attributes lets a child process inherit the handle, as its standard
// streams must be.
HANDLE CreateInheritable(const std::string& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Owns one handle and closes it at the end of its scope; it can't be copied, so none is closed
// twice. Both failure values count as no handle, as CreateFileA gives INVALID_HANDLE_VALUE where
// other calls give null.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (ok())
            CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Tries the protection by opening for writing, and leaves the bytes alone, as OPEN_EXISTING
// neither creates nor cuts the file. It shares reading and writing itself, so its own sharing mode
// does not cause the refusal.
bool RefusesWriting(const fs::path& file) {
    Handle opened(CreateFileA(file.string().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    return !opened.ok();
}

} // namespace

Outcome RunProgram(const std::string& built, const std::vector<std::string>& arguments,
                   const fs::path& captureFolder) {
    const std::string program = WindowsPath(built);
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += ' ';
        commandLine += Quoted(argument);
    }

    const std::string outPath = (captureFolder / "stdout").string();
    const std::string errPath = (captureFolder / "stderr").string();
    Outcome outcome;
    {
        // These handles live only in this block, so the test's own ends are closed before the
        // captured files are read below.
        Handle input(CreateInheritable("NUL", GENERIC_READ, OPEN_EXISTING));
        Handle out(CreateInheritable(outPath, GENERIC_WRITE, CREATE_ALWAYS));
        Handle err(CreateInheritable(errPath, GENERIC_WRITE, CREATE_ALWAYS));
        if (!out.ok() || !err.ok())
            return outcome;

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input.get();
        startup.hStdOutput = out.get();
        startup.hStdError = err.get();
        PROCESS_INFORMATION process{};
        // Inheritance is on for the three stream handles; the null folder makes the child start in
        // the current one.
        if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            nullptr, &startup, &process))
            return outcome;
        Handle thread(process.hThread);
        Handle child(process.hProcess);
        WaitForSingleObject(child.get(), INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(child.get(), &status);
        outcome.started = true;
        outcome.status = static_cast<int>(status);
    }
    outcome.out = testing_support::ReadBytes(outPath);
    outcome.err = testing_support::ReadBytes(errPath);
    return outcome;
}

Outcome RunEolmend(const std::vector<std::string>& arguments, const fs::path& captureFolder) {
    return RunProgram(EOLMEND_PROGRAM, arguments, captureFolder);
}

WriteProtection::WriteProtection(const fs::path& file) : file_(file) {
    SetFileAttributesA(file_.string().c_str(), FILE_ATTRIBUTE_READONLY);
    if (RefusesWriting(file_)) {
        active_ = true;
        return;
    }
    // Others may read it, as the backup copy must, but never write it.
    const HANDLE held = CreateFileA(file_.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE)
        held_ = reinterpret_cast<std::intptr_t>(held);
    active_ = RefusesWriting(file_);
}

WriteProtection::~WriteProtection() {
    // -1 marks that no handle was needed or obtained.
    if (held_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(held_));
    // Clears the read-only attribute, which would otherwise keep the file from being deleted or
    // written over.
    SetFileAttributesA(file_.string().c_str(), FILE_ATTRIBUTE_NORMAL);
}

bool WriteNamedFile(const std::string& name, const std::string& bytes) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size();
    // CloseHandle comes first so that the file is closed even after a failed or short write.
    return CloseHandle(file) && ok;
}

std::string ReadNamedFile(const std::string& name) {
    const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char buffer[256];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which ends the loop.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

} // namespace e2e
