// The backup keeps who may read the file: the file's access control list,
// so that a user the file shuts out cannot read its backup either, and,
// for a run as root, the file's owner and group.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::RunTool;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

bool NobodyCanRead(const std::string& file, const fs::path& captureFolder) {
    return RunTool({"runuser", "-u", "nobody", "--", "cat", file}, captureFolder) == 0;
}

TEST(BackupOwnershipTest, TheBackupCarriesTheFilesAccessControlList) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    // Readable by its group and by everyone, except by the user nobody.
    WriteBytes("shared.txt", "for all but one\n");
    fs::permissions("shared.txt", fs::perms::owner_read | fs::perms::owner_write |
                                      fs::perms::group_read | fs::perms::others_read);
    const int set = RunTool({"setfacl", "-m", "u:nobody:---", "shared.txt"}, capture.path());
    if (set == 127)
        GTEST_SKIP() << "no setfacl (Debian package acl)";
    if (set != 0)
        GTEST_SKIP() << "this file system takes no access control lists";
    std::string fileAcl;
    if (RunTool({"getfacl", "--omit-header", "shared.txt"}, capture.path(), nullptr, &fileAcl) != 0)
        GTEST_SKIP() << "no getfacl";

    const hostile::RunResult run = hostile::RunEolmend({"shared.txt"}, capture.path());

    EXPECT_EQ(Describe(run.ending), "exited with status 0");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(ReadBytes("shared.BAK"), "for all but one\n");
    std::string backupAcl;
    ASSERT_EQ(
        RunTool({"getfacl", "--omit-header", "shared.BAK"}, capture.path(), nullptr, &backupAcl),
        0);
    EXPECT_EQ(backupAcl, fileAcl);

    // What the list means to the user it shuts out, where that user can be
    // run and reaches into the folder at all.
    WriteBytes("open.txt", "for all\n");
    if (geteuid() != 0 || !NobodyCanRead("open.txt", capture.path()))
        return;
    EXPECT_FALSE(NobodyCanRead("shared.txt", capture.path()));
    EXPECT_FALSE(NobodyCanRead("shared.BAK", capture.path())) << "nobody can read the backup";
}

TEST(BackupOwnershipTest, ARunAsRootGivesTheBackupTheFilesOwnerAndGroup) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t owner = nobody ? nobody->pw_uid : 65534;
    const group* nogroup = ::getgrnam("nogroup");
    const gid_t group = nogroup ? nogroup->gr_gid : nobody ? nobody->pw_gid : 65534;
    ScopedTempDir capture;
    ScopedTempDir folder;
    WriteBytes("theirs.txt", "not root's\n");
    ASSERT_EQ(::chown("theirs.txt", owner, group), 0);

    const hostile::RunResult run = hostile::RunEolmend({"theirs.txt"}, capture.path());

    EXPECT_EQ(Describe(run.ending), "exited with status 0");
    EXPECT_EQ(run.err, "");
    ASSERT_EQ(ReadBytes("theirs.BAK"), "not root's\n");
    struct stat file {};
    struct stat backup {};
    ASSERT_EQ(::stat("theirs.txt", &file), 0);
    ASSERT_EQ(::stat("theirs.BAK", &backup), 0);
    EXPECT_EQ(file.st_uid, owner) << "the file changed hands";
    EXPECT_EQ(file.st_gid, group);
    EXPECT_EQ(backup.st_uid, owner);
    EXPECT_EQ(backup.st_gid, group);
}

} // namespace
