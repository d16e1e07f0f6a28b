// The conversions of one run, over the names found in one folder.
//
// The run's folder is held from its start, and every name is looked up in
// it. Each file is opened once and locked; its journal, a copy of its old
// bytes that a run which was stopped left beside it, gives it back first
// where it is one to trust; its copy is made, and is on stable storage with
// its name before the first byte of the file is written over; a file that
// changed since its copy was made is copied again, once, or left as in use;
// the file is rewritten through the handle it was opened with and put on
// stable storage; only then does the copy take the backup's name. A failure, or an interrupt, gives
// the file back its old bytes; where even that fails, the copy stays under its own name for the
// next run to give back.
//
// Where the system can put a whole volume on stable storage at once, files
// are taken in batches: all copies made, one flush, all files rewritten;
// the next batch's flush then also puts these files on disk, and their
// backups are named. A batch leaves the same bytes and tells the same
// reports in the same order as one file at a time would.
#pragma once

#include "backup/conversion_paths.h"
#include "backup/converted_files.h"
#include "backup/left_copies.h"
#include "backup/pending_backup.h"
#include "reports/held_reports.h"
#include "run/rewrite.h"

#include <cstdint>

// How long a conversion waits for a lock that another program holds
// before it reports the file as in use.
inline constexpr std::int32_t kLockWaitMilliseconds = 2000;

// The most files, and about the most bytes, that one batch takes. Two
// batches are open at once, each file with its copy: a batch takes fewer
// files where the process may not have four handles for each, and where it
// may have very few, files are converted one at a time.
inline constexpr int kBatchFiles = 256;
inline constexpr std::int64_t kBatchBytes = 64 << 20;

class ConversionRun {
public:
    // Converts files found in the directory part `directory` (as typed in
    // the pattern; empty for the current folder).
    explicit ConversionRun(const char* directory);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    // The folder the run holds, for the search of its names; kNoFolder
    // where it could not be held.
    platform::Folder HeldFolder() const { return folder_.folder; }
    ConversionRun& operator=(const ConversionRun&) = delete;

    // Converts the bare `name`, or takes it into the batch in hand. After
    // an interrupt, does nothing.
    void Convert(const char* name);
    // Completes the batch in hand, and tells its reports.
    void Finish();

    // One file's conversion in a batch.
    struct Conversion;

private:
    enum class Prepared : std::uint8_t { Ready, Done, NeedsRoom };

    Prepared Prepare(Conversion& c, const ConversionPaths& paths);
    // Takes the file's stamp and makes its copy.
    platform::Status MakeBackup(Conversion& c);
    // Whether the file is as its copy was made of it, or has been copied
    // again once so that it is; else its report is held and its copy gone.
    bool StillAsCopied(Conversion& c);
    void RunBatch();
    // Puts the volume of `any` on stable storage where more than one file
    // waits for it, and with it the files of the batch rewritten last.
    // False where it did not, and each file is to be flushed on its own.
    bool FlushVolume(int waiting, platform::File any);
    void FlushCopies(Conversion* slots, int count);
    void FlushFiles(Conversion* slots, int count);
    // Puts the files of the batch rewritten last on stable storage, names
    // their backups and tells their reports.
    void CompleteBatchBefore();
    void Complete(Conversion& c);

    platform::System& system_;
    const platform::FolderResult folder_; // held from the run's start to its end
    LeftCopies leftCopies_;
    ConvertedFiles converted_;
    int batchFiles_;
    int current_ = 0; // which of the two batches takes new files
    int count_ = 0;   // the files it has taken
    std::int64_t bytes_ = 0;
    int completing_ = 0; // the files of the other, rewritten, still to be completed
    bool batches_;       // false where the system cannot flush a volume, or once it failed to
    bool stopped_ = false;
};
