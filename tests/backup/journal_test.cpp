// The copy of a file's old bytes on real files, from its making to each of
// its three ends: kept as the backup, left under its journal name for the next
// run, or discarded.
#include "backup/journal.h"
#include "tests/support/copy_names.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

using testing_support::NamesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

const platform::LeadBytes kNoLeadBytes;

// The names in the working folder that are journal names of notes.txt. Where
// the system makes files without a name the copy gets its first free copy
// name; elsewhere it is made under one and then moves to the next free one.
std::vector<std::string> CopiesOfNotes() {
    std::vector<std::string> copies;
    for (const std::string& name : NamesIn("."))
        if (testing_support::IsCopyNameOf(name, "notes.txt"))
            copies.push_back(name);
    return copies;
}

// "notes.txt" with `bytes`, opened for its conversion in the held folder.
class JournalTest : public testing::Test {
protected:
    void Open(const std::string& bytes) {
        WriteBytes("notes.txt", bytes);
        const platform::FolderResult held = system_.HoldFolder("");
        ASSERT_TRUE(held.status);
        folder_ = held.folder;
        file_ = system_.OpenToConvert(folder_, "notes.txt");
        ASSERT_TRUE(file_.status);
    }
    void TearDown() override {
        if (file_.file != platform::kNoFile)
            system_.Close(file_.file);
        if (folder_ != platform::kNoFolder)
            system_.ReleaseFolder(folder_);
    }
    platform::Status Make(Journal& backup) { return backup.Make(system_, folder_, file_, paths_); }

    ScopedTempDir dir_;
    platform::System& system_ = platform::Native();
    platform::Folder folder_ = platform::kNoFolder;
    platform::FileToConvert file_;
    const ConversionNames paths_ = NamesOf("notes.txt", kNoLeadBytes);
};

TEST_F(JournalTest, AKeptCopyIsTheBackupAndNoJournalNameIsLeft) {
    Open("old\nbytes\n");
    {
        Journal backup;
        ASSERT_TRUE(Make(backup));
        EXPECT_TRUE(backup.NeedsFlush());
        ASSERT_TRUE(backup.Flush());
        const std::vector<std::string> copies = CopiesOfNotes();
        ASSERT_EQ(copies.size(), 1u) << "the copy stands under a journal name";
        EXPECT_EQ(ReadBytes(copies[0]), "old\nbytes\n");
        ASSERT_TRUE(backup.TakeBackupName());
        ASSERT_TRUE(backup.Close());
    }
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.BAK", "notes.txt"}));
    EXPECT_EQ(ReadBytes("notes.BAK"), "old\nbytes\n");
    EXPECT_EQ(ReadBytes("notes.txt"), "old\nbytes\n");
}

TEST_F(JournalTest, ACopyLeftForTheNextRunStaysUnderItsJournalName) {
    Open("old\n");
    {
        Journal backup;
        ASSERT_TRUE(Make(backup));
        backup.Leave();
        ASSERT_TRUE(backup.Close());
    }
    const std::vector<std::string> copies = CopiesOfNotes();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.txt", copies[0]}));
    EXPECT_EQ(ReadBytes(copies[0]), "old\n");
}

TEST_F(JournalTest, ADiscardedCopyLeavesNothing) {
    Open("old\n");
    {
        Journal backup;
        ASSERT_TRUE(Make(backup));
        backup.Discard();
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.txt"}));
    }
    {
        Journal backup;
        ASSERT_TRUE(Make(backup));
    } // nor does one that is never ended
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.txt"}));
}

TEST_F(JournalTest, TheCopyTakesAFreeJournalNameAndLeavesTakenOnesAlone) {
    WriteBytes("notes.txt.~00", "someone else's");
    WriteBytes("notes.txt.~01", "someone else's");
    Open("old\n");
    Journal backup;
    ASSERT_TRUE(Make(backup));
    std::vector<std::string> copies = CopiesOfNotes();
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(ReadBytes("notes.txt.~00"), "someone else's");
    EXPECT_EQ(ReadBytes("notes.txt.~01"), "someone else's");
    std::erase(copies, "notes.txt.~00");
    std::erase(copies, "notes.txt.~01");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBytes(copies[0]), "old\n");
    backup.Discard();
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.txt", "notes.txt.~00", "notes.txt.~01"}));
}

TEST_F(JournalTest, TheCopyOfAnEmptyFileNeedsNoFlushAndBecomesAnEmptyBackup) {
    Open("");
    {
        Journal backup;
        ASSERT_TRUE(Make(backup));
        EXPECT_FALSE(backup.NeedsFlush());
        ASSERT_TRUE(backup.TakeBackupName());
        ASSERT_TRUE(backup.Close());
    }
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"notes.BAK", "notes.txt"}));
    EXPECT_EQ(ReadBytes("notes.BAK"), "");
}

} // namespace
