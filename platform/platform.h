// The one seam between eolmend and the operating system.
//
// Everything the program needs of the system goes through this header: the
// `System` interface below (raw files, the backup copy, the directory
// search, the standard streams) and a few functions of the process (the
// command line, the code page, its start). platform/posix/ and
// platform/win32/ each provide one implementation of System. Tests install
// their own in its place (tests/support/): each passes the calls it does not
// change on to the system it wraps, so that they stack, a capture of the
// standard streams over injected faults over the native system. No code
// above this header knows which system it runs on, and none of it includes
// a system header.
//
// Not here: any translation of bytes, any policy about what a failure means
// to the user. Those belong to convert/ and cli/.
#pragma once

#include "platform/code_page.h"

#include <cstdint>

namespace platform {

// The failures the program tells apart. Each implementation maps its own
// error numbers onto these; what the user reads for each is convert/'s job.
enum class Errc : std::uint8_t {
    None,
    NotFound,         // file or directory missing, a path that cannot be found
    AccessDenied,     // permissions, read-only, sharing and lock violations
    TooManyOpenFiles, // no free file handle
    NoSpace,          // disk or quota full
    NoMemory,         // the process ran out of memory
    Exists,           // a new file was to be made where one already is
    Other,            // a failure the system names but the program does not
    Unknown,          // a number outside every table
};

// The outcome of one system call: `error` is None on success.
struct Status {
    Errc error = Errc::None;

    constexpr bool ok() const { return error == Errc::None; }
    constexpr explicit operator bool() const { return ok(); }
};

// An open raw file: an opaque handle, or kNoFile.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

struct OpenResult {
    File file = kNoFile;
    Status status;
};

struct ReadResult {
    std::int32_t bytes = 0; // 0 with an ok status is the end of the file
    Status status;
};

// One entry of a directory search: the entry's attribute word and its bare
// name, the way the Windows find record holds them.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr int kNameFieldSize = 260;

struct FindData {
    std::uint32_t attributes = 0;
    char fileName[kNameFieldSize] = {};
};

enum class NameHolds : std::uint8_t { Nothing, TheFile, Other };

// An open directory search: an opaque handle. A search whose start failed is
// kFindFailed; 0 means no search was ever started.
using FindHandle = std::intptr_t;
inline constexpr FindHandle kFindFailed = -1;

// Whether `search` is a search that was started and has not failed, and so
// is to be closed.
constexpr bool IsOpenSearch(FindHandle search) {
    return search != 0 && search != kFindFailed;
}

// What one step of a directory search came to: an entry, or why there is
// none. A search that stops for want of memory has left entries out.
enum class SearchStep : std::uint8_t { Found, End, OutOfMemory };

// The start of a search: its handle, kFindFailed unless the first entry
// was found.
struct SearchStart {
    FindHandle search = kFindFailed;
    SearchStep step = SearchStep::End;
};

class System {
public:
    virtual ~System() = default;

    // Raw files. Reads and writes move bytes unchanged. Write succeeds only
    // when all `size` bytes were accepted.
    // OpenWrite creates a missing file and opens an existing one without
    // cutting it: writes go over its bytes from the start, and SetLength
    // then cuts it to what was written.
    virtual OpenResult OpenRead(const char* path) = 0;
    virtual OpenResult OpenWrite(const char* path) = 0;
    virtual ReadResult Read(File file, void* buffer, std::int32_t size) = 0;
    virtual Status Write(File file, const void* bytes, std::int32_t size) = 0;
    // Cuts a file open for writing to `length` bytes (or extends it).
    virtual Status SetLength(File file, std::int64_t length) = 0;
    virtual Status Close(File file) = 0;

    // Opens an existing file to hold its conversion lock, waiting while
    // another process holds it. The lock is advisory: other programs may go
    // on reading and writing the file. Where the file system has no locks
    // the file is opened all the same.
    virtual OpenResult OpenLocked(const char* path) = 0;
    // Closes a file from OpenLocked, which releases its lock. Nothing of a
    // file's bytes depends on it, so it has nothing to report.
    virtual void ReleaseLock(File lock) = 0;

    // Makes `to` a new file, failing with Exists when that name is taken,
    // that holds the bytes the file `source` (opened by OpenLocked, at its
    // start; `sourcePath` names it for systems that copy by name) had when
    // the copy began, with its permission bits. Until it is whole nothing is
    // seen at `to` where the system can make unnamed files; elsewhere a
    // failure removes what it made.
    virtual Status CopyToNewFile(File source, const char* sourcePath, const char* to) = 0;
    // Gives the file `from` the name `to` in the same folder, replacing
    // whatever file or link had that name; nothing is ever written through
    // `to`. A folder at `to` is not replaced.
    virtual Status Rename(const char* from, const char* to) = 0;
    virtual Status Remove(const char* path) = 0;
    // What `name` stands for as seen from the existing `file`: nothing (not
    // even a link), that very file (another spelling, a link to it, a name
    // that differs only in letter case where the file system ignores it),
    // or something else.
    virtual NameHolds WhatNameHolds(const char* name, const char* file) = 0;

    // Directory search over a wildcard pattern, with the matching rules of
    // Windows. Each step puts the entry it found in `found`, or says why it
    // found none; a search that matches nothing ends at its start. The
    // program's patterns are shorter than a name field; the POSIX search
    // matches nothing for a longer one.
    virtual SearchStart FindFirst(const char* pattern, FindData* found) = 0;
    virtual SearchStep FindNext(FindHandle search, FindData* found) = 0;
    virtual void FindClose(FindHandle search) = 0;

    // The standard streams, as raw files that the program's own text
    // writers translate. They are never closed.
    virtual File StandardOutput() = 0;
    virtual File StandardError() = 0;
};

// The system in use: the native one unless a test installed another.
System& Current();

// Installs `replacement` (null restores the native system) and gives back the
// one that was in use.
System* Install(System* replacement);

// The native implementation, for a replacement to delegate to.
System& Native();

// How many leading bytes of a search pattern are its directory part: the
// part the search reads the directory from, and that the found bare names
// are joined to so they name the files found. 0 when there is none.
std::int32_t PatternDirectoryLength(const char* pattern);

// The whole command line as the system handed it to the process, for the
// program to split itself; null where the system splits it (POSIX), and the
// arguments of main are then used as they are.
const char* RawCommandLine();

// The lead bytes of the system's ANSI code page, taken once at start-up.
const LeadBytes& AnsiLeadBytes();

// Whether file names that differ only in the case of letters name
// different files: yes on POSIX, no on Windows.
bool NamesAreCaseSensitive();

// Readies the process for a run: where a signal would end the process on a
// failed write (a closed pipe, a file size limit), the write fails instead.
void PrepareProcess();

} // namespace platform
