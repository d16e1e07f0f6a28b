// Files, the conversion lock, names, flushes and the standard streams on
// Win32; the copy of a file's old bytes is copy.cpp's.
//
// Files are opened so that other processes may still read and write them,
// as the C library's streams open them, and be renamed: the copy takes its
// names while it is open. The lock is a byte range far past any real end of
// file, so it blocks no one's reads or writes. The run's folder is held open
// without delete sharing, so that no one can rename or remove it, nor put a
// link in its place, while the run works in it; names stay paths, joined to
// the folder's as typed. No name is followed through a reparse point (a
// symbolic link, a junction): every open of a name opens what stands there
// itself, and a name is moved or removed only through a handle that shows a
// plain file, so nothing is ever moved or removed at the end of a link.
// Windows has no folder to flush: a name given to a copy reaches the disk
// with the flush of the copy that follows it.
#include "base/alloc_block.h"
#include "platform/native_system.h"
#include "platform/win32/errors.h"
#include "platform/win32/file_calls.h"
#include "platform/win32/held_folder.h"

#include <cstring>
#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The one byte that the conversion lock covers: far past the end of any
// file there is, so that no read or write of the file ever meets it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

OVERLAPPED At(std::int64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return at;
}

// Where a write goes on a handle that is written as a stream.
constexpr std::int64_t kAtItsPosition = -1;

// Writes all `left` bytes at `offset`, or where the handle stands for
// kAtItsPosition.
Status WriteAll(HANDLE file, const char* next, DWORD left, std::int64_t offset) {
    while (left > 0) {
        OVERLAPPED at = At(offset < 0 ? 0 : offset);
        DWORD written = 0;
        if (!WriteFile(file, next, left, &written, offset == kAtItsPosition ? nullptr : &at))
            return LastWin32Error();
        // A write that takes nothing and names no failure met a full disk.
        if (written == 0)
            return StatusFromWin32Error(ERROR_DISK_FULL);
        next += written;
        left -= written;
        if (offset != kAtItsPosition)
            offset += written;
    }
    return {};
}

std::uint64_t TicksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// How far past its old time a file's time is moved where the file system
// keeps times in steps: FAT's are two seconds, in ticks of 100 ns.
constexpr std::uint64_t kCoarsestTimeStep = 2 * 10'000'000;

// Makes the write time of `handle`, just set to now, show later than
// `before`: FAT may have rounded now back onto the step the file had.
Status MoveTimePast(HANDLE handle, const FILETIME& accessed, const FILETIME& before) {
    FILETIME after;
    if (!GetFileTime(handle, nullptr, nullptr, &after))
        return LastWin32Error();
    if (TicksOf(after) > TicksOf(before))
        return {};
    const std::uint64_t later = TicksOf(before) + kCoarsestTimeStep;
    FILETIME moved;
    moved.dwLowDateTime = static_cast<DWORD>(later);
    moved.dwHighDateTime = static_cast<DWORD>(later >> 32);
    return SetFileTime(handle, nullptr, &accessed, &moved) ? Status{} : LastWin32Error();
}

// The held folder: its handle, its path as typed for the names in it, and
// its whole path in the long form ("\\?\C:\...\") for a name that the
// path as typed would take past the system's path limit (a journal's name
// is longer than its file's).
struct HeldFolder {
    HANDLE handle = INVALID_HANDLE_VALUE;
    char directory[kNameFieldSize] = {};
    char whole[2 * MAX_PATH + 8] = {};
};

} // namespace

namespace win32 {

bool TakeLock(HANDLE file, bool& busy, Status& failed) {
    OVERLAPPED range{};
    range.Offset = kLockOffsetLow;
    range.OffsetHigh = kLockOffsetHigh;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &range))
        return true;
    const DWORD code = GetLastError();
    busy = code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING;
    // A file system without locks converts as it did before there were any.
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION)
        return true;
    failed = StatusFromWin32Error(code);
    return false;
}

// An open that names a device (NUL, CON, COM1) or a link reaches no file to
// convert.
bool IsPlainFile(HANDLE file, const BY_HANDLE_FILE_INFORMATION& info) {
    return GetFileType(file) == FILE_TYPE_DISK &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

namespace {
FileInformationCall informationCall = nullptr;
} // namespace

FileInformationCall ReplaceFileInformationCall(FileInformationCall call) {
    const FileInformationCall previous = informationCall;
    informationCall = call;
    return previous;
}

bool InformationOf(HANDLE file, BY_HANDLE_FILE_INFORMATION& info) {
    return (informationCall ? informationCall : GetFileInformationByHandle)(file, &info) != 0;
}

HANDLE OpenExisting(const char* path, DWORD access) {
    // The reparse point itself is opened, never what it leads to.
    return CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE OpenItself(const char* path, DWORD access) {
    return CreateFileA(path, access, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

Status GiveName(HANDLE file, const char* path, bool replace) {
    // The new name in the file system's 16-bit units, as the ANSI calls
    // would have made it.
    union {
        FILE_RENAME_INFO info;
        char bytes[sizeof(FILE_RENAME_INFO) + sizeof(WCHAR) * sizeof(FolderPath::text)];
    } rename{};
    const int units =
        MultiByteToWideChar(AreFileApisANSI() ? CP_ACP : CP_OEMCP, 0, path, -1,
                            rename.info.FileName, static_cast<int>(sizeof(FolderPath::text)));
    if (units <= 1)
        return LastWin32Error();
    rename.info.ReplaceIfExists = replace;
    rename.info.RootDirectory = nullptr;
    rename.info.FileNameLength = static_cast<DWORD>(units - 1) * sizeof(WCHAR);
    if (SetFileInformationByHandle(file, FileRenameInfo, &rename.info, sizeof rename))
        return {};
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS)
        return {Errc::Exists};
    return StatusFromWin32Error(code);
}

Status RemoveThrough(HANDLE file) {
    FILE_DISPOSITION_INFO remove{TRUE};
    if (SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove))
        return {};
    const DWORD code = GetLastError();
    // A read-only copy is the program's own all the same.
    FILE_BASIC_INFO basic;
    if (code != ERROR_ACCESS_DENIED ||
        !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) ||
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0)
        return StatusFromWin32Error(code);
    basic.FileAttributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    basic.CreationTime.QuadPart = 0; // 0: as it is
    basic.LastAccessTime.QuadPart = 0;
    basic.LastWriteTime.QuadPart = 0;
    basic.ChangeTime.QuadPart = 0;
    if (!SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) ||
        !SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove))
        return LastWin32Error();
    return {};
}

} // namespace win32

FolderPath PathIn(Folder folder, const char* name) {
    FolderPath path{};
    const HeldFolder* held =
        folder == kNoFolder ? nullptr : reinterpret_cast<const HeldFolder*>(folder);
    const char* directory = held ? held->directory : "";
    std::size_t length = std::strlen(directory);
    const std::size_t nameLength = std::strlen(name);
    if (length + nameLength >= MAX_PATH && held && held->whole[0]) {
        directory = held->whole;
        length = std::strlen(directory);
    }
    if (length + nameLength < sizeof path.text) {
        std::memcpy(path.text, directory, length);
        std::memcpy(path.text + length, name, nameLength + 1);
    }
    return path;
}

namespace {

// Fills the long form of the held folder's path, where the system gives it.
void TakeWholePath(HeldFolder& held, const char* itself) {
    char full[2 * MAX_PATH];
    DWORD length = GetFullPathNameA(itself, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full || std::strncmp(full, "\\\\", 2) == 0)
        return; // no long form for a network path: names keep the typed one
    std::memcpy(held.whole, "\\\\?\\", 4);
    std::memcpy(held.whole + 4, full, length);
    if (held.whole[4 + length - 1] != '\\')
        held.whole[4 + length++] = '\\';
    held.whole[4 + length] = '\0';
}

} // namespace

FolderResult NativeSystem::HoldFolder(const char* directory) {
    HeldFolder* held = NewInBlock<HeldFolder>();
    if (!held)
        return {kNoFolder, {Errc::NoMemory}};
    std::strncpy(held->directory, directory, sizeof held->directory - 1);
    // The directory part ends in a separator or a drive's colon ("C:"
    // names that drive's current folder): the folder itself is its ".".
    const FolderPath itself = PathIn(reinterpret_cast<Folder>(held), ".");
    held->handle = CreateFileA(itself.text, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (held->handle == INVALID_HANDLE_VALUE) {
        const Status failed = LastWin32Error();
        DeleteInBlock(held);
        return {kNoFolder, failed};
    }
    TakeWholePath(*held, itself.text);
    return {reinterpret_cast<Folder>(held), {}};
}

void NativeSystem::ReleaseFolder(Folder folder) {
    if (folder == kNoFolder)
        return;
    HeldFolder* held = reinterpret_cast<HeldFolder*>(folder);
    CloseHandle(held->handle);
    DeleteInBlock(held);
}

namespace {

// Whether what stands at `path` itself is a folder or a reparse point,
// where it can be looked at.
bool HoldsNoFile(const char* path) {
    const HANDLE atName = OpenItself(path, FILE_READ_ATTRIBUTES);
    if (atName == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = InformationOf(atName, info);
    CloseHandle(atName);
    return known &&
           (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0;
}

// Whether the handle opened at a name holds a plain file, which the run
// may move or remove: a folder or a reparse point there is refused, as
// nothing the program made.
Status PlainFileAt(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!InformationOf(file, info))
        return LastWin32Error();
    return IsPlainFile(file, info) ? Status{} : StatusFromWin32Error(ERROR_ACCESS_DENIED);
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

} // namespace

namespace win32 {

HANDLE OpenSameFile(const char* path, HANDLE file, DWORD access, Status& failed) {
    BY_HANDLE_FILE_INFORMATION itself;
    if (!InformationOf(file, itself)) {
        failed = LastWin32Error();
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE atName = OpenItself(path, access | FILE_READ_ATTRIBUTES);
    if (atName == INVALID_HANDLE_VALUE) {
        failed = LastWin32Error();
        return atName;
    }
    BY_HANDLE_FILE_INFORMATION there;
    if (!InformationOf(atName, there)) {
        failed = LastWin32Error();
    } else if (!IsPlainFile(atName, there) || IdentityOf(there) != IdentityOf(itself)) {
        failed = StatusFromWin32Error(ERROR_ACCESS_DENIED);
    } else {
        return atName;
    }
    CloseHandle(atName);
    return INVALID_HANDLE_VALUE;
}

} // namespace win32

FileToConvert NativeSystem::OpenToConvert(Folder folder, const char* name) {
    const FolderPath inFolder = PathIn(folder, name);
    const char* const path = inFolder.text;
    FileToConvert opened;
    HANDLE file = OpenExisting(path, GENERIC_READ | GENERIC_WRITE);
    opened.writable = file != INVALID_HANDLE_VALUE;
    // A read-only file, or one that another program lets others read but
    // not write, is backed up all the same.
    if (!opened.writable &&
        (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION))
        file = OpenExisting(path, GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        opened.status = LastWin32Error();
        // A folder, or a link to one, cannot be opened without backup
        // semantics.
        opened.notAFile = HoldsNoFile(path);
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!InformationOf(file, info)) {
        opened.status = LastWin32Error();
        CloseHandle(file);
        return opened;
    }
    if (!IsPlainFile(file, info)) {
        opened.notAFile = true;
        opened.status = StatusFromWin32Error(ERROR_INVALID_FUNCTION);
        CloseHandle(file);
        return opened;
    }
    opened.hiddenOrSystem =
        (info.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    opened.file = FileOf(file);
    opened.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    opened.mayHoldHoles = (info.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
    opened.identity = IdentityOf(info);
    opened.links = info.nNumberOfLinks;
    // A stamp that cannot be had matches none taken later: the file is
    // then copied again, and that stamp's failure told.
    if (!StampOf(opened.file, opened.stamp))
        opened.stamp = {opened.size, -1, -1};
    return opened;
}

Status NativeSystem::TryLock(File file) {
    bool busy = false;
    Status failed;
    if (TakeLock(HandleOf(file), busy, failed))
        return {};
    return busy ? StatusFromWin32Error(ERROR_SHARING_VIOLATION) : failed;
}

std::int64_t NativeSystem::MonotonicMilliseconds() {
    return static_cast<std::int64_t>(GetTickCount64());
}

void NativeSystem::Pause(std::int32_t milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

ReadResult NativeSystem::ReadAt(File file, void* buffer, std::int32_t size, std::int64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD got = 0;
    if (ReadFile(HandleOf(file), buffer, static_cast<DWORD>(size), &got, &at))
        return {static_cast<std::int32_t>(got), {}};
    const DWORD code = GetLastError();
    if (code == ERROR_HANDLE_EOF)
        return {0, {}};
    return {0, StatusFromWin32Error(code)};
}

Status NativeSystem::WriteAt(File file, const void* bytes, std::int32_t size, std::int64_t offset) {
    return WriteAll(HandleOf(file), static_cast<const char*>(bytes), static_cast<DWORD>(size),
                    offset);
}

Status NativeSystem::SizeOf(File file, std::int64_t& size) {
    LARGE_INTEGER length;
    if (!GetFileSizeEx(HandleOf(file), &length))
        return LastWin32Error();
    size = length.QuadPart;
    return {};
}

// The volume's allocated ranges are not asked: every file shows as data.
Status NativeSystem::DataAt(File file, std::int64_t offset, DataRange& range) {
    return System::DataAt(file, offset, range);
}

Status NativeSystem::StampOf(File file, FileStamp& stamp) {
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(HandleOf(file), FileBasicInfo, &basic, sizeof basic))
        return LastWin32Error();
    if (Status s = SizeOf(file, stamp.size); !s)
        return s;
    // A file system that keeps no change time has its last write.
    const LARGE_INTEGER changed =
        basic.ChangeTime.QuadPart != 0 ? basic.ChangeTime : basic.LastWriteTime;
    stamp.changedSeconds = changed.QuadPart / 10000000;
    stamp.changedNanoseconds = changed.QuadPart % 10000000 * 100;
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

Status NativeSystem::Touch(File file) {
    const HANDLE handle = HandleOf(file);
    FILETIME accessed;
    FILETIME before;
    FILETIME now;
    if (!GetFileTime(handle, nullptr, &accessed, &before))
        return LastWin32Error();
    GetSystemTimeAsFileTime(&now);
    // The access time is given as it is: a driver may drop a new write
    // time that comes without one.
    if (!SetFileTime(handle, nullptr, &accessed, &now))
        return LastWin32Error();
    return MoveTimePast(handle, accessed, before);
}

Status NativeSystem::Flush(File file) {
    return FlushFileBuffers(HandleOf(file)) ? Status{} : LastWin32Error();
}

Status NativeSystem::Close(File file) {
    return CloseHandle(HandleOf(file)) ? Status{} : LastWin32Error();
}

Status NativeSystem::Rename(Folder folder, const char* from, const char* to) {
    const HANDLE file =
        OpenItself(PathIn(folder, from).text, DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return LastWin32Error();
    Status named = PlainFileAt(file);
    if (named)
        named = GiveName(file, PathIn(folder, to).text, true);
    // A folder at `to` is not replaced; the system may tell it as a name
    // that is taken.
    if (named.error == Errc::Exists)
        named = StatusFromWin32Error(ERROR_ACCESS_DENIED);
    CloseHandle(file);
    return named;
}

Status NativeSystem::Remove(Folder folder, const char* name) {
    const FolderPath inFolder = PathIn(folder, name);
    const char* const path = inFolder.text;
    HANDLE file = OpenItself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
    // Where its attributes may not be written it can still be removed,
    // unless it is read-only.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = OpenItself(path, DELETE | FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE)
        return LastWin32Error();
    Status removed = PlainFileAt(file);
    if (removed)
        removed = RemoveThrough(file);
    CloseHandle(file);
    return removed;
}

// A name reaches the disk with the flush of its file.
Status NativeSystem::FlushDirectory(Folder) {
    return {};
}

bool NativeSystem::FlushesVolumes() {
    return false;
}

void NativeSystem::BeginVolumeFlush(File) {}

bool NativeSystem::AwaitVolumeFlush() {
    return false;
}

NameHolds NativeSystem::WhatNameHolds(Folder folder, const char* bare, const FileToConvert& file) {
    // A link at the name is a name of its own, never the file it leads to.
    const HANDLE atName = OpenItself(PathIn(folder, bare).text, FILE_READ_ATTRIBUTES);
    if (atName == INVALID_HANDLE_VALUE)
        return LastWin32Error().error == Errc::NotFound ? NameHolds::Nothing : NameHolds::Other;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = InformationOf(atName, info);
    CloseHandle(atName);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return NameHolds::Other;
    return IdentityOf(info) == file.identity ? NameHolds::TheFile : NameHolds::Other;
}

Status NativeSystem::Write(File file, const void* bytes, std::int32_t size) {
    return WriteAll(HandleOf(file), static_cast<const char*>(bytes), static_cast<DWORD>(size),
                    kAtItsPosition);
}

File NativeSystem::StandardOutput() {
    return reinterpret_cast<File>(GetStdHandle(STD_OUTPUT_HANDLE));
}

File NativeSystem::StandardError() {
    return reinterpret_cast<File>(GetStdHandle(STD_ERROR_HANDLE));
}

} // namespace platform
