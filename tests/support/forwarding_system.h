// A System that passes every call to the system it wraps. The test systems
// derive from it and override only the calls they change, so that they
// stack: faults under a capture, a scripted search under faults.
#pragma once

#include "platform/platform.h"

namespace testing_support {

// Each method hands its arguments on unchanged and gives back the wrapped system's answer, so a
// layer sees just the calls made on it from above: one that the wrapped system makes on itself
// does not come back up. Marking them override makes a changed signature in platform::System fail
// to compile here, where it could otherwise slip past the wrapper.
class ForwardingSystem : public platform::System {
public:
    // Keeps a reference and takes no ownership: the wrapped system must outlive this one, so in a
    // stack the innermost is declared first.
    explicit ForwardingSystem(platform::System& inner) : inner_(inner) {}

    // FaultSystem leaves this as it is, so held folders do not show in its OpenFiles().
    platform::FolderResult HoldFolder(const char* directory) override {
        return inner_.HoldFolder(directory);
    }
    void ReleaseFolder(platform::Folder folder) override { inner_.ReleaseFolder(folder); }
    platform::FileToConvert OpenToConvert(platform::Folder folder, const char* name) override {
        return inner_.OpenToConvert(folder, name);
    }
    platform::Journal OpenJournal(platform::Folder folder, const char* name,
                                  const platform::FileToConvert& file) override {
        return inner_.OpenJournal(folder, name, file);
    }
    platform::Status TryLock(platform::File file) override { return inner_.TryLock(file); }
    // The clock and Pause are forwarded apart from each other. A layer that replaces only one
    // leaves the other real: with a scripted clock, Pause would still wait.
    std::int64_t MonotonicMilliseconds() override { return inner_.MonotonicMilliseconds(); }
    void Pause(std::int32_t milliseconds) override { inner_.Pause(milliseconds); }
    platform::ReadResult ReadAt(platform::File file, void* buffer, std::int32_t size,
                                std::int64_t offset) override {
        return inner_.ReadAt(file, buffer, size, offset);
    }
    platform::Status WriteAt(platform::File file, const void* bytes, std::int32_t size,
                             std::int64_t offset) override {
        return inner_.WriteAt(file, bytes, size, offset);
    }
    // The caller's own variable is passed down by reference, so what it holds after a failure is
    // up to the wrapped system. StampOf and DataAt work the same way.
    platform::Status SizeOf(platform::File file, std::int64_t& size) override {
        return inner_.SizeOf(file, size);
    }
    platform::Status StampOf(platform::File file, platform::FileStamp& stamp) override {
        return inner_.StampOf(file, stamp);
    }
    platform::Status SetLength(platform::File file, std::int64_t length) override {
        return inner_.SetLength(file, length);
    }
    // Not among the calls FaultSystem counts, so a Touch never shifts the nth of a fault.
    platform::Status Touch(platform::File file) override { return inner_.Touch(file); }
    platform::Status Flush(platform::File file) override { return inner_.Flush(file); }
    platform::Status Close(platform::File file) override { return inner_.Close(file); }
    platform::NewCopy CreateCopy(platform::Folder folder, const platform::FileToConvert& like,
                                 const char* name) override {
        return inner_.CreateCopy(folder, like, name);
    }
    platform::Status CopyBytes(platform::Folder folder, platform::File from, platform::File to,
                               std::int64_t size, bool mayHoldHoles) override {
        return inner_.CopyBytes(folder, from, to, size, mayHoldHoles);
    }
    platform::Status DataAt(platform::File file, std::int64_t offset,
                            platform::DataRange& range) override {
        return inner_.DataAt(file, offset, range);
    }
    platform::Status NameCopy(platform::Folder folder, platform::File copy, const char* from,
                              const char* to) override {
        return inner_.NameCopy(folder, copy, from, to);
    }
    platform::Status Rename(platform::Folder folder, const char* from, const char* to) override {
        return inner_.Rename(folder, from, to);
    }
    platform::Status Remove(platform::Folder folder, const char* name) override {
        return inner_.Remove(folder, name);
    }
    platform::Status FlushDirectory(platform::Folder folder) override {
        return inner_.FlushDirectory(folder);
    }
    bool FlushesVolumes() override { return inner_.FlushesVolumes(); }
    // Goes straight through even under FaultSystem, which steps in before it, at FlushesVolumes,
    // and after it, at AwaitVolumeFlush.
    void BeginVolumeFlush(platform::File file) override { inner_.BeginVolumeFlush(file); }
    bool AwaitVolumeFlush() override { return inner_.AwaitVolumeFlush(); }
    platform::NameHolds WhatNameHolds(platform::Folder folder, const char* name,
                                      const platform::FileToConvert& file) override {
        return inner_.WhatNameHolds(folder, name, file);
    }
    platform::SearchStart FindFirst(const char* pattern, platform::FindData* found) override {
        return inner_.FindFirst(pattern, found);
    }
    // The handle in the result comes from the wrapped system. A layer that makes up handles of its
    // own must also override FindNext and FindClose, or those handles reach a system that never
    // gave them out.
    platform::SearchStart FindFirstIn(platform::Folder folder, const char* namePattern,
                                      platform::FindData* found) override {
        return inner_.FindFirstIn(folder, namePattern, found);
    }
    platform::SearchStart FindEitherIn(platform::Folder folder, const char* namePattern,
                                       const char* alsoPattern,
                                       platform::FindData* found) override {
        return inner_.FindEitherIn(folder, namePattern, alsoPattern, found);
    }
    platform::SearchStep FindNext(platform::FindHandle search, platform::FindData* found) override {
        return inner_.FindNext(search, found);
    }
    // FaultSystem neither counts nor fails this, so a search stopped by an injected step can still
    // be closed.
    void FindClose(platform::FindHandle search) override { inner_.FindClose(search); }
    platform::File StandardOutput() override { return inner_.StandardOutput(); }
    platform::File StandardError() override { return inner_.StandardError(); }
    // Takes no offset, unlike WriteAt. FaultSystem overrides WriteAt alone, so its Write faults
    // and counts leave out what is written through here.
    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override {
        return inner_.Write(file, bytes, size);
    }

protected:
    // Overrides in derived classes go on through this. Calling their own method of the same name
    // instead would run the override again, and in FaultSystem count the call twice.
    platform::System& inner() { return inner_; }

private:
    // A reference cannot be bound anew, so the order of a stack is fixed when it is built.
    platform::System& inner_;
};

} // namespace testing_support
