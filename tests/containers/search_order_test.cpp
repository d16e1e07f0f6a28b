// The search order against the run's name list: names handed out in the
// name order, by the native search or sorted by it, are each appended.
#include "containers/pointer_array.h"
#include "platform/name_order.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

// The POSIX search hands its names out in the order of the run's name list,
// so that the list only appends: each name goes in at its end.
TEST(NativeSearchOrderTest, HandsOutFilesInTheOrderOfTheNameList) {
    if (fs::path::preferred_separator != '/')
        GTEST_SKIP() << "the system's own search keeps its own order on Windows";
    // Made in an order of their own, with two folders among them. '[' and
    // '_' lie between the capitals and the small letters in byte order, '~'
    // after both; the twins of a.txt and b.txt differ only in case.
    const ScopedTempDir folder;
    for (const char* file : {"b.txt", "A.TXT", "c.log", "README", ".hidden.txt", "~t", "c", "a.TXT",
                             "B.txt", "_u", "a.txt", "["})
        WriteBytes(file, "x\n");
    fs::create_directory("d.txt");
    fs::create_directories("sub/deeper");

    platform::System& system = platform::Native();
    std::vector<std::string> handedOut;
    platform::FindData found;
    const platform::SearchStart start = system.FindFirst("*", &found);
    for (platform::SearchStep step = start.step; step == platform::SearchStep::Found;
         step = system.FindNext(start.search, &found))
        if (!(found.attributes & platform::kAttributeDirectory))
            handedOut.emplace_back(found.fileName);
    system.FindClose(start.search);

    NameList names(16, 16, 0, 1, 1);
    for (std::string& name : handedOut) {
        SCOPED_TRACE(name);
        const std::int32_t end = names.count;
        EXPECT_EQ(names.Add(name.data()), end) << "the name went in before the end";
    }
    EXPECT_EQ(handedOut,
              (std::vector<std::string>{".hidden.txt", "[", "_u", "A.TXT", "a.TXT", "a.txt",
                                        "B.txt", "b.txt", "c", "c.log", "README", "~t"}));
}

// A search that hands out names in the name order, ties broken by byte
// order, lets the run's list append each one it keeps: every spelling where
// the list tells case apart, the first of each where it does not.
TEST(SearchOrderTest, SortedNamesAreAppendedToTheNameList) {
    std::vector<std::string> names = {"b.txt", "_private",          "A.txt", "[draft]", "a.TXT",
                                      "Zeta",  "\xC3\xA9t\xC3\xA9", "a.txt", "B.TXT",   ".profile",
                                      "~tmp"};
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return platform::CompareNames(a.c_str(), b.c_str(), platform::CaseTies::ByteOrder) < 0;
    });

    struct Case {
        const char* behaviour;
        std::uint8_t distinguishesCase;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {"a list that tells case apart keeps every spelling",
         1,
         {".profile", "[draft]", "_private", "A.txt", "a.TXT", "a.txt", "B.TXT", "b.txt", "Zeta",
          "~tmp", "\xC3\xA9t\xC3\xA9"}},
        {"a list that does not keeps the first spelling",
         0,
         {".profile", "[draft]", "_private", "A.txt", "B.TXT", "Zeta", "~tmp",
          "\xC3\xA9t\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        NameList list(0, 16, 0, 1, c.distinguishesCase);
        std::vector<std::string> kept;
        for (std::string& name : names) {
            const std::int32_t countBefore = list.count;
            const std::int32_t index = list.Add(name.data());
            if (index < 0)
                continue;
            EXPECT_EQ(index, countBefore) << name << " was inserted, not appended";
            kept.push_back(name);
        }
        EXPECT_EQ(kept, c.kept);
    }
}

} // namespace
