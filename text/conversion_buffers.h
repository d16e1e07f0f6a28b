// The buffers of the conversion. One set serves a whole run: its owner
// lends it to one stage at a time (the journal check, the rewrite, a
// giving back), each taking it as an argument, so no two uses overlap.
// The run holds it in storage of its own, so a conversion never fails for
// want of memory.
#pragma once

#include "text/block_translation.h"

#include <cstddef>
#include <cstdint>

// The most bytes one read of a file's copy asks for: page-aligned, and
// chosen by measurement (bench/run, the floor table).
inline constexpr std::int32_t kPieceSize = 128 * 1024;

inline constexpr std::size_t kPageSize = 4096;

struct ConversionBuffers {
    alignas(kPageSize) char piece[kPieceSize];
    alignas(kPageSize) char translated[TranslatedRoom(kPieceSize)];
    // The file's own bytes, where they are compared with its copy's.
    alignas(kPageSize) char file[TranslatedRoom(kPieceSize)];
};
