#include "tests/support/fault_system.h"

namespace testing_support {

using platform::Native;

void FaultSystem::FailNth(CallKind kind, int nth, platform::Errc error) {
    failKind_ = kind;
    failNth_ = nth;
    failError_ = error;
    injected_ = false;
}

void FaultSystem::AlsoFailNth(CallKind kind, int nth, platform::Errc error) {
    also_ = {kind, nth, error};
}

void FaultSystem::FailNone() {
    failNth_ = 0;
    also_.nth = 0;
}

bool FaultSystem::Fails(CallKind kind) {
    const int n = ++calls_[Index(kind)];
    if (failNth_ != 0 && kind == failKind_ && n == failNth_) {
        chosenError_ = failError_;
    } else if (also_.nth != 0 && kind == also_.kind && n == also_.nth) {
        chosenError_ = also_.error;
    } else {
        return false;
    }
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
    return Opened(Native().OpenRead(path));
}

platform::OpenResult FaultSystem::OpenWrite(const char* path) {
    if (Fails(CallKind::Open))
        return {platform::kNoFile, InjectedFailure()};
    return Opened(Native().OpenWrite(path));
}

platform::ReadResult FaultSystem::Read(platform::File file, void* buffer, std::int32_t size) {
    if (Fails(CallKind::Read))
        return {0, InjectedFailure()};
    if (readLimit_ > 0 && size > readLimit_)
        size = readLimit_;
    return Native().Read(file, buffer, size);
}

platform::Status FaultSystem::Write(platform::File file, const void* bytes, std::int32_t size) {
    if (Fails(CallKind::Write))
        return InjectedFailure();
    return Native().Write(file, bytes, size);
}

platform::Status FaultSystem::SetLength(platform::File file, std::int64_t length) {
    if (Fails(CallKind::SetLength))
        return InjectedFailure();
    return Native().SetLength(file, length);
}

platform::Status FaultSystem::Close(platform::File file) {
    // An injected failure still releases the file, as a failing close does.
    const bool fail = Fails(CallKind::Close);
    open_.erase(file);
    const platform::Status status = Native().Close(file);
    return fail ? InjectedFailure() : status;
}

platform::Status FaultSystem::CopyFile(const char* from, const char* to) {
    if (Fails(CallKind::Copy))
        return InjectedFailure();
    return Native().CopyFile(from, to);
}

platform::FindHandle FaultSystem::FindFirst(const char* pattern, platform::FindData* found) {
    return Native().FindFirst(pattern, found);
}

bool FaultSystem::FindNext(platform::FindHandle search, platform::FindData* found) {
    return Native().FindNext(search, found);
}

void FaultSystem::FindClose(platform::FindHandle search) { Native().FindClose(search); }

platform::File FaultSystem::StandardOutput() { return Native().StandardOutput(); }

platform::File FaultSystem::StandardError() { return Native().StandardError(); }

} // namespace testing_support
