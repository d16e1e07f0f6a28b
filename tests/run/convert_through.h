// One ConvertFile as the convert suites run it: through a fault system
// whose reads give at most a chosen number of bytes, with the standard
// streams captured, and no file left open afterwards.
#pragma once

#include "tests/support/fault_system.h"

#include <cstdint>
#include <string>

// Converts `name` through `faults`, its reads limited to `readLimit` bytes
// (0: as many as asked); gives what standard error received.
std::string ConvertThrough(const char* name, testing_support::FaultSystem& faults,
                           std::int32_t readLimit);
