// The conversions of one batch, in slots made as the batch fills: a batch
// of a few files costs a few slots, one of thousands grows to them, and
// memory that cannot be had makes the batch end sooner, never a file fail.
#pragma once

#include "run/file_conversion.h"

#include <cstdint>

// The most files a batch may take, whatever the machine allows.
inline constexpr int kMostBatchFiles = 1024;

class ConversionSlots {
public:
    ConversionSlots() = default;
    ~ConversionSlots();
    ConversionSlots(const ConversionSlots&) = delete;
    ConversionSlots& operator=(const ConversionSlots&) = delete;

    // Whether slot `index` (below kMostBatchFiles, and at most one past the
    // last reached) is there, made now where it was not; false where its
    // memory cannot be had. Slot 0 is always there.
    bool Reach(int index);
    FileConversion& operator[](int index);

private:
    // Slots past the first come in blocks of this many.
    static constexpr int kBlockSlots = 32;
    static constexpr int kMostBlocks = (kMostBatchFiles - 1 + kBlockSlots - 1) / kBlockSlots;

    FileConversion first_;
    FileConversion* blocks_[kMostBlocks] = {};
    int blockCount_ = 0;
};
