// Folders whose names are not what they seem: two names of one file (a
// symbolic link or a hard link beside it), a link planted at a matched
// name that leads out of the folder, and files named like the program's
// own temporary copies. Each file is converted once, under its own name,
// nothing outside the folder is touched, and no backup is made from a
// file that the run must not convert.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::NamesIn;
using hostile::RunEolmend;
using hostile::RunResult;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

void Empty(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        fs::remove_all(entry.path());
}

TEST(LinksAndNamesTest, AFileWithTwoNamesIsConvertedOnceUnderTheFirstItMayBeConvertedBy) {
    struct Case {
        const char* behaviour;
        std::string file;      // the file's own name
        std::string otherName; // the second name, made after it
        bool symbolic;         // a symbolic link, else a hard link
        std::string backup;    // the one backup made
    };
    const Case cases[] = {
        // The link sorts first and is skipped; the file is converted by its own name.
        {"a symbolic link README to README.md", "README.md", "README", true, "README.BAK"},
        // notes.md sorts first: the file is converted under that name, and
        // under notes.txt it is the same file already done.
        {"a hard link notes.md to notes.txt", "notes.txt", "notes.md", false, "notes.BAK"},
    };
    const std::string before = "first line\nsecond line\n";
    const std::string after = "first line\r\nsecond line\r\n";
    ScopedTempDir capture;
    ScopedTempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Empty(".");
        WriteBytes(c.file, before);
        if (c.symbolic)
            fs::create_symlink(c.file, c.otherName);
        else
            fs::create_hard_link(c.file, c.otherName);

        const RunResult run = RunEolmend({"*"}, capture.path());

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadBytes(c.file), after);
        EXPECT_EQ(ReadBytes(c.backup), before) << "the file was converted twice";
        EXPECT_EQ(ReadBytes(c.otherName), after);
        if (c.symbolic) {
            EXPECT_TRUE(fs::is_symlink(c.otherName)) << "the link was replaced";
        } else {
            EXPECT_TRUE(fs::equivalent(c.file, c.otherName)) << "the two names were parted";
        }
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{c.file, c.otherName, c.backup}));
    }
}

TEST(LinksAndNamesTest, ALinkPlantedAtAMatchedNameLeadsTheRunNowhereOutsideTheFolder) {
    const std::string privateText = "root's own\nlines\n";
    ScopedTempDir capture;
    ScopedTempDir outside;
    ScopedTempDir folder;
    const fs::path privateFile = outside.path() / "private.txt";
    WriteBytes(privateFile, privateText);
    fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
    struct stat privateBefore {};
    ASSERT_EQ(::stat(privateFile.c_str(), &privateBefore), 0);

    struct Case {
        const char* pattern;
        bool convertsOwn; // the folder's own file own.txt
    };
    const Case cases[] = {{"*", true}, {"*.txt", true}, {"link.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("pattern ") + c.pattern);
        Empty(".");
        fs::create_symlink(privateFile, "link.txt");
        WriteBytes("own.txt", "own\n");

        const RunResult run = RunEolmend({c.pattern}, capture.path());

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, "");
        struct stat privateAfter {};
        ASSERT_EQ(::stat(privateFile.c_str(), &privateAfter), 0);
        EXPECT_EQ(ReadBytes(privateFile), privateText) << "the file outside was written";
        EXPECT_TRUE(privateAfter.st_mtim.tv_sec == privateBefore.st_mtim.tv_sec &&
                    privateAfter.st_mtim.tv_nsec == privateBefore.st_mtim.tv_nsec)
            << "the modification time of the file outside moved";
        EXPECT_EQ(NamesIn(outside.path()), std::set<std::string>{"private.txt"});
        EXPECT_TRUE(fs::is_symlink("link.txt"));
        EXPECT_EQ(ReadBytes("own.txt"), c.convertsOwn ? "own\r\n" : "own\n");
        std::set<std::string> names{"link.txt", "own.txt"};
        if (c.convertsOwn)
            names.insert("own.BAK");
        EXPECT_EQ(NamesIn("."), names) << "a backup was made from the file outside";
    }
}

TEST(LinksAndNamesTest, FilesNamedLikeTheTemporaryCopiesAreNeverConverted) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    for (const char* pattern : {"*", "*.*"}) {
        SCOPED_TRACE(std::string("pattern ") + pattern);
        Empty(".");
        WriteBytes("x.~00", "a copy\n");
        WriteBytes("notes.~17", "another copy\n");
        WriteBytes("notes.txt", "the notes\n"); // sorts before notes.~17, and shares its backup

        const RunResult run = RunEolmend({pattern}, capture.path());

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadBytes("x.~00"), "a copy\n");
        EXPECT_EQ(ReadBytes("notes.~17"), "another copy\n");
        EXPECT_EQ(ReadBytes("notes.txt"), "the notes\r\n");
        EXPECT_EQ(ReadBytes("notes.BAK"), "the notes\n") << "a backup was made from notes.~17";
        EXPECT_EQ(NamesIn("."),
                  (std::set<std::string>{"x.~00", "notes.~17", "notes.txt", "notes.BAK"}));
    }
}

} // namespace
