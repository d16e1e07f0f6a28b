// The conversion's translation for text saved in 16-bit units (UTF-16 with
// its byte-order mark), a whole piece of the copy at a time: the bytes the
// file gets for the bytes its copy holds.
//
// It is the byte translation's rule, taken a unit at a time: an LF unit
// that no CR unit comes before gains one, every other unit (a CR LF pair, a
// lone CR, NUL, the mark, any character) stays, and the first U+001A ends
// the output. Units are the two bytes at each even offset of the input, in
// the order given. One piece passes on to the next whether its last unit
// was a CR and, where a piece ends inside a unit, that unit's first byte,
// so the output does not depend on how the input is cut into pieces.
//
// LF, CR and U+001A units are found a window of 64 bytes at a time with
// SSE2; the window is spread out to make room for its CR units by SSSE3's
// byte shuffles where the processor has them (the AVX2 path takes these
// too, placed by POPCNT), by SSE2 copies otherwise. Other processors take a
// unit at a time.
//
// Not here: choosing which files are translated so (text_translation.h);
// any decoding of the characters themselves.
#pragma once

#include "text/block_translation.h"

#include <cstddef>
#include <cstdint>

enum class UnitOrder : std::uint8_t { LittleEndian, BigEndian };

class Utf16Translation {
public:
    Utf16Translation(UnitOrder order, TranslationPath path = FastestPath());

    // Translates the next `size` bytes of the input into `out`, which has
    // TranslatedRoom(size) bytes; gives how many it wrote. After the first
    // U+001A the output has ended: that call and every later one write
    // nothing more.
    std::size_t Translate(const char* in, std::size_t size, char* out);

    bool Ended() const { return ended_; }

    // Takes `count` NUL bytes as Translate would, which writes them as they
    // are (U+0000 units), without their being in memory: only whole units
    // from a unit's start; false, and nothing taken, otherwise or where the
    // output has ended.
    bool PassZeros(std::int64_t count) {
        if (ended_ || holdsByte_ || count % 2 != 0)
            return false;
        afterCr_ = false;
        return true;
    }

private:
    UnitOrder order_;
    TranslationPath path_;
    bool afterCr_ = false;
    bool ended_ = false;
    // The first byte of a unit that the last piece ended inside.
    bool holdsByte_ = false;
    char heldByte_ = 0;
};
