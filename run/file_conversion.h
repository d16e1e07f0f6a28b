// One file's conversion, from its open to its backup's name: a state
// machine whose stage is all there is to know of where the file's old bytes
// are, and whose steps are taken one at a time, each at the stages it is
// for. The run's scheduler (run/conversion_run.h) only says when a step may
// be taken for a batch: once a flush is done, once handles are free.
//
// The protocol, top to bottom, and what a run killed at each stage leaves
// for the next one (backup/found_journals.h gives a file back from its
// journal):
//
//   stage            the file and its copy          a kill leaves, and the next run
//   NotBegun         nothing open                   the file as it was
//   WantsHandle      no handle was left; none held  the file as it was
//   Copied           open and locked; the copy      the file as it was; a copy made at
//                    made, not yet on disk          its journal name is the file's start
//                                                   or all of it: removed
//   CopyBytesOnDisk  the copy's bytes on disk,      the same
//                    its name to follow
//   CopyOnDisk       the copy and its journal name  the file as it was beside its
//                    on stable storage              journal: the journal removed
//   Rewritten        written over from the copy,    the file torn or converted beside
//                    not yet on disk                its journal: given back, converted
//   FileOnDisk       converted, on stable storage   converted beside its journal: given
//                                                   back, converted again
//   GivenBack        a failed rewrite undone: the   the file as it was beside its
//                    old bytes on disk again        journal: the journal removed
//   JournalNeeded    a failed rewrite that could    the file torn beside its journal:
//                    not be undone                  given back
//   Ended            closed, the copy its backup,   converted with its backup, or as
//                    discarded or left; reports     it was, or torn beside its journal
//                    held until Tell
//
// The steps, with the stages they are taken at:
//
//   Begin                 NotBegun, WantsHandle, Ended -> Copied, CopyOnDisk (an empty
//                         file, whose copy guards no bytes), WantsHandle, Ended
//   EndForWantOfHandle    WantsHandle -> Ended
//   CopyOnDiskByVolume    Copied -> CopyOnDisk
//   FlushCopyBytes        Copied -> CopyBytesOnDisk, Ended
//   CopyOnDiskByFolder    CopyBytesOnDisk -> CopyOnDisk, Ended
//   Rewrite               CopyOnDisk -> Rewritten, FileOnDisk (nothing to flush),
//                         GivenBack, JournalNeeded, Ended (in use)
//   FileOnDiskByVolume    Rewritten -> FileOnDisk
//   FlushFile             Rewritten -> FileOnDisk, GivenBack, JournalNeeded
//   End                   Copied to CopyOnDisk (kept from its rewrite: passed),
//                         FileOnDisk, GivenBack, JournalNeeded -> Ended
//   Tell                  Ended
//
// A step taken at any other stage is a fault of the program. Where tests
// are built, it ends the process with a message, as an assertion does;
// elsewhere the conversion ends as a failure that leaves the file its old
// bytes (or, where they cannot be written back, their journal).
#pragma once

#include "backup/conversion_names.h"
#include "backup/converted_files.h"
#include "backup/found_journals.h"
#include "backup/journal.h"
#include "reports/held_reports.h"
#include "text/conversion_buffers.h"

#include <cstdint>
#include <initializer_list>

// How long a conversion waits for a lock that another program holds
// before it reports the file as in use.
inline constexpr std::int32_t kLockWaitMilliseconds = 2000;

// What every conversion of one run shares: the system, the folder held
// from the run's start, the journals found in it, and the files with more
// than one name converted so far.
struct RunContext {
    platform::System& system;
    const platform::FolderResult& folder;
    const FoundJournals& journals;
    ConvertedFiles& converted;
};

enum class ConversionStage : std::uint8_t {
    NotBegun,
    WantsHandle,
    Copied,
    CopyBytesOnDisk,
    CopyOnDisk,
    Rewritten,
    FileOnDisk,
    GivenBack,
    JournalNeeded,
    Ended,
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

// The steps, for what a step taken out of turn tells.
enum class ConversionStep : std::uint8_t {
    Begin,
    EndForWantOfHandle,
    CopyOnDiskByVolume,
    FlushCopyBytes,
    CopyOnDiskByFolder,
    Rewrite,
    FileOnDiskByVolume,
    FlushFile,
    End,
    Tell,
};

const char* NameOf(ConversionStage stage);
const char* NameOf(ConversionStep step);

// What a step taken out of turn does before its conversion is ended as a
// failure: where tests are built, it writes what was taken when to standard
// error and ends the process; elsewhere nothing. Tests may put another in
// its place; gives back the one that was there.
using OutOfTurnHandler = void (*)(ConversionStep step, ConversionStage stage);
OutOfTurnHandler SetOutOfTurnHandler(OutOfTurnHandler handler);

class FileConversion {
public:
    FileConversion() = default;
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Opens, locks and checks the file of `names` against its journals,
    // then copies it. Where no handle was left for the file, a journal or
    // the copy, nothing is held and the scheduler either frees handles and
    // begins again or ends it for want of one.
    void Begin(const RunContext& run, const ConversionNames& names, ConversionBuffers& buffers);
    // Ends a conversion that found no handle left, reporting it.
    void EndForWantOfHandle();

    // A flush of the whole volume put the copy on stable storage.
    void CopyOnDiskByVolume();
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

    // Names the backup, or leaves the journal, closes the file and its
    // copy, and ends. A conversion kept from its rewrite (an interrupt, the
    // end of the run) ends as though it had never begun: no new backup.
    void End(ConversionBuffers& buffers);
    // Tells the reports held, in the order they came.
    void Tell();

    ConversionStage stage() const { return stage_; }
    ConversionEnd end() const { return end_; }
    // Whether its copy is made and the file not yet written over from it.
    bool Copying() const;
    // The bytes the file had when it was begun.
    std::int64_t size() const { return file_.size; }
    platform::File file() const { return file_.file; }
    const ConversionNames& names() const { return names_; }

private:
    // Whether `step` may be taken now, at one of `stages`; where not, the
    // conversion is ended as a failure.
    bool Takes(ConversionStep step, std::initializer_list<ConversionStage> stages);
    // Ends the conversion, taken out of turn, as a failure that leaves the
    // file its old bytes, or where they cannot be written back, their
    // journal.
    void Abandon();
    // Opens and locks the file, and refuses one that is its own backup;
    // false where the conversion ended or wants a handle.
    bool OpenAndLock();
    // Checks the file against its journals, those the listing found and
    // those numbered `late`, and gives it back from one it obeys; false
    // where the conversion ended or wants a handle.
    bool CheckJournals(const JournalNumbers& late, ConversionBuffers& buffers);
    // Copies the file as `stamp_` found it.
    platform::Status MakeCopy();
    // Whether the file is as its copy was made of it, or has been copied
    // again once so that it is; else its report is held.
    bool StillAsCopied();
    // Gives the file back its old bytes after a failure: GivenBack where
    // that is done, JournalNeeded where only the copy is whole.
    ConversionStage GiveBackOrKeepJournal(ConversionBuffers& buffers);
    // Holds nothing more, and waits for the scheduler's word.
    void WantHandle(platform::Status failure);
    // Closes the file and its copy, and ends as `end`.
    void Close(ConversionEnd end);
    // Closes the file as it was, and ends with its backup refused.
    void Refuse(platform::Status failure);

    const RunContext* run_ = nullptr;
    ConversionNames names_{};
    platform::FileToConvert file_;
    platform::FileStamp stamp_; // the file as its copy was made of it
    Journal journal_;
    HeldReports reports_;
    platform::Status noHandle_;            // why it wants a handle
    ConversionBuffers* buffers_ = nullptr; // of its Begin, to give it back out of turn
    ConversionStage stage_ = ConversionStage::NotBegun;
    ConversionEnd end_ = ConversionEnd::None;
};
