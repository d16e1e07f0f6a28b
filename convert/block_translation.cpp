// Each vector path takes windows of 64 bytes (32 on 32-bit x86, where
// masks of 64 bits cost two registers): it finds the window's LFs,
// CRs and 0x1As with vector compares, copies the window whole, and for each
// LF that gains a CR puts the CR in and copies the rest of the window again
// one byte further on. Those copies read up to a window past the window in
// hand, so the vector loops stop while two windows are left; the end of a
// piece, and a window with a 0x1A, go the portable way.
#include "convert/block_translation.h"

#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
#define EOLMEND_X86_BLOCKS 1
#include <immintrin.h>
#endif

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

#ifdef __i386__
// 32-bit Windows promises a stack aligned to 4 bytes only.
#define EOLMEND_VECTOR_FUNCTION(isa) __attribute__((target(isa), force_align_arg_pointer))
#else
#define EOLMEND_VECTOR_FUNCTION(isa) __attribute__((target(isa)))
#endif

// A window of the input: the masks of its LFs and CRs, bit i for byte i,
// or that it holds a 0x1A.
template <typename Bits> struct Window {
    Bits lfs;
    Bits crs;
    bool endOfText;
};

// Writes the window at `in` to `out`, an LF that no CR comes before gaining
// one; gives the end of what it wrote. `afterCr` tells whether the byte
// before the window was a CR, and becomes whether its last byte is.
//
// Each stretch up to the next LF that gains a CR is copied by a whole
// window, with the vectors of the path; what the copy writes past the
// stretch is written again by the stretches after it, or by the next
// window. The first kSteadySteps such LFs are taken without a branch, so
// that how many a window holds is seldom guessed wrong: a step without one
// puts a CR on the window's last byte and copies that byte back over it.
// (A window of 64 bytes of short lines holds one or two; one of 32, one.)
template <int kSize> constexpr int kSteadySteps = kSize == 64 ? 2 : 1;

template <typename Vectors, typename Bits = typename Vectors::Bits>
inline char* WriteWindow(const Window<Bits>& w, const char* in, char* out, Bits& afterCr) {
    constexpr int kSize = 8 * sizeof(Bits);
    constexpr Bits kLast = Bits{1} << (kSize - 1);
    Bits gainCr = w.lfs & ~((w.crs << 1) | afterCr);
    afterCr = w.crs >> (kSize - 1);
    Vectors::CopyWindow(out, in);
    if (gainCr == 0)
        return out + kSize;
    char* shifted = out; // where byte 0 of the window now stands
    const auto step = [&] {
        const Bits next = gainCr | kLast;
        const int at =
            kSize == 64 ? __builtin_ctzll(next) : __builtin_ctz(static_cast<std::uint32_t>(next));
        shifted[at] = '\r';
        shifted += gainCr != 0;
        Vectors::CopyWindow(shifted + at, in + at);
        gainCr &= gainCr - 1;
    };
    for (int i = 0; i < kSteadySteps<kSize>; ++i)
        step();
    while (gainCr != 0)
        step();
    return shifted + kSize;
}

// The windows of [in, end), up to one with a 0x1A, while two are left (a
// stretch copied whole reads up to a window on). The paths' functions are
// flattened, so that their vector code is inlined into this loop.
template <typename Vectors>
inline Progress TranslateWindows(const char* in, const char* end, char* out, bool afterCr) {
    using Bits = typename Vectors::Bits;
    constexpr std::ptrdiff_t kSize = 8 * sizeof(Bits);
    Bits carry = afterCr ? 1 : 0;
    while (end - in >= 2 * kSize) {
        const Window<Bits> w = Vectors::Find(in);
        if (w.endOfText)
            break;
        out = WriteWindow<Vectors>(w, in, out, carry);
        in += kSize;
    }
    return {in, out};
}

// The window's mask: as wide as the processor's registers, so that a
// window is 64 bytes on x86-64 and 32 on 32-bit x86.
using WindowBits = std::uintptr_t;
constexpr int kWindowSize = 8 * sizeof(WindowBits);

struct Sse2 {
    using Bits = WindowBits;
    static constexpr int kVectors = kWindowSize / 16;

    EOLMEND_VECTOR_FUNCTION("sse2") static void CopyWindow(char* to, const char* from) {
        for (int i = 0; i < kVectors; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16 * i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * i)));
    }

    EOLMEND_VECTOR_FUNCTION("sse2") static Bits Mask(const __m128i (&v)[kVectors], char byte) {
        const __m128i b = _mm_set1_epi8(byte);
        Bits mask = 0;
        for (int i = 0; i < kVectors; ++i)
            mask |= static_cast<Bits>(
                        static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], b))))
                    << (16 * i);
        return mask;
    }

    EOLMEND_VECTOR_FUNCTION("sse2") static Window<Bits> Find(const char* in) {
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

struct Avx2 {
    using Bits = WindowBits;
    static constexpr int kVectors = kWindowSize / 32;

    EOLMEND_VECTOR_FUNCTION("avx2") static void CopyWindow(char* to, const char* from) {
        for (int i = 0; i < kVectors; ++i)
            _mm256_storeu_si256(
                reinterpret_cast<__m256i*>(to + 32 * i),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32 * i)));
    }

    EOLMEND_VECTOR_FUNCTION("avx2") static Bits Mask(const __m256i (&v)[kVectors], char byte) {
        const __m256i b = _mm256_set1_epi8(byte);
        Bits mask = 0;
        for (int i = 0; i < kVectors; ++i)
            mask |= static_cast<Bits>(static_cast<std::uint32_t>(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v[i], b))))
                    << (32 * i % kWindowSize);
        return mask;
    }

    EOLMEND_VECTOR_FUNCTION("avx2") static Window<Bits> Find(const char* in) {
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
    return TranslateWindows<Sse2>(in, end, out, afterCr);
}

EOLMEND_VECTOR_FUNCTION("avx2")
__attribute__((flatten)) Progress TranslateAvx2(const char* in, const char* end, char* out,
                                                bool afterCr) {
    return TranslateWindows<Avx2>(in, end, out, afterCr);
}

bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif

Progress TranslateBlocks(TranslationPath path, const char* in, const char* end, char* out,
                         bool afterCr) {
#ifdef EOLMEND_X86_BLOCKS
    if (path == TranslationPath::Avx2)
        return TranslateAvx2(in, end, out, afterCr);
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
    case TranslationPath::Avx2: {
        static const bool has = ProcessorHasAvx2();
        return has;
    }
#else
    case TranslationPath::Sse2:
    case TranslationPath::Avx2:
        return false;
#endif
    }
    return false;
}

TranslationPath FastestPath() {
    for (TranslationPath path : {TranslationPath::Avx2, TranslationPath::Sse2})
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
