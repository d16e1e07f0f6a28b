// A run converts in the folder it searched: the pattern's folder is held
// before its names are collected, so a folder renamed away and another put
// in its place once the search is done cannot make the run convert, back up
// or name anything in that other folder.
#include "cli/run.h"
#include "containers/pointer_array.h"
#include "tests/support/forwarding_system.h"
#include "tests/support/temp_dir.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// Puts the folder "other" in the place of "proj" as soon as the search for
// the run's names has read them. Where the held folder cannot be renamed
// (Windows), the swap fails and nothing moves.
class SwapAfterSearch final : public testing_support::ForwardingSystem {
public:
    using ForwardingSystem::ForwardingSystem;

    platform::SearchStart FindFirst(const char* pattern, platform::FindData* found) override {
        return Swapped(ForwardingSystem::FindFirst(pattern, found), pattern);
    }
    platform::SearchStart FindFirstIn(platform::Folder folder, const char* pattern,
                                      platform::FindData* found) override {
        return Swapped(ForwardingSystem::FindFirstIn(folder, pattern, found), pattern);
    }
    platform::SearchStart FindEitherIn(platform::Folder folder, const char* pattern,
                                       const char* alsoPattern,
                                       platform::FindData* found) override {
        return Swapped(ForwardingSystem::FindEitherIn(folder, pattern, alsoPattern, found),
                       pattern);
    }

    bool swapped = false;

private:
    platform::SearchStart Swapped(platform::SearchStart start, const char* pattern) {
        if (std::strstr(pattern, "*.txt") == nullptr || swapped)
            return start;
        std::error_code failed;
        fs::rename("proj", "proj.searched", failed);
        if (!failed) {
            fs::rename("other", "proj", failed);
            swapped = !failed;
        }
        return start;
    }
};

TEST(RunFolder, TheFilesConvertedAreThoseOfTheFolderSearched) {
    ScopedTempDir dir;
    fs::create_directory("proj");
    fs::create_directory("other");
    WriteBytes("proj/a.txt", "one\n");
    WriteBytes("proj/conf.txt", "mine\n");
    WriteBytes("other/conf.txt", "not to be touched\n");

    SwapAfterSearch swap(platform::Native());
    platform::System* const previous = platform::Install(&swap);
    {
        FileFinder finder;
        ASSERT_TRUE(finder.SetPattern("proj/*.txt"));
        NameList names(kFileNamesCapacity, kFileNamesGrowth, 1, 1);
        CollectAndConvert(finder, names);
    }
    platform::Install(previous);

    const fs::path searched = swap.swapped ? "proj.searched" : "proj";
    const fs::path other = swap.swapped ? "proj" : "other";
    EXPECT_EQ(ReadBytes(searched / "a.txt"), "one\r\n");
    EXPECT_EQ(ReadBytes(searched / "conf.txt"), "mine\r\n");
    EXPECT_EQ(ReadBytes(searched / "conf.BAK"), "mine\n");
    EXPECT_EQ(ReadBytes(other / "conf.txt"), "not to be touched\n");
    for (const auto& entry : fs::directory_iterator(other))
        EXPECT_EQ(entry.path().filename(), "conf.txt") << "the run made a file in the other folder";
}

} // namespace
