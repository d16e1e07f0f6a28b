// The block log that block_log writes and log_replay reads: the magic
// bytes, then one record after another, each a header followed, for a
// write, by its bytes. Integers are in the machine's own byte order: the
// log is read on the machine that wrote it.
#pragma once

#include <cstdint>

namespace power_log {

constexpr char kMagic[8] = {'P', 'W', 'R', 'C', 'U', 'T', '1', '\n'};

enum class Kind : std::uint32_t {
    Write = 1, // `size` bytes at `offset` follow the header
    Flush = 2, // every write before it is on stable storage
};

struct RecordHeader {
    std::uint32_t kind;
    std::uint32_t size;
    std::uint64_t offset;
};
static_assert(sizeof(RecordHeader) == 16);

} // namespace power_log
