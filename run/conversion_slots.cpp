/*
 * Slots past the first sit in blocks that never move, so references outlive growth; Reach must
 * succeed before an index is used.
 */
#include "run/conversion_slots.h"

#include "base/alloc_block.h"

#include <new>

ConversionSlots::~ConversionSlots() {
    for (int b = 0; b < blockCount_; ++b) {
        // Slots built by placement new need their destructors called by hand.
        for (int i = 0; i < kBlockSlots; ++i)
            blocks_[b][i].~FileConversion();
        FreeBlock(blocks_[b]);
    }
}

bool ConversionSlots::Reach(int index) {
    if (index == 0)
        return true;
    // Indexes 1 to 32 give block 0; 33 gives block 1.
    const int block = (index - 1) / kBlockSlots;
    if (block < blockCount_)
        return true;
    if (block >= kMostBlocks)
        return false;
    void* const memory =
        AllocBlock(static_cast<std::int32_t>(sizeof(FileConversion) * kBlockSlots));
    if (!memory)
        return false;
    FileConversion* const slots = static_cast<FileConversion*>(memory);
    for (int i = 0; i < kBlockSlots; ++i)
        new (slots + i) FileConversion;
    blocks_[blockCount_++] = slots;
    return true;
}

FileConversion& ConversionSlots::operator[](int index) {
    if (index == 0)
        return first_;
    // Index 34 is slot 1 of block 1.
    return blocks_[(index - 1) / kBlockSlots][(index - 1) % kBlockSlots];
}
