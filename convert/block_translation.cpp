// Each vector path copies blocks whole and, for a block with LFs that gain
// a CR, puts the CR in by hand and stores the rest of the block again one
// byte further on. Those stores read up to a block past the block in hand,
// so the vector loops stop while two blocks are left; the end of a piece,
// and a block with a 0x1A, go the portable way.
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

EOLMEND_VECTOR_FUNCTION("sse2")
Progress TranslateSse2(const char* in, const char* end, char* out, bool afterCr) {
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i eot = _mm_set1_epi8(kEndOfText);
    unsigned carry = afterCr ? 1u : 0u;
    while (end - in >= 32) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(block, eot)) != 0)
            break;
        const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        unsigned gainCr = lfs & ~((crs << 1) | carry);
        carry = crs >> 15;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        // `shifted` is where byte 0 of the block now stands.
        char* shifted = out;
        while (gainCr != 0) {
            const int at = __builtin_ctz(gainCr);
            shifted[at] = '\r';
            ++shifted;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(shifted + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)));
            gainCr &= gainCr - 1;
        }
        out = shifted + 16;
        in += 16;
    }
    return {in, out};
}

EOLMEND_VECTOR_FUNCTION("avx2")
Progress TranslateAvx2(const char* in, const char* end, char* out, bool afterCr) {
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i eot = _mm256_set1_epi8(kEndOfText);
    unsigned carry = afterCr ? 1u : 0u;
    while (end - in >= 64) {
        const __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, eot)) != 0)
            break;
        const auto lfs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, lf)));
        const auto crs = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, cr)));
        unsigned gainCr = lfs & ~((crs << 1) | carry);
        carry = crs >> 31;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), block);
        char* shifted = out;
        while (gainCr != 0) {
            const int at = __builtin_ctz(gainCr);
            shifted[at] = '\r';
            ++shifted;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(shifted + at),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + at)));
            gainCr &= gainCr - 1;
        }
        out = shifted + 32;
        in += 32;
    }
    return {in, out};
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
