// Which rule a file's text takes, and the translation in 16-bit units held
// to a plain model of that rule written here, in both unit orders, however
// the input is cut into pieces, on every path this processor has. Files
// the 16-bit rule does not take are held to the byte rule's reference.
#include "reference/translation_reference.h"
#include "tests/text/translated_in_pieces.h"
#include "text/text_translation.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

const char* OrderName(UnitOrder order) {
    return order == UnitOrder::LittleEndian ? "little-endian" : "big-endian";
}

// The bytes of `text` as 16-bit units in `order`.
std::string Encoded(const std::u16string& text, UnitOrder order) {
    std::string bytes;
    for (char16_t unit : text) {
        const char low = static_cast<char>(unit & 0xFF);
        const char high = static_cast<char>(unit >> 8);
        if (order == UnitOrder::LittleEndian) {
            bytes += low;
            bytes += high;
        } else {
            bytes += high;
            bytes += low;
        }
    }
    return bytes;
}

// The 16-bit rule, a unit at a time: an LF unit gains a CR unit unless one
// comes right before it, and the first U+001A ends the text.
std::string UnitModel(const std::string& input, UnitOrder order) {
    std::string output;
    bool afterCr = false;
    for (std::size_t at = 0; at + 1 < input.size(); at += 2) {
        const unsigned first = static_cast<unsigned char>(input[at]);
        const unsigned second = static_cast<unsigned char>(input[at + 1]);
        const unsigned unit =
            order == UnitOrder::LittleEndian ? first | second << 8 : first << 8 | second;
        if (unit == 0x1A)
            break;
        if (unit == 0x0A && !afterCr)
            output += Encoded(u"\r", order);
        output.append(input, at, 2);
        afterCr = unit == 0x0D;
    }
    return output;
}

// Translates `input` in pieces of the sizes given (see TranslatedInPieces).
std::string Translated(const std::string& input, const std::vector<std::size_t>& pieceSizes,
                       TranslationPath path) {
    TextTranslation translation(static_cast<std::int64_t>(input.size()), path);
    return TranslatedInPieces(translation, input, pieceSizes, Growth::OutputSoFarAtMostDoubles);
}

struct Split {
    const char* name;
    std::vector<std::size_t> sizes;
};

std::vector<Split> Splits() {
    std::mt19937 random(30);
    std::vector<std::size_t> small, large;
    for (int i = 0; i < 64; ++i) {
        small.push_back(1 + random() % 100);
        large.push_back(1 + random() % 70000);
    }
    return {
        {"whole", {1u << 30}},
        {"1", {1}},
        {"2", {2}},
        {"3", {3}},
        {"63", {63}},
        {"4096", {4096}},
        {"65535", {65535}},
        {"random small", small},
        {"random large", large},
    };
}

struct Text {
    std::string behaviour;
    std::u16string units; // after the mark
};

// `size` units of 'x' with `what` at unit `position`.
std::u16string At(std::size_t position, const std::u16string& what, std::size_t size = 100) {
    std::u16string units(size, u'x');
    units.replace(position, what.size(), what);
    return units;
}

std::vector<Text> Texts() {
    std::vector<Text> texts = {
        {"only the mark", u""},
        {"LF lines", u"one\ntwo\n"},
        {"CR LF lines", u"one\r\ntwo\r\n"},
        {"LF CR LF", u"\n\r\n"},
        {"CR CR LF", u"\r\r\n"},
        {"a lone CR", u"\r"},
        {"a final CR", u"one\ntwo\r"},
        {"U+001A ends the text", u"one\r\x1Atwo\n"},
        {"U+001A first", u"\x1Aone\n"},
        {"NUL units are carried", std::u16string(u"a\0b\n\0\n", 6)},
        {"characters beyond ASCII", u"\u8868\u793A\n\u00E9t\u00E9\r\n\U0001F600\n"},
        // Units that hold a byte 0x0A, 0x0D or 0x1A but are not LF, CR or
        // U+001A; and bytes 0A 00 or 00 0A across two units, which are no
        // LF in either order.
        {"units holding LF, CR or 0x1A bytes",
         u"\u0A0D\u0D0A\u0A0A\u0D0D\u1A1A\u0A1A\u0A00\u0D00\u1A00\u010A\n"},
        {"an LF's bytes across two units", u"\u0A41\u4100\u4100\u0A41\n"},
        {"only LFs", std::u16string(300, u'\n')},
        {"only CRs", std::u16string(300, u'\r')},
        {"only CR LF pairs",
         [] {
             std::u16string s;
             for (int i = 0; i < 150; ++i)
                 s += u"\r\n";
             return s;
         }()},
    };
    // Each place of 8 units and of the windows of 32 the vector paths take
    // (the mark is unit 0, so text unit i is input unit i + 1).
    for (std::size_t at : {0,  1,  2,  3,  6,  7,  8,  14, 15, 16, 29, 30,
                           31, 32, 33, 62, 63, 64, 65, 94, 95, 96, 97, 98}) {
        const std::string where = " at unit " + std::to_string(at + 1);
        texts.push_back({"an LF" + where, At(at, u"\n")});
        texts.push_back({"a CR LF" + where, At(at, u"\r\n", 101)});
        texts.push_back({"a lone CR" + where, At(at, u"\r")});
        texts.push_back({"U+001A" + where, At(at, u"\x1A\n")});
        texts.push_back({"a CR before U+001A" + where, At(at, u"\r\x1A", 101)});
    }
    // The edges of the stretches of 64 units that the vector paths take at
    // a time, where one stretch passes on to the next.
    for (std::size_t at : {62, 63, 126, 127, 190, 191, 254, 255}) {
        const std::string where = " at unit " + std::to_string(at + 1) + " of 400";
        texts.push_back({"an LF" + where, At(at, u"\n", 400)});
        texts.push_back({"a CR LF" + where, At(at, u"\r\n", 400)});
        texts.push_back({"U+001A" + where, At(at, u"\x1A\n", 400)});
    }
    // A CR unit that ends a piece of the conversion's size and of the
    // pieces of the splits above, with its LF in the next piece.
    for (std::size_t endsAt : {2048u, 32768u, 65536u}) {
        texts.push_back({"a CR LF whose CR ends byte " + std::to_string(2 * endsAt),
                         At(endsAt - 2, u"\r\nz\n", endsAt + 10)});
        texts.push_back({"a lone CR ending byte " + std::to_string(2 * endsAt),
                         At(endsAt - 2, u"\rz\n", endsAt + 10)});
    }
    // Every way 4 units can hold LFs, once among other units and once
    // among CRs.
    std::u16string lfsAmongUnits, lfsAmongCrs;
    for (int mask = 0; mask < 16; ++mask)
        for (int i = 0; i < 4; ++i) {
            const bool lf = (mask >> i & 1) != 0;
            lfsAmongUnits += lf ? u'\n' : u'\u4E00';
            lfsAmongCrs += lf ? u'\n' : u'\r';
        }
    texts.push_back({"each pattern of LFs in 4 units", lfsAmongUnits});
    texts.push_back({"each pattern of LFs among CRs in 4 units", lfsAmongCrs});
    std::mt19937 random(16);
    const std::u16string alphabet = std::u16string(u"ab\r\n\r\n\n\0\u0A0D\u0D0A\u4E00", 11);
    const auto drawn = [&](std::size_t size) {
        std::u16string units(size, u' ');
        for (char16_t& unit : units)
            unit = alphabet[random() % alphabet.size()];
        return units;
    };
    for (int i = 0; i < 30; ++i)
        texts.push_back({"mixed units " + std::to_string(i), drawn(1 + i * 37)});
    texts.push_back({"mixed units with a late U+001A", drawn(100000) + u"\x1A" + drawn(10)});
    return texts;
}

TEST(TextTranslation, TranslatesAFileWithAUtf16MarkInItsUnits) {
    const std::vector<Split> splits = Splits();
    for (UnitOrder order : {UnitOrder::LittleEndian, UnitOrder::BigEndian}) {
        SCOPED_TRACE(OrderName(order));
        for (const Text& text : Texts()) {
            SCOPED_TRACE(text.behaviour);
            const std::string input = Encoded(u"\uFEFF" + text.units, order);
            const std::string expected = UnitModel(input, order);
            for (TranslationPath path : AvailablePaths()) {
                SCOPED_TRACE(PathName(path));
                for (const Split& split : splits) {
                    if (input.size() > 20000 && split.sizes[0] < 4)
                        continue; // byte by byte shows nothing new on long inputs
                    SCOPED_TRACE(std::string("pieces of ") + split.name);
                    ASSERT_EQ(Translated(input, split.sizes, path), expected);
                }
            }
        }
    }
}

TEST(TextTranslation, GivesAModelThatMatchesTheExamples) {
    // The model itself, on the bytes a user would see.
    EXPECT_EQ(UnitModel(std::string("\xFF\xFE"
                                    "a\0\n\0",
                                    6),
                        UnitOrder::LittleEndian),
              std::string("\xFF\xFE"
                          "a\0\r\0\n\0",
                          8));
    EXPECT_EQ(UnitModel(std::string("\xFE\xFF\0a\0\n\0\x1A\0b", 10), UnitOrder::BigEndian),
              std::string("\xFE\xFF\0a\0\r\0\n", 8));
}

TEST(TextTranslation, TranslatesEveryOtherFileByteByByte) {
    const std::string little = Encoded(u"\uFEFFone\ntwo\n", UnitOrder::LittleEndian);
    const std::string big = Encoded(u"\uFEFFone\ntwo\n", UnitOrder::BigEndian);
    const struct {
        const char* behaviour;
        std::string bytes;
    } files[] = {
        {"a little-endian file of odd length", std::string(little).append(1, 'x')},
        {"a big-endian file of odd length", big.substr(0, big.size() - 1)},
        {"a mark and one byte", "\xFF\xFE\n"},
        {"the first byte of a mark alone", "\xFF"},
        {"a file without a mark in 16-bit units", Encoded(u"one\ntwo\n", UnitOrder::LittleEndian)},
        {"a mark not at the start", std::string(1, '\n').append(little, 0, little.size() - 1)},
        {"UTF-8 with its mark", "\xEF\xBB\xBFone\ntwo\r\n"},
        {"UTF-8 without a mark", "\xC3\xA9t\xC3\xA9\n"},
        {"FE FE", "\xFE\xFEone\n"},
        {"FF FF", "\xFF\xFFone\n"},
        {"empty", ""},
    };
    const std::vector<Split> splits = Splits();
    for (const auto& file : files) {
        SCOPED_TRACE(file.behaviour);
        const std::string expected = ByteReference(file.bytes);
        for (TranslationPath path : AvailablePaths()) {
            SCOPED_TRACE(PathName(path));
            for (const Split& split : splits) {
                SCOPED_TRACE(std::string("pieces of ") + split.name);
                ASSERT_EQ(Translated(file.bytes, split.sizes, path), expected);
            }
        }
    }
}

TEST(TextTranslation, ChoosesItsRuleByTheMarkAndTheLengthAlone) {
    const struct {
        const char* behaviour;
        const char* firstTwo;
        std::int64_t size;
        TextUnits units;
    } cases[] = {
        {"FF FE, even", "\xFF\xFE", 10, TextUnits::Utf16LittleEndian},
        {"FE FF, even", "\xFE\xFF", 10, TextUnits::Utf16BigEndian},
        {"only the mark", "\xFF\xFE", 2, TextUnits::Utf16LittleEndian},
        {"a file of more than 4 GiB", "\xFE\xFF", std::int64_t{5} << 30, TextUnits::Utf16BigEndian},
        {"FF FE, odd", "\xFF\xFE", 11, TextUnits::Bytes},
        {"FE FF, odd", "\xFE\xFF", 3, TextUnits::Bytes},
        {"one byte", "\xFF\xFE", 1, TextUnits::Bytes},
        {"empty", "\xFF\xFE", 0, TextUnits::Bytes},
        {"the UTF-8 mark's start", "\xEF\xBB", 10, TextUnits::Bytes},
        {"FE FE", "\xFE\xFE", 10, TextUnits::Bytes},
        {"FF FF", "\xFF\xFF", 10, TextUnits::Bytes},
        {"text", "ab", 10, TextUnits::Bytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(UnitsOf(c.firstTwo, c.size), c.units);
    }
}

TEST(TextTranslation, WritesNothingMoreOnceAU001AEndedTheOutput) {
    for (UnitOrder order : {UnitOrder::LittleEndian, UnitOrder::BigEndian}) {
        SCOPED_TRACE(OrderName(order));
        const std::string input = Encoded(u"\uFEFFab\x1A\n", order);
        TextTranslation translation(static_cast<std::int64_t>(input.size()) + 12);
        char out[TranslatedRoom(16)];
        EXPECT_EQ(translation.Translate(input.data(), input.size(), out), 6u);
        EXPECT_TRUE(translation.Ended());
        const std::string more = Encoded(u"more\n\n", order);
        EXPECT_EQ(translation.Translate(more.data(), more.size(), out), 0u);
    }
}

// A run of NUL bytes passed without being in memory, as a hole of a file is,
// leaves the translation where translating those bytes would: the output
// before, the NULs and the output after are the whole input's translation.
// Where a pass is refused, the NULs are translated as they come.
TEST(TextTranslationTest, NulBytesPassedUnreadContinueTheTranslationAsTranslatingThemWould) {
    struct Case {
        const char* behaviour;
        std::string before;
        std::size_t zeros;
        std::string after;
        bool passes;
    };
    const std::string mark = "\xFF\xFE";
    const Case cases[] = {
        {"bytes: a CR before the NULs pairs with no LF after them", "one\ntwo\r", 4096, "\nend\n",
         true},
        {"bytes: 0x1A after the NULs still ends the output", "a\n", 8192, "b\x1A\n", true},
        {"bytes: an odd count", "a\n", 4095, "b\n", true},
        {"bytes: nothing yet tells the rule", "", 4096, "a\n", false},
        {"bytes: the output has ended", "a\x1A", 4096, "b\n", false},
        {"units: a CR unit before the NULs pairs with no LF unit after them",
         mark + Encoded(u"a\r", UnitOrder::LittleEndian), 4096,
         Encoded(u"\nb\n", UnitOrder::LittleEndian), true},
        {"units: half a unit read", mark + "a", 4096, std::string("\0\n\0", 3), false},
        {"units: an odd count", mark + Encoded(u"a\n", UnitOrder::LittleEndian), 4095,
         std::string("\0\n\0", 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        const std::string zeros(c.zeros, '\0');
        const std::string whole = c.before + zeros + c.after;
        for (const TranslationPath path : {TranslationPath::Scalar, FastestPath()}) {
            TextTranslation translation(static_cast<std::int64_t>(whole.size()), path);
            std::string output = TranslatedInPieces(translation, c.before, {c.before.size() + 1},
                                                    Growth::OutputSoFarAtMostDoubles);
            const bool passed = translation.PassZeros(static_cast<std::int64_t>(c.zeros));
            EXPECT_EQ(passed, c.passes);
            output += passed ? zeros
                             : TranslatedInPieces(translation, zeros, {zeros.size()},
                                                  Growth::OutputSoFarAtMostDoubles);
            output += TranslatedInPieces(translation, c.after, {c.after.size()},
                                         Growth::OutputSoFarAtMostDoubles);
            EXPECT_TRUE(output == Translated(whole, {1u << 30}, path))
                << "the output differs from the whole input's translation";
        }
    }
}

} // namespace
