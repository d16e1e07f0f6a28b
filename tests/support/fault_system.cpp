#include "tests/support/fault_system.h"

namespace testing_support {

void FaultSystem::FailNth(CallKind kind, int nth, platform::Errc error) {
    failKind_ = kind;
    failNth_ = nth;
    failLater_ = false;
    failError_ = error;
    injected_ = false;
}

void FaultSystem::FailFrom(CallKind kind, int nth, platform::Errc error) {
    FailNth(kind, nth, error);
    failLater_ = true;
}

void FaultSystem::FailNone() {
    failNth_ = 0;
}

bool FaultSystem::Fails(CallKind kind) {
    const int n = ++calls_[Index(kind)];
    if (failNth_ == 0 || kind != failKind_ || n < failNth_ || (n > failNth_ && !failLater_))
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
        return {platform::kNoFile, Injected(failError_)};
    return Opened(inner().OpenRead(path));
}

platform::OpenResult FaultSystem::OpenWrite(const char* path) {
    if (Fails(CallKind::Open))
        return {platform::kNoFile, Injected(failError_)};
    return Opened(inner().OpenWrite(path));
}

platform::ReadResult FaultSystem::Read(platform::File file, void* buffer, std::int32_t size) {
    if (Fails(CallKind::Read))
        return {0, Injected(failError_)};
    return inner().Read(file, buffer, size);
}

platform::Status FaultSystem::Write(platform::File file, const void* bytes, std::int32_t size) {
    if (Fails(CallKind::Write))
        return Injected(failError_);
    return inner().Write(file, bytes, size);
}

platform::Status FaultSystem::Close(platform::File file) {
    // An injected failure still releases the file, as a failing close does.
    const bool fail = Fails(CallKind::Close);
    open_.erase(file);
    const platform::Status status = inner().Close(file);
    return fail ? Injected(failError_) : status;
}

platform::OpenResult FaultSystem::OpenLocked(const char* path) {
    if (Fails(CallKind::Lock))
        return {platform::kNoFile, Injected(failError_)};
    return Opened(inner().OpenLocked(path));
}

void FaultSystem::ReleaseLock(platform::File lock) {
    open_.erase(lock);
    inner().ReleaseLock(lock);
}

platform::Status FaultSystem::CopyToNewFile(platform::File source, const char* sourcePath,
                                            const char* to) {
    if (Fails(CallKind::Copy))
        return Injected(failError_);
    return inner().CopyToNewFile(source, sourcePath, to);
}

platform::Status FaultSystem::Rename(const char* from, const char* to) {
    if (Fails(CallKind::Rename))
        return Injected(failError_);
    return inner().Rename(from, to);
}

platform::FindHandle FaultSystem::FindFirst(const char* pattern, platform::FindData* found) {
    searchFailed_ = Fails(CallKind::SearchStart);
    if (searchFailed_)
        return platform::kFindFailed;
    return inner().FindFirst(pattern, found);
}

bool FaultSystem::FindNext(platform::FindHandle search, platform::FindData* found) {
    searchFailed_ = Fails(CallKind::SearchStep);
    return !searchFailed_ && inner().FindNext(search, found);
}

platform::Errc FaultSystem::LastSearchError() {
    return searchFailed_ ? failError_ : inner().LastSearchError();
}

} // namespace testing_support
