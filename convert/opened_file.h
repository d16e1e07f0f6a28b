// A file of the System in use, open for one conversion: the backup read, or
// the file written. It closes the file when it goes out of scope, unless
// closed before.
#pragma once

#include "platform/platform.h"

#include <cstdint>

class OpenedFile final {
public:
    // Takes over the file of `opened`; holds none when the open failed.
    OpenedFile(platform::System& system, platform::OpenResult opened)
        : system_(system), file_(opened.file) {}
    ~OpenedFile() { Close(); }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    platform::ReadResult Read(char* into, std::int32_t size) {
        return system_.Read(file_, into, size);
    }
    platform::Status Write(const char* bytes, std::int32_t size) {
        return system_.Write(file_, bytes, size);
    }
    platform::Status SetLength(std::int64_t length) { return system_.SetLength(file_, length); }

    // Closes the file now; closing again does nothing.
    platform::Status Close() {
        if (file_ == platform::kNoFile)
            return {};
        const platform::File file = file_;
        file_ = platform::kNoFile;
        return system_.Close(file);
    }

private:
    platform::System& system_;
    platform::File file_;
};
