// A stage run as root: two users, the owner of the files and another one,
// and a folder they share that is sticky as /tmp is. What the other user,
// or plain bad luck, leaves beside the owner's files: copies planted under
// a journal's name, siblings that share a stem, a lock on a journal, a
// folder's default access list, a folder swapped for a link while the run
// waits, a file written during a batch, a file with two names. A copy is
// the journal of the one file it is named after, and is used only where no
// one gained by planting it.
#include "backup/journal_name.h"
#include "platform/platform.h"
#include "tests/support/converted_text.h"
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::NamesIn;
using hostile::RunTool;
using hostile::User;
using hostile::UserNamed;
using testing_support::ChildSetup;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

const std::string kInUse = "\a\r\nBackup File Error !\r\n: Permission denied\r\n";

// The name the program gives journal `n` of the file `name`.
std::string JournalOf(const std::string& name, int n = 0) {
    char number[8];
    std::snprintf(number, sizeof number, ".~%02d", n % 100);
    return name + number;
}

// What a run killed while it wrote the file over leaves of it: the new
// bytes up to some place inside a block, the old ones from there on.
std::string Torn(const hostile::Text& text) {
    return text.crLf.substr(0, 5000) + text.lf.substr(5000);
}

// Twelve KiB of text: a few blocks, so that a torn file is torn inside one.
hostile::Text OldText() {
    return hostile::Lines(200, "a line of the owner's text, long enough to fill blocks");
}

class JournalStage : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: this stage makes two users and runs the program as each";
        owner_ = UserNamed("eolmend-owner", capture_.path());
        other_ = UserNamed("eolmend-other", capture_.path());
        if (!owner_ || !other_)
            GTEST_SKIP() << "useradd could not make the stage's two users";
        shared_.emplace();
        fs::permissions(shared_->path(), fs::perms::all | fs::perms::sticky_bit);
    }

    // Puts `bytes` in the file `name`, owned by `user`, with `mode`.
    static void Put(const std::string& name, const std::string& bytes, const User& user,
                    mode_t mode) {
        WriteBytes(name, bytes);
        ASSERT_EQ(::chown(name.c_str(), user.uid, user.gid), 0) << name;
        ASSERT_EQ(::chmod(name.c_str(), mode), 0) << name;
    }

    // Runs eolmend over `pattern` in the shared folder, as `user` (root for
    // none).
    hostile::RunResult RunAs(const User* user, const std::string& pattern) {
        ChildSetup setup;
        if (user) {
            setup.asUser = true;
            setup.user = user->uid;
            setup.group = user->gid;
        }
        return hostile::RunEolmend({pattern}, capture_.path(), setup);
    }

    ScopedTempDir capture_;
    std::optional<User> owner_;
    std::optional<User> other_;
    std::optional<ScopedTempDir> shared_; // the working folder while it lives
};

// Another user leaves, under the journal's name of the owner's doc.txt, a
// copy that a rewrite from it could have left doc.txt as: its bytes, then
// a Ctrl-Z and a payload. The owner's file is the conversion of that copy,
// as a run killed after its rewrite leaves a file: it is torn against a
// journal the run may not obey, or cannot read. Run by the owner or by
// root, the file is reported and left as it is, and the copy too: the
// payload reaches neither the file nor a backup, and nothing is removed.
TEST_F(JournalStage, ACopyPlantedByAnotherUserIsNeverGivenBackNorRemoved) {
    struct Case {
        const char* behaviour;
        bool byOther; // the copy's owner: the other user, else the file's owner
        mode_t mode;
        bool runByRoot;
    };
    const Case cases[] = {
        {"another user's 0666 copy, run by the owner", true, 0666, false},
        {"another user's 0666 copy, run by root", true, 0666, true},
        {"another user's 0600 copy, which the owner cannot read, run by the owner", true, 0600,
         false},
        {"another user's 0600 copy, run by root", true, 0600, true},
        {"the owner's copy that anyone may write beside a file only the owner may, run by root",
         false, 0666, true},
        {"the owner's copy with a second name, run by the owner", false, 0644, false},
    };
    const std::string file = OldText().crLf;
    const std::string withPayload = file + "\x1A" + "PAYLOAD: a line the owner never wrote\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        Put("doc.txt", file, *owner_, 0644);
        const std::string copy = JournalOf("doc.txt");
        Put(copy, withPayload, c.byOther ? *other_ : *owner_, c.mode);
        std::set<std::string> names{"doc.txt", copy};
        if (!c.byOther && c.mode == 0644) {
            ASSERT_EQ(::link(copy.c_str(), "second-name"), 0);
            names.insert("second-name");
        }

        const hostile::RunResult run = RunAs(c.runByRoot ? nullptr : &*owner_, "*.txt");

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, kInUse);
        EXPECT_TRUE(ReadBytes("doc.txt") == file) << "doc.txt holds other bytes than its own";
        EXPECT_TRUE(ReadBytes(copy) == withPayload) << "the planted copy was not left as it is";
        EXPECT_EQ(NamesIn("."), names);
    }
}

// Another user's copy equal to the owner's file is rewritten with a payload
// once the run opens it: what the run compares is what its handle reads,
// and whichever it read, the payload reaches neither the file nor its
// backup, and the copy is left. The file holds its old bytes whole in
// either case: converted from them, or reported and left as it is.
TEST_F(JournalStage, ACopyRewrittenOnceTheRunOpensItIsOnlyEverCompared) {
    const std::string file = OldText().crLf;
    const std::string withPayload = file + "\x1A" + "PAYLOAD: a line the owner never wrote\r\n";
    Put("doc.txt", file, *owner_, 0644);
    const std::string copy = JournalOf("doc.txt");
    Put(copy, file, *other_, 0644);
    hostile::OpenWatch watch(copy);
    ASSERT_TRUE(watch.watching());
    bool rewrote = false;
    std::thread rewriter([&] {
        if (watch.WaitForOpen(hostile::kHangGuard)) {
            WriteBytes(copy, withPayload);
            rewrote = true;
        }
    });
    const hostile::RunResult run = RunAs(nullptr, "*.txt");
    rewriter.join();

    ASSERT_TRUE(rewrote) << "the run never opened the copy";
    EXPECT_TRUE(ReadBytes("doc.txt") == file) << "doc.txt holds other bytes than its own";
    EXPECT_TRUE(ReadBytes(copy) == withPayload) << "the planted copy was not left as it is";
    if (run.err.empty()) {
        EXPECT_TRUE(ReadBytes("doc.BAK") == file) << "doc.BAK holds other bytes than doc.txt's";
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"doc.txt", "doc.BAK", copy}));
    } else {
        EXPECT_EQ(run.err, kInUse);
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"doc.txt", copy}));
    }
}

// A run killed while it wrote LICENSE.txt over left its journal; LICENSE,
// which shares the stem and the backup and comes first in name order, is
// no heir to it, whatever it holds. The next run gives LICENSE.txt back its
// old bytes and converts both from their own.
TEST_F(JournalStage, ASiblingOfTheSameStemNeverTakesATornFilesJournal) {
    const hostile::Text old = OldText();
    struct Case {
        const char* behaviour;
        std::string sibling;
    };
    const Case cases[] = {
        {"a sibling identical to the journal", old.lf},
        {"a sibling that is the journal converted", old.crLf},
        {"a sibling of NUL bytes", std::string(old.lf.size(), '\0')},
        {"a sibling that is the journal and more text", old.lf + "more text\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        Put("LICENSE", c.sibling, *owner_, 0644);
        Put("LICENSE.txt", Torn(old), *owner_, 0644);
        Put(JournalOf("LICENSE.txt"), old.lf, *owner_, 0644);

        const hostile::RunResult run = RunAs(&*owner_, "LICENSE*");

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(ReadBytes("LICENSE") == testing_support::ConvertedText(c.sibling))
            << "LICENSE was not converted from its own bytes";
        EXPECT_TRUE(ReadBytes("LICENSE.txt") == old.crLf)
            << "LICENSE.txt was not converted from its old bytes";
        EXPECT_TRUE(ReadBytes("LICENSE.BAK") == old.lf)
            << "LICENSE.txt's old bytes are not in the backup it ends with";
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"LICENSE", "LICENSE.txt", "LICENSE.BAK"}));
    }
}

// Another user who may read a journal holds a lock on it: the run holds the
// file's own lock, so no run is at work on it, and the journal gives the
// file back all the same, for a run by the owner or by root.
TEST_F(JournalStage, ALockAnotherUserHoldsOnAJournalDoesNotHideIt) {
    const hostile::Text old = OldText();
    for (const bool runByRoot : {false, true}) {
        SCOPED_TRACE(runByRoot ? "run by root" : "run by the owner");
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        Put("t.txt", Torn(old), *owner_, 0644);
        const std::string journal = JournalOf("t.txt");
        Put(journal, old.lf, *owner_, 0644);
        hostile::LockHolder lock(journal.c_str(), other_->uid, other_->gid);
        ASSERT_TRUE(lock.held()) << "the other user could not lock the journal";

        const hostile::RunResult run = RunAs(runByRoot ? nullptr : &*owner_, "t.txt");

        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(ReadBytes("t.txt") == old.crLf) << "converted from its torn bytes";
        EXPECT_TRUE(ReadBytes("t.BAK") == old.lf) << "the torn bytes were backed up";
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"t.txt", "t.BAK"}));
    }
}

// The shared folder's default access list lets the other user read every
// new file; the owner's s.txt has no access list and mode 0640. Its backup
// gets exactly that: no list, 0640, and the other user cannot read it.
TEST_F(JournalStage, TheBackupGetsTheFilesAccessListNotTheFoldersDefault) {
    const std::string other = "u:" + other_->name + ":r";
    const int set = RunTool({"setfacl", "-d", "-m", other, "."}, capture_.path());
    if (set == 127)
        GTEST_SKIP() << "no setfacl (Debian package acl)";
    if (set != 0)
        GTEST_SKIP() << "this file system takes no access control lists";
    Put("s.txt", "the owner's secret\n", *owner_, 0640);
    ASSERT_EQ(RunTool({"setfacl", "-b", "s.txt"}, capture_.path()), 0);
    ASSERT_EQ(::chmod("s.txt", 0640), 0);
    std::string fileList;
    ASSERT_EQ(RunTool({"getfacl", "--omit-header", "s.txt"}, capture_.path(), nullptr, &fileList),
              0);
    ASSERT_EQ(RunTool({"cat", "s.txt"}, capture_.path(), &*other_), 1)
        << "the other user can read the file itself";

    for (const bool runByRoot : {false, true}) {
        SCOPED_TRACE(runByRoot ? "run by root" : "run by the owner");
        const hostile::RunResult run = RunAs(runByRoot ? nullptr : &*owner_, "s.txt");

        EXPECT_EQ(run.err, "");
        std::string backupList;
        ASSERT_EQ(
            RunTool({"getfacl", "--omit-header", "s.BAK"}, capture_.path(), nullptr, &backupList),
            0);
        EXPECT_EQ(backupList, fileList);
        struct stat backup {};
        ASSERT_EQ(::stat("s.BAK", &backup), 0);
        EXPECT_EQ(backup.st_mode & 07777, 0640u);
        EXPECT_NE(RunTool({"cat", "s.BAK"}, capture_.path(), &*other_), 0)
            << "the other user can read the backup";
    }
}

// On a file system without unnamed files each copy is made under its name,
// where the folder's default access list lets the other user in. A copy is
// born its owner's alone, so that no one whom that list names can open it
// in the moment before it takes the file's list, and keep the bytes that
// follow; the backup then holds exactly the file's access.
TEST_F(JournalStage, ACopyMadeUnderItsNameIsBornItsOwnersAlone) {
    const std::string other = "u:" + other_->name + ":rw";
    const int set = RunTool({"setfacl", "-d", "-m", other, "."}, capture_.path());
    if (set == 127)
        GTEST_SKIP() << "no setfacl (Debian package acl)";
    if (set != 0)
        GTEST_SKIP() << "this file system takes no access control lists";
    const std::string births = (capture_.path() / "births").string();
    const mode_t modes[] = {0640, 0644, 0660, 0666};
    for (const mode_t mode : modes) {
        char described[32];
        std::snprintf(described, sizeof described, "a file of mode %04o", mode);
        SCOPED_TRACE(described);
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        WriteBytes(births, "");
        ASSERT_EQ(::chown(births.c_str(), owner_->uid, owner_->gid), 0);
        Put("s.txt", "the owner's text\n", *owner_, mode);
        ASSERT_EQ(RunTool({"setfacl", "-b", "s.txt"}, capture_.path()), 0);
        ASSERT_EQ(::chmod("s.txt", mode), 0);

        ChildSetup setup;
        setup.asUser = true;
        setup.user = owner_->uid;
        setup.group = owner_->gid;
        setup.environment = {std::string("LD_PRELOAD=") + EOLMEND_NO_UNNAMED_FILES,
                             "EOLMEND_BIRTH_LOG=" + births,
                             "ASAN_OPTIONS=verify_asan_link_order=0"};
        const hostile::RunResult run = hostile::RunEolmend({"s.txt"}, capture_.path(), setup);

        EXPECT_EQ(run.err, "");
        const std::string born = ReadBytes(births);
        ASSERT_EQ(born.rfind(JournalOf("s.txt") + " ", 0), 0u)
            << "the copy was not made under its name: " << born;
        // With a default list, the group's bits of a new file are the mask
        // of every entry the list gives it.
        EXPECT_EQ(born, JournalOf("s.txt") + " 600\n") << "the copy was born open to others";
        struct stat backup {};
        ASSERT_EQ(::stat("s.BAK", &backup), 0);
        EXPECT_EQ(backup.st_mode & 07777, mode);
        EXPECT_EQ(ReadBytes("s.txt"), "the owner's text\r\n");
    }
}

// Root converts the owner's proj/*.txt; the owner holds a lock on
// proj/a.txt and, while root waits for it, swaps proj for a link to a
// folder only root may enter. The run goes on in the folder it began in:
// nothing in the other folder is converted, backed up or made.
TEST_F(JournalStage, AFolderSwappedForALinkWhileTheRunWaitsLeadsTheRunNowhereElse) {
    fs::create_directory("proj");
    ASSERT_EQ(::chown("proj", owner_->uid, owner_->gid), 0);
    Put("proj/a.txt", "held\n", *owner_, 0644);
    Put("proj/conf.txt", "the owner's conf\n", *owner_, 0644);
    fs::create_directory("vault");
    fs::permissions("vault", fs::perms::owner_all);
    WriteBytes("vault/conf.txt", "root's conf\n");
    hostile::LockHolder lock("proj/a.txt", owner_->uid, owner_->gid);
    ASSERT_TRUE(lock.held());

    hostile::OpenWatch watch("proj/a.txt");
    ASSERT_TRUE(watch.watching());
    std::thread swapper([&] {
        // The run opens a.txt, then waits two seconds for its lock.
        if (!watch.WaitForOpen(hostile::kHangGuard))
            return;
        fs::rename("proj", "proj.old");
        fs::create_directory_symlink("vault", "proj");
    });
    const hostile::RunResult run = RunAs(nullptr, "proj/*.txt");
    swapper.join();

    ASSERT_TRUE(fs::is_symlink("proj")) << "the folder was never swapped";
    EXPECT_EQ(run.err, kInUse);
    EXPECT_EQ(NamesIn("vault"), std::set<std::string>{"conf.txt"});
    EXPECT_EQ(ReadBytes("vault/conf.txt"), "root's conf\n");
    EXPECT_EQ(ReadBytes("proj.old/conf.txt"), "the owner's conf\r\n");
    EXPECT_EQ(ReadBytes("proj.old/conf.BAK"), "the owner's conf\n");
    EXPECT_EQ(ReadBytes("proj.old/a.txt"), "held\n");
}

// A program appends to a.txt while the batch that holds it waits for
// z.txt, which another program has locked: a.txt was copied before the
// append. It is copied again before it is rewritten, so the appended line
// is converted with the rest and is in its backup too.
TEST_F(JournalStage, AFileWrittenToDuringABatchIsNotRewrittenFromItsStaleCopy) {
    const hostile::Text old = OldText();
    const std::string appended = "a line appended while the run held the file\n";
    Put("a.txt", old.lf, *owner_, 0644);
    for (int i = 0; i < 50; ++i)
        Put("m" + std::to_string(100 + i) + ".txt", "middle\n", *owner_, 0644);
    Put("z.txt", "locked\n", *owner_, 0644);
    hostile::LockHolder lock("z.txt", other_->uid, other_->gid);
    ASSERT_TRUE(lock.held());

    hostile::OpenWatch watch("z.txt");
    ASSERT_TRUE(watch.watching());
    std::thread appender([&] {
        // The run has copied a.txt, and waits for z.txt's lock.
        if (!watch.WaitForOpen(hostile::kHangGuard))
            return;
        const int fd = ::open("a.txt", O_WRONLY | O_APPEND);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t written = ::write(fd, appended.data(), appended.size());
            ::close(fd);
        }
    });
    const hostile::RunResult run = RunAs(&*owner_, "*.txt");
    appender.join();

    EXPECT_EQ(run.err, kInUse);
    EXPECT_TRUE(ReadBytes("a.txt") == testing_support::ConvertedText(old.lf + appended))
        << "what was written during the run is lost";
    EXPECT_TRUE(ReadBytes("a.BAK") == old.lf + appended);
    EXPECT_EQ(ReadBytes("m149.txt"), "middle\r\n");
    EXPECT_EQ(ReadBytes("z.txt"), "locked\n");
    EXPECT_TRUE(hostile::TemporaryCopiesIn(".").empty());
}

// `ln b.txt a.txt`; a run killed while it wrote b.txt over left b.txt's
// journal. A run over *.txt meets the file as a.txt first: it finds the
// journal under the file's other name, gives the file back, converts it
// once, and passes b.txt over as done.
TEST_F(JournalStage, ATornFileWithTwoNamesFindsItsJournalUnderEither) {
    const hostile::Text old = OldText();
    Put("b.txt", Torn(old), *owner_, 0644);
    Put(JournalOf("b.txt"), old.lf, *owner_, 0644);
    ASSERT_EQ(::link("b.txt", "a.txt"), 0);

    const hostile::RunResult run = RunAs(&*owner_, "*.txt");

    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadBytes("b.txt") == old.crLf) << "converted from its torn bytes";
    EXPECT_TRUE(ReadBytes("a.BAK") == old.lf) << "the torn bytes were backed up";
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"a.txt", "b.txt", "a.BAK"}));
}

// The owner of the folder moves a private file of the user who runs (or of
// root) to the journal's name of a file of hers, and makes that file of as
// many NUL bytes. Giving the journal back would hand her the runner's
// bytes: the runner's journal is not hers to receive. Her file is converted
// from its own bytes, and the runner's stays where it is, his alone.
TEST_F(JournalStage, AnotherUsersFileNeverReceivesTheRunnersJournal) {
    const std::string secret = OldText().lf;
    for (const bool runByRoot : {false, true}) {
        SCOPED_TRACE(runByRoot ? "root's private file, run by root"
                               : "the owner's private file, run by the owner");
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        const User root{"root", 0, 0};
        const User& runner = runByRoot ? root : *owner_;
        Put("private.txt", secret, runner, 0600);
        fs::rename("private.txt", JournalOf("m.txt"));
        Put("m.txt", std::string(secret.size(), '\0'), *other_, 0666);
        // Her link to her own file gives the runner's journal a second way
        // to be claimed: under the file's other name.
        ASSERT_EQ(::link("m.txt", "m"), 0);
        Put(JournalOf("m"), secret, runner, 0600);

        const hostile::RunResult run = RunAs(runByRoot ? nullptr : &*owner_, "*.txt");

        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(ReadBytes("m.txt") == std::string(secret.size(), '\0'))
            << "her file received the runner's bytes";
        EXPECT_TRUE(ReadBytes("m.BAK") == std::string(secret.size(), '\0'));
        for (const std::string& journal : {JournalOf("m.txt"), JournalOf("m")}) {
            struct stat left {};
            ASSERT_EQ(::stat(journal.c_str(), &left), 0) << journal << " was removed";
            EXPECT_EQ(left.st_uid, runner.uid) << journal;
            EXPECT_EQ(left.st_mode & 07777, 0600u) << journal;
            EXPECT_TRUE(ReadBytes(journal) == secret) << journal;
        }
    }
}

// The copy of the owner's 0666 file was left by the other user, killed
// while she converted it: it is hers, 0600. No run may obey it (its bytes
// would go from her to the owner) nor convert the torn file from what it
// holds now: every run reports the file and leaves it and the copy. Once
// she has put the copy's bytes back and removed it, the owner's run
// converts the file from its old bytes.
TEST_F(JournalStage, ATornFileBesideAJournalNoRunMayObeyIsReportedAndLeft) {
    const hostile::Text old = OldText();
    Put("doc.txt", Torn(old), *owner_, 0666);
    const std::string journal = JournalOf("doc.txt");
    Put(journal, old.lf, *other_, 0600);
    const struct {
        const char* who;
        const User* runner;
    } runs[] = {{"the owner", &*owner_}, {"root", nullptr}, {"the other user", &*other_}};
    for (const auto& r : runs) {
        SCOPED_TRACE("run by " + std::string(r.who));
        const hostile::RunResult run = RunAs(r.runner, "*.txt");
        EXPECT_EQ(run.err, kInUse);
        EXPECT_TRUE(ReadBytes("doc.txt") == Torn(old)) << "the torn file was converted";
        EXPECT_TRUE(ReadBytes(journal) == old.lf);
        EXPECT_EQ(NamesIn("."), (std::set<std::string>{"doc.txt", journal}));
    }

    ASSERT_EQ(RunTool({"cp", journal, "doc.txt"}, capture_.path(), &*other_), 0);
    ASSERT_EQ(RunTool({"rm", journal}, capture_.path(), &*other_), 0);
    const hostile::RunResult run = RunAs(&*owner_, "*.txt");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadBytes("doc.txt") == old.crLf);
    EXPECT_TRUE(ReadBytes("doc.BAK") == old.lf);
}

// Root converts the owner's file and is killed in its rewrite: the journal
// it leaves is the owner's, as the file is, so the owner's own run gives
// the file back and converts it from its old bytes.
TEST_F(JournalStage, RootsJournalOfAUsersFileIsThatUsersAndGivesItBack) {
    const hostile::Text old = hostile::Lines(40000, "a line of the owner's text");
    Put("big.txt", old.lf, *owner_, 0640);
    const testing_support::CallPlace place{testing_support::TracedCall::FileWrite, 2,
                                           testing_support::CallEdge::Entry};
    const testing_support::TracedRun killed =
        hostile::TraceEolmend({"*.txt"}, "big.txt", place, {});
    ASSERT_EQ(killed.failure, "");
    ASSERT_EQ(killed.signalledAt, std::optional(place)) << "the kill was not placed";
    const std::string journal = JournalOf("big.txt");
    struct stat left {};
    ASSERT_EQ(::stat(journal.c_str(), &left), 0) << "no journal left";
    EXPECT_EQ(left.st_uid, owner_->uid);
    EXPECT_EQ(left.st_mode & 07777, 0640u);
    ASSERT_FALSE(ReadBytes("big.txt") == old.lf) << "the file was not written over";

    const hostile::RunResult run = RunAs(&*owner_, "*.txt");
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ReadBytes("big.txt") == old.crLf) << "converted from its torn bytes";
    EXPECT_TRUE(ReadBytes("big.BAK") == old.lf);
    EXPECT_EQ(NamesIn("."), (std::set<std::string>{"big.txt", "big.BAK"}));
}

// Two names that begin with the same 242 bytes and whose whole names hash
// alike lead to one cut journal name. A journal there is obeyed for
// neither: the torn file is reported and left with it, and the other is
// converted from its own bytes, whoever's it is and whatever it holds.
TEST_F(JournalStage, TwoLongNamesThatShareACutJournalNameNeverExchangeBytes) {
    const std::string start(240, 'n');
    std::map<std::string, std::string> byJournal;
    std::string torn;
    std::string twin;
    char journalName[kJournalNameSize];
    for (int i = 0; twin.empty(); ++i) {
        char tail[32];
        std::snprintf(tail, sizeof tail, "-%07x.txt", i);
        const std::string name = start + tail;
        JournalNameOf(name.c_str(), 0, platform::AnsiLeadBytes(), journalName);
        const auto [at, added] = byJournal.emplace(journalName, name);
        if (!added) {
            torn = at->second;
            twin = name;
        }
    }
    const hostile::Text old = OldText();
    const struct {
        const char* behaviour;
        const User* twinsOwner;
        std::string twinHolds;
    } cases[] = {
        {"another user's file of NUL bytes", &*other_, std::string(old.lf.size(), '\0')},
        {"the owner's file that holds the journal's bytes", &*owner_, old.lf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        Put(torn, Torn(old), *owner_, 0644);
        Put(twin, c.twinHolds, *c.twinsOwner, 0666);
        JournalNameOf(torn.c_str(), 0, platform::AnsiLeadBytes(), journalName);
        Put(journalName, old.lf, *owner_, 0644);

        const hostile::RunResult run = RunAs(&*owner_, "n*");

        EXPECT_EQ(run.err, kInUse);
        EXPECT_TRUE(ReadBytes(torn) == Torn(old)) << "the torn file was converted";
        EXPECT_TRUE(ReadBytes(journalName) == old.lf) << "the journal was not left as it is";
        EXPECT_TRUE(ReadBytes(twin) == testing_support::ConvertedText(c.twinHolds))
            << "the other name was not converted from its own bytes";
    }
}

// With few descriptors a run converts one file at a time: from six on
// (the standard streams, the folder, a file and its copy) every file is
// converted, with nothing reported. At five no copy can be made: each file
// is reported and left as it is, and nothing is left beside it.
#ifdef EOLMEND_PROGRAM_SANITIZED
constexpr bool kProgramIsSanitized = true;
#else
constexpr bool kProgramIsSanitized = false;
#endif

TEST(FewDescriptorsTest, ARunConvertsEveryFileWhereOneFileAtATimeFits) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    constexpr std::size_t kFiles = 100;
    const hostile::Text text = hostile::Lines(30, "a line");
    // The sanitizers' runtime takes two descriptors of its own (a pipe) to
    // check a virtual call, and ends the program where it cannot: their
    // build is tried from the first limit that leaves it those two.
    constexpr int kLowest = kProgramIsSanitized ? 6 : 5;
    for (int limit = kLowest; limit <= 24; ++limit) {
        SCOPED_TRACE("ulimit -n " + std::to_string(limit));
        for (const std::string& name : NamesIn("."))
            fs::remove(name);
        for (std::size_t i = 0; i < kFiles; ++i)
            WriteBytes("f" + std::to_string(1000 + i) + ".txt", text.lf);
        ChildSetup setup;
        setup.openFileLimit = static_cast<std::uint64_t>(limit);

        const hostile::RunResult run = hostile::RunEolmend({"*.txt"}, capture.path(), setup);

        EXPECT_EQ(Describe(run.ending), "exited with status 0");
        std::string expected;
        if (limit == 5) {
            for (std::size_t i = 0; i < kFiles; ++i)
                expected += "\a\r\nBackup File Error !\r\n: Too many open files\r\n";
        }
        EXPECT_EQ(run.err, expected);
        for (std::size_t i = 0; i < kFiles; ++i) {
            const std::string name = "f" + std::to_string(1000 + i);
            EXPECT_TRUE(ReadBytes(name + ".txt") == (limit == 5 ? text.lf : text.crLf)) << name;
            if (limit > 5) {
                EXPECT_TRUE(ReadBytes(name + ".BAK") == text.lf) << name;
            }
        }
        EXPECT_EQ(NamesIn(".").size(), limit == 5 ? kFiles : 2 * kFiles);
    }
}

} // namespace
