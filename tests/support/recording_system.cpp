/*
 * Calls pass through to the wrapped system, leaving a line of text in `events_` where their order
 * matters to a test. `OpenToConvert` and `CreateCopy` log nothing themselves but fill `names_`,
 * from which the later writes, flushes and namings take their text. Except for `AwaitVolumeFlush`,
 * an event is added before the call is forwarded, so a call that fails is listed too.
 */
#include "tests/support/recording_system.h"

namespace testing_support {

std::string RecordingSystem::NameOf(platform::File file) const {
    // A handle that was not opened or created through this object reads as "?".
    const auto found = names_.find(file);
    return found == names_.end() ? "?" : found->second;
}

platform::FileToConvert RecordingSystem::OpenToConvert(platform::Folder folder, const char* name) {
    const platform::FileToConvert opened = inner().OpenToConvert(folder, name);
    // A failed open leaves no name; a handle value given out again takes the newer name.
    if (opened.status)
        names_[opened.file] = name;
    return opened;
}

platform::NewCopy RecordingSystem::CreateCopy(platform::Folder folder,
                                              const platform::FileToConvert& like,
                                              const char* name) {
    const platform::NewCopy copy = inner().CreateCopy(folder, like, name);
    // The text comes from the file copied, not from `name`: a copy of "a.txt" is later logged as
    // "flush copy of a.txt".
    if (copy.status)
        names_[copy.file] = "copy of " + NameOf(like.file);
    return copy;
}

platform::Status RecordingSystem::WriteAt(platform::File file, const void* bytes, std::int32_t size,
                                          std::int64_t offset) {
    events_.push_back("write " + NameOf(file));
    return inner().WriteAt(file, bytes, size, offset);
}

platform::Status RecordingSystem::Flush(platform::File file) {
    events_.push_back("flush " + NameOf(file));
    return inner().Flush(file);
}

platform::Status RecordingSystem::NameCopy(platform::Folder folder, platform::File copy,
                                           const char* from, const char* to) {
    events_.push_back("name " + NameOf(copy));
    return inner().NameCopy(folder, copy, from, to);
}

platform::Status RecordingSystem::Rename(platform::Folder folder, const char* from,
                                         const char* to) {
    events_.push_back(std::string("rename to ") + to);
    return inner().Rename(folder, from, to);
}

platform::Status RecordingSystem::FlushDirectory(platform::Folder folder) {
    events_.push_back("flush directory");
    return inner().FlushDirectory(folder);
}

void RecordingSystem::BeginVolumeFlush(platform::File file) {
    events_.push_back("begin volume flush");
    inner().BeginVolumeFlush(file);
}

bool RecordingSystem::AwaitVolumeFlush() {
    // Awaited first, since the event's text depends on the result.
    const bool flushed = inner().AwaitVolumeFlush();
    events_.push_back(flushed ? "flush volume" : "flush volume failed");
    return flushed;
}

} // namespace testing_support
