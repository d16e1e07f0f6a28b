// The run: the scheduler that takes the files a pattern found in one
// folder through their conversions (run/file_conversion.h).
//
// The run's folder is held from its start, and every name is looked up in
// it. Where the system can put a whole volume on stable storage at once,
// files go in batches through three steps: every copy of a batch made;
// one flush of the volume, then every file of the batch rewritten; the
// next flush, then the batch's backups named and its reports told in the
// order of the names. One flush serves two batches, the copies of one and
// the rewrites of the one before, and it is begun, not waited for: the
// next batch's copies are made while the disk takes it, and it is awaited
// only when the files it guards are to be written over or their backups
// named. A batch leaves the same bytes and tells the same reports in the
// same order as one file at a time would. Where the system has no volume
// flush, or the process may hold too few handles, each file is a batch of
// its own and flushes its copy and itself. Where a volume flush fails (a
// FUSE driver is not asked to put anything on disk by one), the batches go
// on and each of their files is flushed on its own, in turn: every copy of
// a batch, then their folder once, then the batch rewritten; every file of
// a batch, then its backups named. A driver that writes its whole volume
// out at a file's flush does that work at the first of them, and the rest
// find little left to write.
//
// A batch takes at most kMostBatchFiles files and about kBatchBytes bytes,
// and fewer where the process may not hold six handles for each (three
// batches open, each file with its copy) beside a few for the standard
// streams, the folder and a journal being checked; where it may hold too
// few for two files a batch, each file is a batch of its own. The slots of
// a batch are made as it fills (run/conversion_slots.h).
//
// The bound of 1,024 files was chosen by measurement, timed to disk (the
// run and a `sync -f` of its volume), bounds of 256, 1,024 and 4,096 run
// in turn, several times each, on a machine shared with other work, with
// two batches and each flush waited for. The medians: 20,000 files of
// 4 KiB took 3.92 s, 3.54 s and 3.51 s; 100,000 files of 0 to 4 KiB
// 19.6 s, 17.6 s and 17.0 s. The larger batches save the waits of volume
// flushes (21 for the small files at 1,024 files a batch, against 80 at
// 256), but each slot holds a file's names and its copy's, about 2 KiB:
// the run over the 20,000 small files peaked at 25 MiB at 4,096 files a
// batch, at 13 MiB at 1,024 (10 MiB at 256). 1,024 takes nearly all of the
// gain within 16 MiB; with three batches held it peaks at 15 MiB.
#pragma once

#include "backup/conversion_names.h"
#include "backup/converted_files.h"
#include "backup/found_journals.h"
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
    // The list of the copies stopped runs left, for the search of the
    // run's names to fill as it reads the folder (cli/found_names.h). A run
    // whose list was not filled so makes it by a search of its own at its
    // first file.
    FoundJournals& JournalsToList() { return journals_; }
    // How many leading bytes of the pattern name the folder.
    std::int32_t FolderLength() const { return folderPart_.length; }

    // Converts the bare `name`, or takes it into the batch in hand. After
    // an interrupt, does nothing.
    void Convert(const char* name);
    // Completes every batch in hand, and tells their reports.
    void Finish();

private:
    // The batches, by what their files wait for.
    ConversionSlots& TakingBatch() { return batches_[taking_]; }
    ConversionSlots& CopiedBatch() { return batches_[(taking_ + 2) % 3]; }
    ConversionSlots& RewrittenBatch() { return batches_[(taking_ + 1) % 3]; }
    int& TakingCount() { return counts_[taking_]; }
    int& CopiedCount() { return counts_[(taking_ + 2) % 3]; }
    int& RewrittenCount() { return counts_[(taking_ + 1) % 3]; }

    // Whether a file whose backup is `backup`, of hash `hash`, would share
    // it with a file copied and not yet rewritten.
    bool SharesBackupWithCopied(const char* backup, std::uint32_t hash);
    // Ends the batch in hand: moves every batch on by one step, and where
    // there are no batches takes the file in hand to its end.
    void RunBatch();
    // One step of the batches: the flush in flight awaited, the batch
    // rewritten last completed, the batch copied last rewritten, the batch
    // in hand left copied, and the flush begun that guards the last two.
    void Advance();
    // Awaits the flush in flight and tells the conversions it guards.
    void AwaitFlush();
    // Begins a flush of the volume where more than one file waits for it.
    void BeginFlush();
    // Names the backups of the batch rewritten last, each file flushed on
    // its own where no flush of the volume put it on disk, and tells their
    // reports in the order of the names.
    void CompleteRewritten();
    // Rewrites the batch copied last, each copy's bytes flushed on their own
    // and then their folder once where no flush of the volume put them on
    // disk.
    void RewriteCopied();

    platform::System& system_;
    const platform::FolderPart folderPart_; // of the pattern, worked out once
    const platform::FolderResult folder_;   // held from the run's start to its end
    FoundJournals journals_;
    ConvertedFiles converted_;
    const RunContext context_;
    ConversionBuffers& buffers_; // lent to one stage at a time
    ConversionSlots batches_[3];
    int counts_[3] = {}; // the files each batch holds
    // The hashes of their backups' names, told apart before they are compared.
    std::uint32_t backupHashes_[3][kMostBatchFiles] = {};
    const int batchFiles_;
    int taking_ = 0;         // which of the three batches takes new files
    std::int64_t bytes_ = 0; // of the batch taking new files
    bool flushing_ = false;  // a volume flush begun and not yet awaited
    const bool batched_;     // false where the system cannot flush a volume, or few handles
    bool volumeFlushes_;     // false once a volume flush failed
    bool stopped_ = false;
};
