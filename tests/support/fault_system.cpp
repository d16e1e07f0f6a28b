#include "tests/support/fault_system.h"

namespace testing_support {

void FaultSystem::FailNth(CallKind kind, int nth, platform::Errc error) {
    fault_ = {kind, nth, error, false};
    injected_ = false;
}

void FaultSystem::FailFrom(CallKind kind, int nth, platform::Errc error) {
    fault_ = {kind, nth, error, true};
    injected_ = false;
}

void FaultSystem::AlsoFailNth(CallKind kind, int nth, platform::Errc error) {
    also_ = {kind, nth, error, false};
}

void FaultSystem::FailNone() {
    fault_.nth = 0;
    also_.nth = 0;
}

bool FaultSystem::Fails(CallKind kind) {
    const int n = ++calls_[Index(kind)];
    if (fault_.Fails(kind, n))
        chosenError_ = fault_.error;
    else if (also_.Fails(kind, n))
        chosenError_ = also_.error;
    else
        return false;
    injected_ = true;
    return true;
}

platform::OpenResult FaultSystem::Opened(platform::OpenResult r) {
    if (r.status)
        open_.insert(r.file);
    return r;
}

platform::OpenResult FaultSystem::OpenRead(const char* path) {
    if (Fails(CallKind::Open))
        return {platform::kNoFile, InjectedFailure()};
    return Opened(inner().OpenRead(path));
}

platform::OpenResult FaultSystem::OpenWrite(const char* path) {
    if (Fails(CallKind::Open))
        return {platform::kNoFile, InjectedFailure()};
    return Opened(inner().OpenWrite(path));
}

platform::ReadResult FaultSystem::Read(platform::File file, void* buffer, std::int32_t size) {
    if (Fails(CallKind::Read))
        return {0, InjectedFailure()};
    if (readLimit_ > 0 && size > readLimit_)
        size = readLimit_;
    return inner().Read(file, buffer, size);
}

platform::Status FaultSystem::Write(platform::File file, const void* bytes, std::int32_t size) {
    if (Fails(CallKind::Write))
        return InjectedFailure();
    return inner().Write(file, bytes, size);
}

platform::Status FaultSystem::SetLength(platform::File file, std::int64_t length) {
    if (Fails(CallKind::SetLength))
        return InjectedFailure();
    return inner().SetLength(file, length);
}

platform::Status FaultSystem::Close(platform::File file) {
    // An injected failure still releases the file, as a failing close does.
    const bool fail = Fails(CallKind::Close);
    open_.erase(file);
    const platform::Status status = inner().Close(file);
    return fail ? InjectedFailure() : status;
}

platform::OpenResult FaultSystem::OpenLocked(const char* path) {
    if (Fails(CallKind::Lock))
        return {platform::kNoFile, InjectedFailure()};
    return Opened(inner().OpenLocked(path));
}

void FaultSystem::ReleaseLock(platform::File lock) {
    open_.erase(lock);
    inner().ReleaseLock(lock);
}

platform::Status FaultSystem::CopyToNewFile(platform::File source, const char* sourcePath,
                                            const char* to) {
    if (Fails(CallKind::Copy))
        return InjectedFailure();
    return inner().CopyToNewFile(source, sourcePath, to);
}

platform::Status FaultSystem::Rename(const char* from, const char* to) {
    if (Fails(CallKind::Rename))
        return InjectedFailure();
    return inner().Rename(from, to);
}

platform::SearchStep FaultSystem::InjectedStop() const {
    return chosenError_ == platform::Errc::NoMemory ? platform::SearchStep::OutOfMemory
                                                    : platform::SearchStep::End;
}

platform::SearchStart FaultSystem::FindFirst(const char* pattern, platform::FindData* found) {
    if (Fails(CallKind::SearchStart))
        return {platform::kFindFailed, InjectedStop()};
    return inner().FindFirst(pattern, found);
}

platform::SearchStep FaultSystem::FindNext(platform::FindHandle search, platform::FindData* found) {
    if (Fails(CallKind::SearchStep))
        return InjectedStop();
    return inner().FindNext(search, found);
}

} // namespace testing_support
