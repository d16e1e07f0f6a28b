// A run interrupted by SIGINT, SIGTERM or SIGHUP, at each system call that
// decides where a file's old bytes are (placed there through ptrace, so
// that every run meets each one) and at moments drawn from a fixed seed,
// over one big file and over many small ones. Wherever it was,
// the file in hand is finished or given back and no other file is begun:
// in name order the files are converted (their backups holding their old
// bytes), then at most one holds its old bytes beside a new backup, then
// the rest hold their old bytes and have none. No temporary copy is left,
// nothing is said about the interrupt, and the program ends by the signal,
// as any program it stops. A second signal right after the first changes
// none of this.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using hostile::BackupOf;
using hostile::Describe;
using hostile::Ending;
using hostile::NamedText;
using hostile::TemporaryCopiesIn;
using hostile::Text;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr int kTrials = 4;

std::vector<NamedText> OneBigFile() {
    return {{"big.txt", hostile::Lines(1 << 20, std::string(63, 'q'))}}; // 64 MiB
}

std::vector<NamedText> ManySmallFiles() {
    std::vector<NamedText> files;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.txt", i);
        files.push_back({name, hostile::Lines(32, std::string(name) + ", a line of its own")});
    }
    return files;
}

void Prepare(const std::vector<NamedText>& files) {
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    for (const NamedText& file : files)
        WriteBytes(file.name, file.text.lf);
}

// Where the files, taken in the order of the run, break the rule that
// converted files come first, then at most one given back, then untouched
// ones; empty where they keep it.
std::string FirstBreach(const std::vector<NamedText>& files) {
    enum class Stage { Converted, GivenBack, Untouched } stage = Stage::Converted;
    for (const NamedText& file : files) {
        const std::string bytes = ReadBytes(file.name);
        const bool hasBackup = fs::exists(BackupOf(file.name));
        const bool backupOld = hasBackup && ReadBytes(BackupOf(file.name)) == file.text.lf;
        if (bytes == file.text.crLf && backupOld) {
            if (stage != Stage::Converted)
                return file.name + " is converted after a file that was not";
            continue;
        }
        if (bytes != file.text.lf)
            return file.name + " holds neither its old bytes nor its converted ones, or its "
                               "backup is not its old bytes";
        if (hasBackup) {
            if (!backupOld)
                return file.name + " holds its old bytes beside a backup of something else";
            if (stage != Stage::Converted)
                return file.name + " has a new backup after a file that was not converted";
            stage = Stage::GivenBack;
            continue;
        }
        stage = Stage::Untouched;
    }
    return "";
}

bool AllConverted(const std::vector<NamedText>& files) {
    for (const NamedText& file : files) {
        if (ReadBytes(file.name) != file.text.crLf)
            return false;
    }
    return true;
}

// The folder a run is interrupted in: one file whose conversion takes a
// while, or many whose conversions each take little.
struct Shape {
    const char* name;
    std::vector<NamedText> (*files)();
    const char* pattern;
    const char* inHand; // the file whose writes the placed signals count
};

void PrintTo(const Shape& shape, std::ostream* out) {
    *out << shape.name;
}

class InterruptTest : public testing::TestWithParam<Shape> {};

TEST_P(InterruptTest, TheFileInHandIsFinishedOrGivenBackAndNoOtherIsBegun) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    const std::string errorPath = (capture.path() / "stderr").string();
    const Shape& shape = GetParam();
    const std::vector<NamedText> files = shape.files();
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    std::mt19937 moments(1983);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    // A whole run, to see it convert and to learn how long one takes here,
    // so that the signals fall across all of one. A run that ends before its
    // signal shows that one takes less, and the later moments are drawn
    // within that.
    Prepare(files);
    const auto start = std::chrono::steady_clock::now();
    const hostile::RunResult whole = hostile::RunEolmend({shape.pattern}, capture.path());
    auto duration = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(Describe(whole.ending), "exited with status 0");
    ASSERT_TRUE(AllConverted(files));

    for (const int signal : signals) {
        int interrupted = 0;
        // A run that ended before its signal came is tried again, within
        // the shorter time it showed (a loaded machine makes the first,
        // measured run slow), a few times at most.
        for (int trial = 0, extra = 0; trial < kTrials; ++trial) {
            const bool twice = trial % 2 == 1;
            const auto delay =
                std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction(moments));
            SCOPED_TRACE(std::string(strsignal(signal)) + (twice ? " twice" : " once") + " after " +
                         std::to_string(delay.count()) + " us");
            Prepare(files);
            const pid_t run = hostile::StartEolmend({shape.pattern}, errorPath);
            ASSERT_GT(run, 0);
            std::this_thread::sleep_for(delay);
            const bool endedBefore = hostile::HasEnded(run);
            ::kill(run, signal);
            if (twice)
                ::kill(run, signal);
            const Ending ending = hostile::WaitAtMost(run);

            ASSERT_FALSE(ending.hung) << Describe(ending);
            EXPECT_EQ(FirstBreach(files), "");
            EXPECT_EQ(TemporaryCopiesIn("."), std::vector<std::string>{});
            EXPECT_EQ(ReadBytes(errorPath), "") << "something was said about the interrupt";
            if (ending.signaled) {
                ++interrupted;
                EXPECT_EQ(ending.signal, signal) << Describe(ending);
            } else {
                // Ended by itself before the signal came, or just as it came.
                EXPECT_EQ(Describe(ending), "exited with status 0");
                EXPECT_TRUE(AllConverted(files));
                if (endedBefore) {
                    duration = delay;
                    if (extra++ < 2 * kTrials)
                        --trial;
                }
            }
        }
        // Where chance put these is not asserted: the placed signals meet
        // each call that matters, and the program must end by each there.
        std::printf("%s, %s: %d of %d runs ended by it\n", shape.name, strsignal(signal),
                    interrupted, kTrials);
    }
}

using testing_support::CallEdge;
using testing_support::CallPlace;
using testing_support::TracedCall;
using testing_support::TracedRun;

// Call numbers counted from the end of a whole run's calls of a kind.
constexpr int kLast = -1;
constexpr int kMiddle = -2;

TEST_P(InterruptTest, ASignalAtEachCallThatMattersFinishesOrGivesBackTheFileInHand) {
    if (!testing_support::TracingAllowed())
        GTEST_SKIP() << "this system lets no process trace its children";
    ScopedTempDir capture;
    ScopedTempDir folder;
    const std::string errorPath = (capture.path() / "stderr").string();
    const Shape& shape = GetParam();
    const std::vector<NamedText> files = shape.files();

    // A whole run, traced, counts the calls the signals below are placed at.
    Prepare(files);
    const TracedRun whole = hostile::TraceEolmend({shape.pattern}, shape.inHand, std::nullopt, {});
    ASSERT_EQ(whole.failure, "");
    ASSERT_FALSE(whole.signaled) << "signal " << whole.signal;
    ASSERT_EQ(whole.exitStatus, 0);
    ASSERT_TRUE(AllConverted(files));

    struct Place {
        const char* moment;
        TracedCall call;
        int nth;
        CallEdge edge;
    };
    // For many files, the calls of the file halfway through the list; the
    // writes are those of the file in hand.
    const Place places[] = {
        {"as a copy's bytes begin", TracedCall::CopyBytes, kMiddle, CallEdge::Entry},
        {"once a copy has its name", TracedCall::Link, kMiddle, CallEdge::Exit},
        {"as the first write begins", TracedCall::FileWrite, 1, CallEdge::Entry},
        {"once the first write is done", TracedCall::FileWrite, 1, CallEdge::Exit},
        {"once the last write is done", TracedCall::FileWrite, kLast, CallEdge::Exit},
        {"as a copy takes its backup's name", TracedCall::Rename, kMiddle, CallEdge::Entry},
        {"once the last copy has its backup's name", TracedCall::Rename, kLast, CallEdge::Exit},
    };
    for (const Place& p : places) {
        const int calls = whole.CallsOf(p.call);
        ASSERT_GE(calls, 1) << "a whole run makes no " << testing_support::NameOf(p.call);
        const int nth = p.nth == kLast ? calls : p.nth == kMiddle ? (calls + 1) / 2 : p.nth;
        const CallPlace place{p.call, nth, p.edge};
        const std::pair<int, bool> signals[] = {
            {SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, true}};
        for (const auto& [signal, twice] : signals) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (twice ? " twice " : " once ") +
                         p.moment + " (" + testing_support::Describe(place) + ")");
            Prepare(files);
            testing_support::ChildSetup setup;
            setup.errorPath = errorPath;
            const TracedRun run = hostile::TraceEolmend({shape.pattern}, shape.inHand, place,
                                                        {signal, twice, {}}, setup);
            ASSERT_EQ(run.failure, "");
            ASSERT_EQ(run.signalledAt, std::optional<CallPlace>(place))
                << "the signal was not sent where it was placed";
            EXPECT_TRUE(run.signaled && run.signal == signal)
                << "the run did not end by the signal: "
                << (run.signaled ? "signal " + std::to_string(run.signal)
                                 : "status " + std::to_string(run.exitStatus));
            EXPECT_EQ(FirstBreach(files), "");
            EXPECT_EQ(TemporaryCopiesIn("."), std::vector<std::string>{});
            EXPECT_EQ(ReadBytes(errorPath), "") << "something was said about the interrupt";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, InterruptTest,
                         testing::Values(Shape{"OneBigFile", OneBigFile, "big.txt", "big.txt"},
                                         Shape{"ManySmallFiles", ManySmallFiles, "*.txt",
                                               "f150.txt"}),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

} // namespace
