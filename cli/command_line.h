// The split of a whole command line into arguments, for systems that hand
// the program one line (Windows) rather than the arguments themselves.
//
// The rules are those of C programs on Windows: blanks outside double quotes
// separate; double quotes group and are removed, and "" inside a quoted part
// is one literal quote; backslashes count only before a double quote; a
// two-byte character of the code page is taken whole; nothing is expanded.
// The first argument, the program's name, ends at the first blank outside
// quotes and knows no backslash rule. Not here: which arguments mean what.
#pragma once

#include "base/alloc_block.h"
#include "platform/code_page.h"

#include <cstdint>
#include <memory>

class SplitArguments {
public:
    SplitArguments(const char* commandLine, const platform::LeadBytes& leadBytes);

    // False when memory for the arguments could not be had; there are then
    // no arguments.
    bool ok() const { return values_ != nullptr; }

    std::int32_t Count() const { return count_; }
    // Count() arguments, then a null pointer, as main receives them.
    char** Values() const { return values_.get(); }

private:
    // The blocks come through the program's one door to memory.
    struct BlockFreer {
        void operator()(void* block) const { FreeBlock(block); }
    };
    std::unique_ptr<char, BlockFreer> text_;
    std::unique_ptr<char*, BlockFreer> values_;
    std::int32_t count_ = 0;
};
