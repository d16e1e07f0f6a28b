// The copy of a file's old bytes on Win32: made with the file's own access
// list and a lock of its own, filled through this process, named through a
// handle shown to be its own; and a copy a stopped run left, opened to be
// checked.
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

// What the owners and access lists of a journal and its file show: whether
// they have one owner, and whether the journal's list is the file's own.
void CompareSecurity(HANDLE journal, HANDLE file, Journal& facts) {
    Security ofJournal;
    Security ofFile;
    if (SecurityOf(journal, ofJournal) && SecurityOf(file, ofFile)) {
        facts.ownerIsFiles =
            ofJournal.owner && ofFile.owner && EqualSid(ofJournal.owner, ofFile.owner);
        facts.listIsFiles = SameAccessList(ofJournal.access, ofFile.access);
    }
    LocalFree(ofJournal.descriptor);
    LocalFree(ofFile.descriptor);
}

// Removes the copy just made at `path` and open as `file`, where it still
// stands there.
void RemoveNewCopy(const char* path, HANDLE file) {
    Status failed;
    const HANDLE itself = OpenSameFile(path, file, DELETE | FILE_WRITE_ATTRIBUTES, failed);
    if (itself == INVALID_HANDLE_VALUE)
        return;
    RemoveThrough(itself);
    CloseHandle(itself);
}

} // namespace

Journal NativeSystem::OpenJournal(Folder folder, const char* name, const FileToConvert& file) {
    Journal journal;
    const HANDLE handle = OpenExisting(PathIn(folder, name).text, GENERIC_READ | READ_CONTROL);
    if (handle == INVALID_HANDLE_VALUE) {
        journal.status = StatusFromWin32Error(GetLastError());
        return journal;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!InformationOf(handle, info)) {
        journal.status = LastWin32Error();
        CloseHandle(handle);
        return journal;
    }
    if (!IsPlainFile(handle, info)) {
        journal.status = {Errc::NotFound};
        CloseHandle(handle);
        return journal;
    }
    journal.file = FileOf(handle);
    journal.links = info.nNumberOfLinks;
    CompareSecurity(handle, HandleOf(file.file), journal);
    return journal;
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
        RemoveNewCopy(path, file);
        CloseHandle(file);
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

// The copy is named through a handle of its own, opened at its name and
// shown to be this very copy: whatever has come to stand at that name is
// never moved. Its name reaches the disk with the flush of its bytes that
// follows.
Status NativeSystem::NameCopy(Folder folder, File copy, const char* from, const char* to) {
    if (!from)
        return StatusFromWin32Error(ERROR_INVALID_PARAMETER); // every copy is made at a name
    Status failed;
    const HANDLE itself =
        OpenSameFile(PathIn(folder, from).text, HandleOf(copy), DELETE | SYNCHRONIZE, failed);
    if (itself == INVALID_HANDLE_VALUE)
        return failed;
    const Status named = GiveName(itself, PathIn(folder, to).text, false);
    CloseHandle(itself);
    return named;
}

} // namespace platform
