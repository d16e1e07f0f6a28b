// A run's batches take as many files as the handles the process may hold
// allow: thousands where the limit is high, a few where it is low, each
// file needing two handles in each of three batches. Where there are many
// batches, the next one is copied while the flush before it is made.
#include "run/conversion_run.h"
#include "tests/run/numbered_files.h"
#include "tests/support/capture_system.h"
#include "tests/support/converted_text.h"
#include "tests/support/fault_system.h"
#include "tests/support/recording_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using testing_support::CaptureSystem;
using testing_support::FaultSystem;
using testing_support::ReadBytes;
using testing_support::RecordingSystem;
using testing_support::ScopedSystem;
using testing_support::ScopedTempDir;

// Sets the soft limit of open files for as long as it lives.
class ScopedOpenFileLimit {
public:
    explicit ScopedOpenFileLimit(rlim_t soft) {
        ::getrlimit(RLIMIT_NOFILE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = soft;
        ok_ = soft <= previous_.rlim_max && ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    ~ScopedOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &previous_); }
    ScopedOpenFileLimit(const ScopedOpenFileLimit&) = delete;
    ScopedOpenFileLimit& operator=(const ScopedOpenFileLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    bool ok_ = false;
};

TEST(BatchHandles, ABatchTakesAsManyFilesAsTheHandlesAllow) {
    constexpr int kFiles = 600;
    struct Case {
        const char* behaviour;
        rlim_t openFiles;
        int leastVolumeFlushes;
        int mostVolumeFlushes;
        bool copiesWhileFlushing;
    };
    const Case cases[] = {
        // One batch of every file: its copies' flush, then its files'.
        {"handles for thousands", 8192, 2, 2, false},
        // At most 96 / 6 files a batch, one flush for each.
        {"handles for a few", 96, kFiles / (96 / 6), kFiles, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        const std::vector<std::string> names =
            WriteNumberedFiles(kFiles, 1000, [](int) { return std::string("line\nline\n"); });
        FaultSystem faults;
        faults.AllowVolumeFlush(true);
        if (!faults.FlushesVolumes())
            GTEST_SKIP() << "this system cannot flush a volume at once";
        RecordingSystem recording(faults);
        CaptureSystem capture(recording);
        {
            const ScopedOpenFileLimit limit(c.openFiles);
            if (!limit.ok())
                GTEST_SKIP() << "the process may not hold " << c.openFiles << " files";
            ScopedSystem installed(capture);
            ConversionRun run("");
            for (const std::string& name : names)
                run.Convert(name.c_str());
            run.Finish();
        }
        EXPECT_EQ(capture.error(), "");
        EXPECT_EQ(faults.OpenFiles(), 0u);
        for (const std::string& name : names)
            ASSERT_EQ(ReadBytes(name), "line\r\nline\r\n") << name;
        const std::vector<std::string>& events = recording.events();
        const auto volumeFlushes = CountOf(events, "flush volume");
        EXPECT_GE(volumeFlushes, c.leastVolumeFlushes);
        EXPECT_LE(volumeFlushes, c.mostVolumeFlushes);
        for (const std::string& event : events)
            EXPECT_TRUE(event == "flush volume" || event.rfind("flush", 0) != 0) << event;
        int copiedWhileFlushing = 0;
        bool flushing = false;
        for (const std::string& event : events) {
            if (event == "begin volume flush" || event == "flush volume")
                flushing = event == "begin volume flush";
            else if (flushing && event.rfind("name copy of ", 0) == 0)
                ++copiedWhileFlushing;
        }
        EXPECT_EQ(copiedWhileFlushing > 0, c.copiesWhileFlushing) << copiedWhileFlushing;
    }
}

} // namespace
