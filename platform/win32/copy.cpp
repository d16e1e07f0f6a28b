// The copy of a file's old bytes on Win32: made with the file's own access
// list and a lock of its own, filled through this process, named by a move
// that is on the disk when it returns; and a copy a stopped run left,
// opened to be checked.
#include "platform/native_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_calls.h"
#include "platform/win32/held_folder.h"

#include <aclapi.h>
#include <cstring>
#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The owner and access list of an open file; the descriptor they live in
// is freed by the caller with LocalFree.
struct Security {
    PSID owner = nullptr;
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

bool SecurityOf(HANDLE file, Security& security) {
    return GetSecurityInfo(file, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &security.owner,
                           nullptr, &security.access, nullptr,
                           &security.descriptor) == ERROR_SUCCESS;
}

// Whether `sid` is the user this process runs as.
bool IsProcessUser(PSID sid) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    char buffer[256];
    DWORD size = 0;
    const bool same = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
                      EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid);
    CloseHandle(token);
    return same;
}

bool IsAdministration(PSID sid) {
    return IsWellKnownSid(sid, WinBuiltinAdministratorsSid) ||
           IsWellKnownSid(sid, WinLocalSystemSid);
}

// Whether two access lists grant and deny the same: the same entries in
// the same order, whether inherited or set (a copy's list is the file's,
// set as its own).
bool SameAccessList(PACL a, PACL b) {
    if (!a || !b)
        return a == b;
    if (a->AceCount != b->AceCount)
        return false;
    for (WORD i = 0; i < a->AceCount; ++i) {
        void* entryA = nullptr;
        void* entryB = nullptr;
        if (!GetAce(a, i, &entryA) || !GetAce(b, i, &entryB))
            return false;
        const ACE_HEADER* headerA = static_cast<const ACE_HEADER*>(entryA);
        const ACE_HEADER* headerB = static_cast<const ACE_HEADER*>(entryB);
        constexpr BYTE kInherited = INHERITED_ACE;
        if (headerA->AceType != headerB->AceType || headerA->AceSize != headerB->AceSize ||
            (headerA->AceFlags & ~kInherited) != (headerB->AceFlags & ~kInherited))
            return false;
        const std::size_t body = headerA->AceSize - sizeof(ACE_HEADER);
        if (std::memcmp(headerA + 1, headerB + 1, body) != 0)
            return false;
    }
    return true;
}

// Whether a copy left beside `file` can be its journal: its owner is the
// file's, the user who runs or the system's administration, and its access
// list is the file's own (as the program gives its copies), so that no one
// can write it who cannot write the file.
bool TrustsLeftCopy(HANDLE copy, HANDLE file) {
    Security ofCopy;
    Security ofFile;
    bool trusted = SecurityOf(copy, ofCopy) && SecurityOf(file, ofFile);
    trusted = trusted && ofCopy.owner &&
              ((ofFile.owner && EqualSid(ofCopy.owner, ofFile.owner)) ||
               IsProcessUser(ofCopy.owner) || IsAdministration(ofCopy.owner));
    trusted = trusted && SameAccessList(ofCopy.access, ofFile.access);
    LocalFree(ofCopy.descriptor);
    LocalFree(ofFile.descriptor);
    return trusted;
}

} // namespace

LeftCopy NativeSystem::OpenLeftCopy(Folder folder, const char* name, const FileToConvert& file) {
    const HANDLE copy = OpenExisting(PathIn(folder, name).text, GENERIC_READ | READ_CONTROL);
    if (copy == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A copy this user may not read is another's affair.
        if (code == ERROR_ACCESS_DENIED)
            return {kNoFile, {}, false};
        return {kNoFile, StatusFromWin32Error(code), false};
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(copy, &info) || !IsPlainFile(copy, info) ||
        info.nNumberOfLinks != 1 || !TrustsLeftCopy(copy, HandleOf(file.file))) {
        CloseHandle(copy);
        return {kNoFile, {}, false};
    }
    return {FileOf(copy), {}, true};
}

NewCopy NativeSystem::CreateCopy(Folder folder, const FileToConvert& like, const char* name) {
    const FolderPath inFolder = PathIn(folder, name);
    const char* const path = inFolder.text;
    NewCopy copy;
    copy.named = true;
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | WRITE_DAC, kShareAll,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        copy.status = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
                          ? Status{Errc::Exists}
                          : StatusFromWin32Error(code);
        return copy;
    }
    // The copy gets the file's own access list, not the one the folder
    // would give a new file: it lets in no one the file keeps out.
    PACL access = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(HandleOf(like.file), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, &access, nullptr, &descriptor) == ERROR_SUCCESS) {
        SetSecurityInfo(file, SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, access, nullptr);
        LocalFree(descriptor);
    }
    bool busy = false;
    if (!TakeLock(file, busy, copy.status)) {
        CloseHandle(file);
        DeleteFileA(path);
        return copy;
    }
    copy.file = FileOf(file);
    return copy;
}

Status NativeSystem::CopyBytes(File from, File to, std::int64_t size) {
    static char block[64 * 1024];
    for (std::int64_t offset = 0; offset < size;) {
        const std::int64_t left = size - offset;
        const std::int32_t want = left < std::int64_t{sizeof block}
                                      ? static_cast<std::int32_t>(left)
                                      : static_cast<std::int32_t>(sizeof block);
        const ReadResult got = ReadAt(from, block, want, offset);
        if (!got.status)
            return got.status;
        if (got.bytes == 0)
            return {}; // cut meanwhile
        if (Status s = WriteAt(to, block, got.bytes, offset); !s)
            return s;
        offset += got.bytes;
    }
    return {};
}

Status NativeSystem::NameCopy(Folder folder, File, const char* from, const char* to) {
    if (MoveFileExA(PathIn(folder, from).text, PathIn(folder, to).text, MOVEFILE_WRITE_THROUGH))
        return {};
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        return {Errc::Exists};
    return StatusFromWin32Error(code);
}

} // namespace platform
