// The native implementation of System. Its members are defined per
// operating system, in platform/posix/ or platform/win32/, one source for
// each job: files.cpp (files, the lock's one try, names, flushes, standard
// streams), copy.cpp (the copy of a file's old bytes and its names, and a
// copy a stopped run left), search.cpp (the directory search) and
// startup.cpp (command line, code page, interrupts). On POSIX the copy's
// attributes, the handles FUSE files need and the child process that
// flushes a volume meanwhile have sources of their own.
#pragma once

#include "platform/platform.h"

namespace platform {

class NativeSystem final : public System {
public:
    FolderResult HoldFolder(const char* directory) override;
    void ReleaseFolder(Folder folder) override;
    FileToConvert OpenToConvert(Folder folder, const char* name) override;
    Journal OpenJournal(Folder folder, const char* name, const FileToConvert& file) override;
    Status TryLock(File file) override;
    std::int64_t MonotonicMilliseconds() override;
    void Pause(std::int32_t milliseconds) override;
    ReadResult ReadAt(File file, void* buffer, std::int32_t size, std::int64_t offset) override;
    Status WriteAt(File file, const void* bytes, std::int32_t size, std::int64_t offset) override;
    Status SizeOf(File file, std::int64_t& size) override;
    Status StampOf(File file, FileStamp& stamp) override;
    Status SetLength(File file, std::int64_t length) override;
    Status Touch(File file) override;
    Status Flush(File file) override;
    Status Close(File file) override;
    NewCopy CreateCopy(Folder folder, const FileToConvert& like, const char* name) override;
    Status CopyBytes(Folder folder, File from, File to, std::int64_t size,
                     bool mayHoldHoles) override;
    Status DataAt(File file, std::int64_t offset, DataRange& range) override;
    Status NameCopy(Folder folder, File copy, const char* from, const char* to) override;
    Status Rename(Folder folder, const char* from, const char* to) override;
    Status Remove(Folder folder, const char* name) override;
    Status FlushDirectory(Folder folder) override;
    bool FlushesVolumes() override;
    void BeginVolumeFlush(File file) override;
    bool AwaitVolumeFlush() override;
    NameHolds WhatNameHolds(Folder folder, const char* name, const FileToConvert& file) override;
    SearchStart FindFirst(const char* pattern, FindData* found) override;
    SearchStart FindFirstIn(Folder folder, const char* namePattern, FindData* found) override;
    SearchStart FindEitherIn(Folder folder, const char* namePattern, const char* alsoPattern,
                             FindData* found) override;
    SearchStep FindNext(FindHandle search, FindData* found) override;
    void FindClose(FindHandle search) override;
    File StandardOutput() override;
    File StandardError() override;
    Status Write(File file, const void* bytes, std::int32_t size) override;
};

} // namespace platform
