// The copies that stopped runs left in a folder, as one search finds them:
// which names are taken for journals, and a list that memory could not
// hold whole.
#include "backup/found_journals.h"
#include "tests/support/heap_watch.h"
#include "tests/support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using containers_testing::HeapWatch;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr platform::LeadBytes kNoLeadBytes{};

// The working folder, held as a run holds it: by an empty folder part.
class FoundJournalsTest : public testing::Test {
protected:
    void Hold() {
        const platform::FolderResult held = platform::Native().HoldFolder("");
        ASSERT_TRUE(held.status);
        folder_ = held.folder;
    }
    void TearDown() override {
        if (folder_ != platform::kNoFolder)
            platform::Native().ReleaseFolder(folder_);
    }

    static std::vector<std::string> ListedNames(const FoundJournals& copies) {
        std::vector<std::string> names;
        for (std::int32_t i = 0; i < copies.Count(); ++i)
            names.emplace_back(copies.NameAt(i));
        std::sort(names.begin(), names.end());
        return names;
    }

    ScopedTempDir dir_;
    platform::Folder folder_ = platform::kNoFolder;
};

TEST_F(FoundJournalsTest, FindsTheFilesNamedLikeJournalsAndNothingElse) {
    for (const char* file :
         {"notes.txt", "notes.txt.~00", "a.~99", "notes.txt.~0x", "b.~1", "c.~123", "notes.BAK"})
        WriteBytes(file, "x\n");
    std::filesystem::create_directory("d.txt.~05");
    Hold();
    const FoundJournals copies(platform::Native(), folder_);
    EXPECT_FALSE(copies.Incomplete());
    EXPECT_FALSE(copies.Empty());
    EXPECT_EQ(ListedNames(copies), (std::vector<std::string>{"a.~99", "notes.txt.~00"}));
}

TEST_F(FoundJournalsTest, AFolderWithoutJournalsIsEmpty) {
    WriteBytes("notes.txt", "x\n");
    WriteBytes("notes.BAK", "x\n");
    Hold();
    const FoundJournals copies(platform::Native(), folder_);
    EXPECT_TRUE(copies.Empty());
    EXPECT_FALSE(copies.Incomplete());
    EXPECT_EQ(copies.Count(), 0);
}

// Whatever allocation fails, the list says it is incomplete, so that every
// journal name of a file is looked at, and is never taken for empty.
TEST_F(FoundJournalsTest, AListThatMemoryCouldNotHoldWholeSaysSo) {
    for (const char* file : {"a.txt.~00", "b.txt.~00", "c.txt.~01"})
        WriteBytes(file, "x\n");
    Hold();
    std::size_t requests = 0;
    {
        HeapWatch heap;
        const FoundJournals copies(platform::Native(), folder_);
        ASSERT_EQ(copies.Count(), 3);
        requests = heap.requests.size();
    }
    ASSERT_GE(requests, 3u) << "the names, where each begins, and their table";
    for (std::size_t nth = 1; nth <= requests; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        HeapWatch heap;
        heap.FailRequest(static_cast<int>(nth));
        const FoundJournals copies(platform::Native(), folder_);
        EXPECT_TRUE(copies.Incomplete());
        EXPECT_FALSE(copies.Empty());
        EXPECT_TRUE(copies.NumbersOf(NamesOf("d.txt", kNoLeadBytes)).all())
            << "every journal name of a file is to be looked at";
    }
}

// A file's journals are found by their stem, whatever else the folder
// holds: each file gets the numbers of its own and of no other name.
TEST_F(FoundJournalsTest, EachFileFindsTheNumbersOfItsOwnJournalsAlone) {
    const std::string longName = std::string(250, 'l') + ".txt";
    char cut[kJournalNameSize];
    JournalNameOf(longName.c_str(), 3, kNoLeadBytes, cut);
    for (const std::string& file :
         {std::string("notes.txt.~00"), std::string("notes.txt.~07"), std::string("notes.txt.~0x"),
          std::string("other.txt.~00"), std::string("notes.~42"), std::string("NOTES.TXT.~05"),
          std::string(cut)})
        WriteBytes(file, "x\n");
    for (int i = 0; i < 2000; ++i)
        WriteBytes("planted" + std::to_string(i) + ".txt.~00", "");
    struct Case {
        const char* behaviour;
        std::string file;
        std::vector<int> numbers;
    };
    const Case cases[] = {
        {"its own two, not a name that only looks like one", "notes.txt", {0, 7}},
        {"another file's", "other.txt", {0}},
        {"a name without the extension, as an older program named journals", "notes", {42}},
        {"another spelling of the name is another name", "Notes.txt", {}},
        {"a long name, by its cut", longName, {3}},
        {"a name beside none", "missing.txt", {}},
    };
    Hold();
    const FoundJournals copies(platform::Native(), folder_);
    ASSERT_EQ(copies.Count(), 2006);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        FoundJournals::Numbers expected;
        for (int n : c.numbers)
            expected.set(static_cast<std::size_t>(n));
        EXPECT_EQ(copies.NumbersOf(NamesOf(c.file.c_str(), kNoLeadBytes)), expected);
    }
}

} // namespace
