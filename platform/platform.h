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
// to the user. Those belong to reports/, run/ and cli/.
#pragma once

#include "platform/code_page.h"

#include <cstdint>

namespace platform {

// The failures the program tells apart. Each implementation maps its own
// error numbers onto these; what the user reads for each is reports/' job.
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

// What tells one file from every other on the machine, whatever names it
// has: the device and inode on POSIX, the volume serial and file index on
// Windows.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity&) const = default;
};

// What a file held at one moment, as far as a change of it shows: its
// length and the time its bytes or properties last changed. Two stamps of
// one file that differ tell that someone wrote it in between.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t changedSeconds = 0;
    std::int64_t changedNanoseconds = 0;

    bool operator==(const FileStamp&) const = default;
};

// Who a file belongs to and who may use it, as the system that has them
// (POSIX) keeps them: permission bits, owner and group. `known` is false
// where the system has none.
struct FileAccess {
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    bool known = false;
};

// A matched name opened for its conversion.
struct FileToConvert {
    File file = kNoFile;
    Status status;
    // A link, folder or anything but a regular file stands at the name (it
    // may have been put there since the search): it is skipped as a folder
    // is, and `file` is kNoFile.
    bool notAFile = false;
    // Opened for writing too; false for a file that may only be read.
    bool writable = false;
    std::int64_t size = 0;
    FileIdentity identity;
    std::uint32_t links = 1; // the names it has, counting this one
    FileStamp stamp;         // as the open found it
    // What the open found, for the copy to carry without asking again.
    FileAccess access;
    // Marked hidden or system (Windows): a mark that asks programs to write
    // the file only where asked to.
    bool hiddenOrSystem = false;
    // It takes fewer blocks than its length would fill, so it may hold
    // holes: ranges never written, which read as NUL and take no room. A
    // file that does not is copied and rewritten without asking where its
    // data lies.
    bool mayHoldHoles = false;
};

// A stretch of a file that holds data, [start, end): the bytes between two
// such stretches are a hole. `start` is kNoMoreData where no data follows.
inline constexpr std::int64_t kNoMoreData = INT64_MAX;
struct DataRange {
    std::int64_t start = 0;
    std::int64_t end = kNoMoreData;
};

// A new file for the copy of a file's old bytes. Where the system can make
// a file without a name (Linux), `named` is false and the copy is given its
// first name by NameCopy; elsewhere it was made at the path asked for.
struct NewCopy {
    File file = kNoFile;
    Status status;
    bool named = false;
};

// One entry of a directory search: the entry's attribute word and its bare
// name, the way the Windows find record holds them.
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr int kNameFieldSize = 260;

// Which patterns of a search an entry matched: a search with one pattern
// finds only entries that match it; FindEitherIn says of each entry which
// of its two it matched.
inline constexpr std::uint8_t kMatchesName = 1; // the name pattern
inline constexpr std::uint8_t kMatchesAlso = 2; // the second pattern of FindEitherIn

struct FindData {
    std::uint32_t attributes = 0;
    char fileName[kNameFieldSize] = {};
    std::uint8_t matched = kMatchesName;
};

enum class NameHolds : std::uint8_t { Nothing, TheFile, Other };

// The folder a run works in, held open from the run's start to its end:
// an opaque handle, or kNoFolder. Every name a run opens, makes, gives,
// removes or asks about is a bare name in this folder, so a folder that is
// renamed, or swapped for a link, while the run waits leads the run
// nowhere else.
using Folder = std::intptr_t;
inline constexpr Folder kNoFolder = -1;

struct FolderResult {
    Folder folder = kNoFolder;
    Status status;
};

// A journal that a stopped run may have left beside a file, as the system
// shows it: the facts that decide whether it may be obeyed (see
// backup/journal_trust.h). The system decides nothing about it.
struct Journal {
    // Open for reading, never through a link; kNoFile where `status` is not
    // ok.
    File file = kNoFile;
    // NotFound: no journal stands at the name (nothing, a link, a folder or
    // any other file that is not a regular one). AccessDenied: one stands
    // there that this user may not read. Any other failure: it could not
    // be looked at.
    Status status;
    std::uint32_t links = 0;   // the names it has
    bool ownerIsFiles = false; // its owner is the owner of the file beside it
    // It has no access list of its own, or the file's: it lets in no one
    // whom the file's list and its permission bits keep out.
    bool listIsFiles = false;
    // Its permission bits, owner and group, where the system has them.
    FileAccess access;
};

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

    // Opens the folder of a run, the directory part `directory` of its
    // pattern as typed ("" for the current folder), and holds it until
    // ReleaseFolder: on Windows no one can rename or remove it meanwhile.
    virtual FolderResult HoldFolder(const char* directory) = 0;
    virtual void ReleaseFolder(Folder folder) = 0;

    // The file `name` of `folder` to convert, opened once: for reading and
    // writing where it may be written, else for reading only; never
    // through a link. Every later step reaches the file through this one
    // handle, so no rename or link made meanwhile can redirect it.
    virtual FileToConvert OpenToConvert(Folder folder, const char* name) = 0;
    // The journal `name` that a stopped run may have left beside `file` in
    // `folder`, opened for reading, never through a link, and what it shows
    // of who could have made it and who may write it. What it shows is what
    // the handle reads.
    virtual Journal OpenJournal(Folder folder, const char* name, const FileToConvert& file) = 0;
    // Takes the conversion lock of an open file without waiting: success
    // when taken, AccessDenied while another process holds it. The lock is
    // advisory: other programs may go on reading and writing the file. A
    // file system without locks gives success. Closing the file releases
    // it. How long to go on asking is the run's affair (run/lock_wait.h).
    virtual Status TryLock(File file) = 0;
    // A clock that only moves forward, in milliseconds from a moment of the
    // system's choosing, for measuring waits.
    virtual std::int64_t MonotonicMilliseconds() = 0;
    // Sleeps the process for about `milliseconds`.
    virtual void Pause(std::int32_t milliseconds) = 0;

    // Raw positional reads and writes: bytes move unchanged. WriteAt
    // succeeds only when all `size` bytes were accepted.
    virtual ReadResult ReadAt(File file, void* buffer, std::int32_t size, std::int64_t offset) = 0;
    virtual Status WriteAt(File file, const void* bytes, std::int32_t size,
                           std::int64_t offset) = 0;
    // The length of the open file now.
    virtual Status SizeOf(File file, std::int64_t& size) = 0;
    // The length and change time of the open file now.
    virtual Status StampOf(File file, FileStamp& stamp) = 0;
    // Cuts a file open for writing to `length` bytes (or extends it).
    virtual Status SetLength(File file, std::int64_t length) = 0;
    // Moves the file's modification time to now, as a write would.
    virtual Status Touch(File file) = 0;
    // Puts the file's bytes and length on stable storage.
    virtual Status Flush(File file) = 0;
    virtual Status Close(File file) = 0;

    // A new, empty file in `folder` for the copy of `like`'s bytes, open
    // for reading and writing (the lock that `like` holds covers it), with
    // the permission bits that the open of `like` found (asked again where
    // it found none), exactly `like`'s access control list (none where it
    // has none, whatever the folder would give a new file), its extended
    // attributes and, where the run may set them, owner and group (where
    // one cannot be set, permissions narrowed to the owner). Made without
    // a name where the system can, else as `name`, failing with Exists
    // when that name is taken.
    virtual NewCopy CreateCopy(Folder folder, const FileToConvert& like, const char* name) = 0;
    // Appends to the empty `to`, a copy made in `folder`, the first `size`
    // bytes of `from` (fewer if it was cut meanwhile), whatever the position
    // of either. Where `from` may hold holes (FileToConvert::mayHoldHoles)
    // and the file system keeps them, its holes stay holes in `to`: `to`
    // takes the blocks `from` takes.
    virtual Status CopyBytes(Folder folder, File from, File to, std::int64_t size,
                             bool mayHoldHoles) = 0;
    // The first stretch of data of `file` that ends after `offset`: its
    // start is `offset` itself when the file holds data there. A system or
    // file system that shows no holes gives the whole rest of the file as
    // data ({offset, kNoMoreData}). The answer may move with the file's
    // position; every read and write here is positional.
    virtual Status DataAt(File, std::int64_t offset, DataRange& range) {
        range = {offset, kNoMoreData};
        return {};
    }
    // Gives the copy `copy` the name `to` in `folder`, failing with Exists
    // when that name is taken: `from` is the name it has, or null for a
    // copy without a name. A copy made at its name passes it as both and
    // keeps it, now whole. The name is on stable storage only after
    // FlushDirectory.
    virtual Status NameCopy(Folder folder, File copy, const char* from, const char* to) = 0;
    // Gives the file `from` of `folder` the name `to` there, replacing
    // whatever file or link had that name; nothing is ever written through
    // `to`. A folder at `to` is not replaced.
    virtual Status Rename(Folder folder, const char* from, const char* to) = 0;
    virtual Status Remove(Folder folder, const char* name) = 0;
    // Puts the names of `folder` on stable storage. Windows has no such
    // call: there a name made or given goes to stable storage with the
    // next flush of its file's bytes.
    virtual Status FlushDirectory(Folder folder) = 0;
    // Whether the system can put a whole volume on stable storage at once.
    virtual bool FlushesVolumes() = 0;
    // Begins to put everything written to the volume that holds `file` on
    // stable storage at once, names and bytes, and goes on; one at a time,
    // and `file` stays open until it is awaited. AwaitVolumeFlush then
    // tells whether everything written before the call is on stable
    // storage: false where that failed or the system has no such call, and
    // each file and folder is then flushed on its own.
    virtual void BeginVolumeFlush(File file) = 0;
    virtual bool AwaitVolumeFlush() = 0;
    // What `name` in `folder` stands for as seen from the open file
    // `file`: nothing (not even a link), that very file (another spelling,
    // a link to it, a name that differs only in letter case where the file
    // system ignores it), or something else.
    virtual NameHolds WhatNameHolds(Folder folder, const char* name, const FileToConvert& file) = 0;

    // Directory search over a wildcard pattern, with the matching rules of
    // Windows. Each step puts the entry it found in `found`, or says why it
    // found none; a search that matches nothing ends at its start. The
    // program's patterns are shorter than a name field; the POSIX search
    // matches nothing for a longer one.
    virtual SearchStart FindFirst(const char* pattern, FindData* found) = 0;
    // The same search over the bare names of the held `folder`.
    virtual SearchStart FindFirstIn(Folder folder, const char* namePattern, FindData* found) = 0;
    // The same search for two patterns at once: every entry that matches
    // `namePattern` or `alsoPattern` is found, `found->matched` telling
    // which, those of `alsoPattern` before any other. The POSIX search
    // reads the folder once for both and finds each entry once; the Windows
    // search, which the system makes for one pattern at a time (short names
    // included), finds those of each in turn, an entry that matches both
    // once for each, and goes on to `namePattern` only where the first
    // search ended at its end.
    virtual SearchStart FindEitherIn(Folder folder, const char* namePattern,
                                     const char* alsoPattern, FindData* found) = 0;
    virtual SearchStep FindNext(FindHandle search, FindData* found) = 0;
    virtual void FindClose(FindHandle search) = 0;

    // The standard streams, as raw files that the program's own text
    // writers translate. They are never closed.
    virtual File StandardOutput() = 0;
    virtual File StandardError() = 0;
    // Writes to a stream in order (standard output, standard error).
    virtual Status Write(File file, const void* bytes, std::int32_t size) = 0;
};

// The system in use: the native one unless a test installed another.
System& Current();

// Installs `replacement` (null restores the native system) and gives back the
// one that was in use.
System* Install(System* replacement);

// The native implementation, for a replacement to delegate to.
System& Native();

// How many leading bytes of a search pattern are its folder part: the part
// the search reads the folder from, and that the found bare names are
// joined to so they name the files found. 0 when there is none. See
// path_rules.h for the rule and the fixed-buffer splits built on it.
std::int32_t PatternFolderLength(const char* pattern);

// The whole command line as the system handed it to the process, for the
// program to split itself; null where the system splits it (POSIX), and the
// arguments of main are then used as they are.
const char* RawCommandLine();

// The lead bytes of the system's ANSI code page, taken once at start-up.
const LeadBytes& AnsiLeadBytes();

// How many files the process may have open at once.
std::int32_t OpenFileLimit();

// Whether file names that differ only in the case of letters name
// different files: yes on POSIX, no on Windows.
bool NamesAreCaseSensitive();

// Readies the process for a run: where a signal would end the process on a
// failed write (a closed pipe, a file size limit), the write fails instead;
// an interrupt (SIGINT, SIGTERM, SIGHUP; Ctrl+C, Ctrl+Break, the console
// closed) only asks the run to stop. On POSIX the process takes every
// open file the system allows it, as many files go in batches as it may
// hold open.
void PrepareProcess();

// Whether an interrupt has asked the run to stop. The file in hand is then
// finished or given back, and no further file is begun.
bool InterruptRequested();

// Ends the process as the interrupt that was asked for ends a program (the
// signal's default action; on Windows the exit code of a console program
// stopped by Ctrl+C). Returns only when no interrupt was asked for.
void EndIfInterrupted();

// For tests: asks the run to stop as an interrupt would, or (false) forgets
// that it was asked.
void RequestInterruptForTest(bool requested);

} // namespace platform
