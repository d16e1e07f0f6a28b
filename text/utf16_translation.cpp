// A window is 64 bytes, 32 units, on both builds: its LF, CR and U+001A
// units are found by 16-bit compares, each unit one bit of a 32-bit mask,
// and from them the mask of the LFs that gain a CR unit. Two windows at a
// time, a stretch that gains none is copied whole; any other is spread out
// a window at a time:
// - by shuffles (SSSE3, and the AVX2 path), 8 bytes at a time: the 4 bits
//   of the mask for them pick, from a table made at compile time, the
//   shuffle that moves each byte on by the CR units before it and puts a CR
//   unit in each hole. Where the 8 go is counted on the AVX2 path by the
//   bits of the mask before them (POPCNT), so that no group waits for the
//   one before it; with SSSE3 alone, from the table's length of each group.
// - by SSE2 alone, 16 bytes at a time: copied whole, and then again from
//   each LF that gains a CR on, two bytes further each time.
// None costs more than a fixed amount a byte, however many CR units a
// window gains. The compares need no byte swap for big-endian units: the
// units' values are taken as a little-endian load reads their bytes. The end
// of a piece, and a stretch with a U+001A, go a unit at a time.
#include "text/utf16_translation.h"

#include "text/vector_target.h"

#include <cstring>

namespace {

constexpr char kEndOfText = 0x1A;

// Where in a unit of this order its low byte, the one that holds an ASCII
// character's code, stands.
int LowByteOf(UnitOrder order) {
    return order == UnitOrder::LittleEndian ? 0 : 1;
}

bool IsUnit(const char* unit, char character, int low) {
    return unit[low] == character && unit[1 - low] == 0;
}

// [in, end) is whole units. `afterCr` tells, and is left telling, whether
// the unit before is a CR; `ended` is set at a U+001A, where it stops.
char* TranslateUnitsPortably(const char* in, const char* end, char* out, int low, bool& afterCr,
                             bool& ended) {
    const char* from = in; // the units not yet copied out
    for (const char* unit = in; unit < end; unit += 2) {
        const char character = unit[low];
        if (unit[1 - low] != 0 ||
            (character != '\n' && character != '\r' && character != kEndOfText)) {
            afterCr = false;
            continue;
        }
        if (character == kEndOfText) {
            std::memcpy(out, from, static_cast<std::size_t>(unit - from));
            ended = true;
            return out + (unit - from);
        }
        if (character == '\n' && !afterCr) {
            std::memcpy(out, from, static_cast<std::size_t>(unit - from));
            out += unit - from;
            out[low] = '\r';
            out[1 - low] = 0;
            out += 2;
            from = unit;
        }
        afterCr = character == '\r';
    }
    std::memcpy(out, from, static_cast<std::size_t>(end - from));
    return out + (end - from);
}

struct Progress {
    const char* in;
    char* out;
};

#ifdef EOLMEND_X86_BLOCKS

constexpr int kWindowSize = 64;

// The three units, as a little-endian load of their two bytes reads them.
struct UnitValues {
    std::uint16_t lf;
    std::uint16_t cr;
    std::uint16_t endOfText;
};

constexpr UnitValues ValuesFor(UnitOrder order) {
    if (order == UnitOrder::LittleEndian)
        return {0x000A, 0x000D, 0x001A};
    return {0x0A00, 0x0D00, 0x1A00};
}

struct Window {
    std::uint32_t lfs; // bit i: unit i is an LF
    std::uint32_t crs;
    bool endOfText;
};

EOLMEND_VECTOR_FUNCTION("sse2")
inline std::uint32_t UnitMask(const __m128i (&v)[4], std::uint16_t value) {
    const __m128i unit = _mm_set1_epi16(static_cast<short>(value));
    // Each compare gives 0 or -1 a unit, which the packs keep as a byte.
    const __m128i low = _mm_packs_epi16(_mm_cmpeq_epi16(v[0], unit), _mm_cmpeq_epi16(v[1], unit));
    const __m128i high = _mm_packs_epi16(_mm_cmpeq_epi16(v[2], unit), _mm_cmpeq_epi16(v[3], unit));
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(low))) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(high))) << 16;
}

EOLMEND_VECTOR_FUNCTION("sse2")
inline Window Find(const char* in, const UnitValues& values) {
    __m128i v[4];
    const __m128i eot = _mm_set1_epi16(static_cast<short>(values.endOfText));
    __m128i eots = _mm_setzero_si128();
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        eots = _mm_or_si128(eots, _mm_cmpeq_epi16(v[i], eot));
    }
    if (_mm_movemask_epi8(eots) != 0)
        return {0, 0, true};
    return {UnitMask(v, values.lf), UnitMask(v, values.cr), false};
}

EOLMEND_VECTOR_FUNCTION("sse2") inline void Copy16(char* to, const char* from) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
}

EOLMEND_VECTOR_FUNCTION("sse2") inline void CopyWindow(char* to, const char* from) {
    for (int i = 0; i < kWindowSize / 16; ++i)
        Copy16(to + 16 * i, from + 16 * i);
}

struct Sse2Spread {
    // A copy from a unit of the last 16 bytes on reads up to 14 bytes on.
    static constexpr std::ptrdiff_t kReadPast = 16;

    EOLMEND_VECTOR_FUNCTION("sse2")
    static char* Spread(std::uint32_t gainCr, const char* in, char* out, const UnitValues& values) {
        char crUnit[2];
        std::memcpy(crUnit, &values.cr, 2); // x86 stores little-endian
        for (int i = 0; i < kWindowSize / 16; ++i, in += 16) {
            Copy16(out, in);
            char* shifted = out; // where byte 0 of the 16 now stands
            for (unsigned units = (gainCr >> (8 * i)) & 0xFF; units != 0; units &= units - 1) {
                const int at = 2 * __builtin_ctz(units);
                shifted[at] = crUnit[0];
                shifted[at + 1] = crUnit[1];
                shifted += 2;
                Copy16(shifted + at, in + at);
            }
            out = shifted + 16;
        }
        return out;
    }
};

// For each mask of 4 bits (bit i: unit i is an LF that gains a CR), the
// byte shuffle that spreads the 4 units' 8 bytes out, taken from a vector
// that holds them in lanes 0 to 7 and CR units in lanes 8 to 15; and how
// many of its 16 bytes count, 8 and two for each bit set.
struct alignas(16) UnitSpread {
    std::uint8_t shuffle[16];
    std::uint8_t length;
};

struct UnitSpreadTable {
    UnitSpread spreads[16];
};

constexpr UnitSpreadTable MakeUnitSpreadTable() {
    UnitSpreadTable table{};
    for (int mask = 0; mask < 16; ++mask) {
        UnitSpread& spread = table.spreads[mask];
        int to = 0;
        for (int unit = 0; unit < 4; ++unit) {
            if ((mask >> unit & 1) != 0) {
                spread.shuffle[to++] = 8;
                spread.shuffle[to++] = 9;
            }
            spread.shuffle[to++] = static_cast<std::uint8_t>(2 * unit);
            spread.shuffle[to++] = static_cast<std::uint8_t>(2 * unit + 1);
        }
        spread.length = static_cast<std::uint8_t>(to);
        while (to < 16)
            spread.shuffle[to++] = 8;
    }
    return table;
}

constexpr UnitSpreadTable kUnitSpread = MakeUnitSpreadTable();

// Writes the 8 bytes at `in` spread out for the LFs of `mask` that gain a
// CR unit, 16 bytes at `to` of which the first 8 and two a bit count.
// `crs` holds CR units in its lanes 8 to 15.
EOLMEND_VECTOR_FUNCTION("ssse3")
inline void SpreadGroup(const char* in, unsigned mask, __m128i crs, char* to) {
    const __m128i bytesThenCrs =
        _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in)), crs);
    const __m128i shuffle =
        _mm_load_si128(reinterpret_cast<const __m128i*>(kUnitSpread.spreads[mask].shuffle));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(bytesThenCrs, shuffle));
}

EOLMEND_VECTOR_FUNCTION("ssse3") inline __m128i CrUnitsHigh(const UnitValues& values) {
    return _mm_set_epi64x(static_cast<long long>(0x0001000100010001ULL * values.cr), 0);
}

// Each group of 4 units goes where the one before it ended.
struct Ssse3Spread {
    // The shuffles read the window's own bytes only.
    static constexpr std::ptrdiff_t kReadPast = 0;

    EOLMEND_VECTOR_FUNCTION("ssse3")
    static char* Spread(std::uint32_t gainCr, const char* in, char* out, const UnitValues& values) {
        const __m128i crs = CrUnitsHigh(values);
        for (int group = 0; group < kWindowSize / 8; ++group) {
            const unsigned mask = (gainCr >> (4 * group)) & 0xF;
            SpreadGroup(in + 8 * group, mask, crs, out);
            out += kUnitSpread.spreads[mask].length;
        }
        return out;
    }
};

// Every processor with AVX2 has POPCNT as well; PathAvailable checks both.
#define EOLMEND_POPCNT_FUNCTION EOLMEND_VECTOR_FUNCTION("ssse3,popcnt")

// Each group of 4 units finds its place by itself, from the CR units
// gained before it, so that no group waits for the one before.
struct CountedSpread {
    static constexpr std::ptrdiff_t kReadPast = 0;

    EOLMEND_POPCNT_FUNCTION
    static char* Spread(std::uint32_t gainCr, const char* in, char* out, const UnitValues& values) {
        const __m128i crs = CrUnitsHigh(values);
        for (int group = 0; group < kWindowSize / 8; ++group) {
            const std::uint32_t before = group == 0 ? 0 : gainCr << (32 - 4 * group);
            SpreadGroup(in + 8 * group, (gainCr >> (4 * group)) & 0xF, crs,
                        out + 8 * group + 2 * __builtin_popcount(before));
        }
        return out + kWindowSize + 2 * __builtin_popcount(gainCr);
    }
};

// The stretches of [in, end), up to one with a U+001A, while a stretch and
// what the spreading reads past one are left. A stretch, two windows, is
// copied whole where it gains no CR unit and spread otherwise: the branch
// goes the same way all through text of CR LF lines, or of one long line,
// and all through text of LF lines, which a window alone of 32 units
// would as often hold no LF of as one.
template <typename Spreading>
inline Progress TranslateStretches(const char* in, const char* end, char* out, bool afterCr,
                                   const UnitValues& values) {
    constexpr int kWindowsPerStretch = 2;
    constexpr std::ptrdiff_t kStretchSize = kWindowsPerStretch * kWindowSize;
    std::uint32_t crBefore = afterCr ? 1 : 0; // whether the unit before `in` is a CR
    while (end - in >= kStretchSize + Spreading::kReadPast) {
        Window windows[kWindowsPerStretch];
        bool endOfText = false;
        for (int i = 0; i < kWindowsPerStretch; ++i) {
            windows[i] = Find(in + i * kWindowSize, values);
            endOfText |= windows[i].endOfText;
        }
        if (endOfText)
            break;
        std::uint32_t gainCr[kWindowsPerStretch];
        std::uint32_t anyGain = 0;
        for (int i = 0; i < kWindowsPerStretch; ++i) {
            gainCr[i] = windows[i].lfs & ~((windows[i].crs << 1) | crBefore);
            crBefore = windows[i].crs >> 31;
            anyGain |= gainCr[i];
        }
        if (anyGain == 0) {
            for (int i = 0; i < kWindowsPerStretch; ++i)
                CopyWindow(out + i * kWindowSize, in + i * kWindowSize);
            out += kStretchSize;
        } else {
            for (int i = 0; i < kWindowsPerStretch; ++i)
                out = Spreading::Spread(gainCr[i], in + i * kWindowSize, out, values);
        }
        in += kStretchSize;
    }
    return {in, out};
}
EOLMEND_VECTOR_FUNCTION("sse2")
__attribute__((flatten)) Progress TranslateSse2(const char* in, const char* end, char* out,
                                                bool afterCr, UnitOrder order) {
    return TranslateStretches<Sse2Spread>(in, end, out, afterCr, ValuesFor(order));
}

EOLMEND_VECTOR_FUNCTION("ssse3")
__attribute__((flatten)) Progress TranslateSsse3(const char* in, const char* end, char* out,
                                                 bool afterCr, UnitOrder order) {
    return TranslateStretches<Ssse3Spread>(in, end, out, afterCr, ValuesFor(order));
}

EOLMEND_POPCNT_FUNCTION
__attribute__((flatten)) Progress TranslateCounted(const char* in, const char* end, char* out,
                                                   bool afterCr, UnitOrder order) {
    return TranslateStretches<CountedSpread>(in, end, out, afterCr, ValuesFor(order));
}

#endif

Progress TranslateBlocks(TranslationPath path, const char* in, const char* end, char* out,
                         bool afterCr, UnitOrder order) {
#ifdef EOLMEND_X86_BLOCKS
    if (path == TranslationPath::Avx2)
        return TranslateCounted(in, end, out, afterCr, order);
    if (path == TranslationPath::Ssse3)
        return TranslateSsse3(in, end, out, afterCr, order);
    if (path == TranslationPath::Sse2)
        return TranslateSse2(in, end, out, afterCr, order);
#else
    (void)path;
    (void)end;
    (void)afterCr;
    (void)order;
#endif
    return {in, out};
}

} // namespace

Utf16Translation::Utf16Translation(UnitOrder order, TranslationPath path)
    : order_(order), path_(PathAvailable(path) ? path : TranslationPath::Scalar) {}

std::size_t Utf16Translation::Translate(const char* in, std::size_t size, char* out) {
    if (ended_ || size == 0)
        return 0;
    const int low = LowByteOf(order_);
    char* to = out;
    if (holdsByte_) {
        const char unit[2] = {heldByte_, in[0]};
        holdsByte_ = false;
        to = TranslateUnitsPortably(unit, unit + 2, to, low, afterCr_, ended_);
        ++in;
        --size;
        if (ended_)
            return static_cast<std::size_t>(to - out);
    }
    const char* const end = in + (size & ~std::size_t{1});
    const Progress done = TranslateBlocks(path_, in, end, to, afterCr_, order_);
    if (done.in > in)
        afterCr_ = IsUnit(done.in - 2, '\r', low);
    to = TranslateUnitsPortably(done.in, end, done.out, low, afterCr_, ended_);
    if (!ended_ && (size & 1) != 0) {
        holdsByte_ = true;
        heldByte_ = *end;
    }
    return static_cast<std::size_t>(to - out);
}
