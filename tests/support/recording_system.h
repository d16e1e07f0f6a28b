// A System that writes down, in order, every call that decides when a
// file's old bytes are safe: each flush, each name given, each write to a
// file, each rename to a backup; and passes every call on to the system it
// wraps. Files are told apart by the name they were opened under, copies
// as "copy of" that name.
#pragma once

#include "tests/support/forwarding_system.h"

#include <map>
#include <string>
#include <vector>

namespace testing_support {

class RecordingSystem final : public ForwardingSystem {
public:
    explicit RecordingSystem(platform::System& inner) : ForwardingSystem(inner) {}

    // "write NAME", "flush NAME", "flush copy of NAME", "name copy of NAME",
    // "flush directory", "flush volume", "rename to BACKUP". A volume flush
    // begun to be awaited later is "begin volume flush" where it is begun,
    // and "flush volume" where it is awaited: it guards what was written
    // before its beginning.
    const std::vector<std::string>& events() const { return events_; }

    platform::FileToConvert OpenToConvert(platform::Folder folder, const char* name) override;
    platform::NewCopy CreateCopy(platform::Folder folder, const platform::FileToConvert& like,
                                 const char* name) override;
    platform::Status WriteAt(platform::File file, const void* bytes, std::int32_t size,
                             std::int64_t offset) override;
    platform::Status Flush(platform::File file) override;
    platform::Status NameCopy(platform::Folder folder, platform::File copy, const char* from,
                              const char* to) override;
    platform::Status Rename(platform::Folder folder, const char* from, const char* to) override;
    platform::Status FlushDirectory(platform::Folder folder) override;
    void BeginVolumeFlush(platform::File file) override;
    bool AwaitVolumeFlush() override;

private:
    std::string NameOf(platform::File file) const;

    std::map<platform::File, std::string> names_;
    std::vector<std::string> events_;
};

} // namespace testing_support
