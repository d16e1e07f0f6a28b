#include "run/conversion_run.h"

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

bool Copying(const FileConversion& c) {
    return c.stage() == ConversionStage::Copied || c.stage() == ConversionStage::CopyOnDisk;
}

} // namespace

int BatchFilesFor(std::int32_t openFiles) {
    // Two batches, each file with its copy, and room for the standard
    // streams, the held folder, a journal being checked and what libraries
    // may hold.
    const std::int32_t room = (openFiles - 16) / 4;
    return room < 2 ? 1 : room < kMostBatchFiles ? room : kMostBatchFiles;
}

ConversionRun::ConversionRun(const char* pattern)
    : system_(platform::Current()), folderPart_(platform::FolderPartOf(pattern)),
      folder_(system_.HoldFolder(folderPart_.text)),
      leftCopies_(system_, folder_.folder), context_{system_, folder_, leftCopies_, converted_},
      buffers_(RunBuffers()), batchFiles_(BatchFilesFor(platform::OpenFileLimit())),
      volumeFlushes_(batchFiles_ > 1 && system_.FlushesVolumes()) {}

ConversionRun::~ConversionRun() {
    Finish();
    system_.ReleaseFolder(folder_.folder);
}

void ConversionRun::Convert(const char* name) {
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || IsJournalName(name))
        return;
    // Files that share a backup are never in one batch: each file's backup
    // is made from it just before it is rewritten.
    const ConversionPaths paths = PathsOf(name, platform::AnsiLeadBytes());
    for (int i = 0; i < count_; ++i) {
        const FileConversion& c = batches_[current_][i];
        if (Copying(c) && std::strcmp(c.paths().backup, paths.backup) == 0) {
            RunBatch();
            break;
        }
    }
    // Memory for one more slot that cannot be had ends the batch here.
    if (!batches_[current_].Reach(count_))
        RunBatch();
    FileConversion* c = &batches_[current_][count_];
    c->Begin(context_, paths, buffers_);
    if (c->NoHandleLeft() && (count_ > 0 || completing_ > 0)) {
        // Another file's handles are what this one lacks: the batches in
        // hand give theirs back. A file never fails for want of handles
        // that one file alone would have.
        Finish();
        c = &batches_[current_][count_];
        c->Begin(context_, paths, buffers_);
    }
    if (c->NoHandleLeft())
        c->EndForWantOfHandle();
    if (Copying(*c))
        bytes_ += c->size();
    ++count_;
    if (platform::InterruptRequested())
        stopped_ = true;
    if (stopped_ || !volumeFlushes_ || count_ >= batchFiles_ || bytes_ >= kBatchBytes)
        RunBatch();
}

void ConversionRun::Finish() {
    RunBatch();
    CompleteRewrittenBatch();
}

bool ConversionRun::FlushVolume(int waiting, platform::File any) {
    if (waiting < 2 || !volumeFlushes_)
        return false;
    if (!system_.FlushVolume(any)) {
        volumeFlushes_ = false; // and each file is flushed on its own from now on
        return false;
    }
    return true;
}

// One flush of the volume puts both on stable storage: the copies of the
// batch about to be rewritten, and the files of the batch rewritten last,
// whose copies then take their backups' names. Where it cannot, each copy
// and each file is flushed on its own.
void ConversionRun::RunBatch() {
    ConversionSlots& now = batches_[current_];
    ConversionSlots& before = batches_[1 - current_];
    platform::File any = platform::kNoFile;
    int waiting = CountAt(now, count_, ConversionStage::Copied, any);
    waiting += CountAt(before, completing_, ConversionStage::Rewritten, any);
    if (FlushVolume(waiting, any)) {
        for (int i = 0; i < count_; ++i)
            now[i].CopyOnDiskByVolume();
        for (int i = 0; i < completing_; ++i)
            before[i].FileOnDiskByVolume();
    } else {
        for (int i = 0; i < count_; ++i)
            now[i].FlushCopy();
    }
    CompleteRewrittenBatch();

    for (int i = 0; i < count_; ++i) {
        // After an interrupt the files not yet begun keep their bytes.
        if (platform::InterruptRequested())
            stopped_ = true;
        if (stopped_)
            break;
        now[i].Rewrite(buffers_);
    }
    // The batch's files go on disk with the next batch's copies; the last
    // batch, and every file where there are no batches, at once.
    completing_ = count_;
    current_ = 1 - current_;
    count_ = 0;
    bytes_ = 0;
    if (stopped_ || !volumeFlushes_)
        CompleteRewrittenBatch();
}

void ConversionRun::CompleteRewrittenBatch() {
    ConversionSlots& before = batches_[1 - current_];
    platform::File any = platform::kNoFile;
    const int waiting = CountAt(before, completing_, ConversionStage::Rewritten, any);
    if (FlushVolume(waiting, any)) {
        for (int i = 0; i < completing_; ++i)
            before[i].FileOnDiskByVolume();
    }
    for (int i = 0; i < completing_; ++i)
        before[i].FlushFile(buffers_);
    for (int i = 0; i < completing_; ++i) {
        before[i].End(buffers_);
        before[i].Tell();
    }
    completing_ = 0;
}
