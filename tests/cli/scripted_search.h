// A System whose directory search hands out a fixed list of entries, in the
// list's order, whatever the pattern; every other call goes to the native
// system. It counts searches started and closed, so tests can see that a
// finder closes what it opens.
#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace cli_testing {

struct ScriptedEntry {
    std::string name;
    bool directory = false;
};

class ScriptedSearch final : public platform::System {
public:
    explicit ScriptedSearch(std::vector<ScriptedEntry> entries) : entries_(std::move(entries)) {}

    int started = 0;
    int closed = 0;
    std::string lastPattern;

    platform::FindHandle FindFirst(const char* pattern, platform::FindData* found) override;
    bool FindNext(platform::FindHandle search, platform::FindData* found) override;
    void FindClose(platform::FindHandle search) override;

    platform::OpenResult OpenRead(const char* path) override {
        return platform::Native().OpenRead(path);
    }
    platform::OpenResult OpenWrite(const char* path) override {
        return platform::Native().OpenWrite(path);
    }
    platform::ReadResult Read(platform::File file, void* buffer, std::int32_t size) override {
        return platform::Native().Read(file, buffer, size);
    }
    platform::Status Write(platform::File file, const void* bytes, std::int32_t size) override {
        return platform::Native().Write(file, bytes, size);
    }
    platform::Status SetLength(platform::File file, std::int64_t length) override {
        return platform::Native().SetLength(file, length);
    }
    platform::Status Close(platform::File file) override { return platform::Native().Close(file); }
    platform::Status CopyFile(const char* from, const char* to) override {
        return platform::Native().CopyFile(from, to);
    }
    platform::File StandardOutput() override { return platform::Native().StandardOutput(); }
    platform::File StandardError() override { return platform::Native().StandardError(); }

private:
    static constexpr platform::FindHandle kHandle = 7;
    bool Give(platform::FindData* found);

    std::vector<ScriptedEntry> entries_;
    std::size_t next_ = 0;
};

} // namespace cli_testing
