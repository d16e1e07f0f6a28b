// Other programs change the folder while a run holds a big file: an editor
// saves the file by writing a new one and renaming it over the name, a user
// deletes the file, an attacker swaps a file the run has yet to reach for a
// link to a private file elsewhere. Each change comes when the run opens
// the big file, at a moment drawn from a fixed seed after that, and while
// the run stands stopped at each call that matters (placed through a
// tracer, so that every run meets each one). The run
// works on the file it opened, never on what the name holds later: the
// editor's text stays, the deleted file stays deleted, and the file behind
// the link is not touched.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::TemporaryCopiesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr int kMomentsAfterOpening = 3;
const std::string kEditorText = "the editor's text\n";
const std::string kLaterText = "a later file\n";
const std::string kPrivateText = "root's own\nlines\n";

struct timespec ModificationTime(const fs::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return status.st_mtim;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The private file outside the run's folder, as it was before the run.
struct Outside {
    fs::path file;
    struct timespec modified;
};

struct Change {
    const char* behaviour;
    std::function<void(const Outside&)> make; // done while the run holds big.txt
    // What is wrong afterwards; empty when nothing is.
    std::function<std::string(const Outside&)> breach;
};

TEST(ChangesDuringRunTest, TheRunWorksOnTheFileItOpenedNeverOnWhatTheNameHoldsLater) {
    const hostile::Text big = hostile::Lines(1 << 20, std::string(63, 'q')); // 64 MiB
    ScopedTempDir capture;
    ScopedTempDir outsideFolder;
    ScopedTempDir folder;
    const fs::path privateFile = outsideFolder.path() / "private.txt";

    const Change changes[] = {
        {"an editor saves the big file by renaming its new text over it",
         [](const Outside&) { fs::rename("big.new", "big.txt"); },
         [](const Outside&) -> std::string {
             return ReadBytes("big.txt") == kEditorText ? "" : "big.txt lost the editor's text";
         }},
        {"the big file is deleted", [](const Outside&) { fs::remove("big.txt"); },
         [](const Outside&) -> std::string {
             return fs::exists("big.txt") ? "the deleted big.txt was made again" : "";
         }},
        {"a later file is swapped for a link to a private file outside the folder",
         [](const Outside& outside) {
             fs::create_symlink(outside.file, "later.swap");
             fs::rename("later.swap", "later.txt");
         },
         [](const Outside& outside) -> std::string {
             if (ReadBytes(outside.file) != kPrivateText)
                 return "the private file was written";
             if (!SameTime(ModificationTime(outside.file), outside.modified))
                 return "the private file's modification time moved";
             if (fs::exists("later.BAK") && ReadBytes("later.BAK") != kLaterText)
                 return "later.BAK was made from the private file";
             if (hostile::NamesIn(outside.file.parent_path()) !=
                 std::set<std::string>{"private.txt"})
                 return "something was made beside the private file";
             return "";
         }},
    };

    const auto prepare = [&] {
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            fs::remove_all(entry.path());
        WriteBytes("big.txt", big.lf);
        WriteBytes("big.new", kEditorText); // not matched by the pattern
        WriteBytes("later.txt", kLaterText);
        fs::remove(privateFile);
        WriteBytes(privateFile, kPrivateText);
        fs::permissions(privateFile, fs::perms::owner_read | fs::perms::owner_write);
        return Outside{privateFile, ModificationTime(privateFile)};
    };

    // A whole run, to learn how long one takes here.
    prepare();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Describe(hostile::RunEolmend({"*.txt"}, capture.path()).ending),
              "exited with status 0");
    const auto duration = std::chrono::steady_clock::now() - start;

    std::mt19937 moments(1871);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.behaviour);
        for (int trial = 0; trial <= kMomentsAfterOpening; ++trial) {
            const auto delay = trial == 0 ? std::chrono::microseconds(0)
                                          : std::chrono::duration_cast<std::chrono::microseconds>(
                                                duration * fraction(moments));
            SCOPED_TRACE("changed " + std::to_string(delay.count()) +
                         " us after the run opened big.txt");
            const Outside outside = prepare();
            hostile::OpenWatch opening("big.txt");
            ASSERT_TRUE(opening.watching()) << "no inotify watch on big.txt";
            const pid_t run = hostile::StartEolmend({"*.txt"}, "/dev/null");
            ASSERT_GT(run, 0);
            const bool opened = opening.WaitForOpen(hostile::kHangGuard);
            std::this_thread::sleep_for(delay);
            change.make(outside);
            const hostile::Ending ending = hostile::WaitAtMost(run);

            EXPECT_TRUE(opened) << "the run never opened big.txt";
            EXPECT_EQ(Describe(ending), "exited with status 0");
            EXPECT_EQ(change.breach(outside), "");
            EXPECT_EQ(TemporaryCopiesIn("."), std::vector<std::string>{});
        }
    }

    // Then each change made while the run stands stopped at a call that
    // matters, placed through a tracer: every run meets each moment.
    using testing_support::CallEdge;
    using testing_support::CallPlace;
    using testing_support::TracedCall;
    if (!testing_support::TracingAllowed())
        GTEST_SKIP() << "this system lets no process trace its children: the placed changes "
                        "are not made";
    prepare();
    const testing_support::TracedRun whole =
        hostile::TraceEolmend({"*.txt"}, "big.txt", std::nullopt, {});
    ASSERT_EQ(whole.failure, "");
    ASSERT_EQ(whole.exitStatus, 0);
    const int writes = whole.CallsOf(TracedCall::FileWrite);
    ASSERT_GE(writes, 2) << "big.txt is written in pieces";
    const struct {
        const char* moment;
        CallPlace place;
    } places[] = {
        {"as big.txt's copy begins", {TracedCall::CopyBytes, 1, CallEdge::Entry}},
        {"once big.txt's copy has its name", {TracedCall::Link, 1, CallEdge::Exit}},
        {"as the first write to big.txt begins", {TracedCall::FileWrite, 1, CallEdge::Entry}},
        {"once a write in the middle of big.txt is done",
         {TracedCall::FileWrite, (writes + 1) / 2, CallEdge::Exit}},
        {"as big.txt's copy takes its backup's name", {TracedCall::Rename, 1, CallEdge::Entry}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.behaviour);
        for (const auto& [moment, place] : places) {
            SCOPED_TRACE(std::string("changed ") + moment + " (" +
                         testing_support::Describe(place) + ")");
            const Outside outside = prepare();
            testing_support::PlacedSignal atPlace;
            atPlace.signal = 0;
            atPlace.act = [&] { change.make(outside); };
            const testing_support::TracedRun run =
                hostile::TraceEolmend({"*.txt"}, "big.txt", place, atPlace);
            ASSERT_EQ(run.failure, "");
            EXPECT_EQ(run.signalledAt, std::optional<CallPlace>(place))
                << "the change was not made where it was placed";
            EXPECT_FALSE(run.signaled) << "signal " << run.signal;
            EXPECT_EQ(run.exitStatus, 0);
            EXPECT_EQ(change.breach(outside), "");
            EXPECT_EQ(TemporaryCopiesIn("."), std::vector<std::string>{});
        }
    }
}

} // namespace
