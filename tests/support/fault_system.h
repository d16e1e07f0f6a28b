// A System for tests: passes every call to the system it wraps (the native
// one unless told otherwise), except the chosen calls that it fails with a
// chosen error: one call, every call from one on, and where a test needs a
// second failure, one more. It also counts calls and the files and locks
// left open, so tests can see what a conversion did, and can make reads
// give fewer bytes than asked, so that small files come in many pieces.
// It can also end the process at a chosen call, as a kill placed there
// would, where a test cannot place a kill from outside (Wine).
//
// Install it with ScopedSystem; it is removed again when the scope ends.
#pragma once

#include "tests/support/forwarding_system.h"

#include <array>
#include <cstdint>
#include <set>

namespace testing_support {

// Open is the opening of the file to convert or of a copy left beside it;
// Copy the making of the new copy of a file's old bytes and the copying of
// them into it; Lock a try for a lock (a lock failed as
// AccessDenied stays held by another for the file's every later try); Rename the giving of a name
// to the copy and of the backup's name, and the removal of a name; Flush any flush of a file or
// folder; SearchStart and SearchStep the directory search's first and later steps.
enum class CallKind : std::uint8_t {
    Copy,
    Open,
    Read,
    Write,
    Close,
    SetLength,
    Lock,
    Rename,
    Flush,
    SearchStart,
    SearchStep,
    kCount
};

class FaultSystem final : public ForwardingSystem {
public:
    explicit FaultSystem(platform::System& inner = platform::Native()) : ForwardingSystem(inner) {}

    // Fails the `nth` call (1-based) of `kind` with `error`; 0 fails none.
    void FailNth(CallKind kind, int nth, platform::Errc error);
    // Fails every call of `kind` from the `nth` on, as a disk that fills up.
    void FailFrom(CallKind kind, int nth, platform::Errc error);
    // Fails the `nth` call of `kind` too.
    void AlsoFailNth(CallKind kind, int nth, platform::Errc error);
    // Asks the run to stop, as an interrupt would, when the `nth` call of
    // `kind` is made (the call itself goes ahead).
    void InterruptAt(CallKind kind, int nth) {
        interrupt_ = {kind, nth, platform::Errc::None, false};
    }
    // Ends the process with kEndedStatus when the `nth` call of `kind` is
    // made, before it is made: no file is closed, no buffer written, no
    // step after it taken, as when a kill meets the process there.
    void EndProcessAt(CallKind kind, int nth) { end_ = {kind, nth, platform::Errc::None, false}; }
    static constexpr int kEndedStatus = 86;
    // Once a call has been failed, fails every later call of `kind` too, as
    // a disk that goes on refusing.
    void ThenFailEvery(CallKind kind) { thenFail_ = kind; }
    void FailNone();
    // Every read gives at most `size` bytes; 0 lifts the limit.
    void LimitReads(std::int32_t size) { readLimit_ = size; }
    // Whether the system may flush a whole volume at once (as far as the
    // wrapped one can); without it, every file is flushed on its own.
    void AllowVolumeFlush(bool allowed) { volumeFlush_ = allowed; }
    // The system says it can flush a volume, and every such flush fails, as
    // a FUSE driver's does, which no volume flush asks to write anything.
    void RefuseVolumeFlushes() { volumeFlushRefused_ = true; }
    // Every copy is made at the name asked for, as where the file system
    // has no unnamed files (FAT, exFAT and NTFS through FUSE).
    void MakeNamedCopies() { namedCopies_ = true; }

    int Calls(CallKind kind) const { return calls_[Index(kind)]; }
    bool Injected() const { return injected_; }
    std::size_t OpenFiles() const { return open_.size(); }

    platform::FileToConvert OpenToConvert(platform::Folder folder, const char* name) override;
    platform::Journal OpenJournal(platform::Folder folder, const char* name,
                                  const platform::FileToConvert& file) override;
    platform::Status TryLock(platform::File file) override;
    platform::ReadResult ReadAt(platform::File file, void* buffer, std::int32_t size,
                                std::int64_t offset) override;
    platform::Status WriteAt(platform::File file, const void* bytes, std::int32_t size,
                             std::int64_t offset) override;
    platform::Status SetLength(platform::File file, std::int64_t length) override;
    platform::Status Flush(platform::File file) override;
    platform::Status Close(platform::File file) override;
    platform::NewCopy CreateCopy(platform::Folder folder, const platform::FileToConvert& like,
                                 const char* name) override;
    platform::Status CopyBytes(platform::Folder folder, platform::File from, platform::File to,
                               std::int64_t size, bool mayHoldHoles) override;
    platform::Status NameCopy(platform::Folder folder, platform::File copy, const char* from,
                              const char* to) override;
    platform::Status Rename(platform::Folder folder, const char* from, const char* to) override;
    platform::Status Remove(platform::Folder folder, const char* name) override;
    platform::Status FlushDirectory(platform::Folder folder) override;
    bool FlushesVolumes() override { return volumeFlush_ && inner().FlushesVolumes(); }
    bool AwaitVolumeFlush() override;
    platform::SearchStart FindFirst(const char* pattern, platform::FindData* found) override;
    platform::SearchStart FindFirstIn(platform::Folder folder, const char* namePattern,
                                      platform::FindData* found) override;
    platform::SearchStart FindEitherIn(platform::Folder folder, const char* namePattern,
                                       const char* alsoPattern, platform::FindData* found) override;
    platform::SearchStep FindNext(platform::FindHandle search, platform::FindData* found) override;

private:
    static constexpr std::size_t Index(CallKind k) { return static_cast<std::size_t>(k); }
    struct Fault {
        CallKind kind = CallKind::Copy;
        int nth = 0; // 0: none
        platform::Errc error = platform::Errc::Other;
        bool andLater = false; // the calls after the nth fail too

        bool Fails(CallKind call, int n) const {
            return nth != 0 && call == kind && (n == nth || (andLater && n > nth));
        }
    };
    // Counts the call and tells whether it is one to fail.
    bool Fails(CallKind kind);
    // The failure of the call that Fails chose.
    platform::Status InjectedFailure() const { return {chosenError_}; }
    // A search step that Fails chose stops the search: for want of memory
    // when that is the chosen error, else as at its end.
    platform::SearchStep InjectedStop() const;
    platform::OpenResult Opened(platform::OpenResult r);
    void Opened(platform::File file);

    std::array<int, static_cast<std::size_t>(CallKind::kCount)> calls_{};
    Fault fault_;
    Fault also_;
    platform::Errc chosenError_ = platform::Errc::Other;
    bool injected_ = false;
    std::int32_t readLimit_ = 0;
    bool volumeFlush_ = true;
    bool volumeFlushRefused_ = false;
    bool namedCopies_ = false;
    CallKind thenFail_ = CallKind::kCount;
    Fault interrupt_;
    Fault end_;
    std::set<platform::File> open_;
    std::set<platform::File> heldByAnother_;
};

// Installs a System for the lifetime of the object.
class ScopedSystem {
public:
    explicit ScopedSystem(platform::System& system) : previous_(platform::Install(&system)) {}
    ~ScopedSystem() { platform::Install(previous_); }
    ScopedSystem(const ScopedSystem&) = delete;
    ScopedSystem& operator=(const ScopedSystem&) = delete;

private:
    platform::System* previous_;
};

} // namespace testing_support
