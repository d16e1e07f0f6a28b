// A System for tests: passes every call to the native system, except the
// one chosen call that it fails with a chosen error. It also counts calls and
// the files left open, so tests can see what a conversion did.
//
// Install it with ScopedSystem; it is removed again when the scope ends.
#pragma once

#include <array>
#include <cstdint>
#include <set>

#include "platform/platform.h"

namespace testing_support {

enum class CallKind : std::uint8_t { Copy, Open, Read, Write, Close, kCount };

class FaultSystem final : public platform::System {
public:
    // Fails the `nth` call (1-based) of `kind` with `error`; 0 fails none.
    void FailNth(CallKind kind, int nth, platform::Errc error);
    void FailNone();

    int Calls(CallKind kind) const { return calls_[Index(kind)]; }
    bool Injected() const { return injected_; }
    std::size_t OpenFiles() const { return open_.size(); }

    platform::OpenResult OpenRead(const char* path) override;
    platform::OpenResult OpenWrite(const char* path) override;
    platform::ReadResult Read(platform::File file, void* buffer, std::int32_t size) override;
    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override;
    platform::Status Close(platform::File file) override;
    platform::Status CopyFile(const char* from, const char* to) override;
    platform::FindHandle FindFirst(const char* pattern, platform::FindData* found) override;
    bool FindNext(platform::FindHandle search, platform::FindData* found) override;
    void FindClose(platform::FindHandle search) override;
    platform::File StandardOutput() override;
    platform::File StandardError() override;

private:
    static constexpr std::size_t Index(CallKind k) { return static_cast<std::size_t>(k); }
    // Counts the call and tells whether it is the one to fail.
    bool Fails(CallKind kind);
    platform::Status Injected(platform::Errc error) const { return {error, 0}; }
    platform::OpenResult Opened(platform::OpenResult r);

    std::array<int, static_cast<std::size_t>(CallKind::kCount)> calls_{};
    CallKind failKind_ = CallKind::Copy;
    int failNth_ = 0;
    platform::Errc failError_ = platform::Errc::Other;
    bool injected_ = false;
    std::set<platform::File> open_;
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
