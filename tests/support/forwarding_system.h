// A System that passes every call to the system it wraps. The test systems
// derive from it and override only the calls they change, so that they
// stack: faults under a capture, a scripted search under faults.
#pragma once

#include "platform/platform.h"

namespace testing_support {

class ForwardingSystem : public platform::System {
public:
    explicit ForwardingSystem(platform::System& inner) : inner_(inner) {}

    platform::OpenResult OpenRead(const char* path) override { return inner_.OpenRead(path); }
    platform::OpenResult OpenWrite(const char* path) override { return inner_.OpenWrite(path); }
    platform::ReadResult Read(platform::File file, void* buffer, std::int32_t size) override {
        return inner_.Read(file, buffer, size);
    }
    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override {
        return inner_.Write(file, bytes, size);
    }
    platform::Status SetLength(platform::File file, std::int64_t length) override {
        return inner_.SetLength(file, length);
    }
    platform::Status Close(platform::File file) override { return inner_.Close(file); }
    platform::OpenResult OpenLocked(const char* path) override { return inner_.OpenLocked(path); }
    void ReleaseLock(platform::File lock) override { inner_.ReleaseLock(lock); }
    platform::Status CopyToNewFile(platform::File source, const char* sourcePath,
                                   const char* to) override {
        return inner_.CopyToNewFile(source, sourcePath, to);
    }
    platform::Status Rename(const char* from, const char* to) override {
        return inner_.Rename(from, to);
    }
    platform::Status Remove(const char* path) override { return inner_.Remove(path); }
    platform::NameHolds WhatNameHolds(const char* name, const char* file) override {
        return inner_.WhatNameHolds(name, file);
    }
    platform::SearchStart FindFirst(const char* pattern, platform::FindData* found) override {
        return inner_.FindFirst(pattern, found);
    }
    platform::SearchStep FindNext(platform::FindHandle search, platform::FindData* found) override {
        return inner_.FindNext(search, found);
    }
    void FindClose(platform::FindHandle search) override { inner_.FindClose(search); }
    platform::File StandardOutput() override { return inner_.StandardOutput(); }
    platform::File StandardError() override { return inner_.StandardError(); }

protected:
    platform::System& inner() { return inner_; }

private:
    platform::System& inner_;
};

} // namespace testing_support
