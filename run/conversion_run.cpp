#include "run/conversion_run.h"

#include "base/name_hash.h"

#include <cstring>

namespace {

// The run's buffers: one run at a time, in one thread, lends them.
ConversionBuffers& RunBuffers() {
    static ConversionBuffers buffers;
    return buffers;
}

// How many of the first `count` conversions of `slots` are at `stage`;
// `any` gets the file of one of them.
int CountAt(ConversionSlots& slots, int count, ConversionStage stage, platform::File& any) {
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (slots[i].stage() == stage) {
            ++at;
            any = slots[i].file();
        }
    }
    return at;
}

// Whether one of the first `count` conversions of `slots`, copied and not
// yet rewritten, has the backup `backup`, whose hash is `hash`; `hashes`
// holds theirs. A new file is checked against two batches of them.
bool SharesBackup(ConversionSlots& slots, const std::uint32_t* hashes, int count,
                  const char* backup, std::uint32_t hash) {
    for (int i = 0; i < count; ++i) {
        if (hashes[i] == hash && slots[i].Copying() &&
            std::strcmp(slots[i].names().backup, backup) == 0)
            return true;
    }
    return false;
}

} // namespace

int BatchFilesFor(std::int32_t openFiles) {
    // Three batches, each file with its copy, and room for the standard
    // streams, the held folder, a journal being checked and what libraries
    // may hold.
    const std::int32_t room = (openFiles - 16) / 6;
    return room < 2 ? 1 : room < kMostBatchFiles ? room : kMostBatchFiles;
}

ConversionRun::ConversionRun(const char* pattern)
    : system_(platform::Current()), folderPart_(platform::FolderPartOf(pattern)),
      folder_(system_.HoldFolder(folderPart_.text)), context_{system_, folder_, journals_,
                                                              converted_},
      buffers_(RunBuffers()), batchFiles_(BatchFilesFor(platform::OpenFileLimit())),
      batched_(batchFiles_ > 1 && system_.FlushesVolumes()), volumeFlushes_(batched_) {}

ConversionRun::~ConversionRun() {
    Finish();
    system_.ReleaseFolder(folder_.folder);
}

bool ConversionRun::SharesBackupWithCopied(const char* backup, std::uint32_t hash) {
    return SharesBackup(TakingBatch(), backupHashes_[taking_], TakingCount(), backup, hash) ||
           SharesBackup(CopiedBatch(), backupHashes_[(taking_ + 2) % 3], CopiedCount(), backup,
                        hash);
}

void ConversionRun::Convert(const char* name) {
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || IsJournalName(name))
        return;
    if (!journals_.Listed() && folder_.status)
        journals_.ListBySearch(system_, folder_.folder);
    // Files that share a backup are never copied and waiting together:
    // each file's backup is made from it just before it is rewritten.
    const ConversionNames names = NamesOf(name, platform::AnsiLeadBytes());
    const std::uint32_t backupHash = NameHash(names.backup);
    while (SharesBackupWithCopied(names.backup, backupHash))
        RunBatch();
    // Memory for one more slot that cannot be had ends the batch here.
    if (!TakingBatch().Reach(TakingCount()))
        RunBatch();
    FileConversion* c = &TakingBatch()[TakingCount()];
    c->Begin(context_, names, buffers_);
    const auto wantsHandle = [&] { return c->stage() == ConversionStage::WantsHandle; };
    if (wantsHandle() && (TakingCount() > 0 || CopiedCount() > 0 || RewrittenCount() > 0)) {
        // Another file's handles are what this one lacks: the batches in
        // hand give theirs back. A file never fails for want of handles
        // that one file alone would have.
        Finish();
        c = &TakingBatch()[TakingCount()];
        c->Begin(context_, names, buffers_);
    }
    if (wantsHandle())
        c->EndForWantOfHandle();
    if (c->Copying())
        bytes_ += c->size();
    backupHashes_[taking_][TakingCount()] = backupHash;
    ++TakingCount();
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || !batched_ || TakingCount() >= batchFiles_ || bytes_ >= kBatchBytes)
        RunBatch();
}

void ConversionRun::Finish() {
    while (flushing_ || TakingCount() > 0 || CopiedCount() > 0 || RewrittenCount() > 0)
        Advance();
}

void ConversionRun::RunBatch() {
    Advance();
    // Without batches, or after an interrupt, nothing waits for the next.
    if (stopped_ || !batched_)
        Finish();
}

void ConversionRun::Advance() {
    AwaitFlush();
    CompleteRewritten();
    RewriteCopied();
    taking_ = (taking_ + 1) % 3; // copied becomes rewritten, taking copied
    bytes_ = 0;
    BeginFlush();
}

// One flush of the volume puts both on stable storage: the copies of the
// batch about to be rewritten, and the files of the batch rewritten last,
// whose copies then take their backups' names.
void ConversionRun::BeginFlush() {
    if (!volumeFlushes_)
        return;
    platform::File any = platform::kNoFile;
    int waiting = CountAt(CopiedBatch(), CopiedCount(), ConversionStage::Copied, any);
    waiting += CountAt(RewrittenBatch(), RewrittenCount(), ConversionStage::Rewritten, any);
    if (waiting < 2)
        return;
    system_.BeginVolumeFlush(any);
    flushing_ = true;
}

void ConversionRun::AwaitFlush() {
    if (!flushing_)
        return;
    flushing_ = false;
    if (!system_.AwaitVolumeFlush()) {
        volumeFlushes_ = false; // and each file is flushed on its own from now on, in its batch
        return;
    }
    for (int i = 0; i < CopiedCount(); ++i) {
        if (CopiedBatch()[i].stage() == ConversionStage::Copied)
            CopiedBatch()[i].CopyOnDiskByVolume();
    }
    for (int i = 0; i < RewrittenCount(); ++i) {
        if (RewrittenBatch()[i].stage() == ConversionStage::Rewritten)
            RewrittenBatch()[i].FileOnDiskByVolume();
    }
}

void ConversionRun::CompleteRewritten() {
    ConversionSlots& rewritten = RewrittenBatch();
    for (int i = 0; i < RewrittenCount(); ++i) {
        if (rewritten[i].stage() == ConversionStage::Rewritten)
            rewritten[i].FlushFile(buffers_);
    }
    for (int i = 0; i < RewrittenCount(); ++i) {
        if (rewritten[i].stage() != ConversionStage::Ended)
            rewritten[i].End(buffers_);
        rewritten[i].Tell();
    }
    RewrittenCount() = 0;
}

void ConversionRun::RewriteCopied() {
    ConversionSlots& copied = CopiedBatch();
    for (int i = 0; i < CopiedCount(); ++i) {
        if (copied[i].stage() == ConversionStage::Copied)
            copied[i].FlushCopyBytes();
    }
    // One flush of the folder puts the names of all the copies whose bytes
    // are on disk there too.
    platform::File any = platform::kNoFile;
    if (CountAt(copied, CopiedCount(), ConversionStage::CopyBytesOnDisk, any) > 0) {
        const platform::Status folderFlushed = system_.FlushDirectory(folder_.folder);
        for (int i = 0; i < CopiedCount(); ++i) {
            if (copied[i].stage() == ConversionStage::CopyBytesOnDisk)
                copied[i].CopyOnDiskByFolder(folderFlushed);
        }
    }
    for (int i = 0; i < CopiedCount(); ++i) {
        // After an interrupt the files not yet begun keep their bytes.
        if (platform::InterruptRequested())
            stopped_ = true;
        if (stopped_)
            break;
        if (copied[i].stage() == ConversionStage::CopyOnDisk)
            copied[i].Rewrite(buffers_);
    }
}
