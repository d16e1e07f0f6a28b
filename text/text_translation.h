// The conversion's translation of a whole file, piece by piece: which rule
// a file's text takes, and that rule applied.
//
// A file whose first two bytes are a UTF-16 byte-order mark (FF FE for
// little-endian units, FE FF for big-endian) and whose length is even holds
// 16-bit units and is translated in them (utf16_translation.h): its line
// ends are units, so a CR byte put before an LF byte would shift every
// character after it. Every other file is translated byte by byte
// (block_translation.h); UTF-8, with or without its mark, is among them,
// and the byte rule is right for it. Nothing else of a file's content is
// looked at: there is no guessing.
//
// The conversion and the check of a journal left choose the rule here alike,
// each from the bytes it reads and their length, so that a copy is given
// back by the same rule that wrote its file.
#pragma once

#include "text/block_translation.h"
#include "text/utf16_translation.h"

#include <cstddef>
#include <cstdint>

enum class TextUnits : std::uint8_t { Bytes, Utf16LittleEndian, Utf16BigEndian };

// The units of a file of `size` bytes; `firstTwo` is its first two bytes,
// read only where it has them.
TextUnits UnitsOf(const char* firstTwo, std::int64_t size);

class TextTranslation {
public:
    // The input is `inputSize` bytes long: with its first two bytes that
    // chooses its rule.
    explicit TextTranslation(std::int64_t inputSize, TranslationPath path = FastestPath());

    // As BlockTranslation::Translate. A first piece of one byte is held
    // until the second byte tells the rule; an input that ends before the
    // length it was given (a file cut while it was copied) leaves out such
    // a byte, as it leaves out half a unit.
    std::size_t Translate(const char* in, std::size_t size, char* out);

    bool Ended() const;

    // Takes `count` NUL bytes, a hole of the file, as Translate would take
    // them, where their output is the same `count` NUL bytes; false, and
    // nothing taken, where it may not be (the rule is not chosen yet, a
    // unit is half read, the output has ended): they are then to be
    // translated as any other bytes.
    bool PassZeros(std::int64_t count);

private:
    std::size_t TranslateByRule(const char* in, std::size_t size, char* out);

    std::int64_t inputSize_;
    TranslationPath path_;
    bool chosen_ = false;
    TextUnits units_ = TextUnits::Bytes;
    bool holdsFirst_ = false;
    char first_ = 0;
    BlockTranslation bytes_;
    Utf16Translation units16_;
};
