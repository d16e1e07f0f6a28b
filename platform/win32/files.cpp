// Raw files, the conversion lock, the backup's copy and rename, and the
// standard streams on Win32.
//
// Files are opened so that other processes may still read and write them,
// as the C library's streams open them. The lock is a byte range far past
// any real end of file, so it blocks no one's reads or writes. The copy is
// the system's own, to a name that must be new.
#include "platform/native_system.h"
#include "platform/win32/errors.h"

#include <windows.h>

namespace platform {
namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The one byte that the conversion lock covers: far past the end of any
// file there is, so that no read or write of the file ever meets it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

HANDLE HandleOf(File file) {
    return reinterpret_cast<HANDLE>(file);
}

OpenResult Opened(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return {kNoFile, LastWin32Error()};
    return {reinterpret_cast<File>(handle), {}};
}

} // namespace

OpenResult NativeSystem::OpenRead(const char* path) {
    return Opened(CreateFileA(path, GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Not cut at opening (OPEN_ALWAYS, not CREATE_ALWAYS), so the file's blocks
// are written over rather than freed and taken again. A hidden or system
// file is refused as CREATE_ALWAYS refuses it.
OpenResult NativeSystem::OpenWrite(const char* path) {
    const OpenResult opened = Opened(CreateFileA(path, GENERIC_WRITE, kShareReadWrite, nullptr,
                                                 OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened.status || GetLastError() != ERROR_ALREADY_EXISTS)
        return opened;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(HandleOf(opened.file), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) == 0)
        return opened;
    CloseHandle(HandleOf(opened.file));
    return {kNoFile, StatusFromWin32Error(ERROR_ACCESS_DENIED)};
}

ReadResult NativeSystem::Read(File file, void* buffer, std::int32_t size) {
    DWORD got = 0;
    if (ReadFile(HandleOf(file), buffer, static_cast<DWORD>(size), &got, nullptr))
        return {static_cast<std::int32_t>(got), {}};
    const DWORD code = GetLastError();
    // A pipe whose writer has gone, like a file read to its end, has no more.
    if (code == ERROR_BROKEN_PIPE || code == ERROR_HANDLE_EOF)
        return {0, {}};
    return {0, StatusFromWin32Error(code)};
}

Status NativeSystem::Write(File file, const void* bytes, std::int32_t size) {
    const char* next = static_cast<const char*>(bytes);
    DWORD left = static_cast<DWORD>(size);
    while (left > 0) {
        DWORD written = 0;
        if (!WriteFile(HandleOf(file), next, left, &written, nullptr))
            return LastWin32Error();
        // A write that takes nothing and names no failure met a full disk.
        if (written == 0)
            return StatusFromWin32Error(ERROR_DISK_FULL);
        next += written;
        left -= written;
    }
    return {};
}

Status NativeSystem::SetLength(File file, std::int64_t length) {
    LARGE_INTEGER position;
    position.QuadPart = length;
    if (!SetFilePointerEx(HandleOf(file), position, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(HandleOf(file)))
        return LastWin32Error();
    return {};
}

Status NativeSystem::Close(File file) {
    return CloseHandle(HandleOf(file)) ? Status{} : LastWin32Error();
}

OpenResult NativeSystem::OpenLocked(const char* path) {
    const OpenResult opened =
        Opened(CreateFileA(path, GENERIC_READ, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!opened.status)
        return opened;
    OVERLAPPED range{};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(HandleOf(opened.file), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &range))
        return opened;
    const DWORD code = GetLastError();
    // A file system without locks converts as it did before there were any.
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION)
        return opened;
    CloseHandle(HandleOf(opened.file));
    return {kNoFile, StatusFromWin32Error(code)};
}

void NativeSystem::ReleaseLock(File lock) {
    CloseHandle(HandleOf(lock));
}

Status NativeSystem::CopyToNewFile(File, const char* sourcePath, const char* to) {
    if (CopyFileA(sourcePath, to, TRUE))
        return {};
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        return {Errc::Exists};
    return StatusFromWin32Error(code);
}

Status NativeSystem::Rename(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) ? Status{} : LastWin32Error();
}

Status NativeSystem::Remove(const char* path) {
    return DeleteFileA(path) ? Status{} : LastWin32Error();
}

namespace {

// The volume and index that tell one file from every other, or false.
bool IdentityOf(const char* path, BY_HANDLE_FILE_INFORMATION* info) {
    const HANDLE file = CreateFileA(path, 0, kShareReadWrite | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

} // namespace

NameHolds NativeSystem::WhatNameHolds(const char* name, const char* file) {
    if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES)
        return NameHolds::Nothing;
    BY_HANDLE_FILE_INFORMATION atName;
    BY_HANDLE_FILE_INFORMATION theFile;
    const bool same = IdentityOf(name, &atName) && IdentityOf(file, &theFile) &&
                      atName.dwVolumeSerialNumber == theFile.dwVolumeSerialNumber &&
                      atName.nFileIndexHigh == theFile.nFileIndexHigh &&
                      atName.nFileIndexLow == theFile.nFileIndexLow;
    return same ? NameHolds::TheFile : NameHolds::Other;
}

File NativeSystem::StandardOutput() {
    return reinterpret_cast<File>(GetStdHandle(STD_OUTPUT_HANDLE));
}

File NativeSystem::StandardError() {
    return reinterpret_cast<File>(GetStdHandle(STD_ERROR_HANDLE));
}

} // namespace platform
