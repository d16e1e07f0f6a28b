// Several runs at once over files that share a backup (x.txt and x.c both
// back up to x.BAK): while one run converts x.txt, another may be putting
// x.c's copy at x.BAK. Each file must still be converted from its own
// bytes, whichever run converted it and however often; a conversion of a
// converted file changes nothing, so every file ends as its own conversion
// and never holds the other's text.
#include "tests/support/posix/hostile_support.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

using hostile::Describe;
using hostile::NamedText;
using testing_support::ReadBytes;
using testing_support::ScopedTempDir;
using testing_support::WriteBytes;

constexpr int kPairs = 400;
constexpr int kRuns = 4;

TEST(SharedBackupRunsTest, RunsAtOnceConvertEachFileFromItsOwnBytes) {
    ScopedTempDir capture;
    ScopedTempDir folder;
    std::vector<NamedText> files;
    for (int pair = 0; pair < kPairs; ++pair) {
        char stem[16];
        std::snprintf(stem, sizeof stem, "p%03d", pair);
        for (const char* extension : {".txt", ".c"}) {
            const std::string name = stem + std::string(extension);
            files.push_back({name, hostile::Lines(40, name + " holds this line")});
            WriteBytes(name, files.back().text.lf);
        }
    }

    std::vector<pid_t> runs;
    for (int run = 0; run < kRuns; ++run) {
        const std::string errorPath = (capture.path() / ("stderr" + std::to_string(run))).string();
        runs.push_back(hostile::StartEolmend({"*.*"}, errorPath));
    }
    for (const pid_t run : runs) {
        ASSERT_GT(run, 0);
        EXPECT_EQ(Describe(hostile::WaitAtMost(run)), "exited with status 0");
    }

    int wrong = 0;
    for (const NamedText& file : files) {
        const std::string bytes = ReadBytes(file.name);
        if (bytes == file.text.crLf)
            continue;
        if (++wrong <= 5)
            ADD_FAILURE() << file.name << " is not its own conversion; it begins: "
                          << bytes.substr(0, bytes.find('\n'));
    }
    EXPECT_EQ(wrong, 0) << "files that do not hold their own conversion";
}

} // namespace
