// The slots of a run's batches are made as the batch fills: memory that
// cannot be had for them makes the batches smaller, never a file fail.
#include "base/alloc_block.h"
#include "run/conversion_run.h"
#include "tests/run/numbered_files.h"
#include "tests/support/capture_system.h"
#include "tests/support/converted_text.h"
#include "tests/support/fault_system.h"
#include "tests/support/recording_system.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using testing_support::CaptureSystem;
using testing_support::FaultSystem;
using testing_support::ReadBytes;
using testing_support::RecordingSystem;
using testing_support::ScopedSystem;
using testing_support::ScopedTempDir;

int allocations = 0;
int failFrom = 0; // the first allocation to fail, and every one after it

void* FailingFrom(std::int32_t size) {
    ++allocations;
    return allocations >= failFrom ? nullptr : BlockFromHeap(size);
}

TEST(BatchSlots, AllocationsThatFailMakeSmallerBatchesAndEveryFileIsConverted) {
    constexpr int kFiles = 200;
    struct Case {
        const char* behaviour;
        int failFrom;
        int leastVolumeFlushes;
    };
    // Slot 0 of each batch is the run's own; the rest come 32 to a block.
    const Case cases[] = {
        // Each volume flush takes a batch's copies and the files of the
        // batch before: about one flush a batch.
        {"no slot past the first: batches of one file", 1, kFiles - 1},
        {"one block of slots: batches of 33 files", 2, kFiles / 33 - 1},
    };
    const auto text = [](int i) { return "line " + std::to_string(i) + "\nand more\n"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        ScopedTempDir dir;
        const std::vector<std::string> names = WriteNumberedFiles(kFiles, 100, text);
        FaultSystem faults;
        faults.AllowVolumeFlush(true);
        if (!faults.FlushesVolumes())
            GTEST_SKIP() << "this system cannot flush a volume at once";
        RecordingSystem recording(faults);
        CaptureSystem capture(recording);
        {
            ScopedSystem installed(capture);
            ConversionRun run("");
            allocations = 0;
            failFrom = c.failFrom;
            const AllocHook previous = SetAllocHook(FailingFrom);
            for (const std::string& name : names)
                run.Convert(name.c_str());
            run.Finish();
            SetAllocHook(previous);
        }
        EXPECT_GE(allocations, c.failFrom) << "no slots were asked for";
        EXPECT_EQ(capture.error(), "");
        EXPECT_EQ(faults.OpenFiles(), 0u);
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(ReadBytes(names[static_cast<std::size_t>(i)]),
                      testing_support::ConvertedText(text(i)));
        const std::vector<std::string>& events = recording.events();
        EXPECT_GE(CountOf(events, "flush volume"), c.leastVolumeFlushes);
        EXPECT_EQ(CountOf(events, "flush volume failed"), 0);
    }
}

} // namespace
