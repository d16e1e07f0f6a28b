// The native implementation of System. Its members are defined per
// operating system, in platform/posix/ or platform/win32/, one source for
// each job: files.cpp (raw files, locks, the backup's copy and rename,
// standard streams), search.cpp (the
// directory search) and startup.cpp (command line and code page).
#pragma once

#include "platform/platform.h"

namespace platform {

class NativeSystem final : public System {
public:
    OpenResult OpenRead(const char* path) override;
    OpenResult OpenWrite(const char* path) override;
    ReadResult Read(File file, void* buffer, std::int32_t size) override;
    Status Write(File file, const void* bytes, std::int32_t size) override;
    Status SetLength(File file, std::int64_t length) override;
    Status Close(File file) override;
    OpenResult OpenLocked(const char* path) override;
    void ReleaseLock(File lock) override;
    Status CopyToNewFile(File source, const char* sourcePath, const char* to) override;
    Status Rename(const char* from, const char* to) override;
    Status Remove(const char* path) override;
    NameHolds WhatNameHolds(const char* name, const char* file) override;
    SearchStart FindFirst(const char* pattern, FindData* found) override;
    SearchStep FindNext(FindHandle search, FindData* found) override;
    void FindClose(FindHandle search) override;
    File StandardOutput() override;
    File StandardError() override;
};

} // namespace platform
