// Each vector path takes windows of 64 bytes (32 on 32-bit x86, where
// masks of 64 bits cost two registers): it finds the window's LFs, CRs and
// 0x1As with vector compares, and from them the mask of the LFs that gain a
// CR. It takes them a stretch of a few windows at a time: a stretch that
// gains no CR is copied whole; in any other each window is spread out to
// make room for its CRs (a window that gains none comes out as it was):
// - by shuffles (SSSE3, and the AVX2 path), 8 bytes at a time: the mask's
//   8 bits for them pick, from a table made at compile time, the shuffle
//   that moves each byte on by the CRs that come before it and puts a CR in
//   each hole. Where the 8 go is counted: on the AVX2 path by the bits of
//   the mask before them (POPCNT), so that no group waits for the one
//   before it; with SSSE3 alone, from the table's length of each group.
// - by SSE2 alone: a window with up to four such LFs (two on 32-bit x86) is
//   copied whole and then, at each, the CR put in and the window copied
//   again from the LF on, one byte further; a window with more goes 16
//   bytes at a time, the 16 copied whole and then again from each LF on,
//   one byte further each time.
// None of them costs more than a fixed amount a byte, however many CRs a
// window gains. The end of a piece, and a stretch with a 0x1A, go the
// portable way.
#include "text/block_translation.h"

#include "text/vector_target.h"

#include <cstring>
#include <initializer_list>

namespace {

constexpr char kEndOfText = 0x1A;

// [in, end) holds no 0x1A. `afterCr` tells whether the byte before `in`
// was a CR.
char* TranslatePortably(const char* in, const char* end, char* out, bool afterCr) {
    const char* from = in;
    while (from < end) {
        const void* found = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
        const char* const lf = found ? static_cast<const char*>(found) : end;
        std::memcpy(out, from, static_cast<std::size_t>(lf - from));
        out += lf - from;
        if (lf == end)
            break;
        const bool crBefore = lf > in ? lf[-1] == '\r' : afterCr;
        if (!crBefore)
            *out++ = '\r';
        *out++ = '\n';
        from = lf + 1;
    }
    return out;
}

// Where a vector path stopped: the first byte it did not take, and the
// first byte of output it did not write.
struct Progress {
    const char* in;
    char* out;
};

#ifdef EOLMEND_X86_BLOCKS

// A window of the input: the masks of its LFs and CRs, bit i for byte i,
// or that it holds a 0x1A.
template <typename Bits> struct Window {
    Bits lfs;
    Bits crs;
    bool endOfText;
};

// The window's mask: as wide as the processor's registers, so that a
// window is 64 bytes on x86-64 and 32 on 32-bit x86.
using WindowBits = std::uintptr_t;
constexpr int kWindowSize = 8 * sizeof(WindowBits);

// For each mask of 8 bits (bit i: byte i is an LF that gains a CR), the
// byte shuffle that spreads the 8 bytes out, taken from a vector that holds
// them in lanes 0 to 7 and CRs in lanes 8 to 15; and how many of its 16
// bytes count, 8 and one for each bit set. The lanes past those are never
// read, and are written over by the next bytes.
struct alignas(16) SpreadShuffle {
    static constexpr std::uint8_t kCrLane = 8;
    std::uint8_t shuffle[16];
    std::uint8_t length;
};

struct SpreadTable {
    SpreadShuffle spreads[256];
};

constexpr SpreadTable MakeSpreadTable() {
    SpreadTable table{};
    for (int mask = 0; mask < 256; ++mask) {
        SpreadShuffle& spread = table.spreads[mask];
        int to = 0;
        for (int from = 0; from < 8; ++from) {
            if ((mask >> from & 1) != 0)
                spread.shuffle[to++] = SpreadShuffle::kCrLane;
            spread.shuffle[to++] = static_cast<std::uint8_t>(from);
        }
        spread.length = static_cast<std::uint8_t>(to);
        while (to < 16)
            spread.shuffle[to++] = SpreadShuffle::kCrLane;
    }
    return table;
}

constexpr SpreadTable kSpread = MakeSpreadTable();

// The place of the lowest bit set in a mask that has one: in one register
// on both builds.
inline int LowestBit(WindowBits bits) {
    if constexpr (sizeof bits == 8)
        return __builtin_ctzll(bits);
    else
        return __builtin_ctz(static_cast<std::uint32_t>(bits));
}

// The stretches of [in, end), up to one with a 0x1A, while a stretch and
// what the path reads past one are left. The paths' functions are
// flattened, so that their vector code is inlined into this loop.
//
// A stretch is as long as it takes for its one branch, copy or spread, to
// go the same way all through ordinary text: text that gains no CR (CR LF
// lines, one long line), and text of lines that end in LF alone, where a
// branch for each window would be guessed wrong at each window that
// happens to hold no LF, while a stretch longer than the lines always
// holds one (128 bytes, against lines of up to 80).
template <typename Vectors>
inline Progress TranslateStretches(const char* in, const char* end, char* out, bool afterCr) {
    constexpr int kStretchSize = Vectors::kStretchSize;
    constexpr int kWindowsPerStretch = kStretchSize / kWindowSize;
    WindowBits crBefore = afterCr ? 1 : 0; // whether the byte before `in` is a CR
    while (end - in >= kStretchSize + Vectors::kReadPast) {
        Window<WindowBits> windows[kWindowsPerStretch];
        bool endOfText = false;
        for (int i = 0; i < kWindowsPerStretch; ++i) {
            windows[i] = Vectors::Find(in + i * kWindowSize);
            endOfText |= windows[i].endOfText;
        }
        if (endOfText)
            break;
        WindowBits gainCr[kWindowsPerStretch];
        WindowBits anyGain = 0;
        for (int i = 0; i < kWindowsPerStretch; ++i) {
            gainCr[i] = windows[i].lfs & ~((windows[i].crs << 1) | crBefore);
            crBefore = windows[i].crs >> (kWindowSize - 1);
            anyGain |= gainCr[i];
        }
        if (anyGain == 0) {
            for (int i = 0; i < kWindowsPerStretch; ++i)
                Vectors::CopyWindow(out + i * kWindowSize, in + i * kWindowSize);
            out += kStretchSize;
        } else {
            for (int i = 0; i < kWindowsPerStretch; ++i)
                out = Vectors::Spread(gainCr[i], in + i * kWindowSize, out);
        }
        in += kStretchSize;
    }
    return {in, out};
}

struct Sse2 {
    // A window spread out here that gains no CR is copied again at each
    // steady step, so stretches are shorter: on x86-64 a single window.
    static constexpr int kStretchSize = 64;
    static constexpr int kVectors = kWindowSize / 16;
    // A window's copy from one of its LFs on reads up to a window on.
    static constexpr std::ptrdiff_t kReadPast = kWindowSize - 1;
    // The LFs gaining a CR that a window takes without a branch on where
    // they are (a window of 64 bytes of short lines holds one or two; one
    // of 32, one), and the most that it copies itself again for.
    static constexpr int kSteadySteps = kWindowSize == 64 ? 2 : 1;
    static constexpr int kMostSteps = 2 * kSteadySteps;

    EOLMEND_VECTOR_FUNCTION("sse2") static void Copy16(char* to, const char* from) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    }

    EOLMEND_VECTOR_FUNCTION("sse2") static void CopyWindow(char* to, const char* from) {
        for (int i = 0; i < kVectors; ++i)
            Copy16(to + 16 * i, from + 16 * i);
    }

    EOLMEND_VECTOR_FUNCTION("sse2")
    static char* Spread(WindowBits gainCr, const char* in, char* out) {
        WindowBits beyondMost = gainCr;
        for (int i = 0; i < kMostSteps; ++i)
            beyondMost &= beyondMost - 1;
        return beyondMost == 0 ? SpreadBySteps(gainCr, in, out) : SpreadBy16(gainCr, in, out);
    }

    // A step takes the next LF that gains a CR; a steady step without one
    // puts a CR on the window's last byte and copies that byte back over it.
    EOLMEND_VECTOR_FUNCTION("sse2")
    static char* SpreadBySteps(WindowBits gainCr, const char* in, char* out) {
        constexpr WindowBits kLast = WindowBits{1} << (kWindowSize - 1);
        CopyWindow(out, in);
        char* shifted = out; // where byte 0 of the window now stands
        const auto step = [&] {
            const int at = LowestBit(gainCr | kLast);
            shifted[at] = '\r';
            shifted += gainCr != 0;
            CopyWindow(shifted + at, in + at);
            gainCr &= gainCr - 1;
        };
        for (int i = 0; i < kSteadySteps; ++i)
            step();
        while (gainCr != 0)
            step();
        return shifted + kWindowSize;
    }

    // 16 bytes at a time: at most 17 copies of 16 bytes for 16 bytes in.
    EOLMEND_VECTOR_FUNCTION("sse2")
    static char* SpreadBy16(WindowBits gainCr, const char* in, char* out) {
        for (int i = 0; i < kVectors; ++i, in += 16) {
            Copy16(out, in);
            char* shifted = out; // where byte 0 of the 16 now stands
            for (unsigned lfs = static_cast<std::uint16_t>(gainCr >> (16 * i)); lfs != 0;
                 lfs &= lfs - 1) {
                const int at = __builtin_ctz(lfs);
                shifted[at] = '\r';
                ++shifted;
                Copy16(shifted + at, in + at);
            }
            out = shifted + 16;
        }
        return out;
    }

    EOLMEND_VECTOR_FUNCTION("sse2")
    static WindowBits Mask(const __m128i (&v)[kVectors], char byte) {
        const __m128i b = _mm_set1_epi8(byte);
        WindowBits mask = 0;
        for (int i = 0; i < kVectors; ++i)
            mask |= static_cast<WindowBits>(
                        static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], b))))
                    << (16 * i);
        return mask;
    }

    EOLMEND_VECTOR_FUNCTION("sse2") static Window<WindowBits> Find(const char* in) {
        __m128i v[kVectors];
        const __m128i eot = _mm_set1_epi8(kEndOfText);
        __m128i eots = _mm_setzero_si128();
        for (int i = 0; i < kVectors; ++i) {
            v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
            eots = _mm_or_si128(eots, _mm_cmpeq_epi8(v[i], eot));
        }
        if (_mm_movemask_epi8(eots) != 0)
            return {0, 0, true};
        return {Mask(v, '\n'), Mask(v, '\r'), false};
    }
};

// Writes the 8 bytes at `in` spread out for the LFs of `mask` that gain a
// CR, 16 bytes at `to` of which the first 8 and a byte per bit count.
EOLMEND_VECTOR_FUNCTION("ssse3")
inline void SpreadEight(const char* in, std::uint8_t mask, char* to) {
    const __m128i bytesThenCrs = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)),
                                              _mm_set_epi64x(0x0D0D0D0D0D0D0D0D, 0));
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kSpread.spreads[mask].shuffle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytesThenCrs, shuffle));
}

constexpr std::uint8_t GroupMask(WindowBits bits, int group) {
    return static_cast<std::uint8_t>(bits >> (8 * group));
}

// SSE2's finding and copying, SSSE3's shuffles for the spreading.
struct Ssse3 : Sse2 {
    static constexpr int kStretchSize = 128;
    // The shuffles read the window's own bytes only.
    static constexpr std::ptrdiff_t kReadPast = 0;

    EOLMEND_VECTOR_FUNCTION("ssse3")
    static char* Spread(WindowBits gainCr, const char* in, char* out) {
        for (int group = 0; group < kWindowSize / 8; ++group) {
            const std::uint8_t mask = GroupMask(gainCr, group);
            SpreadEight(in + 8 * group, mask, out);
            out += kSpread.spreads[mask].length;
        }
        return out;
    }
};

// Every processor with AVX2 has POPCNT as well; PathAvailable checks both.
#define EOLMEND_AVX2_FUNCTION EOLMEND_VECTOR_FUNCTION("avx2,popcnt")

struct Avx2 {
    static constexpr int kStretchSize = Ssse3::kStretchSize;
    static constexpr int kVectors = kWindowSize / 32;
    static constexpr std::ptrdiff_t kReadPast = Ssse3::kReadPast;

    EOLMEND_AVX2_FUNCTION static void CopyWindow(char* to, const char* from) {
        for (int i = 0; i < kVectors; ++i)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(to + 32 * i),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * i)));
    }

    EOLMEND_AVX2_FUNCTION static int CountOnes(WindowBits bits) {
        if constexpr (sizeof bits == 8)
            return __builtin_popcountll(bits);
        else
            return __builtin_popcount(static_cast<std::uint32_t>(bits));
    }

    // The shuffles of 16 bytes, which the AVX2 instructions would do no
    // better: theirs work within each half of a register. Each group of 8
    // finds its place by itself: 8 bytes and the CRs gained for each group
    // before it.
    EOLMEND_AVX2_FUNCTION static char* Spread(WindowBits gainCr, const char* in, char* out) {
        for (int group = 0; group < kWindowSize / 8; ++group) {
            const int crsBefore = group == 0 ? 0 : CountOnes(gainCr << (kWindowSize - 8 * group));
            SpreadEight(in + 8 * group, GroupMask(gainCr, group), out + 8 * group + crsBefore);
        }
        return out + kWindowSize + CountOnes(gainCr);
    }

    EOLMEND_AVX2_FUNCTION static WindowBits Mask(const __m256i (&v)[kVectors], char byte) {
        const __m256i b = _mm256_set1_epi8(byte);
        WindowBits mask = 0;
        for (int i = 0; i < kVectors; ++i)
            mask |= static_cast<WindowBits>(static_cast<std::uint32_t>(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v[i], b))))
                    << (32 * i % kWindowSize);
        return mask;
    }

    EOLMEND_AVX2_FUNCTION static Window<WindowBits> Find(const char* in) {
        __m256i v[kVectors];
        const __m256i eot = _mm256_set1_epi8(kEndOfText);
        __m256i eots = _mm256_setzero_si256();
        for (int i = 0; i < kVectors; ++i) {
            v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 32 * i));
            eots = _mm256_or_si256(eots, _mm256_cmpeq_epi8(v[i], eot));
        }
        if (_mm256_movemask_epi8(eots) != 0)
            return {0, 0, true};
        return {Mask(v, '\n'), Mask(v, '\r'), false};
    }
};

EOLMEND_VECTOR_FUNCTION("sse2")
__attribute__((flatten)) Progress TranslateSse2(const char* in, const char* end, char* out,
                                                bool afterCr) {
    return TranslateStretches<Sse2>(in, end, out, afterCr);
}

EOLMEND_VECTOR_FUNCTION("ssse3")
__attribute__((flatten)) Progress TranslateSsse3(const char* in, const char* end, char* out,
                                                 bool afterCr) {
    return TranslateStretches<Ssse3>(in, end, out, afterCr);
}

EOLMEND_AVX2_FUNCTION
__attribute__((flatten)) Progress TranslateAvx2(const char* in, const char* end, char* out,
                                                bool afterCr) {
    return TranslateStretches<Avx2>(in, end, out, afterCr);
}

bool ProcessorHasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
}

#endif

Progress TranslateBlocks(TranslationPath path, const char* in, const char* end, char* out,
                         bool afterCr) {
#ifdef EOLMEND_X86_BLOCKS
    if (path == TranslationPath::Avx2)
        return TranslateAvx2(in, end, out, afterCr);
    if (path == TranslationPath::Ssse3)
        return TranslateSsse3(in, end, out, afterCr);
    if (path == TranslationPath::Sse2)
        return TranslateSse2(in, end, out, afterCr);
#else
    (void)path;
    (void)end;
    (void)afterCr;
#endif
    return {in, out};
}

} // namespace

bool PathAvailable(TranslationPath path) {
    switch (path) {
    case TranslationPath::Scalar:
        return true;
#ifdef EOLMEND_X86_BLOCKS
    case TranslationPath::Sse2:
        return true;
    case TranslationPath::Ssse3: {
        static const bool has = ProcessorHasSsse3();
        return has;
    }
    case TranslationPath::Avx2: {
        static const bool has = ProcessorHasAvx2();
        return has;
    }
#else
    case TranslationPath::Sse2:
    case TranslationPath::Ssse3:
    case TranslationPath::Avx2:
        return false;
#endif
    }
    return false;
}

TranslationPath FastestPath() {
    for (TranslationPath path :
         {TranslationPath::Avx2, TranslationPath::Ssse3, TranslationPath::Sse2})
        if (PathAvailable(path))
            return path;
    return TranslationPath::Scalar;
}

BlockTranslation::BlockTranslation(TranslationPath path)
    : path_(PathAvailable(path) ? path : TranslationPath::Scalar) {}

std::size_t BlockTranslation::Translate(const char* in, std::size_t size, char* out) {
    if (ended_ || size == 0)
        return 0;
    const char* end = in + size;
    const Progress done = TranslateBlocks(path_, in, end, out, afterCr_);
    const bool blocksTaken = done.in > in;
    if (const void* stop =
            std::memchr(done.in, kEndOfText, static_cast<std::size_t>(end - done.in))) {
        end = static_cast<const char*>(stop);
        ended_ = true;
    }
    const bool crBeforeRest = blocksTaken ? done.in[-1] == '\r' : afterCr_;
    char* const written = TranslatePortably(done.in, end, done.out, crBeforeRest);
    if (end > in)
        afterCr_ = end[-1] == '\r';
    return static_cast<std::size_t>(written - out);
}
