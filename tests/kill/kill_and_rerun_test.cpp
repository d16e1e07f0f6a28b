// A run killed with SIGKILL at moments drawn from a fixed seed, while it
// copies, rewrites or renames a big file, until at least one kill has
// fallen before the run ended, and then a second run, as a user would
// start after a crash. The second run gives the file back whatever
// the first left of it and converts it: the file ends converted from its
// old bytes, its backup holds those old bytes, and no temporary copy is
// left beside them. The same for a file saved in UTF-16 with its mark,
// which is converted and given back in its 16-bit units.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <thread>
#include <utility>

namespace {

namespace fs = std::filesystem;
using hostile::Describe;
using hostile::TemporaryCopiesIn;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr int kKills = 12;

void Prepare(const hostile::Text& text) {
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    WriteBytes("big.txt", text.lf);
}

// The same lines saved as UTF-16LE with its mark.
hostile::Text Utf16Of(const hostile::Text& text) {
    hostile::Text wide;
    for (auto [from, to] : {std::pair{&text.lf, &wide.lf}, std::pair{&text.crLf, &wide.crLf}}) {
        *to = "\xFF\xFE";
        for (char c : *from) {
            *to += c;
            *to += '\0';
        }
    }
    return wide;
}

void KillAndRerun(const hostile::Text& text) {
    ScopedTempDir capture;
    ScopedTempDir folder;

    // A whole run, to learn how long one takes here, so that the kills fall
    // across all of one; a run that ends before its kill shows that one
    // takes less.
    Prepare(text);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Describe(hostile::RunEolmend({"big.txt"}, capture.path()).ending),
              "exited with status 0");
    auto duration = std::chrono::steady_clock::now() - start;

    std::mt19937 moments(2011);
    std::uniform_real_distribution<double> fraction(0.0, 1.0);
    int killed = 0;
    int beforeRewrite = 0;
    int duringRewrite = 0;
    int afterRewrite = 0;
    // Kills go on past kKills until one has fallen before its run ended:
    // each run that ends first narrows the window the next is drawn in, so
    // one comes.
    for (int kill = 1; kill <= kKills || killed == 0; ++kill) {
        const auto delay =
            std::chrono::duration_cast<std::chrono::microseconds>(duration * fraction(moments));
        SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) +
                     " us");
        Prepare(text);
        const pid_t run = hostile::StartEolmend({"big.txt"}, "/dev/null");
        ASSERT_GT(run, 0);
        std::this_thread::sleep_for(delay);
        ::kill(run, SIGKILL);
        const hostile::Ending ending = hostile::WaitAtMost(run);
        ASSERT_FALSE(ending.hung);
        if (!ending.signaled)
            duration = delay;
        else
            ++killed;

        // A run that was through with the file leaves nothing to give back,
        // and a second run then converts the converted file, as any would.
        const std::string left = ReadBytes("big.txt");
        const bool through =
            left == text.crLf && ReadBytes("big.BAK") == text.lf && TemporaryCopiesIn(".").empty();
        if (left == text.lf)
            ++beforeRewrite;
        else if (through)
            ++afterRewrite;
        else
            ++duringRewrite;

        const hostile::RunResult second = hostile::RunEolmend({"big.txt"}, capture.path());

        EXPECT_EQ(Describe(second.ending), "exited with status 0");
        EXPECT_TRUE(ReadBytes("big.txt") == text.crLf)
            << "the file is not the conversion of its old bytes";
        if (!through) {
            EXPECT_TRUE(ReadBytes("big.BAK") == text.lf)
                << "the backup does not hold the file's old bytes";
        }
        EXPECT_EQ(TemporaryCopiesIn("."), std::vector<std::string>{});
        EXPECT_EQ(hostile::NamesIn("."), (std::set<std::string>{"big.txt", "big.BAK"}));
    }
    std::printf("kills: %d, %d of them before the run ended; the file then held its old bytes: "
                "%d, some of both: %d, its conversion: %d\n",
                beforeRewrite + duringRewrite + afterRewrite, killed, beforeRewrite, duringRewrite,
                afterRewrite);
}

TEST(KillAndRerunTest, ASecondRunConvertsTheFileFromItsOldBytes) {
    KillAndRerun(hostile::Lines(1 << 20, std::string(63, 'q'))); // 64 MiB
}

TEST(KillAndRerunTest, ASecondRunConvertsAUtf16FileFromItsOldBytes) {
    KillAndRerun(Utf16Of(hostile::Lines(1 << 19, std::string(63, 'q')))); // 64 MiB
}

} // namespace
