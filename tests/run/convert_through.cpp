/*
 * Limits the reads, then installs a capture laid over the fault system, so the conversion's calls
 * meet the faults and its error text can be returned.
 */
#include "tests/run/convert_through.h"

#include "run/convert_file.h"
#include "tests/support/capture_system.h"

#include <gtest/gtest.h>

std::string ConvertThrough(const char* name, testing_support::FaultSystem& faults,
                           std::int32_t readLimit) {
    faults.LimitReads(readLimit);
    testing_support::CaptureSystem capture(faults);
    testing_support::ScopedSystem installed(capture);
    ConvertFile(name);
    EXPECT_EQ(faults.OpenFiles(), 0u);
    return capture.error();
}
