// The conversion's translation, a whole piece of the copy at a time: the
// bytes the file gets for the bytes its copy of the old bytes holds.
//
// Reading the copy as a text stream and writing the file as one comes
// down to this: an LF that no CR comes before gains one, every other byte
// (a CR LF pair, a lone CR, NUL, 0x80-0xFF) stays, and the first 0x1A ends
// the output. The only thing one piece passes on to the next is whether
// its last byte was a CR, so a pair split between two pieces stays a pair
// and a CR that ends the input stays as it is.
//
// LF, CR and 0x1A are found a window of 64 bytes at a time (32 on 32-bit
// x86) with SSE2, which both builds may assume on x86, or with AVX2 where
// the processor has it; a window's bytes are moved on to make room for its
// CRs by byte shuffles where the processor has SSSE3 (every one with AVX2
// does), by SSE2 alone where it has not. Either way a window costs in
// proportion to its size, however many CRs it gains. Other processors take
// a portable path through memchr. The path can be chosen, so tests run
// every one that this processor has.
//
// Not here: reading or writing files; any code page.
#pragma once

#include <cstddef>
#include <cstdint>

// Sse2 uses SSE2 alone; Ssse3 finds by SSE2 and moves bytes by SSSE3's
// shuffles; Avx2 finds by AVX2 and moves bytes by the same shuffles.
enum class TranslationPath : std::uint8_t { Scalar, Sse2, Ssse3, Avx2 };

// Whether this build and this processor can take `path`.
bool PathAvailable(TranslationPath path);

// The fastest path available.
TranslationPath FastestPath();

// Room the output of a piece of `size` bytes needs: every byte an LF that
// gains a CR, a byte or a unit that the piece before left to this one (the
// translations in 16-bit units, text_translation.h), and some room that
// block stores may write past the end.
constexpr std::size_t TranslatedRoom(std::size_t size) {
    return 2 * (size + 1) + 64;
}

class BlockTranslation {
public:
    explicit BlockTranslation(TranslationPath path = FastestPath());

    // Translates the next `size` bytes of the input into `out`, which has
    // TranslatedRoom(size) bytes; gives how many it wrote. After the first
    // 0x1A the output has ended: that call and every later one write
    // nothing more.
    std::size_t Translate(const char* in, std::size_t size, char* out);

    bool Ended() const { return ended_; }

    // Takes a run of NUL bytes of any length as Translate would, which
    // writes them as they are, without their being in memory; false (and
    // nothing taken) where the output has ended.
    bool PassZeros() {
        if (ended_)
            return false;
        afterCr_ = false;
        return true;
    }

private:
    TranslationPath path_;
    bool afterCr_ = false;
    bool ended_ = false;
};
