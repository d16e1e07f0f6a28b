// One file's conversion, from its open to its backup's name, as a sequence
// of stages with one end.
//
// Open and hold: the file is opened once through the run's folder and
// locked. Journal check: a copy that a stopped run left of it, where one to
// trust, gives it back first. Copy: its old bytes go to a new file beside
// it. Copy on disk: that copy is on stable storage with its name before the
// first byte of the file is written over. Rewrite: the file is written over
// through the handle it was opened with. File on disk: its new bytes are on
// stable storage. Name the backup: only then does the copy take the
// backup's name. Close: the handles go and the reports held on the way are
// told.
//
// Each stage is a member that moves the conversion on to the next stage,
// or to its end with its reports held. The flushes are the scheduler's:
// where one flush of the whole volume puts many copies or files on disk at
// once it says so (CopyOnDiskByVolume, FileOnDiskByVolume); otherwise each
// conversion flushes its own (FlushCopy, FlushFile), or its copy's bytes
// alone where one flush of their folder then puts the names of many copies
// on disk at once (FlushCopyBytes, CopyOnDiskByFolder).
#pragma once

#include "backup/conversion_paths.h"
#include "backup/converted_files.h"
#include "backup/left_copies.h"
#include "backup/pending_backup.h"
#include "reports/held_reports.h"
#include "run/rewrite.h"
#include "text/conversion_buffers.h"

#include <cstdint>

// How long a conversion waits for a lock that another program holds
// before it reports the file as in use.
inline constexpr std::int32_t kLockWaitMilliseconds = 2000;

// What every conversion of one run shares: the system, the folder held
// from the run's start, the journals found in it, and the files with more
// than one name converted so far.
struct RunContext {
    platform::System& system;
    const platform::FolderResult& folder;
    const LeftCopies& leftCopies;
    ConvertedFiles& converted;
};

enum class ConversionStage : std::uint8_t {
    NotBegun,   // nothing opened
    Copied,     // open, locked, its copy made: the copy is not yet on disk
    CopyOnDisk, // the copy is on stable storage with its name: to be rewritten
    Rewritten,  // converted, not yet on stable storage
    FileOnDisk, // the rewrite is over and on stable storage: the backup to be named
    Ended,      // closed; its reports held until Tell
};

// How a conversion ended.
enum class ConversionEnd : std::uint8_t {
    None,      // not ended yet
    Converted, // the file holds its conversion, its old bytes are its backup
    Passed,    // nothing to do: not a file, converted under another name, or
               // an interrupt came first; no report
    Failed,    // reported; the file holds its old bytes
    CopyLeft,  // reported; the file could not be given back, its copy
               // stays under its journal name for the next run
};

class FileConversion {
public:
    FileConversion() = default;
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Opens, locks and checks the file of `paths` against its journals,
    // then copies it. Moves to Copied (CopyOnDisk where the copy guards no
    // bytes) or ends. Where no handle was left for the file or its copy it
    // stays NotBegun with nothing held: see NoHandleLeft.
    void Begin(const RunContext& run, const ConversionPaths& paths, ConversionBuffers& buffers);
    // Whether the last Begin found no handle left, to open the file, check
    // a journal or make the copy. The scheduler either frees handles and
    // begins again, or calls EndForWantOfHandle.
    bool NoHandleLeft() const { return noHandleLeft_; }
    // Ends a conversion that found no handle left, reporting it.
    void EndForWantOfHandle();

    // A flush of the whole volume put the copy on stable storage.
    void CopyOnDiskByVolume();
    // Puts the copy, then its name, on stable storage; ends where that fails.
    void FlushCopy();
    // Puts the copy's bytes on stable storage; ends where that fails.
    void FlushCopyBytes();
    // A flush of the folder, made after FlushCopyBytes, told `flushed`: the
    // copy's name is on stable storage, or the conversion ends with that
    // failure.
    void CopyOnDiskByFolder(platform::Status flushed);

    // Rewrites the file from its copy, copied again once where someone
    // wrote the file since; ends where it is in use.
    void Rewrite(ConversionBuffers& buffers);

    // A flush of the whole volume put the rewritten file on stable storage.
    void FileOnDiskByVolume();
    // Puts the rewritten file on stable storage; where that fails, it is
    // given its old bytes back.
    void FlushFile(ConversionBuffers& buffers);

    // Names the backup where the rewrite is over and on disk, closes the
    // file and its copy, and ends. A conversion that an interrupt kept from
    // its rewrite ends as though it had never begun: no new backup.
    void End(ConversionBuffers& buffers);
    // Tells the reports held, in the order they came.
    void Tell() { reports_.Tell(); }

    ConversionStage stage() const { return stage_; }
    ConversionEnd end() const { return end_; }
    // The bytes the file had when it was begun.
    std::int64_t size() const { return file_.size; }
    platform::File file() const { return file_.file; }
    const ConversionPaths& paths() const { return paths_; }

private:
    // Copies the file as `stamp_` found it.
    platform::Status MakeCopy();
    // Whether the file is as its copy was made of it, or has been copied
    // again once so that it is; else its report is held.
    bool StillAsCopied();
    // Closes the file and its copy, and ends as `end`.
    void Close(ConversionEnd end);
    // Closes the file as it was, and ends with its backup refused.
    void Refuse(platform::Status failure);

    const RunContext* run_ = nullptr;
    ConversionPaths paths_{};
    platform::FileToConvert file_;
    platform::FileStamp stamp_; // the file as its copy was made of it
    PendingBackup backup_;
    HeldReports reports_;
    RewriteOutcome outcome_ = RewriteOutcome::GivenBack;
    ConversionStage stage_ = ConversionStage::NotBegun;
    ConversionEnd end_ = ConversionEnd::None;
    platform::Status noHandle_;
    bool noHandleLeft_ = false;
    bool copyBytesOnDisk_ = false; // by FlushCopyBytes, the name still to follow
};
