// A System that keeps what the program writes to standard output and
// standard error, and passes every other call to the system it wraps (the
// native one, or a FaultSystem). The standard streams never reach the
// wrapped system, so its call counts are those of the files alone.
#pragma once

#include "tests/support/forwarding_system.h"

#include <string>

namespace testing_support {

class CaptureSystem final : public ForwardingSystem {
public:
    explicit CaptureSystem(platform::System& inner) : ForwardingSystem(inner) {}

    const std::string& output() const { return output_; }
    const std::string& error() const { return error_; }
    // How many hand-overs reached standard error.
    int errorWrites() const { return errorWrites_; }

    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override;
    platform::File StandardOutput() override { return kOutput; }
    platform::File StandardError() override { return kError; }

private:
    // Values that no system gives an open file.
    static constexpr platform::File kOutput = -100;
    static constexpr platform::File kError = -101;

    std::string output_;
    std::string error_;
    int errorWrites_ = 0;
};

} // namespace testing_support
