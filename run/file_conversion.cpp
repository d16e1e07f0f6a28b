#include "run/file_conversion.h"

#include "backup/give_back.h"
#include "run/lock_wait.h"
#include "run/rewrite.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

void CloseFile(platform::System& system, platform::FileToConvert& file, HeldReports* reports) {
    if (file.file == platform::kNoFile)
        return;
    const platform::Status closed = system.Close(file.file);
    file.file = platform::kNoFile;
    // A close that fails may have lost bytes that the system had taken.
    if (!closed && reports)
        reports->Add(kWriteOutputFileError, closed, FailedCall::Write);
}

#ifdef EOLMEND_CHECKED_STEPS
void EndTheProcess(ConversionStep step, ConversionStage stage) {
    std::fprintf(stderr, "eolmend: step %s taken out of turn, at stage %s\n", NameOf(step),
                 NameOf(stage));
    std::abort();
}
OutOfTurnHandler outOfTurn = EndTheProcess;
#else
void GoOn(ConversionStep, ConversionStage) {}
OutOfTurnHandler outOfTurn = GoOn;
#endif

} // namespace

const char* NameOf(ConversionStage stage) {
    static constexpr const char* kNames[] = {
        "NotBegun",  "WantsHandle", "Copied",    "CopyBytesOnDisk", "CopyOnDisk",
        "Rewritten", "FileOnDisk",  "GivenBack", "JournalNeeded",   "Ended",
    };
    static_assert(std::size(kNames) == static_cast<std::size_t>(ConversionStage::Ended) + 1);
    return kNames[static_cast<std::size_t>(stage)];
}

const char* NameOf(ConversionStep step) {
    static constexpr const char* kNames[] = {
        "Begin",
        "EndForWantOfHandle",
        "CopyOnDiskByVolume",
        "FlushCopyBytes",
        "CopyOnDiskByFolder",
        "Rewrite",
        "FileOnDiskByVolume",
        "FlushFile",
        "End",
        "Tell",
    };
    static_assert(std::size(kNames) == static_cast<std::size_t>(ConversionStep::Tell) + 1);
    return kNames[static_cast<std::size_t>(step)];
}

OutOfTurnHandler SetOutOfTurnHandler(OutOfTurnHandler handler) {
    const OutOfTurnHandler was = outOfTurn;
    outOfTurn = handler;
    return was;
}

bool FileConversion::Takes(ConversionStep step, std::initializer_list<ConversionStage> stages) {
    for (const ConversionStage stage : stages) {
        if (stage_ == stage)
            return true;
    }
    outOfTurn(step, stage_);
    Abandon();
    return false;
}

void FileConversion::Abandon() {
    if (stage_ == ConversionStage::NotBegun || stage_ == ConversionStage::Ended)
        return; // nothing held, nothing to end
    reports_.Add(kBackupFileError, {platform::Errc::Other});
    if (stage_ == ConversionStage::Rewritten || stage_ == ConversionStage::FileOnDisk)
        stage_ = GiveBackOrKeepJournal(*buffers_);
    if (stage_ == ConversionStage::JournalNeeded) {
        journal_.Leave();
        return Close(ConversionEnd::CopyLeft);
    }
    Close(ConversionEnd::Failed);
}

bool FileConversion::Copying() const {
    return stage_ == ConversionStage::Copied || stage_ == ConversionStage::CopyBytesOnDisk ||
           stage_ == ConversionStage::CopyOnDisk;
}

void FileConversion::Begin(const RunContext& run, const ConversionNames& names,
                           ConversionBuffers& buffers) {
    if (!Takes(ConversionStep::Begin,
               {ConversionStage::NotBegun, ConversionStage::WantsHandle, ConversionStage::Ended}))
        return;
    journal_.Discard();
    run_ = &run;
    names_ = names;
    buffers_ = &buffers;
    file_ = {};
    reports_ = {};
    noHandle_ = {};
    stage_ = ConversionStage::NotBegun;
    end_ = ConversionEnd::None;
    if (!OpenAndLock())
        return;
    // A journal name that the copy finds taken and the listing does not
    // hold is a journal another run made since the folder was read, before
    // this run took the lock, and left: the file is checked against it, and
    // copied again, before anything is written to it.
    JournalNumbers late;
    for (int pass = 0; pass < 2; ++pass) {
        if (!CheckJournals(late, buffers))
            return;
        // Another run may have converted the file while this one waited for
        // its lock: then the stamp of the open differs from the file's after
        // its copy is made, and the file is copied again before its rewrite.
        stamp_ = file_.stamp;
        file_.size = stamp_.size;
        if (platform::Status s = MakeCopy(); !s) {
            if (journal_.NoHandleLeft())
                return WantHandle(s);
            return Refuse(s);
        }
        late = journal_.TakenNames() & ~run_->journals.NumbersOf(names_);
        if (pass > 0 || late.none())
            break;
        journal_.Discard();
    }
    // A hidden or system file is written by no one who does not ask to, as
    // opening it to be made anew refuses: it is kept as one that may only
    // be read.
    if (!file_.writable || file_.hiddenOrSystem) {
        // The backup is made, as it would be for any file; the file stays.
        if (platform::Status s = journal_.TakeBackupName(); !s)
            reports_.Add(kBackupFileError, s);
        else
            reports_.Add(kOpenOutputFileError, {platform::Errc::AccessDenied});
        journal_.Discard();
        CloseFile(run_->system, file_, nullptr);
        return Close(ConversionEnd::Failed);
    }
    // An empty file is never written over, so its copy has nothing to put
    // on stable storage.
    stage_ = journal_.NeedsFlush() ? ConversionStage::Copied : ConversionStage::CopyOnDisk;
}

bool FileConversion::OpenAndLock() {
    platform::System& system = run_->system;
    const platform::FolderResult& folder = run_->folder;
    if (!folder.status)
        file_.status = folder.status;
    else
        file_ = system.OpenToConvert(folder.folder, names_.file);
    if (file_.notAFile) {
        Close(ConversionEnd::Passed);
        return false;
    }
    if (!file_.status) {
        if (file_.status.error == platform::Errc::TooManyOpenFiles) {
            WantHandle(file_.status);
            return false;
        }
        // Only a file that is not there is told as missing input; any other
        // failure to open it keeps its backup from being made.
        reports_.Add(file_.status.error == platform::Errc::NotFound ? kOpenInputFileError
                                                                    : kBackupFileError,
                     file_.status);
        Close(ConversionEnd::Failed);
        return false;
    }
    if (run_->converted.Seen(file_)) {
        Close(ConversionEnd::Passed);
        return false;
    }
    if (platform::Status locked = WaitForLock(system, file_.file, kLockWaitMilliseconds); !locked) {
        if (platform::InterruptRequested())
            Close(ConversionEnd::Passed);
        else
            Refuse(locked);
        return false;
    }
    // A backup that is this very file must not replace it. Its name is
    // looked up only where it may be the file's.
    if (std::strcmp(names_.file, names_.backup) == 0 ||
        (BackupMayBeTheFile(names_, file_.links) &&
         system.WhatNameHolds(folder.folder, names_.backup, file_) ==
             platform::NameHolds::TheFile)) {
        Refuse({platform::Errc::AccessDenied});
        return false;
    }
    return true;
}

bool FileConversion::CheckJournals(const JournalNumbers& late, ConversionBuffers& buffers) {
    platform::System& system = run_->system;
    bool journalFound = false;
    if (platform::Status s = GiveBackFromJournals(system, run_->folder.folder, run_->journals,
                                                  file_, names_, late, buffers, journalFound);
        !s) {
        if (s.error == platform::Errc::TooManyOpenFiles)
            WantHandle(s);
        else
            Refuse(s);
        return false;
    }
    // A journal may have given the file back its old length: the stamp of
    // its open no longer tells what the copy is made of.
    if (journalFound) {
        if (platform::Status s = system.StampOf(file_.file, file_.stamp); !s) {
            Refuse(s);
            return false;
        }
    }
    return true;
}

void FileConversion::WantHandle(platform::Status failure) {
    journal_.Discard();
    CloseFile(run_->system, file_, nullptr);
    noHandle_ = failure;
    stage_ = ConversionStage::WantsHandle;
}

void FileConversion::EndForWantOfHandle() {
    if (!Takes(ConversionStep::EndForWantOfHandle, {ConversionStage::WantsHandle}))
        return;
    reports_.Add(kBackupFileError, noHandle_);
    Close(ConversionEnd::Failed);
}

platform::Status FileConversion::MakeCopy() {
    return journal_.Make(run_->system, run_->folder.folder, file_, names_);
}

void FileConversion::CopyOnDiskByVolume() {
    if (Takes(ConversionStep::CopyOnDiskByVolume, {ConversionStage::Copied}))
        stage_ = ConversionStage::CopyOnDisk;
}

void FileConversion::FlushCopyBytes() {
    if (!Takes(ConversionStep::FlushCopyBytes, {ConversionStage::Copied}))
        return;
    if (platform::Status flushed = journal_.FlushBytes(); !flushed) {
        reports_.Add(kBackupFileError, flushed);
        return Close(ConversionEnd::Failed);
    }
    stage_ = ConversionStage::CopyBytesOnDisk;
}

void FileConversion::CopyOnDiskByFolder(platform::Status flushed) {
    if (!Takes(ConversionStep::CopyOnDiskByFolder, {ConversionStage::CopyBytesOnDisk}))
        return;
    if (!flushed) {
        reports_.Add(kBackupFileError, flushed);
        return Close(ConversionEnd::Failed);
    }
    stage_ = ConversionStage::CopyOnDisk;
}

bool FileConversion::StillAsCopied() {
    platform::System& system = run_->system;
    platform::FileStamp now;
    if (platform::Status s = system.StampOf(file_.file, now); !s) {
        reports_.Add(kBackupFileError, s);
        return false;
    }
    if (now == stamp_)
        return true;
    // Someone wrote the file since its copy was made: a rewrite from that
    // copy would lose what was written. It is copied again, once; a file
    // that goes on changing is in use, and is left as it is.
    journal_.Discard();
    platform::Status s = system.StampOf(file_.file, stamp_);
    if (s) {
        file_.size = stamp_.size;
        s = MakeCopy();
    }
    if (s)
        s = journal_.Flush();
    if (s && system.StampOf(file_.file, now) && now == stamp_)
        return true;
    reports_.Add(kBackupFileError, s ? platform::Status{platform::Errc::AccessDenied} : s);
    return false;
}

void FileConversion::Rewrite(ConversionBuffers& buffers) {
    if (!Takes(ConversionStep::Rewrite, {ConversionStage::CopyOnDisk}))
        return;
    if (!StillAsCopied())
        return Close(ConversionEnd::Failed);
    switch (::Rewrite(run_->system, journal_.file(), file_.file, file_.size, file_.mayHoldHoles,
                      reports_, buffers)) {
    case RewriteOutcome::Converted:
        // An empty file had nothing written.
        stage_ = journal_.NeedsFlush() ? ConversionStage::Rewritten : ConversionStage::FileOnDisk;
        break;
    case RewriteOutcome::GivenBack:
        // Put on disk with its old bytes as it was given them.
        stage_ = ConversionStage::GivenBack;
        break;
    case RewriteOutcome::CopyNeeded:
        stage_ = ConversionStage::JournalNeeded;
        break;
    }
}

void FileConversion::FileOnDiskByVolume() {
    if (Takes(ConversionStep::FileOnDiskByVolume, {ConversionStage::Rewritten}))
        stage_ = ConversionStage::FileOnDisk;
}

ConversionStage FileConversion::GiveBackOrKeepJournal(ConversionBuffers& buffers) {
    return GiveBack(run_->system, journal_.file(), file_.file, file_.size, 0, file_.size,
                    file_.mayHoldHoles, buffers)
               ? ConversionStage::GivenBack
               : ConversionStage::JournalNeeded;
}

void FileConversion::FlushFile(ConversionBuffers& buffers) {
    if (!Takes(ConversionStep::FlushFile, {ConversionStage::Rewritten}))
        return;
    if (platform::Status flushed = run_->system.Flush(file_.file); !flushed) {
        // Bytes that may not be on the disk are bytes that may be lost.
        reports_.Add(kWriteOutputFileError, flushed, FailedCall::Write);
        stage_ = GiveBackOrKeepJournal(buffers);
        return;
    }
    stage_ = ConversionStage::FileOnDisk;
}

void FileConversion::End(ConversionBuffers& buffers) {
    if (!Takes(ConversionStep::End, {ConversionStage::Copied, ConversionStage::CopyBytesOnDisk,
                                     ConversionStage::CopyOnDisk, ConversionStage::FileOnDisk,
                                     ConversionStage::GivenBack, ConversionStage::JournalNeeded}))
        return;
    if (Copying()) {
        // Kept from its rewrite, by an interrupt or the end of the run: the
        // file is left as a run of one file at a time leaves it.
        return Close(ConversionEnd::Passed);
    }
    if (stage_ == ConversionStage::JournalNeeded) {
        journal_.Leave();
        return Close(ConversionEnd::CopyLeft);
    }
    ConversionEnd end =
        stage_ == ConversionStage::FileOnDisk ? ConversionEnd::Converted : ConversionEnd::Failed;
    if (platform::Status named = journal_.TakeBackupName(); !named) {
        // Without its backup the conversion is not done: the file gets
        // its old bytes back, and where it cannot, keeps their copy.
        end = ConversionEnd::Failed;
        if (stage_ == ConversionStage::FileOnDisk &&
            GiveBackOrKeepJournal(buffers) == ConversionStage::JournalNeeded) {
            journal_.Leave();
            end = ConversionEnd::CopyLeft;
        }
        reports_.Add(kBackupFileError, named);
    }
    if (platform::Status closed = journal_.Close(); !closed)
        reports_.Add(kReadInputFileError, closed);
    Close(end);
}

void FileConversion::Tell() {
    if (Takes(ConversionStep::Tell, {ConversionStage::Ended}))
        reports_.Tell();
}

void FileConversion::Close(ConversionEnd end) {
    journal_.Discard();
    CloseFile(run_->system, file_, &reports_);
    stage_ = ConversionStage::Ended;
    end_ = end;
}

void FileConversion::Refuse(platform::Status failure) {
    CloseFile(run_->system, file_, nullptr);
    reports_.Add(kBackupFileError, failure);
    Close(ConversionEnd::Failed);
}
