// A stage run as root: a user's folder on the path of a pattern, and the
// links she puts in it. A run as root follows a link of hers only into a
// folder of hers; it follows its own links anywhere. Where a link of hers
// leads elsewhere, the run converts nothing and ends as a run over a
// folder that does not exist ends. A run of hers follows every link as the
// system does.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::NamesIn;
using hostile::User;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

const std::string kText = "a line\n";

// A symbolic link of the stage: its name, what it holds, and whether she
// owns it (else root does).
struct Link {
    std::string name;
    std::string target;
    bool hers;
};

// A chain of `count` links of root's, home/l1 to home/l`count`, the last
// one leading into vault.
std::vector<Link> RootChain(int count) {
    std::vector<Link> links;
    for (int i = 1; i < count; ++i)
        links.push_back({"home/l" + std::to_string(i), "l" + std::to_string(i + 1), false});
    links.push_back({"home/l" + std::to_string(count), "../vault", false});
    return links;
}

// What a run printed, and how it ended.
struct Outcome {
    std::string ending;
    std::string out;
    std::string err;
};

class RootLinkStage : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: this stage makes a user and runs the program as root "
                            "and as her";
        her_ = hostile::UserNamed("eolmend-owner", capture_.path());
        if (!her_)
            GTEST_SKIP() << "useradd could not make the stage's user";
        // She reaches the stage's folders too, for her own runs.
        fs::permissions(stage_.path(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
    }

    // home, her folder, holds own, a folder of hers; vault, and
    // vault/inner within it, are root's alone; pub is root's and everyone
    // may write in it. Each holds conf.txt: hers, but for root's in
    // root's own folders.
    void Lay(const std::vector<Link>& links) {
        for (const fs::path& entry : fs::directory_iterator(stage_.path()))
            fs::remove_all(entry);
        const struct {
            const char* folder;
            bool hers;
            bool fileHers;
            fs::perms perms;
        } folders[] = {
            {"home", true, true,
             fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec},
            {"home/own", true, true, fs::perms::owner_all},
            {"vault", false, false, fs::perms::owner_all},
            {"vault/inner", false, false, fs::perms::owner_all},
            {"pub", false, true, fs::perms::all},
        };
        for (const auto& f : folders) {
            fs::create_directory(f.folder);
            WriteBytes(fs::path(f.folder) / "conf.txt", kText);
            if (f.hers)
                Own(f.folder);
            if (f.fileHers)
                Own(fs::path(f.folder) / "conf.txt");
            fs::permissions(f.folder, f.perms);
        }
        for (const Link& link : links) {
            fs::create_directory_symlink(link.target, link.name);
            if (link.hers)
                Own(link.name);
        }
    }

    // Gives `path` itself, never what a link leads to, to her.
    void Own(const fs::path& path) {
        ASSERT_EQ(::lchown(path.c_str(), her_->uid, her_->gid), 0) << path;
    }

    Outcome Run(const std::string& pattern, bool byHer) {
        testing_support::ChildSetup setup = hostile::SetupAs(byHer ? &*her_ : nullptr);
        setup.outputPath = (capture_.path() / "stdout").string();
        const hostile::RunResult run = hostile::RunEolmend({pattern}, capture_.path(), setup);
        return {Describe(run.ending), ReadBytes(setup.outputPath), run.err};
    }

    ScopedTempDir capture_;
    ScopedTempDir stage_; // the working folder while it lives
    std::optional<User> her_;
};

TEST_F(RootLinkStage, ARootRunFollowsAnotherUsersLinkOnlyIntoAFolderOfHers) {
    const std::string stage = fs::current_path().string();
    struct Case {
        const char* behaviour;
        std::vector<Link> links;
        std::string pattern;
        bool byHer;          // run by her, else by root
        const char* reached; // the folder the system's own look-up of the pattern reaches
        bool followed;       // the run converts in that folder, else nothing anywhere
    };
    const Case cases[] = {
        {"her folder swapped for her link into root's folder",
         {{"home/dir", "../vault", true}},
         "home/dir/*.txt",
         false,
         "vault",
         false},
        {"her link in the middle of the path, into root's folder",
         {{"home/dir", "../vault", true}},
         "home/dir/inner/*.txt",
         false,
         "vault/inner",
         false},
        {"her link to root's folder by its absolute path, in an absolute pattern",
         {{"home/dir", stage + "/vault", true}},
         stage + "/home/dir/*.txt",
         false,
         "vault",
         false},
        {"her link up out of her folder, then down into root's",
         {{"home/dir", "..", true}},
         "home/dir/vault/*.txt",
         false,
         "vault",
         false},
        {"her link into root's folder, then back up out of it",
         {{"home/dir", "../vault/inner", true}},
         "home/dir/../*.txt",
         false,
         "vault",
         false},
        {"her link to root's link into root's folder",
         {{"home/dir", "mine", true}, {"home/mine", "../vault", false}},
         "home/dir/*.txt",
         false,
         "vault",
         false},
        {"her link into a folder of root's that everyone may write",
         {{"home/dir", "../pub", true}},
         "home/dir/*.txt",
         false,
         "pub",
         false},
        {"her link into a folder of hers",
         {{"home/dir", "own", true}},
         "home/dir/*.txt",
         false,
         "home/own",
         true},
        {"her link through root's folder back into hers",
         {{"home/dir", "../vault/../home/own", true}},
         "home/dir/*.txt",
         false,
         "home/own",
         true},
        {"root's link in her folder, into root's folder",
         {{"home/dir", "../vault", false}},
         "home/dir/*.txt",
         false,
         "vault",
         true},
        {"root's links, as many as the system follows in one path", RootChain(40), "home/l1/*.txt",
         false, "vault", true},
        {"root's links, one more than the system follows in one path", RootChain(41),
         "home/l1/*.txt", false, "vault", false},
        {"her link into a folder of root's that everyone may write, in a run of hers",
         {{"home/dir", "../pub", true}},
         "home/dir/*.txt",
         true,
         "pub",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        Lay(c.links);
        const Outcome missing = Run("home/none/*.txt", c.byHer);
        const std::set<std::string> before = NamesIn(c.reached);
        const fs::path conf = fs::path(c.reached) / "conf.txt";

        const Outcome run = Run(c.pattern, c.byHer);

        if (c.followed) {
            EXPECT_EQ(run.ending, "exited with status 0");
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(ReadBytes(conf), "a line\r\n");
            EXPECT_EQ(ReadBytes(fs::path(c.reached) / "conf.BAK"), kText);
        } else {
            EXPECT_EQ(run.ending, missing.ending);
            EXPECT_EQ(run.out, missing.out);
            EXPECT_EQ(run.err, missing.err);
            EXPECT_EQ(ReadBytes(conf), kText) << "converted through her link";
            EXPECT_EQ(NamesIn(c.reached), before) << "a name was made through her link";
        }
        EXPECT_TRUE(hostile::TemporaryCopiesIn(c.reached).empty());
    }
}

} // namespace
