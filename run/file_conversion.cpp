#include "run/file_conversion.h"

#include "backup/give_back.h"
#include "run/lock_wait.h"

#include <cstring>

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

// The one place a conversion takes the file's lock.
platform::Status TakeLock(platform::System& system, platform::File file) {
    return WaitForLock(system, file, kLockWaitMilliseconds);
}

} // namespace

void FileConversion::Begin(const RunContext& run, const ConversionPaths& paths,
                           ConversionBuffers& buffers) {
    backup_.Discard();
    run_ = &run;
    paths_ = paths;
    file_ = {};
    reports_ = {};
    outcome_ = RewriteOutcome::GivenBack;
    stage_ = ConversionStage::NotBegun;
    end_ = ConversionEnd::None;
    noHandleLeft_ = false;
    copyBytesOnDisk_ = false;
    platform::System& system = run.system;
    const auto noHandle = [&](platform::Status failure) {
        CloseFile(system, file_, nullptr);
        noHandle_ = failure;
        noHandleLeft_ = true;
    };

    if (!run.folder.status)
        file_.status = run.folder.status;
    else
        file_ = system.OpenToConvert(run.folder.folder, paths_.file);
    if (file_.notAFile)
        return Close(ConversionEnd::Passed);
    if (!file_.status) {
        if (file_.status.error == platform::Errc::TooManyOpenFiles)
            return noHandle(file_.status);
        // Only a file that is not there is told as missing input; any other
        // failure to open it keeps its backup from being made.
        reports_.Add(file_.status.error == platform::Errc::NotFound ? kOpenInputFileError
                                                                    : kBackupFileError,
                     file_.status);
        return Close(ConversionEnd::Failed);
    }
    if (run.converted.Seen(file_))
        return Close(ConversionEnd::Passed);
    if (platform::Status locked = TakeLock(system, file_.file); !locked) {
        if (!platform::InterruptRequested())
            return Refuse(locked);
        return Close(ConversionEnd::Passed);
    }
    // A backup that is this very file must not replace it. Its name is
    // looked up only where it may be the file's.
    if (std::strcmp(paths_.file, paths_.backup) == 0 ||
        (BackupMayBeTheFile(paths_, file_.links) &&
         system.WhatNameHolds(run.folder.folder, paths_.backup, file_) ==
             platform::NameHolds::TheFile))
        return Refuse({platform::Errc::AccessDenied});
    // A journal name that the copy finds taken and the listing does not
    // hold is a journal another run made since the folder was read, before
    // this run took the lock, and left: the file is checked against it, and
    // copied again, before anything is written to it.
    CopyNumbers late;
    for (int pass = 0; pass < 2; ++pass) {
        bool journalFound = false;
        if (platform::Status s = GiveBackFromLeftCopies(system, run.folder.folder, run.leftCopies,
                                                        file_, paths_, late, buffers, journalFound);
            !s) {
            if (s.error == platform::Errc::TooManyOpenFiles)
                return noHandle(s);
            return Refuse(s);
        }
        // A journal may have given the file back its old length: the stamp
        // of its open no longer tells what the copy is made of.
        if (journalFound)
            if (platform::Status s = system.StampOf(file_.file, file_.stamp); !s)
                return Refuse(s);
        // Another run may have converted the file while this one waited for
        // its lock: then the stamp of the open differs from the file's after
        // its copy is made, and the file is copied again before its rewrite.
        stamp_ = file_.stamp;
        file_.size = stamp_.size;
        if (platform::Status s = MakeCopy(); !s) {
            if (backup_.NoHandleLeft())
                return noHandle(s);
            return Refuse(s);
        }
        late = backup_.TakenNames() & ~run.leftCopies.NumbersOf(paths_);
        if (pass > 0 || late.none())
            break;
        backup_.Discard();
    }
    if (!file_.writable) {
        // The backup is made, as it would be for any file; the file stays.
        if (platform::Status s = backup_.TakeBackupName(); !s)
            reports_.Add(kBackupFileError, s);
        else
            reports_.Add(kOpenOutputFileError, {platform::Errc::AccessDenied});
        backup_.Discard();
        CloseFile(system, file_, nullptr);
        return Close(ConversionEnd::Failed);
    }
    // An empty file is never written over, so its copy has nothing to put
    // on stable storage.
    stage_ = backup_.NeedsFlush() ? ConversionStage::Copied : ConversionStage::CopyOnDisk;
}

void FileConversion::EndForWantOfHandle() {
    noHandleLeft_ = false;
    reports_.Add(kBackupFileError, noHandle_);
    Close(ConversionEnd::Failed);
}

platform::Status FileConversion::MakeCopy() {
    return backup_.Make(run_->system, run_->folder.folder, file_, paths_);
}

void FileConversion::CopyOnDiskByVolume() {
    if (stage_ == ConversionStage::Copied)
        stage_ = ConversionStage::CopyOnDisk;
}

void FileConversion::FlushCopy() {
    if (stage_ != ConversionStage::Copied)
        return;
    FlushCopyBytes();
    if (copyBytesOnDisk_)
        CopyOnDiskByFolder(run_->system.FlushDirectory(run_->folder.folder));
}

void FileConversion::FlushCopyBytes() {
    if (stage_ != ConversionStage::Copied)
        return;
    if (platform::Status flushed = backup_.FlushBytes(); !flushed) {
        reports_.Add(kBackupFileError, flushed);
        return Close(ConversionEnd::Failed);
    }
    copyBytesOnDisk_ = true;
}

void FileConversion::CopyOnDiskByFolder(platform::Status flushed) {
    if (stage_ != ConversionStage::Copied || !copyBytesOnDisk_)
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
    backup_.Discard();
    platform::Status s = system.StampOf(file_.file, stamp_);
    if (s) {
        file_.size = stamp_.size;
        s = MakeCopy();
    }
    if (s)
        s = backup_.Flush();
    if (s && system.StampOf(file_.file, now) && now == stamp_)
        return true;
    reports_.Add(kBackupFileError, s ? platform::Status{platform::Errc::AccessDenied} : s);
    return false;
}

void FileConversion::Rewrite(ConversionBuffers& buffers) {
    if (stage_ != ConversionStage::CopyOnDisk)
        return;
    if (!StillAsCopied())
        return Close(ConversionEnd::Failed);
    outcome_ = ::Rewrite(run_->system, backup_.file(), file_.file, file_.size, reports_, buffers);
    // A file given back was put on disk with its old bytes; an empty one
    // had nothing written.
    const bool toFlush = outcome_ == RewriteOutcome::Converted && backup_.NeedsFlush();
    stage_ = toFlush ? ConversionStage::Rewritten : ConversionStage::FileOnDisk;
}

void FileConversion::FileOnDiskByVolume() {
    if (stage_ == ConversionStage::Rewritten)
        stage_ = ConversionStage::FileOnDisk;
}

void FileConversion::FlushFile(ConversionBuffers& buffers) {
    if (stage_ != ConversionStage::Rewritten)
        return;
    if (platform::Status flushed = run_->system.Flush(file_.file); !flushed) {
        // Bytes that may not be on the disk are bytes that may be lost.
        reports_.Add(kWriteOutputFileError, flushed, FailedCall::Write);
        outcome_ =
            GiveBack(run_->system, backup_.file(), file_.file, file_.size, 0, file_.size, buffers)
                ? RewriteOutcome::GivenBack
                : RewriteOutcome::CopyNeeded;
    }
    stage_ = ConversionStage::FileOnDisk;
}

void FileConversion::End(ConversionBuffers& buffers) {
    if (stage_ == ConversionStage::Ended || stage_ == ConversionStage::NotBegun)
        return;
    if (stage_ != ConversionStage::FileOnDisk) {
        // Kept from its rewrite, by an interrupt or the end of the run: the
        // file is left as a run of one file at a time leaves it.
        return Close(ConversionEnd::Passed);
    }
    ConversionEnd end = ConversionEnd::Converted;
    if (outcome_ == RewriteOutcome::CopyNeeded) {
        backup_.LeaveAsJournal();
        end = ConversionEnd::CopyLeft;
    } else if (platform::Status named = backup_.TakeBackupName(); !named) {
        // Without its backup the conversion is not done: the file gets
        // its old bytes back, and where it cannot, keeps their copy.
        end = ConversionEnd::Failed;
        if (outcome_ == RewriteOutcome::Converted &&
            !GiveBack(run_->system, backup_.file(), file_.file, file_.size, 0, file_.size,
                      buffers)) {
            backup_.LeaveAsJournal();
            end = ConversionEnd::CopyLeft;
        }
        reports_.Add(kBackupFileError, named);
    } else if (outcome_ == RewriteOutcome::GivenBack) {
        end = ConversionEnd::Failed;
    }
    if (platform::Status closed = backup_.Close(); !closed)
        reports_.Add(kReadInputFileError, closed);
    Close(end);
}

void FileConversion::Close(ConversionEnd end) {
    backup_.Discard();
    CloseFile(run_->system, file_, &reports_);
    stage_ = ConversionStage::Ended;
    end_ = end;
}

void FileConversion::Refuse(platform::Status failure) {
    CloseFile(run_->system, file_, nullptr);
    reports_.Add(kBackupFileError, failure);
    Close(ConversionEnd::Failed);
}
