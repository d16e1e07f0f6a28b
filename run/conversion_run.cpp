#include "run/conversion_run.h"

#include "backup/give_back.h"
#include "run/lock_wait.h"

#include <cstring>

struct ConversionRun::Conversion {
    ConversionPaths paths;
    platform::FileToConvert file;
    PendingBackup backup;
    HeldReports reports;
    platform::FileStamp stamp; // the file as its copy was made of it
    bool ready = false;        // opened, locked and copied: to be rewritten
    bool rewritten = false;
    bool flushed = false; // the rewritten file is on stable storage
    RewriteOutcome outcome = RewriteOutcome::GivenBack;

    void Reset() {
        backup.Discard();
        file = {};
        reports = {};
        ready = false;
        rewritten = false;
        flushed = false;
        outcome = RewriteOutcome::GivenBack;
    }
};

namespace {

// Two batches at a time, in one thread: the slots are the program's own.
ConversionRun::Conversion* Slots(int batch) {
    static ConversionRun::Conversion slots[2][kBatchFiles];
    return slots[batch];
}

void CloseFile(platform::System& system, platform::FileToConvert& file, HeldReports* reports) {
    if (file.file == platform::kNoFile)
        return;
    const platform::Status closed = system.Close(file.file);
    file.file = platform::kNoFile;
    // A close that fails may have lost bytes that the system had taken.
    if (!closed && reports)
        reports->Add(kWriteOutputFileError, closed, FailedCall::Write);
}

// How many of the `count` conversions of `slots` have a copy waiting to be
// flushed (`copies`), or a rewritten file; `any` gets one of their files.
int WaitingForFlush(const ConversionRun::Conversion* slots, int count, bool copies,
                    platform::File& any) {
    int waiting = 0;
    for (int i = 0; i < count; ++i) {
        const ConversionRun::Conversion& c = slots[i];
        const bool waits =
            copies ? c.ready && !c.rewritten && c.backup.NeedsFlush()
                   : c.rewritten && c.outcome == RewriteOutcome::Converted && !c.flushed;
        if (waits) {
            ++waiting;
            any = c.file.file;
        }
    }
    return waiting;
}

// Two batches, each file with its copy, and room for the standard streams,
// the held folder, a journal being checked and what libraries may hold.
// Below two files a batch, a run converts one file at a time: 0.
int BatchFilesFor(std::int32_t openFiles) {
    const std::int32_t room = (openFiles - 16) / 4;
    return room < 2 ? 0 : room < kBatchFiles ? room : kBatchFiles;
}

} // namespace

ConversionRun::ConversionRun(const char* directory)
    : system_(platform::Current()), folder_(system_.HoldFolder(directory)),
      leftCopies_(system_, folder_.folder), batchFiles_(BatchFilesFor(platform::OpenFileLimit())),
      batches_(batchFiles_ > 0 && system_.FlushesVolumes()) {}

ConversionRun::~ConversionRun() {
    Finish();
    system_.ReleaseFolder(folder_.folder);
}

void ConversionRun::Convert(const char* name) {
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || IsJournalName(name))
        return;
    Conversion* const slots = Slots(current_);
    // Files that share a backup are never in one batch: each file's backup
    // is made from it just before it is rewritten.
    const ConversionPaths paths = PathsOf(name, platform::AnsiLeadBytes());
    for (int i = 0; i < count_; ++i) {
        if (slots[i].ready && std::strcmp(slots[i].paths.backup, paths.backup) == 0) {
            RunBatch();
            break;
        }
    }
    Prepared prepared = Prepare(Slots(current_)[count_], paths);
    if (prepared == Prepared::NeedsRoom && (count_ > 0 || completing_ > 0)) {
        // Out of handles: the batches in hand give theirs back.
        Finish();
        prepared = Prepare(Slots(current_)[count_], paths);
    }
    if (prepared == Prepared::Ready)
        bytes_ += Slots(current_)[count_].file.size;
    ++count_;
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || !batches_ || count_ >= batchFiles_ || bytes_ >= kBatchBytes)
        RunBatch();
}

void ConversionRun::Finish() {
    RunBatch();
    CompleteBatchBefore();
}

ConversionRun::Prepared ConversionRun::Prepare(Conversion& c, const ConversionPaths& paths) {
    c.Reset();
    c.paths = paths;
    // Another file's handles may be what this one lacks; a file never
    // fails for want of handles that one file alone would have.
    const bool othersHeld = count_ > 0 || completing_ > 0;
    if (!folder_.status)
        c.file.status = folder_.status;
    else
        c.file = system_.OpenToConvert(folder_.folder, c.paths.file);
    if (c.file.notAFile)
        return Prepared::Done;
    if (!c.file.status) {
        if (c.file.status.error == platform::Errc::TooManyOpenFiles && othersHeld)
            return Prepared::NeedsRoom;
        // Only a file that is not there is told as missing input; any other
        // failure to open it keeps its backup from being made.
        c.reports.Add(c.file.status.error == platform::Errc::NotFound ? kOpenInputFileError
                                                                      : kBackupFileError,
                      c.file.status);
        return Prepared::Done;
    }
    // The file is closed as it was, and told as one whose backup cannot be
    // made.
    const auto refuse = [&](platform::Status failure) {
        CloseFile(system_, c.file, nullptr);
        c.reports.Add(kBackupFileError, failure);
        return Prepared::Done;
    };
    if (converted_.Seen(c.file)) {
        CloseFile(system_, c.file, nullptr);
        return Prepared::Done;
    }
    if (platform::Status locked = WaitForLock(system_, c.file.file, kLockWaitMilliseconds); !locked) {
        if (!platform::InterruptRequested())
            return refuse(locked);
        CloseFile(system_, c.file, nullptr);
        stopped_ = true;
        return Prepared::Done;
    }
    // A backup that is this very file must not replace it.
    if (std::strcmp(c.paths.file, c.paths.backup) == 0 ||
        system_.WhatNameHolds(folder_.folder, c.paths.backup, c.file) ==
            platform::NameHolds::TheFile)
        return refuse({platform::Errc::AccessDenied});
    if (platform::Status s =
            GiveBackFromLeftCopies(system_, folder_.folder, leftCopies_, c.file, c.paths);
        !s) {
        if (s.error == platform::Errc::TooManyOpenFiles && othersHeld) {
            CloseFile(system_, c.file, nullptr);
            return Prepared::NeedsRoom;
        }
        return refuse(s);
    }
    if (platform::Status s = MakeBackup(c); !s) {
        if (c.backup.NoHandleLeft() && othersHeld) {
            CloseFile(system_, c.file, nullptr);
            return Prepared::NeedsRoom;
        }
        return refuse(s);
    }
    if (!c.file.writable) {
        // The backup is made, as it would be for any file; the file stays.
        if (platform::Status s = c.backup.Keep(); !s)
            c.reports.Add(kBackupFileError, s);
        else
            c.reports.Add(kOpenOutputFileError, {platform::Errc::AccessDenied});
        c.backup.Discard();
        CloseFile(system_, c.file, nullptr);
        return Prepared::Done;
    }
    c.ready = true;
    // An empty file is never written over, so it has nothing to put on
    // stable storage, nor has its copy.
    c.flushed = !c.backup.NeedsFlush();
    return Prepared::Ready;
}

platform::Status ConversionRun::MakeBackup(Conversion& c) {
    // Another run may have converted the file while this one waited for
    // its lock, and a journal may have given it back its old length.
    if (platform::Status s = system_.StampOf(c.file.file, c.stamp); !s)
        return s;
    c.file.size = c.stamp.size;
    return c.backup.Make(system_, folder_.folder, c.file, c.paths);
}

bool ConversionRun::StillAsCopied(Conversion& c) {
    platform::FileStamp now;
    if (platform::Status s = system_.StampOf(c.file.file, now); !s) {
        c.reports.Add(kBackupFileError, s);
        return false;
    }
    if (now == c.stamp)
        return true;
    // Someone wrote the file since its copy was made: a rewrite from that
    // copy would lose what was written. It is copied again, once; a file
    // that goes on changing is in use, and is left as it is.
    c.backup.Discard();
    platform::Status s = MakeBackup(c);
    if (s)
        s = c.backup.Flush();
    if (s && system_.StampOf(c.file.file, now) && now == c.stamp)
        return true;
    c.reports.Add(kBackupFileError, s ? platform::Status{platform::Errc::AccessDenied} : s);
    c.backup.Discard();
    return false;
}

bool ConversionRun::FlushVolume(int waiting, platform::File any) {
    if (waiting < 2 || !batches_)
        return false;
    if (!system_.FlushVolume(any)) {
        batches_ = false; // and each file is flushed on its own from now on
        return false;
    }
    Conversion* const before = Slots(1 - current_);
    for (int i = 0; i < completing_; ++i)
        before[i].flushed = true;
    return true;
}

void ConversionRun::FlushCopies(Conversion* slots, int count) {
    for (int i = 0; i < count; ++i) {
        Conversion& c = slots[i];
        if (!c.ready)
            continue;
        if (platform::Status flushed = c.backup.Flush(); !flushed) {
            c.reports.Add(kBackupFileError, flushed);
            c.backup.Discard();
            CloseFile(system_, c.file, nullptr);
            c.ready = false;
        }
    }
}

void ConversionRun::FlushFiles(Conversion* slots, int count) {
    for (int i = 0; i < count; ++i) {
        Conversion& c = slots[i];
        if (!c.rewritten || c.outcome != RewriteOutcome::Converted || c.flushed)
            continue;
        if (platform::Status flushed = system_.Flush(c.file.file); !flushed) {
            // Bytes that may not be on the disk are bytes that may be lost.
            c.reports.Add(kWriteOutputFileError, flushed, FailedCall::Write);
            c.outcome = GiveBack(system_, c.backup.file(), c.file.file, c.file.size, 0, c.file.size)
                            ? RewriteOutcome::GivenBack
                            : RewriteOutcome::CopyNeeded;
        }
        c.flushed = true;
    }
}

// One flush of the volume puts both on stable storage: the copies of the
// batch about to be rewritten, and the files of the batch rewritten last,
// whose copies then take their backups' names. Where it cannot, each copy
// and each file is flushed on its own.
void ConversionRun::RunBatch() {
    Conversion* const now = Slots(current_);
    Conversion* const before = Slots(1 - current_);
    platform::File any = platform::kNoFile;
    const int toFlush =
        WaitingForFlush(now, count_, true, any) + WaitingForFlush(before, completing_, false, any);
    if (!FlushVolume(toFlush, any))
        FlushCopies(now, count_);
    CompleteBatchBefore();

    for (int i = 0; i < count_; ++i) {
        Conversion& c = now[i];
        // After an interrupt the files not yet begun keep their bytes.
        if (platform::InterruptRequested())
            stopped_ = true;
        if (!c.ready || stopped_)
            continue;
        if (!StillAsCopied(c)) {
            CloseFile(system_, c.file, nullptr);
            c.ready = false;
            continue;
        }
        c.outcome = Rewrite(system_, c.backup.file(), c.file.file, c.file.size, c.reports);
        c.rewritten = true;
    }
    // The batch's files go on disk with the next batch's copies; the last
    // batch, and every file where there are no batches, at once.
    completing_ = count_;
    current_ = 1 - current_;
    count_ = 0;
    bytes_ = 0;
    if (stopped_ || !batches_)
        CompleteBatchBefore();
}

void ConversionRun::CompleteBatchBefore() {
    Conversion* const before = Slots(1 - current_);
    platform::File any = platform::kNoFile;
    // `any` is set by the count, so the count comes first: as two
    // arguments of one call their order would be the compiler's choice.
    const int waiting = WaitingForFlush(before, completing_, false, any);
    FlushVolume(waiting, any);
    FlushFiles(before, completing_);
    for (int i = 0; i < completing_; ++i)
        Complete(before[i]);
    completing_ = 0;
}

void ConversionRun::Complete(Conversion& c) {
    if (c.ready && !c.rewritten) {
        // A file of the batch that an interrupt kept from its rewrite is
        // left as a run of one file at a time leaves it: no new backup.
        c.ready = false;
    }
    if (c.ready) {
        if (c.outcome == RewriteOutcome::CopyNeeded) {
            c.backup.Leave();
        } else if (platform::Status kept = c.backup.Keep(); !kept) {
            // Without its backup the conversion is not done: the file gets
            // its old bytes back, and where it cannot, keeps their copy.
            if (c.rewritten && c.outcome == RewriteOutcome::Converted) {
                if (GiveBack(system_, c.backup.file(), c.file.file, c.file.size, 0, c.file.size))
                    c.backup.Discard();
                else
                    c.backup.Leave();
            }
            c.reports.Add(kBackupFileError, kept);
        }
        if (platform::Status closed = c.backup.Close(); !closed)
            c.reports.Add(kReadInputFileError, closed);
    }
    c.backup.Discard();
    CloseFile(system_, c.file, &c.reports);
    c.reports.Tell();
    c.ready = false;
}
