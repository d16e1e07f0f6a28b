// A System that keeps what the program writes to standard output and
// standard error, and passes every other call to the system it wraps (the
// native one, or a FaultSystem). The standard streams never reach the
// wrapped system, so its call counts are those of the files alone.
#pragma once

#include "platform/platform.h"

#include <string>

namespace testing_support {

class CaptureSystem final : public platform::System {
public:
    explicit CaptureSystem(platform::System& inner) : inner_(inner) {}

    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }
    // How many hand-overs reached standard error.
    int errorWrites() const { return errorWrites_; }

    platform::OpenResult OpenRead(const char* path) override { return inner_.OpenRead(path); }
    platform::OpenResult OpenWrite(const char* path) override { return inner_.OpenWrite(path); }
    platform::ReadResult Read(platform::File file, void* buffer, std::int32_t size) override {
        return inner_.Read(file, buffer, size);
    }
    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override;
    platform::Status SetLength(platform::File file, std::int64_t length) override {
        return inner_.SetLength(file, length);
    }
    platform::Status Close(platform::File file) override { return inner_.Close(file); }
    platform::Status CopyFile(const char* from, const char* to) override {
        return inner_.CopyFile(from, to);
    }
    platform::FindHandle FindFirst(const char* pattern, platform::FindData* found) override {
        return inner_.FindFirst(pattern, found);
    }
    bool FindNext(platform::FindHandle search, platform::FindData* found) override {
        return inner_.FindNext(search, found);
    }
    void FindClose(platform::FindHandle search) override { inner_.FindClose(search); }
    platform::File StandardOutput() override { return kOutput; }
    platform::File StandardError() override { return kError; }

private:
    // Values that no system gives an open file.
    static constexpr platform::File kOutput = -100;
    static constexpr platform::File kError = -101;

    platform::System& inner_;
    std::string output_;
    std::string error_;
    int errorWrites_ = 0;
};

} // namespace testing_support
