/*
 * Puts chosen failures in front of a wrapped platform. A call that can be failed goes through
 * Fails, which counts it by kind, compares the count with the armed faults and leaves the error in
 * chosenError_; the method then gives that error back without reaching inner(), save for Close,
 * which still closes. Calls let through go on to inner(), and the handles they yield stay in open_
 * until Close. Counts run for the life of the object, whatever is armed meanwhile.
 */
#include "tests/support/fault_system.h"

#include <cstdlib>

namespace testing_support {

// The count does not restart here: after five reads, an nth of 3 strikes nothing and 6 strikes the
// next read. Clearing injected_ holds ThenFailEvery back until a new failure has happened.
void FaultSystem::FailNth(CallKind kind, int nth, platform::Errc error) {
    fault_ = {kind, nth, error, false};
    injected_ = false;
}

// With andLater set, a count already past nth fails as well: after five writes, an nth of 3 fails
// the sixth.
void FaultSystem::FailFrom(CallKind kind, int nth, platform::Errc error) {
    fault_ = {kind, nth, error, true};
    injected_ = false;
}

// Leaves injected_ alone; a later FailNth or FailFrom replaces fault_ only and keeps this one
// armed.
void FaultSystem::AlsoFailNth(CallKind kind, int nth, platform::Errc error) {
    also_ = {kind, nth, error, false};
}

// An nth of 0 disarms a fault even where andLater is set. The counts and injected_ stay, so
// Injected() still tells of an earlier failure.
void FaultSystem::FailNone() {
    fault_.nth = 0;
    also_.nth = 0;
}

bool FaultSystem::Fails(CallKind kind) {
    // Counted before the tests below, so a failed call uses up a number and a retry of it has the
    // next one.
    const int n = ++calls_[Index(kind)];
    if (end_.Fails(kind, n))
        std::_Exit(kEndedStatus);
    // There is no return here: the same call can still be failed below.
    if (interrupt_.Fails(kind, n))
        platform::RequestInterruptForTest(true);
    // Where both faults match one call, fault_ gives the error. A call failed through thenFail_
    // sets none and so repeats the latest chosen error.
    if (fault_.Fails(kind, n))
        chosenError_ = fault_.error;
    else if (also_.Fails(kind, n))
        chosenError_ = also_.error;
    else if (!(injected_ && kind == thenFail_))
        return false;
    injected_ = true;
    return true;
}

platform::OpenResult FaultSystem::Opened(platform::OpenResult r) {
    if (r.status)
        open_.insert(r.file);
    return r;
}

void FaultSystem::Opened(platform::File file) {
    if (file != platform::kNoFile)
        open_.insert(file);
}

platform::FileToConvert FaultSystem::OpenToConvert(platform::Folder folder, const char* name) {
    // Shares its count with OpenJournal: where a file is opened and then its journal, the second
    // Open is the journal.
    if (Fails(CallKind::Open)) {
        platform::FileToConvert failed;
        failed.status = InjectedFailure();
        return failed;
    }
    platform::FileToConvert opened = inner().OpenToConvert(folder, name);
    // Goes by the handle, not the status: whatever file came back has to be closed.
    Opened(opened.file);
    return opened;
}

platform::Journal FaultSystem::OpenJournal(platform::Folder folder, const char* name,
                                           const platform::FileToConvert& file) {
    if (Fails(CallKind::Open)) {
        platform::Journal failed;
        failed.status = InjectedFailure();
        return failed;
    }
    const platform::Journal journal = inner().OpenJournal(folder, name, file);
    Opened(journal.file);
    return journal;
}

platform::Status FaultSystem::TryLock(platform::File file) {
    // Asked before Fails, so tries after the refusal add nothing to Calls(Lock): ten tries on a
    // file refused at the first count as one.
    if (heldByAnother_.contains(file))
        return {platform::Errc::AccessDenied};
    if (Fails(CallKind::Lock)) {
        // A lock refused as taken is one that another process holds: it
        // stays so however long the run goes on asking.
        if (chosenError_ == platform::Errc::AccessDenied)
            heldByAnother_.insert(file);
        return InjectedFailure();
    }
    return inner().TryLock(file);
}

platform::ReadResult FaultSystem::ReadAt(platform::File file, void* buffer, std::int32_t size,
                                         std::int64_t offset) {
    if (Fails(CallKind::Read))
        return {0, InjectedFailure()};
    // Cut after the count, so each piece is a Read of its own: with a limit of 4, a caller that
    // wants 10 bytes needs at least three calls (4, 4, 2).
    if (readLimit_ > 0 && size > readLimit_)
        size = readLimit_;
    return inner().ReadAt(file, buffer, size, offset);
}

platform::Status FaultSystem::WriteAt(platform::File file, const void* bytes, std::int32_t size,
                                      std::int64_t offset) {
    if (Fails(CallKind::Write))
        return InjectedFailure();
    return inner().WriteAt(file, bytes, size, offset);
}

platform::Status FaultSystem::SetLength(platform::File file, std::int64_t length) {
    if (Fails(CallKind::SetLength))
        return InjectedFailure();
    return inner().SetLength(file, length);
}

platform::Status FaultSystem::Flush(platform::File file) {
    if (Fails(CallKind::Flush))
        return InjectedFailure();
    return inner().Flush(file);
}

platform::Status FaultSystem::Close(platform::File file) {
    // An injected failure still releases the file, as a failing close does.
    const bool fail = Fails(CallKind::Close);
    // Both sets drop the handle, as its value may be given to a file opened later, which must not
    // start out as held by another.
    open_.erase(file);
    heldByAnother_.erase(file);
    const platform::Status status = inner().Close(file);
    return fail ? InjectedFailure() : status;
}

platform::NewCopy FaultSystem::CreateCopy(platform::Folder folder,
                                          const platform::FileToConvert& like, const char* name) {
    // CopyBytes draws on the same count: for one file, the first Copy makes the new file and the
    // second fills it.
    if (Fails(CallKind::Copy))
        return {platform::kNoFile, InjectedFailure(), false};
    platform::NewCopy copy = inner().CreateCopy(folder, like, name);
    // Goes to inner() directly, so this naming is not counted as a Rename and cannot be struck by
    // a fault meant for one.
    if (namedCopies_ && copy.status && !copy.named) {
        // Given the name at once, as it would have been made there.
        const platform::Status named = inner().NameCopy(folder, copy.file, nullptr, name);
        if (!named) {
            // The caller gets no handle to close, so the copy is closed here, before it would have
            // entered open_.
            inner().Close(copy.file);
            return {platform::kNoFile, named, false};
        }
        copy.named = true;
    }
    Opened(copy.file);
    return copy;
}

platform::Status FaultSystem::CopyBytes(platform::Folder folder, platform::File from,
                                        platform::File to, std::int64_t size, bool mayHoldHoles) {
    if (Fails(CallKind::Copy))
        return InjectedFailure();
    return inner().CopyBytes(folder, from, to, size, mayHoldHoles);
}

platform::Status FaultSystem::NameCopy(platform::Folder folder, platform::File copy,
                                       const char* from, const char* to) {
    // NameCopy, Rename and Remove share one count, so an nth for Rename depends on the order of
    // all three.
    if (Fails(CallKind::Rename))
        return InjectedFailure();
    return inner().NameCopy(folder, copy, from, to);
}

platform::Status FaultSystem::Rename(platform::Folder folder, const char* from, const char* to) {
    if (Fails(CallKind::Rename))
        return InjectedFailure();
    return inner().Rename(folder, from, to);
}

platform::Status FaultSystem::Remove(platform::Folder folder, const char* name) {
    if (Fails(CallKind::Rename))
        return InjectedFailure();
    return inner().Remove(folder, name);
}

platform::Status FaultSystem::FlushDirectory(platform::Folder folder) {
    if (Fails(CallKind::Flush))
        return InjectedFailure();
    return inner().FlushDirectory(folder);
}

bool FaultSystem::AwaitVolumeFlush() {
    // Awaited before the flags are looked at, so that a flush already begun is waited for even
    // when the answer is then false. It is not counted as a Flush.
    const bool flushed = inner().AwaitVolumeFlush();
    return flushed && volumeFlush_ && !volumeFlushRefused_;
}

platform::SearchStep FaultSystem::InjectedStop() const {
    return chosenError_ == platform::Errc::NoMemory ? platform::SearchStep::OutOfMemory
                                                    : platform::SearchStep::End;
}

platform::SearchStart FaultSystem::FindFirst(const char* pattern, platform::FindData* found) {
    // The pattern is not looked up and found is left unwritten. The three ways to start a search
    // share one count.
    if (Fails(CallKind::SearchStart))
        return {platform::kFindFailed, InjectedStop()};
    return inner().FindFirst(pattern, found);
}

platform::SearchStart FaultSystem::FindFirstIn(platform::Folder folder, const char* namePattern,
                                               platform::FindData* found) {
    if (Fails(CallKind::SearchStart))
        return {platform::kFindFailed, InjectedStop()};
    return inner().FindFirstIn(folder, namePattern, found);
}

platform::SearchStart FaultSystem::FindEitherIn(platform::Folder folder, const char* namePattern,
                                                const char* alsoPattern,
                                                platform::FindData* found) {
    if (Fails(CallKind::SearchStart))
        return {platform::kFindFailed, InjectedStop()};
    return inner().FindEitherIn(folder, namePattern, alsoPattern, found);
}

platform::SearchStep FaultSystem::FindNext(platform::FindHandle search, platform::FindData* found) {
    // Counted across searches: the first SearchStep is the first FindNext, whichever search it
    // belongs to.
    if (Fails(CallKind::SearchStep))
        return InjectedStop();
    return inner().FindNext(search, found);
}

} // namespace testing_support
