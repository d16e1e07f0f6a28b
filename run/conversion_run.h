// The run: the scheduler that takes the files a pattern found in one
// folder through their conversions (run/file_conversion.h).
//
// The run's folder is held from its start, and every name is looked up in
// it. Where the system can put a whole volume on stable storage at once,
// files are taken in batches: every copy of the batch made, one flush of
// the volume, every file of the batch rewritten; the next batch's flush
// then also puts these files on disk, and their backups are named and
// their reports told in the order of the names. A batch leaves the same
// bytes and tells the same reports in the same order as one file at a time
// would. Where the system has no volume flush, or the process may hold too
// few handles, or a volume flush fails, each file is a batch of its own
// and flushes its copy and itself.
//
// A batch takes at most kMostBatchFiles files and about kBatchBytes bytes,
// and fewer where the process may not hold four handles for each (two
// batches open, each file with its copy) beside a few for the standard
// streams, the folder and a journal being checked; where it may hold too
// few for two files a batch, each file is a batch of its own. The slots of
// a batch are made as it fills (run/conversion_slots.h).
//
// The bound of 1,024 files was chosen by measurement, timed to disk (the
// run and a `sync -f` of its volume), bounds of 256, 1,024 and 4,096 run
// in turn, several times each, on a machine shared with other work. The
// medians: 20,000 files of 4 KiB took 3.92 s, 3.54 s and 3.51 s; 100,000
// files of 0 to 4 KiB 19.6 s, 17.6 s and 17.0 s. The larger batches save
// the waits of volume flushes (21 for the small files at 1,024 files a
// batch, against 80 at 256), but each slot holds a file's names and its
// copy's, about 2 KiB, in two batches: the run over the 20,000 small files
// peaks at 25 MiB at 4,096 files a batch, at 13 MiB at 1,024 (10 MiB at
// 256). 1,024 takes nearly all of the gain within 16 MiB.
#pragma once

#include "backup/conversion_paths.h"
#include "backup/converted_files.h"
#include "backup/left_copies.h"
#include "platform/path_rules.h"
#include "run/conversion_slots.h"
#include "run/file_conversion.h"

#include <cstdint>
#include <cstring>

// About the most bytes one batch takes: past them it is run.
inline constexpr std::int64_t kBatchBytes = 64 << 20;

// The files a batch may take where the process may hold `openFiles`
// handles at once; 1 where that allows no more than one at a time.
int BatchFilesFor(std::int32_t openFiles);

class ConversionRun {
public:
    // Converts files found by `pattern`, in the folder its directory part
    // names (the current folder where it has none).
    explicit ConversionRun(const char* pattern);
    ~ConversionRun();
    ConversionRun(const ConversionRun&) = delete;
    ConversionRun& operator=(const ConversionRun&) = delete;

    // The folder the run holds, for the search of its names; kNoFolder
    // where it could not be held.
    platform::Folder HeldFolder() const { return folder_.folder; }
    // How many leading bytes of the pattern name the folder.
    std::int32_t FolderLength() const { return folderPart_.length; }

    // Converts the bare `name`, or takes it into the batch in hand. After
    // an interrupt, does nothing.
    void Convert(const char* name);
    // Completes the batch in hand and the one rewritten before it, and
    // tells their reports.
    void Finish();

private:
    // Puts the copies of the batch in hand on stable storage, completes
    // the batch rewritten before, then rewrites the batch in hand.
    void RunBatch();
    // Puts the files of the batch rewritten last on stable storage, names
    // their backups and tells their reports in the order of the names.
    void CompleteRewrittenBatch();
    // Puts the volume of `any` on stable storage where more than one file
    // waits for it. False where it did not, and each is to flush itself.
    bool FlushVolume(int waiting, platform::File any);

    platform::System& system_;
    const platform::FolderPart folderPart_; // of the pattern, worked out once
    const platform::FolderResult folder_;   // held from the run's start to its end
    LeftCopies leftCopies_;
    ConvertedFiles converted_;
    const RunContext context_;
    ConversionBuffers& buffers_; // lent to one stage at a time
    ConversionSlots batches_[2];
    const int batchFiles_;
    int current_ = 0; // which of the two batches takes new files
    int count_ = 0;   // the files it has taken
    std::int64_t bytes_ = 0;
    int completing_ = 0; // the files of the other, rewritten, still to be completed
    bool volumeFlushes_; // false where the system cannot flush a volume, or once it failed to
    bool stopped_ = false;
};
