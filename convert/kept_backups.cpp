/*
 * Stores a copy of each kept path in a pointer array that lookups scan in order; a failed
 * allocation or append sets a flag that answers them instead.
 */
#include "convert/kept_backups.h"

#include <cstring>

KeptBackups::KeptBackups() : paths_(0, 8, 1) {}

bool KeptBackups::Holds(const char* backup, platform::System& system) {
    if (forgotOne_)
        return true;
    for (std::int32_t i = 0; i < paths_.count; ++i) {
        const auto* kept = static_cast<const char*>(paths_.GetAt(i));
        // Equal strings settle the match without asking the system.
        if (std::strcmp(kept, backup) == 0 ||
            system.WhatNameHolds(backup, kept) == platform::NameHolds::TheFile)
            return true;
    }
    return false;
}

void KeptBackups::Keep(const char* backup) {
    const std::size_t size = std::strlen(backup) + 1;
    void* block = AllocBlock(static_cast<std::int32_t>(size));
    if (!block) {
        forgotOne_ = true;
        return;
    }
    std::memcpy(block, backup, size);
    if (paths_.Add(block) < 0) {
        // The array did not take the block, so it is still owned here.
        FreeBlock(block);
        forgotOne_ = true;
    }
}
